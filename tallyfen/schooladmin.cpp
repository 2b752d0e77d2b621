// SPDX-License-Identifier: MIT
#include "tallyfen/schooladmin.h"

#include "classbook/messages.h"
#include "classbook/spreadsheet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <map>
#include <optional>

namespace tallyfen::schooladmin {

namespace {

using school::Refusal;
using school::Result;

// Why the server refused a statement, and what to do, by its SQLSTATE; duplicate is said for a
// row that is there already.
std::pair<Refusal, QString> Why(const QSqlError &error, const QString &duplicate)
{
    // With the PostgreSQL driver the native code is the five-character SQLSTATE, so the tests
    // below compare whole codes or their leading class.
    const QString state = error.nativeErrorCode();
    // An empty state means the error carried no code from the server, so it counts as a lost
    // connection, as do class 08 (connection exceptions) and the 57P codes such as 57P01, sent
    // when the server is shutting down.
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) ||
        state.startsWith(QLatin1String("57P")))
        return {Refusal::Connection,
                classbook::translate(
                    "tallyfen",
                    "the connection to the school's server was lost; connect again and repeat it")};
    // PostgreSQL reports both a missing privilege and a row that breaks a row-level security
    // policy as 42501.
    if (state == QLatin1String("42501"))
        return {Refusal::NotPermitted,
                classbook::translate(
                    "tallyfen", "only the school's administrators may change this; log in as one")};
    // 23505 is a unique violation. Only the caller knows which row clashed, so it supplies the
    // wording.
    if (state == QLatin1String("23505"))
        return {Refusal::Invalid, duplicate};
    // 23503 is a foreign key violation.
    if (state == QLatin1String("23503"))
        return {Refusal::Invalid,
                classbook::translate(
                    "tallyfen", "it names a login the school does not have; add the person first")};
    // SL001 is not one of PostgreSQL's own codes, so the school's schema has to raise it under
    // exactly this name for the lock to be recognised.
    if (state == QLatin1String("SL001"))
        return {
            Refusal::TermLocked,
            classbook::translate("tallyfen", "the term is handed in and locked; ask the office")};
    // Any other code keeps the server's own text, which is the only description there is of it.
    return {Refusal::Server,
            classbook::translate("tallyfen", "the server refused: ") + error.databaseText()};
}

// One transaction of a command: statements with bound values; the first refusal is kept, and
// nothing after it is sent.
class Work
{
public:
    // m_db is declared before m_q and so is built first, which the query needs. If no transaction
    // can be started, the work begins as already refused: later calls send nothing and commit()
    // returns this message.
    explicit Work(school::Server &server) : m_db(server.database()), m_q(m_db)
    {
        m_ok = m_db.isOpen() && m_db.transaction();
        if (!m_ok)
            m_result = {Refusal::Connection,
                        classbook::translate("tallyfen", "not connected to the school's server")};
    }
    // Every way out without a successful commit ends here in a rollback, so a caller may return
    // early, as a cancelled import does.
    ~Work()
    {
        if (!m_done)
            m_db.rollback();
    }
    // A copy would have a destructor of its own and could roll back the transaction the other is
    // still using.
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;

