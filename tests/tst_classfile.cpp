// SPDX-License-Identifier: MIT
// The class file: what it keeps, what it refuses, and what survives a second program and a
// killed one. The soak checks every apply's inverse against a snapshot and every state against
// a fresh Open of the file. CLASSFILE_SEED sets the seed of the random tests; CLASSFILE_TIMINGS=1
// runs the timings instead of skipping them.

#include "classbook/classfile.h"
#include "classbook/messages.h"
#include "tests/classfile_stream.h"
#include "tests/splitmix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <signal.h>
#include <sqlite3.h>

using namespace classbook;

// QTest::addColumn and QFETCH carry values through QMetaType, so a Batch has to be declared to it
// before validation_data can use one as a column. The macro has to stand at global scope.
Q_DECLARE_METATYPE(classbook::Batch)

namespace {

// Base 0 lets the variable be written as decimal, as hex with 0x, or as octal with a leading 0, so
// "010" is 8. Unset or unreadable text leaves ok false and gives the fixed default, which keeps an
// ordinary run repeatable.
quint64 Seed()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("CLASSFILE_SEED").toULongLong(&ok, 0);
    return ok ? seed : 0x5EED2026;
}

ClassInfo Info(SheetKind kind)
{
    return {QStringLiteral("三年一班"), QStringLiteral("115"), QStringLiteral("1"), kind};
}

// One text for each setting the sheet has, counted up from "10": a quick sheet with its 3 settings
// gets "10", "11" and "12". The number must match the sheet, since Create refuses any other.
std::vector<QString> Settings(SheetKind kind)
{
    std::vector<QString> settings;
    for (int i = 0; i < ShapeOf(kind).settings; ++i)
        settings.push_back(QString::number(10 + i));
    return settings;
}

// Texts follow from the seat, so students differ and a mix-up shows: seat 2 gets number "0115002",
// fields "62", "63" and so on, and ticks on at 0, 2, 4. The id is left unset, which makes the
// student a new one to apply.
Student MakeStudent(SheetKind kind, int seat, const QString &name)
{
    const SheetShape shape = ShapeOf(kind);
    Student s;
    s.seat = seat;
    s.number = QStringLiteral("0115%1").arg(seat, 3, 10, QLatin1Char('0'));
    s.name = name;
    for (int i = 0; i < shape.fields; ++i)
        s.fields.push_back(QString::number(60 + seat + i));
    for (int i = 0; i < shape.ticks; ++i)
        s.ticks.push_back((seat + i) % 2 == 0);
    return s;
}

// Holds copies, so a state can still be compared after its ClassFile has been closed. The school's
// details, the phrases and the school copy are not in it; tests that care about those compare them
// on their own.
struct Snapshot
{
    ClassInfo info;
    std::vector<QString> settings;
    std::vector<Student> students;
};

Snapshot Snap(const ClassFile &file)
{
    return {file.info(), file.settings(), file.students()};
}

// The first difference between two states, or empty.
QString Difference(const Snapshot &a, const Snapshot &b)
{
    // The message gives the two class names even when it is the year, the term or the sheet that
    // differs.
    if (a.info.name != b.info.name || a.info.schoolYear != b.info.schoolYear ||
        a.info.term != b.info.term || a.info.sheet != b.info.sheet)
        return QStringLiteral("class %1 vs %2").arg(a.info.name, b.info.name);
    if (a.settings != b.settings)
        return QStringLiteral("settings differ");
    // Sizes are compared first because the loop below uses one index for both lists.
    if (a.students.size() != b.students.size())
        return QStringLiteral("%1 students vs %2").arg(a.students.size()).arg(b.students.size());
    // The shape of one side serves both, as the sheet kinds have been found equal above.
    const SheetShape shape = ShapeOf(a.info.sheet);
    for (size_t i = 0; i < a.students.size(); ++i) {
        const Student &x = a.students[i], &y = b.students[i];
        // Students are matched by position, so the same students in another order count as a
        // difference.
        if (x.id != y.id)
            return QStringLiteral("student %1: id %2 vs %3").arg(i).arg(x.id).arg(y.id);
        // Cells are compared through CellText by column number, so fields and ticks go through one
        // loop. Texts in the message are cut to 40 characters, as one may be 1000 long.
        for (int c = 0; c < ColumnCount(shape); ++c)
            if (CellText(x, c) != CellText(y, c))
                return QStringLiteral("student id %1, column %2: \"%3\" vs \"%4\"")
                    .arg(x.id)
                    .arg(c)
                    .arg(CellText(x, c).left(40), CellText(y, c).left(40));
    }
    return {};
}

