// SPDX-License-Identifier: MIT
#include "classbook/classfile.h"

#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/scheme/schemefile.h"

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
    return kind == SheetKind::Weighted ? SheetShape{6, 0, 17} : SheetShape{12, 10, 3};
}
static_assert(ShapeOf(SheetKind::Weighted).fields == ShapeOfVersion1(SheetKind::Weighted).fields &&
                  ShapeOf(SheetKind::Weighted).ticks ==
                      ShapeOfVersion1(SheetKind::Weighted).ticks &&
                  ShapeOf(SheetKind::Quick).fields == ShapeOfVersion1(SheetKind::Quick).fields &&
                  ShapeOf(SheetKind::Quick).ticks == ShapeOfVersion1(SheetKind::Quick).ticks,
              "a sheet's shape changed: that is a new schema version");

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

QStringList SchemaOf(int version, SheetKind kind)
{
    if (version == 4) {
        QStringList statements = SchemaOf(3, kind);
        for (QString &statement : statements)
            if (statement.startsWith(QStringLiteral("CREATE TABLE student ("))) {
                statement.chop(QStringLiteral(") STRICT").size());
                statement +=
                    QStringLiteral(", %1) STRICT").arg(QLatin1String(TransferredColumnSql));
            }
        return statements;
    }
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
    for (int i = 0; i < shape.ticks; ++i)
        student += QStringLiteral(",\n    tick%1 INTEGER NOT NULL CHECK (tick%1 IN (0, 1))").arg(i);
    student += QStringLiteral("\n) STRICT");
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
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("ALTER TABLE student ADD COLUMN %1")
                   .arg(QLatin1String(TransferredColumnSql))))
        return true;
    *error = q.lastError().databaseText();
    return false;
}

// steps[n - 1] takes a file from version n to n + 1.
constexpr std::array<MigrationStep, ClassFile::SchemaVersion - 1> Migrations{
    AddSchemeClass, AddCommentsAndSchool, AddTransferred};

QString SheetName(SheetKind kind)
{
    return kind == SheetKind::Weighted ? QStringLiteral("weighted")
           : kind == SheetKind::Quick  ? QStringLiteral("quick")
                                       : QStringLiteral("scheme");
}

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

// Messages. Failure() builds every message about a step that failed: what we were doing, the
// file, and what went wrong (SQLite's own text for an SQL step).

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString Failure(const QString &doing, const QString &path, const QString &detail)
{
    return doing.arg(Shown(path)) + Say(": ", "：") + detail;
}

QString Opening()
{
    return Say("Could not open %1", "無法開啟 %1");
}

QString Creating()
{
    return Say("Could not create %1", "無法建立 %1");
}

QString Saving()
{
    return Say("Could not save the change to %1", "無法將變更存入 %1");
}

QString NotOurs(const QString &path)
{
    return Say("%1 is not a class file", "%1 不是班級檔").arg(Shown(path));
}

QString Locked(const QString &path)
{
    return Say("%1 is open in another window or program", "%1 已在另一個視窗或程式中開啟")
        .arg(Shown(path));
}

QString HeldElsewhere(const QString &path)
{
    return Say("%1 is open in another program", "%1 已在另一個程式中開啟")
        .arg(QFileInfo(path).fileName());
}

QString Newer(const QString &path, int version)
{
    return Say("%1 was made by a newer version of tallyfen (schema %2); this version reads up to "
               "%3",
               "%1 由較新版的 tallyfen 製作（結構版本 %2）；這個版本最多只能讀取 %3")
        .arg(Shown(path))
        .arg(version)
        .arg(ClassFile::SchemaVersion);
}

QString Damaged(const QString &path, const QString &detail)
{
    return Failure(Say("%1 is damaged", "%1 已損壞"), path, detail);
}

QString Unusable(const QString &path, const QString &problem)
{
    return Failure(Say("%1 cannot be used", "%1 無法使用"), path, problem);
}

QString SqliteText(const QSqlError &e)
{
    return e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
}

int SqliteCode(const QSqlError &e)
{
    return e.nativeErrorCode().toInt() & 0xff; // the primary code of an extended one
}

QString OpenFailure(const QString &path, const QSqlError &e)
{
    switch (SqliteCode(e)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Locked(path);
    case SQLITE_NOTADB:
        return NotOurs(path);
    case SQLITE_CORRUPT:
        return Damaged(path, SqliteText(e));
    }
    return Failure(Opening(), path, SqliteText(e));
}

// What the teacher can do about a write SQLite refused, from its last error; empty if nothing
// to say.
QString Advice(sqlite3 *handle)
{
    const int code = handle ? sqlite3_errcode(handle) & 0xff : SQLITE_OK;
    if (code == SQLITE_FULL)
        return Say(". The disk is full: free some space, or save the class elsewhere with Save As",
                   "。磁碟已滿：請清出空間，或用「另存新檔」存到別處");
    if (code == SQLITE_IOERR)
        return Say(". Save the class elsewhere with Save As", "。請用「另存新檔」存到別處");
    return {};
}

// A text quoted in a message, cut short if long.
QString Quoted(const QString &text)
{
    const QString shown = text.size() > 24 ? text.left(24) + u'…' : text;
    return Say("“%1”", "「%1」").arg(shown);
}

// Why a text cannot be stored; empty if it can.
QString TextProblem(const QString &text)
{
    if (text.size() > MaxTextLength)
        return Say("a text of %1 characters is longer than the most, %2",
                   "文字長 %1 個字元，超過上限 %2 個")
            .arg(text.size())
            .arg(MaxTextLength);
    if (!text.isValidUtf16())
        return Say("a text holds a broken character (a lone UTF-16 surrogate)",
                   "文字含有損壞的字元（落單的 UTF-16 代理碼）");
    return {};
}

// A seat's text: a whole number from 1 up, in digits, without leading zeros.
std::optional<int> SeatFromText(const QString &text)
{
    if (text.isEmpty() || text.size() > 10 || text.front() == u'0')
        return std::nullopt;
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
    if (int(s.fields.size()) != shape.fields || int(s.ticks.size()) != shape.ticks)
        return Say("it has %1 field texts and %2 ticks; this sheet has %3 and %4",
                   "有 %1 個欄位文字、%2 個勾選，此成績單應有 %3 個、%4 個")
            .arg(s.fields.size())
            .arg(s.ticks.size())
            .arg(shape.fields)
            .arg(shape.ticks);
    if (s.seat < 1)
        return Say("seat %1 is not a whole number from 1 up", "座號 %1 不是 1 以上的整數")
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
    if (!s.marks.empty() && shape.fields != 0)
        return Say("a sheet's student has no marks", "成績單的學生沒有註記分數");
    for (const auto &[item, text] : s.marks) {
        if (item.isEmpty())
            return Say("a mark needs its item", "分數需要項目");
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
            return Say("the class: ", "班級：") + problem;
    }
    return {};
}

