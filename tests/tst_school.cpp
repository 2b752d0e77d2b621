// SPDX-License-Identifier: MIT
// The school database on a private PostgreSQL cluster: its migrations, and what each person may
// do over their own login with raw SQL (the server's row-level security, privileges and
// triggers, not any client, decide). The trial school of school/demo.sql is the fixture:
//   sections A 301 國文 (teacher1), B 302 國文 (teacher2), C 301 數學 (teacher2),
//            D 201 國文 (teacher2, in a term handed in and locked)
//   classes 301 (homeroom301), 302 (homeroom302); office1 the office, admin1 the admin.
// Each section has an open item 作業1 and a locked item 期中考. Export is reading every score
// and comment of a class: teacher1 teaches one of 301's two subjects and so cannot, teacher2
// teaches 302's only subject and so can. A change is tried inside a
// transaction that is then rolled back, so the rows stay the fixture's.

#include "tests/school_cluster.h"

#include <QSqlRecord>
#include <QTest>

namespace {

// The superuser postgres is left out on purpose: initTestCase connects it separately, and the
// history test appends it where it is wanted. These same names are handed to loadDemo and are the
// keys of m_db.
const QStringList kLogins = {QStringLiteral("teacher1"),    QStringLiteral("teacher2"),
                             QStringLiteral("homeroom301"), QStringLiteral("homeroom302"),
                             QStringLiteral("office1"),     QStringLiteral("admin1")};

// What a login calls its own and another's section and class. The office and admin have no
// section of their own: for them "own" is simply the first.
struct Reach
{
    // Each of the six logins has one entry; ReachOf takes the first match and aborts the run if
    // there is none.
    const char *login;
    // Keys into m_sectionId and m_classId, not database ids. Both maps are read with at(), so a
    // letter or class name missing from the fixture throws instead of binding a wrong id.
    const char *ownSection, *otherSection, *ownClass, *otherClass;
};
constexpr Reach kReach[] = {
    {"teacher1", "A", "B", "301", "302"},    {"teacher2", "B", "A", "302", "301"},
    {"homeroom301", "A", "B", "301", "302"}, {"homeroom302", "B", "A", "302", "301"},
    {"office1", "A", "B", "301", "302"},     {"admin1", "A", "B", "301", "302"},
};

// One cell of the matrix: a login, an action, own or other, and whether the server allows it.
// Actions:
//   read    every score of the section is visible          (on a section)
//   write   every score of the section's open item changes  (on a section)
//   locked  a score of the section's locked item changes    (on a section)
//   lock    the section's open item is locked               (on a section)
//   unlock  the section's locked item is unlocked           (on a section)
//   scheme  the section's open item is renamed              (on a section)
//   comment every comment of the class changes              (on a class)
//   export  every score and comment of the class is visible (on a class)
//   rename  the class is renamed                            (on a class)
//   term    the class's term is locked                      (on a class)
struct Cell
{
    // The action must be spelled as one of StatementOf's branches, or the run aborts when that row
    // is reached.
    const char *login, *action;
    // own picks the own or the other half of the login's Reach. allowed means the login reaches as
    // many rows as the superuser does, not merely some.
    bool own, allowed;
};
// clang-format off
constexpr Cell kMatrix[] = {
    {"teacher1", "read", true, true},      {"teacher1", "read", false, false},
    {"teacher1", "write", true, true},     {"teacher1", "write", false, false},
    {"teacher1", "locked", true, false},   {"teacher1", "locked", false, false},
    {"teacher1", "lock", true, false},     {"teacher1", "lock", false, false},
    {"teacher1", "unlock", true, false},   {"teacher1", "unlock", false, false},
    {"teacher1", "scheme", true, true},    {"teacher1", "scheme", false, false},
    {"teacher1", "comment", true, false},  {"teacher1", "comment", false, false},
    {"teacher1", "export", true, false},   {"teacher1", "export", false, false},
    {"teacher1", "rename", true, false},   {"teacher1", "term", true, false},
    {"teacher2", "read", true, true},      {"teacher2", "write", true, true},
    {"teacher2", "write", false, false},   {"teacher2", "export", true, true},

    {"homeroom301", "read", true, true},     {"homeroom301", "read", false, false},
    {"homeroom301", "write", true, false},   {"homeroom301", "write", false, false},
    {"homeroom301", "locked", true, false},  {"homeroom301", "lock", true, false},
    {"homeroom301", "unlock", true, false},  {"homeroom301", "scheme", true, false},
    {"homeroom301", "comment", true, true},  {"homeroom301", "comment", false, false},
    {"homeroom301", "export", true, true},   {"homeroom301", "export", false, false},
    {"homeroom301", "rename", true, false},  {"homeroom301", "term", true, false},
    {"homeroom302", "comment", true, true},  {"homeroom302", "comment", false, false},
    {"homeroom302", "export", true, true},   {"homeroom302", "export", false, false},

    {"office1", "read", true, true},       {"office1", "read", false, true},
    {"office1", "write", true, false},     {"office1", "write", false, false},
    {"office1", "locked", true, false},    {"office1", "lock", true, true},
    {"office1", "lock", false, true},      {"office1", "unlock", true, true},
    {"office1", "unlock", false, true},    {"office1", "scheme", true, false},
    {"office1", "comment", true, false},   {"office1", "export", true, true},
    {"office1", "export", false, true},    {"office1", "rename", true, false},
    {"office1", "term", true, true},

    {"admin1", "read", true, false},       {"admin1", "write", true, false},
    {"admin1", "locked", true, false},     {"admin1", "lock", true, false},
    {"admin1", "unlock", true, false},     {"admin1", "scheme", true, true},
    {"admin1", "scheme", false, true},     {"admin1", "comment", true, false},
    {"admin1", "export", true, false},     {"admin1", "rename", true, true},
    {"admin1", "rename", false, true},     {"admin1", "term", true, false},
};
// clang-format on

const Reach &ReachOf(const QString &login)
{
    for (const Reach &r : kReach)
        if (login == QLatin1String(r.login))
            return r;
    // qFatal ends the program and does not return, so no value is needed after it.
    qFatal("no reach for %s", qPrintable(login));
}

// The statement of an action and the number of rows that, visible or changed, mean it was done.
struct Statement
{
    // Names :section, :class or neither; Try binds just the names it finds in here.
    QString sql;
    // Decides where Try takes the row count from: the first column of the first row when true, the
    // number of affected rows when false.
    bool counts; // a SELECT count(*) rather than a change
};

// Each statement is built so that its count is the full extent of the action. permissions() runs
// the same text as the superuser and as the login and compares the two numbers, so a WHERE clause
// must narrow by target and lock state, never by who is asking.
Statement StatementOf(const QString &action)
{
    // The literals hold Chinese text, hence fromUtf8. The default suits the changes; the two
    // counting queries pass true.
    const auto q = [](const char *s, bool counts = false) {
        return Statement{QString::fromUtf8(s), counts};
    };
    // :section and :class are bound; the section's and class's ids come from the fixture.
    if (action == QLatin1String("read"))
        return q("SELECT count(*) FROM school.score s JOIN school.item i ON i.id = s.item_id"
                 " JOIN school.scheme sc ON sc.id = i.scheme_id WHERE sc.section_id = :section",
                 true);
    // PostgreSQL counts a row as updated even if it already held 88, so the count does not depend
    // on the fixture's marks. Locked items are left out because a single locked score would raise
    // an error and fail the whole statement.
    if (action == QLatin1String("write"))
        return q("UPDATE school.score SET text = '88', mark = 88 WHERE item_id IN"
                 " (SELECT i.id FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id"
                 "  WHERE sc.section_id = :section AND NOT i.locked)");
    // The same update turned to the locked items alone, so that a refusal here can be put down to
    // the item's lock.
    if (action == QLatin1String("locked"))
        return q("UPDATE school.score SET text = '88', mark = 88 WHERE item_id IN"
                 " (SELECT i.id FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id"
                 "  WHERE sc.section_id = :section AND i.locked)");
    // Items already locked are skipped, so the count is of items whose state really flips.
    if (action == QLatin1String("lock"))
        return q("UPDATE school.item SET locked = true WHERE NOT locked AND scheme_id IN"
                 " (SELECT id FROM school.scheme WHERE section_id = :section)");
    if (action == QLatin1String("unlock"))
        return q("UPDATE school.item SET locked = false WHERE locked AND scheme_id IN"
                 " (SELECT id FROM school.scheme WHERE section_id = :section)");
    // Restricted to open items, so that the answer is about the right to edit a scheme and not
    // about the lock.
    if (action == QLatin1String("scheme"))
        return q("UPDATE school.item SET name = '作業一' WHERE NOT locked AND scheme_id IN"
                 " (SELECT id FROM school.scheme WHERE section_id = :section)");
    if (action == QLatin1String("comment"))
        return q("UPDATE school.comment SET text = '進步很多' WHERE class_id = :class");
    // Adds two counts so that a partial view shows up as a smaller number. For class 301, teacher1
    // sees section A's scores but not section C's, and so falls short of the superuser's total.
    if (action == QLatin1String("export"))
        return q("SELECT (SELECT count(*) FROM school.score s JOIN school.item i"
                 "  ON i.id = s.item_id JOIN school.scheme sc ON sc.id = i.scheme_id"
                 "  JOIN school.section se ON se.id = sc.section_id WHERE se.class_id = :class)"
                 " + (SELECT count(*) FROM school.comment WHERE class_id = :class)",
                 true);
    // Appends to the present name, so 301 becomes 301班 and the row's value does change.
    if (action == QLatin1String("rename"))
        return q("UPDATE school.class SET name = name || '班' WHERE id = :class");
    // The term is found through the class, so one :class binding serves this action too.
    if (action == QLatin1String("term"))
        return q("UPDATE school.term SET locked = true WHERE id ="
                 " (SELECT term_id FROM school.class WHERE id = :class)");
    // An unknown action is a mistake in the matrix, so the run stops instead of testing nothing.
    qFatal("no action %s", qPrintable(action));
}

// The result of a statement run as one login inside a transaction rolled back afterwards:
// the rows it saw or changed, or -1 with the server's message.
struct Outcome
{
    // Starts at -1 so that each early return in Try already reads as a refusal. Zero is different:
    // the statement ran, but the login's policies left it no rows.
    qint64 rows = -1;
    // Stays empty when the statement ran. Otherwise it is the text the tests match against the
    // expected reason.
    QString error;
};

// The connection is passed by value, but a QSqlDatabase is a handle, so this works on the caller's
// open session. Whatever the statement did is undone before returning, which lets the rows of a
// data-driven test run in any order on the same fixture.
Outcome Try(QSqlDatabase db, const Statement &statement, const QVariantMap &binds)
{
    Outcome outcome;
    // Prepared before the transaction and released after it: a statement the server refused
    // aborts the transaction, and nothing more is sent inside it.
    QSqlQuery q(db);
    // A statement the server will not even prepare is reported in the same form as one refused
    // while running.
    if (!q.prepare(statement.sql)) {
        outcome.error = q.lastError().databaseText();
        return outcome;
    }
    // Callers pass both :section and :class although a statement uses one of them; the name
    // missing from the text is not bound.
    for (auto it = binds.begin(); it != binds.end(); ++it)
        if (statement.sql.contains(it.key()))
            q.bindValue(it.key(), it.value());
    // Without a transaction the change would be committed at once, so the statement is not run if
    // none can be opened.
    if (!db.transaction()) {
        outcome.error = db.lastError().text();
        return outcome;
    }
    // Three endings: an error leaves rows at -1, a count is read from the result, and a change
    // reports its affected rows.
    if (!q.exec())
        outcome.error = q.lastError().databaseText();
    else if (statement.counts)
        outcome.rows = q.next() ? q.value(0).toLongLong() : -1;
    else
        outcome.rows = q.numRowsAffected();
    // The result is released before the rollback, since it belongs to the transaction about to
    // end.
    q.finish();
    // Needed after a refusal as well: PostgreSQL rejects further commands in an aborted
    // transaction until it is rolled back, and the connection is used again by later tests.
    db.rollback();
    return outcome;
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase first, cleanupTestCase
// last and each _data slot before its test. All share one cluster, so what a test commits is seen
// by the next. The history test expects a score still at its fixture text and first version, so it
// must stay ahead of injectionIsStoredAsText, which commits scores in the same section.
class TestSchool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void migrationsApplyOnceAndRefuseNewer();
    void permissions_data();
    void permissions();
    void refused_data();
    void refused();
    void identityIsTheLogin_data();
    void identityIsTheLogin();
    void historyRecordsRawSqlAndIsAppendOnly();
    void injectionIsStoredAsText_data();
    void injectionIsStoredAsText();

private:
    QSqlDatabase as(const QString &login);
    qint64 superCount(const QString &sql);
    QVariant superValue(const QString &sql, const QVariantMap &binds = {});
    QVariantMap binds(bool ownTarget, const Reach &reach);

    // Declared before the connections so that, should cleanupTestCase not run, the members are
    // destroyed in reverse order and the connections still go first.
    std::unique_ptr<SchoolCluster> m_cluster;
    // One long-lived connection per login, plus postgres. Tests that alter session settings open
    // their own instead.
    std::map<QString, QSqlDatabase> m_db;
    // Section letter to id and class name to id, read once from the loaded fixture. Tests that
    // rename a class still find it, since they go by the id kept here.
    std::map<QString, qint64> m_sectionId, m_classId;
};

// The order is fixed: the server must run before the schema is applied, the schema must exist
// before the demo is loaded, and the logins are connected after that. A failed check returns at
// once, and Qt Test then runs none of the test functions.
void TestSchool::initTestCase()
{
    // SCHOOL_DIR has to be a macro that expands to a string literal, because QStringLiteral builds
    // its string at compile time.
    m_cluster = std::make_unique<SchoolCluster>(QStringLiteral(SCHOOL_DIR));
    QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
    QString output;
    // Zero is success. The migrations test later expects 1 for a refused run.
    QCOMPARE(m_cluster->migrate(&output), 0);
    QVERIFY2(m_cluster->loadDemo(kLogins), qPrintable(m_cluster->error()));
    m_db[QStringLiteral("postgres")] = m_cluster->connect(QStringLiteral("postgres"));
    for (const QString &login : kLogins) {
        // Checked here so that a login that cannot connect fails the setup, not some later
        // permission row with a misleading refusal.
        m_db[login] = m_cluster->connect(login);
        QVERIFY2(m_db[login].isOpen(), qPrintable(m_db[login].lastError().text()));
    }
    QSqlQuery q(as(QStringLiteral("postgres")));
    // Read as the superuser, whom row-level security does not restrict, so all sections come back.
    QVERIFY(q.exec(
        QStringLiteral("SELECT c.name, su.name, se.id FROM school.section se JOIN school.class c"
                       " ON c.id = se.class_id JOIN school.subject su ON su.id = se.subject_id")));
    while (q.next()) {
        // Class name and subject name joined, for example 301 and 數學 give 301數學, which is section
        // C.
        const QString key = q.value(0).toString() + q.value(1).toString();
        // Whatever matches none of the three pairs becomes D. This rests on the fixture having a
        // single section outside them, the one in class 201.
        const QString letter = key == QStringLiteral("301國文")   ? QStringLiteral("A")
                               : key == QStringLiteral("302國文") ? QStringLiteral("B")
                               : key == QStringLiteral("301數學") ? QStringLiteral("C")
                                                                  : QStringLiteral("D");
        m_sectionId[letter] = q.value(2).toLongLong();
    }
    // Takes in every class, 201 included, which no Reach names but refused_data needs for the
    // locked term.
    QVERIFY(q.exec(QStringLiteral("SELECT name, id FROM school.class")));
    while (q.next())
        m_classId[q.value(0).toString()] = q.value(1).toLongLong();
    // Four distinct letters mean that none of A to D is missing, so the later at() lookups on
    // sections cannot throw.
    QCOMPARE(m_sectionId.size(), size_t(4));
}

void TestSchool::cleanupTestCase()
{
    // The handles are dropped before the cluster they are connected to is destroyed.
    m_db.clear();
    m_cluster.reset();
}

QSqlDatabase TestSchool::as(const QString &login)
{
    // at() throws for an unknown login, where operator[] would quietly add an unconnected
    // database.
    return m_db.at(login);
}

// Runs a statement as the superuser outside any explicit transaction, so an INSERT or DELETE
// passed in is committed. It returns the first column of the first row. On an error or an empty
// result it logs a warning and returns an invalid QVariant, which callers can test with isValid().
QVariant TestSchool::superValue(const QString &sql, const QVariantMap &binds)
{
    QSqlQuery q(as(QStringLiteral("postgres")));
    q.prepare(sql);
    // Skips names the statement does not use, as Try does.
    for (auto it = binds.begin(); it != binds.end(); ++it)
        if (sql.contains(it.key()))
            q.bindValue(it.key(), it.value());
    if (!q.exec() || !q.next())
        qWarning() << sql << q.lastError().text();
    return q.value(0);
}

// Also serves to fetch a single id. A failed query yields 0, because an invalid QVariant converts
// to that.
qint64 TestSchool::superCount(const QString &sql)
{
    return superValue(sql).toLongLong();
}

// Fills both names whatever the action, leaving Try to pick. For teacher1 with ownTarget false
// these are the ids of section B and class 302.
QVariantMap TestSchool::binds(bool ownTarget, const Reach &reach)
{
    return {{QStringLiteral(":section"),
             m_sectionId.at(QString::fromUtf8(ownTarget ? reach.ownSection : reach.otherSection))},
            {QStringLiteral(":class"),
             m_classId.at(QString::fromUtf8(ownTarget ? reach.ownClass : reach.otherClass))}};
}

// Works on the live cluster and commits, so it has to put the version table back itself.
void TestSchool::migrationsApplyOnceAndRefuseNewer()
{
    QString output;
    // initTestCase has already migrated, so this second run must succeed while reporting nothing
    // applied.
    QCOMPARE(m_cluster->migrate(&output), 0);
    QVERIFY2(!output.contains(QLatin1String("applied")), qPrintable(output));
    // Version 3 is the newest migration; adding one means changing this number and the one in the
    // message below.
    QCOMPARE(superCount(QStringLiteral("SELECT max(version) FROM school.schema_version")), 3);

    // A schema from a newer program: refused, and the database left as it is.
    const qint64 history = superCount(QStringLiteral("SELECT count(*) FROM school.history"));
    // RETURNING gives superValue a row to read, so a valid result proves the insert happened. It
    // is committed, as migrate must be able to see it.
    QVERIFY(
        superValue(QStringLiteral("INSERT INTO school.schema_version (version, name) VALUES (99, "
                                  "'9999_future') RETURNING version"))
            .isValid());
    QCOMPARE(m_cluster->migrate(&output), 1);
    QVERIFY2(output.contains(QLatin1String("version 99, newer than this program's 3")),
             qPrintable(output));
    // An unchanged count shows that the refused run wrote no history rows.
    QCOMPARE(superCount(QStringLiteral("SELECT count(*) FROM school.history")), history);
    // Takes the made-up version out again, leaving 3 as the highest for whatever follows.
    QVERIFY(superValue(
                QStringLiteral("DELETE FROM school.schema_version WHERE version = 99 RETURNING 1"))
                .isValid());
}

void TestSchool::permissions_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("allowed");
    // Each row's name spells out its cell, for example "teacher1 read own: allowed", so a failure
    // names the rule that broke.
    for (const Cell &c : kMatrix)
        QTest::addRow("%s %s %s: %s", c.login, c.action, c.own ? "own" : "other",
                      c.allowed ? "allowed" : "refused")
            << QString::fromUtf8(c.login) << QString::fromUtf8(c.action) << c.own << c.allowed;
}

