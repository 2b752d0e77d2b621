// SPDX-License-Identifier: MIT
#include "tallyfen/allclasses.h"

#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/results.h"
#include "classbook/scheme/compute.h"
#include "classbook/scheme/decimal.h"
#include "classbook/schemeclass.h"
#include "classbook/spreadsheet.h"
#include "classbook/stats.h"
#include "classbook/subjects.h"
#include "runtime/notation.h"
#include "tallyfen/design.h"
#include "tallyfen/longrun.h"
#include "tallyfen/mainwindow.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tallyfen {

using namespace classbook;

// Sums up classes side by side, one row of figures for each, and exports either that table or the
// classes themselves. StandingRow turns a class into texts in the order of design::Standings,
// which also gives the table its headings. The dialog's constructor calls it for the open classes
// and then for the recent files, and keeps both lists. exportTo writes the texts in the table,
// while exportClasses goes back to the class files, so the open ones must outlive the dialog. The
// two ask handlers choose a path, call one of these and show its error.
std::vector<QString> StandingRow(const ClassFile &file)
{
    // Each counted student's total as an exact decimal: a sheet's as the sheet shows it, a
    // scheme class's semester score as the engine computes it (of several subjects, their
    // average). Students 轉出 are not counted.
    std::vector<std::optional<scheme::Decimal>> totals;
    if (file.info().sheet == SheetKind::Scheme) {
        const SubjectsResults results = ComputeSubjects(file);
        // averages and students() run in the same order, so index k is the same student in both.
        for (std::size_t k = 0; k < results.averages.size(); ++k)
            if (!file.students()[k].transferred)
                totals.push_back(results.averages[k]);
    } else {
        const SheetKind kind = file.info().sheet;
        for (const Student &s : file.students())
            if (!s.transferred)
                totals.push_back(scheme::ParseDecimal(
                    WithoutSignSlot(TotalOf(kind, ComputeResults(kind, file.settings(), s)))));
    }
    const scheme::Statistics stats = scheme::Describe(totals, scheme::Decimal(60));
    // With nobody counted the cell is left empty, so that it cannot be taken for a real figure of
    // 0; the count column still shows 0.
    const auto figure = [&stats](const std::optional<scheme::Decimal> &v) {
        return stats.count && v ? scheme::ShortDecimal(*v, 2) : QString();
    };
    std::vector<QString> row;
    // Each case must add exactly one text. A column that added none would shift the later cells to
    // the left and leave the row shorter than the table expects.
    for (const design::StandingDesign &d : design::Standings) {
        switch (d.standing) {
        case design::Standing::Class:
            row.push_back(MainWindow::RecentTitle(file.info()));
            break;
        case design::Standing::File:
            row.push_back(QFileInfo(file.path()).fileName());
            break;
        case design::Standing::Count:
            row.push_back(QString::number(stats.count));
            break;
        case design::Standing::Mean:
            row.push_back(figure(stats.mean));
            break;
        case design::Standing::Median:
            row.push_back(figure(stats.median));
            break;
        case design::Standing::PassRate:
            // The rate is a fraction of 1: 0.875 is passed on as 87.5 before the % sign.
            row.push_back(stats.count && stats.passRate
                              ? scheme::ShortDecimal(*stats.passRate * 100, 2) + u'%'
                              : QString());
            break;
        case design::Standing::Top:
            row.push_back(figure(stats.top12));
            break;
        case design::Standing::Average:
            row.push_back(figure(stats.top50));
            break;
        case design::Standing::Bottom:
            row.push_back(figure(stats.bottom12));
            break;
        }
    }
    return row;
}

