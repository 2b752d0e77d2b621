// SPDX-License-Identifier: MIT
// tallyfen admin SERVER WHAT …: the administrator's side of a school's server, over their own
// login. Each command is one transaction, and every text it sends (a name, a login, a class,
// a subject, a roster's cells) goes as a bound parameter, never as part of the SQL. What an
// administrator may do is the server's to decide (school/migrations/).
//   person LOGIN --name NAME --group G[,G]   a person and their first password (asked)
//   class NAME --year Y --term T [--homeroom LOGIN]
//   section --class NAME --subject NAME --teacher LOGIN --year Y --term T [--items N:W,…]
//   enrol --class NAME --year Y --term T --seat N --number NUMBER --name NAME
//   import ROSTER --year Y --term T          班級, 座號, 學號, 姓名 columns (CSV or XLSX)

#include "classbook/messages.h"
#include "classbook/spreadsheet.h"
#include "tallyfen/schoolcli.h"

#include <QCommandLineParser>
#include <QSqlError>
#include <QSqlQuery>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

namespace tallyfen::schoolcli {

namespace {

constexpr int Ok = 0;
constexpr int BadInput = 1;
constexpr int BadUsage = 2;

// One transaction of the command: statements with bound values; the first failure is kept.
class Work
{
public:
    explicit Work(QSqlDatabase db) : m_db(db), m_q(db) { m_ok = db.transaction(); }
    ~Work()
    {
        if (!m_done)
            m_db.rollback();
    }
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;

    // Runs sql with values; the first column of its first row, or nullopt (and the error kept).
    std::optional<QVariant> run(const char *sql, std::initializer_list<QVariant> values,
                                const QString &what)
    {
        if (!m_ok)
            return std::nullopt;
        if (!m_q.prepare(QString::fromUtf8(sql))) {
            fail(what, m_q.lastError().databaseText());
            return std::nullopt;
        }
        int n = 0;
        for (const QVariant &v : values)
            m_q.bindValue(n++, v);
        if (!m_q.exec()) {
            fail(what, m_q.lastError().databaseText());
            return std::nullopt;
        }
        return m_q.next() ? m_q.value(0) : QVariant();
    }
    // As run, but a statement that returns no row is the given refusal.
    std::optional<QVariant> need(const char *sql, std::initializer_list<QVariant> values,
                                 const QString &what, const QString &missing)
    {
        std::optional<QVariant> v = run(sql, values, what);
        if (v && !v->isValid()) {
            fail(what, missing);
            return std::nullopt;
        }
        return v;
    }
    void fail(const QString &what, const QString &why)
    {
        if (m_ok)
            m_error = what + QStringLiteral(": ") + why;
        m_ok = false;
    }
    bool commit()
    {
        if (!m_ok)
            return false;
        m_done = m_db.commit();
        if (!m_done)
            fail(classbook::translate("tallyfen", "committing"), m_db.lastError().databaseText());
        return m_done;
    }
    QString error() const { return m_error; }

private:
    QSqlDatabase m_db;
    QSqlQuery m_q;
    bool m_ok = false, m_done = false;
    QString m_error;
};

std::optional<qint64> Term(Work &w, const QString &year, const QString &term, bool make)
{
    const QString what = classbook::translate("tallyfen", "term %1%2").arg(year, term);
    if (make)
        w.run("INSERT INTO school.term (school_id, year, half) SELECT min(id), ?::int, ? FROM "
              "school.school ON CONFLICT DO NOTHING",
              {year, term}, what);
    const auto id = w.need("SELECT id FROM school.term WHERE year = ?::int AND half = ?",
                           {year, term}, what, classbook::translate("tallyfen", "no such term"));
    return id ? std::optional<qint64>(id->toLongLong()) : std::nullopt;
}

std::optional<qint64> Class(Work &w, qint64 term, const QString &name)
{
    const auto id = w.need("SELECT id FROM school.class WHERE term_id = ? AND name = ?",
                           {term, name}, classbook::translate("tallyfen", "the class %1").arg(name),
                           classbook::translate("tallyfen", "no such class in the term"));
    return id ? std::optional<qint64>(id->toLongLong()) : std::nullopt;
}

// Adds the student (or updates the name of the one with the number) and seats them.
void Enrol(Work &w, qint64 classId, int seat, const QString &number, const QString &name,
           const QString &where)
{
    // No RETURNING: the policies' membership sets are read at the statement's start, so a row
    // just made is not yet one the administrator sees; the next statement reads it.
    const auto known = w.run("SELECT id FROM school.student WHERE number = ?", {number}, where);
    if (known && known->isValid())
        w.run("UPDATE school.student SET name = ? WHERE id = ?", {name, known->toLongLong()},
              where);
    else
        w.run("INSERT INTO school.student (school_id, number, name) SELECT min(id), ?, ? FROM "
              "school.school",
              {number, name}, where);
    const auto student = w.need("SELECT id FROM school.student WHERE number = ?", {number}, where,
                                classbook::translate("tallyfen", "the student was not added"));
    if (!student)
        return;
    w.run("INSERT INTO school.enrolment (class_id, student_id, seat) VALUES (?, ?, ?) ON "
          "CONFLICT (class_id, student_id) DO UPDATE SET seat = excluded.seat",
          {classId, student->toLongLong(), seat}, where);
}

int Done(Work &w, Printer print, const QString &made)
{
    if (!w.commit()) {
        print(stderr, QStringLiteral("tallyfen: ") + w.error() +
                          classbook::translate("tallyfen", "; nothing was changed"));
        return BadInput;
    }
    print(stdout, made);
    return Ok;
}

// The column of a roster's header row by its Chinese or English names; -1 if none.
int ColumnOf(const classbook::Row &header, std::initializer_list<const char *> names)
{
    for (size_t i = 0; i < header.size(); ++i)
        for (const char *name : names)
            if (header[i].text.trimmed().compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
                return int(i);
    return -1;
}

} // namespace

int Admin(const QStringList &arguments, Printer print)
{
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *name : {"name", "group", "year", "term", "homeroom", "class", "subject",
                             "teacher", "items", "seat", "number"})
        p.addOption({QString::fromLatin1(name), QString(), QStringLiteral("value")});
    const auto usage = [&](const QString &problem) {
        print(stderr, QStringLiteral("tallyfen: ") + problem +
                          classbook::translate("tallyfen", "; see tallyfen --help"));
        return BadUsage;
    };
    if (!p.parse(arguments))
        return usage(p.errorText());
    const QStringList pos = p.positionalArguments();
    const QString what = pos.value(2);
    const auto v = [&](const char *name) { return p.value(QString::fromLatin1(name)); };
    const auto needs = [&](const std::vector<const char *> &names) {
        for (const char *name : names)
            if (v(name).isEmpty())
                return QStringLiteral("--") + QString::fromLatin1(name);
        return QString();
    };
    // The options each command needs. A vector, not an initializer_list: the list's array would
    // end with the statement that made the map.
    const std::map<QString, std::pair<int, std::vector<const char *>>> shapes = {
        {QStringLiteral("person"), {4, {"name", "group"}}},
        {QStringLiteral("class"), {4, {"year", "term"}}},
        {QStringLiteral("section"), {3, {"class", "subject", "teacher", "year", "term"}}},
        {QStringLiteral("enrol"), {3, {"class", "year", "term", "seat", "number", "name"}}},
        {QStringLiteral("import"), {4, {"year", "term"}}},
    };
    const auto shape = shapes.find(what);
    if (pos.size() < 3 || shape == shapes.end())
        return usage(classbook::translate(
            "tallyfen", "admin needs a server and one of person, class, section, enrol, import"));
    if (pos.size() != shape->second.first)
        return usage(
            classbook::translate("tallyfen", "admin %1: wrong number of arguments").arg(what));
    if (const QString missing = needs(shape->second.second); !missing.isEmpty())
        return usage(classbook::translate("tallyfen", "admin %1 needs %2").arg(what, missing));
    school::Login login;
    QString error;
    if (!ParseServer(pos[1], &login, &error))
        return usage(error);