    // Runs sql with values; the first column of its first row, or nullopt (and the refusal
    // kept). what names the row for a message, duplicate says why when it is there already.
    std::optional<QVariant> run(const char *sql, std::initializer_list<QVariant> values,
                                const QString &what, const QString &duplicate = {})
    {
        // This guard lets callers run on after a refusal without testing each step: the
        // placeholder ids they pass then, such as 0, never reach the server.
        if (!m_ok)
            return std::nullopt;
        if (!m_q.prepare(QString::fromUtf8(sql))) {
            refuse(what, Why(m_q.lastError(), duplicate));
            return std::nullopt;
        }
        // Values are bound by position from 0, so the list must follow the order of the question
        // marks in the SQL.
        int n = 0;
        for (const QVariant &v : values)
            m_q.bindValue(n++, v);
        // The general "already there" text is filled in here, so a caller without a wording of its
        // own still gets a usable message for a unique violation.
        if (!m_q.exec()) {
            refuse(what,
                   Why(m_q.lastError(),
                       duplicate.isEmpty() ? classbook::translate("tallyfen", "it is there already")
                                           : duplicate));
            return std::nullopt;
        }
        // There are three outcomes to tell apart: nullopt is a refusal, an invalid QVariant is a
        // statement that succeeded without a row (as a plain INSERT does), and anything else is
        // the value.
        return m_q.next() ? m_q.value(0) : QVariant();
    }
    // As run, but a statement that returns no row is the given refusal.
    std::optional<QVariant> need(const char *sql, std::initializer_list<QVariant> values,
                                 const QString &what, const QString &missing,
                                 const QString &duplicate = {})
    {
        std::optional<QVariant> v = run(sql, values, what, duplicate);
        // Only a statement that ran and gave no row is refused here. On nullopt, run() has already
        // kept its own reason.
        if (v && !v->isValid()) {
            refuse(what, {Refusal::Invalid, missing});
            return std::nullopt;
        }
        return v;
    }
    // Only the first call stores its message. Later ones are usually consequences of it and would
    // hide the cause.
    void refuse(const QString &what, const std::pair<Refusal, QString> &why)
    {
        if (m_ok)
            m_result = {why.first, what + QStringLiteral(": ") + why.second};
        m_ok = false;
    }
    bool ok() const { return m_ok; }
    // Commits; the refusal, said with "nothing was changed", when anything failed.
    Result commit()
    {
        // m_done is set only by a commit that succeeded, and it is what keeps the destructor from
        // rolling back. When the commit itself fails, m_ok is still true, so refuse() can record
        // the reason.
        if (m_ok) {
            m_done = m_db.commit();
            if (!m_done)
                refuse(classbook::translate("tallyfen", "committing"),
                       Why(m_db.lastError(), QString()));
        }
        if (m_done)
            return {};
        // The suffix goes on a copy, so the stored refusal stays as it was recorded.
        Result r = m_result;
        r.message += classbook::translate("tallyfen", "; nothing was changed");
        return r;
    }

private:
    QSqlDatabase m_db;
    QSqlQuery m_q;
    // Both start false, so a transaction that never began can neither send nor commit.
    bool m_ok = false, m_done = false;
    Result m_result;
};

// The term's checks before anything is sent: the year a whole number, the half 上 or 下.
bool TermValid(Work &w, const QString &year, const QString &term)
{
    const QString what = classbook::translate("tallyfen", "term %1%2").arg(year, term);
    bool number = false;
    // toInt gives 0 and clears number for text such as "115a", so the flag has to be tested as
    // well as the range: "115" passes, while "0" and "1000" are refused.
    const int y = year.trimmed().toInt(&number);
    if (!number || y < 1 || y > 999) {
        w.refuse(what,
                 {Refusal::Invalid,
                  classbook::translate("tallyfen",
                                       "the school year is a whole number from 1 to 999, as 115")});
        return false;
    }
    // The half is compared exactly, with no trimming, unlike the year.
    if (term != u"上" && term != u"下") {
        w.refuse(what,
                 {Refusal::Invalid, classbook::translate("tallyfen", "the term is 上 or 下")});
        return false;
    }
    return true;
}

// Finds the term's id, making the term first when make is set. nullopt always comes with a refusal
// kept in w, so callers may go on with a placeholder id.
std::optional<qint64> Term(Work &w, const QString &year, const QString &term, bool make)
{
    if (!TermValid(w, year, term))
        return std::nullopt;
    const QString what = classbook::translate("tallyfen", "term %1%2").arg(year, term);
    // ON CONFLICT DO NOTHING lets an existing term pass without a unique violation, which would
    // abort the whole transaction. The school's id is taken as the lowest in school.school.
    if (make)
        w.run("INSERT INTO school.term (school_id, year, half) SELECT min(id), ?::int, ? FROM "
              "school.school ON CONFLICT DO NOTHING",
              {year.trimmed(), term}, what);
    // The id is read by a separate statement because an insert that met a conflict yields no row.
    // Without make, this is also where an unknown term is refused.
    const auto id =
        w.need("SELECT id FROM school.term WHERE year = ?::int AND half = ?",
               {year.trimmed(), term}, what, classbook::translate("tallyfen", "no such term"));
    return id ? std::optional<qint64>(id->toLongLong()) : std::nullopt;
}

// Looks a class up by its exact name within one term and never makes it. The same name in another
// term is a different class.
std::optional<qint64> Class(Work &w, qint64 term, const QString &name)
{
    const auto id = w.need("SELECT id FROM school.class WHERE term_id = ? AND name = ?",
                           {term, name}, classbook::translate("tallyfen", "the class %1").arg(name),
                           classbook::translate("tallyfen", "no such class in the term"));
    return id ? std::optional<qint64>(id->toLongLong()) : std::nullopt;
}

