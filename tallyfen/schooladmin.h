// SPDX-License-Identifier: MIT
#pragma once

// The administrator's work on a school's server, as `tallyfen admin` and the window's 學校管理
// page both do it: a person, a class, a section (a class's subject and its teacher), a student
// seated in a class, and a school roster. Each call is one transaction over the
// administrator's own login, every text it sends (a name, a login, a class, a subject, an
// item, a roster's cells) a bound parameter, never part of the SQL; a refusal changes nothing
// and says why and what to do. What an administrator may do is the server's to decide
// (school/migrations/): these calls only ask.

#include "classbook/xlsxstream.h"
#include "school/schoolserver.h"

#include <QString>
#include <QStringList>

namespace classbook {
struct Table;
}

namespace tallyfen::schooladmin {

// Whether the login is one of the school's administrators, as the server says; false when it
// cannot say.
bool IsAdministrator(school::Server &server);

// A person's login in the given groups (teacher, 導師, 教務處, admin) with their first
// password, which is sent as its verifier only (school::Server::addPerson).
school::Result AddPerson(school::Server &server, const QString &login, const QString &name,
                         const QStringList &groups, const QString &password, QString *done);

// A class of the term (year, 上 or 下; the term is made when it is new), its 導師 a login or
// none.
school::Result AddClass(school::Server &server, const QString &year, const QString &term,
                        const QString &name, const QString &homeroom, QString *done);

// A section: the class's subject (made when the school has no such subject) taught by the
// login, with its grading scheme and items ("NAME:WEIGHT,…", in order; a weight left out is 0).
struct SectionForm
{
    QString year, term, className, subject, teacher, items;
};
school::Result AddSection(school::Server &server, const SectionForm &form, QString *done);

// A student seated in a class: a number the school has is that student (renamed to name, moved
// to the seat), a new number a new student.
struct EnrolForm
{
    QString year, term, className;
    int seat = 0;
    QString number, name;
};
school::Result Enrol(school::Server &server, const EnrolForm &form, QString *done);

// A school roster read by the class book's readers (classbook::ReadTable): a header row naming
// 班級, 座號, 學號 and 姓名 (or class, seat, id, name), then a student a row. Its classes are made
// in the term as they first appear; every row is enrolled as Enrol does. source names the file
// in messages; one bad row imports nothing and names itself.
// The rows go to the server in a few statements, whatever their number; students the roster
// moves free their seats, so two may swap. control's progress counts the rows as those
// statements pass; its cancel, seen before each statement and the commit, rolls back and
// refuses with RosterCancelled().
school::Result ImportRoster(school::Server &server, const classbook::Table &roster,
                            const QString &source, const QString &year, const QString &term,
                            QString *done, const classbook::StreamControl &control = {});

// What a roster's import cancelled says.
QString RosterCancelled();

} // namespace tallyfen::schooladmin