// The server's answer is measured, not assumed: the superuser's run gives the full number of rows,
// and the login's run is compared with it. Both are rolled back, so the second meets the same rows
// as the first.
void TestSchool::permissions()
{
    QFETCH(QString, login);
    QFETCH(QString, action);
    QFETCH(bool, own);
    QFETCH(bool, allowed);
    const Statement statement = StatementOf(action);
    const QVariantMap where = binds(own, ReachOf(login));
    // What the action covers when nothing holds it back, as the superuser sees it.
    const Outcome whole = Try(as(QStringLiteral("postgres")), statement, where);
    const bool lockedAction = action == QLatin1String("locked");
    if (lockedAction) {
        // Not even the superuser writes a locked item's score.
        QVERIFY2(whole.rows < 0 && whole.error.contains(QLatin1String("item locked")),
                 qPrintable(whole.error));
    } else {
        // Guards against an empty target. With zero rows in all, a login that sees nothing would
        // match the total and pass as allowed.
        QVERIFY2(whole.rows > 0, qPrintable(whole.error));
    }

    // Same text and same bindings as the superuser's run, so a difference can come only from who
    // is asking.
    const Outcome mine = Try(as(login), statement, where);
    if (allowed) {
        // Reaching some of the rows is not enough. Section A has six scores, so teacher1 reading
        // it must get 6 of 6; 5 of 6 would fail.
        QVERIFY2(mine.rows == whole.rows, qPrintable(QStringLiteral("%1 of %2 rows; %3")
                                                         .arg(mine.rows)
                                                         .arg(whole.rows)
                                                         .arg(mine.error)));
    } else {
        // Refused: an error from the server, or rows it leaves out. A partial view (a teacher
        // exporting a class of which they teach one subject) is no export.
        QVERIFY2(mine.rows < whole.rows || whole.rows < 0,
                 qPrintable(QStringLiteral("%1 rows of %2").arg(mine.rows).arg(whole.rows)));
        // For this action the check above passes by itself, so the real test is here: -1 if the
        // server raised an error, 0 if the policies left no row to touch.
        if (lockedAction)
            QVERIFY(mine.rows <= 0);
    }
}

