// SPDX-License-Identifier: MIT
#include "classbook/classfile.h"

#include "classbook/classclaim.h"
#include "classbook/classmessages.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/scheme/schemefile.h"
#include "classbook/sqlitedb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace classbook {

namespace {

// The tables of each schema version, exactly as the file's sqlite_master holds them. A file's
// schema is compared with these before anything in it is read, so once a version is released
// its statements never change; version 2 adds its own and a migration step from 1.
//
// A student is one row, its sheet's field texts and ticks columns of it: a student with the
// wrong number of either cannot be stored, and a class is read in one pass. The two sheets'
// files differ only in those columns. AUTOINCREMENT: an id is never given out twice, not even
// after its student is removed, so an undo step that names a student by id can never reach
// another one.
constexpr SheetShape ShapeOfVersion1(SheetKind kind)
{
    // Kept apart from ShapeOf so that the tables of released versions cannot change with it. A
    // scheme class is not told apart here and would get the quick sheet's 12 and 10; SchemaOf
    // gives it an empty shape before it comes to that.
    return kind == SheetKind::Weighted ? SheetShape{6, 0, 17} : SheetShape{12, 10, 3};
}
// Only fields and ticks are compared, because they are columns of the student table. Settings are
// rows of their own table, so their number does not show in the schema.
static_assert(ShapeOf(SheetKind::Weighted).fields == ShapeOfVersion1(SheetKind::Weighted).fields &&
                  ShapeOf(SheetKind::Weighted).ticks ==
                      ShapeOfVersion1(SheetKind::Weighted).ticks &&
                  ShapeOf(SheetKind::Quick).fields == ShapeOfVersion1(SheetKind::Quick).fields &&
                  ShapeOf(SheetKind::Quick).ticks == ShapeOfVersion1(SheetKind::Quick).ticks,
              "a sheet's shape changed: that is a new schema version");

// One row for each setting, numbered from 0. The table cannot say how many there should be; Load
// checks that the numbers run without a gap and that the count is the sheet's.
QString SettingTable()
{
    return QStringLiteral("CREATE TABLE setting (\n"
                          "    idx INTEGER PRIMARY KEY CHECK (idx >= 0),\n"
                          "    text TEXT NOT NULL\n"
                          ") STRICT");
}

// Version 2. The class table admits a scheme class; it is quoted as SQLite writes a table's
// name after ALTER TABLE … RENAME, so a file brought up from version 1 and a new one hold the
// same text. A scheme class's student table has no sheet columns: its marks are rows of
// their own, one per student and item, so a scheme of any shape fits and a changed scheme
// keeps every mark by its item's id.
QString ClassTableOfVersion2(const QString &name = QStringLiteral("\"class\""))
{
    // The name is a parameter because a migration makes this table as class_2 beside the old one,
    // copies the row and renames it. The default, in quotes, is the text the rename leaves behind.
    return QStringLiteral(
               "CREATE TABLE %1 (\n"
               "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
               "    name TEXT NOT NULL,\n"
               "    school_year TEXT NOT NULL,\n"
               "    term TEXT NOT NULL,\n"
               "    sheet TEXT NOT NULL CHECK (sheet IN ('weighted', 'quick', 'scheme'))\n"
               ") STRICT")
        .arg(name);
}

QString SchemeTable()
{
    return QStringLiteral("CREATE TABLE scheme (\n"
                          "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                          "    json TEXT NOT NULL\n"
                          ") STRICT");
}

// Still needed though later versions replace it: SchemaOf finds the statement by its exact text to
// put version 5's in its place, and the step from version 1 creates it.
QString MarkTable()
{
    return QStringLiteral("CREATE TABLE mark (\n"
                          "    student INTEGER NOT NULL REFERENCES student (id),\n"
                          "    item TEXT NOT NULL,\n"
                          "    text TEXT NOT NULL,\n"
                          "    PRIMARY KEY (student, item)\n"
                          ") STRICT, WITHOUT ROWID");
}

// Version 3: the teacher's comment on each student, the school's details for the report
// cards, and the teacher's phrase list. Each in a table of its own, so that the earlier
// versions' tables stay exactly as they were.
QStringList AddedInVersion3()
{
    // ON DELETE CASCADE is what takes a comment away with its student, since Write deletes a
    // leaving student's marks itself but not the comment. SQLite acts on it only where the
    // connection has foreign keys switched on.
    return {QStringLiteral(
                "CREATE TABLE comment (\n"
                "    student INTEGER PRIMARY KEY REFERENCES student (id) ON DELETE CASCADE,\n"
                "    text TEXT NOT NULL\n"
                ") STRICT"),
            QStringLiteral("CREATE TABLE school (\n"
                           "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                           "    school TEXT NOT NULL,\n"
                           "    teacher TEXT NOT NULL,\n"
                           "    date_style TEXT NOT NULL CHECK (date_style IN ('roc', 'western'))\n"
                           ") STRICT"),
            QStringLiteral("CREATE TABLE phrase (\n"
                           "    idx INTEGER PRIMARY KEY CHECK (idx >= 0),\n"
                           "    text TEXT NOT NULL\n"
                           ") STRICT")};
}

// Version 4: a student who has left the class (轉出) is kept, marked, with every score. The
// column is added as ALTER TABLE adds it, so a file brought up from an earlier version and a
// file made new hold the same text in sqlite_master.
constexpr const char *TransferredColumnSql =
    "transferred INTEGER NOT NULL DEFAULT 0 CHECK (transferred IN (0, 1))";

// Version 5: a scheme class holds several subjects (國文, 數學), each with its own scheme and
// 節數; a mark belongs to a subject and one of its items. The scheme table is gone, its scheme
// now the first subject's; the mark table is rebuilt with the subject in its key and quoted
// as SQLite writes it after ALTER TABLE … RENAME.
QString SubjectTable()
{
    return QStringLiteral("CREATE TABLE subject (\n"
                          "    id INTEGER PRIMARY KEY CHECK (id >= 1),\n"
                          "    name TEXT NOT NULL UNIQUE,\n"
                          "    periods TEXT NOT NULL,\n"
                          "    json TEXT NOT NULL\n"
                          ") STRICT");
}

QString MarkTableOfVersion5(const QString &name = QStringLiteral("\"mark\""))
{
    return QStringLiteral("CREATE TABLE %1 (\n"
                          "    student INTEGER NOT NULL REFERENCES student (id),\n"
                          "    subject INTEGER NOT NULL REFERENCES subject (id),\n"
                          "    item TEXT NOT NULL,\n"
                          "    text TEXT NOT NULL,\n"
                          "    PRIMARY KEY (student, subject, item)\n"
                          ") STRICT, WITHOUT ROWID")
        .arg(name);
}

// Version 6: a copy of a school section taken home (school/offline.h) keeps, in one JSON
// document, where it came from and each cell as the school's server held it then. An ordinary
// class has no row.
QString SchoolCopyTable()
{
    return QStringLiteral("CREATE TABLE school_copy (\n"
                          "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                          "    json TEXT NOT NULL\n"
                          ") STRICT");
}

// Each later version is built from the one before it, so a change in an early statement reaches
// all that follow. For a weighted class version 3 has 8 statements, version 4 the same 8 with a
// longer student table, version 5 still 8 with two replaced, and version 6 has 9. An empty list
// means that the version does not exist for that sheet.
QStringList SchemaOf(int version, SheetKind kind)
{
    if (version == 6)
        return SchemaOf(5, kind) << SchoolCopyTable();
    // The statements are replaced in place, which keeps their order: subject stands where scheme
    // stood, ahead of mark, whose rows refer to it.
    if (version == 5) {
        QStringList statements;
        for (const QString &statement : SchemaOf(4, kind))
            if (statement == SchemeTable())
                statements << SubjectTable();
            else if (statement == MarkTable())
                statements << MarkTableOfVersion5();
            else
                statements << statement;
        return statements;
    }
    if (version == 4) {
        QStringList statements = SchemaOf(3, kind);
        for (QString &statement : statements)
            if (statement.startsWith(QStringLiteral("CREATE TABLE student ("))) {
                // Only the 8 characters of ") STRICT" are cut, and the line break before them
                // stays. The text then ends in a line break, ", transferred INTEGER ..." and ")
                // STRICT", the form ALTER TABLE leaves in sqlite_master. Tidying that line break
                // away would make new and migrated files differ, and one of them would be refused.
                statement.chop(QStringLiteral(") STRICT").size());
                statement +=
                    QStringLiteral(", %1) STRICT").arg(QLatin1String(TransferredColumnSql));
            }
        return statements;
    }
    // Version 1 had no scheme class, so that pair gives an empty list as an unknown version does.
    // The schema check in Open passes over a kind whose list is empty.
    if (version < 1 || version > 3 || (version == 1 && kind == SheetKind::Scheme))
        return {};
    const SheetShape shape =
        kind == SheetKind::Scheme ? SheetShape{0, 0, 0} : ShapeOfVersion1(kind);
    QString student = QStringLiteral("CREATE TABLE student (\n"
                                     "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                     "    seat INTEGER NOT NULL CHECK (seat >= 1),\n"
                                     "    number TEXT NOT NULL,\n"
                                     "    name TEXT NOT NULL");
    for (int i = 0; i < shape.fields; ++i)
        student += QStringLiteral(",\n    field%1 TEXT NOT NULL").arg(i);
    // arg() replaces both places of %1 at once, so tick 3 becomes "tick3 INTEGER NOT NULL CHECK
    // (tick3 IN (0, 1))".
    for (int i = 0; i < shape.ticks; ++i)
        student += QStringLiteral(",\n    tick%1 INTEGER NOT NULL CHECK (tick%1 IN (0, 1))").arg(i);
    student += QStringLiteral("\n) STRICT");
    // From version 2 on, every sheet's file has the scheme and mark tables, empty in a sheet
    // class. What tells the kinds apart in the schema is the student table's columns.
    if (version >= 2) {
        const QStringList two{ClassTableOfVersion2(), SettingTable(), student, SchemeTable(),
                              MarkTable()};
        return version == 3 ? two + AddedInVersion3() : two;
    }
    return {QStringLiteral("CREATE TABLE class (\n"
                           "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                           "    name TEXT NOT NULL,\n"
                           "    school_year TEXT NOT NULL,\n"
                           "    term TEXT NOT NULL,\n"
                           "    sheet TEXT NOT NULL CHECK (sheet IN ('weighted', 'quick'))\n"
                           ") STRICT"),
            SettingTable(), student};
}

// The school row a file starts with: no school, no teacher, dates of the Republic.
constexpr const char *InsertSchool =
    "INSERT INTO school (id, school, teacher, date_style) VALUES (1, '', '', 'roc')";

// The student table's columns after id, in order: seat, number, name, field0.., tick0..,
// transferred.
QString StudentColumns(SheetShape shape)
{
    // The order here is the order of the column numbers: a name's place in this list is its
    // column, which Prepare relies on when it picks names by number. Because transferred is
    // included, the list fits only files of version 4 or later; Load uses it after any migration.
    // A quick sheet gives 3 + 12 + 10 + 1 = 26 names.
    QStringList columns{QStringLiteral("seat"), QStringLiteral("number"), QStringLiteral("name")};
    for (int i = 0; i < shape.fields; ++i)
        columns << QStringLiteral("field%1").arg(i);
    for (int i = 0; i < shape.ticks; ++i)
        columns << QStringLiteral("tick%1").arg(i);
    columns << QStringLiteral("transferred");
    return columns.join(QStringLiteral(", "));
}

// Version 1 to 2: the class table rebuilt to admit a scheme class, the scheme and mark tables
// added (empty: a sheet class has neither).
bool AddSchemeClass(QSqlDatabase &db, QString *error)
{
    // The order matters: the row is copied before the old table is dropped, and the new one can
    // take the name "class" only once that name is free. A failure half way leaves the undoing to
    // the transaction in RunMigrations.
    QSqlQuery q(db);
    for (const QString &statement :
         {ClassTableOfVersion2(QStringLiteral("class_2")),
          QStringLiteral("INSERT INTO class_2 (id, name, school_year, term, sheet) "
                         "SELECT id, name, school_year, term, sheet FROM class"),
          QStringLiteral("DROP TABLE class"), QStringLiteral("ALTER TABLE class_2 RENAME TO class"),
          SchemeTable(), MarkTable()}) {
        if (!q.exec(statement)) {
            *error = q.lastError().databaseText();
            return false;
        }
    }
    return true;
}

// Version 2 to 3: the comment, school and phrase tables, empty, and the school row.
bool AddCommentsAndSchool(QSqlDatabase &db, QString *error)
{
    // The school row is part of the step because Load refuses a file with no school row, and Write
    // changes the school with an UPDATE, which needs a row to change.
    QSqlQuery q(db);
    QStringList statements = AddedInVersion3();
    statements << QString::fromLatin1(InsertSchool);
    for (const QString &statement : statements)
        if (!q.exec(statement)) {
            *error = q.lastError().databaseText();
            return false;
        }
    return true;
}

// Version 3 to 4: the 轉出 column, 0 for every student.
bool AddTransferred(QSqlDatabase &db, QString *error)
{
    // SQLite adds a NOT NULL column to a table only with a default that is not NULL. The default
    // also gives the rows already there their 0, so no UPDATE follows.
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("ALTER TABLE student ADD COLUMN %1")
                   .arg(QLatin1String(TransferredColumnSql))))
        return true;
    *error = q.lastError().databaseText();
    return false;
}