// Adds the student (or updates the name of the one with the number) and seats them.
void Seat(Work &w, qint64 classId, int seat, const QString &number, const QString &name,
          const QString &where)
{
    // No RETURNING: the policies' membership sets are read at the statement's start, so a row
    // just made is not yet one the administrator sees; the next statement reads it.
    const auto known = w.run("SELECT id FROM school.student WHERE number = ?", {number}, where);
    // After a refusal, known is nullopt and the else branch is taken, but run() then sends
    // nothing, so no student is inserted by mistake.
    if (known && known->isValid())
        w.run("UPDATE school.student SET name = ? WHERE id = ?", {name, known->toLongLong()},
              where);
    else
        w.run("INSERT INTO school.student (school_id, number, name) SELECT min(id), ?, ? FROM "
              "school.school",
              {number, name}, where);
    // Both branches meet here, so the id is read the same way for a known student and a new one.
    const auto student = w.need("SELECT id FROM school.student WHERE number = ?", {number}, where,
                                classbook::translate("tallyfen", "the student was not added"));
    if (!student)
        return;
    // The conflict target covers only the same student in the same class: one enrolled at seat 5
    // and given 7 has the row updated. If another student holds 7, a different uniqueness rule
    // fails, and that reaches the user as the duplicate text.
    w.run("INSERT INTO school.enrolment (class_id, student_id, seat) VALUES (?, ?, ?) ON "
          "CONFLICT (class_id, student_id) DO UPDATE SET seat = excluded.seat",
          {classId, student->toLongLong(), seat}, where,
          classbook::translate(
              "tallyfen",
              "seat %1 of the class holds another student; free it first or give another seat")
              .arg(seat));
}

// The column of a roster's header row by its Chinese or English names; -1 if none.
int ColumnOf(const classbook::Row &header, std::initializer_list<const char *> names)
{
    // Cells are the outer loop, so when several headers match, the leftmost column wins whichever
    // name it matched.
    for (size_t i = 0; i < header.size(); ++i)
        for (const char *name : names)
            if (header[i].text.trimmed().compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
                return int(i);
    return -1;
}

// Serves refusals found before a Work exists, when there is no transaction to roll back.
Result Refused(const QString &message)
{
    return {Refusal::Invalid, message, -1};
}

} // namespace

QString RosterCancelled()
{
    return classbook::translate("tallyfen",
                                "Roster import cancelled; nothing was changed on the server");
}

// Any failure along the way, whether a closed connection, a failed query or a missing row, gives
// false, so an unknown answer is treated as not an administrator.
bool IsAdministrator(school::Server &server)
{
    if (!server.isOpen())
        return false;
    QSqlQuery q(server.database());
    return q.exec(QStringLiteral("SELECT school.is_admin()")) && q.next() && q.value(0).toBool();
}

// The one command here that opens no Work: school::Server::addPerson does the whole job and its
// refusal is passed on with the usual suffix. done is written only on success and must not be
// null.
Result AddPerson(school::Server &server, const QString &login, const QString &name,
                 const QStringList &groups, const QString &password, QString *done)
{
    if (password.isEmpty())
        return Refused(classbook::translate("tallyfen", "no password given for the new login"));
    if (Result r = server.addPerson(login, name, groups, password); !r) {
        r.message += classbook::translate("tallyfen", "; nothing was changed");
        return r;
    }
    *done = classbook::translate("tallyfen", "added %1 (%2)").arg(login, name);
    return {};
}

// The term and the class share one transaction, so a term made for this class disappears again if
// the class is refused.
Result AddClass(school::Server &server, const QString &year, const QString &term,
                const QString &name, const QString &homeroom, QString *done)
{
    Work w(server);
    const std::optional<qint64> termId = Term(w, year, term, true);
    // An empty homeroom is bound as a null string, which is stored as SQL NULL for "none" rather
    // than as an empty text.
    w.run("INSERT INTO school.class (term_id, name, homeroom) VALUES (?, ?, ?)",
          {termId.value_or(0), name,
           homeroom.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : homeroom},
          classbook::translate("tallyfen", "the class %1").arg(name),
          classbook::translate("tallyfen", "the term has a class of that name; give another name"));
    if (Result r = w.commit(); !r)
        return r;
    *done = classbook::translate("tallyfen", "added class %1").arg(name);
    return {};
}

