// SPDX-License-Identifier: MIT
// The class book's connection to the school database (school/schoolserver.*), against a
// private cluster holding the trial school: a batch of score edits lands whole or not at all,
// each refusal names its cell and why, and a change reaches another login's watcher.

#include "school/schoolserver.h"
#include "tests/school_cluster.h"

#include <QSignalSpy>
#include <QTest>

using school::Refusal;
using school::ScoreEdit;

// Runs school::Server as the trial school's real logins and checks what reached the database
// through a separate superuser connection, m_super. Qt Test calls the slots in the order they are
// declared, and they share one cluster that is not reset between them, so scores written by one
// test are still there for the next. For that reason each test that edits scores reads the current
// versions with cells() first, or removes the row it is about to create. The table-driven tests
// take their cases from the matching _data slot and run once per row.
Q_DECLARE_METATYPE(school::Change)

class TestSchoolServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void openRefuses_data();
    void openRefuses();
    void batchLandsWhole();
    void batchRefused_data();
    void batchRefused();
    void newCellOnceOnly();
    void keysSurviveLostConnection_data();
    void keysSurviveLostConnection();
    void changeReachesWatcher();
    void comments_data();
    void comments();
    void readsOwnSectionOnly();
    void cellHistoryShowsWhoAndWhen();
    void scramVerifierIsTheStandardOne();
    void adminAddsPerson();
    void addPersonRefused_data();
    void addPersonRefused();

private:
    school::Login login(const QString &user) const;
    // Both helpers read the first column of the first row, so the statement must return a row.
    // That is why the inserts and deletes passed to them end in RETURNING.
    qint64 value(const QString &sql);
    QString text(const QString &sql);
    // What a ScoreEdit needs to address a cell. The version is a snapshot: once the cell is
    // written it is out of date and has to be read again or advanced by the caller.
    struct Cell
    {
        qint64 item, student, version;
    };
    // The cells of an item (by section letter and item name), ordered by seat.
    std::vector<Cell> cells(const QString &section, const QString &itemName);
    // The cells as "text=mark", in seat order and joined by spaces, with "-" for a cell that has
    // no mark, such as "91=91 缺考=- ８５=85".
    QString texts(const QString &section, const QString &itemName);

    std::unique_ptr<SchoolCluster> m_cluster;
    // Logged in as postgres, so it can read rows of both sections, and pg_authid, whatever the
    // tested login may see.
    QSqlDatabase m_super;
    // Opened once in initTestCase and shared by most score tests. A test that breaks its
    // connection has to reconnect it before returning.
    school::Server m_teacher1;
};

// A failure here makes Qt Test skip all the tests, so none of them needs to check that the cluster
// is up.
void TestSchoolServer::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the type must be known to the meta-object
    // system before changeReachesWatcher spies on changed().
    qRegisterMetaType<school::Change>();
    m_cluster = std::make_unique<SchoolCluster>(QStringLiteral(SCHOOL_DIR));
    QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
    // The schema has to exist before the demo data can be loaded into it.
    QCOMPARE(m_cluster->migrate(), 0);
    QVERIFY2(m_cluster->loadDemo({QStringLiteral("teacher1"), QStringLiteral("homeroom301"),
                                  QStringLiteral("admin1")}),
             qPrintable(m_cluster->error()));
    m_super = m_cluster->connect(QStringLiteral("postgres"));
    QVERIFY(m_super.isOpen());
    const school::Result opened = m_teacher1.open(login(QStringLiteral("teacher1")));
    QVERIFY2(opened, qPrintable(opened.message));
}

// Both connections are given up before the cluster they lead to is destroyed.
void TestSchoolServer::cleanupTestCase()
{
    m_teacher1.close();
    m_super = QSqlDatabase();
    m_cluster.reset();
}

school::Login TestSchoolServer::login(const QString &user) const
{
    // With a socket folder as host, the port does not open a network connection; it only selects
    // the socket file inside that folder.
    return {m_cluster->socketFolder(), 5432, QStringLiteral("school"), user,
            m_cluster->password(user)};
}

