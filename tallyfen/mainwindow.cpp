// SPDX-License-Identifier: MIT
#include "tallyfen/mainwindow.h"

#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/report.h"
#include "runtime/controls.h"
#include "runtime/notation.h"
#include "tallyfen/edits.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"
#include "tallyfen/sheetpane.h"
#include "tallyfen/statspanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace tallyfen {

using namespace classbook;
using runtime::Q;

namespace {

const QString RecentKey = QStringLiteral("recentFiles");

QSettings Settings()
{
    return QSettings(QStringLiteral("tallyfen"), QStringLiteral("tallyfen"));
}

// The captions of a class's settings, in the file's order.
QStringList SettingLabels(SheetKind kind)
{
    QStringList labels;
    if (kind == SheetKind::Weighted) {
        const std::vector<Column> &columns = ColumnsOf(kind);
        for (const Column &c : columns)
            if (c.role == ColumnRole::Field)
                labels << Q(design::WeightLabel).arg(c.header);
        const int levels = ShapeOf(kind).settings - int(labels.size());
        for (int i = 0; i < levels; ++i)
            labels << Q(design::LevelLabel).arg(i + 1);
    } else {
        for (const char *label : design::PercentLabels)
            labels << Q(label);
    }
    return labels;
}

// A percentage as a teacher types it: a number, with an optional "%".
bool IsPercentText(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*%?\s*$)"));
    return number.match(text).hasMatch();
}