Result AddSection(school::Server &server, const SectionForm &f, QString *done)
{
    Work w(server);
    // Unlike AddClass, a section does not make its term; a mistyped year is refused instead of
    // creating an empty term.
    const std::optional<qint64> term = Term(w, f.year, f.term, false);
    const std::optional<qint64> classId = Class(w, term.value_or(0), f.className);
    const QString where =
        classbook::translate("tallyfen", "section %1 %2").arg(f.className, f.subject);
    // A subject the school already has is left as it is, and the next statement finds it by name
    // either way.
    w.run("INSERT INTO school.subject (school_id, name) SELECT min(id), ? FROM school.school "
          "ON CONFLICT DO NOTHING",
          {f.subject}, where);
    // The subject's id comes from the SELECT, so a subject that cannot be read gives no row, and
    // need() turns that into a refusal. The values bind in SQL order: class, teacher, then subject
    // name.
    const auto section =
        w.need("INSERT INTO school.section (class_id, subject_id, teacher) SELECT ?, id, ? FROM "
               "school.subject WHERE name = ? RETURNING id",
               {classId.value_or(0), f.teacher, f.subject}, where,
               classbook::translate("tallyfen", "the subject was not added"),
               classbook::translate(
                   "tallyfen", "the class has this subject already, with its teacher; give another "
                               "subject"));
    // After a refusal this is 0, which no later statement sends.
    const qint64 sectionId = section.value_or(QVariant()).toLongLong();
    w.run("INSERT INTO school.scheme (section_id, name) VALUES (?, ?)", {sectionId, f.subject},
          where);
    const auto scheme = w.need("SELECT id FROM school.scheme WHERE section_id = ?", {sectionId},
                               where, classbook::translate("tallyfen", "the scheme was not added"));
    int position = 0;
    // "Quiz:20,Exam" gives Quiz with weight 20 at position 1 and Exam with weight 0 at position 2.
    // Empty parts between commas are dropped and use up no position.
    for (const QString &item : f.items.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Splitting at the last colon lets a name contain one: "Unit 1:2:30" is the item "Unit
        // 1:2" with weight 30. A colon in first place does not split, so the whole text is the
        // name.
        const qsizetype colon = item.lastIndexOf(QLatin1Char(':'));
        const QString name = (colon > 0 ? item.left(colon) : item).trimmed();
        const QString weight = colon > 0 ? item.mid(colon + 1).trimmed() : QStringLiteral("0");
        // The weight goes as text and the server casts it, so a weight that is no number is
        // refused there, aborting the section, with the item's name in the message.
        w.run("INSERT INTO school.item (scheme_id, name, weight, position) VALUES (?, ?, "
              "?::numeric, ?)",
              {scheme.value_or(QVariant()).toLongLong(), name, weight, ++position},
              where + QStringLiteral(", ") + name);
    }
    if (Result r = w.commit(); !r)
        return r;
    *done = classbook::translate("tallyfen", "added section %1 (%2 %3, %4)")
                .arg(sectionId)
                .arg(f.className, f.subject, f.teacher);
    return {};
}

Result Enrol(school::Server &server, const EnrolForm &f, QString *done)
{
    Work w(server);
    // Refusing before the first statement keeps anything from being sent. Later checks still run,
    // but cannot replace this message.
    if (f.seat < 1)
        w.refuse(classbook::translate("tallyfen", "seat %1").arg(f.seat),
                 {Refusal::Invalid,
                  classbook::translate("tallyfen", "a seat is a whole number from 1")});
    const std::optional<qint64> term = Term(w, f.year, f.term, false);
    const std::optional<qint64> classId = Class(w, term.value_or(0), f.className);
    // Seat() returns nothing; whatever it refuses is kept in w and comes out of commit().
    Seat(w, classId.value_or(0), f.seat, f.number, f.name,
         classbook::translate("tallyfen", "seat %1").arg(f.seat));
    if (Result r = w.commit(); !r)
        return r;
    *done = classbook::translate("tallyfen", "enrolled %1 %2 in %3, seat %4")
                .arg(f.number, f.name, f.className)
                .arg(f.seat);
    return {};
}