// QSQLITE binds a null QString as SQL NULL; an empty text is stored as ''.
QVariant Text(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

void SetCell(Student &s, int column, const QString &text)
{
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

// A uniquely named connection of its own, removed with it. Every query on it must be gone
// first.
class Connection
{
public:
    Connection()
        : m_name(QStringLiteral("classbook-classfile-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    }
    ~Connection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QSqlDatabase &db() { return m_db; }

    sqlite3 *Handle() const
    {
        const QVariant v = m_db.driver()->handle();
        if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
            return nullptr;
        return *static_cast<sqlite3 *const *>(v.constData());
    }

    // Opens an existing file, for reading and writing or (readOnly) for reading only, and
    // sets up the connection: defensive, no trust in the file's schema, foreign keys on, every
    // commit synced. The locking mode is SQLite's normal one with the write-ahead log's shared
    // index (-shm), so that readers in other processes see a consistent snapshot while the
    // window writes; which program may write is decided by the claim (see Claims below), not
    // by SQLite's locks. immutable: a file on a medium nothing can write (no -wal, -shm).
    bool Open(const QString &path, bool readOnly, bool immutable, QSqlError *error)
    {
        if (!m_db.isValid()) {
            *error = QSqlError(Say("Qt's SQLite driver is missing (Debian package "
                                   "libqt6sql6-sqlite)",
                                   "缺少 Qt 的 SQLite 驅動程式（Debian 套件 libqt6sql6-sqlite）"));
            return false;
        }
        m_db.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
            (immutable  ? QStringLiteral("?mode=ro&immutable=1")
             : readOnly ? QStringLiteral("?mode=ro")
                        : QStringLiteral("?mode=rw")));
        m_db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000") +
            (readOnly || immutable ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        if (!m_db.open()) {
            *error = m_db.lastError();
            return false;
        }
        // Handle() hands the driver's connection to the SQLite this program links: the driver
        // must run that same SQLite, or the handle means something else to it.
        QVariant driverSqlite;
        if (!Run(QStringLiteral("SELECT sqlite_version()"), error, &driverSqlite))
            return false;
        const QString linkedSqlite = QLatin1String(sqlite3_libversion());
        if (driverSqlite.toString() != linkedSqlite) {
            *error = QSqlError(Say("Qt's SQLite driver runs SQLite %1 but this program is built "
                                   "with SQLite %2; install both from the same Debian release",
                                   "Qt 的 SQLite 驅動程式使用 SQLite %1，本程式卻以 SQLite %2 "
                                   "建置；請安裝同一 Debian 版本的兩者")
                                   .arg(driverSqlite.toString(), linkedSqlite));
            return false;
        }
        sqlite3 *handle = Handle();
        int defensive = 0;
        if (!handle ||
            sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK ||
            defensive != 1) {
            *error = QSqlError(
                Say("SQLite's defensive mode is not available", "無法啟用 SQLite 的防護模式"));
            return false;
        }
        for (const char *pragma : {"PRAGMA trusted_schema = OFF", "PRAGMA cell_size_check = ON",
                                   "PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL"})
            if (!Run(QString::fromLatin1(pragma), error))
                return false;
        return true;
    }

    // keep: closing leaves the write-ahead log as it is instead of checkpointing it.
    bool KeepLogOnClose(bool keep)
    {
        sqlite3 *handle = Handle();
        int set = -1;
        return handle &&
               sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, keep ? 1 : 0, &set) ==
                   SQLITE_OK &&
               set == (keep ? 1 : 0);
    }

    // Runs one statement; the first column of its first row, if any, in *value.
    bool Run(const QString &sql, QSqlError *error, QVariant *value = nullptr)
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            *error = q.lastError();
            return false;
        }
        if (value)
            *value = q.next() ? q.value(0) : QVariant();
        return true;
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Rolls back unless Commit() ran and succeeded.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase &db) : m_db(db) {}
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool Begin(QString *detail)
    {
        m_open = m_db.transaction();
        if (!m_open)
            *detail = SqliteText(m_db.lastError());
        return m_open;
    }
    bool Commit(QString *detail)
    {
        if (!m_db.commit()) {
            *detail = SqliteText(m_db.lastError());
            return false;
        }
        m_open = false;
        return true;
    }

private:
    QSqlDatabase &m_db;
    bool m_open = false;
};

// Binds the values in order (if not bound already) and runs a prepared statement, which must
// change exactly one row: an UPDATE or DELETE that finds nothing means the file is not what
// memory holds.
bool Step(QSqlQuery &q, std::initializer_list<QVariant> values, QString *detail)
{
    int i = 0;
    for (const QVariant &v : values)
        q.bindValue(i++, v);
    if (!q.exec()) {
        *detail = SqliteText(q.lastError());
        return false;
    }
    if (q.numRowsAffected() != 1) {
        *detail = Say("the file does not hold that row", "檔案中沒有這一筆資料");
        return false;
    }
    return true;
}

using SchemaObjects = std::map<QString, std::tuple<QString, QString, QString>>;

bool ReadSchema(Connection &c, SchemaObjects *objects, QSqlError *error)
{
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        *error = q.lastError();
        return false;
    }
    while (q.next())
        (*objects)[q.value(1).toString()] = {q.value(0).toString(), q.value(2).toString(),
                                             q.value(3).toString()};
    if (q.lastError().isValid()) {
        *error = q.lastError();
        return false;
    }
    return true;
}

// What sqlite_master holds for a version's schema, made by SQLite itself in memory so that
// the rows it adds (sqlite_sequence, automatic indexes) are counted as it counts them.
bool ExpectedSchema(int version, SheetKind kind, SchemaObjects *objects, QString *detail)
{
    Connection c;
    c.db().setDatabaseName(QStringLiteral(":memory:"));
    QSqlError e;
    bool ok = c.db().open();
    for (const QString &statement : SchemaOf(version, kind))
        ok = ok && c.Run(statement, &e);
    ok = ok && ReadSchema(c, objects, &e);
    if (!ok)
        *detail = SqliteText(e.isValid() ? e : c.db().lastError());
    return ok;
}

// The first 100 bytes of a file (zeros past its end) and its size, read through SQLite's own
// file layer rather than a file of our own: closing any descriptor of a file drops every POSIX
// lock the process holds on it, the lock of a ClassFile open on it included. SQLite's layer
// keeps such a descriptor open while one of its connections holds the file.
int ReadHeader(const QString &path, QByteArray *head, qint64 *size)
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        return SQLITE_ERROR;
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    sqlite3_filename filename = sqlite3_create_filename(
        name.constData(), (name + "-journal").constData(), (name + "-wal").constData(), 0, nullptr);
    auto *file = static_cast<sqlite3_file *>(sqlite3_malloc(vfs->szOsFile));
    int rc = filename && file ? SQLITE_OK : SQLITE_NOMEM;
    if (rc == SQLITE_OK) {
        std::memset(static_cast<void *>(file), 0, vfs->szOsFile);
        int flags = 0;
        rc = vfs->xOpen(vfs, filename, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
        sqlite3_int64 bytes = 0;
        if (rc == SQLITE_OK)
            rc = file->pMethods->xFileSize(file, &bytes);
        head->fill('\0', 100);
        if (rc == SQLITE_OK && bytes > 0) {
            rc = file->pMethods->xRead(file, head->data(), 100, 0);
            if (rc == SQLITE_IOERR_SHORT_READ) // the rest is zeros
                rc = SQLITE_OK;
        }
        *size = bytes;
        if (file->pMethods)
            file->pMethods->xClose(file);
    }
    sqlite3_free(file);
    sqlite3_free_filename(filename);
    return rc;
}