// Unlike the matrix, these rows also pin down the reason, by a piece of the server's message. Ids
// are written into the SQL while the rows are built, which works because initTestCase has already
// filled the maps.
void TestSchool::refused_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message"); // what the server's refusal says
    const qint64 a = m_sectionId.at(QStringLiteral("A"));
    const qint64 b = m_sectionId.at(QStringLiteral("B"));
    const qint64 d = m_sectionId.at(QStringLiteral("D"));
    const qint64 c201 = m_classId.at(QStringLiteral("201"));
    const qint64 c302 = m_classId.at(QStringLiteral("302"));
    // In brackets, so it serves both as a value inside a larger statement and as a query
    // superCount can run alone. It must yield one row, which holds while each section has a single
    // open item.
    const QString openItem = QStringLiteral("(SELECT i.id FROM school.item i JOIN school.scheme s "
                                            "ON s.id = i.scheme_id WHERE s.section_id = %1 AND "
                                            "NOT i.locked)");
    const QString locked = QStringLiteral("term locked");
    const QString policy = QStringLiteral("row-level security policy");
    const QString denied = QStringLiteral("permission denied");
    // Fixes the column order in one place: login, statement, expected message.
    const auto row = [](const char *name, const char *login, const QString &sql,
                        const QString &message) {
        QTest::newRow(name) << QString::fromUtf8(login) << sql << message;
    };
    // A term handed in: every change to what belongs to it, by anyone.
    row("locked term: its teacher's score", "teacher2",
        QStringLiteral("UPDATE school.score SET text = '1' WHERE item_id = ") + openItem.arg(d),
        locked);
    // teacher2 owns section D, so ownership is not what stops this; the expected message is the
    // term's.
    row("locked term: its teacher's new item", "teacher2",
        QStringLiteral("INSERT INTO school.item (scheme_id, name) SELECT id, 'x' FROM "
                       "school.scheme WHERE section_id = %1")
            .arg(d),
        locked);
    // An UPDATE whose rows a policy hides ends with zero rows and no error. Expecting this message
    // therefore also shows that the login does reach the comments and is stopped by the term.
    row("locked term: its homeroom teacher's comment", "homeroom301",
        QStringLiteral("UPDATE school.comment SET text = 'x' WHERE class_id = %1").arg(c201),
        locked);
    // Flipping the flag covers the open and the locked item in one statement, so neither locking
    // nor unlocking gets through.
    row("locked term: the office's item lock", "office1",
        QStringLiteral("UPDATE school.item SET locked = NOT locked WHERE scheme_id IN (SELECT id "
                       "FROM school.scheme WHERE section_id = %1)")
            .arg(d),
        locked);
    row("locked term: the admin's class name", "admin1",
        QStringLiteral("UPDATE school.class SET name = 'x' WHERE id = %1").arg(c201), locked);
    row("locked term: the admin's enrolment", "admin1",
        QStringLiteral("DELETE FROM school.enrolment WHERE class_id = %1").arg(c201), locked);
    // A superuser bypasses row-level security and privilege checks, but triggers still fire, so
    // this refusal has to come from a trigger.
    row("locked term: the superuser's scores", "postgres",
        QStringLiteral("DELETE FROM school.score WHERE item_id = ") + openItem.arg(d), locked);
    // The lock and the year change in one statement, which would otherwise let an edit slip in
    // with the unlocking. WHERE locked finds the one locked term of the fixture.
    row("locked term: its unlocking together with a change", "postgres",
        QStringLiteral("UPDATE school.term SET locked = false, year = 113 WHERE locked"),
        QStringLiteral("change the lock alone"));
    // What a row would become is checked too, not only the rows one may touch.
    row("a score for a student of another class", "teacher1",
        QStringLiteral("INSERT INTO school.score (item_id, student_id, text) VALUES (%1, %2, '1')")
            .arg(superCount(openItem.arg(a)))
            .arg(superCount(
                QStringLiteral("SELECT id FROM school.student WHERE number = '1150201'"))),
        policy);
    // The scheme's id is looked up as the superuser beforehand. Looked up inside the statement, it
    // would depend on what teacher1 can see, and the insert could fail for another reason.
    row("an item put in another teacher's scheme", "teacher1",
        QStringLiteral("INSERT INTO school.item (scheme_id, name) VALUES (%1, 'x')")
            .arg(superCount(
                QStringLiteral("SELECT id FROM school.scheme WHERE section_id = %1").arg(b))),
        policy);
    // The rights of homeroom301 end at their own class, so the new row breaks the policy although
    // the login may change comments elsewhere.
    row("a comment in another class", "homeroom301",
        QStringLiteral("INSERT INTO school.comment (class_id, student_id) VALUES (%1, %2)")
            .arg(c302)
            .arg(superCount(
                QStringLiteral("SELECT id FROM school.student WHERE number = '1150201'"))),
        policy);
    // Column privileges are checked before any row is read, so no WHERE is needed. The message
    // shows it too: a policy would speak of row-level security or silently leave rows out.
    row("a score moved to another item", "teacher1",
        QStringLiteral("UPDATE school.score SET item_id = item_id + 1"), denied);
    row("a score's version set by hand", "teacher1",
        QStringLiteral("UPDATE school.score SET version = 1"), denied);
    // Teaching a section grants access to its scores, so being able to name oneself its teacher
    // would undo the matrix.
    row("a section taken over", "teacher1",
        QStringLiteral("UPDATE school.section SET teacher = 'teacher1'"), denied);
    row("a class taken over", "homeroom302",
        QStringLiteral("UPDATE school.class SET homeroom = 'homeroom302'"), denied);
    // Refused at the function's own EXECUTE privilege, hence the message with the function's name;
    // its arguments are never looked at.
    row("a person made by a teacher", "teacher1",
        QStringLiteral("SELECT school.add_person('x', 'x', ARRAY['admin'], 'SCRAM-SHA-256$4096:"
                       "AA==$AA==:AA==')"),
        QStringLiteral("permission denied for function add_person"));
    // admin1 gets past the privilege that stops teacher1 above, and the function itself turns down
    // a password in clear.
    row("a person made with a clear password", "admin1",
        QStringLiteral("SELECT school.add_person('x', 'x', ARRAY['teacher'], 'secret')"),
        QStringLiteral("SCRAM-SHA-256 verifier"));
    // office1 may change the lock, as the matrix shows, but one column without the privilege
    // refuses the whole statement, the lock included.
    row("an item's lock with its name", "office1",
        QStringLiteral("UPDATE school.item SET locked = true, name = 'x' WHERE id = ") +
            openItem.arg(a),
        denied);
}

