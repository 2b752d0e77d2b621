// SPDX-License-Identifier: MIT
#include "tallyfen/uploaddialog.h"

#include "classbook/classfile.h"
#include "classbook/messages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tallyfen {

namespace {

// Gives local time to the minute. An invalid time shows as "?", so a row still reads whole when no
// time is known.
QString When(const QDateTime &at)
{
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                        : QStringLiteral("?");
}

// The choice box's entries, in order: undecided, mine, the server's.
constexpr school::Keep kChoices[] = {school::Keep::Undecided, school::Keep::Mine,
                                     school::Keep::Theirs};

} // namespace

// Builds one row per conflict and leaves the plan's other cells out. The plan is held by reference
// and keep() reads its size again, so it must outlive the dialog.
ConflictDialog::ConflictDialog(const school::UploadPlan &plan, const school::CopyOrigin &origin,
                               QWidget *parent)
    : QDialog(parent), m_plan(plan)
{
    setWindowTitle(classbook::translate("tallyfen", "Changed here and on the server"));
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(classbook::translate(
        "tallyfen", "These cells were changed both in this file and on the school's "
                    "server since the copy was taken. Keep one text of each; nothing "
                    "is sent until every one is decided."));
    note->setWordWrap(true);
    layout->addWidget(note);
    // Maps rows to plan cells. With conflicts at cells 1 and 4, m_cells is {1, 4}, so row 1 stands
    // for plan cell 4.
    for (size_t i = 0; i < plan.cells.size(); ++i)
        if (plan.cells[i].state == school::UploadCell::State::Conflict)
            m_cells.push_back(int(i));
    m_table = new QTableWidget(int(m_cells.size()), 7, this);
    m_table->setHorizontalHeaderLabels(
        {classbook::translate("tallyfen", "Seat"), classbook::translate("tallyfen", "Name"),
         classbook::translate("tallyfen", "Item"), classbook::translate("tallyfen", "Taken"),
         classbook::translate("tallyfen", "Mine"), classbook::translate("tallyfen", "Server's"),
         classbook::translate("tallyfen", "Keep")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < int(m_cells.size()); ++row) {
        const school::UploadCell &c = plan.cells[size_t(m_cells[size_t(row)])];
        // These follow the order of the first six headers; column 6 is left for the choice box.
        // The three-argument arg() fills its places in one pass, so a "%2" typed in a cell's text
        // stays as typed.
        const QStringList texts = {
            QString::number(c.seat),
            c.student,
            c.item,
            c.taken,
            classbook::translate("tallyfen", "%1 (%2, after %3)")
                .arg(c.mine, origin.login.user, When(origin.takenAt)),
            classbook::translate("tallyfen", "%1 (%2, %3)").arg(c.theirs, c.who, When(c.at))};
        for (int column = 0; column < texts.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(texts[column]));
        auto *choice = new QComboBox(m_table);
        // The order must match kChoices, since keep() turns the index straight into a decision.
        // The box starts at index 0, undecided.
        choice->addItems({classbook::translate("tallyfen", "(choose)"),
                          classbook::translate("tallyfen", "keep mine"),
                          classbook::translate("tallyfen", "take the server's")});
        choice->setAccessibleName(
            classbook::translate("tallyfen", "Keep, seat %1 %2").arg(c.seat).arg(c.item));
        // Connected only after the entries are added: adding the first one changes the index, and
        // update() would then use m_upload while it is still null.
        connect(choice, &QComboBox::currentIndexChanged, this, &ConflictDialog::update);
        m_table->setCellWidget(row, 6, choice);
        m_choices.push_back(choice);
    }
    m_table->resizeColumnsToContents();
    layout->addWidget(m_table);
    auto *buttons = new QDialogButtonBox(this);
    m_allMine = buttons->addButton(classbook::translate("tallyfen", "Keep all mine"),
                                   QDialogButtonBox::ActionRole);
    m_allServer = buttons->addButton(classbook::translate("tallyfen", "Take all the server's"),
                                     QDialogButtonBox::ActionRole);
    m_upload = buttons->addButton(classbook::translate("tallyfen", "Upload"),
                                  QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    // The indexes are those of the choice box, 1 for mine and 2 for the server's. Both buttons
    // have ActionRole, so the dialog stays open and single rows can still be changed before
    // uploading.
    for (const auto &[button, index] : {std::pair{m_allMine, 1}, std::pair{m_allServer, 2}})
        connect(button, &QPushButton::clicked, this, [this, index = index] {
            for (QComboBox *choice : m_choices)
                choice->setCurrentIndex(index);
        });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Sets the button's first state: with a conflict listed, Upload starts disabled.
    update();
}

// Hides QWidget::update(); it repaints nothing, but runs at each change of a choice.
void ConflictDialog::update()
{
    bool decided = true;
    for (QComboBox *choice : m_choices)
        decided = decided && choice->currentIndex() > 0;
    m_upload->setEnabled(decided);
}

// Spreads the rows' choices back over the whole plan. With five cells, conflicts at 1 and 4, and
// mine then the server's chosen, cells 1 and 4 become Mine and Theirs and the other three stay
// Undecided.
std::vector<school::Keep> ConflictDialog::keep() const
{
    std::vector<school::Keep> result(m_plan.cells.size(), school::Keep::Undecided);
    for (size_t row = 0; row < m_cells.size(); ++row)
        result[size_t(m_cells[row])] = kChoices[m_choices[row]->currentIndex()];
    return result;
}

// Runs origin, password, plan, decisions and upload in that order. Each step returns early on
// failure or cancel, and school::Upload is reached only when all before it went through.
void UploadFromWindow(QWidget *parent, classbook::ClassFile &file)
{
    const QString title = classbook::translate("tallyfen", "Upload to the school");
    school::CopyOrigin origin;
    QString error;
    if (!school::OriginOf(file, &origin, &error)) {
        QMessageBox::warning(parent, title, error);
        return;
    }
    // Tells a cancelled prompt from an empty password, which is still tried.
    bool given = false;
    origin.login.password = QInputDialog::getText(
        parent, title, classbook::translate("tallyfen", "Password of %1:").arg(origin.login.user),
        QLineEdit::Password, QString(), &given);
    if (!given)
        return;
    school::Server server;
    school::UploadPlan plan;
    // Planning needs the open connection, so it is skipped when opening fails; r then holds
    // whichever failure came first, for the one warning below.
    school::Result r = server.open(origin.login);
    if (r)
        r = school::PlanUpload(server, file, &plan);
    if (!r) {
        QMessageBox::warning(parent, title, r.message);
        return;
    }
    // Upload takes this list even when there is no conflict and no dialog is shown.
    std::vector<school::Keep> keep(plan.cells.size(), school::Keep::Undecided);
    if (std::any_of(plan.cells.begin(), plan.cells.end(), [](const school::UploadCell &c) {
            return c.state == school::UploadCell::State::Conflict;
        })) {
        ConflictDialog dialog(plan, origin, parent);
        if (dialog.exec() != QDialog::Accepted)
            return;
        keep = dialog.keep();
    }
    school::UploadSummary summary;
    // Uses the same connection and the same plan, as keep is matched to the plan's cells by index.
    r = school::Upload(server, file, plan, keep, &summary);
    if (!r) {
        QMessageBox::warning(parent, title, r.message);
        return;
    }
    QString text = classbook::translate("tallyfen", "%1 cells sent, %2 taken from the server.")
                       .arg(summary.sent)
                       .arg(summary.taken);
    // The plan's own note gives the reason when it has one; otherwise the cells are explained as
    // comments.
    if (summary.kept > 0)
        text +=
            QLatin1Char('\n') +
            classbook::translate("tallyfen", "%1 cells stay in the file only: ").arg(summary.kept) +
            (plan.lockedNote.isEmpty()
                 ? classbook::translate("tallyfen", "comments are the homeroom teacher's")
                 : plan.lockedNote);
    for (const QString &what : plan.onlyHere)
        text += QLatin1Char('\n') +
                classbook::translate("tallyfen", "Not sent, only in this file: %1").arg(what);
    QMessageBox::information(parent, title, text);
}

} // namespace tallyfen