// Flushes a directory, so a file renamed into it stays there after a power cut.
void SyncDirectory(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The claim: which one ClassFile may write a class file. It is an open-file-description
// lock (F_OFD_SETLK) on one byte of the file that SQLite never locks, taken on a descriptor
// kept for it. Unlike a POSIX lock it belongs to that descriptor alone: whatever else the
// process opens and closes (a file dialog's type probe, a thumbnailer, a second ClassFile)
// cannot drop it, and it refuses a second writer in this process as in any other. Every
// writer of ours (a window, an import, a settings change, Create) takes the claim before
// SQLite touches the file; readers never take it, so they never refuse each other nor the
// writer.
//
// SQLite's own locks are POSIX locks, which the process loses when it closes any descriptor
// of the file. So the descriptors kept here are closed only when no ClassFile of this process
// has the file open any more, after its connection has gone, and no other code of ours opens a
// class file: the header is read through SQLite's own file layer, and file dialogs tell a
// class file by its name. Should a component that is not ours still do it, the loss is
// harmless: a writer also holds open-file-description read locks on the bytes SQLite reads
// "another connection is open" from (Guard), so no connection anywhere folds or deletes the
// writer's log or resets its index, and a reader never checkpoints the log nor deletes it
// unless it holds the claim itself at that moment.
constexpr off_t ClaimByte = 0x3FFFFF00; // below SQLite's lock bytes (from 0x40000000)

class Claims
{
public:
    struct Key
    {
        dev_t device;
        ino_t inode;
        friend auto operator<=>(const Key &, const Key &) = default;
    };

    static Claims &Instance()
    {
        static Claims claims;
        return claims;
    }

    // Registers a user of the file (canonical path). write: takes the claim too, waiting up
    // to waitMs for a writer about to finish. On failure *why says what, *held is set if
    // another writer has the file, and nothing is registered.
    enum class Result { Ok, Held, HeldHere, NotWritable, Failed };
    Result Enter(const QString &path, bool write, int waitMs, Key *key, QString *why)
    {
        std::lock_guard lock(m_mutex);
        const QByteArray name = QFile::encodeName(path);
        // A reader's descriptor may write too where the file allows, so that it can take the
        // claim on closing (~ClassFile); it never writes through it.
        int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && !write)
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return write &&
                           (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)
                       ? Result::NotWritable
                       : Result::Failed;
        }
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            Park(fd, {st.st_dev, st.st_ino});
            return Result::Failed;
        }
        *key = {st.st_dev, st.st_ino};
        Entry &entry = m_entries[*key];
        entry.fds.push_back(fd); // from here on closed only with the last user
        if (write) {
            if (entry.claimed)
                return Forget(*key, Result::HeldHere);
            struct flock claim
            {
            };
            claim.l_type = F_WRLCK;
            claim.l_whence = SEEK_SET;
            claim.l_start = ClaimByte;
            claim.l_len = 1;
            for (int waited = 0;; waited += 5) {
                if (::fcntl(fd, F_OFD_SETLK, &claim) == 0)
                    break;
                if ((errno != EAGAIN && errno != EACCES) || waited >= waitMs) {
                    *why = QString::fromLocal8Bit(std::strerror(errno));
                    return Forget(*key, errno == EAGAIN || errno == EACCES ? Result::Held
                                                                           : Result::Failed);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            entry.claimed = true;
            entry.claimFd = fd;
        }
        ++entry.users;
        return Result::Ok;
    }

    // A writer's guard over SQLite's own locks, which this process may lose: shared
    // open-file-description locks on the file's SHARED byte range and on the index's
    // "someone has it open" byte, so that no other connection ever finds itself the last
    // one and folds or deletes the log, nor resets the index under the writer. Released
    // (Unguard) before the writer's connection closes, which then needs those bytes itself.
    bool Guard(const Key &key, const QString &path)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || it->second.claimFd < 0)
            return false;
        Entry &entry = it->second;
        const int shm = ::open(QFile::encodeName(path + QStringLiteral("-shm")).constData(),
                               O_RDWR | O_CLOEXEC);
        if (shm < 0)
            return false;
        entry.fds.push_back(shm); // closed only with the file's last user, like the others
        entry.shmFd = shm;
        return Lock(entry.claimFd, F_RDLCK, SharedFirst, SharedSize) &&
               Lock(shm, F_RDLCK, IndexOpenByte, 1);
    }
    void Unguard(const Key &key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        if (it->second.claimFd >= 0)
            Lock(it->second.claimFd, F_UNLCK, SharedFirst, SharedSize);
        if (it->second.shmFd >= 0)
            Lock(it->second.shmFd, F_UNLCK, IndexOpenByte, 1);
    }

    // Takes the claim for a reader about to close, without waiting; false if a writer has it.
    bool TryClaim(const Key &key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || it->second.claimed)
            return false;
        for (const int fd : it->second.fds) {
            struct flock claim
            {
            };
            claim.l_type = F_WRLCK;
            claim.l_whence = SEEK_SET;
            claim.l_start = ClaimByte;
            claim.l_len = 1;
            if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR &&
                ::fcntl(fd, F_OFD_SETLK, &claim) == 0) {
                it->second.claimed = true;
                it->second.claimFd = fd;
                it->second.readerClaim = true;
                return true;
            }
        }
        return false;
    }

    // Whether the file descriptor kept for the key still names the file at path: false if the
    // file was deleted, renamed or replaced since.
    bool StillAt(const Key &key, const QString &path) const
    {
        struct stat now
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &now) != 0 || now.st_dev != key.device ||
            now.st_ino != key.inode)
            return false;
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(key);
        struct stat held
        {
        };
        return it != m_entries.end() && !it->second.fds.empty() &&
               ::fstat(it->second.fds.front(), &held) == 0 && held.st_nlink > 0;
    }

    // Drops a user; a writer's claim (or a reader's, taken to close) goes with it. The last
    // user's connection is gone by now, so the descriptors may close.
    void Leave(const Key &key, bool writer)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        Entry &entry = it->second;
        if (entry.claimed && (writer || entry.readerClaim)) {
            struct flock release
            {
            };
            release.l_type = F_UNLCK;
            release.l_whence = SEEK_SET;
            release.l_start = ClaimByte;
            release.l_len = 1;
            ::fcntl(entry.claimFd, F_OFD_SETLK, &release);
            entry.claimed = false;
            entry.readerClaim = false;
            entry.claimFd = -1;
        }
        if (--entry.users <= 0) {
            for (const int fd : entry.fds)
                ::close(fd);
            m_entries.erase(it);
        }
    }

