// SPDX-License-Identifier: MIT
#include "tallyfen/schoolconnect.h"

#include "classbook/messages.h"
#include "school/sectionstore.h"
#include "tallyfen/admindialog.h"
#include "tallyfen/schemewindow.h"
#include "tallyfen/schooladmin.h"
#include "tallyfen/takehome.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <qt6keychain/keychain.h>

namespace tallyfen {

// Turns an address, a login and a password into an open section window. ConnectToSchool shows the
// dialog; its connectNow parses the address, takes the password from the form or the keyring,
// opens the server and fills the list, and openChosen then hands the connection to a section
// store. m_server is the shared state: connectNow sets it only after the sections are listed, and
// openChosen moves it away, so each further try needs a new connection. Keyring calls go through
// RunJob, which makes Qt's asynchronous jobs look like plain calls.
bool ParseSchoolAddress(const QString &address, school::Login *login, QString *error)
{
    // error may be null, as when the dialog only wants the login out of an address and has no
    // place for a message.
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const QString form = classbook::translate(
        "tallyfen", "write it as postgresql://HOST/school (a socket folder as HOST "
                    "written with %2F for each /)");
    // scheme://[login@]host[:port]/database[?options][#fragment], the host percent-encoded
    // where it is a socket folder (QUrl takes no '/' in a host).
    static const QRegularExpression shape(QStringLiteral(
        "^(postgres|postgresql)://(?:([^@/?#]*)@)?([^/?#]*)(?:/([^?#]*))?([?#].*)?$"));
    const QRegularExpressionMatch m = shape.match(address.trimmed());
    if (!m.hasMatch())
        return fail(classbook::translate("tallyfen", "\"%1\" is no school server's address; ")
                        .arg(address) +
                    form);
    // Group 2 is the text before the @ and group 5 everything from the first ? or #. Both are
    // still percent-encoded, so a colon written as %3A in a login is not taken for the start of a
    // password.
    const QString userInfo = m.captured(2), options = m.captured(5);
    // Tested before the general refusal of options, so that ?password=... is answered with the
    // reason about passwords.
    if (userInfo.contains(QLatin1Char(':')) || options.contains(QLatin1String("password")))
        return fail(classbook::translate(
            "tallyfen", "the address holds a password, which would stay in the shell's history "
                        "and the list of processes; leave it out: the class book asks for it"));
    if (!options.isEmpty())
        return fail(
            classbook::translate("tallyfen", "the address takes no options after ? or #; ") + form);
    school::Login result;
    QString host = QUrl::fromPercentEncoding(m.captured(3).toUtf8());
    // Decoding comes first, so %2Frun%2Fpg arrives as /run/pg. A socket folder is taken whole,
    // colons included, and the port stays at the default of school::Login.
    if (!host.startsWith(QLatin1Char('/'))) {
        // host[:port], or [v6 address][:port]
        const int colon = host.lastIndexOf(QLatin1Char(':'));
        // A colon counts as the port's only when it stands after the last bracket. In [::1]:5433
        // it is at 5 and the bracket at 4, so the port is 5433; in [::1] it is at 2, so there is
        // none; a plain name gives -1 for both and is left alone.
        if (colon > host.lastIndexOf(QLatin1Char(']'))) {
            bool number = false;
            result.port = host.mid(colon + 1).toInt(&number);
            if (!number || result.port < 1 || result.port > 65535)
                return fail(classbook::translate(
                                "tallyfen", "the address's port is a number from 1 to 65535; ") +
                            form);
            host.truncate(colon);
        }
    }
    result.host = host;
    if (result.host.isEmpty())
        return fail(classbook::translate("tallyfen", "the address names no host; ") + form);
    const QString database = QUrl::fromPercentEncoding(m.captured(4).toUtf8());
    // The check runs on the decoded name, so a slash written as %2F is refused too.
    if (database.isEmpty() || database.contains(QLatin1Char('/')))
        return fail(classbook::translate("tallyfen", "the address names no database; ") + form);
    result.database = database;
    result.user = QUrl::fromPercentEncoding(userInfo.toUtf8());
    // Written only here, after all checks, so a refused address leaves the caller's login
    // untouched. result.user may be empty.
    if (login)
        *login = result;
    return true;
}

namespace {

// The desktop's keyring holds a remembered password under the login and the address; with
// no keyring there, nothing is kept (QtKeychain's fallback to a plain file stays off).
const QString KeyringService = QStringLiteral("org.tallyfen.tallyfen");

// Reading, writing and deleting must build the same key, for example ann@db:5432/school. Another
// login, host, port or database is a separate entry, and a change of this format would leave saved
// passwords unfound.
QString KeyringKey(const school::Login &login)
{
    return QStringLiteral("%1@%2:%3/%4")
        .arg(login.user, login.host)
        .arg(login.port)
        .arg(login.database);
}

// What a keyring job ended with: its error (NoError on success) and, for a read, the password.
struct KeyringAnswer
{
    // Starts as an error so that a job that has not answered in time is read as a failure, not as
    // an empty password.
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs a keyring job, waiting for its end at most a few seconds: a keyring that does not answer
// by then is none. The job lives on until it ends (it deletes itself then), since the keyring
// may still answer, into the job, after the wait is given up.
KeyringAnswer RunJob(QKeychain::Job *job)
{
    // Shared with the handler because the job can outlive this call: a late answer is then written
    // to memory that still exists. waiting turns null once loop is gone, which keeps the handler
    // from calling quit() on it.
    const auto answer = std::make_shared<std::optional<KeyringAnswer>>();
    QEventLoop loop;
    const QPointer<QEventLoop> waiting(&loop);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // The result is copied out inside the handler, since the job deletes itself after finishing
    // and must not be touched once it has been started.
    QObject::connect(job, &QKeychain::Job::finished, job, [answer, waiting](QKeychain::Job *done) {
        KeyringAnswer a;
        a.error = done->error();
        if (const auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            a.text = read->textData();
        *answer = a;
        if (waiting)
            waiting->quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). Its quit() would then come before exec() and have no
    // effect, and the loop would run until the five-second timer.
    if (!*answer)
        loop.exec();
    return answer->value_or(KeyringAnswer{});
}

} // namespace

std::optional<QString> RememberedPassword(const school::Login &login)
{
    auto *job = new QKeychain::ReadPasswordJob(KeyringService);
    job->setKey(KeyringKey(login));
    const KeyringAnswer answer = RunJob(job);
    // A missing entry, a missing keyring and a timeout all come out as nullopt, so the caller
    // cannot tell them apart and simply asks for the password.
    if (answer.error != QKeychain::NoError)
        return std::nullopt;
    return answer.text;
}

bool RememberPassword(const school::Login &login, bool remember)
{
    if (!remember) {
        auto *job = new QKeychain::DeletePasswordJob(KeyringService);
        job->setKey(KeyringKey(login));
        const QKeychain::Error e = RunJob(job).error;
        // Having no entry to delete counts as success, since the password is not kept either way.
        return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
    }
    auto *job = new QKeychain::WritePasswordJob(KeyringService);
    job->setKey(KeyringKey(login));
    job->setTextData(login.password);
    return RunJob(job).error == QKeychain::NoError;
}

// Builds the form with everything that needs a connection disabled; connectNow and the row
// handlers enable it later. No connection is made here, even when an address is given.
ConnectDialog::ConnectDialog(const QString &address, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(classbook::translate("tallyfen", "Connect to the school"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_address = new QLineEdit(address);
    m_address->setPlaceholderText(QStringLiteral("postgresql://school.example.edu.tw/school"));
    m_user = new QLineEdit;
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(classbook::translate("tallyfen", "&Address"), m_address);
    form->addRow(classbook::translate("tallyfen", "&Login"), m_user);
    form->addRow(classbook::translate("tallyfen", "&Password"), m_password);
    m_address->setAccessibleName(classbook::translate("tallyfen", "Address"));
    m_user->setAccessibleName(classbook::translate("tallyfen", "Login"));
    m_password->setAccessibleName(classbook::translate("tallyfen", "Password"));
    m_remember = new QCheckBox(
        classbook::translate("tallyfen", "&Remember the password in the desktop's keyring"));
    form->addRow(QString(), m_remember);
    layout->addLayout(form);
    m_connect = new QPushButton(classbook::translate("tallyfen", "&Connect"));
    layout->addWidget(m_connect);
    m_sections = new QListWidget;
    m_sections->setAccessibleName(classbook::translate("tallyfen", "Your classes"));
    m_sections->setEnabled(false);
    layout->addWidget(m_sections);
    auto *schoolRow = new QHBoxLayout;
    m_takeHome = new QPushButton(classbook::translate("tallyfen", "&Take Home…"));
    m_admin = new QPushButton(classbook::translate("tallyfen", "School &Administration…"));
    m_takeHome->setEnabled(false);
    m_admin->setEnabled(false);
    schoolRow->addWidget(m_takeHome);
    schoolRow->addStretch();
    schoolRow->addWidget(m_admin);
    layout->addLayout(schoolRow);
    m_message = new QLabel;
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Open)->setEnabled(false);
    layout->addWidget(buttons);
    school::Login given;
    // An address that does not parse only leaves the login field empty here; its error is shown
    // when connectNow parses it again.
    if (!address.isEmpty() && ParseSchoolAddress(address, &given, nullptr))
        m_user->setText(given.user);
    connect(m_connect, &QPushButton::clicked, this, [this] { connectNow(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { connectNow(); });
    // Clearing the list reports row -1, so Open is disabled again whenever a new connection
    // attempt drops the chosen row.
    connect(m_sections, &QListWidget::currentRowChanged, this,
            [buttons](int row) { buttons->button(QDialogButtonBox::Open)->setEnabled(row >= 0); });
    connect(m_sections, &QListWidget::currentRowChanged, this, [this](int row) {
        // The order of the tests matters: item(row) is null for row -1, so row >= 0 must come
        // first. m_server must be set before a row is selected, or the button stays disabled for
        // that row.
        m_takeHome->setEnabled(m_server && row >= 0 &&
                               m_sections->item(row)->data(Qt::UserRole + 1).toBool());
    });
    // Passes on the login and not the connection, so m_server stays with the dialog and the
    // section can still be opened afterwards.
    connect(m_takeHome, &QPushButton::clicked, this, [this] {
        if (m_server && m_sections->currentItem())
            TakeHomeFromWindow(this, m_server->login(),
                               m_sections->currentItem()->data(Qt::UserRole).toLongLong(),
                               m_sections->currentItem()->data(Qt::UserRole + 2).toString());
    });
    connect(m_admin, &QPushButton::clicked, this, [this] {
        if (m_server)
            OpenSchoolAdmin(this, m_server->login());
    });
    connect(m_sections, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ConnectDialog::~ConnectDialog() = default;

QString ConnectDialog::message() const
{
    return m_message->text();
}

bool ConnectDialog::connectNow()
{
    // The old list and the administration button go first, so a failed attempt leaves no sections
    // of an earlier login to choose from.
    m_sections->clear();
    m_sections->setEnabled(false);
    m_admin->setEnabled(false);
    school::Login login;
    QString error;
    if (!ParseSchoolAddress(m_address->text(), &login, &error)) {
        m_message->setText(error);
        return false;
    }
    // The login field replaces any user in the address, even when the field is empty. The password
    // is not trimmed, as spaces may belong to it.
    login.user = m_user->text().trimmed();
    login.password = m_password->text();
    bool kept = false;
    if (login.password.isEmpty()) {
        // A password remembered for this login and address, when the keyring holds one;
        // otherwise it is asked.
        if (const std::optional<QString> remembered = RememberedPassword(login)) {
            login.password = *remembered;
            kept = true;
            // Without this tick the RememberPassword call after a successful connection would
            // delete the entry that was just used.
            m_remember->setChecked(true);
        } else {
            m_message->setText(classbook::translate("tallyfen", "type the login's password"));
            m_password->setFocus();
            return false;
        }
    }
    auto server = std::make_unique<school::Server>();
    const school::Result opened = server->open(login);
    if (!opened) {
        // A remembered password the server refuses is asked again; typed and connected with
        // 記住密碼, it takes the old one's place in the keyring.
        m_message->setText(
            kept ? classbook::translate(
                       "tallyfen", "the password kept in the keyring was tried; if it has changed, "
                                   "type the new one: ") +
                       opened.message
                 : opened.message);
        m_password->setFocus();
        return false;
    }
    QString note;
    // The call must stand first in the condition: with the box unticked it still has to run, to
    // remove an older entry, and only a failure to save is reported. It comes after open(), so a
    // password the server refused is never stored.
    if (!RememberPassword(login, m_remember->isChecked()) && m_remember->isChecked())
        note = classbook::translate(
            "tallyfen", "there is no keyring on this desktop: the password was not remembered and "
                        "will be asked next time");
    std::vector<school::SectionEntry> sections;
    const school::Result listed = school::ListSections(*server, &sections);
    // server is still a local here, so on failure this new connection is dropped and m_server is
    // not replaced.
    if (!listed) {
        m_message->setText(listed.message);
        return false;
    }
    for (const school::SectionEntry &s : sections) {
        auto *item = new QListWidgetItem(
            QStringLiteral("%1%2 %3 %4").arg(s.year).arg(s.half, s.className, s.subject));
        // These roles are what the handlers and openChosen read back: the section's id, whether
        // the login teaches it, and the name passed to take home.
        item->setData(Qt::UserRole, s.id);
        item->setData(Qt::UserRole + 1, s.teaches);
        item->setData(Qt::UserRole + 2, s.className + QLatin1Char(' ') + s.subject);
        m_sections->addItem(item);
    }
    m_sections->setEnabled(true);
    // Has to come before the move below, which leaves server null.
    m_admin->setEnabled(tallyfen::schooladmin::IsAdministrator(*server));
    m_server = std::move(server);
    // Selecting the row fires the handlers that enable Open and Take Home, and the latter looks at
    // m_server, so this must follow the assignment.
    if (!sections.empty())
        m_sections->setCurrentRow(0);
    if (sections.empty())
        note += (note.isEmpty() ? QString() : QStringLiteral("\n")) +
                classbook::translate("tallyfen", "this login has no class to open");
    if (m_admin->isEnabled())
        note += (note.isEmpty() ? QString() : QStringLiteral("\n")) +
                classbook::translate(
                    "tallyfen", "this login is one of the school's administrators: 學校管理… sets "
                                "up its people, classes and students");
    // Also clears the message of an earlier attempt when there is nothing to note.
    m_message->setText(note);
    return true;
}

QMainWindow *ConnectDialog::openChosen()
{
    if (!m_server || !m_sections->currentItem())
        return nullptr;
    const qint64 section = m_sections->currentItem()->data(Qt::UserRole).toLongLong();
    // The store takes this connection; another section is chosen over a new one.
    QString error;
    // m_server is null from here on, whether or not the store opens, so after a failure connectNow
    // has to run before a section can be chosen again.
    std::unique_ptr<school::SectionStore> store =
        school::SectionStore::Open(std::move(m_server), section, &error);
    if (!store) {
        m_message->setText(error);
        return nullptr;
    }
    return new SchemeWindow(std::move(store));
}

QMainWindow *ConnectToSchool(QWidget *parent, const QString &address)
{
    ConnectDialog dialog(address, parent);
    // One dialog serves all rounds, so the typed address, login and password are still there for
    // the reconnection below. Cancelling ends the loop and returns null.
    while (dialog.exec() == QDialog::Accepted) {
        if (QMainWindow *window = dialog.openChosen())
            return window;
        dialog.connectNow();
    }
    return nullptr;
}

} // namespace tallyfen