// Computes all the rows while it is being built, so the table shows the classes as they were at
// that moment. The pointers in open are borrowed and kept for exportClasses.
AllClassesDialog::AllClassesDialog(const std::vector<const ClassFile *> &open,
                                   const QStringList &recent, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(Q(design::AllClassesTitle));
    auto *layout = new QVBoxLayout(this);
    m_table = new QTableWidget(this);
    m_table->setAccessibleName(Q(design::AllClassesTitle));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setColumnCount(int(std::size(design::Standings)));
    QStringList headers;
    for (const design::StandingDesign &d : design::Standings)
        headers << Q(d.caption);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();

    m_open = open;
    std::vector<std::vector<QString>> rows;
    // Absolute paths of the open classes, so that one also found in the recent list gets a single
    // row, taken from its open state and not from the disk.
    QStringList seen;
    for (const ClassFile *file : open) {
        rows.push_back(StandingRow(*file));
        seen << QFileInfo(file->path()).absoluteFilePath();
    }
    for (const QString &path : recent) {
        if (seen.contains(QFileInfo(path).absoluteFilePath()))
            continue;
        // Noted before the file is tried, so an unreadable class is in m_recent too, and
        // exportClasses will stop at it with its error.
        m_recent << path;
        QString error;
        // The class is held only for this block: it is closed again before the next path is
        // opened.
        if (const std::unique_ptr<ClassFile> file =
                ClassFile::Open(path, &error, ClassFile::Access::Read)) {
            rows.push_back(StandingRow(*file));
            continue;
        }
        // A class that cannot be read now (in use, moved) is still listed, and says why.
        std::vector<QString> row(std::size(design::Standings));
        // Fills cells 0, 1 and 2 by position, which relies on design::Standings starting with the
        // class, the file and the count. The label is cut at its first wide space.
        row[0] = MainWindow::RecentLabel(path).section(QStringLiteral("　"), 0, 0);
        row[1] = QFileInfo(path).fileName();
        row[2] = Q(design::AllClassesUnreadable);
        rows.push_back(row);
        // One text more than there are columns: the extra length marks the row as unreadable for
        // the loop below, which shows this text as a tooltip.
        rows.back().push_back(error);
    }
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(std::size(design::Standings)); ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            // The columns from 2 on hold figures and are aligned right; the first two are names.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (rows[r].size() > std::size(design::Standings))
                item->setToolTip(rows[r].back());
            m_table->setItem(r, c, item);
        }
    m_table->resizeColumnsToContents();
    if (m_table->rowCount() > 0)
        m_table->setCurrentCell(0, 0);
    layout->addWidget(m_table, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *exportButton =
        buttons->addButton(Q(design::AllClassesExport), QDialogButtonBox::ActionRole);
    // Takes the shortcut and dots off the spoken name. remove() changes its string in place, so it
    // works on a copy, and it does nothing if the caption does not hold exactly this text.
    exportButton->setAccessibleName(
        QString(Q(design::AllClassesExport)).remove(QStringLiteral("(&E)…")));
    buttons->button(QDialogButtonBox::Close)
        ->setAccessibleName(Q(QT_TRANSLATE_NOOP("tallyfen", "Close")));
    connect(exportButton, &QPushButton::clicked, this, &AllClassesDialog::askExport);
    QPushButton *classesButton =
        buttons->addButton(Q(design::AllClassesWorkbook), QDialogButtonBox::ActionRole);
    classesButton->setAccessibleName(
        QString(Q(design::AllClassesWorkbook)).remove(QStringLiteral("(&W)…")));
    connect(classesButton, &QPushButton::clicked, this, &AllClassesDialog::askExportClasses);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    int width = m_table->verticalHeader()->width() + 4 * m_table->frameWidth();
    for (int c = 0; c < m_table->columnCount(); ++c)
        width += m_table->columnWidth(c);
    const QScreen *screen = parent ? parent->screen() : nullptr;
    const QSize most = screen ? screen->availableGeometry().size() * design::DialogScreenShare / 100
                              : QSize(design::WindowWidth, design::WindowHeight);
    // Asks for room for every column and row, then cuts that to a share of the parent's screen, or
    // to the design's window size without a parent. Five rows of 30 pixels ask for a height of 120
    // + 150 = 270.
    resize(QSize(width + 40,
                 120 + m_table->rowCount() * m_table->verticalHeader()->defaultSectionSize())
               .boundedTo(most));
}