// The class's information and, for an existing class, its settings, in one form; for a new
// class (chooseSheet) the sheet, and for the quick sheet its three percentages, which a new
// class must have (the sheet's boxes open with prompts, which are no values): OK waits for
// them. Returns false if the teacher cancels.
bool AskClass(QWidget *parent, const QString &title, ClassInfo *info,
              std::vector<QString> *settings, bool chooseSheet)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *form = new QFormLayout;
    auto line = [&](const char *caption, const QString &text) {
        auto *edit = new QLineEdit(text, &dialog);
        edit->setMaxLength(MaxTextLength);
        edit->setAccessibleName(Q(caption));
        form->addRow(Q(caption), edit);
        return edit;
    };
    QComboBox *sheet = nullptr;
    if (chooseSheet) {
        sheet = new QComboBox(&dialog);
        sheet->addItem(Q(design::SheetWeighted));
        sheet->addItem(Q(design::SheetQuick));
        sheet->setAccessibleName(Q(design::InfoSheet));
        form->addRow(Q(design::InfoSheet), sheet);
    }
    QLineEdit *name = line(design::InfoName, info->name);
    QLineEdit *year = line(design::InfoYear, info->schoolYear);
    QLineEdit *term = line(design::InfoTerm, info->term);
    std::vector<QLineEdit *> fields;
    const std::vector<QString> prompts = DesignSettings(info->sheet);
    if (settings && !chooseSheet) {
        const QStringList labels = SettingLabels(info->sheet);
        for (int k = 0; k < int(settings->size()); ++k) {
            // A prompt the sheet opens with is shown as a prompt, not as the setting's value.
            const bool prompt = info->sheet == SheetKind::Quick && (*settings)[k] == prompts[k];
            auto *edit = new QLineEdit(prompt ? QString() : (*settings)[k], &dialog);
            if (prompt)
                edit->setPlaceholderText(prompts[k]);
            edit->setMaxLength(MaxTextLength);
            edit->setAccessibleName(labels.value(k));
            form->addRow(labels.value(k), edit);
            fields.push_back(edit);
        }
    }
    // Weights that do not add up to 100% are marked, never refused: the sheet computes with
    // what it is given.
    if (!fields.empty()) {
        auto *sum = new QLabel(&dialog);
        sum->setAccessibleName(Q(design::WeightsSumName));
        QPalette palette = sum->palette();
        palette.setColor(QPalette::WindowText, runtime::ToQColor(design::MarkedFore));
        sum->setPalette(palette);
        const int weights = info->sheet == SheetKind::Weighted ? 6 : 3;
        const auto update = [fields, weights, sum] {
            double total = 0;
            for (int k = 0; k < weights; ++k)
                total += runtime::NumberOf(fields[std::size_t(k)]->text().isEmpty()
                                               ? fields[std::size_t(k)]->placeholderText()
                                               : fields[std::size_t(k)]->text());
            sum->setText(total == 100 ? QString() : Q(design::WeightsSum).arg(runtime::P(total)));
            sum->setAccessibleDescription(sum->text());
        };
        for (int k = 0; k < weights; ++k)
            QObject::connect(fields[std::size_t(k)], &QLineEdit::textChanged, &dialog, update);
        update();
        form->addRow(sum);
    }
    std::vector<QLineEdit *> percent;
    if (chooseSheet && settings) {
        const QStringList labels = SettingLabels(SheetKind::Quick);
        for (const QString &label : labels) {
            auto *edit = new QLineEdit(&dialog);
            edit->setMaxLength(MaxTextLength);
            edit->setAccessibleName(label);
            form->addRow(label, edit);
            percent.push_back(edit);
        }
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    if (!percent.empty()) {
        const auto check = [sheet, percent, form, buttons] {
            const bool quick = sheet->currentIndex() == 1;
            bool ready = true;
            for (QLineEdit *edit : percent) {
                form->setRowVisible(edit, quick);
                ready = ready && (!quick || IsPercentText(edit->text()));
            }
            buttons->button(QDialogButtonBox::Ok)->setEnabled(ready);
        };
        QObject::connect(sheet, &QComboBox::currentIndexChanged, &dialog, check);
        for (QLineEdit *edit : percent)
            QObject::connect(edit, &QLineEdit::textChanged, &dialog, check);
        check();
    }
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("確定"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    info->name = name->text();
    info->schoolYear = year->text();
    info->term = term->text();
    if (sheet)
        info->sheet = sheet->currentIndex() == 0 ? SheetKind::Weighted : SheetKind::Quick;
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (!fields[k]->text().isEmpty() || fields[k]->placeholderText().isEmpty())
            (*settings)[k] = fields[k]->text();
    if (settings && chooseSheet) {
        *settings = DesignSettings(info->sheet);
        if (info->sheet == SheetKind::Quick)
            for (std::size_t k = 0; k < percent.size(); ++k)
                (*settings)[k] = percent[k]->text().trimmed();
    }
    return true;
}

QString WithSuffix(QString path, const QString &suffix)
{
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    return path;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<ClassFile> file, QWidget *parent)
    : QMainWindow(parent), m_file(std::move(file))
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(design::WindowWidth, design::WindowHeight);
    buildCentre();
    buildDocks();
    buildActions();
    statusBar()->setAccessibleName(Q(design::StatusName));
    connectAll();
    refresh();
    keepTransferredLast();
    if (m_proxy->rowCount() > 0)
        m_view->setCurrentIndex(m_proxy->index(0, NameColumn + 1));
}