private:
    struct Entry
    {
        std::vector<int> fds;
        int users = 0;
        bool claimed = false;
        bool readerClaim = false;
        int claimFd = -1;
        int shmFd = -1;
    };

    // SQLite's lock bytes: the database file's SHARED range, and the byte of its index file
    // that every connection holding the index open keeps a read lock on.
    static constexpr off_t SharedFirst = 0x40000002;
    static constexpr off_t SharedSize = 510;
    static constexpr off_t IndexOpenByte = 128;

    static bool Lock(int fd, short type, off_t start, off_t length)
    {
        struct flock l
        {
        };
        l.l_type = type;
        l.l_whence = SEEK_SET;
        l.l_start = start;
        l.l_len = length;
        return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
    }

    // A descriptor that failed is kept with its file's other users, or closed if there are
    // none (then no connection of ours has the file's locks to lose).
    void Park(int fd, const Key &key)
    {
        const auto it = m_entries.find(key);
        if (it != m_entries.end())
            it->second.fds.push_back(fd);
        else
            ::close(fd);
    }
    Result Forget(const Key &key, Result result)
    {
        const auto it = m_entries.find(key);
        if (it != m_entries.end() && it->second.users == 0) {
            for (const int fd : it->second.fds)
                ::close(fd);
            m_entries.erase(it);
        }
        return result;
    }

    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
};

} // namespace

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
    const int to = int(steps.size()) + 1;
    if (fromVersion < 1 || fromVersion > to) {
        *error = Say("there is no way from schema %1 to schema %2", "無法從結構 %1 更新到結構 %2")
                     .arg(fromVersion)
                     .arg(to);
        return false;
    }
    if (fromVersion == to)
        return true;
    Transaction t(db);
    if (!t.Begin(error))
        return false;
    for (int version = fromVersion; version < to; ++version)
        if (!steps[version - 1](db, error))
            return false;
    QSqlQuery q(db);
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
              setScheme(db), setComment(db), setSchool(db), clearPhrases(db), insertPhrase(db)
        {
            for (int i = 0; i < shape.fields + shape.ticks + 1; ++i)
                setPart.emplace_back(db);
        }
        QSqlQuery insertStudent, setSeat, setNumber, setName, setSetting, setInfo, removeStudent;
        QSqlQuery setMark, clearMark, clearMarks, setScheme;
        QSqlQuery setComment, setSchool, clearPhrases, insertPhrase;
        std::vector<QSqlQuery> setPart; // field0.., tick0.., transferred: FieldColumn(0) on

        bool Prepare(SheetShape shape, QString *detail)
        {
            const QString columns = StudentColumns(shape);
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
                {&setMark, QStringLiteral("INSERT INTO mark (student, item, text) VALUES (?, ?, ?) "
                                          "ON CONFLICT (student, item) DO UPDATE SET text = "
                                          "excluded.text")},
                {&clearMark, QStringLiteral("DELETE FROM mark WHERE student = ? AND item = ?")},
                {&clearMarks, QStringLiteral("DELETE FROM mark WHERE student = ?")},
                {&setScheme, QStringLiteral("UPDATE scheme SET json = ? WHERE id = 1")},
                {&setComment, QStringLiteral("INSERT INTO comment (student, text) VALUES (?, ?) "
                                             "ON CONFLICT (student) DO UPDATE SET text = "
                                             "excluded.text")},
                {&setSchool, QStringLiteral("UPDATE school SET school = ?, teacher = ?, "
                                            "date_style = ? WHERE id = 1")},
                {&clearPhrases, QStringLiteral("DELETE FROM phrase")},
                {&insertPhrase, QStringLiteral("INSERT INTO phrase (idx, text) VALUES (?, ?)")},
            };
            const QStringList names = columns.split(QStringLiteral(", "));
            for (size_t i = 0; i < setPart.size(); ++i)
                all.emplace_back(&setPart[i],
                                 QStringLiteral("UPDATE student SET %1 = ? WHERE id = ?")
                                     .arg(names[FieldColumn(int(i))]));
            for (const auto &[query, sql] : all) {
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
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(1000);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] { SyncLog(false); });
}

