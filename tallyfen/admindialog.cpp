// SPDX-License-Identifier: MIT
#include "tallyfen/admindialog.h"

#include "classbook/messages.h"
#include "classbook/spreadsheet.h"
#include "tallyfen/longrun.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/schooladmin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tallyfen {

namespace {

// The school's four groups as the server names them, in the order of the page's boxes.
constexpr const char *kGroups[] = {"teacher", "導師", "教務處", "admin"};

// The highest seat the page offers.
constexpr int kMaxSeat = 99;

// Gives back a field with no parent: the layout it is added to hands it to the widget that layout
// is set on, which then owns it. The placeholder is only a grey example and is never returned by
// text(), so a field left alone reads as empty.
QLineEdit *Field(const QString &accessible, const QString &placeholder = {})
{
    auto *field = new QLineEdit;
    field->setAccessibleName(accessible);
    field->setPlaceholderText(placeholder);
    return field;
}

// Puts form in a new tab page with button under it. The stretch before the button pushes it to the
// right, and the last stretch takes the spare height so that the fields stay at the top. Adding
// the form to the page's layout also makes the page the parent of the form's widgets.
QWidget *Page(QFormLayout *form, QPushButton *button)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

} // namespace

// Builds the term row, five tabs and the message line, then connects each tab's button to its
// handler. The year and term stand above the tabs because four of the handlers read them;
// AddPerson alone does not. The server must not be null, since the handlers use m_server without
// testing it.
AdminDialog::AdminDialog(std::unique_ptr<school::Server> server, QWidget *parent)
    : QDialog(parent), m_server(std::move(server))
{
    setWindowTitle(classbook::translate("tallyfen", "School administration"));
    auto *layout = new QVBoxLayout(this);

    // The term the school is setting up: this school year's, by the calendar of the Republic.
    const QDate today = QDate::currentDate();
    // February to July is the second term; August to January is the first, which runs over the new
    // year.
    const bool spring = today.month() >= 2 && today.month() <= 7;
    auto *termRow = new QFormLayout;
    m_year = Field(classbook::translate("tallyfen", "School year"));
    // The Republic's year is the common year less 1911, and a school year is named after the year
    // its August falls in, so January to July count one less. March 2025 gives 2025 - 1911 - 1 =
    // 113 with 下, September 2025 gives 114 with 上, and January 2026 gives 2026 - 1911 - 1 = 114,
    // still with 上.
    m_year->setText(QString::number(today.year() - 1911 - (spring || today.month() == 1 ? 1 : 0)));
    m_term = new QComboBox;
    // These texts are data as well as captions: the handlers send currentText() as the term, so
    // translating them would change what the server gets.
    m_term->addItems({QStringLiteral("上"), QStringLiteral("下")});
    m_term->setCurrentIndex(spring ? 1 : 0);
    m_term->setAccessibleName(classbook::translate("tallyfen", "Term"));
    auto *termFields = new QHBoxLayout;
    termFields->addWidget(m_year);
    termFields->addWidget(m_term);
    auto *termLabel = new QLabel(classbook::translate("tallyfen", "School &year and term"));
    // The row's field is a layout, for which QFormLayout sets no buddy, so the label's shortcut is
    // tied to the year by hand.
    termLabel->setBuddy(m_year);
    termRow->addRow(termLabel, termFields);
    layout->addLayout(termRow);

    m_pages = new QTabWidget;
    layout->addWidget(m_pages);

    auto *person = new QFormLayout;
    m_login = Field(classbook::translate("tallyfen", "Login"), QStringLiteral("wang"));
    m_personName = Field(classbook::translate("tallyfen", "Name"));
    person->addRow(classbook::translate("tallyfen", "&Login"), m_login);
    person->addRow(classbook::translate("tallyfen", "&Name"), m_personName);
    auto *groups = new QHBoxLayout;
    const QString captions[] = {classbook::translate("tallyfen", "Subject teacher"),
                                classbook::translate("tallyfen", "Homeroom teacher"),
                                classbook::translate("tallyfen", "Office"),
                                classbook::translate("tallyfen", "Administrator")};
    // Box i stands for kGroups[i] when AddPerson collects the groups, so captions, kGroups and
    // m_groups must keep the same order and length.
    for (int i = 0; i < 4; ++i) {
        m_groups[i] = new QCheckBox(captions[i]);
        groups->addWidget(m_groups[i]);
    }
    person->addRow(classbook::translate("tallyfen", "Groups"), groups);
    m_password = Field(classbook::translate("tallyfen", "First password"));
    m_again = Field(classbook::translate("tallyfen", "The same password again"));
    for (QLineEdit *field : {m_password, m_again}) {
        field->setEchoMode(QLineEdit::Password);
        field->setContextMenuPolicy(Qt::NoContextMenu);
    }
    person->addRow(classbook::translate("tallyfen", "&First password"), m_password);
    person->addRow(classbook::translate("tallyfen", "The &same again"), m_again);
    m_addPerson = new QPushButton(classbook::translate("tallyfen", "Add the &person"));
    m_pages->addTab(Page(person, m_addPerson), classbook::translate("tallyfen", "People"));

    auto *klass = new QFormLayout;
    m_className = Field(classbook::translate("tallyfen", "Class"), QStringLiteral("301"));
    m_homeroom = Field(classbook::translate("tallyfen", "Homeroom teacher's login"));
    klass->addRow(classbook::translate("tallyfen", "&Class"), m_className);
    klass->addRow(classbook::translate("tallyfen", "&Homeroom teacher's login"), m_homeroom);
    m_addClass = new QPushButton(classbook::translate("tallyfen", "Add the &class"));
    m_pages->addTab(Page(klass, m_addClass), classbook::translate("tallyfen", "Classes"));

    auto *section = new QFormLayout;
    m_sectionClass = Field(classbook::translate("tallyfen", "Class"), QStringLiteral("301"));
    m_subject = Field(classbook::translate("tallyfen", "Subject"), QStringLiteral("國文"));
    m_teacher = Field(classbook::translate("tallyfen", "Teacher's login"));
    m_items =
        Field(classbook::translate("tallyfen", "Items"), QStringLiteral("作業1:40,期中考:60"));
    section->addRow(classbook::translate("tallyfen", "&Class"), m_sectionClass);
    section->addRow(classbook::translate("tallyfen", "S&ubject"), m_subject);
    section->addRow(classbook::translate("tallyfen", "&Teacher's login"), m_teacher);
    section->addRow(classbook::translate("tallyfen", "&Items (name:weight, …)"), m_items);
    m_addSection = new QPushButton(classbook::translate("tallyfen", "Add the &section"));
    m_pages->addTab(Page(section, m_addSection), classbook::translate("tallyfen", "Subjects"));

    auto *student = new QFormLayout;
    m_enrolClass = Field(classbook::translate("tallyfen", "Class"), QStringLiteral("301"));
    m_seat = new QSpinBox;
    // The range keeps the seat a whole number from 1, so Enrol sends value() without a check of
    // its own.
    m_seat->setRange(1, kMaxSeat);
    m_seat->setAccessibleName(classbook::translate("tallyfen", "Seat"));
    m_number = Field(classbook::translate("tallyfen", "Student number"));
    m_studentName = Field(classbook::translate("tallyfen", "Name"));
    student->addRow(classbook::translate("tallyfen", "&Class"), m_enrolClass);
    student->addRow(classbook::translate("tallyfen", "S&eat"), m_seat);
    student->addRow(classbook::translate("tallyfen", "Student &number"), m_number);
    student->addRow(classbook::translate("tallyfen", "Na&me"), m_studentName);
    m_enrol = new QPushButton(classbook::translate("tallyfen", "&Enrol the student"));
    m_pages->addTab(Page(student, m_enrol), classbook::translate("tallyfen", "Enrolment"));

    auto *roster = new QFormLayout;
    auto *note = new QLabel(classbook::translate(
        "tallyfen",
        "A roster of the whole school (CSV or XLSX): a first row naming 班級, 座號, 學號 and 姓名, "
        "then a student a row. Its classes are made in the term above as they first appear; a "
        "student number the school has renames and seats that student. One bad row imports "
        "nothing."));
    note->setWordWrap(true);
    roster->addRow(note);
    m_import = new QPushButton(classbook::translate("tallyfen", "&Import a roster…"));
    m_pages->addTab(Page(roster, m_import), classbook::translate("tallyfen", "Roster"));

    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("adminMessage"));
    m_message->setWordWrap(true);
    // Selectable, so that a refusal's text can be copied out of the page.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role in a QDialogButtonBox, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_addPerson, &QPushButton::clicked, this, &AdminDialog::AddPerson);
    connect(m_addClass, &QPushButton::clicked, this, &AdminDialog::AddClass);
    connect(m_addSection, &QPushButton::clicked, this, &AdminDialog::AddSection);
    connect(m_enrol, &QPushButton::clicked, this, &AdminDialog::Enrol);
    connect(m_import, &QPushButton::clicked, this, &AdminDialog::ChooseRoster);
}