// Version 4 to 5: a scheme class's scheme becomes its one subject, id 1, named
// DefaultSubjectName(), with no 節數; every mark goes with it.
bool AddSubjects(QSqlDatabase &db, QString *error)
{
    // For a sheet class the scheme table is empty, so the first INSERT copies nothing and the file
    // ends with an empty subject table. The scheme is dropped last, after its text has been
    // copied, and the subject is made before the marks that refer to it.
    QSqlQuery q(db);
    for (const QString &statement :
         {SubjectTable(),
          QStringLiteral("INSERT INTO subject (id, name, periods, json) "
                         "SELECT 1, '%1', '', json FROM scheme")
              .arg(DefaultSubjectName()),
          MarkTableOfVersion5(QStringLiteral("mark_5")),
          QStringLiteral("INSERT INTO mark_5 (student, subject, item, text) "
                         "SELECT student, 1, item, text FROM mark"),
          QStringLiteral("DROP TABLE mark"), QStringLiteral("ALTER TABLE mark_5 RENAME TO mark"),
          QStringLiteral("DROP TABLE scheme")}) {
        if (!q.exec(statement)) {
            *error = q.lastError().databaseText();
            return false;
        }
    }
    return true;
}

// Version 5 to 6: the school copy's table, empty.
bool AddSchoolCopy(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(SchoolCopyTable()))
        return true;
    *error = q.lastError().databaseText();
    return false;
}

// steps[n - 1] takes a file from version n to n + 1.
constexpr std::array<MigrationStep, ClassFile::SchemaVersion - 1> Migrations{
    AddSchemeClass, AddCommentsAndSchool, AddTransferred, AddSubjects, AddSchoolCopy};

// These words are stored in the class table and must agree with its CHECK list and with
// SheetFromName, which reads them back.
QString SheetName(SheetKind kind)
{
    return kind == SheetKind::Weighted ? QStringLiteral("weighted")
           : kind == SheetKind::Quick  ? QStringLiteral("quick")
                                       : QStringLiteral("scheme");
}

// The match is exact, case included. An unknown word gives nothing rather than a default, so Load
// can refuse the file and name the word.
std::optional<SheetKind> SheetFromName(const QString &name)
{
    if (name == u"weighted")
        return SheetKind::Weighted;
    if (name == u"quick")
        return SheetKind::Quick;
    if (name == u"scheme")
        return SheetKind::Scheme;
    return std::nullopt;
}

using namespace classmessages;
using namespace sqlitedb;

// Why a text cannot be stored; empty if it can.
QString TextProblem(const QString &text)
{
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    // The same test runs when a text is to be written and when it is read back, so Check lets
    // nothing through that Load would refuse for its text.
    if (text.size() > MaxTextLength)
        return classbook::translate("classbook",
                                    "a text of %1 characters is longer than the most, %2")
            .arg(text.size())
            .arg(MaxTextLength);
    // A lone surrogate has no valid UTF-8 form, so it could not come back from the file as it was
    // typed.
    if (!text.isValidUtf16())
        return classbook::translate("classbook",
                                    "a text holds a broken character (a lone UTF-16 surrogate)");
    return {};
}

// A text column of the statement's row as the Qt SQL driver reads it: SQLite's UTF-16 form of
// the text. A text all in ASCII is the same character for character, so it is read as stored,
// without SQLite's conversion and its buffer.
QString ColumnText(sqlite3_stmt *statement, int column)
{
    // The UTF-8 form is asked for first and the byte count after it; in this order the count
    // belongs to the form just fetched.
    if (const auto *bytes =
            reinterpret_cast<const unsigned char *>(sqlite3_column_text(statement, column))) {
        const int n = sqlite3_column_bytes(statement, column);
        // The bytes are joined with OR, so the top bit is set if it is set in one of them. For
        // "85" the result is 0x38 | 0x35 = 0x3D, below 0x80, and the bytes are taken as they are.
        // A Chinese character in UTF-8 has bytes from 0x80 up and goes the slower way.
        unsigned char high = 0;
        for (int i = 0; i < n; ++i)
            high |= bytes[i];
        if (high < 0x80)
            return QString::fromLatin1(reinterpret_cast<const char *>(bytes), n);
    }
    // Asking for UTF-16 may convert the value inside SQLite, after which the pointer in bytes is
    // no longer valid. It is not used again from here on.
    const void *utf16 = sqlite3_column_text16(statement, column);
    if (!utf16)
        return {};
    // The explicit length keeps a text that holds a NUL character whole. SQLite counts bytes and
    // QString counts 2-byte units, hence the division.
    return QString(static_cast<const QChar *>(utf16),
                   sqlite3_column_bytes16(statement, column) / int(sizeof(QChar)));
}

// The students, read straight through SQLite when every row is as a class file's rows are: ids
// above 0, seats from 1, texts that TextProblem accepts, ticks and 轉出 0 or 1. Anything else
// (a wrong type, a value out of range, an error of SQLite's) gives nothing, and the caller
// reads the table again through Qt SQL, whose reading names the row and what is wrong with it.
// The columns are those of `sql`: id, then a student's cells, each one place after its column
// number.
std::optional<std::vector<Student>> ReadStudentsDirect(sqlite3 *db, const QByteArray &sql,
                                                       SheetShape shape)
{
    if (!db)
        return std::nullopt;
    sqlite3_stmt *statement = nullptr;
    // A failure to prepare is not reported from here; it is left to the caller's second reading,
    // which meets the same trouble and has the error text at hand.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    // Finalizes the statement on each of the returns below. A statement left over would keep
    // SQLite from closing the connection properly.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> hold(statement, sqlite3_finalize);
    // The statement's columns stand one after the column numbers because id comes first. On a
    // quick sheet the seat is at 1, the number at 2, the name at 3, the fields at 4 to 15, the
    // ticks at 16 to 25 and transferred at 26.
    const int firstTick = 1 + TickColumn(shape, 0);
    const int transferredAt = 1 + TransferredColumn(shape);
    // The type must be asked before the value is fetched. SQLite converts a text to a number
    // without complaint, and after a conversion the type it reports is undefined.
    const auto isInteger = [statement](int column) {
        return sqlite3_column_type(statement, column) == SQLITE_INTEGER;
    };
    const auto flag = [&](int column) -> std::optional<bool> {
        if (!isInteger(column))
            return std::nullopt;
        const sqlite3_int64 v = sqlite3_column_int64(statement, column);
        if (v != 0 && v != 1)
            return std::nullopt;
        return v == 1;
    };
    std::vector<Student> students;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!isInteger(0) || !isInteger(1))
            return std::nullopt;
        const sqlite3_int64 id = sqlite3_column_int64(statement, 0);
        const sqlite3_int64 seat = sqlite3_column_int64(statement, 1);
        // The seat is compared in 64 bits before it is narrowed to int; otherwise a huge number
        // could wrap around into a seat that looks valid.
        if (id < 1 || seat < 1 || seat > INT_MAX)
            return std::nullopt;
        // The student is in the vector before its cells are checked. That does no harm, since a
        // bad cell returns nothing and the whole vector goes with it.
        Student &s = students.emplace_back();
        s.id = id;
        s.seat = int(seat);
        s.fields.reserve(shape.fields);
        s.ticks.reserve(shape.ticks);
        // One loop takes the number, the name and the fields, which stand side by side and are all
        // texts. It ends where the ticks would start, so a scheme class, which has no fields,
        // reads just the number and the name.
        for (int i = 1 + NumberColumn; i < firstTick; ++i) {
            if (sqlite3_column_type(statement, i) != SQLITE_TEXT)
                return std::nullopt;
            QString text = ColumnText(statement, i);
            if (!TextProblem(text).isEmpty())
                return std::nullopt;
            if (i == 1 + NumberColumn)
                s.number = std::move(text);
            else if (i == 1 + NameColumn)
                s.name = std::move(text);
            else
                s.fields.push_back(std::move(text));
        }
        for (int i = 0; i < shape.ticks; ++i) {
            const std::optional<bool> tick = flag(firstTick + i);
            if (!tick)
                return std::nullopt;
            s.ticks.push_back(*tick);
        }
        const std::optional<bool> transferred = flag(transferredAt);
        if (!transferred)
            return std::nullopt;
        s.transferred = *transferred;
    }
    // The loop also ends when SQLite reports an error. Only SQLITE_DONE says that the last row has
    // been seen, so a list cut short by an error is not taken for the class.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return students;
}

// A seat's text: a whole number from 1 up, in digits, without leading zeros.
std::optional<int> SeatFromText(const QString &text)
{
    // Ten characters are the width of the largest int, 2147483647. "2147483648" passes the length
    // and digit tests and is refused by toInt. "0" and "07" fail on their first character.
    if (text.isEmpty() || text.size() > 10 || text.front() == u'0')
        return std::nullopt;
    // Compared with the ASCII digits and not with isDigit, which would also let the digits of
    // other scripts through.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const int seat = text.toInt(&ok);
    return ok ? std::optional<int>(seat) : std::nullopt;
}

// What is wrong with a student a batch inserts; empty if nothing.
QString StudentProblem(const Student &s, SheetShape shape)
{
    // The counts are tested first because Write indexes both lists up to the shape's numbers; a
    // shorter list would be read past its end.
    if (int(s.fields.size()) != shape.fields || int(s.ticks.size()) != shape.ticks)
        return classbook::translate("classbook",
                                    "it has %1 field texts and %2 ticks; this sheet has %3 and %4")
            .arg(s.fields.size())
            .arg(s.ticks.size())
            .arg(shape.fields)
            .arg(shape.ticks);
    if (s.seat < 1)
        return classbook::translate("classbook", "seat %1 is not a whole number from 1 up")
            .arg(s.seat);
    for (const QString *text : {&s.number, &s.name}) {
        const QString problem = TextProblem(*text);
        if (!problem.isEmpty())
            return problem;
    }
    for (const QString &text : s.fields) {
        const QString problem = TextProblem(text);
        if (!problem.isEmpty())
            return problem;
    }
    // A shape without fields is how a scheme class is recognised here, as the shape is all this
    // function is given.
    if (!s.marks.empty() && shape.fields != 0)
        return classbook::translate("classbook", "a sheet's student has no marks");
    for (const auto &[subject, marks] : s.marks)
        for (const auto &[item, text] : marks) {
            // A mark with an empty text is accepted: Write does not store it and apply drops it
            // from memory. An empty item is refused because the item is part of the mark's key.
            if (item.isEmpty())
                return classbook::translate("classbook", "a mark needs its item");
            for (const QString *t : {&item, &text})
                if (const QString problem = TextProblem(*t); !problem.isEmpty())
                    return problem;
        }
    return TextProblem(s.comment);
}

QString InfoProblem(const ClassInfo &info)
{
    for (const QString *text : {&info.name, &info.schoolYear, &info.term}) {
        const QString problem = TextProblem(*text);
        if (!problem.isEmpty())
            return classbook::translate("classbook", "the class: ") + problem;
    }
    return {};
}

// What is wrong with a subject; empty if nothing. Its scheme must compile.
QString SubjectProblem(const Subject &subject)
{
    const QString where =
        classbook::translate("classbook", "subject %1: ").arg(Quoted(subject.name));
    // Load, Create and Check all pass subjects through here, so a subject that can be written can
    // also be read again. The first problem found is the one reported.
    if (subject.id < 1)
        return where + classbook::translate("classbook", "its id is not above 0");
    if (subject.name.trimmed().isEmpty())
        return classbook::translate("classbook", "a subject needs a name");
    if (subject.name == AllSubjectsName())
        return where +
               classbook::translate(
                   "classbook", "that name means every subject together; give the subject another");
    if (subject.name.trimmed() != subject.name)
        return where + classbook::translate("classbook",
                                            "a subject's name does not begin or end with a space");
    for (const QString *text : {&subject.name, &subject.periods, &subject.scheme.name})
        if (const QString problem = TextProblem(*text); !problem.isEmpty())
            return where + problem;
    // Empty periods mean that nothing was set and are accepted. Anything else must be read by
    // ParseWeight as a number above 0, so "0" is refused.
    if (!subject.periods.isEmpty()) {
        const std::optional<scheme::Decimal> periods = scheme::ParseWeight(subject.periods);
        if (!periods || *periods <= 0)
            return where +
                   classbook::translate("classbook",
                                        "its weekly periods (節數) are a number above 0, not %1")
                       .arg(Quoted(subject.periods));
    }
    QString problem;
    // Only whether the scheme compiles matters here; the compiled form is thrown away and the
    // problem text is kept for the message.
    if (!scheme::Compile(subject.scheme, &problem))
        return where + problem;
    return {};
}

