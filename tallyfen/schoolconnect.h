// SPDX-License-Identifier: MIT
#pragma once

// Connecting the class book to the school's server: an address as `postgresql://host/school`
// (the host a Unix-socket folder, percent-encoded, for a school on this machine; otherwise a
// host name reached over TLS with its certificate verified), the login and its password asked
// in a dialog each time, never taken from the address, then the login's sections to choose;
// the section opens in the scheme window through its class store. 記住密碼 keeps the password
// in the desktop's keyring (QtKeychain), never in a file of the class book's.

#include "school/schoolserver.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QPushButton;

namespace tallyfen {

// Reads an address into login (host, port, database, and the user when the address names
// one). A password in the address is refused: it would sit in the shell's history and the
// process list. False with *error saying what is wrong and how it is written.
bool ParseSchoolAddress(const QString &address, school::Login *login, QString *error);

// The password the desktop's keyring keeps for this login at this address; none without a
// keyring or an entry.
std::optional<QString> RememberedPassword(const school::Login &login);
// Keeps the login's password in the keyring, or (remember false) removes it from there; false
// when there is no keyring to keep it in.
bool RememberPassword(const school::Login &login, bool remember);

class ConnectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectDialog(const QString &address = {}, QWidget *parent = nullptr);
    ~ConnectDialog() override;

    QLineEdit &address() const { return *m_address; }
    QLineEdit &user() const { return *m_user; }
    QLineEdit &password() const { return *m_password; }
    QCheckBox &remember() const { return *m_remember; }
    QPushButton &connectButton() const { return *m_connect; }
    QListWidget &sections() const { return *m_sections; }
    // 取回本機… of the chosen section (the login's own to teach) and 學校管理… (when the server
    // says the login is an administrator), once connected.
    QPushButton &takeHomeButton() const { return *m_takeHome; }
    QPushButton &adminButton() const { return *m_admin; }
    QString message() const;

    // Connects with what the form holds and lists the login's sections; false with the
    // reason in the form.
    bool connectNow();
    // The chosen section's window, once connected; null (with message()) when none opens.
    QMainWindow *openChosen();

private:
    QLineEdit *m_address = nullptr, *m_user = nullptr, *m_password = nullptr;
    QCheckBox *m_remember = nullptr;
    QPushButton *m_connect = nullptr;
    QListWidget *m_sections = nullptr;
    QPushButton *m_takeHome = nullptr, *m_admin = nullptr;
    QLabel *m_message = nullptr;
    std::unique_ptr<school::Server> m_server;
};

// Asks for the login and opens the chosen section's window; null when the teacher gives up.
QMainWindow *ConnectToSchool(QWidget *parent, const QString &address = {});

} // namespace tallyfen