// Reads the table back as a heading and its rows, every cell as text, figures included. The
// constructor gives every cell an item, so item() is not null here. The tooltips of unreadable
// classes are left out.
Table AllClassesDialog::rows() const
{
    Table out;
    Row heading;
    for (int c = 0; c < m_table->columnCount(); ++c)
        heading.push_back(Cell::MakeText(m_table->horizontalHeaderItem(c)->text()));
    out.rows.push_back(heading);
    for (int r = 0; r < m_table->rowCount(); ++r) {
        Row row;
        for (int c = 0; c < m_table->columnCount(); ++c)
            row.push_back(Cell::MakeText(m_table->item(r, c)->text()));
        out.rows.push_back(row);
    }
    return out;
}

bool AllClassesDialog::exportTo(const QString &path, QString *error) const
{
    return WriteTable(path, rows(), false, Q(design::AllClassesTitle), error);
}

// Writes the open classes first, then the recent ones, as one file. It is all or nothing: a recent
// class that cannot be opened ends the export with its error. error must not be null, as a
// cancelled run writes to it.
bool AllClassesDialog::exportClasses(const QString &path, QString *error) const
{
    // The classes not open are read on the work's thread, and closed there.
    const LongRun run =
        RunLong(const_cast<AllClassesDialog *>(this),
                classbook::translate("tallyfen", "Exporting %1…").arg(QFileInfo(path).fileName()),
                [&](const StreamControl &control) {
                    std::vector<const ClassFile *> files = m_open;
                    // Owns the classes opened here, while files only points to them, so it has to
                    // last until ExportClasses returns. With 2 open and 3 recent classes, files
                    // holds 5 pointers and opened owns 3 of them.
                    std::vector<std::unique_ptr<ClassFile>> opened;
                    for (const QString &recent : m_recent) {
                        // Checked before each file, so cancelling need not wait for the remaining
                        // classes to be read.
                        if (*control.cancel)
                            return false;
                        opened.push_back(ClassFile::Open(recent, error, ClassFile::Access::Read));
                        if (!opened.back())
                            return false;
                        files.push_back(opened.back().get());
                    }
                    return ExportClasses(files, path, error, control);
                });
    // An empty error together with false is how the caller tells a cancelled export from a failed
    // one.
    if (run == LongRun::Cancelled)
        *error = QString();
    return run == LongRun::Done;
}

void AllClassesDialog::askExportClasses()
{
    QString path = ChooseFile(this, Q(design::AllClassesTitle),
                              Q(design::AllClassesTitle) + QStringLiteral(".xlsx"),
                              Q(design::FileFilterWorkbook), true);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    QString error;
    // A cancelled export comes back with an empty error and needs no warning.
    if (!exportClasses(path, &error) && !error.isEmpty())
        QMessageBox::warning(this, Q(design::AllClassesTitle), error);
}

void AllClassesDialog::askExport()
{
    QString filter;
    QString path = ChooseFile(this, Q(design::AllClassesTitle),
                              Q(design::AllClassesTitle) + QStringLiteral(".xlsx"),
                              Q(design::FileFilterAllClasses), true, &filter);
    if (path.isEmpty())
        return;
    // A name typed without an ending takes it from the chosen filter: "standings" becomes
    // standings.csv under a filter with *.csv and standings.xlsx otherwise. An ending that was
    // typed is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.contains(QStringLiteral("*.csv")) ? QStringLiteral(".csv")
                                                         : QStringLiteral(".xlsx");
    QString error;
    if (!exportTo(path, &error))
        QMessageBox::warning(this, Q(design::AllClassesTitle), error);
}

} // namespace tallyfen