// Hidden entries are included so that a leftover temporary file shows, and the order by name lets
// two listings be compared directly.
QStringList Listing(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened gives the same empty result as an empty one. openRefuses relies on
// that for a log that may not exist, and uses Listing to tell the two apart.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs statements on a plain connection of the test's own, as another program would.
// keepLog: close without folding the write-ahead log into the file.
QString RawSql(const QString &path, const QStringList &statements, bool keepLog = false)
{
    QString problem;
    const QString name = QStringLiteral("raw");
    {
        // The inner block makes the connection and its query go out of scope before
        // removeDatabase, which Qt requires; otherwise it warns that the connection is still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            problem = db.lastError().text();
        QSqlQuery q(db);
        // After the first failure the remaining statements are skipped, so the problem returned is
        // the one that came first.
        for (const QString &sql : statements)
            if (problem.isEmpty() && !q.exec(sql))
                problem = sql + QStringLiteral(": ") + q.lastError().text();
        q.finish();
        if (keepLog) {
            // The driver's handle is a QVariant holding a sqlite3 pointer, so constData points at
            // that pointer and needs one more dereference.
            const QVariant h = db.driver()->handle();
            sqlite3_db_config(*static_cast<sqlite3 *const *>(h.constData()),
                              SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        // Replacing the query drops its statement while the connection is still open; SQLite
        // cannot fully close a connection that has statements left.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

// Gives "ok" for a sound file, otherwise the first problem reported or the error text. It uses a
// connection of its own, so callers close their ClassFile first and release its lock.
QString IntegrityCheck(const QString &path)
{
    QString result;
    const QString name = QStringLiteral("integrity");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
            result = q.value(0).toString();
        else
            result = q.lastError().text() + db.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The connection a ClassFile opened, found by its name as the class file makes it.
QSqlDatabase ConnectionOf(const ClassFile &)
{
    // The argument is not looked at: the first connection with the prefix is taken, which is the
    // right one while a single ClassFile is open. The false keeps database() from opening it, and
    // with no match the result is an invalid connection.
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(u"classbook-classfile-"))
            return QSqlDatabase::database(name, false);
    return {};
}

// The English wording; cleanup puts the language back to English after each test, so it can be
// compared exactly.
QString Locked(const QString &path)
{
    return QStringLiteral("%1 is open in another window or program").arg(path);
}

// A small class file: quick sheet, two students (ids 1 and 2, seats 1 and 2).
// What takes a sheet class's file of this version back to version 4: no school copy's table,
// and the scheme and mark tables as version 4 made them, in place of the subject table and the
// mark table by subject.
const QStringList WithoutSubjects{"DROP TABLE school_copy", "DROP TABLE mark", "DROP TABLE subject",
                                  "CREATE TABLE scheme (\n"
                                  "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                                  "    json TEXT NOT NULL\n"
                                  ") STRICT",
                                  "CREATE TABLE mark (\n"
                                  "    student INTEGER NOT NULL REFERENCES student (id),\n"
                                  "    item TEXT NOT NULL,\n"
                                  "    text TEXT NOT NULL,\n"
                                  "    PRIMARY KEY (student, item)\n"
                                  ") STRICT, WITHOUT ROWID"};

// The ClassFile is local and closes on return, so the caller gets a path that is free to open,
// tamper with or copy. QVERIFY cannot be used in a function that returns a value, hence qFatal on
// failure.
QString MakeOurs(const QString &dir)
{
    const QString path = dir + QStringLiteral("/ours.tallyfen");
    QString error;
    auto file = ClassFile::Create(path, Info(SheetKind::Quick), Settings(SheetKind::Quick), &error);
    Batch b;
    b.inserts = {MakeStudent(SheetKind::Quick, 1, QStringLiteral("王小明")),
                 MakeStudent(SheetKind::Quick, 2, QStringLiteral("林美華"))};
    if (!file || !file->apply(b, nullptr, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

// Random texts, with what tends to break storage: empty, Chinese, astral characters, a NUL,
// combining marks, right-to-left, the longest allowed.
QString RandomText(Rng &rng)
{
    static const QString pieces[] = {
        QString(),
        QStringLiteral("王小明"),
        QStringLiteral("85"),
        QStringLiteral("🙂𠀋"),
        QString(QChar(0)) + QStringLiteral("a"),
        QStringLiteral("e\u0301"),
        QStringLiteral("שלום"),
        QStringLiteral(" 前後空白 "),
        QStringLiteral("'; DROP TABLE student; --"),
    };
    // About three texts in a hundred are exactly MaxTextLength long, one Han character repeated.
    // The limit itself has to be accepted; one more character is refused.
    if (rng.Percent(3))
        return QString(MaxTextLength, QChar(0x4E00 + rng.Below(100)));
    QString text;
    // Joins none, one or two pieces, so empty texts are frequent and the result stays far below
    // the limit.
    for (int n = rng.Below(3); n > 0; --n)
        text += pieces[rng.Below(std::size(pieces))];
    return text;
}

// Seats run from 1 to 60 and may repeat, which the class file allows. The order of the draws is
// part of what a seed means: moving one changes each later value for the same seed.
Student RandomStudent(Rng &rng, SheetShape shape)
{
    Student s;
    s.seat = 1 + rng.Below(60);
    s.number = RandomText(rng);
    s.name = RandomText(rng);
    for (int i = 0; i < shape.fields; ++i)
        s.fields.push_back(RandomText(rng));
    for (int i = 0; i < shape.ticks; ++i)
        s.ticks.push_back(rng.Percent(50));
    return s;
}

// A random valid batch over the file as it is: new students, students back under ids the
// file once gave, edits of any column, settings, the class, removals.
Batch RandomBatch(Rng &rng, const ClassFile &file, StudentId lastGiven)
{
    const SheetShape shape = file.shape();
    Batch b;
    // The ids that cells and removals may name: students in the file, plus one brought back below.
    // New students are left out because they have no id until the batch is applied.
    std::vector<StudentId> held;
    for (const Student &s : file.students())
        held.push_back(s.id);
    for (int n = rng.Below(3); n > 0; --n)
        b.inserts.push_back(RandomStudent(rng, shape));
    // Looks upward from a random id for the first one no longer in the file. With lastGiven 5 and
    // a start at 3, where 3 is present and 4 is gone, student 4 comes back. The start may be
    // lastGiven + 1, which finds nothing; with lastGiven 0 that is the only start, and the loop
    // does not run.
    if (rng.Percent(40))
        for (StudentId id = 1 + rng.Below(int(lastGiven) + 1); id <= lastGiven; ++id)
            if (!file.student(id)) {
                Student s = RandomStudent(rng, shape);
                s.id = id;
                b.inserts.push_back(s);
                // Cells and removals of this same batch may now name the returning student, which
                // tests that a batch inserts before it edits and removes.
                held.push_back(id);
                break;
            }
    if (!held.empty())
        for (int n = rng.Below(5); n > 0; --n) {
            // The text has to suit the column or the whole batch would be refused: a whole number
            // from 1 up for the seat, "1" or "0" from the first tick column on, and free text in
            // between.
            const int column = rng.Below(ColumnCount(shape));
            QString text = RandomText(rng);
            if (column == SeatColumn)
                text = QString::number(1 + rng.Below(60));
            else if (column >= TickColumn(shape, 0))
                text = rng.Percent(50) ? QStringLiteral("1") : QStringLiteral("0");
            b.cells.push_back({held[rng.Below(int(held.size()))], column, text});
        }
    for (int n = rng.Below(3); n > 0; --n)
        b.settings.emplace_back(rng.Below(shape.settings), RandomText(rng));
    // The sheet kind is carried over from the file, because a batch that changes it is refused.
    if (rng.Percent(20))
        b.info = ClassInfo{RandomText(rng), RandomText(rng), RandomText(rng), file.info().sheet};
    // With more than 12 students up to three are removed, otherwise at most one, which keeps the
    // class from growing without end over the soak's 150 steps.
    for (int n = rng.Below(held.size() > 12 ? 4 : 2); n > 0 && !held.empty(); --n) {
        const int at = rng.Below(int(held.size()));
        b.removes.push_back(held[at]);
        // Taking the id out of the list keeps one batch from removing the same student twice,
        // which apply refuses.
        held.erase(held.begin() + at);
    }
    return b;
}

// A migration step leaves a table behind as its trace, so the test can read from the file which
// steps ran and whether they were undone.
bool StepTwo(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("CREATE TABLE two (a)")))
        return true;
    *error = q.lastError().text();
    return false;
}

bool StepThree(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("CREATE TABLE three (a)")))
        return true;
    *error = q.lastError().text();
    return false;
}

// Writes nothing of its own; what matters is that the table of the step before it is gone again
// afterwards.
bool StepFails(QSqlDatabase &, QString *error)
{
    *error = QStringLiteral("step failed");
    return false;
}

// What openRefuses puts at the path before opening it. Ours, NewerInLog and Damaged all begin as a
// good file from MakeOurs and are then changed; the others are made from nothing.
enum class Make { Nothing, Folder, TextFile, Empty, ForeignSqlite, Ours, NewerInLog, Damaged };
// How failedApply makes a write fail: on its first statement, on its last, or in the COMMIT after
// all of them.
enum class Breaker { QueryOnly, RefuseRemoval, RefuseCommit };

} // namespace

Q_DECLARE_METATYPE(Make)
Q_DECLARE_METATYPE(Breaker)

class TestClassFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row, also after one that failed. openRefuses changes the
    // language and may return early on a failed check, so the language is put back here and not at
    // its end.
    void cleanup() { SetLanguage(Language::English); }

    void roundTrip_data();
    void roundTrip();
    void createRefuses_data();
    void createRefuses();
    void openRefuses_data();
    void openRefuses();
    void validation_data();
    void validation();
    void inverseSoak_data();
    void inverseSoak();
    void failedApply_data();
    void failedApply();
    void progressAndCancel();
    void secondProcess();
    void killed();
    void powerLoss();
    void migrations_data();
    void migrations();
    void commentsSchoolAndPhrases();
    void fileWithoutCommentsIsBroughtUp();
    void fileWithoutTransferredIsBroughtUp();
    void fileWithoutSchoolCopyIsBroughtUp();
    void timings();
};

void TestClassFile::roundTrip_data()
{
    // The sheet kind travels as an int because it is not declared to QMetaType here; the test
    // casts it back.
    QTest::addColumn<int>("kind");
    QTest::newRow("weighted sheet") << int(SheetKind::Weighted);
    QTest::newRow("quick sheet, with ticks") << int(SheetKind::Quick);
}

// Everything goes in as typed and comes back the same from a fresh Open, under a file name
// that needs escaping in a URI; closing leaves the file alone in its folder.
void TestClassFile::roundTrip()
{
    QFETCH(int, kind);
    const SheetKind sheet = SheetKind(kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("三年一班 #1 100%?.tallyfen"));
    std::vector<QString> settings = Settings(sheet);
    // Full-width digits and the percent sign must come back unchanged, which shows that a setting
    // is kept as text and not read as a number. The last setting is empty, which must survive too.
    settings.front() = QStringLiteral("權重 ３０％");
    settings.back() = QString();
    QString error;
    auto file = ClassFile::Create(path, Info(sheet), settings, &error);
    QVERIFY2(file, qPrintable(error));

    Batch b;
    Student a = MakeStudent(sheet, 1, QStringLiteral("王小明"));
    // The leading zeros would be lost if the number column ever stored a number.
    a.number = QStringLiteral("00123");
    // Exactly at the limit, so this text has to be accepted.
    a.fields.front() = QString(MaxTextLength, QChar(0x9F8D));
    // The text begins with a NUL: code that passed it on as a C string would store nothing. The
    // rest brings characters outside the basic plane, a combining mark and right-to-left text.
    a.fields.back() = QString(QChar(0)) + QStringLiteral("🙂𠀋 e\u0301 שלום");
    Student c = MakeStudent(sheet, 1, QString()); // the same seat twice is allowed
    std::fill(c.fields.begin(), c.fields.end(), QString());
    b.inserts = {a, c};
    b.info = ClassInfo{QStringLiteral("資優班"), QStringLiteral("116"), QStringLiteral("2"), sheet};
    QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
    QCOMPARE(file->students().size(), size_t(2));
    // Ids are given in the order of the inserts, starting from 1.
    QCOMPARE(file->students()[0].id, StudentId(1));
    QCOMPARE(file->students()[1].id, StudentId(2));

    const Snapshot before = Snap(*file);
    // The file has to be closed before the listing, which shows that no log or temporary file
    // stays beside it, and before Open, which refuses a file that is still held.
    file.reset();
    QCOMPARE(Listing(dir.path()), QStringList{QFileInfo(path).fileName()});
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    const QString difference = Difference(before, Snap(*file));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(file->settings().front(), QStringLiteral("權重 ３０％"));
    // Difference compares the state after apply with the state after Open and would miss a text
    // cut short by apply itself. This compares with what was typed.
    QCOMPARE(file->student(1)->fields.back().size(), a.fields.back().size());
}

void TestClassFile::createRefuses_data()
{
    QTest::addColumn<QString>("name");
    // The vector built from this number holds empty texts, so the count alone can be at fault.
    QTest::addColumn<int>("settings"); // how many settings to give a weighted sheet
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message");
    QTest::newRow("a file already there") << "there.tallyfen" << 17 << "301"
                                          << "%1 already exists";
    // The message stops after the colon because the reason that follows is not fixed here; the
    // test compares the beginning only.
    QTest::newRow("a folder that does not exist") << "missing/new.tallyfen" << 17 << "301"
                                                  << "Could not create %1: ";
    QTest::newRow("too few settings for the sheet")
        << "new.tallyfen" << 3 << "301"
        << "Could not create %1: this sheet has 17 settings, not 3";
    QTest::newRow("a class name over the limit")
        << "new.tallyfen" << 17 << QString(MaxTextLength + 1, u'x')
        << "Could not create %1: the class: a text of 1001 characters is longer than the most, "
           "1000";
}

// A refused create says why and leaves the folder as it was: no file, no temporary one.
void TestClassFile::createRefuses()
{
    QFETCH(QString, name);
    QFETCH(int, settings);
    QFETCH(QString, className);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // This file is there in each row, not just the one that names it, so its bytes and the listing
    // show that no refusal touched a neighbour.
    QFile there(dir.filePath(QStringLiteral("there.tallyfen")));
    QVERIFY(there.open(QIODevice::WriteOnly));
    there.write("the teacher's own file");
    there.close();
    const QStringList before = Listing(dir.path());

    const QString path = dir.filePath(name);
    ClassInfo info = Info(SheetKind::Weighted);
    info.name = className;
    QString error;
    QVERIFY(!ClassFile::Create(path, info, std::vector<QString>(settings), &error));
    QVERIFY2(error.startsWith(message.arg(path)), qPrintable(error));
    QCOMPARE(Listing(dir.path()), before);
    QCOMPARE(Bytes(there.fileName()), QByteArray("the teacher's own file"));
}

void TestClassFile::openRefuses_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<QStringList>("tamper"); // SQL run on our file by another program
    QTest::addColumn<QString>("english");    // a message ending in "…" is compared up to it
    QTest::addColumn<QString>("chinese");
    const QString ignoreChecks = QStringLiteral("PRAGMA ignore_check_constraints = ON");
    // The rows built on this pass the checks of version and tables and fail later, on what the
    // rows of the file hold.
    const QString cannot = QStringLiteral("%1 cannot be used: ");

    QTest::newRow("missing file") << Make::Nothing << QStringList() << "%1 does not exist"
                                  << "找不到 %1";
    QTest::newRow("a folder") << Make::Folder << QStringList() << "%1 is a folder, not a class file"
                              << "%1 是資料夾，不是班級檔";
    QTest::newRow("a text file") << Make::TextFile << QStringList() << "%1 is not a class file"
                                 << "%1 不是班級檔";
    QTest::newRow("an empty file")
        << Make::Empty << QStringList() << "%1 is empty; it is not a class file"
        << "%1 是空的檔案，不是班級檔";
    QTest::newRow("another program's SQLite file")
        << Make::ForeignSqlite << QStringList() << "%1 is not a class file"
        << "";
    // A file with our tables but another application id is refused like any foreign file: the
    // tables alone do not make it a class file.
    QTest::newRow("another program's application id")
        << Make::Ours << QStringList{"PRAGMA application_id = 1"} << "%1 is not a class file"
        << "";
    QTest::newRow("schema version 0")
        << Make::Ours << QStringList{"PRAGMA user_version = 0"} << "%1 is not a class file"
        << "";
    QTest::newRow("an extra trigger")
        << Make::Ours
        << QStringList{"CREATE TRIGGER keep AFTER DELETE ON student BEGIN SELECT 1; END"}
        << "%1 holds tables or triggers that are not a class file's"
        << "%1 含有不屬於班級檔的資料表或觸發程序";
    QTest::newRow("an extra table") << Make::Ours << QStringList{"CREATE TABLE notes (text TEXT)"}
                                    << "%1 holds tables or triggers that are not a class file's"
                                    << "";
    QTest::newRow("an extra index")
        << Make::Ours << QStringList{"CREATE INDEX by_seat ON student (seat)"}
        << "%1 holds tables or triggers that are not a class file's"
        << "";
    // The table has the right name but lacks the declaration ours has. Since the CHECKs in it are
    // what Open relies on, the name is not enough.
    QTest::newRow("a table of ours without its checks")
        << Make::Ours
        << QStringList{"DROP TABLE setting", "CREATE TABLE setting (idx INTEGER, text TEXT)"}
        << "%1 is not a class file"
        << "";
    // Both numbers come from SchemaVersion, so raising the schema version does not break these
    // rows.
    const QString now = QString::number(ClassFile::SchemaVersion);
    const QString newer = QString::number(ClassFile::SchemaVersion + 1);
    const QString newerMessage = "%1 was made by a newer version of tallyfen (schema " + newer +
                                 "); this version reads up to " + now;
    QTest::newRow("a newer schema version")
        << Make::Ours << QStringList{"PRAGMA user_version = " + newer} << newerMessage
        << "%1 由較新版的 tallyfen 製作（結構版本 " + newer + "）；這個版本最多只能讀取 " + now;
    // The file itself still carries the current version and the newer one is only in its
    // write-ahead log, so Open has to take the log into account before it decides.
    QTest::newRow("a newer schema version still in the log")
        << Make::NewerInLog << QStringList() << newerMessage << "";
    QTest::newRow("damaged pages") << Make::Damaged << QStringList() << "%1 is damaged: …"
                                   << "%1 已損壞：…";
    QTest::newRow("seat 0")
        << Make::Ours << QStringList{ignoreChecks, "UPDATE student SET seat = 0 WHERE id = 2"}
        << cannot + "the student at seat 0 (id 2): the seat is not a whole number from 1 up"
        << "%1 無法使用：座號 0 的學生（編號 2）：座號不是 1 以上的整數";
    QTest::newRow("a seat past the whole numbers a window holds")
        << Make::Ours << QStringList{"UPDATE student SET seat = 3000000000 WHERE id = 2"}
        << cannot +
               "the student at seat 3000000000 (id 2): the seat is not a whole number from 1 up"
        << "";
    QTest::newRow("a tick other than 0 or 1")
        << Make::Ours << QStringList{ignoreChecks, "UPDATE student SET tick3 = 2 WHERE id = 1"}
        << cannot + "the student at seat 1 (id 1): tick 3 is 2, not 0 or 1"
        << "";
    // SQL for a text of 1001 letters: 600 zero bytes become 1200 hex digits "0", these turn into
    // "x", and substr cuts them to 1001, one over the limit.
    QTest::newRow("a name over the limit")
        << Make::Ours
        << QStringList{"UPDATE student SET name = substr(replace(hex(zeroblob(600)), '0', 'x'), "
                       "1, 1001) WHERE id = 1"}
        << cannot + "the student at seat 1 (id 1): a text of 1001 characters is longer than the "
                    "most, 1000"
        << "";
    // The quick sheet's three settings have the indexes 0 to 2, so index 3 is a fourth.
    QTest::newRow("a setting more than the sheet's")
        << Make::Ours << QStringList{"INSERT INTO setting VALUES (3, 'x')"}
        << cannot + "its settings do not match its sheet's 3"
        << "";
    QTest::newRow("two classes in one file")
        << Make::Ours
        << QStringList{ignoreChecks, "INSERT INTO class VALUES (2, '302', '115', '1', 'quick')"}
        << cannot + "it holds 2 classes, not one"
        << "";
    QTest::newRow("a sheet kind its tables are not made for")
        << Make::Ours << QStringList{"UPDATE class SET sheet = 'weighted'"}
        << cannot + "its sheet kind “weighted” does not match its tables"
        << "";
    // Counted before a student is read: the two of MakeOurs and one copied 199,999 times.
    QTest::newRow("more students than a class holds")
        << Make::Ours
        << QStringList{"CREATE TEMP TABLE one AS SELECT * FROM student WHERE id = 1",
                       "UPDATE one SET id = NULL",
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "199999) INSERT INTO student SELECT one.* FROM one, n"}
        << "%1: 200,001 students are more than the 200,000 a class can hold (what an export of it "
           "can be read back with); split the class into smaller ones"
        << "%1：200,001 位學生超過一個班級的上限 200,000 位（匯出後仍能再匯入的人數）；"
           "請把班級分成較小的班級";
    // Unlike "weighted" above, this kind is refused by the table's own CHECK, so the checks have
    // to be off to write it.
    QTest::newRow("an unknown sheet kind")
        << Make::Ours << QStringList{ignoreChecks, "UPDATE class SET sheet = 'other'"}
        << cannot + "its sheet kind “other” is unknown"
        << "";
}

// Each refusal gives its own message in both languages and leaves the file and its folder
// exactly as they were.
void TestClassFile::openRefuses()
{
    QFETCH(Make, make);
    QFETCH(QStringList, tamper);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("class.tallyfen"));
    switch (make) {
    case Make::Nothing:
        break;
    case Make::Folder:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("class.tallyfen")));
        break;
    case Make::TextFile:
    case Make::Empty: {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (make == Make::TextFile)
            f.write(QStringLiteral("座號,姓名\n1,王小明\n").toUtf8());
        break;
    }
    case Make::ForeignSqlite:
        QCOMPARE(RawSql(path, {"CREATE TABLE t (a)", "INSERT INTO t VALUES (1)"}), QString());
        break;
    case Make::Ours:
    case Make::NewerInLog:
    case Make::Damaged:
        // From here on the path is the one MakeOurs chose, and no longer class.tallyfen. The
        // messages, the listing and the byte comparisons below all use it.
        path = MakeOurs(dir.path());
        if (make == Make::NewerInLog)
            QCOMPARE(
                RawSql(
                    path,
                    {QStringLiteral("PRAGMA user_version = %1").arg(ClassFile::SchemaVersion + 1)},
                    true),
                QString());
        break;
    }
    if (!tamper.isEmpty())
        QCOMPARE(RawSql(path, tamper), QString());
    // Comes after all SQL, because it overwrites raw bytes: pages are 4096 bytes, so offset 12288
    // is the start of the fourth page. The file's first page stays good, so Open gets far enough
    // to call it damaged and not foreign.
    if (make == Make::Damaged) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(3 * 4096)); // the student table's page
        f.write(QByteArray(4096, '\xA5'));
    }
    // The picture to compare with is taken after the last change made by the test and before the
    // first Open.
    const QStringList listing = Listing(dir.path());
    const QByteArray bytes = Bytes(path);
    const QByteArray log = Bytes(path + QStringLiteral("-wal"));
    // Guards the setup: if closing had folded the log into the file, the row would pass without
    // testing the log at all.
    if (make == Make::NewerInLog)
        QVERIFY(!log.isEmpty());

    // One Open per language on the same file, so the second also meets the file as the first
    // refusal left it. An empty expectation skips that language.
    for (const auto &[language, expected] :
         {std::pair(Language::English, english), std::pair(Language::Chinese, chinese)}) {
        if (expected.isEmpty())
            continue;
        SetLanguage(language);
        QString error;
        QVERIFY(!ClassFile::Open(path, &error));
        const QString message = QString(expected).arg(path);
        // The part after the colon is in SQLite's words, so the ellipsis is cut off and the rest
        // compared as a beginning.
        if (message.endsWith(u'…'))
            QVERIFY2(error.startsWith(message.chopped(1)), qPrintable(error));
        else
            QCOMPARE(error, message);
    }
    QCOMPARE(Listing(dir.path()), listing);
    QVERIFY(Bytes(path) == bytes);
    // A log that was not there reads as empty before and after; one that was there must not have
    // been folded in or shortened by the refused Open.
    QVERIFY(Bytes(path + QStringLiteral("-wal")) == log);
}