void ClassFile::SyncLog(bool wait)
{
    m_syncTimer.stop();
    if (m_syncing.valid())
        m_syncing.wait();
    if (!m_unsynced)
        return;
    m_unsynced = false;
    // fsync on a descriptor of our own flushes what SQLite wrote through its own.
    const char *file = sqlite3_db_filename(m_store->connection.Handle(), "main");
    if (!file || !*file)
        return;
    const QByteArray log = QByteArray(file) + "-wal";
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

ClassFile::~ClassFile()
{
    // Closing may leave the log as it is: whatever it holds reaches the disk first.
    SyncLog(true);
    if (m_store && m_store->hold.entered && m_store->hold.writer)
        Claims::Instance().Unguard(m_store->hold.key);
    // A reader folds the log into the file and removes it only when it holds the claim, so no
    // writer is there to lose its log; SQLite itself does it only if no other connection is
    // open. Otherwise the log is left as it is.
    if (m_store && m_store->hold.entered && !m_store->hold.writer && !m_store->sqliteReadOnly &&
        m_loaded && Claims::Instance().TryClaim(m_store->hold.key))
        m_store->connection.KeepLogOnClose(false);
}

std::unique_ptr<ClassFile> ClassFile::Open(const QString &path, QString *error, Access access,
                                           bool *held)
{
    if (held)
        *held = false;
    const QFileInfo about(path);
    if (!about.exists()) {
        *error = Say("%1 does not exist", "找不到 %1").arg(Shown(path));
        return nullptr;
    }
    if (about.isDir()) {
        *error =
            Say("%1 is a folder, not a class file", "%1 是資料夾，不是班級檔").arg(Shown(path));
        return nullptr;
    }
    // A link opens the file it points to; its log and index sit beside that file.
    const QString target = about.canonicalFilePath();

    // The header first, read as plain bytes: a file from another program or a newer version
    // is refused before any SQLite connection has touched it (even a read-only one leaves
    // -wal and -shm files beside a file in WAL mode). The connection's own reading below
    // decides again, since a write-ahead log may hold a newer header than the file.
    if (!about.isReadable()) {
        *error = Failure(Opening(), path, Say("it may not be read", "沒有讀取權限"));
        return nullptr;
    }
    QByteArray head;
    qint64 size = 0;
    if (const int rc = ReadHeader(target, &head, &size); rc != SQLITE_OK) {
        *error = Failure(Opening(), path, QString::fromUtf8(sqlite3_errstr(rc)));
        return nullptr;
    }
    if (size == 0) {
        *error = Say("%1 is empty; it is not a class file", "%1 是空的檔案，不是班級檔")
                     .arg(Shown(path));
        return nullptr;
    }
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
    const bool hadLog = QFileInfo::exists(target + QStringLiteral("-wal"));
    const bool folderWritable = QFileInfo(folder).isWritable() &&
                                ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    bool writer = access != Access::Read;
    if (writer) {
        const Claims::Result r = folderWritable || hadLog
                                     ? claims.Enter(target, true, 1000, &store->hold.key, &why)
                                     : Claims::Result::NotWritable;
        if (r == Claims::Result::Held || r == Claims::Result::HeldHere) {
            if (held)
                *held = true;
            *error = access == Access::WriteOrRead && r == Claims::Result::Held
                         ? HeldElsewhere(path)
                         : Locked(path);
            return nullptr;
        }
        if (r == Claims::Result::NotWritable) {
            readOnlyReason = folderWritable
                                 ? Say("the file may only be read", "這個檔案只能讀取")
                                 : Say("its folder may only be read", "檔案所在的資料夾只能讀取");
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
    if (!writer && claims.Enter(target, false, 0, &store->hold.key, &why) != Claims::Result::Ok) {
        *error = Failure(Opening(), path, why);
        return nullptr;
    }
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
            Say("SQLite cannot be told to leave the log alone", "無法讓 SQLite 保留日誌原樣"));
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
    const auto checkSchema = [&](int ofVersion) {
        SchemaObjects found;
        if (!ReadSchema(c, &found, &e)) {
            *error = OpenFailure(path, e);
            return false;
        }
        bool oursAllThere = false;
        for (const SheetKind kind : {SheetKind::Weighted, SheetKind::Quick, SheetKind::Scheme}) {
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
            oursAllThere =
                oursAllThere || std::all_of(expected.begin(), expected.end(), [&](const auto &o) {
                    const auto it = found.find(o.first);
                    return it != found.end() && it->second == o.second;
                });
        }
        *error = oursAllThere ? Say("%1 holds tables or triggers that are not a class file's",
                                    "%1 含有不屬於班級檔的資料表或觸發程序")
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
        while (q.next() && problems.size() < 3)
            problems << q.value(0).toString();
        if (problems == QStringList{QStringLiteral("ok")})
            return true;
        *error = Damaged(path, problems.join(u"; "));
        return false;
    };
    const auto keepLog = [&] {
        if (!writer)
            return true;
        if (!c.Run(QStringLiteral("PRAGMA journal_mode = WAL"), &e, &value)) {
            *error = OpenFailure(path, e);
            return false;
        }
        if (value.toString().compare(u"wal", Qt::CaseInsensitive) == 0)
            return true;
        *error = Failure(Opening(), path,
                         Say("the file cannot keep a write-ahead log (journal mode %1)",
                             "檔案無法使用預寫式日誌（日誌模式 %1）")
                             .arg(value.toString()));
        return false;
    };
    // An older file is checked whole before it is brought up to date. A current one is read
    // first and checked after: the reading names the student whose row is wrong, where the
    // quick check (which also tests CHECK constraints) would only name the table.
    if (version < SchemaVersion) {
        if (!writer) {
            *error = Failure(Opening(), path,
                             Say("it was made by an older version; open it once in the window "
                                 "where it may be written",
                                 "由較舊版製作；請先在可寫入的地方用視窗開啟一次"));
            return nullptr;
        }
        if (!quickCheck() || !keepLog())
            return nullptr;
        if (!RunMigrations(c.db(), version, Migrations, &detail)) {
            *error = Failure(Say("Could not bring %1 up to this version's schema",
                                 "無法將 %1 更新為此版本的結構"),
                             path, detail);
            return nullptr;
        }
        if (!checkSchema(SchemaVersion))
            return nullptr;
    }

    std::unique_ptr<ClassFile> file(new ClassFile(path, std::move(store)));
    if (!file->Load(*tablesSheet, error) ||
        (version == SchemaVersion && (!quickCheck() || !keepLog())))
        return nullptr;
    file->m_readOnlyReason = readOnlyReason;
    file->m_writer = writer;
    if (!writer) {
        if (!c.Run(QStringLiteral("COMMIT"), &e)) {
            *error = OpenFailure(path, e);
            return nullptr;
        }
        file->m_loaded = true;
        return file;
    }
    auto &statements = file->m_store->statements.emplace(c.db(), file->m_shape);
    if (!statements.Prepare(file->m_shape, &detail)) {
        *error = Failure(Opening(), path, detail);
        return nullptr;
    }
    if (!c.KeepLogOnClose(false)) {
        *error = Failure(Opening(), path,
                         Say("SQLite cannot be told to fold the log in on closing",
                             "無法讓 SQLite 在關閉時併入日誌"));
        return nullptr;
    }
    // Guarded from here on: everything that needs SQLite's exclusive locks has run.
    if (!claims.Guard(file->m_store->hold.key, target)) {
        *error =
            Failure(Opening(), path, Say("the log's index cannot be locked", "無法鎖定日誌的索引"));
        return nullptr;
    }
    file->m_loaded = true;
    return file;
}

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
                    return unusable(Say("the class is not held as texts", "班級資料不是文字"));
            m_info = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
            sheet = SheetFromName(q.value(3).toString());
            if (!sheet)
                return unusable(Say("its sheet kind %1 is unknown", "成績單種類 %1 無法辨識")
                                    .arg(Quoted(q.value(3).toString())));
        }
        if (!finished(q))
            return false;
        if (rows != 1)
            return unusable(
                Say("it holds %1 classes, not one", "它有 %1 個班級，而不是一個").arg(rows));
        if (*sheet != tablesSheet)
            return unusable(
                Say("its sheet kind %1 does not match its tables", "成績單種類 %1 與資料表不符")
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
            if (!isInteger(q.value(0)) || q.value(0).toLongLong() != qint64(m_settings.size()) ||
                !isText(q.value(1)))
                return unusable(
                    Say("its settings do not match its sheet's %1", "設定與成績單的 %1 項不符")
                        .arg(m_shape.settings));
            m_settings.push_back(q.value(1).toString());
            if (const QString problem = TextProblem(m_settings.back()); !problem.isEmpty())
                return unusable(Say("setting %1: ", "第 %1 項設定：").arg(m_settings.size() - 1) +
                                problem);
        }
        if (!finished(q))
            return false;
        if (int(m_settings.size()) != m_shape.settings)
            return unusable(
                Say("its settings do not match its sheet's %1", "設定與成績單的 %1 項不符")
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
                    return unusable(Say("the school is not held as texts", "學校資料不是文字"));
            const QString style = q.value(2).toString();
            if (style != u"roc" && style != u"western")
                return unusable(
                    Say("its date style %1 is unknown", "日期格式 %1 無法辨識").arg(Quoted(style)));
            m_school = {q.value(0).toString(), q.value(1).toString(),
                        style == u"roc" ? DateStyle::Roc : DateStyle::Western};
            for (const QString *text : {&m_school.school, &m_school.teacher})
                if (const QString problem = TextProblem(*text); !problem.isEmpty())
                    return unusable(Say("the school: ", "學校：") + problem);
        }
        if (!finished(q))
            return false;
        if (rows != 1)
            return unusable(
                Say("it holds %1 schools, not one", "它有 %1 筆學校資料，而不是一筆").arg(rows));
    }

    {
        QSqlQuery q(db);
        if (!query("SELECT idx, text FROM phrase ORDER BY idx", &q))
            return false;
        m_phrases.clear();
        while (q.next()) {
            if (!isInteger(q.value(0)) || q.value(0).toLongLong() != qint64(m_phrases.size()) ||
                !isText(q.value(1)) || int(m_phrases.size()) == MaxPhrases)
                return unusable(Say("its phrase list is not numbered 0 to at most %1",
                                    "常用評語的編號不是 0 到最多 %1")
                                    .arg(MaxPhrases - 1));
            m_phrases.push_back(q.value(1).toString());
            if (const QString problem = TextProblem(m_phrases.back()); !problem.isEmpty())
                return unusable(Say("phrase %1: ", "第 %1 則常用評語：").arg(m_phrases.size()) +
                                problem);
        }
        if (!finished(q))
            return false;
    }

    const auto studentProblem = [&](const QVariant &seat, StudentId id, const QString &problem) {
        return unusable(Say("the student at seat %1 (id %2): ", "座號 %1 的學生（編號 %2）：")
                            .arg(seat.toString())
                            .arg(id) +
                        problem);
    };
    {
        QSqlQuery q(db);
        const QByteArray sql = QStringLiteral("SELECT id, %1 FROM student ORDER BY id")
                                   .arg(StudentColumns(m_shape))
                                   .toUtf8();
        if (!query(sql.constData(), &q))
            return false;
        m_students.clear();
        // Columns: id, then a student's cells, each one place after its column number.
        const int firstTick = 1 + TickColumn(m_shape, 0);
        while (q.next()) {
            const QVariant seat = q.value(1);
            const StudentId id = q.value(0).toLongLong();
            if (!isInteger(q.value(0)) || id < 1)
                return studentProblem(seat, id, Say("its id is not above 0", "編號不大於 0"));
            if (!isInteger(seat) || seat.toLongLong() < 1 || seat.toLongLong() > INT_MAX)
                return studentProblem(
                    seat, id,
                    Say("the seat is not a whole number from 1 up", "座號不是 1 以上的整數"));
            Student &s = m_students.emplace_back();
            s.id = id;
            s.seat = int(seat.toLongLong());
            s.fields.reserve(m_shape.fields);
            s.ticks.reserve(m_shape.ticks);
            for (int i = 1 + NumberColumn; i < firstTick; ++i) {
                const QVariant v = q.value(i);
                if (!isText(v))
                    return studentProblem(
                        seat, id, Say("column %1 is not a text", "第 %1 欄不是文字").arg(i - 1));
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
                        Say("tick %1 is %2, not 0 or 1", "第 %1 個勾選是 %2，不是 0 或 1")
                            .arg(i)
                            .arg(v.toString()));
                s.ticks.push_back(v.toLongLong() == 1);
            }
            const QVariant transferred = q.value(1 + TransferredColumn(m_shape));
            if (!isInteger(transferred) ||
                (transferred.toLongLong() != 0 && transferred.toLongLong() != 1))
                return studentProblem(seat, id,
                                      Say("轉出 is %1, not 0 or 1", "轉出是 %1，不是 0 或 1")
                                          .arg(transferred.toString()));
            s.transferred = transferred.toLongLong() == 1;
        }
        if (!finished(q))
            return false;
    }

    // A scheme class holds its scheme and its marks; a sheet class neither.
    m_scheme.reset();
    {
        QSqlQuery q(db);
        if (!query("SELECT json FROM scheme", &q))
            return false;
        int rows = 0;
        while (q.next()) {
            if (++rows > 1 || !isText(q.value(0)))
                break;
            QString problem;
            m_scheme = scheme::SchemeFromJson(q.value(0).toString().toUtf8(),
                                              Say("its grading scheme", "成績計算方式"), &problem);
            if (!m_scheme)
                return unusable(problem);
        }
        if (!finished(q))
            return false;
        if (rows != (m_info.sheet == SheetKind::Scheme ? 1 : 0) || (rows == 1 && !m_scheme))
            return unusable(m_info.sheet == SheetKind::Scheme
                                ? Say("it holds %1 grading schemes, not one",
                                      "它有 %1 個成績計算方式，而不是一個")
                                      .arg(rows)
                                : Say("a sheet's class holds a grading scheme",
                                      "成績單班級不應有成績計算方式"));
    }
    {
        QSqlQuery q(db);
        if (!query("SELECT student, item, text FROM mark ORDER BY student", &q))
            return false;
        while (q.next()) {
            const StudentId id = q.value(0).toLongLong();
            const int at = indexOf(id);
            if (m_info.sheet != SheetKind::Scheme)
                return unusable(Say("a sheet's class holds marks", "成績單班級不應有註記分數"));
            if (at < 0 || !isText(q.value(1)) || !isText(q.value(2)) ||
                q.value(1).toString().isEmpty() || q.value(2).toString().isEmpty())
                return unusable(Say("a mark of student id %1 is not a student's item and text",
                                    "編號 %1 的學生有一筆分數不是項目與文字")
                                    .arg(id));
            const QString text = q.value(2).toString();
            if (const QString problem = TextProblem(text); !problem.isEmpty())
                return studentProblem(QVariant(m_students[size_t(at)].seat), id, problem);
            m_students[size_t(at)].marks[q.value(1).toString()] = text;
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
            Student *s = isInteger(q.value(0)) ? Find(id) : nullptr;
            if (!s || !isText(q.value(1)))
                return unusable(Say("a comment belongs to no student of the class",
                                    "有一則評語不屬於班上任何學生"));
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
        m_lastGiven = q.next() ? q.value(0).toLongLong() : 0;
        if (!finished(q))
            return false;
        if (!m_students.empty())
            m_lastGiven = std::max(m_lastGiven, m_students.back().id);
    }
    return true;
}