qint64 TestSchoolServer::value(const QString &sql)
{
    QSqlQuery q(m_super);
    // A failed statement only warns and the result becomes 0, so the failure shows up in the
    // caller's comparison, not here.
    if (!q.exec(sql) || !q.next())
        qWarning() << sql << q.lastError().text();
    return q.value(0).toLongLong();
}

QString TestSchoolServer::text(const QString &sql)
{
    QSqlQuery q(m_super);
    // As in value(), a failure warns; the caller then gets an empty string.
    if (!q.exec(sql) || !q.next())
        qWarning() << sql << q.lastError().text();
    return q.value(0).toString();
}

std::vector<TestSchoolServer::Cell> TestSchoolServer::cells(const QString &section,
                                                            const QString &itemName)
{
    // A 301 國文 (teacher1), B 302 國文.
    const QString className =
        section == QLatin1String("A") ? QStringLiteral("301") : QStringLiteral("302");
    // The join to enrolment is there for the seat, which gives the indexes 0, 1 and 2 a fixed
    // meaning across calls. The join starts from score, so a cell with no row yet is left out of
    // the result instead of appearing with version 0.
    QSqlQuery q(m_super);
    q.prepare(QStringLiteral(
        "SELECT s.item_id, s.student_id, s.version FROM school.score s JOIN school.item i ON "
        "i.id = s.item_id JOIN school.scheme sc ON sc.id = i.scheme_id JOIN school.section se "
        "ON se.id = sc.section_id JOIN school.class c ON c.id = se.class_id JOIN school.subject "
        "su ON su.id = se.subject_id JOIN school.enrolment e ON e.class_id = c.id AND "
        "e.student_id = s.student_id WHERE c.name = ? AND su.name = '國文' AND i.name = ? "
        "ORDER BY e.seat"));
    q.addBindValue(className);
    q.addBindValue(itemName);
    std::vector<Cell> result;
    if (!q.exec())
        qWarning() << q.lastError().text();
    while (q.next())
        result.push_back(
            {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong()});
    return result;
}

QString TestSchoolServer::texts(const QString &section, const QString &itemName)
{
    QStringList list;
    // Reads the database anew on each call, so comparing a string taken before an action with one
    // taken after shows whether anything changed.
    for (const Cell &c : cells(section, itemName)) {
        QSqlQuery q(m_super);
        q.exec(QStringLiteral("SELECT text, coalesce(mark::text, '-') FROM school.score WHERE "
                              "item_id = %1 AND student_id = %2")
                   .arg(c.item)
                   .arg(c.student));
        q.next();
        list << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    }
    return list.join(QLatin1Char(' '));
}

void TestSchoolServer::openRefuses_data()
{
    // Empty means the login's own, correct password.
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("schemaVersion"); // written into the database first, 0 for none
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("message");
    QTest::newRow("a wrong password") << QStringLiteral("wrong") << 0 << Refusal::Connection
                                      << QStringLiteral("password authentication failed");
    QTest::newRow("a newer schema")
        << QString() << 99 << Refusal::SchemaNewer << QStringLiteral("newer version (99)");
}

// Opens a server of its own, so the refusals do not touch m_teacher1.
void TestSchoolServer::openRefuses()
{
    QFETCH(QString, password);
    QFETCH(int, schemaVersion);
    QFETCH(Refusal, refusal);
    QFETCH(QString, message);
    school::Login l = login(QStringLiteral("teacher1"));
    if (!password.isEmpty())
        l.password = password;
    // The version row must be in place before open(), which is where the schema is checked.
    if (schemaVersion)
        value(QStringLiteral("INSERT INTO school.schema_version (version, name) VALUES (%1, "
                             "'future') RETURNING version")
                  .arg(schemaVersion));
    school::Server server;
    const school::Result result = server.open(l);
    // Removed before the first check, because a failing QVERIFY returns at once and a row left
    // behind would make later opens fail as well.
    if (schemaVersion)
        value(QStringLiteral("DELETE FROM school.schema_version WHERE version = %1 RETURNING 1")
                  .arg(schemaVersion));
    QVERIFY(!result);
    QCOMPARE(result.refusal, refusal);
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
}