void TestClassFile::validation_data()
{
    // The fixture: a quick sheet holding students 1 and 2; student 3 was removed.
    const SheetShape shape = ShapeOf(SheetKind::Quick);
    // Builds a batch with one cell, so the problem reported can come from nothing else.
    const auto cell = [](StudentId id, int column, const QString &text) {
        Batch b;
        b.cells.push_back({id, column, text});
        return b;
    };
    const auto insert = [](const Student &s) {
        Batch b;
        b.inserts.push_back(s);
        return b;
    };
    Student newcomer = MakeStudent(SheetKind::Quick, 5, QStringLiteral("陳大同"));
    // Each copy of the good newcomer differs from it in one thing. The ids cover the three cases
    // of a returning student: 1 is still in the class, 3 was given and removed, 9 is above the
    // highest id given.
    Student fewFields = newcomer, manyTicks = newcomer, seatZero = newcomer, back1 = newcomer,
            back3 = newcomer, back9 = newcomer;
    fewFields.fields.pop_back();
    manyTicks.ticks.push_back(true);
    seatZero.seat = 0;
    back1.id = 1;
    back3.id = 3;
    back9.id = 9;

    QTest::addColumn<Batch>("batch");
    QTest::addColumn<QString>("problem");
    QTest::newRow("an unknown student")
        << cell(8, NameColumn, "x") << "student id 8 is not in this class";
    // The comment is the sheet's last column, number 26, so one past it is the first number that
    // has to be refused.
    QTest::newRow("a column past the comment")
        << cell(1, CommentColumn(shape) + 1, "1")
        << "column 27 is not one of this sheet's columns (0 to 26)";
    QTest::newRow("a column below the seat")
        << cell(1, -1, "1") << "column -1 is not one of this sheet's columns (0 to 26)";
    QTest::newRow("a comment longer than a text may be")
        << cell(1, CommentColumn(shape), QString(MaxTextLength + 1, u'評'))
        << "seat 1 王小明, 導師評語: a text of 1001 characters is longer than the most, 1000";
    QTest::newRow("seat 0") << cell(1, SeatColumn, "0")
                            << "seat 1 王小明, 座號: a seat is a whole number from 1 up, not “0”";
    // Read as a number this would be seat 7, but the cell would then no longer hold what was
    // typed. Only the plain form of the number is taken.
    QTest::newRow("a seat with a leading zero")
        << cell(1, SeatColumn, "07")
        << "seat 1 王小明, 座號: a seat is a whole number from 1 up, not “07”";
    QTest::newRow("a seat in words")
        << cell(1, SeatColumn, "三")
        << "seat 1 王小明, 座號: a seat is a whole number from 1 up, not “三”";
    // 2147483648 is one more than an int can hold, so the text is all digits and still has to be
    // refused.
    QTest::newRow("a seat past the whole numbers")
        << cell(1, SeatColumn, "2147483648")
        << "seat 1 王小明, 座號: a seat is a whole number from 1 up, not “2147483648”";
    // Tick index 9 is reported as number 10, since the column titles count from 1.
    QTest::newRow("a tick other than 0 or 1")
        << cell(2, TickColumn(shape, 9), "yes")
        << "seat 2 林美華, the tick of 平時作業10: a tick is “1” or “0”, not “yes”";
    QTest::newRow("a field text over the limit")
        << cell(2, FieldColumn(0), QString(MaxTextLength + 1, u'8'))
        << "seat 2 林美華, 期末考: a text of 1001 characters is longer than the most, 1000";
    // Half of a surrogate pair has no valid UTF-8 form, so it could not be stored and read back
    // unchanged. It is refused and not replaced.
    QTest::newRow("a lone surrogate") << cell(2, NameColumn, QString(QChar(0xD800)))
                                      << "seat 2 林美華, 姓名: a text holds a broken "
                                         "character (a lone UTF-16 surrogate)";
    QTest::newRow("a new student short of a field")
        << insert(fewFields)
        << "new student 1: it has 11 field texts and 10 ticks; this sheet has 12 and 10";
    QTest::newRow("a new student with a tick too many")
        << insert(manyTicks)
        << "new student 1: it has 12 field texts and 11 ticks; this sheet has 12 and 10";
    QTest::newRow("a new student at seat 0")
        << insert(seatZero) << "new student 1: seat 0 is not a whole number from 1 up";
    QTest::newRow("a student back with an id that is there")
        << insert(back1) << "student id 1 is already in this class";
    QTest::newRow("a student back with an id never given out")
        << insert(back9) << "student id 9 was never given out by this file";
    // Either of the two would be accepted alone. The first one takes the id, so the second meets
    // it as already present: the check goes by the state the batch itself builds up.
    Batch twice;
    twice.inserts = {back3, back3};
    QTest::newRow("the same student back twice")
        << twice << "student id 3 is already in this class";
    // Index 0 is valid and comes first, so this also shows that the checks go on past a good
    // entry.
    Batch setting;
    setting.settings = {{0, "50"}, {shape.settings, "50"}};
    QTest::newRow("a setting past the sheet's")
        << setting << "setting 3 is not one of this sheet's 3 settings";
    Batch sheet;
    sheet.info = Info(SheetKind::Weighted);
    QTest::newRow("a change of sheet") << sheet << "a class's sheet never changes";
    // The first removal is valid; the second finds the student gone already by the same batch.
    Batch removeTwice;
    removeTwice.removes = {2, 2};
    QTest::newRow("a student removed twice") << removeTwice << "student id 2 is not in this class";
    Batch removeGone;
    removeGone.removes = {3};
    QTest::newRow("a removed student removed") << removeGone << "student id 3 is not in this class";
    // The bad cell belongs to student 2, whom the batch also removes. The message is about the
    // tick and not about an unknown student, so cells are checked while the students to be removed
    // are still there.
    Batch goodThenBad = cell(1, NameColumn, "改名");
    goodThenBad.inserts.push_back(newcomer);
    goodThenBad.removes = {2};
    goodThenBad.cells.push_back({2, TickColumn(shape, 0), "2"});
    QTest::newRow("valid edits around a bad one")
        << goodThenBad << "seat 2 林美華, the tick of 平時作業1: a tick is “1” or “0”, not “2”";
}