    // The roster is read before anything is asked or sent.
    classbook::Table roster;
    if (what == u"import" && !classbook::ReadTable(pos[3], QString(), &roster, &error)) {
        print(stderr, QStringLiteral("tallyfen: ") + error);
        return BadInput;
    }
    school::Server server;
    if (!Connect(server, login, print))
        return BadInput;

    if (what == u"person") {
        QString password;
        if (!ReadPassword(classbook::translate("tallyfen", "First password of %1: ").arg(pos[3]),
                          &password) ||
            password.isEmpty()) {
            print(stderr, classbook::translate("tallyfen",
                                               "tallyfen: no password given for the new login"));
            return BadInput;
        }
        // Typed without echo, it is typed twice.
        QString again;
        if (isatty(STDIN_FILENO) &&
            (!ReadPassword(classbook::translate("tallyfen", "The same again: "), &again) ||
             again != password)) {
            print(stderr,
                  classbook::translate("tallyfen",
                                       "tallyfen: the two passwords differ; nothing was changed"));
            return BadInput;
        }
        const QStringList groups = v("group").split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (const school::Result r = server.addPerson(pos[3], v("name"), groups, password); !r) {
            print(stderr, QStringLiteral("tallyfen: ") + r.message);
            return BadInput;
        }
        print(stdout, classbook::translate("tallyfen", "added %1 (%2)").arg(pos[3], v("name")));
        return Ok;
    }