// Sends three kinds of cell in one batch: a plain number, a text without a mark, and full-width
// digits whose text is kept as typed while the mark is 85.
void TestSchoolServer::batchLandsWhole()
{
    const std::vector<Cell> before = cells(QStringLiteral("A"), QStringLiteral("作業1"));
    QCOMPARE(before.size(), size_t(3));
    std::vector<ScoreEdit> edits;
    edits.push_back(
        {before[0].item, before[0].student, before[0].version, QStringLiteral("91"), 91});
    edits.push_back({before[1].item, before[1].student, before[1].version, QStringLiteral("缺考"),
                     std::nullopt});
    edits.push_back(
        {before[2].item, before[2].student, before[2].version, QStringLiteral("８５"), 85});
    std::vector<qint64> versions;
    const school::Result result = m_teacher1.applyScores(edits, &versions);
    QVERIFY2(result, qPrintable(result.message));
    // The versions come back in the order of the edits, each one higher than the version the edit
    // was based on.
    QCOMPARE(versions, (std::vector<qint64>{before[0].version + 1, before[1].version + 1,
                                            before[2].version + 1}));
    QCOMPARE(texts(QStringLiteral("A"), QStringLiteral("作業1")),
             QStringLiteral("91=91 缺考=- ８５=85"));
}

void TestSchoolServer::batchRefused_data()
{
    // A key that batchRefused turns into the bad edit; it is not sent to the server itself.
    QTest::addColumn<QString>("refused"); // what the batch's second edit is
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("message");
    QTest::newRow("a cell changed since it was read")
        << QStringLiteral("stale") << Refusal::Conflict
        << QStringLiteral("changed by someone else since you read it");
    QTest::newRow("a cell of a locked item") << QStringLiteral("locked") << Refusal::ItemLocked
                                             << QStringLiteral("the item is handed in");
    QTest::newRow("a cell of another teacher's section")
        << QStringLiteral("other") << Refusal::NotPermitted << QStringLiteral("not yours");
    QTest::newRow("a text with a NUL character")
        << QStringLiteral("nul") << Refusal::Invalid << QStringLiteral("NUL character");
}

// Puts the bad edit between two good ones, so the test fails both if the first edit stays in the
// database and if the third is still applied after the refusal.
void TestSchoolServer::batchRefused()
{
    QFETCH(QString, refused);
    QFETCH(Refusal, refusal);
    QFETCH(QString, message);
    const std::vector<Cell> open = cells(QStringLiteral("A"), QStringLiteral("作業1"));
    // For "nul" the cell stays as it is and only the text is spoiled; the other cases change the
    // version or pick a different cell.
    Cell second = open[1];
    if (refused == QLatin1String("stale"))
        second.version += 5; // a version the server never gave
    else if (refused == QLatin1String("locked"))
        second = cells(QStringLiteral("A"), QStringLiteral("期中考"))[1];
    else if (refused == QLatin1String("other"))
        second = cells(QStringLiteral("B"), QStringLiteral("作業1"))[1];
    // Taken before the batch for all three items an edit may aim at, so a stray write to the
    // locked item or to the other section is caught too.
    const QString a = texts(QStringLiteral("A"), QStringLiteral("作業1"));
    const QString aLocked = texts(QStringLiteral("A"), QStringLiteral("期中考"));
    const QString b = texts(QStringLiteral("B"), QStringLiteral("作業1"));
    // The NUL is appended as a QChar because a QString can carry it in the middle, giving three
    // characters: 8, NUL, 5.
    const std::vector<ScoreEdit> edits = {
        {open[0].item, open[0].student, open[0].version, QStringLiteral("1"), 1},
        {second.item, second.student, second.version,
         refused == QLatin1String("nul") ? QStringLiteral("8") + QChar(0) + QStringLiteral("5")
                                         : QStringLiteral("2"),
         2},
        {open[2].item, open[2].student, open[2].version, QStringLiteral("3"), 3},
    };
    std::vector<qint64> versions;
    const school::Result result = m_teacher1.applyScores(edits, &versions);
    QVERIFY(!result);
    QCOMPARE(result.refusal, refusal);
    // The index of the refused edit within the batch, counted from 0, so 1 is the middle one.
    QCOMPARE(result.edit, 1);
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
    QVERIFY(versions.empty());
    // Nothing of the batch landed, the first edit included.
    QCOMPARE(texts(QStringLiteral("A"), QStringLiteral("作業1")), a);
    QCOMPARE(texts(QStringLiteral("A"), QStringLiteral("期中考")), aLocked);
    QCOMPARE(texts(QStringLiteral("B"), QStringLiteral("作業1")), b);
    // And the connection goes on.
    const std::vector<Cell> now = cells(QStringLiteral("A"), QStringLiteral("作業1"));
    // A transaction left open or failed by the refusal would make this edit fail. It also leaves
    // the first cell at 77 for the next row and the tests after it.
    const school::Result again = m_teacher1.applyScores(
        {{now[0].item, now[0].student, now[0].version, QStringLiteral("77"), 77}}, &versions);
    QVERIFY2(again, qPrintable(again.message));
}