// A batch with anything wrong is refused whole before anything is written: nothing changes in
// memory or in the file, nothing is emitted.
void TestClassFile::validation()
{
    QFETCH(Batch, batch);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = MakeOurs(dir.path());
    QString error;
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    // Adds student 3 and takes it away again, so id 3 has been given out and is free, as the rows
    // about returning and removed students need.
    Batch three;
    three.inserts = {MakeStudent(SheetKind::Quick, 3, QStringLiteral("張三"))};
    QVERIFY(file->apply(three, nullptr, &error));
    Batch removal;
    removal.removes = {3};
    QVERIFY(file->apply(removal, nullptr, &error));

    const Snapshot before = Snap(*file);
    int emitted = 0;
    connect(file.get(), &ClassFile::Changed, this, [&] { ++emitted; });
    // Filled beforehand with a removal of student 1, so that a refused apply which cleared or
    // filled the inverse would be noticed.
    Batch inverse;
    inverse.removes = {1};
    QVERIFY(!file->apply(batch, &inverse, &error));
    QCOMPARE(error, QStringLiteral("Could not save the change to %1: %2").arg(path, problem));
    QCOMPARE(emitted, 0);
    QCOMPARE(inverse.removes, std::vector<StudentId>{1}); // untouched
    QCOMPARE(Difference(before, Snap(*file)), QString());
    // Memory has been compared; now the file is. It must be closed first, or the Open below would
    // be refused as a second one.
    file.reset();
    file = ClassFile::Open(path, &error);
    QCOMPARE(Difference(before, Snap(*file)), QString());
}