// QSQLITE binds a null QString as SQL NULL; an empty text is stored as ''.
QVariant Text(const QString &text)
{
    // The text columns are NOT NULL, so without this a QString that was never assigned would make
    // the whole write fail.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// The memory side of an edit, run after the same edit is in the file. It reports no error: Check
// has already accepted the column and the text. CellText is its counterpart and gives the text
// that, passed back here, restores the cell.
void SetCell(Student &s, int column, const QString &text)
{
    // The list sizes stand in for the shape, which is not at hand. On a quick sheet column 19
    // gives f = 16, past the 12 fields, then t = 4, so it is tick 4. The comment has to be tested
    // before that arithmetic, because its column is past the ticks and would end in the last
    // branch, which sets transferred.
    if (column == SeatColumn)
        s.seat = SeatFromText(text).value_or(s.seat);
    else if (column == NumberColumn)
        s.number = text;
    else if (column == NameColumn)
        s.name = text;
    else if (column == CommentColumn(SheetShape{int(s.fields.size()), int(s.ticks.size()), 0}))
        s.comment = text;
    else if (const int f = column - FieldColumn(0); f < int(s.fields.size()))
        s.fields[f] = text;
    else if (const int t = f - int(s.fields.size()); t < int(s.ticks.size()))
        s.ticks[t] = text == u"1";
    else
        s.transferred = text == u"1";
}

bool ById(const Student &a, const Student &b)
{
    return a.id < b.id;
}

// What sqlite_master holds for a version's schema, made by SQLite itself in memory so that
// the rows it adds (sqlite_sequence, automatic indexes) are counted as it counts them.
bool ExpectedSchema(int version, SheetKind kind, SchemaObjects *objects, QString *detail)
{
    // Made once a process for each version and sheet: a database in memory a time is most of
    // an opening's work.
    static std::mutex lock;
    // The key holds the sheet as well as the version because the student tables differ. Failures
    // are not stored, so a later opening tries again.
    static std::map<std::pair<int, SheetKind>, SchemaObjects> made;
    // Held while the schema is being made too, so a second thread that wants the same one waits
    // for it and then finds it in the map.
    const std::lock_guard<std::mutex> held(lock);
    if (const auto it = made.find({version, kind}); it != made.end()) {
        *objects = it->second;
        return true;
    }
    Connection c;
    c.db().setDatabaseName(QStringLiteral(":memory:"));
    QSqlError e;
    // Once ok is false, the rest of the statements are skipped, so e still holds the error of the
    // one that failed.
    bool ok = c.db().open();
    for (const QString &statement : SchemaOf(version, kind))
        ok = ok && c.Run(statement, &e);
    ok = ok && ReadSchema(c, objects, &e);
    if (!ok)
        *detail = SqliteText(e.isValid() ? e : c.db().lastError());
    else
        made.emplace(std::pair(version, kind), *objects);
    return ok;
}

} // namespace

// Gives a cell as the text an edit would carry, which is why apply can build undo steps from it.
// Ticks and transferred read "1" or "0". On a weighted sheet columns 3 to 8 are fields, 9 is
// transferred and 10 the comment; past that the answer is empty.
QString CellText(const Student &s, int column)
{
    if (column == SeatColumn)
        return QString::number(s.seat);
    if (column == NumberColumn)
        return s.number;
    if (column == NameColumn)
        return s.name;
    const int f = column - 3;
    if (f >= 0 && f < int(s.fields.size()))
        return s.fields[f];
    const int t = f - int(s.fields.size());
    if (t >= 0 && t < int(s.ticks.size()))
        return s.ticks[t] ? QStringLiteral("1") : QStringLiteral("0");
    if (t == int(s.ticks.size()))
        return s.transferred ? QStringLiteral("1") : QStringLiteral("0");
    if (t == int(s.ticks.size()) + 1)
        return s.comment;
    return {};
}

bool RunMigrations(QSqlDatabase &db, int fromVersion, std::span<const MigrationStep> steps,
                   QString *error)
{
    // The target version follows from the number of steps: five steps lead from version 1 to
    // version 6.
    const int to = int(steps.size()) + 1;
    if (fromVersion < 1 || fromVersion > to) {
        *error = classbook::translate("classbook", "there is no way from schema %1 to schema %2")
                     .arg(fromVersion)
                     .arg(to);
        return false;
    }
    if (fromVersion == to)
        return true;
    // One transaction spans all the steps, so a file is brought up to date whole or stays at its
    // old version. A return before Commit leaves the changes to be rolled back when t goes.
    Transaction t(db);
    if (!t.Begin(error))
        return false;
    // A file of version 4 runs steps[3] and steps[4], that is AddSubjects and AddSchoolCopy.
    for (int version = fromVersion; version < to; ++version)
        if (!steps[version - 1](db, error))
            return false;
    QSqlQuery q(db);
    // The version number is set inside the transaction as well. SQLite keeps it in the file's
    // header page, so it is committed or rolled back together with the tables it describes.
    if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(to))) {
        *error = SqliteText(q.lastError());
        return false;
    }
    return t.Commit(error);
}

struct ClassFile::Store
{
    // This ClassFile's place among the file's users, and its claim if it writes. Declared
    // first, so it is left after the connection has closed.
    struct Hold
    {
        Claims::Key key{};
        bool entered = false;
        bool writer = false;
        ~Hold()
        {
            // entered is set only after Claims::Enter has succeeded. Without the test, a failed
            // opening would count down the users of somebody else's entry, and the last count
            // closes their descriptors.
            if (entered)
                Claims::Instance().Leave(key, writer);
        }
    } hold;
    bool sqliteReadOnly = false; // the connection itself reads only (mode=ro or immutable)
    Connection connection;
    // Prepared once the file is accepted, bound per row. Declared after the connection, so
    // they are gone before it is removed.
    struct Statements
    {
        Statements(const QSqlDatabase &db, SheetShape shape)
            : insertStudent(db), setSeat(db), setNumber(db), setName(db), setSetting(db),
              setInfo(db), removeStudent(db), setMark(db), clearMark(db), clearMarks(db),
              setSubject(db), removeSubject(db), setComment(db), setSchool(db), clearPhrases(db),
              insertPhrase(db), setSchoolCopy(db), clearSchoolCopy(db)
        {
            // One statement for each field and tick and one for transferred: 7 on a weighted
            // sheet, 23 on a quick one, 1 in a scheme class. The vector is filled here and not
            // resized afterwards, so Prepare may keep pointers to its elements.
            for (int i = 0; i < shape.fields + shape.ticks + 1; ++i)
                setPart.emplace_back(db);
        }
        QSqlQuery insertStudent, setSeat, setNumber, setName, setSetting, setInfo, removeStudent;
        QSqlQuery setMark, clearMark, clearMarks, setSubject, removeSubject;
        QSqlQuery setComment, setSchool, clearPhrases, insertPhrase;
        QSqlQuery setSchoolCopy, clearSchoolCopy;
        std::vector<QSqlQuery> setPart; // field0.., tick0.., transferred: FieldColumn(0) on

        bool Prepare(SheetShape shape, QString *detail)
        {
            const QString columns = StudentColumns(shape);
            // The first place is the id, then one for each column that StudentColumns names. On a
            // quick sheet that makes 27 places.
            QString places = QStringLiteral("?");
            for (int i = 0; i < ColumnCount(shape); ++i)
                places += QStringLiteral(", ?");
            std::vector<std::pair<QSqlQuery *, QString>> all = {
                {&insertStudent,
                 QStringLiteral("INSERT INTO student (id, %1) VALUES (%2)").arg(columns, places)},
                {&setSeat, QStringLiteral("UPDATE student SET seat = ? WHERE id = ?")},
                {&setNumber, QStringLiteral("UPDATE student SET number = ? WHERE id = ?")},
                {&setName, QStringLiteral("UPDATE student SET name = ? WHERE id = ?")},
                {&setSetting, QStringLiteral("UPDATE setting SET text = ? WHERE idx = ?")},
                {&setInfo, QStringLiteral("UPDATE class SET name = ?, school_year = ?, term = ? "
                                          "WHERE id = 1")},
                {&removeStudent, QStringLiteral("DELETE FROM student WHERE id = ?")},
                {&setMark, QStringLiteral("INSERT INTO mark (student, subject, item, text) "
                                          "VALUES (?, ?, ?, ?) ON CONFLICT (student, subject, "
                                          "item) DO UPDATE SET text = excluded.text")},
                {&clearMark, QStringLiteral("DELETE FROM mark WHERE student = ? AND subject = ? "
                                            "AND item = ?")},
                {&clearMarks, QStringLiteral("DELETE FROM mark WHERE student = ?")},
                {&setSubject, QStringLiteral("INSERT INTO subject (id, name, periods, json) "
                                             "VALUES (?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
                                             "name = excluded.name, periods = excluded.periods, "
                                             "json = excluded.json")},
                {&removeSubject, QStringLiteral("DELETE FROM subject WHERE id = ?")},
                {&setComment, QStringLiteral("INSERT INTO comment (student, text) VALUES (?, ?) "
                                             "ON CONFLICT (student) DO UPDATE SET text = "
                                             "excluded.text")},
                {&setSchool, QStringLiteral("UPDATE school SET school = ?, teacher = ?, "
                                            "date_style = ? WHERE id = 1")},
                {&clearPhrases, QStringLiteral("DELETE FROM phrase")},
                {&insertPhrase, QStringLiteral("INSERT INTO phrase (idx, text) VALUES (?, ?)")},
                {&setSchoolCopy,
                 QStringLiteral("INSERT OR REPLACE INTO school_copy (id, json) VALUES (1, ?)")},
                {&clearSchoolCopy, QStringLiteral("DELETE FROM school_copy")},
            };
            const QStringList names = columns.split(QStringLiteral(", "));
            // FieldColumn runs on past the fields here, so that index i reaches the ticks and
            // transferred too. On a weighted sheet setPart[0] updates names[3], which is field0,
            // and setPart[6] updates names[9], which is transferred.
            for (size_t i = 0; i < setPart.size(); ++i)
                all.emplace_back(&setPart[i],
                                 QStringLiteral("UPDATE student SET %1 = ? WHERE id = ?")
                                     .arg(names[FieldColumn(int(i))]));
            for (const auto &[query, sql] : all) {
                // SQLite checks table and column names when it prepares, so a statement that does
                // not fit the file stops the opening and not a later edit.
                if (!query->prepare(sql)) {
                    *detail = SqliteText(query->lastError());
                    return false;
                }
            }
            return true;
        }
    };
    std::optional<Statements> statements;
};

ClassFile::ClassFile(const QString &path, std::unique_ptr<Store> store)
    : m_path(path), m_store(std::move(store))
{
    m_syncTimer.setParent(this); // moves with the file to the thread that uses it
    // The timer is not restarted while it runs, so a burst of commits is synced together about a
    // second after the first of them.
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(1000);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] { SyncLog(false); });
}

// Gets the commits in the write-ahead log onto the disk. The timer calls it without waiting and
// the sync runs on another thread; the destructor calls it with wait, so the log is synced before
// the connection closes.
void ClassFile::SyncLog(bool wait)
{
    m_syncTimer.stop();
    // The earlier sync is waited for first, so two of them do not run at once. This also matters
    // for wait: the caller is then sure that nothing is still under way.
    if (m_syncing.valid())
        m_syncing.wait();
    if (!m_unsynced)
        return;
    // Cleared before the sync starts: a commit that comes while the log is being flushed sets it
    // again and gets a sync of its own.
    m_unsynced = false;
    // fsync on a descriptor of our own flushes what SQLite wrote through its own.
    const char *file = sqlite3_db_filename(m_store->connection.Handle(), "main");
    if (!file || !*file)
        return;
    const QByteArray log = QByteArray(file) + "-wal";
    // The name is captured by value because the function may have returned before the other thread
    // uses it.
    auto sync = [log] {
        const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    };
    if (wait)
        sync();
    else
        m_syncing = std::async(std::launch::async, sync);
}

// Works in a fixed order: the log is synced, a writer's guard is released, and a reader that gets
// the claim allows the log to be folded in. After the body m_store goes, with the statements
// first, the connection next and the place among the file's users last.
ClassFile::~ClassFile()
{
    // Closing may leave the log as it is: whatever it holds reaches the disk first.
    SyncLog(true);
    // The connection needs an exclusive lock on the guarded bytes to fold its log in as it closes.
    // With the guard still there it would find another connection apparently open and leave the
    // log behind.
    if (m_store && m_store->hold.entered && m_store->hold.writer)
        Claims::Instance().Unguard(m_store->hold.key);
    // A reader folds the log into the file and removes it only when it holds the claim, so no
    // writer is there to lose its log; SQLite itself does it only if no other connection is
    // open. Otherwise the log is left as it is.
    if (m_store && m_store->hold.entered && !m_store->hold.writer && !m_store->sqliteReadOnly &&
        m_loaded && Claims::Instance().TryClaim(m_store->hold.key))
        m_store->connection.KeepLogOnClose(false);
}