// Covers version 0, which stands for a cell that was empty when read. The existing row is deleted
// first so that the first send has to create it.
void TestSchoolServer::newCellOnceOnly()
{
    const Cell cell = cells(QStringLiteral("A"), QStringLiteral("作業1"))[2];
    value(QStringLiteral("DELETE FROM school.score WHERE item_id = %1 AND student_id = %2 "
                         "RETURNING 1")
              .arg(cell.item)
              .arg(cell.student));
    std::vector<qint64> versions;
    // The first stored version is 1, and the repeat below must answer 1 again: a 2 would mean the
    // same edit had been written twice.
    const ScoreEdit fresh{cell.item, cell.student, 0, QStringLiteral("60"), 60};
    const school::Result first = m_teacher1.applyScores({fresh}, &versions);
    QVERIFY2(first, qPrintable(first.message));
    QCOMPARE(versions, std::vector<qint64>{1});
    // Sent again, as after an answer lost with the connection: already there, no conflict.
    const school::Result again = m_teacher1.applyScores({fresh}, &versions);
    QVERIFY2(again, qPrintable(again.message));
    QCOMPARE(versions, std::vector<qint64>{1});
    // Another client that also saw the cell empty, with another text, is told.
    const school::Result other =
        m_teacher1.applyScores({{cell.item, cell.student, 0, QStringLiteral("61"), 61}}, &versions);
    QCOMPARE(other.refusal, Refusal::Conflict);
    // The batch has a single edit, so its index is 0.
    QCOMPARE(other.edit, 0);
    // Takes everything from the third space-separated field on, which is the third cell only as
    // long as the first two texts contain no space.
    QCOMPARE(texts(QStringLiteral("A"), QStringLiteral("作業1")).section(QLatin1Char(' '), 2),
             QStringLiteral("60=60"));
}

void TestSchoolServer::keysSurviveLostConnection_data()
{
    QTest::addColumn<QString>("loss");
    QTest::newRow("the server restarted") << QStringLiteral("restart");
    QTest::newRow("the connection cut") << QStringLiteral("cut");
}