void TestClassFile::inverseSoak_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("weighted sheet") << int(SheetKind::Weighted);
    QTest::newRow("quick sheet") << int(SheetKind::Quick);
}

// Random batches of every kind, each applied, undone by its inverse and redone by the
// inverse's inverse. After every apply: the state is the one expected, the change set matches
// the students that came and went, and a fresh Open of the file holds the same.
void TestClassFile::inverseSoak()
{
    QFETCH(int, kind);
    const SheetKind sheet = SheetKind(kind);
    // The kind is added to the seed, so the two sheets run through different sequences, and each
    // can be repeated on its own.
    Rng rng(Seed() + quint64(kind));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("soak.tallyfen"));
    QString error;
    auto file = ClassFile::Create(path, Info(sheet), Settings(sheet), &error);
    QVERIFY2(file, qPrintable(error));
    // The highest id seen so far. RandomBatch brings back ids up to it and no higher, because an
    // id never given out is refused.
    StudentId lastGiven = 0;
    ChangeSet changes;
    // The connection ends with the ClassFile object, so it has to be made again after each
    // reopening.
    const auto watch = [&] {
        connect(file.get(), &ClassFile::Changed, this, [&](const ChangeSet &c) { changes = c; });
    };
    watch();
    // Applies one batch and runs all checks on it. It returns the first problem as text, or an
    // empty string, because QVERIFY cannot be used in a lambda that returns a value; the caller
    // turns the text into a failure.
    const auto applied = [&](const Batch &b, const Snapshot *expected, Batch *inverse) {
        // Cleared first, so that changes left from the batch before cannot pass for this one's.
        changes = {};
        const Snapshot before = Snap(*file);
        if (!file->apply(b, inverse, &error))
            return QStringLiteral("apply: ") + error;
        const Snapshot after = Snap(*file);
        // The expected state is null for a fresh random batch, whose outcome is not known
        // beforehand; an undo and a redo have one.
        if (expected)
            if (QString d = Difference(*expected, after); !d.isEmpty())
                return QStringLiteral("after apply: ") + d;
        // set_difference needs sorted input, so this rests on students() being in ascending order
        // of id, as does taking the last id as the highest. A student brought back and removed
        // within one batch is in neither list, and the change set must leave it out as well.
        std::vector<StudentId> was, is, came, went;
        for (const Student &s : before.students)
            was.push_back(s.id);
        for (const Student &s : after.students)
            is.push_back(s.id);
        std::set_difference(is.begin(), is.end(), was.begin(), was.end(), std::back_inserter(came));
        std::set_difference(was.begin(), was.end(), is.begin(), is.end(), std::back_inserter(went));
        if (changes.inserted != came || changes.removed != went)
            return QStringLiteral("the change set's students differ");
        if (!is.empty())
            lastGiven = std::max(lastGiven, is.back());
        // The old object has to go before Open, as a file that is held cannot be opened again, not
        // even in the same process.
        file.reset();
        file = ClassFile::Open(path, &error);
        if (!file)
            return QStringLiteral("reopen: ") + error;
        watch();
        if (QString d = Difference(after, Snap(*file)); !d.isEmpty())
            return QStringLiteral("after reopen: ") + d;
        return QString();
    };

    for (int step = 0; step < 150; ++step) {
        const Snapshot before = Snap(*file);
        const Batch batch = RandomBatch(rng, *file, lastGiven);
        // undo takes the batch back, redo takes the undo back, and undoAgain takes the redo back.
        // The states compared include ids, so an inverse that returns a removed student must
        // return it under the same id.
        Batch undo, redo, undoAgain;
        QString problem = applied(batch, nullptr, &undo);
        const Snapshot after = Snap(*file);
        if (problem.isEmpty())
            problem = applied(undo, &before, &redo);
        if (problem.isEmpty())
            problem = applied(redo, &after, &undoAgain);
        QVERIFY2(problem.isEmpty(),
                 qPrintable(QStringLiteral("step %1: %2").arg(step).arg(problem)));
        // Otherwise the next step starts from the redone state. Going on from the undone one
        // leaves ids that were given out but are not in the class, which RandomBatch can then
        // bring back.
        if (rng.Percent(30)) { // go on from the undone state now and then
            QVERIFY(file->apply(undoAgain, nullptr, &error));
            QCOMPARE(Difference(before, Snap(*file)), QString());
        }
    }
}

void TestClassFile::failedApply_data()
{
    QTest::addColumn<Breaker>("breaker");
    QTest::addColumn<QString>("message");
    // The student to add is the first thing the batch writes, so the message names that step.
    QTest::newRow("a read-only connection: the first write fails")
        << Breaker::QueryOnly
        << "Could not add a student to %1: attempt to write a readonly database";
    // Removals are written last, so by then the insert, the cells, the setting and the class have
    // gone into the transaction and have to be rolled back.
    QTest::newRow("the last step fails after the others were written")
        << Breaker::RefuseRemoval << "Could not remove a student from %1: removal refused";
    QTest::newRow("COMMIT fails") << Breaker::RefuseCommit
                                  << "Could not save the change to %1: constraint failed";
}