// Goes from what touches the file least to what changes it: the header as plain bytes, the claim,
// the connection, the schema check, a migration if the file is older, Load, then the statements
// and the guard for a writer. Each failure sets *error and returns null; whatever store holds by
// then is released by its own destructors. A reader leaves earlier, with no statements, so edits
// must stop at m_writer in apply.
std::unique_ptr<ClassFile> ClassFile::Open(const QString &path, QString *error, Access access,
                                           bool *held)
{
    if (held)
        *held = false;
    const QFileInfo about(path);
    if (!about.exists()) {
        *error = classbook::translate("classbook", "%1 does not exist").arg(Shown(path));
        return nullptr;
    }
    if (about.isDir()) {
        *error =
            classbook::translate("classbook", "%1 is a folder, not a class file").arg(Shown(path));
        return nullptr;
    }
    // A link opens the file it points to; its log and index sit beside that file.
    const QString target = about.canonicalFilePath();

    // The header first, read as plain bytes: a file from another program or a newer version
    // is refused before any SQLite connection has touched it (even a read-only one leaves
    // -wal and -shm files beside a file in WAL mode). The connection's own reading below
    // decides again, since a write-ahead log may hold a newer header than the file.
    if (!about.isReadable()) {
        *error = Failure(Opening(), path, classbook::translate("classbook", "it may not be read"));
        return nullptr;
    }
    QByteArray head;
    qint64 size = 0;
    if (const int rc = ReadHeader(target, &head, &size); rc != SQLITE_OK) {
        *error = Failure(Opening(), path, QString::fromUtf8(sqlite3_errstr(rc)));
        return nullptr;
    }
    if (size == 0) {
        *error = classbook::translate("classbook", "%1 is empty; it is not a class file")
                     .arg(Shown(path));
        return nullptr;
    }
    // SQLite's header begins with a 16-byte text whose last byte is a NUL, hence the explicit
    // length. It keeps user_version at byte 60 and application_id at byte 68, each 4 bytes,
    // big-endian. A version of 0 is what a database has when nobody has set one, so it is refused
    // as not ours.
    if (!head.startsWith(QByteArrayView("SQLite format 3\0", 16)) ||
        qFromBigEndian<qint32>(head.constData() + 68) != ApplicationId ||
        qFromBigEndian<qint32>(head.constData() + 60) < 1) {
        *error = NotOurs(path);
        return nullptr;
    }
    if (const qint32 version = qFromBigEndian<qint32>(head.constData() + 60);
        version > SchemaVersion) {
        *error = Newer(path, version);
        return nullptr;
    }

    // The claim, for a writer; a file or folder that may only be read opens for reading when
    // the caller allows it, with the reason kept for every edit it refuses.
    auto store = std::make_unique<Store>();
    Claims &claims = Claims::Instance();
    QString why;
    QString readOnlyReason;
    const QString folder = QFileInfo(target).absolutePath();
    // Has to be asked before the connection opens, because SQLite makes such a log itself and the
    // two could not be told apart afterwards.
    const bool hadLog = QFileInfo::exists(target + QStringLiteral("-wal"));
    const bool folderWritable = QFileInfo(folder).isWritable() &&
                                ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    bool writer = access != Access::Read;
    if (writer) {
        // A writer needs a log beside the file. In a folder that refuses new files and has no log
        // yet SQLite could not make one, so the claim is not even tried. If the log is there, the
        // file itself decides.
        const Claims::Result r = folderWritable || hadLog
                                     ? claims.Enter(target, true, 1000, &store->hold.key, &why)
                                     : Claims::Result::NotWritable;
        // Another writer ends the opening even where reading would do: falling back to reading is
        // meant for files that cannot be written, not for busy ones. The caller learns the
        // difference through held.
        if (r == Claims::Result::Held || r == Claims::Result::HeldHere) {
            if (held)
                *held = true;
            *error = access == Access::WriteOrRead && r == Claims::Result::Held
                         ? HeldElsewhere(path)
                         : Locked(path);
            return nullptr;
        }
        // With Access::Write this is an error. With WriteOrRead the opening goes on as a reader
        // and keeps the reason, which readOnlyRefusal later gives for a refused edit.
        if (r == Claims::Result::NotWritable) {
            readOnlyReason = folderWritable
                                 ? classbook::translate("classbook", "the file may only be read")
                                 : classbook::translate("classbook", "its folder may only be read");
            if (access == Access::Write) {
                *error = Failure(Saving(), path, readOnlyReason);
                return nullptr;
            }
            writer = false;
        } else if (r != Claims::Result::Ok) {
            *error = Failure(Opening(), path, why);
            return nullptr;
        }
    }
    // Also reached after falling back from writing. The writer's attempt left nothing registered,
    // so the reader enters anew, without a wait since it asks for no claim.
    if (!writer && claims.Enter(target, false, 0, &store->hold.key, &why) != Claims::Result::Ok) {
        *error = Failure(Opening(), path, why);
        return nullptr;
    }
    // From here on every return leaves the file's users again through the destructor of Hold.
    store->hold.entered = true;
    store->hold.writer = writer;

    // A write-ahead log already beside the file may hold changes SQLite has not folded into
    // it yet; until the file is accepted, closing must leave that log as it is. A log this
    // connection makes itself is empty and goes away when it closes. A reader never folds the
    // log on closing (see ~ClassFile).
    Connection &c = store->connection;
    QString detail;
    QSqlError e;
    bool opened = false;
    if (writer) {
        opened = c.Open(target, false, false, &e);
    } else {
        // Reading: through a connection that may write the log's index when the file and its
        // folder allow it (query_only keeps it from changing the class). Otherwise no log or
        // index of ours is left beside a file that is not ours to change: with no log there is
        // no writer, and the file is read as one that nothing changes; with one, through it.
        const bool fileWritable = ::access(QFile::encodeName(target).constData(), W_OK) == 0;
        store->sqliteReadOnly = !(fileWritable && folderWritable);
        opened = c.Open(target, store->sqliteReadOnly, store->sqliteReadOnly && !hadLog, &e);
        if (opened && !c.Run(QStringLiteral("PRAGMA query_only = ON"), &e))
            opened = false;
    }
    if (!opened) {
        *error = OpenFailure(path, e);
        return nullptr;
    }
    if (!c.KeepLogOnClose(hadLog || !writer)) {
        *error = Failure(
            Opening(), path,
            classbook::translate("classbook", "SQLite cannot be told to leave the log alone"));
        return nullptr;
    }
    // A writer's commit is in the log without waiting for the disk: a crash of the program
    // loses nothing, and the log is synced within a second (ClassFile::SyncLog).
    if (writer && !c.Run(QStringLiteral("PRAGMA synchronous = NORMAL"), &e)) {
        *error = OpenFailure(path, e);
        return nullptr;
    }
    // A reader sees one snapshot from its first read to the end of loading.
    if (!writer && !c.Run(QStringLiteral("BEGIN"), &e)) {
        *error = OpenFailure(path, e);
        return nullptr;
    }

    // Nothing is written until the file is accepted, or found to be ours but older.
    QVariant value;
    if (!c.Run(QStringLiteral("PRAGMA application_id"), &e, &value)) {
        *error = OpenFailure(path, e);
        return nullptr;
    }
    // Asked again although the header was read before: this value comes through SQLite, which
    // takes the header page from the log if a newer one is there.
    if (value.toInt() != ApplicationId) {
        *error = NotOurs(path);
        return nullptr;
    }
    if (!c.Run(QStringLiteral("PRAGMA user_version"), &e, &value)) {
        *error = OpenFailure(path, e);
        return nullptr;
    }
    const int version = value.toInt();
    if (version > SchemaVersion) {
        *error = Newer(path, version);
        return nullptr;
    }
    if (version < 1) {
        *error = NotOurs(path);
        return nullptr;
    }

    // The schema must be exactly that version's for one of the sheets: not one table, index,
    // trigger or view more. It tells the sheet; the class's row must agree.
    std::optional<SheetKind> tablesSheet;
    // Run on the version found and, after a migration, on the current one. Success sets
    // tablesSheet, which Load compares with the kind named in the class row. The comparison is for
    // equality, so an extra index or a trigger is enough for a refusal.
    const auto checkSchema = [&](int ofVersion) {
        SchemaObjects found;
        if (!ReadSchema(c, &found, &e)) {
            *error = OpenFailure(path, e);
            return false;
        }
        bool oursAllThere = false;
        // Each sheet's schema is compared whole; a student table without fields is a scheme
        // class's, so that one is tried first.
        std::vector<SheetKind> kinds{SheetKind::Weighted, SheetKind::Quick, SheetKind::Scheme};
        // The rotation moves the last kind to the front, giving scheme, weighted, quick. It only
        // saves work: the result does not depend on the order, since no two kinds have the same
        // student table.
        if (const auto student = found.find(QStringLiteral("student"));
            student != found.end() && !std::get<2>(student->second).contains(u"field0"))
            std::rotate(kinds.begin(), kinds.end() - 1, kinds.end());
        for (const SheetKind kind : kinds) {
            if (SchemaOf(ofVersion, kind).isEmpty())
                continue;
            SchemaObjects expected;
            if (!ExpectedSchema(ofVersion, kind, &expected, &detail)) {
                *error = Failure(Opening(), path, detail);
                return false;
            }
            if (found == expected) {
                tablesSheet = kind;
                return true;
            }
            // Decides the message only. If one kind's objects are all there with something added,
            // the file is ours with foreign parts; otherwise it is not a class file.
            oursAllThere =
                oursAllThere || std::all_of(expected.begin(), expected.end(), [&](const auto &o) {
                    const auto it = found.find(o.first);
                    return it != found.end() && it->second == o.second;
                });
        }
        *error = oursAllThere
                     ? classbook::translate(
                           "classbook", "%1 holds tables or triggers that are not a class file's")
                           .arg(Shown(path))
                     : NotOurs(path);
        return false;
    };
    if (!checkSchema(version))
        return nullptr;
    // A class larger than a class may be is refused before a student is read.
    if (!c.Run(QStringLiteral("SELECT count(*) FROM student"), &e, &value)) {
        *error = OpenFailure(path, e);
        return nullptr;
    }
    // Counted after the schema check, which has shown that there is a student table to count.
    if (value.toLongLong() > MaxClassStudents) {
        *error = TooManyStudents(path, value.toLongLong());
        return nullptr;
    }

    const auto quickCheck = [&] {
        QSqlQuery q(c.db());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
            *error = OpenFailure(path, q.lastError());
            return false;
        }
        QStringList problems;
        // At most three problems are read, as a damaged file can report many and they all go into
        // one message.
        while (q.next() && problems.size() < 3)
            problems << q.value(0).toString();
        // A sound file gives exactly one row, "ok". No row at all differs from that too and is
        // taken as damage.
        if (problems == QStringList{QStringLiteral("ok")})
            return true;
        *error = Damaged(path, problems.join(u"; "));
        return false;
    };
    // journal_mode answers with the mode now in force and may keep the old one without raising an
    // error, so the answer is compared and not just the return value. A reader has nothing to set.
    const auto keepLog = [&] {
        if (!writer)
            return true;
        if (!c.Run(QStringLiteral("PRAGMA journal_mode = WAL"), &e, &value)) {
            *error = OpenFailure(path, e);
            return false;
        }
        if (value.toString().compare(u"wal", Qt::CaseInsensitive) == 0)
            return true;
        *error =
            Failure(Opening(), path,
                    classbook::translate("classbook",
                                         "the file cannot keep a write-ahead log (journal mode %1)")
                        .arg(value.toString()));
        return false;
    };
    // An older file is checked whole before it is brought up to date. A current one is read
    // first and checked after: the reading names the student whose row is wrong, where the
    // quick check (which also tests CHECK constraints) would only name the table.
    if (version < SchemaVersion) {
        // Bringing the file up to date writes to it, which a reader must not do, and Load reads
        // only the current tables. So an older file cannot be opened for reading alone.
        if (!writer) {
            *error = Failure(
                Opening(), path,
                classbook::translate("classbook",
                                     "it was made by an older version; open it once in the window "
                                     "where it may be written"));
            return nullptr;
        }
        // The check comes first so that a damaged file is refused before the switch to the
        // write-ahead log writes to its header.
        if (!quickCheck() || !keepLog())
            return nullptr;
        if (!RunMigrations(c.db(), version, Migrations, &detail)) {
            *error = Failure(
                classbook::translate("classbook", "Could not bring %1 up to this version's schema"),
                path, detail);
            return nullptr;
        }
        // The migrated tables must match those of a new file text for text. This catches a step
        // whose result differs, before anything is read from it.
        if (!checkSchema(SchemaVersion))
            return nullptr;
    }

    // Only the ownership moves to the new object. The Store itself stays where it is on the heap,
    // so the reference c is still good below.
    std::unique_ptr<ClassFile> file(new ClassFile(path, std::move(store)));
    // For a current file Load goes first, then the check, then the log. An older file has passed
    // the last two before its migration and is not checked again.
    if (!file->Load(*tablesSheet, error) ||
        (version == SchemaVersion && (!quickCheck() || !keepLog())))
        return nullptr;
    file->m_readOnlyReason = readOnlyReason;
    file->m_writer = writer;
    if (!writer) {
        // Ends the snapshot that BEGIN started. A reader has everything in memory by now, and an
        // open transaction would keep a writer from resetting the log.
        if (!c.Run(QStringLiteral("COMMIT"), &e)) {
            *error = OpenFailure(path, e);
            return nullptr;
        }
        file->m_loaded = true;
        return file;
    }
    // The shape is known only after Load, and the statements name its columns, so they cannot be
    // made any earlier.
    auto &statements = file->m_store->statements.emplace(c.db(), file->m_shape);
    if (!statements.Prepare(file->m_shape, &detail)) {
        *error = Failure(Opening(), path, detail);
        return nullptr;
    }
    // Reverses the caution from the start of the opening: the file is now accepted as ours, so a
    // writer's close may fold the log in, including one found beside the file.
    if (!c.KeepLogOnClose(false)) {
        *error = Failure(Opening(), path,
                         classbook::translate(
                             "classbook", "SQLite cannot be told to fold the log in on closing"));
        return nullptr;
    }
    // Guarded from here on: everything that needs SQLite's exclusive locks has run.
    if (!claims.Guard(file->m_store->hold.key, target)) {
        *error = Failure(Opening(), path,
                         classbook::translate("classbook", "the log's index cannot be locked"));
        return nullptr;
    }
    file->m_loaded = true;
    return file;
}