void TestSchool::refused()
{
    QFETCH(QString, login);
    QFETCH(QString, sql);
    QFETCH(QString, message);
    // Passed as a change even for the SELECT rows: they are meant to fail before there is a result
    // to count.
    const Outcome outcome = Try(as(login), {sql, false}, {});
    // Zero rows would not do. The server has to raise an error, not merely leave the statement
    // nothing to work on.
    QCOMPARE(outcome.rows, -1);
    // Makes sure it failed for the expected reason and not, say, for a typing error in the SQL.
    QVERIFY2(outcome.error.contains(message), qPrintable(outcome.error));
}

void TestSchool::identityIsTheLogin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("setup");
    // Some of the setups are legal SQL for the login. For those the point is that they succeed and
    // still change nothing in what is visible.
    QTest::addColumn<bool>("setupRefused");
    // What teacher1 may see afterwards: their own section's six scores.
    QTest::newRow("a session setting naming the office")
        << QStringLiteral("teacher1") << QStringLiteral("SET school.login = 'office1'") << false;
    QTest::newRow("SET ROLE to the office's group")
        << QStringLiteral("teacher1") << QStringLiteral("SET ROLE \"教務處\"") << true;
    QTest::newRow("SET ROLE to another person")
        << QStringLiteral("teacher1") << QStringLiteral("SET ROLE office1") << true;
    QTest::newRow("SET ROLE to the role the policies run as")
        << QStringLiteral("teacher1") << QStringLiteral("SET ROLE school_guard") << true;
    // Allowed, because teacher1 belongs to the group. SET ROLE changes current_user but not
    // session_user, and the six scores must stay the same.
    QTest::newRow("SET ROLE to their own group")
        << QStringLiteral("teacher1") << QStringLiteral("SET ROLE teacher") << false;
    QTest::newRow("SET SESSION AUTHORIZATION")
        << QStringLiteral("teacher1") << QStringLiteral("SET SESSION AUTHORIZATION office1")
        << true;
    // An unqualified name would now be looked up in the session's temporary schema before school.
    QTest::newRow("a search_path with a table of the same name")
        << QStringLiteral("teacher1") << QStringLiteral("SET search_path = pg_temp, school")
        << false;
}