std::unique_ptr<ClassFile> ClassFile::Create(const QString &path, const ClassInfo &info,
                                             const std::vector<QString> &settings, QString *error,
                                             const scheme::Scheme *scheme)
{
    const QFileInfo about(path);
    if (about.exists() || about.isSymLink()) {
        *error = Say("%1 already exists", "%1 已經存在").arg(Shown(path));
        return nullptr;
    }
    const SheetShape shape = ShapeOf(info.sheet);
    QString problem = InfoProblem(info);
    if (int(settings.size()) != shape.settings)
        problem = Say("this sheet has %1 settings, not %2", "此成績單有 %1 項設定，而不是 %2 項")
                      .arg(shape.settings)
                      .arg(settings.size());
    for (size_t i = 0; i < settings.size() && problem.isEmpty(); ++i)
        if (const QString p = TextProblem(settings[i]); !p.isEmpty())
            problem = Say("setting %1: ", "第 %1 項設定：").arg(i) + p;
    if (problem.isEmpty() && (info.sheet == SheetKind::Scheme) != (scheme != nullptr))
        problem = scheme
                      ? Say("a sheet's class takes no grading scheme", "成績單班級不用成績計算方式")
                      : Say("a scheme class needs its grading scheme", "需要成績計算方式");
    if (problem.isEmpty() && scheme)
        scheme::Compile(*scheme, &problem);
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
    temporary.close();
    const QString made = temporary.fileName();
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
        if (scheme && (!q.prepare(QStringLiteral("INSERT INTO scheme (id, json) VALUES (1, ?)")) ||
                       !Step(q, {QString::fromUtf8(scheme::SchemeToJson(*scheme))}, &detail)))
            return failed(q.lastError().isValid() ? SqliteText(q.lastError()) : detail);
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
        if (!c.Run(QStringLiteral("PRAGMA journal_mode = WAL"), &e, &mode))
            return failed(SqliteText(e));
        if (mode.toString().compare(u"wal", Qt::CaseInsensitive) != 0)
            return failed(Say("the file cannot keep a write-ahead log (journal mode %1)",
                              "檔案無法使用預寫式日誌（日誌模式 %1）")
                              .arg(mode.toString()));
    }
    // Closing checkpointed the log into the file and removed it; the file is complete alone.
    if (QFile::exists(made + QStringLiteral("-wal"))) {
        *error =
            Failure(Creating(), path,
                    Say("SQLite left its log beside the new file", "SQLite 在新檔案旁留下了日誌"));
        return nullptr;
    }
    QFile moved(made);
    if (!moved.rename(path)) {
        *error = QFileInfo::exists(path) ? Say("%1 already exists", "%1 已經存在").arg(Shown(path))
                                         : Failure(Creating(), path, moved.errorString());
        return nullptr;
    }
    temporary.setAutoRemove(false);
    sidecars.keep = true;
    SyncDirectory(about.absolutePath());

    std::unique_ptr<ClassFile> file = Open(path, error);
    if (!file)
        QFile::remove(path);
    return file;
}

QString ClassFile::readOnlyRefusal() const
{
    return Failure(Saving(), m_path,
                   m_readOnlyReason.isEmpty()
                       ? Say("it is open for reading only", "這個檔案以唯讀方式開啟")
                       : m_readOnlyReason);
}

bool ClassFile::stillThere() const
{
    return Claims::Instance().StillAt(m_store->hold.key, QFileInfo(m_path).canonicalFilePath());
}