// Fills memory from the tables in the order they depend on each other: the class row gives the
// shape for the settings and the students, and marks and comments are attached to students and
// subjects already read. The first wrong row ends it with a message, and Open then throws the
// half-filled object away, so nothing has to be undone here.
bool ClassFile::Load(SheetKind tablesSheet, QString *error)
{
    QSqlDatabase &db = m_store->connection.db();
    const auto query = [&](const char *sql, QSqlQuery *q) {
        q->setForwardOnly(true);
        if (q->exec(QString::fromLatin1(sql)))
            return true;
        *error = OpenFailure(m_path, q->lastError());
        return false;
    };
    // next() returns false at the last row and also on an error. Each loop below is followed by
    // this test, or a table read in part would pass for the whole.
    const auto finished = [&](const QSqlQuery &q) {
        if (!q.lastError().isValid())
            return true;
        *error = OpenFailure(m_path, q.lastError());
        return false;
    };
    const auto unusable = [&](const QString &problem) {
        *error = Unusable(m_path, problem);
        return false;
    };
    // The Qt driver gives a stored text as a QString and a stored integer as a 64-bit number.
    // NULL, a blob or a real number comes as another type and is refused, where toString() or
    // toLongLong() alone would quietly convert it.
    const auto isText = [](const QVariant &v) { return v.typeId() == QMetaType::QString; };
    const auto isInteger = [](const QVariant &v) { return v.typeId() == QMetaType::LongLong; };

    {
        QSqlQuery q(db);
        if (!query("SELECT name, school_year, term, sheet FROM class", &q))
            return false;
        int rows = 0;
        std::optional<SheetKind> sheet;
        while (q.next()) {
            ++rows;
            for (int i = 0; i < 4; ++i)
                if (!isText(q.value(i)))
                    return unusable(
                        classbook::translate("classbook", "the class is not held as texts"));
            m_info = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
            sheet = SheetFromName(q.value(3).toString());
            if (!sheet)
                return unusable(classbook::translate("classbook", "its sheet kind %1 is unknown")
                                    .arg(Quoted(q.value(3).toString())));
        }
        if (!finished(q))
            return false;
        if (rows != 1)
            return unusable(
                classbook::translate("classbook", "it holds %1 classes, not one").arg(rows));
        // The tables and the class row each say which sheet this is. If they disagree, the shape
        // below would not fit the student table, so the file is refused here.
        if (*sheet != tablesSheet)
            return unusable(
                classbook::translate("classbook", "its sheet kind %1 does not match its tables")
                    .arg(Quoted(SheetName(*sheet))));
        m_info.sheet = *sheet;
        m_shape = ShapeOf(*sheet);
        if (const QString problem = InfoProblem(m_info); !problem.isEmpty())
            return unusable(problem);
    }

    {
        QSqlQuery q(db);
        if (!query("SELECT idx, text FROM setting ORDER BY idx", &q))
            return false;
        m_settings.clear();
        while (q.next()) {
            // Row n must carry the number n. With 0, 1, 3 the third row arrives when two settings
            // are held, and 3 is not 2, so the gap is found. The index in m_settings is therefore
            // also the idx that Write updates.
            if (!isInteger(q.value(0)) || q.value(0).toLongLong() != qint64(m_settings.size()) ||
                !isText(q.value(1)))
                return unusable(
                    classbook::translate("classbook", "its settings do not match its sheet's %1")
                        .arg(m_shape.settings));
            m_settings.push_back(q.value(1).toString());
            if (const QString problem = TextProblem(m_settings.back()); !problem.isEmpty())
                return unusable(
                    classbook::translate("classbook", "setting %1: ").arg(m_settings.size() - 1) +
                    problem);
        }
        if (!finished(q))
            return false;
        // The loop has shown that there is no gap; this finds settings that are missing at the end
        // and any that are too many.
        if (int(m_settings.size()) != m_shape.settings)
            return unusable(
                classbook::translate("classbook", "its settings do not match its sheet's %1")
                    .arg(m_shape.settings));
    }

    {
        QSqlQuery q(db);
        if (!query("SELECT school, teacher, date_style FROM school", &q))
            return false;
        int rows = 0;
        while (q.next()) {
            ++rows;
            for (int i = 0; i < 3; ++i)
                if (!isText(q.value(i)))
                    return unusable(
                        classbook::translate("classbook", "the school is not held as texts"));
            const QString style = q.value(2).toString();
            if (style != u"roc" && style != u"western")
                return unusable(classbook::translate("classbook", "its date style %1 is unknown")
                                    .arg(Quoted(style)));
            m_school = {q.value(0).toString(), q.value(1).toString(),
                        style == u"roc" ? DateStyle::Roc : DateStyle::Western};
            for (const QString *text : {&m_school.school, &m_school.teacher})
                if (const QString problem = TextProblem(*text); !problem.isEmpty())
                    return unusable(classbook::translate("classbook", "the school: ") + problem);
        }
        if (!finished(q))
            return false;
        // No row and a second row are both refused: a change to the school is an UPDATE of the row
        // with id 1.
        if (rows != 1)
            return unusable(
                classbook::translate("classbook", "it holds %1 schools, not one").arg(rows));
    }

    {
        QSqlQuery q(db);
        if (!query("SELECT idx, text FROM phrase ORDER BY idx", &q))
            return false;
        m_phrases.clear();
        while (q.next()) {
            // As with the settings, the number must equal the place. The limit is tested before a
            // phrase is added, so exactly MaxPhrases of them are accepted and the next one is
            // refused.
            if (!isInteger(q.value(0)) || q.value(0).toLongLong() != qint64(m_phrases.size()) ||
                !isText(q.value(1)) || int(m_phrases.size()) == MaxPhrases)
                return unusable(classbook::translate(
                                    "classbook", "its phrase list is not numbered 0 to at most %1")
                                    .arg(MaxPhrases - 1));
            m_phrases.push_back(q.value(1).toString());
            if (const QString problem = TextProblem(m_phrases.back()); !problem.isEmpty())
                return unusable(
                    classbook::translate("classbook", "phrase %1: ").arg(m_phrases.size()) +
                    problem);
        }
        if (!finished(q))
            return false;
    }

    {
        QSqlQuery q(db);
        if (!query("SELECT json FROM school_copy", &q))
            return false;
        m_schoolCopy.clear();
        // No row is the ordinary case and leaves m_schoolCopy empty. apply uses the same sign the
        // other way: an empty text deletes the row.
        if (q.next() && !isText(q.value(0)))
            return unusable(
                classbook::translate("classbook", "its school copy is not held as text"));
        if (q.isValid())
            m_schoolCopy = q.value(0).toString();
        if (!finished(q))
            return false;
    }

    const auto studentProblem = [&](const QVariant &seat, StudentId id, const QString &problem) {
        return unusable(classbook::translate("classbook", "the student at seat %1 (id %2): ")
                            .arg(seat.toString())
                            .arg(id) +
                        problem);
    };
    {
        QSqlQuery q(db);
        const QByteArray sql = QStringLiteral("SELECT id, %1 FROM student ORDER BY id")
                                   .arg(StudentColumns(m_shape))
                                   .toUtf8();
        // A large class is read straight through SQLite; only a file with something wrong
        // in a row is read through Qt SQL, for the message.
        std::optional<std::vector<Student>> direct =
            ReadStudentsDirect(m_store->connection.Handle(), sql, m_shape);
        // The query through Qt SQL runs only if the direct reading gave nothing; the clear then
        // makes room for the second reading. With a direct result the loop below and its final
        // test are skipped.
        if (direct)
            m_students = std::move(*direct);
        else if (!query(sql.constData(), &q))
            return false;
        else
            m_students.clear();
        // Columns: id, then a student's cells, each one place after its column number.
        const int firstTick = 1 + TickColumn(m_shape, 0);
        // Repeats the tests of ReadStudentsDirect one by one, but each with its own message, and
        // the seat and id to find the row by. The two must accept the same rows, so a rule changed
        // here has to change there too.
        while (!direct && q.next()) {
            const QVariant seat = q.value(1);
            const StudentId id = q.value(0).toLongLong();
            if (!isInteger(q.value(0)) || id < 1)
                return studentProblem(seat, id,
                                      classbook::translate("classbook", "its id is not above 0"));
            if (!isInteger(seat) || seat.toLongLong() < 1 || seat.toLongLong() > INT_MAX)
                return studentProblem(
                    seat, id,
                    classbook::translate("classbook", "the seat is not a whole number from 1 up"));
            Student &s = m_students.emplace_back();
            s.id = id;
            s.seat = int(seat.toLongLong());
            s.fields.reserve(m_shape.fields);
            s.ticks.reserve(m_shape.ticks);
            for (int i = 1 + NumberColumn; i < firstTick; ++i) {
                const QVariant v = q.value(i);
                if (!isText(v))
                    return studentProblem(
                        seat, id,
                        classbook::translate("classbook", "column %1 is not a text").arg(i - 1));
                QString text = v.toString();
                if (const QString problem = TextProblem(text); !problem.isEmpty())
                    return studentProblem(seat, id, problem);
                if (i == 1 + NumberColumn)
                    s.number = std::move(text);
                else if (i == 1 + NameColumn)
                    s.name = std::move(text);
                else
                    s.fields.push_back(std::move(text));
            }
            for (int i = 0; i < m_shape.ticks; ++i) {
                const QVariant v = q.value(firstTick + i);
                if (!isInteger(v) || (v.toLongLong() != 0 && v.toLongLong() != 1))
                    return studentProblem(
                        seat, id,
                        classbook::translate("classbook", "tick %1 is %2, not 0 or 1")
                            .arg(i)
                            .arg(v.toString()));
                s.ticks.push_back(v.toLongLong() == 1);
            }
            const QVariant transferred = q.value(1 + TransferredColumn(m_shape));
            if (!isInteger(transferred) ||
                (transferred.toLongLong() != 0 && transferred.toLongLong() != 1))
                return studentProblem(seat, id,
                                      classbook::translate("classbook", "轉出 is %1, not 0 or 1")
                                          .arg(transferred.toString()));
            s.transferred = transferred.toLongLong() == 1;
        }
        if (!direct && !finished(q))
            return false;
    }

    // A scheme class holds its subjects, at least one, and their marks; a sheet class neither.
    m_subjects.clear();
    {
        QSqlQuery q(db);
        if (!query("SELECT id, name, periods, json FROM subject ORDER BY id", &q))
            return false;
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            // The range is tested in 64 bits because SubjectId is an int; a larger id would be cut
            // down and might then equal another subject's.
            if (!isInteger(q.value(0)) || id < 1 || id > INT_MAX || !isText(q.value(1)) ||
                !isText(q.value(2)) || !isText(q.value(3)))
                return unusable(classbook::translate(
                    "classbook", "a subject is not an id, a name, its periods and a scheme"));
            Subject subject;
            subject.id = SubjectId(id);
            subject.name = q.value(1).toString();
            subject.periods = q.value(2).toString();
            QString problem;
            std::optional<scheme::Scheme> scheme = scheme::SchemeFromJson(
                q.value(3).toString().toUtf8(),
                classbook::translate("classbook", "the grading scheme of subject %1")
                    .arg(Quoted(subject.name)),
                &problem);
            if (!scheme)
                return unusable(problem);
            subject.scheme = std::move(*scheme);
            if (problem = SubjectProblem(subject); !problem.isEmpty())
                return unusable(problem);
            m_subjects.push_back(std::move(subject));
        }
        if (!finished(q))
            return false;
        // True when exactly one side is wrong: a scheme class without a subject gives true against
        // false, a sheet class with one gives false against true. Both are refused, with different
        // words.
        if (m_subjects.empty() != (m_info.sheet != SheetKind::Scheme))
            return unusable(
                m_info.sheet == SheetKind::Scheme
                    ? classbook::translate("classbook", "it holds no subject and no grading scheme")
                    : classbook::translate("classbook", "a sheet's class holds a grading scheme"));
        // The rows come in id order, so the last one has the highest id. newSubjectId counts on
        // from it.
        m_lastSubject = m_subjects.empty() ? 0 : m_subjects.back().id;
    }
    {
        QSqlQuery q(db);
        if (!query("SELECT student, subject, item, text FROM mark ORDER BY student", &q))
            return false;
        while (q.next()) {
            const StudentId id = q.value(0).toLongLong();
            // indexOf searches by halves and relies on the students being ordered by id, which the
            // ORDER BY of their query has given. It returns -1 for a mark whose student does not
            // exist.
            const int at = indexOf(id);
            if (m_info.sheet != SheetKind::Scheme)
                return unusable(classbook::translate("classbook", "a sheet's class holds marks"));
            // A row with an empty text is refused because an empty mark is held as no row at all.
            // Whether the subject's scheme still has the item is not asked, as marks outlive their
            // items.
            if (at < 0 || !isInteger(q.value(1)) || !subject(int(q.value(1).toLongLong())) ||
                !isText(q.value(2)) || !isText(q.value(3)) || q.value(2).toString().isEmpty() ||
                q.value(3).toString().isEmpty())
                return unusable(
                    classbook::translate(
                        "classbook",
                        "a mark of student id %1 is not a student's subject, item and text")
                        .arg(id));
            const QString text = q.value(3).toString();
            if (const QString problem = TextProblem(text); !problem.isEmpty())
                return studentProblem(QVariant(m_students[size_t(at)].seat), id, problem);
            m_students[size_t(at)]
                .marks[SubjectId(q.value(1).toLongLong())][q.value(2).toString()] = text;
        }
        if (!finished(q))
            return false;
    }

    {
        QSqlQuery q(db);
        if (!query("SELECT student, text FROM comment ORDER BY student", &q))
            return false;
        while (q.next()) {
            const StudentId id = q.value(0).toLongLong();
            // Find gives null for an unknown id, so a wrong type and a comment without its student
            // end in the same refusal.
            Student *s = isInteger(q.value(0)) ? Find(id) : nullptr;
            if (!s || !isText(q.value(1)))
                return unusable(classbook::translate(
                    "classbook", "a comment belongs to no student of the class"));
            s->comment = q.value(1).toString();
            if (const QString problem = TextProblem(s->comment); !problem.isEmpty())
                return studentProblem(s->seat, id, problem);
        }
        if (!finished(q))
            return false;
    }

    {
        QSqlQuery q(db);
        if (!query("SELECT seq FROM sqlite_sequence WHERE name = 'student'", &q))
            return false;
        // SQLite keeps the highest id an AUTOINCREMENT table has given out in sqlite_sequence,
        // also after that row is deleted. The table has no entry before the first insert, hence 0.
        // Check uses the value to refuse an id that this file has never given.
        m_lastGiven = q.next() ? q.value(0).toLongLong() : 0;
        if (!finished(q))
            return false;
        if (!m_students.empty())
            m_lastGiven = std::max(m_lastGiven, m_students.back().id);
    }
    return true;
}