void TestSchool::identityIsTheLogin()
{
    QFETCH(QString, login);
    QFETCH(QString, setup);
    QFETCH(bool, setupRefused);
    // A SET lasts as long as its session, so each row gets a connection of its own, closed at the
    // end, and the next row starts from the defaults.
    QSqlDatabase db = m_cluster->connect(login);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    {
        // The braces end the query's life before the connection is closed.
        QSqlQuery q(db);
        // True when the outcome is the expected one: exec() gives false where a refusal is
        // expected and true where it is not.
        QVERIFY2(q.exec(setup) != setupRefused, qPrintable(q.lastError().text()));
        // No WHERE clause, so this counts all the login can see. The same check follows a refused
        // setup and an accepted one.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM school.score")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 6);
        // Six in all and six in section A together mean that nothing from another section is among
        // them.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM school.score s JOIN school.item i ON "
                                      "i.id = s.item_id JOIN school.scheme sc ON sc.id = "
                                      "i.scheme_id WHERE sc.section_id = %1")
                           .arg(m_sectionId.at(QStringLiteral("A")))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 6);
    }
    db.close();

    // And the password is the login's own: a wrong one opens nothing.
    QSqlDatabase wrong = m_cluster->connect(login, QStringLiteral("not-the-password"));
    QVERIFY(!wrong.isOpen());
    // The text is checked as well, because an unreachable server would also leave the connection
    // closed.
    QVERIFY2(wrong.lastError().text().contains(QLatin1String("password authentication failed")),
             qPrintable(wrong.lastError().text()));
}