MainWindow::~MainWindow()
{
    // The steps and everything that shows the file go while the file is still open: the
    // widgets' own teardown would otherwise run the window's handlers on a closed file.
    m_stack.clear();
    disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    delete m_view;
    for (QDockWidget *dock : findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
        delete dock;
    delete m_proxy;
    delete m_model;
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // The settings file is no part of opening the class: it is written in the event-loop turn
    // after the window's first paint has gone to the screen. A turn of its own right after the
    // show would come before that paint, since the paint waits for the window system's expose,
    // and the write (synced to disk) would hold the first frame back.
    if (event->type() == QEvent::Paint && !m_recentNoted)
        QTimer::singleShot(0, this, &MainWindow::noteRecent);
    return handled;
}

void MainWindow::noteRecent()
{
    if (m_recentNoted)
        return;
    m_recentNoted = true;
    AddRecentFile(m_file->path());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A window closed before it was ever painted still counts as opened.
    noteRecent();
    // A change the sheet made in this event-loop turn is not left behind.
    m_sheet->flush();
    QMainWindow::closeEvent(event);
}

MainWindow *MainWindow::Open(const QString &path, QString *error)
{
    std::unique_ptr<ClassFile> file = ClassFile::Open(path, error);
    if (!file)
        return nullptr;
    return new MainWindow(std::move(file));
}

QStringList MainWindow::RecentFiles()
{
    QStringList files;
    for (const QString &f : Settings().value(RecentKey).toStringList())
        if (QFileInfo::exists(f) && !files.contains(f))
            files << f;
    return files.mid(0, design::RecentFiles);
}

void MainWindow::AddRecentFile(const QString &path)
{
    QStringList files = Settings().value(RecentKey).toStringList();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    files.removeAll(absolute);
    files.prepend(absolute);
    Settings().setValue(RecentKey, files.mid(0, design::RecentFiles));
}

void MainWindow::buildCentre()
{
    m_model = new RosterModel(*m_file, m_stack, this);
    m_proxy = new RosterFilter(*m_model, this);
    m_view = new RosterView(*m_model, this);
    m_view->setModel(m_proxy);
    m_view->sortByColumn(-1, Qt::AscendingOrder);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const ColumnRole role = m_model->column(c).role;
        m_view->setColumnWidth(c, role == ColumnRole::Name ? design::NameColumnWidth
                                  : role == ColumnRole::Seat || role == ColumnRole::Number
                                      ? design::IdentityColumnWidth
                                      : design::ScoreColumnWidth);
    }

    m_find = new QLineEdit(this);
    m_find->setPlaceholderText(Q(design::FindPrompt));
    m_find->setAccessibleName(Q(design::FindName));
    m_find->setClearButtonEnabled(true);
    auto *bar = new QToolBar(Q(design::FindName), this);
    bar->setAccessibleName(Q(design::FindName));
    bar->setMovable(false);
    bar->addWidget(m_find);
    addToolBar(bar);
    setCentralWidget(m_view);
}

void MainWindow::buildDocks()
{
    m_sheet = new SheetPane(*m_file, m_stack, this);
    auto *sheetDock = new QDockWidget(Q(design::SheetDockTitle), this);
    sheetDock->setObjectName(QStringLiteral("sheetDock"));
    sheetDock->setAccessibleName(Q(design::SheetDockTitle));
    sheetDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    sheetDock->setWidget(m_sheet);
    addDockWidget(Qt::BottomDockWidgetArea, sheetDock);

    m_stats = new StatsPanel(this);
    auto *statsDock = new QDockWidget(Q(design::StatsName), this);
    statsDock->setObjectName(QStringLiteral("statsDock"));
    statsDock->setAccessibleName(Q(design::StatsName));
    statsDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    statsDock->setWidget(m_stats);
    addDockWidget(Qt::RightDockWidgetArea, statsDock);
}

void MainWindow::buildActions()
{
    std::map<design::Menu, QMenu *> menus;
    for (const design::MenuDesign &m : design::Menus) {
        QMenu *menu = menuBar()->addMenu(Q(m.caption));
        menu->setAccessibleName(Q(m.accessibleName));
        menus[m.menu] = menu;
    }
    for (const design::CommandDesign &c : design::Commands) {
        QMenu *menu = menus[c.menu];
        if (c.separatorBefore)
            menu->addSeparator();
        QAction *action = nullptr;
        if (c.command == design::Command::Undo) {
            action = m_stack.createUndoAction(this, Q(c.caption));
        } else if (c.command == design::Command::Redo) {
            action = m_stack.createRedoAction(this, Q(c.caption));
        } else if (c.command == design::Command::Recent) {
            m_recent = menu->addMenu(Q(c.caption));
            m_recent->setAccessibleName(QString(Q(c.caption)).remove(QStringLiteral("(&R)")));
            action = m_recent->menuAction();
            connect(m_recent, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
        } else {
            action = new QAction(Q(c.caption), this);
            const design::Command command = c.command;
            connect(action, &QAction::triggered, this, [this, command] { run(command); });
        }
        if (c.key != QKeySequence::UnknownKey)
            action->setShortcuts(c.key);
        action->setStatusTip(Q(c.statusTip));
        if (c.command != design::Command::Recent)
            menu->addAction(action);
        m_actions[c.command] = action;
    }
    fillRecentMenu();
}

void MainWindow::connectAll()
{
    connect(m_model, &RosterModel::statsChanged, this, &MainWindow::refresh);
    connect(m_model, &RosterModel::editFailed, this, &MainWindow::showError);
    connect(m_view, &RosterView::editFailed, this, &MainWindow::showError);
    connect(m_view, &RosterView::said, this, &MainWindow::showError);
    connect(m_sheet, &SheetPane::editFailed, this, &MainWindow::showError);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::currentChanged);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &MainWindow::currentChanged);
    connect(m_find, &QLineEdit::textChanged, this, [this](const QString &text) {
        static_cast<RosterFilter *>(m_proxy)->setFindText(text);
    });
    // A sort is over every student, not only the rows the view has fetched so far.
    connect(m_view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                if (!m_model->canFetchMore({}))
                    return;
                m_model->fetchAll();
                m_proxy->sort(section, order);
            });
    connect(m_file.get(), &ClassFile::Changed, this, [this](const ChangeSet &changes) {
        if (changes.infoChanged)
            refresh();
    });
}