// A write that fails at any step, COMMIT included, leaves memory and the file as they were and
// emits nothing; the file goes on taking changes afterwards.
void TestClassFile::failedApply()
{
    QFETCH(Breaker, breaker);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = MakeOurs(dir.path());
    QString error;
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    const Snapshot before = Snap(*file);
    int emitted = 0;
    connect(file.get(), &ClassFile::Changed, this, [&] { ++emitted; });

    QSqlDatabase db = ConnectionOf(*file);
    QVERIFY(db.isOpen());
    // The raw SQLite handle is needed for the commit hook, which has no SQL form.
    sqlite3 *handle = *static_cast<sqlite3 *const *>(db.driver()->handle().constData());
    QSqlQuery q(db);
    const auto run = [&](const char *sql) {
        if (!q.exec(QString::fromLatin1(sql)))
            qFatal("%s: %s", sql, qPrintable(q.lastError().text()));
    };
    switch (breaker) {
    case Breaker::QueryOnly:
        run("PRAGMA query_only = ON");
        break;
    case Breaker::RefuseRemoval:
        // A temporary trigger lives in the connection and not in the file, so the file's own
        // schema is unchanged. ABORT undoes just the failing statement; rolling back the earlier
        // ones is left to the class file.
        run("CREATE TEMP TRIGGER no_removal BEFORE DELETE ON main.student "
            "BEGIN SELECT RAISE(ABORT, 'removal refused'); END");
        break;
    case Breaker::RefuseCommit:
        // A hook that returns non-zero makes SQLite turn the COMMIT into a ROLLBACK, so the
        // transaction is already over when apply learns that it failed.
        sqlite3_commit_hook(
            handle, [](void *) { return 1; }, nullptr);
        break;
    }

    // One change of each of five kinds: a new student, cells, a setting, the class and a removal.
    // Whichever step fails, there is something before or after it that must not be left behind.
    Batch b;
    b.inserts = {MakeStudent(SheetKind::Quick, 3, QStringLiteral("張三"))};
    b.cells = {{1, NameColumn, QStringLiteral("改名")}, {2, TickColumn(file->shape(), 4), "1"}};
    b.settings = {{1, QStringLiteral("70")}};
    b.info = ClassInfo{QStringLiteral("302"), QStringLiteral("115"), QStringLiteral("2"),
                       SheetKind::Quick};
    b.removes = {1};
    Batch inverse;
    QVERIFY(!file->apply(b, &inverse, &error));
    QCOMPARE(error, message.arg(path));
    QCOMPARE(emitted, 0);
    // It was empty to begin with, so a caller that kept it would have nothing wrong to undo.
    QVERIFY(inverse.empty());
    QCOMPARE(Difference(before, Snap(*file)), QString());

    // All three are lifted whichever was set; lifting one that was not set does nothing.
    run("PRAGMA query_only = OFF");
    run("DROP TRIGGER IF EXISTS no_removal");
    sqlite3_commit_hook(handle, nullptr, nullptr);
    // The query and the copy of the connection are let go here, so that the test holds no part of
    // the connection when the ClassFile is closed below.
    q = QSqlQuery();
    db = QSqlDatabase();
    // The very batch that failed is applied again, which would go wrong if the failed try had left
    // a transaction open or changed the students in memory.
    QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
    QCOMPARE(emitted, 1);
    const Snapshot after = Snap(*file);
    file.reset();
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(Difference(after, Snap(*file)), QString());
}

// A write tells its progress every 256 rows from 0, and once more as its COMMIT begins; an
// apply from inside it refuses. A cancel set there rolls the whole batch back: memory and the
// file as they were, nothing emitted; the same batch not cancelled is written whole.
void TestClassFile::progressAndCancel()
{
    QTemporaryDir dir;
    const QString path = MakeOurs(dir.path());
    QString error;
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    const Snapshot before = Snap(*file);
    int emitted = 0;
    connect(file.get(), &ClassFile::Changed, this, [&] { ++emitted; });
    // 1000 inserts and one removal make 1001 rows, the total the progress function is told.
    Batch b;
    for (int i = 0; i < 1000; ++i)
        b.inserts.push_back(MakeStudent(SheetKind::Quick, 10 + i, QStringLiteral("新生")));
    b.removes = {1};
    std::atomic<bool> cancel{false};
    bool cancelling = true;
    std::vector<std::size_t> told;
    QString inside;
    file->setCancel(&cancel);
    file->setProgress([&](std::size_t done, std::size_t total) {
        told.push_back(done);
        QCOMPARE(total, std::size_t(1001));
        Batch one;
        one.cells = {{2, NameColumn, QStringLiteral("改名")}};
        // Tried on the first call only, when the write has just begun. A failed check in here
        // leaves the lambda and not the test, but still marks the test as failed.
        if (told.size() == 1)
            QVERIFY(!file->apply(one, nullptr, &inside));
        if (done >= 512 && cancelling)
            cancel = true;
    });
    QVERIFY(!file->apply(b, nullptr, &error));
    QCOMPARE(error, ClassFile::WriteCancelled());
    QCOMPARE(inside,
             QStringLiteral("the class is still being written; try again once that is done"));
    // The flag is set in the call for 512 rows and is taken up before the next call, which would
    // have come at 768.
    QCOMPARE(told, (std::vector<std::size_t>{0, 256, 512}));
    QCOMPARE(emitted, 0);
    QCOMPARE(Difference(before, Snap(*file)), QString());
    {
        // Opened for reading while the test still holds the file, which an ordinary Open would
        // refuse. It shows the file itself after the rollback, and the block closes it before the
        // next write.
        auto reader = ClassFile::Open(path, &error, ClassFile::Access::Read);
        QVERIFY2(reader, qPrintable(error));
        QCOMPARE(Difference(before, Snap(*reader)), QString());
    }

    // The flag stays as the callback left it, so it has to be cleared here or the second apply
    // would be cancelled too.
    cancel = false;
    cancelling = false;
    told.clear();
    QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
    // Four calls at multiples of 256, then the full count as the COMMIT begins; 1001 is not a
    // multiple and comes from that last call alone.
    QCOMPARE(told, (std::vector<std::size_t>{0, 256, 512, 768, 1001}));
    QCOMPARE(emitted, 1);
    // 1000 students came and one went.
    QCOMPARE(file->students().size(), before.students.size() + 999);
}

// While one program holds a class file, another gets a clear error, and so does a second
// Open in the same one; the file is whole afterwards and nothing is left beside it. The Open
// in this process comes before the other program's on purpose: one that closed a descriptor
// of the file would have dropped this process's lock, and let the other program in.
void TestClassFile::secondProcess()
{
    QTemporaryDir dir;
    const QString path = MakeOurs(dir.path());
    const QStringList listing = Listing(dir.path());

    QProcess holder;
    holder.start(QStringLiteral(CLASSFILE_WRITER), {QStringLiteral("hold"), path});
    QVERIFY(holder.waitForStarted());
    // The helper's line is the signal that it has the file. Opening before it arrives would be a
    // race, and this process might win.
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine(), QByteArray("open\n"));
    QString error;
    QVERIFY(!ClassFile::Open(path, &error));
    QCOMPARE(error, Locked(path));
    // Closing its input is how the helper is told to let go and end; waiting for that makes the
    // next Open certain to find the file free.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);

    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QVERIFY(!ClassFile::Open(path, &error));
    QCOMPARE(error, Locked(path));
    // Started after the refused second Open above, while this process still holds the file. The
    // helper prints the refusal and exits with 1.
    QProcess other;
    other.start(QStringLiteral(CLASSFILE_WRITER), {QStringLiteral("hold"), path});
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(other.readAllStandardOutput()), Locked(path) + u'\n');

    // The holder can still write after both refusals, so neither of them harmed its lock or its
    // connection.
    Batch b;
    b.cells = {{2, NameColumn, QStringLiteral("林美華改")}};
    QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
    file.reset();
    // Compared with the listing made before anything was opened: the log has been folded in and
    // removed.
    QCOMPARE(Listing(dir.path()), listing);
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->student(2)->name, QStringLiteral("林美華改"));
}

// The writer is killed at random moments, in the middle of an apply or of a checkpoint. The
// file opens, passes integrity_check and holds exactly the batches before some point: every
// batch whose apply returned, and at most the one after.
void TestClassFile::killed()
{
    // A constant is mixed into the seed so that this test does not draw the same numbers as the
    // others.
    Rng rng(Seed() ^ 0x4B494C4Cull);
    for (int round = 0; round < 8; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("killed.tallyfen"));
        QString error;
        // The ClassFile from Create is not kept, so it closes at once and the writer process can
        // open the file.
        QVERIFY2(ClassFile::Create(path, stream::Info(0), Settings(SheetKind::Quick), &error),
                 qPrintable(error));

        QProcess writer;
        writer.start(QStringLiteral(CLASSFILE_WRITER), {QStringLiteral("write"), path});
        QVERIFY(writer.waitForStarted());
        // The first round does not wait for any acknowledgement, so the kill may come before the
        // first batch is written. Later rounds wait for 0 to 299 lines.
        const int wanted = round == 0 ? 0 : rng.Below(300);
        QByteArray out;
        // The state is checked as well, so a writer that has ended on its own does not keep the
        // loop waiting for lines that will not come.
        while (out.count('\n') < wanted && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(10000);
            out += writer.readAllStandardOutput();
        }
        // Up to 3 ms more moves the kill away from the moment a line was printed and into the work
        // on later batches.
        QThread::usleep(rng.Below(3000));
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        out += writer.readAllStandardOutput();
        // A writer that stopped by itself on an error would have exited normally; the round would
        // then prove nothing, so its error output is shown.
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit,
                 writer.readAllStandardError().constData());

        // Cuts off a last line that was not finished. "0\n1\n" splits into "0", "1" and an empty
        // part, hence the minus one: two batches acknowledged. With no line at all there is one
        // empty part and the count is 0.
        const QList<QByteArray> lines = out.left(out.lastIndexOf('\n') + 1).split('\n');
        const int acked = int(lines.size()) - 1;
        for (int k = 0; k < acked; ++k)
            QCOMPARE(lines[k], QByteArray::number(k));

        auto file = ClassFile::Open(path, &error);
        QVERIFY2(file, qPrintable(error));
        const Snapshot got = Snap(*file);
        // Open has by now recovered what the log held; closing releases the lock so that the plain
        // connection can check the result.
        file.reset();
        QCOMPARE(IntegrityCheck(path), QStringLiteral("ok"));
        // The class name carries the number of batches applied, as each batch of the stream sets
        // it, so the file itself tells how far it got.
        const int applied = got.info.name.toInt();
        // One more than acknowledged is allowed: the writer can be killed after a COMMIT and
        // before its line is out. One fewer would mean that a batch reported as saved was lost.
        QVERIFY2(applied == acked || applied == acked + 1,
                 qPrintable(QStringLiteral("round %1: %2 acknowledged, %3 in the file")
                                .arg(round)
                                .arg(acked)
                                .arg(applied)));

        // The same batches are applied to a new file that nobody kills. Equal states show that no
        // batch is there in part and none is missing in the middle.
        const QString replayed = dir.filePath(QStringLiteral("replayed.tallyfen"));
        auto reference =
            ClassFile::Create(replayed, stream::Info(0), Settings(SheetKind::Quick), &error);
        QVERIFY2(reference, qPrintable(error));
        for (int k = 0; k < applied; ++k)
            QVERIFY2(reference->apply(stream::Batch(k), nullptr, &error), qPrintable(error));
        QCOMPARE(Difference(Snap(*reference), got), QString());
    }
}