AdminDialog::~AdminDialog() = default;

QString AdminDialog::message() const
{
    return m_message->text();
}

// Shows one text for either outcome and hands the outcome back, so a handler can clear its fields
// on success only. The text is repeated as the accessible description for screen readers. On
// failure done is ignored, which is why callers may pass {} for it.
bool AdminDialog::Report(const school::Result &r, const QString &done)
{
    m_message->setText(r ? done : r.message);
    m_message->setAccessibleDescription(m_message->text());
    return bool(r);
}

// Compares the two passwords before anything is sent, so a mismatch never reaches the server. The
// login, name and ticked groups stay in place for the next try.
void AdminDialog::AddPerson()
{
    // The password is read from the two fields and they are emptied at once: it is never shown,
    // and kept nowhere but in the verifier the server gets.
    const QString password = m_password->text();
    const QString again = m_again->text();
    m_password->clear();
    m_again->clear();
    if (password != again) {
        Report({school::Refusal::Invalid,
                classbook::translate(
                    "tallyfen", "the two passwords differ; type them again; nothing was changed")},
               {});
        m_password->setFocus();
        return;
    }
    QStringList groups;
    for (int i = 0; i < 4; ++i)
        if (m_groups[i]->isChecked())
            groups << QString::fromUtf8(kGroups[i]);
    QString done;
    // The login and name are trimmed, but the password goes exactly as typed: a space at its end
    // is part of it.
    const school::Result r =
        schooladmin::AddPerson(*m_server, m_login->text().trimmed(), m_personName->text().trimmed(),
                               groups, password, &done);
    // After a success the group boxes stay ticked, ready for another person of the same kind.
    // After a refusal the login and name stay to be corrected, but the password must be typed
    // again, as both its fields are already empty.
    if (Report(r, done)) {
        m_login->clear();
        m_personName->clear();
        m_login->setFocus();
    }
}