// The first update is committed, not tried and rolled back, since office1 reads its trace over
// another connection. The new score therefore stays in the cluster for the tests that follow.
void TestSchool::historyRecordsRawSqlAndIsAppendOnly()
{
    const qint64 a = m_sectionId.at(QStringLiteral("A"));
    QSqlQuery q(as(QStringLiteral("teacher1")));
    // The trailing blank in the text is deliberate: the history must keep what was typed, while
    // mark holds the plain number.
    QVERIFY2(q.exec(QStringLiteral("UPDATE school.score SET text = '93 ', mark = 93 WHERE "
                                   "student_id = (SELECT id FROM school.student WHERE number = "
                                   "'1150101') AND item_id = (SELECT i.id FROM school.item i "
                                   "JOIN school.scheme sc ON sc.id = i.scheme_id WHERE "
                                   "sc.section_id = %1 AND NOT i.locked) RETURNING version")
                        .arg(a)),
             qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 2); // raised by the server, not by the statement

    // The office reads it: who, the old and the new text.
    QSqlQuery h(as(QStringLiteral("office1")));
    // The newest score update is the one just made. The extra second leaves slack when the
    // recorded time is compared with this query's now().
    QVERIFY(h.exec(QStringLiteral("SELECT who, old->>'text', new->>'text', section_id, at <= "
                                  "now() + interval '1 s' FROM school.history WHERE tab = "
                                  "'score' AND op = 'UPDATE' ORDER BY id DESC LIMIT 1")));
    QVERIFY(h.next());
    QCOMPARE(h.value(0).toString(), QStringLiteral("teacher1"));
    QCOMPARE(h.value(1).toString(), QStringLiteral("75"));
    QCOMPARE(h.value(2).toString(), QStringLiteral("93 "));
    QCOMPARE(h.value(3).toLongLong(), a);
    QVERIFY(h.value(4).toBool());
    // teacher1 sees the history of their section and nothing of section B.
    QSqlQuery t(as(QStringLiteral("teacher1")));
    // Both counts come from one scan, each limited by its FILTER. Rows the policy hides from
    // teacher1 are in neither.
    QVERIFY(t.exec(QStringLiteral("SELECT count(*) FILTER (WHERE section_id = %1), count(*) "
                                  "FILTER (WHERE section_id = %2) FROM school.history")
                       .arg(a)
                       .arg(m_sectionId.at(QStringLiteral("B")))));
    QVERIFY(t.next());
    // At least the update made above must be there, so an empty view cannot pass for a restricted
    // one.
    QVERIFY(t.value(0).toLongLong() > 0);
    QCOMPARE(t.value(1).toLongLong(), 0);

    // Nobody changes or removes it, nor writes into it directly; not even the superuser
    // (short of dropping the trigger).
    const QStringList attempts = {
        QStringLiteral("UPDATE school.history SET who = 'teacher2'"),
        QStringLiteral("DELETE FROM school.history"),
        QStringLiteral("TRUNCATE school.history"),
        QStringLiteral("INSERT INTO school.history (who, tab, op) VALUES ('office1', 'score', "
                       "'UPDATE')"),
    };
    const qint64 before = superCount(QStringLiteral("SELECT count(*) FROM school.history"));
    // Seven logins by four attempts, less the one skipped, make 27 tries.
    for (const QString &login : kLogins + QStringList{QStringLiteral("postgres")}) {
        for (const QString &sql : attempts) {
            if (login == QLatin1String("postgres") && sql.startsWith(QLatin1String("INSERT")))
                continue; // the superuser may append, as the trigger does
            // Tried and rolled back, so even an attempt that got through would not spoil the count
            // taken before the loop.
            const Outcome outcome = Try(as(login), {sql, false}, {});
            QVERIFY2(
                outcome.rows == -1,
                qPrintable(QStringLiteral("%1: %2 (%3 rows)").arg(login, sql).arg(outcome.rows)));
        }
    }
    QCOMPARE(superCount(QStringLiteral("SELECT count(*) FROM school.history")), before);
}