// While the writer streams batches, the file and its log are copied at random moments with the
// writer stopped, as a disk would hold them when the power goes. Every copy opens, passes
// integrity_check and holds exactly the first batches up to some point, later copies no fewer.
void TestClassFile::powerLoss()
{
    Rng rng(Seed() ^ 0x504F5745ull);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("power.tallyfen"));
    QString error;
    QVERIFY2(ClassFile::Create(path, stream::Info(0), Settings(SheetKind::Quick), &error),
             qPrintable(error));
    QProcess writer;
    writer.start(QStringLiteral(CLASSFILE_WRITER), {QStringLiteral("write"), path});
    QVERIFY(writer.waitForStarted());
    // Waits for the first output, so that the copies are taken while batches are being written and
    // not while the process is starting.
    QVERIFY(writer.waitForReadyRead(10000));
    QStringList copies;
    std::vector<int> acknowledged; // batches whose apply had returned when the copy was taken
    QByteArray out;
    for (int n = 0; n < 6; ++n) {
        QThread::usleep(1000 + rng.Below(20000));
        // The file and its log are copied one after the other, so the writer has to stand still;
        // otherwise the two could come from different moments, which no power cut would produce.
        QVERIFY(::kill(pid_t(writer.processId()), SIGSTOP) == 0);
        // Fetches what was printed before the stop. The result is not checked, since there may be
        // nothing new, and a line missed here makes the lower bound below weaker but not wrong.
        writer.waitForReadyRead(50);
        out += writer.readAllStandardOutput();
        acknowledged.push_back(int(out.count('\n')));
        const QString copy = dir.filePath(QStringLiteral("copy%1.tallyfen").arg(n));
        // SQLite finds a log by the file's name with "-wal" added, so the copy's log must be named
        // after the copy. A missing log is fine: everything is then in the file itself.
        const bool copied =
            QFile::copy(path, copy) &&
            (!QFile::exists(path + QStringLiteral("-wal")) ||
             QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        // The writer goes on before the copy is checked, as a failed check returns from the test
        // and would leave the process stopped.
        QVERIFY(::kill(pid_t(writer.processId()), SIGCONT) == 0);
        QVERIFY(copied);
        copies << copy;
    }
    writer.kill();
    QVERIFY(writer.waitForFinished(10000));

    const QString replayed = dir.filePath(QStringLiteral("replayed.tallyfen"));
    auto reference =
        ClassFile::Create(replayed, stream::Info(0), Settings(SheetKind::Quick), &error);
    QVERIFY2(reference, qPrintable(error));
    // One reference file is moved forward through all the copies and not rebuilt for each: if the
    // first holds 40 batches and the next 55, batches 40 to 54 are added for the second.
    int applied = 0;
    for (int n = 0; n < int(copies.size()); ++n) {
        const QString &copy = copies[n];
        auto file = ClassFile::Open(copy, &error);
        QVERIFY2(file, qPrintable(error));
        const Snapshot got = Snap(*file);
        file.reset();
        QCOMPARE(IntegrityCheck(copy), QStringLiteral("ok"));
        const int held = got.info.name.toInt();
        // A batch whose apply had returned must be in the copy, so a return means that the change
        // is already in the file or its log.
        QVERIFY2(held >= acknowledged[n],
                 qPrintable(QStringLiteral("%1 holds %2 batches, %3 had returned")
                                .arg(copy)
                                .arg(held)
                                .arg(acknowledged[n])));
        // Has to come before the loop below: the reference cannot go back, so a copy with fewer
        // batches would be compared with the wrong state.
        QVERIFY2(held >= applied,
                 qPrintable(QStringLiteral("%1 holds %2 batches, an earlier copy %3")
                                .arg(copy)
                                .arg(held)
                                .arg(applied)));
        for (; applied < held; ++applied)
            QVERIFY2(reference->apply(stream::Batch(applied), nullptr, &error), qPrintable(error));
        QCOMPARE(Difference(Snap(*reference), got), QString());
    }
    // Without this the test could pass with copies that were all still empty, having compared
    // nothing but new files.
    QVERIFY(applied > 0);
}

void TestClassFile::migrations_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("error");
    // Two steps lead from version 1 to version 3. The tables are listed by name, so "three" stands
    // before "two"; that the steps run in order shows in the version and in the failing row.
    QTest::newRow("every step from version 1, in order")
        << 1 << "two three" << true << 3 << QStringList{"three", "two"} << "";
    // The first step leads from version 1 to 2, so a file at version 2 skips it and has no table
    // "two".
    QTest::newRow("from version 2 only the later step")
        << 2 << "two three" << true << 3 << QStringList{"three"} << "";
    QTest::newRow("an up-to-date file is left alone")
        << 3 << "two three" << true << 3 << QStringList() << "";
    // The first step succeeds and makes its table, then the second fails. No table and version 1
    // afterwards show that all steps share one transaction.
    QTest::newRow("a failed step leaves the file as it was")
        << 1 << "two fails" << false << 1 << QStringList() << "step failed";
    // With two steps the newest version is 3, so 4 lies beyond them. The file keeps its version
    // and nothing is run.
    QTest::newRow("a version with no way up") << 4 << "two three" << false << 4 << QStringList()
                                              << "there is no way from schema 4 to schema 3";
}

// The dispatch of schema migrations, with steps made for the test: which run, in what order,
// and that a failure undoes the steps before it.
void TestClassFile::migrations()
{
    QFETCH(int, from);
    QFETCH(QString, steps);
    QFETCH(bool, ok);
    QFETCH(int, version);
    QFETCH(QStringList, tables);
    QFETCH(QString, error);
    // The rows name the steps in words, as a test column of text is easier to carry than a list of
    // functions. A name not in the map makes at() throw.
    const std::map<QString, MigrationStep> named = {
        {"two", StepTwo}, {"three", StepThree}, {"fails", StepFails}};
    std::vector<MigrationStep> chosen;
    for (const QString &name : steps.split(u' '))
        chosen.push_back(named.at(name));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("versions.sqlite"));
    // Setting the version is enough to make the file. It holds no tables, so those found later
    // come from the steps.
    QCOMPARE(RawSql(path, {QStringLiteral("PRAGMA user_version = %1").arg(from)}), QString());
    {
        // Works on a plain connection without a ClassFile, because the made-up steps would not
        // give a class file's tables.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "migrate");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QString problem;
        QCOMPARE(RunMigrations(db, from, chosen, &problem), ok);
        QCOMPARE(problem, error);
        QSqlQuery q(db);
        QVERIFY(q.exec("PRAGMA user_version") && q.next());
        QCOMPARE(q.value(0).toInt(), version);
        QVERIFY(q.exec("SELECT name FROM sqlite_master ORDER BY name"));
        QStringList found;
        while (q.next())
            found << q.value(0).toString();
        QCOMPARE(found, tables);
    }
    // Outside the block, where the connection and the query on it are gone.
    QSqlDatabase::removeDatabase("migrate");
}