void MainWindow::run(design::Command command)
{
    switch (command) {
    case design::Command::NewClass:
        return newClass();
    case design::Command::Open:
        return openClass();
    case design::Command::Import:
        return importClass();
    case design::Command::Export:
        return exportClass();
    case design::Command::Print:
        return printClass();
    case design::Command::Quit:
        close();
        return;
    case design::Command::AddStudent: {
        QString error;
        if (!addStudent(&error))
            showError(error);
        return;
    }
    case design::Command::RemoveStudents:
        return askRemoveStudents();
    case design::Command::Transfer: {
        QString error;
        if (!transferStudents(m_view->selectedStudents(), &error))
            showError(error);
        return;
    }
    case design::Command::ClassSettings:
        return editSettings();
    case design::Command::Find:
        return findStudent();
    case design::Command::Help:
        return showHelp();
    case design::Command::About:
        return showAbout();
    case design::Command::Recent:
    case design::Command::Undo:
    case design::Command::Redo:
        return;
    }
}

void MainWindow::refresh()
{
    const QString title = ClassTitle(m_file->info());
    const QString fileName = QFileInfo(m_file->path()).fileName();
    setWindowTitle(title.isEmpty() ? Q(design::TitleFormatNoClass).arg(fileName)
                                   : Q(design::TitleFormat).arg(title, fileName));
    setWindowFilePath(m_file->path());
    m_stats->setStats(m_model->stats(), m_model->classSize());
    QString status = Q(design::StatusStudents).arg(m_file->students().size());
    if (m_model->outOfRange() > 0)
        status += Q(design::StatusOutOfRange).arg(m_model->outOfRange());
    if (m_model->notNumbers() > 0)
        status += Q(design::StatusNotNumber).arg(m_model->notNumbers());
    if (const double sum = m_model->weightSum(); sum != 100)
        status += QStringLiteral("；") + Q(design::WeightsSum).arg(runtime::P(sum));
    statusBar()->showMessage(status);
}

bool MainWindow::push(const Batch &batch, const QString &name, QString *error)
{
    m_sheet->flush();
    const auto reporter = [this](const QString &m) { showError(m); };
    return PushBatch(m_stack, *m_file, batch, name, reporter, error);
}

void MainWindow::showError(const QString &message)
{
    statusBar()->showMessage(message);
}

void MainWindow::currentChanged()
{
    const QModelIndex current = m_view->currentIndex();
    m_sheet->showStudent(current.isValid() ? current.data(RosterModel::IdRole).toLongLong() : 0);
}

void MainWindow::fillRecentMenu()
{
    m_recent->clear();
    const QStringList files = RecentFiles();
    for (const QString &f : files) {
        QAction *a = m_recent->addAction(QFileInfo(f).fileName());
        a->setStatusTip(f);
        connect(a, &QAction::triggered, this, [this, f] { openRecent(f); });
    }
    if (files.isEmpty())
        m_recent->addAction(Q(design::RecentEmpty))->setEnabled(false);
}

void MainWindow::openRecent(const QString &path)
{
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(m_file->path()).absoluteFilePath()) {
        raise();
        activateWindow();
        return;
    }
    QString error;
    if (MainWindow *w = Open(path, &error))
        w->show();
    else
        QMessageBox::warning(this, Q(design::ErrorTitle), error);
}