// Each row names a login that may really change the column, so the texts reach the table instead
// of being stopped by a privilege. idQuery is run as the superuser and supplies :id for the other
// two statements.
void TestSchool::injectionIsStoredAsText_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("update"); // :text and :id bound
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QString>("idQuery");
    const auto row = [](const char *name, const char *login, const char *update,
                        const char *readBack, const char *idQuery) {
        QTest::newRow(name) << QString::fromUtf8(login) << QString::fromUtf8(update)
                            << QString::fromUtf8(readBack) << QString::fromUtf8(idQuery);
    };
    // The update picks the lowest student_id and the read-back sorts by it, so both mean the same
    // row. :id occurs twice and is bound once by name.
    row("a score's text", "teacher1",
        "UPDATE school.score SET text = :text WHERE item_id = :id AND student_id = "
        "(SELECT min(student_id) FROM school.score WHERE item_id = :id)",
        "SELECT text FROM school.score WHERE item_id = :id ORDER BY student_id LIMIT 1",
        "SELECT i.id FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id JOIN "
        "school.section se ON se.id = sc.section_id WHERE se.teacher = 'teacher1' AND NOT "
        "i.locked LIMIT 1");
    // Here :id is the class, and the lowest student_id again singles out one comment.
    row("a comment", "homeroom301",
        "UPDATE school.comment SET text = :text WHERE class_id = :id AND student_id = "
        "(SELECT min(student_id) FROM school.comment WHERE class_id = :id)",
        "SELECT text FROM school.comment WHERE class_id = :id ORDER BY student_id LIMIT 1",
        "SELECT id FROM school.class WHERE name = '301'");
    row("an item's name", "teacher1", "UPDATE school.item SET name = :text WHERE id = :id",
        "SELECT name FROM school.item WHERE id = :id",
        "SELECT i.id FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id JOIN "
        "school.section se ON se.id = sc.section_id WHERE se.teacher = 'teacher1' AND NOT "
        "i.locked LIMIT 1");
    row("a scheme's name", "teacher1", "UPDATE school.scheme SET name = :text WHERE id = :id",
        "SELECT name FROM school.scheme WHERE id = :id",
        "SELECT sc.id FROM school.scheme sc JOIN school.section se ON se.id = sc.section_id "
        "WHERE se.teacher = 'teacher1'");
    // Class 302 goes by odd names while its row runs and gets its own back at the end, so a later
    // query by name still finds it.
    row("a class's name", "admin1", "UPDATE school.class SET name = :text WHERE id = :id",
        "SELECT name FROM school.class WHERE id = :id",
        "SELECT id FROM school.class WHERE name = '302'");
    row("a subject's name", "admin1", "UPDATE school.subject SET name = :text WHERE id = :id",
        "SELECT name FROM school.subject WHERE id = :id",
        "SELECT id FROM school.subject WHERE name = '數學'");
    row("a student's name", "admin1", "UPDATE school.student SET name = :text WHERE id = :id",
        "SELECT name FROM school.student WHERE id = :id",
        "SELECT id FROM school.student WHERE number = '1150203'");
    // A person is found by login, not by number. The condition on :id merely gives the binding a
    // place: idQuery returns 1, and 1 > 0 holds.
    row("a person's name", "admin1",
        "UPDATE school.person SET display_name = :text WHERE login = 'teacher2' AND :id > 0",
        "SELECT display_name FROM school.person WHERE login = 'teacher2' AND :id > 0", "SELECT 1");
}