    Work w(server.database());
    const std::optional<qint64> term =
        Term(w, v("year"), v("term"), what != u"section" && what != u"enrol");
    if (what == u"class") {
        w.run("INSERT INTO school.class (term_id, name, homeroom) VALUES (?, ?, ?)",
              {term.value_or(0), pos[3],
               v("homeroom").isEmpty() ? QVariant(QMetaType::fromType<QString>()) : v("homeroom")},
              classbook::translate("tallyfen", "the class %1").arg(pos[3]));
        return Done(w, print, classbook::translate("tallyfen", "added class %1").arg(pos[3]));
    }
    if (what == u"section") {
        const std::optional<qint64> classId = Class(w, term.value_or(0), v("class"));
        const QString where =
            classbook::translate("tallyfen", "section %1 %2").arg(v("class"), v("subject"));
        w.run("INSERT INTO school.subject (school_id, name) SELECT min(id), ? FROM school.school "
              "ON CONFLICT DO NOTHING",
              {v("subject")}, where);
        const auto section =
            w.run("INSERT INTO school.section (class_id, subject_id, teacher) SELECT ?, id, ? FROM "
                  "school.subject WHERE name = ? RETURNING id",
                  {classId.value_or(0), v("teacher"), v("subject")}, where);
        w.run("INSERT INTO school.scheme (section_id, name) VALUES (?, ?)",
              {section.value_or(QVariant()).toLongLong(), v("subject")}, where);
        const auto scheme = w.need("SELECT id FROM school.scheme WHERE section_id = ?",
                                   {section.value_or(QVariant()).toLongLong()}, where,
                                   classbook::translate("tallyfen", "the scheme was not added"));
        int position = 0;
        for (const QString &item : v("items").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const qsizetype colon = item.lastIndexOf(QLatin1Char(':'));
            const QString name = colon > 0 ? item.left(colon) : item;
            const QString weight = colon > 0 ? item.mid(colon + 1) : QStringLiteral("0");
            w.run("INSERT INTO school.item (scheme_id, name, weight, position) VALUES (?, ?, "
                  "?::numeric, ?)",
                  {scheme.value_or(QVariant()).toLongLong(), name, weight, ++position},
                  where + QStringLiteral(", ") + name);
        }
        return Done(w, print,
                    classbook::translate("tallyfen", "added section %1 (%2 %3, %4)")
                        .arg(section.value_or(QVariant()).toLongLong())
                        .arg(v("class"), v("subject"), v("teacher")));
    }
    if (what == u"enrol") {
        bool ok = false;
        const int seat = v("seat").toInt(&ok);
        if (!ok || seat < 1)
            return usage(classbook::translate("tallyfen", "--seat takes a whole number from 1"));
        const std::optional<qint64> classId = Class(w, term.value_or(0), v("class"));
        Enrol(w, classId.value_or(0), seat, v("number"), v("name"),
              classbook::translate("tallyfen", "seat %1").arg(seat));
        return Done(w, print,
                    classbook::translate("tallyfen", "enrolled %1 %2 in %3, seat %4")
                        .arg(v("number"), v("name"), v("class"))
                        .arg(seat));
    }

    // import: the header row, then a student a row; classes are made as they first appear.
    if (roster.rows.empty()) {
        print(stderr, classbook::translate("tallyfen", "tallyfen: %1 is empty").arg(pos[3]));
        return BadInput;
    }
    const classbook::Row &header = roster.rows.front();
    const int classColumn = ColumnOf(header, {"班級", "class"});
    const int seatColumn = ColumnOf(header, {"座號", "seat"});
    const int numberColumn = ColumnOf(header, {"學號", "id"});
    const int nameColumn = ColumnOf(header, {"姓名", "name"});
    if (classColumn < 0 || seatColumn < 0 || numberColumn < 0 || nameColumn < 0) {
        print(stderr,
              classbook::translate(
                  "tallyfen", "tallyfen: %1: the first row must name the columns 班級, 座號, 學號 "
                              "and 姓名 (class, seat, id, name)")
                  .arg(pos[3]));
        return BadInput;
    }
    std::map<QString, qint64> classes;
    int students = 0;
    for (size_t r = 1; r < roster.rows.size(); ++r) {
        const classbook::Row &row = roster.rows[r];
        const auto cell = [&](int column) {
            return size_t(column) < row.size() ? row[size_t(column)].text.trimmed() : QString();
        };
        if (cell(classColumn).isEmpty() && cell(numberColumn).isEmpty() &&
            cell(nameColumn).isEmpty())
            continue;
        const QString where = classbook::translate("tallyfen", "%1: row %2").arg(pos[3]).arg(r + 1);
        bool ok = false;
        const int seat = cell(seatColumn).toInt(&ok);
        if (!ok || seat < 1 || cell(classColumn).isEmpty() || cell(numberColumn).isEmpty()) {
            w.fail(where, classbook::translate(
                              "tallyfen",
                              "a row needs its class, a seat number from 1 and a student number"));
            break;
        }
        auto known = classes.find(cell(classColumn));
        if (known == classes.end()) {
            w.run("INSERT INTO school.class (term_id, name) VALUES (?, ?) ON CONFLICT DO NOTHING",
                  {term.value_or(0), cell(classColumn)}, where);
            const std::optional<qint64> id = Class(w, term.value_or(0), cell(classColumn));
            known = classes.emplace(cell(classColumn), id.value_or(0)).first;
        }
        Enrol(w, known->second, seat, cell(numberColumn), cell(nameColumn), where);
        ++students;
    }
    return Done(w, print,
                classbook::translate("tallyfen", "imported %1 students in %2 classes")
                    .arg(students)
                    .arg(classes.size()));
}

} // namespace tallyfen::schoolcli