QString ClassFile::Gone(const QString &path)
{
    return Say("%1 was deleted, moved or replaced while open; nothing more is written to it. "
               "Save the class elsewhere with Save As",
               "%1 在開啟時被刪除、移走或換掉了，不會再寫入它；請用「另存新檔」把班級存到別處")
        .arg(Shown(path));
}

const Student *ClassFile::student(StudentId id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_students[i];
}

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

QString ClassFile::CellWhere(StudentId id, int column) const
{
    // The student and the column as the roster shows them: "3 號 王小明，「座號」：".
    const Student *s = student(id);
    const QString header = CellHeader(m_info.sheet, column);
    if (!s)
        return Say("a student back in the class, %1: ", "復原的學生，「%1」：").arg(header);
    if (s->name.isEmpty())
        return Say("seat %1, %2: ", "%1 號，「%2」：").arg(s->seat).arg(header);
    return Say("seat %1 %2, %3: ", "%1 號 %2，「%3」：").arg(s->seat).arg(s->name, header);
}

bool ClassFile::Check(const Batch &batch, QString *error) const
{
    const auto fail = [&](const QString &problem) {
        *error = Failure(Saving(), m_path, problem);
        return false;
    };
    std::set<StudentId> back; // ids inserted again by this batch
    for (size_t i = 0; i < batch.inserts.size(); ++i) {
        const Student &s = batch.inserts[i];
        if (s.id < 0 || s.id > m_lastGiven)
            return fail(
                Say("student id %1 was never given out by this file", "此檔案從未給出學生編號 %1")
                    .arg(s.id));
        if (s.id != 0 && (indexOf(s.id) >= 0 || !back.insert(s.id).second))
            return fail(Say("student id %1 is already in this class", "編號 %1 的學生已在這個班級")
                            .arg(s.id));
        if (const QString problem = StudentProblem(s, m_shape); !problem.isEmpty())
            return fail(
                (s.id ? Say("the student back with id %1: ", "以編號 %1 復原的學生：").arg(s.id)
                      : Say("new student %1: ", "第 %1 位新學生：").arg(i + 1)) +
                problem);
    }
    const auto held = [&](StudentId id) { return indexOf(id) >= 0 || back.count(id) > 0; };
    const int columns = ColumnCount(m_shape);
    for (const Batch::CellEdit &edit : batch.cells) {
        if (!held(edit.student))
            return fail(Say("student id %1 is not in this class", "編號 %1 的學生不在這個班級")
                            .arg(edit.student));
        if (edit.column < 0 || edit.column > columns) // the comment is one past
            return fail(Say("column %1 is not one of this sheet's columns (0 to %2)",
                            "第 %1 欄不是此成績單的欄位（0 到 %2）")
                            .arg(edit.column)
                            .arg(columns));
        const QString where = CellWhere(edit.student, edit.column);
        if (edit.column == SeatColumn) {
            if (!SeatFromText(edit.text))
                return fail(where + Say("a seat is a whole number from 1 up, not %1",
                                        "座號須為 1 以上的整數，不能是%1")
                                        .arg(Quoted(edit.text)));
        } else if (edit.column >= TickColumn(m_shape, 0) && edit.column < CommentColumn(m_shape)) {
            if (edit.text != u"0" && edit.text != u"1")
                return fail(where +
                            Say("a tick is “1” or “0”, not %1", "勾選只能是「1」或「0」，不能是%1")
                                .arg(Quoted(edit.text)));
        } else if (const QString problem = TextProblem(edit.text); !problem.isEmpty()) {
            return fail(where + problem);
        }
    }
    if (batch.school)
        for (const QString *text : {&batch.school->school, &batch.school->teacher})
            if (const QString problem = TextProblem(*text); !problem.isEmpty())
                return fail(Say("the school: ", "學校：") + problem);
    if (batch.phrases) {
        if (int(batch.phrases->size()) > MaxPhrases)
            return fail(Say("a phrase list holds at most %1 phrases, not %2",
                            "常用評語最多 %1 則，不能有 %2 則")
                            .arg(MaxPhrases)
                            .arg(batch.phrases->size()));
        for (size_t i = 0; i < batch.phrases->size(); ++i)
            if (const QString problem = TextProblem((*batch.phrases)[i]); !problem.isEmpty())
                return fail(Say("phrase %1: ", "第 %1 則常用評語：").arg(i + 1) + problem);
    }
    for (const auto &[index, text] : batch.settings) {
        if (index < 0 || index >= int(m_settings.size()))
            return fail(Say("setting %1 is not one of this sheet's %2 settings",
                            "第 %1 項設定不在此成績單的 %2 項設定內")
                            .arg(index)
                            .arg(m_settings.size()));
        if (const QString problem = TextProblem(text); !problem.isEmpty())
            return fail(Say("setting %1: ", "第 %1 項設定：").arg(index) + problem);
    }
    if ((!batch.marks.empty() || batch.scheme) && m_info.sheet != SheetKind::Scheme)
        return fail(Say("a sheet's class has no grading scheme and no marks",
                        "成績單班級沒有成績計算方式，也沒有註記分數"));
    for (const Batch::MarkEdit &edit : batch.marks) {
        if (!held(edit.student))
            return fail(Say("student id %1 is not in this class", "編號 %1 的學生不在這個班級")
                            .arg(edit.student));
        const QString where = Say("student id %1, item %2: ", "編號 %1 的學生，項目 %2：")
                                  .arg(edit.student)
                                  .arg(Quoted(edit.item));
        if (edit.item.isEmpty())
            return fail(where + Say("a mark needs its item", "分數需要項目"));
        for (const QString *text : {&edit.item, &edit.text})
            if (const QString problem = TextProblem(*text); !problem.isEmpty())
                return fail(where + problem);
    }
    if (batch.scheme) {
        QString problem;
        if (!scheme::Compile(*batch.scheme, &problem))
            return fail(problem);
        if (const QString p = TextProblem(batch.scheme->name); !p.isEmpty())
            return fail(p);
    }
    if (batch.info) {
        if (batch.info->sheet != m_info.sheet)
            return fail(Say("a class's sheet never changes", "班級的成績單種類不能變更"));
        if (const QString problem = InfoProblem(*batch.info); !problem.isEmpty())
            return fail(problem);
    }
    std::set<StudentId> gone;
    for (const StudentId id : batch.removes)
        if (!held(id) || !gone.insert(id).second)
            return fail(
                Say("student id %1 is not in this class", "編號 %1 的學生不在這個班級").arg(id));
    return true;
}