void AdminDialog::AddClass()
{
    QString done;
    // done is filled by the inner call and read by Report in the same expression. That works
    // because Report takes it by reference and runs only after its arguments are evaluated; taken
    // by value, it could be copied while still empty.
    if (Report(schooladmin::AddClass(*m_server, m_year->text(), m_term->currentText(),
                                     m_className->text().trimmed(), m_homeroom->text().trimmed(),
                                     &done),
               done)) {
        m_className->clear();
        m_homeroom->clear();
    }
}

void AdminDialog::AddSection()
{
    QString done;
    // The items go on as the one text typed, such as 作業1:40,期中考:60; nothing here splits or checks
    // them.
    if (Report(schooladmin::AddSection(
                   *m_server,
                   {m_year->text(), m_term->currentText(), m_sectionClass->text().trimmed(),
                    m_subject->text().trimmed(), m_teacher->text().trimmed(), m_items->text()},
                   &done),
               done)) {
        // The class and items stay, so the next subject of the same class needs only its name and
        // teacher.
        m_subject->clear();
        m_teacher->clear();
    }
}

// Seats one student, then makes the page ready for the next of the same class: the class stays,
// the number and name are emptied and the seat moves on.
void AdminDialog::Enrol()
{
    QString done;
    if (Report(schooladmin::Enrol(*m_server,
                                  {m_year->text(), m_term->currentText(),
                                   m_enrolClass->text().trimmed(), m_seat->value(),
                                   m_number->text().trimmed(), m_studentName->text().trimmed()},
                                  &done),
               done)) {
        m_number->clear();
        m_studentName->clear();
        // Seat 12 is followed by 13; at 99 the smaller of 100 and 99 keeps it at 99. After a
        // refusal the seat does not move.
        m_seat->setValue(std::min(m_seat->value() + 1, kMaxSeat));
    }
}