void MainWindow::newClass()
{
    if (MainWindow *w = NewClassWindow(this))
        w->show();
}

void MainWindow::openClass()
{
    const QString path = QFileDialog::getOpenFileName(this, Q(design::OpenTitle),
                                                      QFileInfo(m_file->path()).absolutePath(),
                                                      Q(design::FileFilterClass));
    if (!path.isEmpty())
        openRecent(path);
}

namespace {

// What an import does, for the preview and the summary after it.
QString PlanText(const ClassFile &file, const ImportSummary &counts,
                 const std::vector<StudentId> &leaving)
{
    QString text = Q(design::ImportSummary)
                       .arg(counts.added)
                       .arg(counts.updated)
                       .arg(counts.moved)
                       .arg(counts.same);
    QStringList names;
    for (const StudentId id : leaving)
        if (const Student *s = file.student(id))
            names << QStringLiteral("%1 號 %2").arg(s->seat).arg(s->name);
    if (!names.isEmpty())
        text += u'\n' + Q(design::ImportLeaving).arg(names.join(QStringLiteral("、")));
    for (const QString &change : std::as_const(counts.changes))
        text += u'\n' + change;
    for (const QString &note : {counts.note, counts.recomputed})
        if (!note.isEmpty())
            text += u'\n' + note;
    return text;
}

} // namespace

bool MainWindow::importFile(const QString &path, QString *summary, QString *error,
                            const std::vector<StudentId> &leaving)
{
    Batch batch;
    ImportSummary counts;
    if (!PlanClassImport(*m_file, path, QString(), &batch, &counts, error, leaving))
        return false;
    const QString name = QFileInfo(path).fileName();
    const QString text = PlanText(*m_file, counts, leaving);
    if (!push(batch,
              leaving.empty() ? Q(design::StepImport).arg(name)
                              : Q(design::StepImportLeaving).arg(name).arg(leaving.size()),
              error))
        return false;
    *summary = text;
    keepTransferredLast();
    return true;
}

void MainWindow::keepTransferredLast()
{
    // In the file's own order a student 轉出 would stay where they sat: the roster is sorted
    // by seat instead, which puts them after the others.
    if (m_proxy->sortColumn() >= 0 ||
        std::none_of(m_file->students().begin(), m_file->students().end(),
                     [](const Student &s) { return s.transferred; }))
        return;
    m_view->sortByColumn(0, Qt::AscendingOrder);
}

void MainWindow::importWithPreview(const QString &path)
{
    m_sheet->flush();
    const QString name = QFileInfo(path).fileName();
    std::vector<StudentId> leaving;
    for (;;) {
        Batch batch;
        ImportSummary counts;
        QString error;
        if (!PlanClassImport(*m_file, path, QString(), &batch, &counts, &error, leaving)) {
            QMessageBox refused(QMessageBox::Warning, Q(design::ImportTitle), error,
                                QMessageBox::Cancel, this);
            QPushButton *mark = nullptr;
            if (!counts.holders.empty()) {
                QStringList names;
                for (const StudentId id : counts.holders)
                    if (const Student *s = m_file->student(id))
                        names << QStringLiteral("%1 號 %2").arg(s->seat).arg(s->name);
                mark = refused.addButton(
                    Q(design::ImportMarkLeaving).arg(names.join(QStringLiteral("、"))),
                    QMessageBox::AcceptRole);
            }
            refused.exec();
            if (!mark || refused.clickedButton() != mark)
                return;
            leaving.insert(leaving.end(), counts.holders.begin(), counts.holders.end());
            continue;
        }
        QMessageBox preview(QMessageBox::Question, Q(design::ImportPreviewTitle).arg(name),
                            PlanText(*m_file, counts, leaving), QMessageBox::Cancel, this);
        QPushButton *confirm = preview.addButton(Q(design::ImportConfirm), QMessageBox::AcceptRole);
        preview.setDefaultButton(confirm);
        preview.exec();
        if (preview.clickedButton() != confirm)
            return;
        QString summary;
        if (!importFile(path, &summary, &error, leaving)) {
            QMessageBox::warning(this, Q(design::ImportTitle), error);
            return;
        }
        statusBar()->showMessage(summary.section(u'\n', 0, 0));
        return;
    }
}