// A teacher types 30 keys, one batch each, into the three cells of an item in turn; after the
// tenth the connection is lost. What the server refuses for it stays in a queue, as the class
// book's journal keeps it, and is sent again once connected: every key is in the database.
void TestSchoolServer::keysSurviveLostConnection()
{
    QFETCH(QString, loss);
    // A connection of its own, so that reconnect() can be tested apart from the shared m_teacher1,
    // although both are lost.
    school::Server teacher;
    QVERIFY(teacher.open(login(QStringLiteral("teacher1"))));
    // Works as the client's memory of the versions: read once here, then advanced only from the
    // server's answers.
    std::vector<Cell> open = cells(QStringLiteral("A"), QStringLiteral("作業1"));
    std::vector<ScoreEdit> queue;
    int refusedForConnection = 0, reconnects = 0;
    // Counted as a difference because both rows of the test, and the tests before it, add history
    // under the same login.
    const qint64 historyBefore = value(QStringLiteral(
        "SELECT count(*) FROM school.history WHERE tab = 'score' AND who = 'teacher1'"));
    int committed = 0;
    // Sends from the front until the queue is empty or the connection fails. An edit is removed
    // only after the server has accepted it, so a refused one stays first and the order of the
    // keys is kept. The QVERIFY2 inside returns from the lambda alone; the caller notices by the
    // queue not being empty.
    const auto send = [&] {
        while (!queue.empty()) {
            ScoreEdit edit = queue.front();
            // The version is filled in at sending time, not when the key is queued, because
            // earlier keys may have moved it. Key 3 goes to the same cell as key 0 and needs the
            // version key 0 produced.
            for (const Cell &c : open)
                if (c.item == edit.item && c.student == edit.student)
                    edit.version = c.version;
            std::vector<qint64> versions;
            const school::Result result = teacher.applyScores({edit}, &versions);
            if (result.refusal == Refusal::Connection) {
                ++refusedForConnection;
                return;
            }
            QVERIFY2(result, qPrintable(result.message));
            // Without this the next key for the same cell would carry an old version and be
            // refused as a conflict.
            for (Cell &c : open)
                if (c.item == edit.item && c.student == edit.student)
                    c.version = versions[0];
            queue.erase(queue.begin());
            ++committed;
        }
    };
    // With three cells the keys go round in turn, so keys 27, 28 and 29 are the last ones in cells
    // 0, 1 and 2. These are the texts expected at the end.
    for (int k = 0; k < 30; ++k) {
        if (k == 10) {
            if (loss == QLatin1String("restart")) {
                QVERIFY2(m_cluster->restart(), qPrintable(m_cluster->error()));
                // The restart ends the superuser's connection too, and the checks below depend on
                // it.
                m_super.close();
                QVERIFY(m_super.open());
            } else {
                // The condition matches by login, so it ends m_teacher1's backend along with this
                // test's, while m_super, connected as postgres, goes on.
                value(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                     "WHERE usename = 'teacher1'"));
            }
        }
        const Cell &cell = open[size_t(k) % open.size()];
        // The 0 is only a placeholder that send() replaces.
        queue.push_back({cell.item, cell.student, 0, QStringLiteral("%1 分").arg(k), double(k)});
        send();
        // Key 10 is the one that meets the lost connection. It is still in the queue, so after
        // reconnecting the second send() delivers it before key 11 is typed.
        if (!queue.empty()) {
            const school::Result again = teacher.reconnect();
            QVERIFY2(again, qPrintable(again.message));
            ++reconnects;
            send();
        }
        QVERIFY(queue.empty());
    }
    QCOMPARE(refusedForConnection, 1);
    QCOMPARE(reconnects, 1);
    QCOMPARE(texts(QStringLiteral("A"), QStringLiteral("作業1")),
             QStringLiteral("27 分=27 28 分=28 29 分=29"));
    // One history row per key: fewer would mean a lost key, more would mean that the resent one
    // was written twice. The 31 attempts must leave exactly 30 rows.
    QCOMPARE(value(QStringLiteral(
                 "SELECT count(*) FROM school.history WHERE tab = 'score' AND who = 'teacher1'")) -
                 historyBefore,
             30);
    QCOMPARE(committed, 30);
    // The server's own connection of the fixture comes back too.
    QVERIFY(m_teacher1.reconnect());
}

// The change is made on one connection and observed on another with a different login, so the
// signal can only have come by way of the server.
void TestSchoolServer::changeReachesWatcher()
{
    school::Server homeroom;
    const school::Result opened = homeroom.open(login(QStringLiteral("homeroom301")));
    QVERIFY2(opened, qPrintable(opened.message));
    // Watching and spying both start before the edit, since a spy records only signals emitted
    // after it was created.
    QVERIFY(homeroom.watch());
    QSignalSpy spy(&homeroom, &school::Server::changed);
    const Cell cell = cells(QStringLiteral("A"), QStringLiteral("作業1"))[0];
    std::vector<qint64> versions;
    QVERIFY(m_teacher1.applyScores(
        {{cell.item, cell.student, cell.version, QStringLiteral("88"), 88}}, &versions));
    // Runs the event loop until the signal arrives or a second has passed.
    QVERIFY(spy.wait(1000));
    const auto change = spy.at(0).at(0).value<school::Change>();
    QCOMPARE(change.table, QStringLiteral("score"));
    QCOMPARE(change.item, cell.item);
    QCOMPARE(change.student, cell.student);
    QCOMPARE(change.classId,
             value(QStringLiteral("SELECT id FROM school.class WHERE name = '301'")));
}