// Checks everything it can in memory, writes the class to a temporary file, renames that to path
// and opens it the ordinary way, so the object returned has passed the same tests as any other
// file. The scheme must be given for a scheme class and for no other; subject may be empty and
// then takes the default name.
std::unique_ptr<ClassFile> ClassFile::Create(const QString &path, const ClassInfo &info,
                                             const std::vector<QString> &settings, QString *error,
                                             const scheme::Scheme *scheme, const QString &subject)
{
    const QFileInfo about(path);
    // exists() follows a link and says no when the link leads nowhere, so a link is asked for on
    // its own.
    if (about.exists() || about.isSymLink()) {
        *error = classbook::translate("classbook", "%1 already exists").arg(Shown(path));
        return nullptr;
    }
    const SheetShape shape = ShapeOf(info.sheet);
    QString problem = InfoProblem(info);
    if (int(settings.size()) != shape.settings)
        problem = classbook::translate("classbook", "this sheet has %1 settings, not %2")
                      .arg(shape.settings)
                      .arg(settings.size());
    // The loop runs only while no problem is known, so an earlier message, such as a wrong number
    // of settings, is not overwritten.
    for (size_t i = 0; i < settings.size() && problem.isEmpty(); ++i)
        if (const QString p = TextProblem(settings[i]); !p.isEmpty())
            problem = classbook::translate("classbook", "setting %1: ").arg(i) + p;
    if (problem.isEmpty() && (info.sheet == SheetKind::Scheme) != (scheme != nullptr))
        problem =
            scheme ? classbook::translate("classbook", "a sheet's class takes no grading scheme")
                   : classbook::translate("classbook", "a scheme class needs its grading scheme");
    Subject first;
    if (scheme) {
        first = {1, subject.isEmpty() ? DefaultSubjectName() : subject, QString(), *scheme};
        if (problem.isEmpty())
            problem = SubjectProblem(first);
    }
    if (!problem.isEmpty()) {
        *error = Failure(Creating(), path, problem);
        return nullptr;
    }

    // The whole file is written under a hidden name beside the target, then renamed into
    // place; whatever fails before the rename takes the temporary file with it.
    QTemporaryFile temporary(about.absolutePath() + QStringLiteral("/.XXXXXX.tallyfen-new"));
    if (!temporary.open()) {
        *error = Failure(Creating(), path, temporary.errorString());
        return nullptr;
    }
    // Closes the file but not its life: the name stays reserved and SQLite opens it by that name,
    // while the object still deletes it on a failed return.
    temporary.close();
    const QString made = temporary.fileName();
    // Being declared after temporary, this goes before it: the side files are removed first and
    // the database file after them. keep is set once the rename has succeeded.
    struct Sidecars // SQLite's files beside the temporary one, if a step fails
    {
        QString base;
        bool keep = false;
        ~Sidecars()
        {
            if (!keep)
                for (const char *suffix : {"-journal", "-wal", "-shm"})
                    QFile::remove(base + QLatin1String(suffix));
        }
    } sidecars{made};
    // QTemporaryFile makes the file private to its owner; a class file gets the permissions
    // SQLite gives a new database.
    QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther);

    QString detail;
    {
        // The connection lives in a block of its own because its closing is part of the work: it
        // folds the log into the file, and the rename below may move one file only.
        Connection c;
        QSqlError e;
        const auto failed = [&](const QString &why) {
            *error = Failure(Creating(), path, why);
            return nullptr;
        };
        if (!c.Open(made, false, false, &e))
            return failed(SqliteText(e));
        Transaction t(c.db());
        if (!t.Begin(&detail))
            return failed(detail);
        // The same statements are what checkSchema compares with, so a new file matches its
        // version by construction.
        for (const QString &statement : SchemaOf(SchemaVersion, info.sheet))
            if (!c.Run(statement, &e))
                return failed(SqliteText(e));
        QSqlQuery q(c.db());
        if (!q.prepare(QStringLiteral("INSERT INTO class (id, name, school_year, term, sheet) "
                                      "VALUES (1, ?, ?, ?, ?)")) ||
            !Step(q,
                  {Text(info.name), Text(info.schoolYear), Text(info.term), SheetName(info.sheet)},
                  &detail))
            return failed(q.lastError().isValid() ? SqliteText(q.lastError()) : detail);
        if (!q.prepare(QStringLiteral("INSERT INTO setting (idx, text) VALUES (?, ?)")))
            return failed(SqliteText(q.lastError()));
        for (size_t i = 0; i < settings.size(); ++i)
            if (!Step(q, {qint64(i), Text(settings[i])}, &detail))
                return failed(detail);
        if (scheme &&
            (!q.prepare(QStringLiteral("INSERT INTO subject (id, name, periods, json) "
                                       "VALUES (1, ?, '', ?)")) ||
             !Step(q, {Text(first.name), QString::fromUtf8(scheme::SchemeToJson(*scheme))},
                   &detail)))
            return failed(q.lastError().isValid() ? SqliteText(q.lastError()) : detail);
        // Releases the prepared statement before the remaining steps, so that no statement is
        // still active at the COMMIT and the change of journal mode.
        q.finish();
        if (!c.Run(QString::fromLatin1(InsertSchool), &e))
            return failed(SqliteText(e));
        if (!c.Run(QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId), &e) ||
            !c.Run(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion), &e))
            return failed(SqliteText(e));
        if (!t.Commit(&detail))
            return failed(detail);
        // Switching to the write-ahead log rewrites only the header, in the file itself.
        QVariant mode;
        // SQLite does not switch to or from the write-ahead log inside a transaction, so this has
        // to wait for the Commit above. The first lines of the opening did not ask for it, because
        // the class was to be complete before the switch.
        if (!c.Run(QStringLiteral("PRAGMA journal_mode = WAL"), &e, &mode))
            return failed(SqliteText(e));
        if (mode.toString().compare(u"wal", Qt::CaseInsensitive) != 0)
            return failed(
                classbook::translate("classbook",
                                     "the file cannot keep a write-ahead log (journal mode %1)")
                    .arg(mode.toString()));
    }
    // Closing checkpointed the log into the file and removed it; the file is complete alone.
    if (QFile::exists(made + QStringLiteral("-wal"))) {
        *error =
            Failure(Creating(), path,
                    classbook::translate("classbook", "SQLite left its log beside the new file"));
        return nullptr;
    }
    QFile moved(made);
    // QFile::rename does not overwrite, so a file that appeared at path since the first test stays
    // as it is and the new class is given up.
    if (!moved.rename(path)) {
        *error = QFileInfo::exists(path)
                     ? classbook::translate("classbook", "%1 already exists").arg(Shown(path))
                     : Failure(Creating(), path, moved.errorString());
        return nullptr;
    }
    // The temporary name is gone and the file belongs to the caller now; neither of the two
    // cleaners may act any more. The folder is synced next, since the rename is a change to the
    // folder.
    temporary.setAutoRemove(false);
    sidecars.keep = true;
    SyncDirectory(about.absolutePath());

    // If the new file cannot be opened it is removed again, so that a failed call leaves no class
    // behind.
    std::unique_ptr<ClassFile> file = Open(path, error);
    if (!file)
        QFile::remove(path);
    return file;
}

QString ClassFile::readOnlyRefusal() const
{
    return Failure(Saving(), m_path,
                   m_readOnlyReason.isEmpty()
                       ? classbook::translate("classbook", "it is open for reading only")
                       : m_readOnlyReason);
}

bool ClassFile::stillThere() const
{
    // The path is resolved anew at each call, so a link that now leads to another file also counts
    // as moved.
    return Claims::Instance().StillAt(m_store->hold.key, QFileInfo(m_path).canonicalFilePath());
}

QString ClassFile::Gone(const QString &path)
{
    return classbook::translate(
               "classbook",
               "%1 was deleted, moved or replaced while open; nothing more is written to it. "
               "Save the class elsewhere with Save As")
        .arg(Shown(path));
}

// Returns a reference in both cases: a subject without marks gets one shared empty map, so callers
// need no test and nothing is added to the student. The reference into a student lasts until those
// marks change.
const std::map<QString, QString> &MarksIn(const Student &student, SubjectId subject)
{
    static const std::map<QString, QString> none;
    const auto it = student.marks.find(subject);
    return it == student.marks.end() ? none : it->second;
}

// The pointer leads into m_subjects, so it is good only until apply next changes the subjects.
const Subject *ClassFile::subject(SubjectId id) const
{
    for (const Subject &s : m_subjects)
        if (s.id == id)
            return &s;
    return nullptr;
}

const Subject *ClassFile::subjectNamed(const QString &name) const
{
    for (const Subject &s : m_subjects)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Counts from the highest id seen since the file was opened and not just from those still there.
// If subjects 1, 2 and 3 were loaded and 3 has been removed, the answer is 4, so an undo that
// brings 3 back finds its id free.
SubjectId ClassFile::newSubjectId() const
{
    SubjectId last = m_lastSubject;
    for (const Subject &s : m_subjects)
        last = std::max(last, s.id);
    return last + 1;
}

const Student *ClassFile::student(StudentId id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_students[i];
}

// A binary search, so m_students must be in id order: Load reads it that way and apply merges new
// students into place. The index is good until the next change to the list.
int ClassFile::indexOf(StudentId id) const
{
    const auto it = std::lower_bound(m_students.begin(), m_students.end(), id,
                                     [](const Student &s, StudentId v) { return s.id < v; });
    return it != m_students.end() && it->id == id ? int(it - m_students.begin()) : -1;
}

Student *ClassFile::Find(StudentId id)
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_students[i];
}

// A student that the batch itself brings back is not in memory yet, so there is no seat or name to
// show and the text says so instead.
QString ClassFile::CellWhere(StudentId id, int column) const
{
    // The student and the column as the roster shows them: "3 號 王小明，「座號」：".
    const Student *s = student(id);
    const QString header = CellHeader(m_info.sheet, column);
    if (!s)
        return classbook::translate("classbook", "a student back in the class, %1: ").arg(header);
    if (s->name.isEmpty())
        return classbook::translate("classbook", "seat %1, %2: ").arg(s->seat).arg(header);
    return classbook::translate("classbook", "seat %1 %2, %3: ").arg(s->seat).arg(s->name, header);
}