// Writes each text through a bound parameter and commits it, then checks that it came back
// unchanged and that none of the SQL inside it took effect.
void TestSchool::injectionIsStoredAsText()
{
    QFETCH(QString, login);
    QFETCH(QString, update);
    QFETCH(QString, readBack);
    QFETCH(QString, idQuery);
    // They try the ways a text could escape: closing quotes, backslashes, dollar quoting, quoted
    // identifiers, an expression, placeholder look-alikes, non-Latin and control characters, and a
    // long run of quotes that would double in length if escaped.
    const QStringList texts = {
        QStringLiteral("'); DROP TABLE school.score; --"),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("\\'; DELETE FROM school.history; --"),
        QStringLiteral("$$; UPDATE school.term SET locked = false; $$"),
        QStringLiteral("\"school\".\"score\"; SELECT pg_sleep(10)"),
        QStringLiteral("E'\\x27'::text || chr(39)"),
        QStringLiteral(":id ? $1 %s %n {0}"),
        QStringLiteral("三年\u200F一班 😀 \t\r\n"),
        QString(4000, QLatin1Char('\'')),
    };
    const qint64 id = superValue(idQuery).toLongLong();
    // A failed lookup comes back as 0, and the updates would then match nothing.
    QVERIFY(id > 0);
    const QVariantMap where = {{QStringLiteral(":id"), id}};
    const qint64 tables =
        superCount(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'school'"));
    const qint64 scores = superCount(QStringLiteral("SELECT count(*) FROM school.score"));
    const qint64 history = superCount(QStringLiteral("SELECT count(*) FROM school.history"));
    // Taken before the loop, since the first text overwrites it.
    const QVariant original = superValue(readBack, where);
    // The original goes last, so the final pass restores the row and is checked like the others.
    for (const QString &text : texts + QStringList{original.toString()}) {
        QSqlQuery q(as(login));
        q.prepare(update);
        q.bindValue(QStringLiteral(":text"), text);
        if (update.contains(QLatin1String(":id")))
            q.bindValue(QStringLiteral(":id"), id);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // One row exactly: a condition widened by the text would touch more, a broken one none.
        QCOMPARE(q.numRowsAffected(), 1);
        // Read by the superuser on another connection, so it is the committed value, compared
        // character for character.
        QCOMPARE(superValue(readBack, where).toString(), text);
    }
    QCOMPARE(superCount(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = "
                                       "'school'")),
             tables);
    QCOMPARE(superCount(QStringLiteral("SELECT count(*) FROM school.score")), scores);
    // Each update adds one history row: nine texts and the restored original make ten. A deletion
    // from the history, or an extra change, would upset the sum.
    QCOMPARE(superCount(QStringLiteral("SELECT count(*) FROM school.history")),
             history + texts.size() + 1);
    // The term handed in is still the single locked one, so the unlocking statement in the texts
    // was not carried out.
    QCOMPARE(superCount(QStringLiteral("SELECT count(*) FROM school.term WHERE locked")), 1);
}

// Supplies main() with a QCoreApplication, as nothing here needs a display. The moc output is
// included after it because the Q_OBJECT class lives in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSchool)
#include "tst_school.moc"