void MainWindow::importClass()
{
    const QString path = QFileDialog::getOpenFileName(this, Q(design::ImportTitle),
                                                      QFileInfo(m_file->path()).absolutePath(),
                                                      Q(design::FileFilterImport));
    if (!path.isEmpty())
        importWithPreview(path);
}

void MainWindow::exportClass()
{
    QString filter;
    const QString base = QFileInfo(m_file->path()).completeBaseName();
    QString path = QFileDialog::getSaveFileName(
        this, Q(design::ExportTitle),
        QFileInfo(m_file->path()).absoluteDir().filePath(base + QStringLiteral(".xlsx")),
        Q(design::FileFilterExport), &filter);
    if (path.isEmpty())
        return;
    const QString suffix = filter.contains(QStringLiteral("*.csv"))   ? QStringLiteral("csv")
                           : filter.contains(QStringLiteral("*.pdf")) ? QStringLiteral("pdf")
                                                                      : QStringLiteral("xlsx");
    path = WithSuffix(path, suffix);
    m_sheet->flush();
    QString error;
    if (!ExportClass(*m_file, path, false, &error)) {
        QMessageBox::warning(this, Q(design::ExportTitle), error);
        return;
    }
    statusBar()->showMessage(Q(design::ExportDone).arg(QDir::toNativeSeparators(path)));
}

bool MainWindow::paintReportCards(QPagedPaintDevice *device, bool selectedOnly,
                                  QString *error) const
{
    std::vector<Student> students;
    if (selectedOnly) {
        for (const StudentId id : m_view->selectedStudents())
            if (const Student *s = m_file->student(id))
                students.push_back(*s);
    } else {
        students = StudentsOnReportCards(*m_file);
    }
    if (students.empty()) {
        *error = Q(design::NoStudents);
        return false;
    }
    return PaintReportCards(device, m_file->info(), m_file->settings(), students, error);
}

void MainWindow::printClass()
{
    if (m_file->students().empty()) {
        QMessageBox::information(this, Q(design::PrintTitle), Q(design::NoStudents));
        return;
    }
    m_sheet->flush();
    bool selectedOnly = false;
    const std::size_t selected = m_view->selectedStudents().size();
    const std::size_t everyone = StudentsOnReportCards(*m_file).size();
    if (selected > 0 && selected < m_file->students().size()) {
        QMessageBox ask(QMessageBox::Question, Q(design::PrintTitle), Q(design::PrintQuestion),
                        QMessageBox::NoButton, this);
        QPushButton *some =
            ask.addButton(Q(design::PrintSelected).arg(selected), QMessageBox::AcceptRole);
        QPushButton *all =
            ask.addButton(Q(design::PrintAll).arg(everyone), QMessageBox::AcceptRole);
        ask.addButton(QMessageBox::Cancel);
        ask.exec();
        if (ask.clickedButton() != some && ask.clickedButton() != all)
            return;
        selectedOnly = ask.clickedButton() == some;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(ClassTitle(m_file->info()));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(Q(design::PrintTitle));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter *p) {
        QString error;
        if (!paintReportCards(p, selectedOnly, &error))
            showError(error);
    });
    preview.exec();
}

bool MainWindow::addStudent(QString *error)
{
    Student s;
    int seat = 0;
    for (const Student &other : m_file->students())
        seat = std::max(seat, other.seat);
    s.seat = seat + 1;
    s.fields.assign(m_file->shape().fields, QString());
    s.ticks.assign(m_file->shape().ticks, true);
    Batch batch;
    batch.inserts.push_back(s);
    if (!push(batch, Q(design::StepAdd), error))
        return false;
    // The new student has the highest id: the last of the file's rows.
    m_model->fetchAll();
    const int row = m_model->rowOf(m_file->students().back().id);
    const QModelIndex at = m_proxy->mapFromSource(m_model->index(row, NameColumn));
    if (at.isValid()) {
        m_view->setCurrentIndex(at);
        m_view->scrollTo(at);
    }
    return true;
}