// First the rows are checked and reduced in memory to one name per student and one seat per
// student and class. Then a fixed series of statements makes the classes and students, moves
// seats, adds enrolments and counts the outcome before the commit. A refusal at any stage stops
// the sending and is returned by commit().
Result ImportRoster(school::Server &server, const classbook::Table &roster, const QString &source,
                    const QString &year, const QString &term, QString *done,
                    const classbook::StreamControl &control)
{
    // import: the header row, then a student a row; classes are made as they first appear.
    if (roster.rows.empty())
        return Refused(classbook::translate("tallyfen", "%1 is empty").arg(source));
    const classbook::Row &header = roster.rows.front();
    const int classColumn = ColumnOf(header, {"班級", "class"});
    const int seatColumn = ColumnOf(header, {"座號", "seat"});
    const int numberColumn = ColumnOf(header, {"學號", "id"});
    const int nameColumn = ColumnOf(header, {"姓名", "name"});
    if (classColumn < 0 || seatColumn < 0 || numberColumn < 0 || nameColumn < 0)
        return Refused(classbook::translate("tallyfen",
                                            "%1: the first row must name the columns 班級, 座號, "
                                            "學號 and 姓名 (class, seat, id, name)")
                           .arg(source));
    // From here on, every return before the commit rolls back, including a term that the next line
    // has just made.
    Work w(server);
    const std::optional<qint64> termId = Term(w, year, term, true);
    // Rows are numbered as a spreadsheet shows them, from 1 with the header as row 1, so callers
    // pass the index plus one.
    const auto rowName = [&](size_t line) {
        return classbook::translate("tallyfen", "%1: row %2").arg(source).arg(line);
    };
    const auto seatTaken = [](int seat) {
        return classbook::translate(
                   "tallyfen",
                   "seat %1 of the class holds another student; free it first or give another seat")
            .arg(seat);
    };

    // The roster as it leaves the file: a student's name is their last row's, their seat in a
    // class the last row's for that class, every class's seats one student each.
    struct Place
    {
        size_t line;
        int seat;
    };
    std::map<QString, std::pair<size_t, QString>> names; // number: line, name
    std::map<std::pair<QString, QString>, Place> places; // class, number
    std::vector<QString> classes;                        // as they first appear
    int students = 0;
    // The w.ok() test means that a refused term leaves no rows read, and its message stands.
    for (size_t r = 1; r < roster.rows.size() && w.ok(); ++r) {
        const classbook::Row &row = roster.rows[r];
        // A row may have fewer cells than the header; a missing cell reads as empty.
        const auto cell = [&](int column) {
            return size_t(column) < row.size() ? row[size_t(column)].text.trimmed() : QString();
        };
        // A row with only a seat number counts as blank, so a sheet with its seats numbered in
        // advance can have unfilled lines.
        if (cell(classColumn).isEmpty() && cell(numberColumn).isEmpty() &&
            cell(nameColumn).isEmpty())
            continue;
        bool ok = false;
        const int seat = cell(seatColumn).toInt(&ok);
        if (!ok || seat < 1 || cell(classColumn).isEmpty() || cell(numberColumn).isEmpty()) {
            w.refuse(
                rowName(r + 1),
                {Refusal::Invalid, classbook::translate("tallyfen", "a row needs its class, a seat "
                                                                    "number from 1 and a student "
                                                                    "number")});
            break;
        }
        // The list is searched rather than kept as a set, because a set would lose the order of
        // first appearance that the class insert uses.
        if (std::find(classes.begin(), classes.end(), cell(classColumn)) == classes.end())
            classes.push_back(cell(classColumn));
        // Assignment overwrites, so a later row for the same student replaces both the name and
        // the line used in messages. The place below works alike for each class and student.
        names[cell(numberColumn)] = {r + 1, cell(nameColumn)};
        places[{cell(classColumn), cell(numberColumn)}] = {r + 1, seat};
        ++students;
    }
    // A seat two rows give: the first row that asks for a seat already given is named.
    std::map<std::pair<QString, int>, size_t> seats; // class, seat: the first row giving it
    std::optional<Place> twice;
    // The map runs by class and student number, not by row, so lines arrive in any order. Say rows
    // 7, 3 and 5 give one seat, met in that order: 7 is stored; 3 clashes, the later is 7, and 3
    // is stored; 5 clashes with 3, the later is 5, which replaces 7. Row 5 is named, the first to
    // ask for a seat already given.
    for (const auto &[key, place] : places) {
        auto [at, fresh] = seats.emplace(std::pair(key.first, place.seat), place.line);
        const size_t later = std::max(at->second, place.line);
        if (!fresh && (!twice || later < twice->line))
            twice = Place{later, place.seat};
        // Keeping the smallest line makes the next clash compare with the earliest row that gave
        // the seat.
        at->second = std::min(at->second, place.line);
    }
    if (twice)
        w.refuse(rowName(twice->line), {Refusal::Invalid, seatTaken(twice->seat)});

    // The rows go to the server as one bound JSON text each, read there as a table; a few
    // statements then make the classes and the students and seat them, whatever the size of
    // the roster. Every statement passes through the policies as the administrator's own.
    QJsonArray classRows, studentRows, placeRows;
    for (const QString &name : classes)
        classRows.append(name);
    // The line travels with each student so that new ones can be inserted in the roster's order,
    // although the map is sorted by number.
    for (const auto &[number, named] : names)
        studentRows.append(QJsonObject{{QStringLiteral("line"), qint64(named.first)},
                                       {QStringLiteral("number"), number},
                                       {QStringLiteral("name"), named.second}});
    for (const auto &[key, place] : places)
        placeRows.append(QJsonObject{{QStringLiteral("line"), qint64(place.line)},
                                     {QStringLiteral("class"), key.first},
                                     {QStringLiteral("number"), key.second},
                                     {QStringLiteral("seat"), place.seat}});
    const auto json = [](const QJsonArray &rows) {
        return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    };
    const QString placeJson = json(placeRows), studentJson = json(studentRows);
    const QVariant termValue = termId.value_or(0);
    // The roster's places with their class and student, once both are there.
    constexpr const char *kPlaces =
        "WITH r AS (SELECT r.line, c.id AS class_id, st.id AS student_id, r.seat FROM "
        "jsonb_to_recordset(?::jsonb) AS r(line int, class text, number text, seat int) JOIN "
        "school.class c ON c.term_id = ? AND c.name = r.class JOIN school.student st ON "
        "st.number = r.number) ";
    // kPlaces holds the first two question marks, the JSON and then the term, so each statement
    // built here binds {placeJson, termValue}. The returned QByteArray is a temporary: constData()
    // must be used within the same full expression, as the run() calls do.
    const auto withPlaces = [](const char *rest) { return QByteArray(kPlaces) + rest; };
    const size_t total = roster.rows.size() - 1;
    int step = 0;
    // Must equal the number of cancelled() calls below. With 300 rows they report 0, 50, 100, 150,
    // 200 and 250, and the last report before the commit gives 300. A new step needs this raised
    // too.
    constexpr int kSteps = 6;
    // Before each statement and the commit: 取消 rolls it all back.
    const auto cancelled = [&] {
        if (control.cancel && control.cancel->load())
            return true;
        if (control.progress)
            control.progress(total * size_t(step) / kSteps, total);
        ++step;
        return false;
    };
    if (cancelled())
        return {Refusal::Invalid, RosterCancelled(), -1}; // rolled back by w
    // WITH ORDINALITY numbers the array's elements so that classes are inserted in roster order. A
    // class the term already has is left untouched, its homeroom included.
    w.run("INSERT INTO school.class (term_id, name) SELECT ?, r.name FROM "
          "jsonb_array_elements_text(?::jsonb) WITH ORDINALITY AS r(name, n) ORDER BY r.n "
          "ON CONFLICT DO NOTHING",
          {termValue, json(classRows)}, source);
    if (cancelled())
        return {Refusal::Invalid, RosterCancelled(), -1};
    // The names first, then the new students. Not one upsert: the policies' membership sets are
    // read at a statement's start, and an upsert's new rows would have to pass the policy for
    // reading, which a row the statement itself made does not yet; the next statement sees it.
    w.run("UPDATE school.student st SET name = r.name FROM jsonb_to_recordset(?::jsonb) AS "
          "r(number text, name text) WHERE st.number = r.number AND st.name <> r.name",
          {studentJson}, source);
    // Skips the numbers the school already has, whose names the UPDATE above has dealt with.
    w.run("INSERT INTO school.student (school_id, number, name) SELECT (SELECT min(id) FROM "
          "school.school), r.number, r.name FROM jsonb_to_recordset(?::jsonb) AS r(line int, "
          "number text, name text) WHERE NOT EXISTS (SELECT FROM school.student st WHERE "
          "st.number = r.number) ORDER BY r.line",
          {studentJson}, source);
    if (cancelled())
        return {Refusal::Invalid, RosterCancelled(), -1};
    // A seat held by a student the roster leaves where they are is taken; the first row asking
    // for one is named. Students the roster moves free theirs, so two may swap.
    const auto taken = w.run(
        withPlaces("SELECT r.line FROM r JOIN school.enrolment e ON e.class_id = "
                   "r.class_id AND e.seat = r.seat AND e.student_id <> r.student_id WHERE NOT "
                   "EXISTS (SELECT FROM r AS m WHERE m.class_id = e.class_id AND m.student_id "
                   "= e.student_id) ORDER BY r.line LIMIT 1")
            .constData(),
        {placeJson, termValue}, source);
    // Suppose seat 6 is wanted. If its holder has a place in the roster for the same class, that
    // student is about to move and nothing is reported; if not, the row asking for 6 comes back
    // here.
    if (taken && taken->isValid()) {
        // The query returns only the line, and each line belongs to at most one place, so this
        // finds the seat to name in the message.
        const auto seat = std::find_if(places.begin(), places.end(), [&](const auto &p) {
            return qint64(p.second.line) == taken->toLongLong();
        });
        w.refuse(rowName(size_t(taken->toLongLong())),
                 {Refusal::Invalid, seatTaken(seat == places.end() ? 0 : seat->second.seat)});
    }
    if (cancelled())
        return {Refusal::Invalid, RosterCancelled(), -1};
    // Moves come before the inserts below so that a new student can take a seat an enrolled one
    // leaves. One statement moves everybody, since in a swap two rows briefly hold the same seat;
    // that relies on the seat's uniqueness being checked no sooner than the end of the statement.
    w.run(withPlaces("UPDATE school.enrolment e SET seat = r.seat FROM r WHERE e.class_id = "
                     "r.class_id AND e.student_id = r.student_id AND e.seat <> r.seat")
              .constData(),
          {placeJson, termValue}, source,
          classbook::translate(
              "tallyfen", "a seat the roster gives is held by another student; free it first or "
                          "give another seat"));
    if (cancelled())
        return {Refusal::Invalid, RosterCancelled(), -1};
    // Adds only students not yet enrolled in the class; those who were have been moved by the
    // UPDATE above.
    w.run(
        withPlaces("INSERT INTO school.enrolment (class_id, student_id, seat) SELECT class_id, "
                   "student_id, seat FROM r WHERE NOT EXISTS (SELECT FROM school.enrolment e WHERE "
                   "e.class_id = r.class_id AND e.student_id = r.student_id) ORDER BY line")
            .constData(),
        {placeJson, termValue}, source);
    if (cancelled())
        return {Refusal::Invalid, RosterCancelled(), -1};
    // Rows that a policy hides are passed over by an UPDATE or a join without an error, so success
    // of the statements alone proves little. This counts the places that really hold the wanted
    // seat.
    const auto seated = w.run(
        withPlaces("SELECT count(*) FROM r JOIN school.enrolment e ON e.class_id = r.class_id "
                   "AND e.student_id = r.student_id AND e.seat = r.seat")
            .constData(),
        {placeJson, termValue}, source);
    // The comparison is with places, not with the rows read, because repeated rows for one student
    // and class were merged into one place.
    if (seated && seated->toLongLong() != qint64(places.size()))
        w.refuse(source,
                 {Refusal::Invalid, classbook::translate("tallyfen", "the student was not added")});
    // The last chance to cancel: once the commit is sent, the import stands or falls by its
    // result.
    if (control.cancel && control.cancel->load())
        return {Refusal::Invalid, RosterCancelled(), -1};
    // Full progress is reported before the commit, so only the returned Result tells whether the
    // import succeeded.
    if (control.progress)
        control.progress(total, total);
    // Refusals from any earlier stage come out here as well, since the steps after a refusal pass
    // through without sending anything.
    if (Result r = w.commit(); !r)
        return r;
    *done = classbook::translate("tallyfen", "imported %1 students in %2 classes")
                .arg(students)
                .arg(classes.size());
    return {};
}

} // namespace tallyfen::schooladmin
