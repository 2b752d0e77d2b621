// SPDX-License-Identifier: MIT
#pragma once

// 學校管理, the administrator's page of the window: a person (their login, name, groups and first
// password, typed twice and never shown or kept), a class, a section (a class's subject and its
// teacher, with its items), a student seated in a class, and a school roster (CSV or XLSX),
// each sent as one transaction through the same calls as `tallyfen admin`
// (tallyfen/schooladmin.h). The page shows what was done or, when the server refused, why and
// what to do; a refusal changes nothing. It is offered only where the server says the login is
// an administrator; what they may do is still the server's to decide.

#include "school/schoolserver.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace tallyfen {

class AdminDialog : public QDialog
{
    Q_OBJECT

public:
    // Works over server (open, the administrator's login); the dialog keeps it.
    explicit AdminDialog(std::unique_ptr<school::Server> server, QWidget *parent = nullptr);
    ~AdminDialog() override;

    // The term the class, section, student and roster go in.
    QLineEdit &year() const { return *m_year; }
    QComboBox &term() const { return *m_term; }
    QTabWidget &pages() const { return *m_pages; }

    QLineEdit &personLogin() const { return *m_login; }
    QLineEdit &personName() const { return *m_personName; }
    // teacher, 導師, 教務處, admin
    QCheckBox &group(int index) const { return *m_groups[index]; }
    QLineEdit &password() const { return *m_password; }
    QLineEdit &passwordAgain() const { return *m_again; }
    QPushButton &addPerson() const { return *m_addPerson; }

    QLineEdit &className() const { return *m_className; }
    QLineEdit &homeroom() const { return *m_homeroom; }
    QPushButton &addClass() const { return *m_addClass; }

    QLineEdit &sectionClass() const { return *m_sectionClass; }
    QLineEdit &subject() const { return *m_subject; }
    QLineEdit &teacher() const { return *m_teacher; }
    QLineEdit &items() const { return *m_items; }
    QPushButton &addSection() const { return *m_addSection; }

    QLineEdit &enrolClass() const { return *m_enrolClass; }
    QSpinBox &seat() const { return *m_seat; }
    QLineEdit &number() const { return *m_number; }
    QLineEdit &studentName() const { return *m_studentName; }
    QPushButton &enrol() const { return *m_enrol; }

    // Asks for the roster's file, then imports it.
    QPushButton &importRoster() const { return *m_import; }
    // Imports the roster at path: read by the class book's readers, then sent.
    bool importFile(const QString &path);

    // What the last action did, or why the server refused it and what to do.
    QString message() const;

private:
    // Says how r went: done on success; true then.
    bool Report(const school::Result &r, const QString &done);
    void AddPerson();
    void AddClass();
    void AddSection();
    void Enrol();
    void ChooseRoster();

    std::unique_ptr<school::Server> m_server;
    QLineEdit *m_year = nullptr;
    QComboBox *m_term = nullptr;
    QTabWidget *m_pages = nullptr;
    QLineEdit *m_login = nullptr, *m_personName = nullptr, *m_password = nullptr,
              *m_again = nullptr;
    QCheckBox *m_groups[4] = {};
    QPushButton *m_addPerson = nullptr;
    QLineEdit *m_className = nullptr, *m_homeroom = nullptr;
    QPushButton *m_addClass = nullptr;
    QLineEdit *m_sectionClass = nullptr, *m_subject = nullptr, *m_teacher = nullptr,
              *m_items = nullptr;
    QPushButton *m_addSection = nullptr;
    QLineEdit *m_enrolClass = nullptr, *m_number = nullptr, *m_studentName = nullptr;
    QSpinBox *m_seat = nullptr;
    QPushButton *m_enrol = nullptr;
    QPushButton *m_import = nullptr;
    QLabel *m_message = nullptr;
};

// 學校管理… from a window: a connection of its own over login, refused with a message unless the
// server says the login is an administrator; then the page, modal.
void OpenSchoolAdmin(QWidget *parent, const school::Login &login);

} // namespace tallyfen