bool MainWindow::removeStudents(const std::vector<StudentId> &ids, QString *error)
{
    Batch batch;
    batch.removes = ids;
    return push(batch, Q(design::StepRemove).arg(ids.size()), error);
}

bool MainWindow::transferStudents(const std::vector<StudentId> &ids, QString *error)
{
    const bool allGone = std::all_of(ids.begin(), ids.end(), [this](StudentId id) {
        const Student *s = m_file->student(id);
        return s && s->transferred;
    });
    Batch batch;
    for (const StudentId id : ids)
        if (const Student *s = m_file->student(id); s && s->transferred == allGone)
            batch.cells.push_back({id, TransferredColumn(m_file->shape()),
                                   allGone ? QStringLiteral("0") : QStringLiteral("1")});
    if (!push(batch, Q(allGone ? design::StepBack : design::StepTransfer).arg(batch.cells.size()),
              error))
        return false;
    keepTransferredLast();
    return true;
}

void MainWindow::askRemoveStudents()
{
    const std::vector<StudentId> ids = m_view->selectedStudents();
    if (ids.empty())
        return;
    QStringList names;
    for (const StudentId id : ids)
        if (const Student *s = m_file->student(id); s && names.size() < 5)
            names << (s->name.isEmpty() ? QString::number(s->seat) : s->name);
    if (ids.size() > 5)
        names << QStringLiteral("…");
    const auto answer = QMessageBox::question(
        this, Q(design::ErrorTitle),
        Q(design::RemoveQuestion).arg(ids.size()).arg(names.join(QStringLiteral("、"))));
    if (answer != QMessageBox::Yes)
        return;
    QString error;
    if (!removeStudents(ids, &error))
        showError(error);
}

bool MainWindow::applySettings(const ClassInfo &info, const std::vector<QString> &settings,
                               QString *error)
{
    m_sheet->flush();
    Batch batch;
    const ClassInfo &now = m_file->info();
    if (info.name != now.name || info.schoolYear != now.schoolYear || info.term != now.term)
        batch.info = info;
    for (int k = 0; k < int(settings.size()) && k < int(m_file->settings().size()); ++k)
        if (settings[k] != m_file->settings()[k])
            batch.settings.push_back({k, settings[k]});
    return push(batch, Q(batch.settings.empty() ? design::StepInfo : design::StepSetting), error);
}

void MainWindow::editSettings()
{
    ClassInfo info = m_file->info();
    std::vector<QString> settings = m_file->settings();
    if (!AskClass(this, Q(design::SettingsTitle), &info, &settings, false))
        return;
    QString error;
    if (!applySettings(info, settings, &error))
        QMessageBox::warning(this, Q(design::SettingsTitle), error);
}

void MainWindow::findStudent()
{
    m_find->setFocus();
    m_find->selectAll();
}

void MainWindow::showHelp()
{
    QMessageBox::information(this, Q(design::ProgramName), Q(design::HelpText));
}

void MainWindow::showAbout()
{
    QMessageBox::about(this, Q(design::ProgramName),
                       Q(design::AboutText).arg(QCoreApplication::applicationVersion()));
}

MainWindow *NewClassWindow(QWidget *parent)
{
    ClassInfo info;
    std::vector<QString> settings;
    if (!AskClass(parent, Q(design::NewTitle), &info, &settings, true))
        return nullptr;
    QString path = QFileDialog::getSaveFileName(
        parent, Q(design::NewTitle),
        QDir::home().filePath((info.name.isEmpty() ? Q(design::InfoName) : info.name) +
                              QStringLiteral(".tallyfen")),
        Q(design::FileFilterClass));
    if (path.isEmpty())
        return nullptr;
    path = WithSuffix(path, QString::fromLatin1(design::ClassSuffix));
    QString error;
    std::unique_ptr<ClassFile> file = ClassFile::Create(path, info, settings, &error);
    if (!file) {
        QMessageBox::warning(parent, Q(design::NewTitle), error);
        return nullptr;
    }
    return new MainWindow(std::move(file));
}

} // namespace tallyfen