// A comment, the school's details and the phrase list are kept as typed, come back from a
// fresh Open, and are undone exactly, a removed student's comment with it.
void TestClassFile::commentsSchoolAndPhrases()
{
    QTemporaryDir dir;
    const QString path = MakeOurs(dir.path());
    QString error;
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->school(), SchoolDetails());
    const SheetShape shape = file->shape();
    const StudentId first = file->students()[0].id;

    Batch b;
    // The line break and the emoji have to be kept: a comment may run over several lines.
    const QString comment = QStringLiteral("上課專心，\n作業整齊。🙂");
    b.cells.push_back({first, CommentColumn(shape), comment});
    b.school =
        SchoolDetails{QStringLiteral("市立示範國中"), QStringLiteral("林老師"), DateStyle::Western};
    // The empty phrase in the middle must stay in its place and not be dropped when the list is
    // stored.
    b.phrases =
        std::vector<QString>{QStringLiteral("學習認真"), QString(), QStringLiteral("熱心服務")};
    Batch undo;
    QVERIFY2(file->apply(b, &undo, &error), qPrintable(error));
    QCOMPARE(file->students()[0].comment, comment);
    QCOMPARE(CellText(file->students()[0], CommentColumn(shape)), comment);
    file.reset();
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->students()[0].comment, comment);
    // The other student has no comment, so the text was stored for the student it was meant for.
    QCOMPARE(file->students()[1].comment, QString());
    QCOMPARE(file->school(), *b.school);
    QCOMPARE(file->phrases(), *b.phrases);

    // Removing the student takes the comment; undoing the removal brings it back.
    Batch remove;
    remove.removes = {first};
    Batch back;
    // The order matters: the removal is undone first, since undo holds a cell of this student and
    // would be refused while the student is gone. After it the file is back where it was before
    // the first batch.
    QVERIFY2(file->apply(remove, &back, &error), qPrintable(error));
    QVERIFY2(file->apply(back, nullptr, &error), qPrintable(error));
    QVERIFY2(file->apply(undo, nullptr, &error), qPrintable(error));
    file.reset();
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    // The student is back under the old id and in the old place. The comment is empty because
    // undo, applied last, took it away again.
    QCOMPARE(file->students()[0].id, first);
    QCOMPARE(file->students()[0].comment, QString());
    QCOMPARE(file->school(), SchoolDetails());
    QCOMPARE(file->phrases(), std::vector<QString>());

    Batch tooMany;
    // MaxPhrases is 200, so this list has one too many.
    tooMany.phrases = std::vector<QString>(MaxPhrases + 1, QStringLiteral("好"));
    QVERIFY(!file->apply(tooMany, nullptr, &error));
    QVERIFY2(error.endsWith(QStringLiteral("a phrase list holds at most 200 phrases, not 201")),
             qPrintable(error));
}

// A file of the schema before comments opens: its students kept, the new tables made, and a
// comment can then be written to it.
void TestClassFile::fileWithoutCommentsIsBroughtUp()
{
    QTemporaryDir dir;
    const QString path = MakeOurs(dir.path());
    // Takes a new file back to version 2 by SQL: first to version 4 with the shared list, then
    // without comments, school, phrases and the transferred column. The version number is set last
    // and makes Open run the steps up from there.
    QCOMPARE(
        RawSql(path, WithoutSubjects + QStringList{"DROP TABLE comment", "DROP TABLE school",
                                                   "DROP TABLE phrase",
                                                   "ALTER TABLE student DROP COLUMN transferred",
                                                   "PRAGMA user_version = 2"}),
        QString());
    QString error;
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->students().size(), size_t(2));
    QCOMPARE(file->students()[1].name, QStringLiteral("林美華"));
    QCOMPARE(file->school(), SchoolDetails());
    Batch b;
    // Writing a comment shows that the table made on the way up can be used, not just that Open
    // accepts it.
    b.cells.push_back({file->students()[1].id, CommentColumn(file->shape()), QStringLiteral("好")});
    QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
    file.reset();
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->students()[1].comment, QStringLiteral("好"));
}

// A file of the schema before 轉出 opens brought up to date: every student and text kept,
// none 轉出; the mark is then stored and read back like any cell.
void TestClassFile::fileWithoutTransferredIsBroughtUp()
{
    QTemporaryDir dir;
    const QString path = MakeOurs(dir.path());
    QString error;
    Snapshot before;
    {
        // The state is taken before the file is taken back, so the comparison is with what the
        // current version wrote. The block closes the file for RawSql.
        auto file = ClassFile::Open(path, &error);
        QVERIFY2(file, qPrintable(error));
        before = Snap(*file);
    }
    // Dropping the column gives back version 3's table exactly, as its text in the file.
    QCOMPARE(
        RawSql(path, WithoutSubjects + QStringList{"ALTER TABLE student DROP COLUMN transferred",
                                                   "PRAGMA user_version = 3"}),
        QString());
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    // Bringing the file up must keep ids, texts and order, and not just the number of students.
    QCOMPARE(Difference(Snap(*file), before), QString());
    for (const Student &s : file->students())
        QVERIFY(!s.transferred);
    Batch leave;
    // The mark is written through its column as the text "1", in the same way as a tick.
    leave.cells.push_back({file->students().front().id, TransferredColumn(file->shape()), "1"});
    QVERIFY2(file->apply(leave, nullptr, &error), qPrintable(error));
    file.reset();
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QVERIFY(file->students().front().transferred);
    // Only the student whose cell was set has changed.
    QVERIFY(!file->students().back().transferred);
}

// A file of the schema before school copies opens brought up with none; a copy's record is
// then stored, read back, and taken away again by the batch that undoes it.
void TestClassFile::fileWithoutSchoolCopyIsBroughtUp()
{
    QTemporaryDir dir;
    const QString path = MakeOurs(dir.path());
    // One version back takes away just this table, and the number is counted from SchemaVersion,
    // so the two belong together: a new schema version needs its own way back here.
    QCOMPARE(RawSql(path,
                    {QStringLiteral("DROP TABLE school_copy"),
                     QStringLiteral("PRAGMA user_version = %1").arg(ClassFile::SchemaVersion - 1)}),
             QString());
    QString error;
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->schoolCopy(), QString());
    Batch copy;
    // The text holds straight and Chinese quotation marks and must come back character by
    // character.
    copy.schoolCopy = QStringLiteral(R"({"section":7,"note":"「引號」"})");
    Batch undo;
    QVERIFY2(file->apply(copy, &undo, &error), qPrintable(error));
    file.reset();
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->schoolCopy(), *copy.schoolCopy);
    // The inverse was made before the file was closed and still fits after a fresh Open, since it
    // depends on the stored state and not on the object.
    QVERIFY2(file->apply(undo, nullptr, &error), qPrintable(error));
    file.reset();
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->schoolCopy(), QString());
}

// Figures for the record, not a test: the median single-cell apply and the median Open of a
// 10,000-student quick sheet.
void TestClassFile::timings()
{
    if (qEnvironmentVariable("CLASSFILE_TIMINGS") != u"1")
        QSKIP("set CLASSFILE_TIMINGS=1 to measure");
    // Takes its list by value because it sorts it. Nanoseconds divided by 1000 give microseconds;
    // the callers divide by 1000 once more to print milliseconds.
    const auto median = [](std::vector<qint64> ns) {
        std::sort(ns.begin(), ns.end());
        return ns[ns.size() / 2] / 1000.0;
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.tallyfen"));
    QString error;
    auto file = ClassFile::Create(path, Info(SheetKind::Quick), Settings(SheetKind::Quick), &error);
    QVERIFY2(file, qPrintable(error));
    Batch big;
    // 10,000 students share the seats 1 to 60, which is allowed, as the same seat may occur more
    // than once.
    for (int i = 0; i < 10000; ++i)
        big.inserts.push_back(MakeStudent(SheetKind::Quick, 1 + i % 60, QStringLiteral("學生")));
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(file->apply(big, nullptr, &error), qPrintable(error));
    qInfo("insert 10,000 students in one apply: %.1f ms", timer.nsecsElapsed() / 1e6);

    std::vector<qint64> edits;
    // An odd number of measurements has a real middle one. The ids run from 1 to 2001 and the
    // field goes round the sheet's 12, so the edits are spread over many rows and columns.
    for (int i = 0; i < 2001; ++i) {
        Batch b;
        b.cells = {{StudentId(1 + i % 10000), FieldColumn(i % 12), QString::number(i)}};
        timer.restart();
        QVERIFY(file->apply(b, nullptr, &error));
        edits.push_back(timer.nsecsElapsed());
    }
    qInfo("one single-cell apply, median of 2001: %.3f ms", median(edits) / 1000);
    file.reset();

    std::vector<qint64> opens;
    for (int i = 0; i < 11; ++i) {
        timer.restart();
        file = ClassFile::Open(path, &error);
        opens.push_back(timer.nsecsElapsed());
        QVERIFY2(file, qPrintable(error));
        // Closing is needed before the next Open and comes after the time was taken, so it is not
        // part of the figure.
        file.reset();
    }
    qInfo("Open of 10,000 students (%lld bytes), median of 11: %.1f ms", QFileInfo(path).size(),
          median(opens) / 1000);
}

// There are no widgets in this test, so a main without a GUI is enough and it can run without a
// display.
QTEST_GUILESS_MAIN(TestClassFile)
#include "tst_classfile.moc"