void TestSchoolServer::comments_data()
{
    QTest::addColumn<QString>("as");
    QTest::addColumn<QString>("className");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("message");
    // The empty message is contained in any string, so for this row only the refusal code and the
    // stored texts decide.
    QTest::newRow("its homeroom teacher's class")
        << QStringLiteral("homeroom301") << QStringLiteral("301") << Refusal::None << QString();
    QTest::newRow("another class") << QStringLiteral("homeroom301") << QStringLiteral("302")
                                   << Refusal::NotPermitted << QStringLiteral("not yours");
    QTest::newRow("their class of a locked term")
        << QStringLiteral("homeroom301") << QStringLiteral("201") << Refusal::TermLocked
        << QStringLiteral("the term is handed in");
    QTest::newRow("a subject teacher's class")
        << QStringLiteral("teacher1") << QStringLiteral("301") << Refusal::NotPermitted
        << QStringLiteral("not yours");
}

// Rewrites the comments of a whole class in one batch, under the login given by the row. The
// starting texts and versions are read through m_super, so the edits are well formed even where
// the login has no right to the class.
void TestSchoolServer::comments()
{
    QFETCH(QString, as);
    QFETCH(QString, className);
    QFETCH(Refusal, refusal);
    QFETCH(QString, message);
    school::Server server;
    QVERIFY(server.open(login(as)));
    QSqlQuery q(m_super);
    QVERIFY(q.exec(QStringLiteral("SELECT c.class_id, c.student_id, c.version, c.text FROM "
                                  "school.comment c JOIN school.class k ON k.id = c.class_id "
                                  "WHERE k.name = '%1' ORDER BY c.student_id")
                       .arg(className)));
    std::vector<school::CommentEdit> edits;
    QStringList before;
    while (q.next()) {
        // The number in the text is the edit's place in the batch: 0 for the first student, 1 for
        // the second.
        edits.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                         QStringLiteral("上課專心，%1").arg(edits.size())});
        before << q.value(3).toString();
    }
    // With a single comment the test could not tell a whole batch from one edit.
    QVERIFY(edits.size() >= 2);
    std::vector<qint64> versions;
    const school::Result result = server.applyComments(edits, &versions);
    QCOMPARE(result.refusal, refusal);
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
    QStringList after;
    // Ordered by student as in the first query, so the two lists can be compared entry by entry.
    QVERIFY(q.exec(QStringLiteral("SELECT c.text FROM school.comment c JOIN school.class k ON "
                                  "k.id = c.class_id WHERE k.name = '%1' ORDER BY c.student_id")
                       .arg(className)));
    while (q.next())
        after << q.value(0).toString();
    if (refusal == Refusal::None) {
        QCOMPARE(after.first(), QStringLiteral("上課專心，0"));
        QCOMPARE(versions.size(), edits.size());
    } else {
        QCOMPARE(after, before);
    }
}

void TestSchoolServer::readsOwnSectionOnly()
{
    const std::vector<Cell> own = cells(QStringLiteral("A"), QStringLiteral("作業1"));
    // Looked up through m_super, so that the same query works for the section teacher1 may not
    // read.
    const qint64 sectionA = value(QStringLiteral(
        "SELECT se.id FROM school.section se JOIN school.class c ON c.id = se.class_id JOIN "
        "school.subject su ON su.id = se.subject_id WHERE c.name = '301' AND su.name = '國文'"));
    std::vector<school::Score> scores;
    QVERIFY(m_teacher1.readScores(sectionA, &scores));
    QCOMPARE(scores.size(), size_t(6)); // two items, three students
    // Searched for by item and student, so the test does not depend on the order in which
    // readScores returns the rows.
    const auto it = std::find_if(scores.begin(), scores.end(), [&](const school::Score &s) {
        return s.item == own[0].item && s.student == own[0].student;
    });
    QVERIFY(it != scores.end());
    QCOMPARE(it->version, own[0].version);
    // A missing mark would be empty on the left and "-" on the right, so this comparison needs a
    // cell that has a mark. In a full run it is "88=88", left by changeReachesWatcher.
    QCOMPARE(it->text + QLatin1Char('=') + (it->mark ? QString::number(*it->mark) : QString()),
             texts(QStringLiteral("A"), QStringLiteral("作業1")).section(QLatin1Char(' '), 0, 0));
    // Another's section: nothing, and no error that would tell it exists.
    const qint64 sectionB = value(QStringLiteral(
        "SELECT se.id FROM school.section se JOIN school.class c ON c.id = se.class_id JOIN "
        "school.subject su ON su.id = se.subject_id WHERE c.name = '302' AND su.name = '國文'"));
    QVERIFY(m_teacher1.readScores(sectionB, &scores));
    // The vector still held the six scores of the first call, so this also checks that readScores
    // replaces its content.
    QVERIFY(scores.empty());
}