void AdminDialog::ChooseRoster()
{
    const QString path =
        ChooseFile(this, classbook::translate("tallyfen", "Import a roster"), QDir::homePath(),
                   classbook::translate("tallyfen", "Roster (*.xlsx *.csv)"), false);
    // An empty path means the choice was called off; the message of the last action then stays.
    if (!path.isEmpty())
        importFile(path);
}

// Runs the whole import through RunLong and reports how it ended. The return value is true only
// when the roster went in, and message() then holds the text of what was done.
bool AdminDialog::importFile(const QString &path)
{
    // Read and sent on a thread and a connection of their own, a school's roster taking a while;
    // 取消 rolls back at the next row.
    struct Importing
    {
        school::Result result;
        QString done;
    };
    // Shared by this function and the work, so the result and its text live as long as either
    // still holds them.
    auto importing = std::make_shared<Importing>();
    // Everything the work needs is copied out here, because widgets may be read only on the
    // window's thread. The lambda therefore captures these values and not this.
    const school::Login login = m_server->login();
    const QString year = m_year->text(), term = m_term->currentText();
    const LongRun run = RunLong(
        this, classbook::translate("tallyfen", "Importing %1…").arg(QFileInfo(path).fileName()),
        [importing, login, path, year, term](const classbook::StreamControl &control) {
            classbook::Table roster;
            QString error;
            // The file is read before the connection is opened, so a roster that cannot be read
            // never reaches the server.
            if (!classbook::ReadTable(path, QString(), &roster, &error)) {
                importing->result = {school::Refusal::Invalid, error, -1};
                return false;
            }
            school::Server server;
            // A failed open leaves its refusal in result and skips the import, so the page shows
            // why the login did not work.
            importing->result = server.open(login);
            if (importing->result)
                importing->result =
                    schooladmin::ImportRoster(server, roster, QFileInfo(path).fileName(), year,
                                              term, &importing->done, control);
            return bool(importing->result);
        });
    // Whatever result the work left is passed over here, and the fixed text for a cancelled import
    // is shown in its place.
    if (run == LongRun::Cancelled)
        return Report({school::Refusal::Invalid, schooladmin::RosterCancelled(), -1}, {});
    return Report(importing->result, importing->done);
}

// Opens the connection and asks for the administrator's right before the dialog exists, so each
// refusal is a plain warning and no page flashes up. Returning early closes nothing by hand: the
// unique_ptr destroys the server.
void OpenSchoolAdmin(QWidget *parent, const school::Login &login)
{
    const QString title = classbook::translate("tallyfen", "School administration");
    auto server = std::make_unique<school::Server>();
    if (const school::Result r = server->open(login); !r) {
        QMessageBox::warning(parent, title, r.message);
        return;
    }
    if (!schooladmin::IsAdministrator(*server)) {
        QMessageBox::warning(
            parent, title,
            classbook::translate("tallyfen", "%1 is not one of the school's administrators; log in "
                                             "as one to set up the school")
                .arg(login.user));
        return;
    }
    // The dialog takes the connection over, so server is null from here on. exec() returns when
    // the page is closed, and the connection goes with the dialog at the end of this function.
    AdminDialog dialog(std::move(server), parent);
    dialog.exec();
}

} // namespace tallyfen