bool ClassFile::Write(const Batch &batch, std::vector<StudentId> *given, QString *error)
{
    Store::Statements &s = *m_store->statements;
    QString detail;
    const auto fail = [&](const QString &doing) {
        *error = Failure(doing, m_path, detail) + Advice(m_store->connection.Handle());
        return false;
    };
    Transaction t(m_store->connection.db());
    if (!t.Begin(&detail))
        return fail(Saving());

    for (const Student &st : batch.inserts) {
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
            return fail(Say("Could not add a student to %1", "無法在 %1 新增學生"));
        given->push_back(st.id ? st.id : s.insertStudent.lastInsertId().toLongLong());
        for (const auto &[item, text] : st.marks)
            if (!text.isEmpty() && !Step(s.setMark, {given->back(), item, Text(text)}, &detail))
                return fail(Say("Could not add a student to %1", "無法在 %1 新增學生"));
        if (!st.comment.isEmpty() &&
            !Step(s.setComment, {given->back(), Text(st.comment)}, &detail))
            return fail(Say("Could not add a student to %1", "無法在 %1 新增學生"));
    }

    const int firstTick = TickColumn(m_shape, 0);
    for (const Batch::CellEdit &edit : batch.cells) {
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
            return fail(Say("Could not change a student in %1", "無法變更 %1 中的學生"));
    }

    for (const Batch::MarkEdit &edit : batch.marks) {
        bool ok;
        if (edit.text.isEmpty()) {
            s.clearMark.bindValue(0, edit.student);
            s.clearMark.bindValue(1, edit.item);
            ok = s.clearMark.exec(); // there may be no mark to remove
            if (!ok)
                detail = SqliteText(s.clearMark.lastError());
        } else {
            ok = Step(s.setMark, {edit.student, edit.item, Text(edit.text)}, &detail);
        }
        if (!ok)
            return fail(Say("Could not change a student in %1", "無法變更 %1 中的學生"));
    }

    for (const auto &[index, text] : batch.settings)
        if (!Step(s.setSetting, {Text(text), index}, &detail))
            return fail(Say("Could not change a setting in %1", "無法變更 %1 的設定"));
    if (batch.info &&
        !Step(s.setInfo,
              {Text(batch.info->name), Text(batch.info->schoolYear), Text(batch.info->term)},
              &detail))
        return fail(Say("Could not change the class in %1", "無法變更 %1 的班級資料"));
    if (batch.scheme &&
        !Step(s.setScheme, {QString::fromUtf8(scheme::SchemeToJson(*batch.scheme))}, &detail))
        return fail(Say("Could not change the grading scheme in %1", "無法變更 %1 的成績計算方式"));
    if (batch.school &&
        !Step(s.setSchool,
              {Text(batch.school->school), Text(batch.school->teacher),
               batch.school->dateStyle == DateStyle::Roc ? QStringLiteral("roc")
                                                         : QStringLiteral("western")},
              &detail))
        return fail(Say("Could not change the school in %1", "無法變更 %1 的學校資料"));
    if (batch.phrases) {
        if (!s.clearPhrases.exec()) {
            detail = SqliteText(s.clearPhrases.lastError());
            return fail(Say("Could not change the phrase list in %1", "無法變更 %1 的常用評語"));
        }
        for (size_t i = 0; i < batch.phrases->size(); ++i)
            if (!Step(s.insertPhrase, {qint64(i), Text((*batch.phrases)[i])}, &detail))
                return fail(
                    Say("Could not change the phrase list in %1", "無法變更 %1 的常用評語"));
    }

    for (const StudentId id : batch.removes) {
        s.clearMarks.bindValue(0, id);
        if (!s.clearMarks.exec()) {
            detail = SqliteText(s.clearMarks.lastError());
            return fail(Say("Could not remove a student from %1", "無法從 %1 移除學生"));
        }
        if (!Step(s.removeStudent, {id}, &detail))
            return fail(Say("Could not remove a student from %1", "無法從 %1 移除學生"));
    }

    if (!t.Commit(&detail))
        return fail(Saving());
    m_unsynced = true;
    if (!m_syncTimer.isActive() && QCoreApplication::instance())
        m_syncTimer.start();
    return true;
}

bool ClassFile::apply(const Batch &batch, Batch *inverse, QString *error)
{
    if (batch.empty()) {
        if (inverse)
            *inverse = {};
        return true;
    }
    if (!m_writer) {
        *error = readOnlyRefusal();
        return false;
    }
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
            undo.inserts.push_back(*student(id)); // as it was, before this batch's cell edits
            changes.removed.push_back(id);
        }
    std::set<std::pair<StudentId, int>> seen;
    for (const Batch::CellEdit &edit : batch.cells) {
        if (back.count(edit.student) || removed.count(edit.student) ||
            !seen.insert({edit.student, edit.column}).second)
            continue;
        undo.cells.push_back(
            {edit.student, edit.column, CellText(*student(edit.student), edit.column)});
        changes.changed.emplace_back(edit.student, edit.column);
    }
    std::set<std::pair<StudentId, QString>> seenMarks;
    for (const Batch::MarkEdit &edit : batch.marks) {
        if (back.count(edit.student) || removed.count(edit.student) ||
            !seenMarks.insert({edit.student, edit.item}).second)
            continue;
        const std::map<QString, QString> &marks = student(edit.student)->marks;
        const auto it = marks.find(edit.item);
        undo.marks.push_back({edit.student, edit.item, it == marks.end() ? QString() : it->second});
        changes.marksChanged.emplace_back(edit.student, edit.item);
    }
    if (batch.scheme) {
        undo.scheme = m_scheme;
        changes.schemeChanged = true;
    }
    std::set<int> seenSettings;
    for (const auto &[index, text] : batch.settings)
        if (seenSettings.insert(index).second)
            undo.settings.emplace_back(index, m_settings[index]);
    if (batch.info)
        undo.info = m_info;
    if (batch.school)
        undo.school = m_school;
    if (batch.phrases)
        undo.phrases = m_phrases;
    changes.settingsChanged = !batch.settings.empty();
    changes.infoChanged = batch.info.has_value();
    changes.schoolChanged = batch.school.has_value();
    changes.phrasesChanged = batch.phrases.has_value();
    std::sort(changes.removed.begin(), changes.removed.end());
    std::vector<Student> incoming = batch.inserts;
    for (Student &s : incoming)
        std::erase_if(s.marks, [](const auto &mark) { return mark.second.isEmpty(); });
    undo.removes.reserve(incoming.size());
    changes.inserted.reserve(incoming.size());
    m_students.reserve(m_students.size() + incoming.size());

    std::vector<StudentId> given;
    given.reserve(incoming.size());
    if (!Write(batch, &given, error))
        return false;

    for (size_t i = 0; i < incoming.size(); ++i) {
        incoming[i].id = given[i];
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
        if (!std::is_sorted(middle, m_students.end(), ById))
            std::sort(middle, m_students.end(), ById);
        if (before > 0 && middle->id < (middle - 1)->id)
            std::inplace_merge(m_students.begin(), middle, m_students.end(), ById);
    }
    for (const Batch::CellEdit &edit : batch.cells)
        SetCell(*Find(edit.student), edit.column, edit.text);
    for (const Batch::MarkEdit &edit : batch.marks) {
        std::map<QString, QString> &marks = Find(edit.student)->marks;
        if (edit.text.isEmpty())
            marks.erase(edit.item);
        else
            marks[edit.item] = edit.text;
    }
    if (batch.scheme)
        m_scheme = batch.scheme;
    for (const auto &[index, text] : batch.settings)
        m_settings[index] = text;
    if (batch.info)
        m_info = *batch.info;
    if (batch.school)
        m_school = *batch.school;
    if (batch.phrases)
        m_phrases = *batch.phrases;
    if (!removed.empty())
        std::erase_if(m_students, [&](const Student &s) { return removed.count(s.id) > 0; });
    m_lastGiven = std::max(
        m_lastGiven, given.empty() ? StudentId(0) : *std::max_element(given.begin(), given.end()));

    if (inverse)
        *inverse = std::move(undo);
    emit Changed(changes);
    return true;
}

} // namespace classbook