// Tests the batch against memory as it is now and changes nothing; the first problem ends it. The
// order follows the dependencies: inserts first, because cells and marks may name a student the
// batch brings back, then the subjects, because marks are judged by those that remain. What Write
// and apply look up without a test relies on this having passed.
bool ClassFile::Check(const Batch &batch, QString *error) const
{
    const auto fail = [&](const QString &problem) {
        *error = Failure(Saving(), m_path, problem);
        return false;
    };
    std::set<StudentId> back; // ids inserted again by this batch
    for (size_t i = 0; i < batch.inserts.size(); ++i) {
        const Student &s = batch.inserts[i];
        // Id 0 asks for a new one. Another id means a student who was here before, as in undoing a
        // removal, so it cannot be higher than the last one given out.
        if (s.id < 0 || s.id > m_lastGiven)
            return fail(
                classbook::translate("classbook", "student id %1 was never given out by this file")
                    .arg(s.id));
        // Refuses an id that is still in the class and one that appears twice among the inserts;
        // insert().second is false for the second of them.
        if (s.id != 0 && (indexOf(s.id) >= 0 || !back.insert(s.id).second))
            return fail(classbook::translate("classbook", "student id %1 is already in this class")
                            .arg(s.id));
        if (const QString problem = StudentProblem(s, m_shape); !problem.isEmpty())
            return fail(
                (s.id ? classbook::translate("classbook", "the student back with id %1: ").arg(s.id)
                      : classbook::translate("classbook", "new student %1: ").arg(i + 1)) +
                problem);
    }
    const auto held = [&](StudentId id) { return indexOf(id) >= 0 || back.count(id) > 0; };
    const int columns = ColumnCount(m_shape);
    for (const Batch::CellEdit &edit : batch.cells) {
        if (!held(edit.student))
            return fail(classbook::translate("classbook", "student id %1 is not in this class")
                            .arg(edit.student));
        // On a weighted sheet the columns go from 0 to 9, with transferred at 9, and the comment
        // is 10. So 10 is accepted and 11 is not.
        if (edit.column < 0 || edit.column > columns) // the comment is one past
            return fail(classbook::translate(
                            "classbook", "column %1 is not one of this sheet's columns (0 to %2)")
                            .arg(edit.column)
                            .arg(columns));
        const QString where = CellWhere(edit.student, edit.column);
        // Write reads the seat again with SeatFromText and uses the result without asking, which
        // is why a text it cannot read has to stop here.
        if (edit.column == SeatColumn) {
            if (!SeatFromText(edit.text))
                return fail(where + classbook::translate(
                                        "classbook", "a seat is a whole number from 1 up, not %1")
                                        .arg(Quoted(edit.text)));
        } else if (edit.column >= TickColumn(m_shape, 0) && edit.column < CommentColumn(m_shape)) {
            if (edit.text != u"0" && edit.text != u"1")
                return fail(where +
                            classbook::translate("classbook", "a tick is “1” or “0”, not %1")
                                .arg(Quoted(edit.text)));
        } else if (const QString problem = TextProblem(edit.text); !problem.isEmpty()) {
            return fail(where + problem);
        }
    }
    if (batch.school)
        for (const QString *text : {&batch.school->school, &batch.school->teacher})
            if (const QString problem = TextProblem(*text); !problem.isEmpty())
                return fail(classbook::translate("classbook", "the school: ") + problem);
    if (batch.phrases) {
        if (int(batch.phrases->size()) > MaxPhrases)
            return fail(
                classbook::translate("classbook", "a phrase list holds at most %1 phrases, not %2")
                    .arg(MaxPhrases)
                    .arg(batch.phrases->size()));
        for (size_t i = 0; i < batch.phrases->size(); ++i)
            if (const QString problem = TextProblem((*batch.phrases)[i]); !problem.isEmpty())
                return fail(classbook::translate("classbook", "phrase %1: ").arg(i + 1) + problem);
    }
    for (const auto &[index, text] : batch.settings) {
        if (index < 0 || index >= int(m_settings.size()))
            return fail(classbook::translate("classbook",
                                             "setting %1 is not one of this sheet's %2 settings")
                            .arg(index)
                            .arg(m_settings.size()));
        if (const QString problem = TextProblem(text); !problem.isEmpty())
            return fail(classbook::translate("classbook", "setting %1: ").arg(index) + problem);
    }
    if ((!batch.marks.empty() || !batch.subjects.empty()) && m_info.sheet != SheetKind::Scheme)
        return fail(classbook::translate("classbook",
                                         "a sheet's class has no grading scheme and no marks"));
    // The subjects as the batch leaves them.
    std::map<SubjectId, const Subject *> after;
    // The map points into m_subjects and into the batch and copies nothing; neither changes while
    // Check runs.
    for (const Subject &subject : m_subjects)
        after[subject.id] = &subject;
    std::set<SubjectId> edited;
    for (const Batch::SubjectEdit &edit : batch.subjects) {
        // One change for each subject in a batch keeps the meaning clear, since Write applies the
        // changes and the removals at different moments.
        if (!edited.insert(edit.subject).second)
            return fail(
                classbook::translate("classbook", "subject id %1 is changed twice in one step")
                    .arg(edit.subject));
        if (!edit.value) {
            if (!after.erase(edit.subject))
                return fail(classbook::translate("classbook", "subject id %1 is not in this class")
                                .arg(edit.subject));
            continue;
        }
        if (edit.value->id != edit.subject)
            return fail(classbook::translate("classbook", "subject id %1 is given as id %2")
                            .arg(edit.subject)
                            .arg(edit.value->id));
        if (const QString problem = SubjectProblem(*edit.value); !problem.isEmpty())
            return fail(problem);
        after[edit.subject] = &*edit.value;
    }
    // The rule is tested on the outcome, so removing the last subject while adding another in the
    // same batch is allowed.
    if (m_info.sheet == SheetKind::Scheme && after.empty())
        return fail(classbook::translate("classbook", "a class keeps at least one subject"));
    std::set<QString> names;
    for (const auto &[id, subject] : after)
        if (!names.insert(subject->name).second)
            return fail(classbook::translate("classbook",
                                             "two subjects are named %1; give each its own name")
                            .arg(Quoted(subject->name)));
    // Marks of a subject that this batch removes may still be emptied, and have to be, before it
    // can go. So emptying asks for a subject known before or after, while setting a mark asks for
    // one that stays.
    const auto known = [&](SubjectId id) { return subject(id) || after.count(id); };
    for (const Student &s : batch.inserts)
        for (const auto &[id, marks] : s.marks)
            if (!marks.empty() && !after.count(id))
                return fail(classbook::translate("classbook", "subject id %1 is not in this class")
                                .arg(id));
    // Follows the batch in its own order, so the last edit of a mark counts: emptied and then set
    // again, it is taken out of this set and the subject still holds it.
    std::set<std::tuple<SubjectId, StudentId, QString>> cleared;
    for (const Batch::MarkEdit &edit : batch.marks) {
        if (!held(edit.student))
            return fail(classbook::translate("classbook", "student id %1 is not in this class")
                            .arg(edit.student));
        if (edit.text.isEmpty() ? !known(edit.subject) : !after.count(edit.subject))
            return fail(classbook::translate("classbook", "subject id %1 is not in this class")
                            .arg(edit.subject));
        const QString where = classbook::translate("classbook", "student id %1, item %2: ")
                                  .arg(edit.student)
                                  .arg(Quoted(edit.item));
        if (edit.item.isEmpty())
            return fail(where + classbook::translate("classbook", "a mark needs its item"));
        for (const QString *text : {&edit.item, &edit.text})
            if (const QString problem = TextProblem(*text); !problem.isEmpty())
                return fail(where + problem);
        if (edit.text.isEmpty())
            cleared.insert({edit.subject, edit.student, edit.item});
        else
            cleared.erase({edit.subject, edit.student, edit.item});
    }
    // A subject goes only once it holds no marks, of the students who stay.
    const std::set<StudentId> leaving(batch.removes.begin(), batch.removes.end());
    // Goes over the subjects held now that are missing afterwards. Students who leave are passed
    // over since their marks go with them. For each of the others, every mark under the subject
    // must be among the cleared ones.
    for (const Subject &subject : m_subjects) {
        if (after.count(subject.id))
            continue;
        for (const Student &s : m_students) {
            if (leaving.count(s.id))
                continue;
            for (const auto &[item, text] : MarksIn(s, subject.id))
                if (!cleared.count({subject.id, s.id, item}))
                    return fail(classbook::translate(
                                    "classbook", "subject %1 still holds scores; empty them first")
                                    .arg(Quoted(subject.name)));
        }
    }
    if (batch.info) {
        // The sheet decides the columns of the student table and the shape held in memory, neither
        // of which an edit of the class row can change.
        if (batch.info->sheet != m_info.sheet)
            return fail(classbook::translate("classbook", "a class's sheet never changes"));
        if (const QString problem = InfoProblem(*batch.info); !problem.isEmpty())
            return fail(problem);
    }
    std::set<StudentId> gone;
    // A student brought in by this batch may be named here too; the same id twice is refused.
    for (const StudentId id : batch.removes)
        if (!held(id) || !gone.insert(id).second)
            return fail(
                classbook::translate("classbook", "student id %1 is not in this class").arg(id));
    return true;
}

// Writes a batch that Check has accepted, in one transaction. given receives one id for each
// insert, in the same order, and apply pairs them by place. The order of the steps follows the
// references between tables: subjects before marks, students before their marks and comments, and
// a subject's removal after all of that. A false return leaves the file unchanged and the batch
// may be tried again.
bool ClassFile::Write(const Batch &batch, std::vector<StudentId> *given, QString *error)
{
    Store::Statements &s = *m_store->statements;
    QString detail;
    // Each caller passes what was being done, while detail holds what Step or SQLite has said
    // about it.
    const auto fail = [&](const QString &doing) {
        *error = Failure(doing, m_path, detail) + Advice(m_store->connection.Handle());
        return false;
    };
    Transaction t(m_store->connection.db());
    if (!t.Begin(&detail))
        return fail(Saving());
    // A cancel before the COMMIT leaves the transaction to roll back with t.
    const auto cancelled = [&] {
        // The flag is only polled for its value and carries no other data between the threads, so
        // relaxed order is enough.
        if (!m_cancel || !m_cancel->load(std::memory_order_relaxed))
            return false;
        *error = WriteCancelled();
        return true;
    };
    // Before each row: the progress now and then, and whether to stop.
    const std::size_t total =
        batch.inserts.size() + batch.cells.size() + batch.marks.size() + batch.removes.size();
    std::size_t done = 0;
    const auto next = [&] {
        // done is tested and then counted up, so done - 1 is the number of rows finished so far.
        // With 600 rows the progress hears 0, 256 and 512 and, before the COMMIT, 600 of 600.
        if (m_progress && (done++ & 255) == 0)
            m_progress(done - 1, total);
        return cancelled();
    };

    // New and changed subjects come first, since the marks written below refer to them. Removals
    // wait until the end.
    for (const Batch::SubjectEdit &edit : batch.subjects)
        if (edit.value && !Step(s.setSubject,
                                {edit.subject, Text(edit.value->name), Text(edit.value->periods),
                                 QString::fromUtf8(scheme::SchemeToJson(edit.value->scheme))},
                                &detail))
            return fail(
                classbook::translate("classbook", "Could not change the grading scheme in %1"));

    for (const Student &st : batch.inserts) {
        if (next())
            return false;
        // NULL as the id lets SQLite give the next one; a student who comes back keeps the old id,
        // and undo steps that name it still fit.
        s.insertStudent.bindValue(0, st.id ? QVariant(st.id) : QVariant());
        s.insertStudent.bindValue(1 + SeatColumn, st.seat);
        s.insertStudent.bindValue(1 + NumberColumn, Text(st.number));
        s.insertStudent.bindValue(1 + NameColumn, Text(st.name));
        for (int i = 0; i < m_shape.fields; ++i)
            s.insertStudent.bindValue(1 + FieldColumn(i), Text(st.fields[i]));
        for (int i = 0; i < m_shape.ticks; ++i)
            s.insertStudent.bindValue(1 + TickColumn(m_shape, i), st.ticks[i] ? 1 : 0);
        s.insertStudent.bindValue(1 + TransferredColumn(m_shape), st.transferred ? 1 : 0);
        if (!Step(s.insertStudent, {}, &detail))
            return fail(classbook::translate("classbook", "Could not add a student to %1"));
        // The new id is read before the marks and the comment are written, since they need it and
        // a comment's insert would change the last id of the connection.
        given->push_back(st.id ? st.id : s.insertStudent.lastInsertId().toLongLong());
        // Empty marks are left out here, and apply removes them from its copy in the same way, so
        // that file and memory agree.
        for (const auto &[subject, marks] : st.marks)
            for (const auto &[item, text] : marks)
                if (!text.isEmpty() &&
                    !Step(s.setMark, {given->back(), subject, item, Text(text)}, &detail))
                    return fail(classbook::translate("classbook", "Could not add a student to %1"));
        if (!st.comment.isEmpty() &&
            !Step(s.setComment, {given->back(), Text(st.comment)}, &detail))
            return fail(classbook::translate("classbook", "Could not add a student to %1"));
    }

    const int firstTick = TickColumn(m_shape, 0);
    for (const Batch::CellEdit &edit : batch.cells) {
        if (next())
            return false;
        bool ok;
        if (edit.column == SeatColumn)
            ok = Step(s.setSeat, {*SeatFromText(edit.text), edit.student}, &detail);
        else if (edit.column == NumberColumn)
            ok = Step(s.setNumber, {Text(edit.text), edit.student}, &detail);
        else if (edit.column == NameColumn)
            ok = Step(s.setName, {Text(edit.text), edit.student}, &detail);
        else if (edit.column == CommentColumn(m_shape))
            ok = Step(s.setComment, {edit.student, Text(edit.text)}, &detail);
        else if (edit.column < firstTick)
            ok = Step(s.setPart[edit.column - FieldColumn(0)], {Text(edit.text), edit.student},
                      &detail);
        else
            ok = Step(s.setPart[edit.column - FieldColumn(0)],
                      {edit.text == u"1" ? 1 : 0, edit.student}, &detail);
        if (!ok)
            return fail(classbook::translate("classbook", "Could not change a student in %1"));
    }

    for (const Batch::MarkEdit &edit : batch.marks) {
        if (next())
            return false;
        bool ok;
        if (edit.text.isEmpty()) {
            // Bound and run by hand and not through Step, so that emptying a mark that was not
            // there counts as done.
            s.clearMark.bindValue(0, edit.student);
            s.clearMark.bindValue(1, edit.subject);
            s.clearMark.bindValue(2, edit.item);
            ok = s.clearMark.exec(); // there may be no mark to remove
            if (!ok)
                detail = SqliteText(s.clearMark.lastError());
        } else {
            ok = Step(s.setMark, {edit.student, edit.subject, edit.item, Text(edit.text)}, &detail);
        }
        if (!ok)
            return fail(classbook::translate("classbook", "Could not change a student in %1"));
    }

    for (const auto &[index, text] : batch.settings)
        if (!Step(s.setSetting, {Text(text), index}, &detail))
            return fail(classbook::translate("classbook", "Could not change a setting in %1"));
    if (batch.info &&
        !Step(s.setInfo,
              {Text(batch.info->name), Text(batch.info->schoolYear), Text(batch.info->term)},
              &detail))
        return fail(classbook::translate("classbook", "Could not change the class in %1"));
    if (batch.school &&
        !Step(s.setSchool,
              {Text(batch.school->school), Text(batch.school->teacher),
               batch.school->dateStyle == DateStyle::Roc ? QStringLiteral("roc")
                                                         : QStringLiteral("western")},
              &detail))
        return fail(classbook::translate("classbook", "Could not change the school in %1"));
    // The list is replaced whole and numbered anew from 0, so the numbers stay without a gap, as
    // Load demands.
    if (batch.phrases) {
        if (!s.clearPhrases.exec()) {
            detail = SqliteText(s.clearPhrases.lastError());
            return fail(
                classbook::translate("classbook", "Could not change the phrase list in %1"));
        }
        for (size_t i = 0; i < batch.phrases->size(); ++i)
            if (!Step(s.insertPhrase, {qint64(i), Text((*batch.phrases)[i])}, &detail))
                return fail(
                    classbook::translate("classbook", "Could not change the phrase list in %1"));
    }
    if (batch.schoolCopy) {
        bool written = true;
        // An empty document means that the class is no copy any more, and its row goes.
        if (batch.schoolCopy->isEmpty()) {
            written = s.clearSchoolCopy.exec();
            if (!written)
                detail = SqliteText(s.clearSchoolCopy.lastError());
        } else {
            written = Step(s.setSchoolCopy, {Text(*batch.schoolCopy)}, &detail);
        }
        if (!written)
            return fail(
                classbook::translate("classbook", "Could not change the school copy in %1"));
    }

    for (const StudentId id : batch.removes) {
        if (next())
            return false;
        // The mark table refers to student and has no ON DELETE rule, so the marks are deleted
        // first. Otherwise the reference would refuse the removal where SQLite enforces it, or the
        // marks would stay without a student.
        s.clearMarks.bindValue(0, id);
        if (!s.clearMarks.exec()) {
            detail = SqliteText(s.clearMarks.lastError());
            return fail(classbook::translate("classbook", "Could not remove a student from %1"));
        }
        if (!Step(s.removeStudent, {id}, &detail))
            return fail(classbook::translate("classbook", "Could not remove a student from %1"));
    }
    // Comes after the marks were cleared and the leaving students removed, since the subject's row
    // may not go while a mark refers to it.
    for (const Batch::SubjectEdit &edit : batch.subjects)
        if (!edit.value && !Step(s.removeSubject, {edit.subject}, &detail))
            return fail(classbook::translate("classbook", "Could not remove a subject from %1"));

    // The last point where a cancel is heard. Once the COMMIT has begun the outcome is SQLite's.
    if (cancelled())
        return false;
    if (m_progress)
        m_progress(total, total); // the COMMIT begins
    if (!t.Commit(&detail))
        return fail(Saving());
    // The commit is in the log but perhaps not on the disk. The timer needs a running Qt
    // application; without one the flag stays set and the destructor does the sync.
    m_unsynced = true;
    if (!m_syncTimer.isActive() && QCoreApplication::instance())
        m_syncTimer.start();
    return true;
}