void TestSchoolServer::cellHistoryShowsWhoAndWhen()
{
    const Cell cell = cells(QStringLiteral("A"), QStringLiteral("作業1"))[1];
    // A second of slack at each end keeps small differences between the test's time and the
    // recorded time from failing the check.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    std::vector<qint64> versions;
    QVERIFY(m_teacher1.applyScores(
        {{cell.item, cell.student, cell.version, QStringLiteral("66"), 66}}, &versions));
    std::vector<school::CellChange> changes;
    QVERIFY(m_teacher1.cellHistory(cell.item, cell.student, &changes));
    // At least the loading and the edit just made. Earlier tests may have added more in between,
    // so only the first and last entries are checked, the oldest coming first.
    QVERIFY(changes.size() >= 2);
    QCOMPARE(changes.front().who, QStringLiteral("postgres")); // the trial school's loading
    QCOMPARE(changes.front().before, QString());
    QCOMPARE(changes.back().who, QStringLiteral("teacher1"));
    QCOMPARE(changes.back().after, QStringLiteral("66"));
    QVERIFY(changes.back().at >= before);
    QVERIFY(changes.back().at <= QDateTime::currentDateTimeUtc().addSecs(1));
    // Another's cell: its history is not theirs to read.
    const Cell other = cells(QStringLiteral("B"), QStringLiteral("作業1"))[0];
    QVERIFY(m_teacher1.cellHistory(other.item, other.student, &changes));
    // The call succeeds and clears the changes of the first cell, the same answer readScores gives
    // for a section that is not the reader's.
    QVERIFY(changes.empty());
}

void TestSchoolServer::scramVerifierIsTheStandardOne()
{
    // RFC 7677's example: the same password and salt give the same keys.
    const QString verifier = school::ScramVerifier(
        QStringLiteral("pencil"), QByteArray::fromBase64("W22ZaJ0SNY7soEsUEjb6gQ=="));
    QCOMPARE(verifier, QStringLiteral("SCRAM-SHA-256$4096:W22ZaJ0SNY7soEsUEjb6gQ==$"
                                      "WG5d8oPm3OtcPnkdi4Uo7BkeZkBFzpcXkuLmtbsT4qY=:"
                                      "wfPLwcE6nTWhTAmQ7tl2KeoiWGPlZqQxSrmfPwDl2dU="));
}

