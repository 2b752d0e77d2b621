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

using classbook::Say;

namespace {

QString When(const QDateTime &at)
{
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                        : QStringLiteral("?");
}

// The choice box's entries, in order: undecided, mine, the server's.
constexpr school::Keep kChoices[] = {school::Keep::Undecided, school::Keep::Mine,
                                     school::Keep::Theirs};

} // namespace

ConflictDialog::ConflictDialog(const school::UploadPlan &plan, const school::CopyOrigin &origin,
                               QWidget *parent)
    : QDialog(parent), m_plan(plan)
{
    setWindowTitle(Say("Changed here and on the server", "這裡和伺服器上都改過"));
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(Say("These cells were changed both in this file and on the school's "
                                "server since the copy was taken. Keep one text of each; nothing "
                                "is sent until every one is decided.",
                                "取回之後，這些格子在這個檔案和學校伺服器上都改過了。請逐格選擇保留"
                                "哪一個；全部決定之前不會送出任何資料。"));
    note->setWordWrap(true);
    layout->addWidget(note);
    for (size_t i = 0; i < plan.cells.size(); ++i)
        if (plan.cells[i].state == school::UploadCell::State::Conflict)
            m_cells.push_back(int(i));
    m_table = new QTableWidget(int(m_cells.size()), 7, this);
    m_table->setHorizontalHeaderLabels(
        {Say("Seat", "座號"), Say("Name", "姓名"), Say("Item", "項目"), Say("Taken", "取回時"),
         Say("Mine", "我的"), Say("Server's", "伺服器的"), Say("Keep", "保留")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < int(m_cells.size()); ++row) {
        const school::UploadCell &c = plan.cells[size_t(m_cells[size_t(row)])];
        const QStringList texts = {
            QString::number(c.seat),
            c.student,
            c.item,
            c.taken,
            Say("%1 (%2, after %3)", "%1（%2，%3 之後）")
                .arg(c.mine, origin.login.user, When(origin.takenAt)),
            Say("%1 (%2, %3)", "%1（%2，%3）").arg(c.theirs, c.who, When(c.at))};
        for (int column = 0; column < texts.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(texts[column]));
        auto *choice = new QComboBox(m_table);
        choice->addItems({Say("(choose)", "（請選擇）"), Say("keep mine", "保留我的"),
                          Say("take the server's", "用伺服器的")});
        choice->setAccessibleName(
            Say("Keep, seat %1 %2", "保留，座號 %1 %2").arg(c.seat).arg(c.item));
        connect(choice, &QComboBox::currentIndexChanged, this, &ConflictDialog::update);
        m_table->setCellWidget(row, 6, choice);
        m_choices.push_back(choice);
    }
    m_table->resizeColumnsToContents();
    layout->addWidget(m_table);
    auto *buttons = new QDialogButtonBox(this);
    m_allMine =
        buttons->addButton(Say("Keep all mine", "全部保留我的"), QDialogButtonBox::ActionRole);
    m_allServer = buttons->addButton(Say("Take all the server's", "全部用伺服器的"),
                                     QDialogButtonBox::ActionRole);
    m_upload = buttons->addButton(Say("Upload", "上傳"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    for (const auto &[button, index] : {std::pair{m_allMine, 1}, std::pair{m_allServer, 2}})
        connect(button, &QPushButton::clicked, this, [this, index = index] {
            for (QComboBox *choice : m_choices)
                choice->setCurrentIndex(index);
        });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    update();
}

void ConflictDialog::update()
{
    bool decided = true;
    for (QComboBox *choice : m_choices)
        decided = decided && choice->currentIndex() > 0;
    m_upload->setEnabled(decided);
}

std::vector<school::Keep> ConflictDialog::keep() const
{
    std::vector<school::Keep> result(m_plan.cells.size(), school::Keep::Undecided);
    for (size_t row = 0; row < m_cells.size(); ++row)
        result[size_t(m_cells[row])] = kChoices[m_choices[row]->currentIndex()];
    return result;
}

void UploadFromWindow(QWidget *parent, classbook::ClassFile &file)
{
    const QString title = Say("Upload to the school", "上傳到學校");
    school::CopyOrigin origin;
    QString error;
    if (!school::OriginOf(file, &origin, &error)) {
        QMessageBox::warning(parent, title, error);
        return;
    }
    bool given = false;
    origin.login.password = QInputDialog::getText(
        parent, title, Say("Password of %1:", "%1 的密碼：").arg(origin.login.user),
        QLineEdit::Password, QString(), &given);
    if (!given)
        return;
    school::Server server;
    school::UploadPlan plan;
    school::Result r = server.open(origin.login);
    if (r)
        r = school::PlanUpload(server, file, &plan);
    if (!r) {
        QMessageBox::warning(parent, title, r.message);
        return;
    }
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
    r = school::Upload(server, file, plan, keep, &summary);
    if (!r) {
        QMessageBox::warning(parent, title, r.message);
        return;
    }
    QString text =
        Say("%1 cells sent, %2 taken from the server.", "送出 %1 格，從伺服器取得 %2 格。")
            .arg(summary.sent)
            .arg(summary.taken);
    if (summary.kept > 0)
        text += QLatin1Char('\n') +
                Say("%1 cells stay in the file only: ", "%1 格只留在檔案裡：").arg(summary.kept) +
                (plan.lockedNote.isEmpty()
                     ? Say("comments are the homeroom teacher's", "評語由導師填寫")
                     : plan.lockedNote);
    for (const QString &what : plan.onlyHere)
        text += QLatin1Char('\n') +
                Say("Not sent, only in this file: %1", "未送出，只在這個檔案裡：%1").arg(what);
    QMessageBox::information(parent, title, text);
}

} // namespace tallyfen