QString ClassFile::WriteCancelled()
{
    return classbook::translate("classbook", "cancelled; the class was not changed");
}

// Carries out one editing step: refusals first, then the inverse and the change set from memory as
// it stands, then Write, and only after its COMMIT the same change in memory. So a failure at any
// point before the COMMIT leaves both the file and the object as they were. inverse, if given,
// receives a batch that undoes this one when applied; on failure it is left alone.
bool ClassFile::apply(const Batch &batch, Batch *inverse, QString *error)
{
    if (batch.empty()) {
        if (inverse)
            *inverse = {};
        return true;
    }
    // The progress callback that Write calls may let the program's events through, and one of them
    // could be another edit. It is refused here, as it would meet the prepared statements and the
    // transaction in use.
    if (m_writing) {
        *error = classbook::translate(
            "classbook", "the class is still being written; try again once that is done");
        return false;
    }
    if (!m_writer) {
        *error = readOnlyRefusal();
        return false;
    }
    // After the file at the path has been replaced, SQLite would go on writing to the old one,
    // which no name leads to, and the edits would be lost without an error.
    if (!stillThere()) {
        *error = Gone(m_path);
        return false;
    }
    if (!Check(batch, error))
        return false;

    // The inverse and the change set come from memory as it is before the batch, and are made
    // before writing, like the rows to insert: after COMMIT, memory only takes them over. A
    // student both inserted and removed by the batch appears in neither.
    const std::set<StudentId> removed(batch.removes.begin(), batch.removes.end());
    std::set<StudentId> back;
    for (const Student &s : batch.inserts)
        if (s.id)
            back.insert(s.id);
    Batch undo;
    ChangeSet changes;
    for (const StudentId id : batch.removes)
        if (!back.count(id)) {
            // The copy holds the student's marks and comment too, so one insert restores
            // everything. Edits to a leaving student therefore need no undo of their own and are
            // skipped below.
            undo.inserts.push_back(*student(id)); // as it was, before this batch's cell edits
            changes.removed.push_back(id);
        }
    std::set<std::pair<StudentId, int>> seen;
    // Only the first edit of a cell is recorded, since memory still holds the value from before
    // the batch. If seat 3 is set to 5 and then to 7, the inverse holds one edit, back to 3. Cells
    // of a student the batch brings in are skipped because undoing removes that student.
    for (const Batch::CellEdit &edit : batch.cells) {
        if (back.count(edit.student) || removed.count(edit.student) ||
            !seen.insert({edit.student, edit.column}).second)
            continue;
        undo.cells.push_back(
            {edit.student, edit.column, CellText(*student(edit.student), edit.column)});
        changes.changed.emplace_back(edit.student, edit.column);
    }
    // Undone in reverse: marks restored once their subject is back, a subject removed once
    // the marks it gained are gone.
    std::set<SubjectId> seenSubjects;
    for (const Batch::SubjectEdit &edit : batch.subjects) {
        if (!seenSubjects.insert(edit.subject).second)
            continue;
        // A null pointer means that the subject is new, and its undo is then a removal. Otherwise
        // a whole copy is kept, with name, periods and scheme.
        const Subject *was = subject(edit.subject);
        undo.subjects.push_back({edit.subject, was ? std::optional<Subject>(*was) : std::nullopt});
        changes.schemeChanged = true;
    }
    std::set<std::tuple<SubjectId, StudentId, QString>> seenMarks;
    // Works as for the cells, with subject, student and item as the key. A mark that was not there
    // is undone with an empty text, which deletes it.
    for (const Batch::MarkEdit &edit : batch.marks) {
        if (back.count(edit.student) || removed.count(edit.student) ||
            !seenMarks.insert({edit.subject, edit.student, edit.item}).second)
            continue;
        const std::map<QString, QString> &marks = MarksIn(*student(edit.student), edit.subject);
        const auto it = marks.find(edit.item);
        undo.marks.push_back(
            {edit.subject, edit.student, edit.item, it == marks.end() ? QString() : it->second});
        changes.marksChanged.push_back({edit.subject, edit.student, edit.item});
    }
    std::set<int> seenSettings;
    // The first change of a setting counts here as well; a later one for the same index would
    // record the same old value again.
    for (const auto &[index, text] : batch.settings)
        if (seenSettings.insert(index).second)
            undo.settings.emplace_back(index, m_settings[index]);
    if (batch.info)
        undo.info = m_info;
    if (batch.school)
        undo.school = m_school;
    if (batch.phrases)
        undo.phrases = m_phrases;
    if (batch.schoolCopy)
        undo.schoolCopy = m_schoolCopy;
    changes.settingsChanged = !batch.settings.empty();
    changes.infoChanged = batch.info.has_value();
    changes.schoolChanged = batch.school.has_value();
    changes.phrasesChanged = batch.phrases.has_value();
    std::sort(changes.removed.begin(), changes.removed.end());
    std::vector<Student> incoming = batch.inserts;
    // Removes empty marks, and then a subject's map if nothing is left in it, because Write does
    // not store them. erase returns the next position, so the loop has no step of its own.
    for (Student &s : incoming)
        for (auto subject = s.marks.begin(); subject != s.marks.end();) {
            std::erase_if(subject->second, [](const auto &mark) { return mark.second.isEmpty(); });
            subject = subject->second.empty() ? s.marks.erase(subject) : std::next(subject);
        }
    // Reserving here moves the large allocations ahead of the write: if memory runs out, it does
    // so while the file is still unchanged.
    undo.removes.reserve(incoming.size());
    changes.inserted.reserve(incoming.size());
    m_students.reserve(m_students.size() + incoming.size());

    std::vector<StudentId> given;
    given.reserve(incoming.size());
    // The mark is set for the time of Write alone. It is off again before Changed is emitted, so a
    // listener may start an edit of its own.
    m_writing = true;
    const bool written = Write(batch, &given, error);
    m_writing = false;
    if (!written)
        return false;

    for (size_t i = 0; i < incoming.size(); ++i) {
        incoming[i].id = given[i];
        // A student that came and went in the same batch is left out, as it was left out of the
        // inverse above.
        if (!removed.count(given[i])) {
            undo.removes.push_back(given[i]);
            changes.inserted.push_back(given[i]);
        }
    }
    std::sort(changes.inserted.begin(), changes.inserted.end());

    // Memory follows the file, in the batch's order.
    if (!incoming.empty()) {
        const size_t before = m_students.size();
        std::move(incoming.begin(), incoming.end(), std::back_inserter(m_students));
        const auto middle = m_students.begin() + before;
        // New ids are given in rising order, so the usual case needs no sorting. Students brought
        // back by an undo may come in any order.
        if (!std::is_sorted(middle, m_students.end(), ById))
            std::sort(middle, m_students.end(), ById);
        // Merging is needed only if the new part begins below the end of the old one. With 1, 2, 5
        // held and 3 coming back, 3 is below 5 and the result is 1, 2, 3, 5; a new student 6 just
        // stays at the end.
        if (before > 0 && middle->id < (middle - 1)->id)
            std::inplace_merge(m_students.begin(), middle, m_students.end(), ById);
    }
    // Find cannot fail here: Check has accepted the ids, the inserts are already in the list, and
    // the students to remove are still in it.
    for (const Batch::CellEdit &edit : batch.cells)
        SetCell(*Find(edit.student), edit.column, edit.text);
    for (const Batch::SubjectEdit &edit : batch.subjects) {
        // The subjects stay in id order, as Load reads them. A replaced subject keeps its place
        // and a new one goes in before the first higher id.
        const auto at = std::find_if(m_subjects.begin(), m_subjects.end(),
                                     [&](const Subject &s) { return s.id == edit.subject; });
        if (!edit.value) {
            if (at != m_subjects.end())
                m_subjects.erase(at);
        } else if (at != m_subjects.end()) {
            *at = *edit.value;
        } else {
            m_subjects.insert(
                std::lower_bound(m_subjects.begin(), m_subjects.end(), edit.subject,
                                 [](const Subject &s, SubjectId id) { return s.id < id; }),
                *edit.value);
            m_lastSubject = std::max(m_lastSubject, edit.subject);
        }
    }
    for (const Batch::MarkEdit &edit : batch.marks) {
        auto &marks = Find(edit.student)->marks;
        if (!edit.text.isEmpty()) {
            marks[edit.subject][edit.item] = edit.text;
        } else if (const auto it = marks.find(edit.subject); it != marks.end()) {
            // A subject's map goes when its last mark does, so a student has no empty maps and
            // compares the same after an edit and its undo.
            it->second.erase(edit.item);
            if (it->second.empty())
                marks.erase(it);
        }
    }
    for (const auto &[index, text] : batch.settings)
        m_settings[index] = text;
    if (batch.info)
        m_info = *batch.info;
    if (batch.school)
        m_school = *batch.school;
    if (batch.phrases)
        m_phrases = *batch.phrases;
    if (batch.schoolCopy)
        m_schoolCopy = *batch.schoolCopy;
    // Last of the changes to the list, as in Write, because the edits above still look up the
    // students who leave.
    if (!removed.empty())
        std::erase_if(m_students, [&](const Student &s) { return removed.count(s.id) > 0; });
    // Rises with the ids just given and does not fall when a student is removed, so the undo of
    // that removal passes the test in Check.
    m_lastGiven = std::max(
        m_lastGiven, given.empty() ? StudentId(0) : *std::max_element(given.begin(), given.end()));

    if (inverse)
        *inverse = std::move(undo);
    // Sent when file and memory both hold the new state, so what a listener reads from this object
    // fits the change set it is given.
    emit Changed(changes);
    return true;
}

} // namespace classbook