void TestSchoolServer::adminAddsPerson()
{
    school::Server admin;
    QVERIFY(admin.open(login(QStringLiteral("admin1"))));
    // The quotes, the SQL comment mark and the Chinese letters in the name, group and password
    // must all arrive unchanged, which the checks below confirm by opening the login and reading
    // the name and groups back.
    const school::Result added = admin.addPerson(
        QStringLiteral("newteacher"), QStringLiteral("新來的老師'); --"),
        {QStringLiteral("teacher"), QStringLiteral("導師")}, QStringLiteral("密碼 pass'word"));
    QVERIFY2(added, qPrintable(added.message));
    // The new login opens with its password, and is in its groups and nothing more.
    school::Login l = login(QStringLiteral("newteacher"));
    l.password = QStringLiteral("密碼 pass'word");
    school::Server fresh;
    const school::Result opened = fresh.open(l);
    QVERIFY2(opened, qPrintable(opened.message));
    // If the new role could create roles or were a superuser, the last condition would remove
    // every row. The aggregate would then be null and the comparison below would fail on an empty
    // string.
    const QString groups = text(QStringLiteral(
        "SELECT string_agg(r.rolname, ', ' ORDER BY r.rolname) FROM pg_auth_members m JOIN "
        "pg_roles r ON r.oid = m.roleid JOIN pg_roles u ON u.oid = m.member WHERE u.rolname = "
        "'newteacher' AND (SELECT NOT rolcreaterole AND NOT rolsuper FROM pg_roles WHERE "
        "rolname = 'newteacher')"));
    QCOMPARE(groups, QStringLiteral("teacher, 導師"));
    const QString name =
        text(QStringLiteral("SELECT display_name FROM school.person WHERE login = 'newteacher'"));
    QCOMPARE(name, QStringLiteral("新來的老師'); --"));
    // History must name the admin who acted, not the person added or the owner of the tables.
    const QString who = text(QStringLiteral(
        "SELECT who FROM school.history WHERE tab = 'person' AND new->>'login' = 'newteacher'"));
    QCOMPARE(who, QStringLiteral("admin1"));
    // The server holds the password's verifier, made on this side; the clear text never went.
    const QString stored =
        text(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = 'newteacher'"));
    QVERIFY2(stored.startsWith(QLatin1String("SCRAM-SHA-256$4096:")), qPrintable(stored));
}

void TestSchoolServer::addPersonRefused_data()
{
    QTest::addColumn<QString>("as");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("message");
    const QStringList teacher{QStringLiteral("teacher")};
    QTest::newRow("by a teacher") << QStringLiteral("teacher1") << QStringLiteral("someone")
                                  << teacher << Refusal::NotPermitted
                                  << QStringLiteral("not yours");
    QTest::newRow("a login taken")
        << QStringLiteral("admin1") << QStringLiteral("teacher1") << teacher << Refusal::Invalid
        << QStringLiteral("the login teacher1 is taken");
    // The quote would end a quoted role name if the login were put into a statement unchecked.
    QTest::newRow("a login that is SQL")
        << QStringLiteral("admin1") << QStringLiteral("x\"; DROP TABLE school.score; --") << teacher
        << Refusal::Invalid << QStringLiteral("a login is lower-case letters");
    QTest::newRow("a login of the system's")
        << QStringLiteral("admin1") << QStringLiteral("school_guard") << teacher << Refusal::Invalid
        << QStringLiteral("a login is lower-case letters");
    // One permitted group does not carry the other: the whole request is refused.
    QTest::newRow("a powerful group")
        << QStringLiteral("admin1") << QStringLiteral("someone")
        << QStringList{QStringLiteral("teacher"), QStringLiteral("pg_read_server_files")}
        << Refusal::Invalid << QStringLiteral("groups are teacher");
    QTest::newRow("a group that is SQL")
        << QStringLiteral("admin1") << QStringLiteral("someone")
        << QStringList{QStringLiteral("teacher\"} TO x; --")} << Refusal::Invalid
        << QStringLiteral("groups are teacher");
    QTest::newRow("no group") << QStringLiteral("admin1") << QStringLiteral("someone")
                              << QStringList{} << Refusal::Invalid
                              << QStringLiteral("groups are teacher");
}

// Tries each request under the row's login and then checks that the refusal left no role behind.
void TestSchoolServer::addPersonRefused()
{
    QFETCH(QString, as);
    QFETCH(QString, login);
    QFETCH(QStringList, groups);
    QFETCH(Refusal, refusal);
    QFETCH(QString, message);
    school::Server server;
    // The fetched variable login hides the member function of the same name, so the call needs
    // this->.
    QVERIFY(server.open(this->login(as)));
    // Compared as a count before and after, which works whatever roles the earlier tests have
    // added.
    const qint64 roles = value(QStringLiteral("SELECT count(*) FROM pg_roles"));
    const school::Result result =
        server.addPerson(login, QStringLiteral("某人"), groups, QStringLiteral("pw"));
    QCOMPARE(result.refusal, refusal);
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM pg_roles")), roles);
}

// Needs no display, yet still provides the event loop that the wait in changeReachesWatcher relies
// on.
QTEST_GUILESS_MAIN(TestSchoolServer)
#include "tst_schoolserver.moc"
