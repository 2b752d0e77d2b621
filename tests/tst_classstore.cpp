// SPDX-License-Identifier: MIT
// The class store's contract (classbook/classstore.h) held by both engines: the class file
// (SQLite) and one section of the school's database (PostgreSQL, on a private cluster of the
// test's own). The same class is on both: the trial school's 301 國文 for teacher1, and a
// class file made from it. Then what only a shared server has: another login's change shows,
// a cell changed on the server since it was read is refused, a lost connection is reconnected
// and the batch lands once.

#include "classbook/classfile.h"
#include "classbook/schemeclass.h"
#include "school/sectionstore.h"
#include "tallyfen/edits.h"
#include "tallyfen/schemewindow.h"
#include "tallyfen/schoolconnect.h"
#include "tests/school_cluster.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

using namespace classbook;

Q_DECLARE_METATYPE(classbook::ChangeSet)

namespace {

// Both engines' class holds one subject, the one a file is made with and a section's own.
constexpr SubjectId TheSubject = school::SectionStore::SectionSubject;

QString Semester(const ClassStore &store)
{
    const SchemeResults results = ComputeSchemeClass(store, TheSubject);
    QStringList out;
    for (const scheme::StudentResult &r : results.students)
        out << ResultText(results.compiled, 0, r.semester());
    return out.join(QLatin1Char(','));
}

} // namespace

class TestClassStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void applyAndUndo_data();
    void applyAndUndo();
    void refused_data();
    void refused();
    void otherLoginShows();
    void conflictRefusedThenShown();
    void lostConnectionSendsOnce();
    void typingOutlivesTheServer();
    void lockedWhileAway();
    void changedWhileAway();
    void windowKeepsWhatLanded();
    void forgetCellsKeepsTheRest();
    void address_data();
    void address();
    void windowFollowsServer();
    void windowTypesAndUndoes_data();
    void windowTypesAndUndoes();
    void connectDialog();
    void windowPermissions_data();
    void windowPermissions();
    void windowComments_data();
    void windowComments();

private:
    // The engine's store on the trial class; a second one opened on the same class reads it
    // afresh.
    std::unique_ptr<ClassStore> open(const QString &engine, const QString &login = {});
    std::unique_ptr<school::SectionStore> section(const QString &login);
    QString item(const ClassStore &store, const QString &name) const;
    qint64 value(const QString &sql);

    std::unique_ptr<SchoolCluster> m_cluster;
    QSqlDatabase m_super;
    QTemporaryDir m_dir;
    QString m_filePath;
};

void TestClassStore::initTestCase()
{
    qRegisterMetaType<ChangeSet>();
    // The sections' journals and the windows' settings in the test's own folder.
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    QVERIFY(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).startsWith(m_dir.path()));
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/initdb")))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    m_cluster = std::make_unique<SchoolCluster>(QStringLiteral(SCHOOL_DIR));
    QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
    QCOMPARE(m_cluster->migrate(), 0);
    QVERIFY2(m_cluster->loadDemo({QStringLiteral("teacher1"), QStringLiteral("teacher2"),
                                  QStringLiteral("homeroom301")}),
             qPrintable(m_cluster->error()));
    m_super = m_cluster->connect(QStringLiteral("postgres"));
    QVERIFY(m_super.isOpen());

    // The class file: the section's scheme, students and marks as the school holds them.
    std::unique_ptr<school::SectionStore> school = section(QStringLiteral("teacher1"));
    QVERIFY(school);
    m_filePath = m_dir.filePath(QStringLiteral("301.tallyfen"));
    QString error;
    ClassInfo info = school->info();
    std::unique_ptr<ClassFile> file =
        ClassFile::Create(m_filePath, info, {}, &error, &school->subjects().front().scheme);
    QVERIFY2(file, qPrintable(error));
    Batch roster;
    for (Student s : school->students()) {
        s.id = 0;
        roster.inserts.push_back(s);
    }
    QVERIFY2(file->apply(roster, nullptr, &error), qPrintable(error));
    QCOMPARE(Semester(*file), Semester(*school));
}

void TestClassStore::cleanupTestCase()
{
    m_super = QSqlDatabase();
    m_cluster.reset();
}

std::unique_ptr<school::SectionStore> TestClassStore::section(const QString &login)
{
    auto server = std::make_unique<school::Server>();
    const school::Result opened =
        server->open({m_cluster->socketFolder(), 5432, QStringLiteral("school"), login,
                      m_cluster->password(login)});
    if (!opened) {
        qWarning("%s", qPrintable(opened.message));
        return nullptr;
    }
    QString error;
    std::unique_ptr<school::SectionStore> store =
        school::SectionStore::Open(std::move(server), 1, &error);
    if (!store)
        qWarning("%s", qPrintable(error));
    return store;
}

std::unique_ptr<ClassStore> TestClassStore::open(const QString &engine, const QString &login)
{
    if (engine == QLatin1String("school"))
        return section(login.isEmpty() ? QStringLiteral("teacher1") : login);
    QString error;
    std::unique_ptr<ClassFile> file = ClassFile::Open(m_filePath, &error);
    if (!file)
        qWarning("%s", qPrintable(error));
    return file;
}

QString TestClassStore::item(const ClassStore &store, const QString &name) const
{
    for (const scheme::Node &n : store.subjects().front().scheme.root.children)
        if (n.name == name)
            return n.id;
    return {};
}

qint64 TestClassStore::value(const QString &sql)
{
    QSqlQuery q(m_super);
    if (!q.exec(sql) || !q.next())
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.value(0).toLongLong();
}

void TestClassStore::applyAndUndo_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("school") << QStringLiteral("school");
}

// A mark and a comment applied, read back by a second store, undone by the inverse the store
// handed back; each apply emits its cells once, and the results follow.
void TestClassStore::applyAndUndo()
{
    QFETCH(QString, engine);
    std::unique_ptr<ClassStore> store = open(engine);
    QVERIFY(store);
    const QString homework = item(*store, QStringLiteral("作業1"));
    const Student first = store->students().front();
    const QString before = Semester(*store);

    QSignalSpy changed(store.get(), &ClassStore::Changed);
    Batch batch;
    batch.marks.push_back({TheSubject, first.id, homework, QStringLiteral("缺")});
    Batch inverse;
    QString error;
    QVERIFY2(store->apply(batch, &inverse, &error), qPrintable(error));
    QCOMPARE(changed.count(), 1);
    const ChangeSet seen = changed.takeFirst().at(0).value<ChangeSet>();
    QCOMPARE(seen.marksChanged.size(), size_t(1));
    QVERIFY(!seen.fromElsewhere);
    QCOMPARE(store->student(first.id)->marks.at(TheSubject).at(homework), QStringLiteral("缺"));
    const QString absent = Semester(*store);
    QVERIFY(absent != before);
    store.reset(); // the file takes one writer
    {
        std::unique_ptr<ClassStore> again = open(engine);
        QVERIFY(again);
        QCOMPARE(Semester(*again), absent);
        QCOMPARE(again->students().front().marks.at(TheSubject).at(homework), QStringLiteral("缺"));
    }
    store = open(engine);

    Batch redo;
    QVERIFY2(store->apply(inverse, &redo, &error), qPrintable(error));
    QCOMPARE(store->student(first.id)->marks, first.marks);
    QCOMPARE(Semester(*store), before);
    QCOMPARE(redo.marks.size(), size_t(1));
    QCOMPARE(redo.marks.front().text, QStringLiteral("缺"));

    // A comment: the class's 導師 writes it on the school's server.
    if (engine == QLatin1String("school"))
        store = open(engine, QStringLiteral("homeroom301"));
    Batch comment;
    comment.cells.push_back({first.id, CommentColumn(store->shape()), QStringLiteral("進步很多")});
    QVERIFY2(store->apply(comment, &inverse, &error), qPrintable(error));
    QCOMPARE(store->student(first.id)->comment, QStringLiteral("進步很多"));
    QVERIFY2(store->apply(inverse, nullptr, &error), qPrintable(error));
    QCOMPARE(store->student(first.id)->comment, first.comment);
}

void TestClassStore::refused_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("itemName"); // empty: an item the class lacks
    QTest::addColumn<qint64>("student");   // 0: the first student
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // a part of the refusal

    for (const QString &engine : {QStringLiteral("file"), QStringLiteral("school")}) {
        const QByteArray e = engine.toUtf8();
        QTest::newRow(e + ": a student the class lacks")
            << engine << QString() << QStringLiteral("作業1") << qint64(999) << QStringLiteral("80")
            << QString();
        QTest::newRow(e + ": an item the class lacks")
            << engine << QString() << QString() << qint64(0) << QStringLiteral("80") << QString();
        QTest::newRow(e + ": a text longer than a cell holds")
            << engine << QString() << QStringLiteral("作業1") << qint64(0)
            << QString(MaxTextLength + 1, QLatin1Char('8')) << QStringLiteral("1000");
    }
    QTest::newRow("school: an item handed in and locked")
        << QStringLiteral("school") << QString() << QStringLiteral("期中考") << qint64(0)
        << QStringLiteral("99") << QStringLiteral("教務處");
    QTest::newRow("school: another teacher's section")
        << QStringLiteral("school") << QStringLiteral("teacher2") << QStringLiteral("作業1")
        << qint64(0) << QStringLiteral("99") << QString();
    QTest::newRow("school: the 導師 types no score")
        << QStringLiteral("school") << QStringLiteral("homeroom301") << QStringLiteral("作業1")
        << qint64(0) << QStringLiteral("99") << QStringLiteral("不是你可以修改的");
}

// A refused batch changes nothing anywhere and emits nothing; the refusal says why.
void TestClassStore::refused()
{
    QFETCH(QString, engine);
    QFETCH(QString, login);
    QFETCH(QString, itemName);
    QFETCH(qint64, student);
    QFETCH(QString, text);
    QFETCH(QString, message);
    std::unique_ptr<ClassStore> store = open(engine, login);
    if (!store && login == QLatin1String("teacher2")) {
        // teacher2 cannot read 301 國文 at all: the server shows them no such section.
        auto server = std::make_unique<school::Server>();
        QVERIFY(server->open({m_cluster->socketFolder(), 5432, QStringLiteral("school"), login,
                              m_cluster->password(login)}));
        QString error;
        QVERIFY(!school::SectionStore::Open(std::move(server), 1, &error));
        QVERIFY(error.contains(QStringLiteral("1")));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.item WHERE locked")), 4);
        return;
    }
    QVERIFY(store);
    const std::vector<Student> before = store->students();
    const QString semester = Semester(*store);
    QSignalSpy changed(store.get(), &ClassStore::Changed);
    Batch batch;
    batch.marks.push_back(
        {TheSubject, student ? student : before.front().id, item(*store, itemName), text});
    QString error;
    QVERIFY(!store->apply(batch, nullptr, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(Semester(*store), semester);
    QCOMPARE(store->students().front().marks, before.front().marks);
    store.reset();
    std::unique_ptr<ClassStore> again = open(engine, login);
    QCOMPARE(Semester(*again), semester);
}

// The 導師 writes a comment and the subject teacher a score: each sees the other's change,
// read again through the policies, marked as someone else's.
void TestClassStore::otherLoginShows()
{
    if (!m_cluster)
        QSKIP("no school engine");
    std::unique_ptr<school::SectionStore> teacher = section(QStringLiteral("teacher1"));
    std::unique_ptr<school::SectionStore> homeroom = section(QStringLiteral("homeroom301"));
    QVERIFY(teacher && homeroom);
    const StudentId second = teacher->students()[1].id;
    const QString homework = item(*teacher, QStringLiteral("作業1"));
    // Kept and shown as typed, never run.
    const QString kComment = QStringLiteral("熱心助人'); DELETE FROM school.score; --");
    QSignalSpy teacherSaw(teacher.get(), &ClassStore::Changed);
    QSignalSpy homeroomSaw(homeroom.get(), &ClassStore::Changed);

    QString error;
    Batch comment;
    comment.cells.push_back({second, CommentColumn(homeroom->shape()), kComment});
    QVERIFY2(homeroom->apply(comment, nullptr, &error), qPrintable(error));
    Batch mark;
    mark.marks.push_back({TheSubject, second, homework, QStringLiteral("補75")});
    QVERIFY2(teacher->apply(mark, nullptr, &error), qPrintable(error));

    QTRY_COMPARE(teacher->student(second)->comment, kComment);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.score")), 22);
    QTRY_COMPARE(homeroom->student(second)->marks.at(TheSubject).at(homework),
                 QStringLiteral("補75"));
    const auto elsewhere = [](QSignalSpy &spy) {
        int n = 0;
        for (const QList<QVariant> &s : spy)
            n += s.at(0).value<ChangeSet>().fromElsewhere;
        return n;
    };
    QCOMPARE(elsewhere(teacherSaw), 1);
    QCOMPARE(elsewhere(homeroomSaw), 1);
    QCOMPARE(Semester(*homeroom), Semester(*teacher));
}

// A cell someone changed since this store read it is refused, not overwritten; the server's
// text then shows.
void TestClassStore::conflictRefusedThenShown()
{
    if (!m_cluster)
        QSKIP("no school engine");
    std::unique_ptr<school::SectionStore> store = section(QStringLiteral("teacher1"));
    QVERIFY(store);
    const StudentId third = store->students()[2].id;
    const QString homework = item(*store, QStringLiteral("作業1"));
    QSqlQuery q(m_super);
    QVERIFY(q.exec(QStringLiteral("UPDATE school.score SET text = '61', mark = 61 WHERE item_id = "
                                  "%1 AND student_id = %2")
                       .arg(store->itemOf(homework))
                       .arg(third)));
    Batch batch;
    batch.marks.push_back({TheSubject, third, homework, QStringLiteral("99")});
    QString error;
    QVERIFY(!store->apply(batch, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("別人")), qPrintable(error));
    QTRY_COMPARE(store->student(third)->marks.at(TheSubject).at(homework), QStringLiteral("61"));
    QVERIFY2(store->apply(batch, nullptr, &error), qPrintable(error));
}

// The server ends the session between two keys: the next batch reconnects and lands once.
void TestClassStore::lostConnectionSendsOnce()
{
    if (!m_cluster)
        QSKIP("no school engine");
    std::unique_ptr<school::SectionStore> store = section(QStringLiteral("teacher1"));
    QVERIFY(store);
    const StudentId first = store->students()[0].id;
    const QString homework = item(*store, QStringLiteral("作業1"));
    const qint64 history = value(QStringLiteral("SELECT count(*) FROM school.history"));
    QSqlQuery q(m_super);
    QVERIFY(q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                  "usename = 'teacher1'")));
    Batch batch;
    batch.marks.push_back({TheSubject, first, homework, QStringLiteral("88")});
    QString error;
    QVERIFY2(store->apply(batch, nullptr, &error), qPrintable(error));
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.history")), history + 1);
    QCOMPARE(value(QStringLiteral("SELECT mark FROM school.score WHERE item_id = %1 AND "
                                  "student_id = %2")
                       .arg(store->itemOf(homework))
                       .arg(first)),
             88);
}

// Keys typed while the backend is ended, while the server is down, and into a window closed
// before the server came back: each cell ends on the server with its last text, sent once,
// and the journal is empty afterwards.
void TestClassStore::typingOutlivesTheServer()
{
    if (!m_cluster)
        QSKIP("no school engine");
    std::unique_ptr<school::SectionStore> store = section(QStringLiteral("teacher1"));
    QVERIFY(store);
    const QString homework = item(*store, QStringLiteral("作業1"));
    const qint64 itemId = store->itemOf(homework);
    std::vector<StudentId> ids;
    for (const Student &s : store->students())
        ids.push_back(s.id);
    const qint64 historyBefore = value(QStringLiteral("SELECT max(id) FROM school.history"));
    const auto type = [&](school::SectionStore &on, int who, const QString &text) {
        Batch key;
        key.marks.push_back({TheSubject, ids[size_t(who)], homework, text});
        QString error;
        QVERIFY2(on.apply(key, nullptr, &error), qPrintable(error));
        QCOMPARE(on.student(ids[size_t(who)])->marks.at(TheSubject).at(homework), text);
    };
    QSignalSpy connection(store.get(), &school::SectionStore::connection);

    type(*store, 0, QStringLiteral("9"));
    QSqlQuery q(m_super);
    QVERIFY(q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                  "usename = 'teacher1'")));
    type(*store, 0, QStringLiteral("95"));
    QVERIFY(store->online());

    m_super = QSqlDatabase();
    QVERIFY2(m_cluster->stop(), qPrintable(m_cluster->error()));
    for (const QString &key : {QStringLiteral("8"), QStringLiteral("87")})
        type(*store, 1, key);
    for (const QString &key : {QStringLiteral("7"), QStringLiteral("76")})
        type(*store, 2, key);
    QVERIFY(!store->online());
    QCOMPARE(store->pending(), 2);
    QCOMPARE(connection.count(), 1);
    QFile journal(store->journalPath());
    QVERIFY(journal.size() > 0);
    QVERIFY2(m_cluster->resume(), qPrintable(m_cluster->error()));
    QTRY_COMPARE_WITH_TIMEOUT(store->pending(), 0, 10000);
    QVERIFY(store->online());
    QCOMPARE(QFileInfo(store->journalPath()).size(), 0);

    // Closed while the server is away: the journal keeps the key for the next opening.
    QVERIFY2(m_cluster->stop(), qPrintable(m_cluster->error()));
    type(*store, 0, QStringLiteral("5"));
    store.reset();
    QVERIFY2(m_cluster->resume(), qPrintable(m_cluster->error()));
    store = section(QStringLiteral("teacher1"));
    QVERIFY(store);
    QCOMPARE(store->pending(), 0);
    QCOMPARE(store->student(ids[0])->marks.at(TheSubject).at(homework), QStringLiteral("5"));

    m_super = m_cluster->connect(QStringLiteral("postgres"));
    QVERIFY(m_super.isOpen());
    QStringList texts;
    QSqlQuery t(m_super);
    QVERIFY(t.exec(QStringLiteral("SELECT text FROM school.score WHERE item_id = %1 ORDER BY "
                                  "student_id")
                       .arg(itemId)));
    while (t.next())
        texts << t.value(0).toString();
    QCOMPARE(texts, (QStringList{QStringLiteral("5"), QStringLiteral("87"), QStringLiteral("76")}));
    // Once each: 9, 95, 87, 76, 5, and no change that repeats its text.
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.history WHERE tab = 'score' AND "
                                  "id > %1")
                       .arg(historyBefore)),
             5);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.history WHERE tab = 'score' AND "
                                  "id > %1 AND old->>'text' = new->>'text'")
                       .arg(historyBefore)),
             0);
}

// Typed while the server was away, into an item the office locked meanwhile: refused when it
// is sent, said, and the cell shows the server's text again.
void TestClassStore::lockedWhileAway()
{
    if (!m_cluster)
        QSKIP("no school engine");
    std::unique_ptr<school::SectionStore> store = section(QStringLiteral("teacher1"));
    QVERIFY(store);
    const QString homework = item(*store, QStringLiteral("作業1"));
    const StudentId id = store->students()[1].id;
    const QString before = store->student(id)->marks.at(TheSubject).at(homework);
    QSignalSpy later(store.get(), &school::SectionStore::refusedLater);
    m_super = QSqlDatabase();
    QVERIFY2(m_cluster->stop(), qPrintable(m_cluster->error()));
    Batch key;
    key.marks.push_back({TheSubject, id, homework, QStringLiteral("66")});
    QString error;
    QVERIFY2(store->apply(key, nullptr, &error), qPrintable(error));
    QCOMPARE(store->pending(), 1);
    QVERIFY2(m_cluster->resume(), qPrintable(m_cluster->error()));
    m_super = m_cluster->connect(QStringLiteral("postgres"));
    QSqlQuery lock(m_super);
    const QString item = QString::number(store->itemOf(homework));
    QVERIFY(lock.exec(QStringLiteral("UPDATE school.item SET locked = true WHERE id = ") + item));
    QTRY_COMPARE_WITH_TIMEOUT(later.count(), 1, 10000);
    QVERIFY(later.first().at(0).toString().contains(QStringLiteral("ask the office")));
    QCOMPARE(store->pending(), 0);
    QCOMPARE(store->student(id)->marks.at(TheSubject).at(homework), before);
    QCOMPARE(QFileInfo(store->journalPath()).size(), 0);

    // Typed into a window closed while away: the journal is sent as the store opens again,
    // and the window opened on it says what was refused.
    m_super = QSqlDatabase();
    QVERIFY2(m_cluster->stop(), qPrintable(m_cluster->error()));
    QVERIFY2(store->apply(key, nullptr, &error), qPrintable(error));
    store.reset();
    QVERIFY2(m_cluster->resume(), qPrintable(m_cluster->error()));
    store = section(QStringLiteral("teacher1"));
    QVERIFY(store);
    QCOMPARE(store->pending(), 0);
    QCOMPARE(store->student(id)->marks.at(TheSubject).at(homework), before);
    const QString journal = store->journalPath();
    tallyfen::SchemeWindow window(std::move(store));
    const QString said = window.statusBar()->currentMessage();
    QVERIFY2(
        said.contains(QStringLiteral("ask the office")) &&
            said.contains(QStringLiteral("seat %1, 作業1").arg(window.file().student(id)->seat)),
        qPrintable(said));
    QCOMPARE(QFileInfo(journal).size(), 0);
    m_super = m_cluster->connect(QStringLiteral("postgres"));
    QSqlQuery unlock(m_super);
    QVERIFY(
        unlock.exec(QStringLiteral("UPDATE school.item SET locked = false WHERE id = ") + item));
}

// Two cells typed in one step while the login could not reach the server, one of them
// changed there meanwhile by someone else: the other lands, the changed one keeps the
// server's text, and the message names it and why.
void TestClassStore::changedWhileAway()
{
    if (!m_cluster)
        QSKIP("no school engine");
    if (!m_super.isOpen())
        m_super = m_cluster->connect(QStringLiteral("postgres"));
    std::unique_ptr<school::SectionStore> store = section(QStringLiteral("teacher1"));
    QVERIFY(store);
    const QString homework = item(*store, QStringLiteral("作業1"));
    const qint64 itemId = store->itemOf(homework);
    const Student first = store->students()[0], second = store->students()[1];
    QSignalSpy later(store.get(), &school::SectionStore::refusedLater);
    QSqlQuery q(m_super);
    const auto restore = qScopeGuard([&] { q.exec(QStringLiteral("ALTER ROLE teacher1 LOGIN")); });
    QVERIFY(q.exec(QStringLiteral("ALTER ROLE teacher1 NOLOGIN")));
    QVERIFY(q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                  "usename = 'teacher1'")));
    Batch both;
    both.marks = {{TheSubject, first.id, homework, QStringLiteral("41")},
                  {TheSubject, second.id, homework, QStringLiteral("42")}};
    QString error;
    QVERIFY2(store->apply(both, nullptr, &error), qPrintable(error));
    QVERIFY(!store->online());
    QVERIFY(q.exec(QStringLiteral("UPDATE school.score SET text = '99', mark = 99 WHERE item_id = "
                                  "%1 AND student_id = %2")
                       .arg(itemId)
                       .arg(second.id)));
    QVERIFY(q.exec(QStringLiteral("ALTER ROLE teacher1 LOGIN")));
    QTRY_COMPARE_WITH_TIMEOUT(later.count(), 1, 10000);
    const QString message = later.first().at(0).toString();
    QVERIFY2(message.contains(QStringLiteral("someone else changed the cell")) &&
                 message.contains(QStringLiteral("seat %1, 作業1").arg(second.seat)) &&
                 !message.contains(QStringLiteral("seat %1,").arg(first.seat)),
             qPrintable(message));
    const ChangeSet refused = later.first().at(1).value<ChangeSet>();
    QCOMPARE(refused.marksChanged.size(), size_t(1));
    QCOMPARE(refused.marksChanged.front().student, second.id);
    const auto onServer = [&](StudentId id) {
        return QString::number(
            value(QStringLiteral("SELECT mark FROM school.score WHERE item_id = %1 AND "
                                 "student_id = %2")
                      .arg(itemId)
                      .arg(id)));
    };
    QCOMPARE(onServer(first.id), QStringLiteral("41"));
    QCOMPARE(onServer(second.id), QStringLiteral("99"));
    QCOMPARE(store->student(first.id)->marks.at(TheSubject).at(homework), QStringLiteral("41"));
    QCOMPARE(store->student(second.id)->marks.at(TheSubject).at(homework), QStringLiteral("99"));
    QCOMPARE(store->pending(), 0);
    QCOMPARE(QFileInfo(store->journalPath()).size(), 0);
}

// The window on a section, typing into two items while the login cannot reach the server; the
// office locks one of them meanwhile. Back online, the other item's cells land (each in its
// own savepoint), the locked item's cells show the server's text and the message names them
// by seat and item; the steps that typed them are gone, and every undo and redo after that
// leaves the window showing what the server holds, read with raw SQL.
void TestClassStore::windowKeepsWhatLanded()
{
    if (!m_cluster)
        QSKIP("no school engine");
    if (!m_super.isOpen())
        m_super = m_cluster->connect(QStringLiteral("postgres"));
    QSqlQuery q(m_super);
    std::unique_ptr<school::SectionStore> store = section(QStringLiteral("teacher1"));
    QVERIFY(store);
    school::SectionStore *raw = store.get();
    const QString homework = item(*raw, QStringLiteral("作業1"));
    const QString midterm = item(*raw, QStringLiteral("期中考"));
    const qint64 homeworkId = raw->itemOf(homework), midtermId = raw->itemOf(midterm);
    const auto setLocked = [&](qint64 id, bool locked) {
        return q.exec(QStringLiteral("UPDATE school.item SET locked = %1 WHERE id = %2")
                          .arg(locked ? QStringLiteral("true") : QStringLiteral("false"))
                          .arg(id));
    };
    const auto setLogin = [&](bool may) {
        return q.exec(QStringLiteral("ALTER ROLE teacher1 %1")
                          .arg(may ? QStringLiteral("LOGIN") : QStringLiteral("NOLOGIN")));
    };
    // The trial school's midterm is handed in; it is open here until the office locks it.
    QVERIFY(setLocked(midtermId, false));
    const auto restore = qScopeGuard([&] {
        setLogin(true);
        setLocked(midtermId, true);
    });
    tallyfen::SchemeWindow window(std::move(store));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int homeworkColumn = -1, midtermColumn = -1;
    for (int c = 0; c < window.model().columnCount(); ++c)
        if (const SchemeColumn *sc = window.model().schemeColumn(c);
            sc && sc->kind == SchemeColumn::Kind::Item) {
            const QString id = window.model().results().compiled.nodes[size_t(sc->node)].node->id;
            if (id == homework)
                homeworkColumn = c;
            else if (id == midterm)
                midtermColumn = c;
        }
    QVERIFY(homeworkColumn >= 0 && midtermColumn >= 0);
    const int rows = window.model().rowCount();
    QVERIFY(rows >= 3);
    QApplication::setActiveWindow(&window);
    const auto type = [&](int row, int column, const QString &text) {
        window.view().setFocus();
        window.view().setCurrentIndex(window.model().index(row, column));
        QTest::sendKeyEvent(QTest::Click, &window.view(), Qt::Key_unknown, text.left(1),
                            Qt::NoModifier);
        QWidget *editor = nullptr;
        for (QWidget *w : window.view().viewport()->findChildren<QWidget *>())
            if (w->isVisible() && w->property("text").isValid())
                editor = w;
        QVERIFY(editor);
        for (const QChar c : text.mid(1))
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits in the next turn
    };
    // Each row's text of an item as the server holds it, and as the window shows it.
    const auto server = [&](qint64 itemId) {
        QStringList texts;
        QSqlQuery t(m_super);
        for (int row = 0; row < rows; ++row) {
            t.prepare(QStringLiteral("SELECT text FROM school.score WHERE item_id = ? AND "
                                     "student_id = ?"));
            t.addBindValue(itemId);
            t.addBindValue(raw->students()[size_t(row)].id);
            texts << (t.exec() && t.next() ? t.value(0).toString() : QString());
        }
        return texts;
    };
    const auto shown = [&](int column) {
        QStringList texts;
        for (int row = 0; row < rows; ++row)
            texts << window.model().index(row, column).data(Qt::EditRole).toString();
        return texts;
    };
    const QStringList homeworkBefore = server(homeworkId), midtermBefore = server(midtermId);
    const qint64 historyBefore = value(QStringLiteral("SELECT max(id) FROM school.history"));

    type(0, homeworkColumn, QStringLiteral("61"));
    QCOMPARE(server(homeworkId).at(0), QStringLiteral("61"));

    // The login is refused and its connection ended: the window goes on typing.
    QVERIFY(setLogin(false));
    QVERIFY(q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                  "usename = 'teacher1'")));
    type(1, homeworkColumn, QStringLiteral("62"));
    QVERIFY(!raw->online());
    type(1, midtermColumn, QStringLiteral("72"));
    type(2, midtermColumn, QStringLiteral("73"));
    type(2, homeworkColumn, QStringLiteral("63"));
    type(0, homeworkColumn, QStringLiteral("64"));
    QVERIFY(tallyfen::Undo(window.undoStack())); // back to 61, which the server holds already
    QCOMPARE(window.undoStack().count(), 6);
    QCOMPARE(raw->pending(), 5);
    QCOMPARE(shown(midtermColumn).mid(1, 2), (QStringList{"72", "73"}));

    window.statusBar()->clearMessage();
    QVERIFY(setLocked(midtermId, true));
    QVERIFY(setLogin(true));
    QTRY_VERIFY_WITH_TIMEOUT(raw->online() && raw->pending() == 0, 10000);

    // The homework landed, the midterm did not; the window shows the server.
    const QStringList homeworkNow = {"61", "62", "63"};
    QCOMPARE(server(homeworkId).mid(0, 3), homeworkNow);
    QCOMPARE(server(midtermId), midtermBefore);
    QCOMPARE(shown(homeworkColumn), server(homeworkId));
    QCOMPARE(shown(midtermColumn), server(midtermId));
    QCOMPARE(QFileInfo(raw->journalPath()).size(), 0);
    const QString message = window.statusBar()->currentMessage();
    for (int row : {1, 2})
        QVERIFY2(message.contains(
                     QStringLiteral("seat %1, 期中考").arg(raw->students()[size_t(row)].seat)),
                 qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("ask the office")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("作業1")), qPrintable(message));
    for (QMessageBox *b : window.findChildren<QMessageBox *>())
        b->accept();
    // Sent once each: 61 typed online, then 62 and 63; the 61 typed back had nothing to send.
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.history WHERE tab = 'score' AND "
                                  "id > %1")
                       .arg(historyBefore)),
             3);

    // The two midterm steps are gone; 61, 62, 63 and the undone 64 stay, in their order.
    QCOMPARE(window.undoStack().count(), 4);
    QCOMPARE(window.undoStack().index(), 3);
    QVERIFY(tallyfen::Redo(window.undoStack()));
    QCOMPARE(server(homeworkId).at(0), QStringLiteral("64"));
    QCOMPARE(shown(homeworkColumn), server(homeworkId));
    // All the way down and up again: each step is the server's, and the midterm never moves.
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        QVERIFY(tallyfen::Undo(window.undoStack()));
        QCOMPARE(shown(homeworkColumn), server(homeworkId));
        seen << server(homeworkId).mid(0, 3).join(QLatin1Char('/'));
    }
    QCOMPARE(server(homeworkId), homeworkBefore);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(tallyfen::Redo(window.undoStack()));
        QCOMPARE(shown(homeworkColumn), server(homeworkId));
    }
    QCOMPARE(seen.at(2),
             QStringLiteral("61/%1/%2").arg(homeworkBefore.at(1), homeworkBefore.at(2)));
    QCOMPARE(server(homeworkId).mid(0, 3), (QStringList{"64", "62", "63"}));
    QCOMPARE(server(midtermId), midtermBefore);
    QCOMPARE(shown(midtermColumn), midtermBefore);
    QVERIFY(!tallyfen::Redo(window.undoStack()));
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.history WHERE tab = 'score' AND "
                                  "id > %1")
                       .arg(historyBefore)),
             3 + 1 + 8);
}

// Only the cells named leave the steps: a step of two cells keeps the other one, a step of
// the cell alone goes, a step undone stays to be redone, and no step touches the cell again.
void TestClassStore::forgetCellsKeepsTheRest()
{
    std::unique_ptr<ClassStore> store = open(QStringLiteral("file"));
    QVERIFY(store);
    const QString homework = item(*store, QStringLiteral("作業1"));
    const Student first = store->students()[0], second = store->students()[1];
    const auto mark = [&](const Student &s) {
        return classbook::MarksIn(*store->student(s.id), TheSubject).count(homework)
                   ? store->student(s.id)->marks.at(TheSubject).at(homework)
                   : QString();
    };
    const QString secondBefore = mark(second);
    QUndoStack stack;
    QString error;
    Batch both, alone, comment;
    both.marks = {{TheSubject, first.id, homework, QStringLiteral("51")},
                  {TheSubject, second.id, homework, QStringLiteral("52")}};
    alone.marks = {{TheSubject, first.id, homework, QStringLiteral("53")}};
    comment.cells = {{second.id, CommentColumn(store->shape()), QStringLiteral("細心")}};
    for (const Batch *b : {&both, &alone, &comment})
        QVERIFY2(tallyfen::PushBatch(stack, *store, *b, QStringLiteral("step"), {}, &error),
                 qPrintable(error));
    QVERIFY(tallyfen::Undo(stack));

    ChangeSet forget;
    forget.marksChanged.push_back({TheSubject, first.id, homework});
    tallyfen::ForgetCells(stack, forget);
    QCOMPARE(stack.count(), 2);
    QCOMPARE(stack.index(), 1);
    QCOMPARE(mark(first), QStringLiteral("53")); // nothing applied
    QVERIFY(tallyfen::Undo(stack));
    QCOMPARE(mark(second), secondBefore);
    QCOMPARE(mark(first), QStringLiteral("53"));
    QVERIFY(tallyfen::Redo(stack));
    QCOMPARE(mark(second), QStringLiteral("52"));
    QVERIFY(tallyfen::Redo(stack));
    QCOMPARE(store->student(second.id)->comment, QStringLiteral("細心"));
    QCOMPARE(mark(first), QStringLiteral("53"));
    QVERIFY(!tallyfen::Redo(stack));

    // The class file as it was, for the tests after this one.
    while (stack.canUndo())
        QVERIFY(tallyfen::Undo(stack));
    Batch back;
    back.marks = {{TheSubject, first.id, homework,
                   classbook::MarksIn(first, TheSubject).count(homework)
                       ? first.marks.at(TheSubject).at(homework)
                       : QString()}};
    QVERIFY2(store->apply(back, nullptr, &error), qPrintable(error));
}

void TestClassStore::address_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::newRow("a socket folder") << QStringLiteral("postgresql://%2Ftmp%2Fschool%2Frun/school")
                                     << QStringLiteral("/tmp/school/run") << 5432 << QString();
    QTest::newRow("a host, a port and a login")
        << QStringLiteral("postgres://teacher1@db.example.edu.tw:6432/school")
        << QStringLiteral("db.example.edu.tw") << 6432 << QStringLiteral("teacher1");
    QTest::newRow("a password in the address")
        << QStringLiteral("postgresql://teacher1:secret@db.example.edu.tw/school") << QString() << 0
        << QString();
    QTest::newRow("a password as an option")
        << QStringLiteral("postgresql://db.example.edu.tw/school?password=secret") << QString() << 0
        << QString();
    QTest::newRow("TLS turned off as an option")
        << QStringLiteral("postgresql://db.example.edu.tw/school?sslmode=disable") << QString() << 0
        << QString();
    QTest::newRow("another scheme")
        << QStringLiteral("http://db.example.edu.tw/school") << QString() << 0 << QString();
    QTest::newRow("no database") << QStringLiteral("postgresql://db.example.edu.tw") << QString()
                                 << 0 << QString();
}

// Only host, port, database and login come from an address; a password or an option is
// refused with why, and a socket folder is written percent-encoded.
void TestClassStore::address()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    school::Login login;
    QString error;
    const bool ok = tallyfen::ParseSchoolAddress(address, &login, &error);
    QCOMPARE(ok, !host.isEmpty());
    if (!ok) {
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains(QStringLiteral("secret")) ||
                     error.contains(address.section(QLatin1Char('/'), 0, 0)),
                 qPrintable(error));
        return;
    }
    QCOMPARE(login.host, host);
    QCOMPARE(login.port, port);
    QCOMPARE(login.user, user);
    QCOMPARE(login.database, QStringLiteral("school"));
}

// The scheme window on a section: another login's mark shows in the roster; a mark typed into
// a locked item is taken back with the reason and leaves no undo step; 修改紀錄 lists who
// changed a cell.
void TestClassStore::windowFollowsServer()
{
    if (!m_cluster)
        QSKIP("no school engine");
    std::unique_ptr<school::SectionStore> store = section(QStringLiteral("teacher1"));
    QVERIFY(store);
    school::SectionStore *raw = store.get();
    tallyfen::SchemeWindow window(std::move(store));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString homework = item(*raw, QStringLiteral("作業1"));
    const QString midterm = item(*raw, QStringLiteral("期中考"));
    int homeworkColumn = -1, midtermColumn = -1;
    for (int c = 0; c < window.model().columnCount(); ++c)
        if (const SchemeColumn *sc = window.model().schemeColumn(c);
            sc && sc->kind == SchemeColumn::Kind::Item) {
            const QString id = window.model().results().compiled.nodes[size_t(sc->node)].node->id;
            (id == homework ? homeworkColumn : midtermColumn) =
                id == homework || id == midterm ? c : -1;
        }
    QVERIFY(homeworkColumn >= 0 && midtermColumn >= 0);

    // Someone else: the same teacher on another machine.
    std::unique_ptr<school::SectionStore> other = section(QStringLiteral("teacher1"));
    const StudentId second = other->students()[1].id;
    Batch batch;
    batch.marks.push_back({TheSubject, second, homework, QStringLiteral("93")});
    QString error;
    QVERIFY2(other->apply(batch, nullptr, &error), qPrintable(error));
    const int row = raw->indexOf(second);
    QTRY_COMPARE(window.model().index(row, homeworkColumn).data().toString(), QStringLiteral("93"));

    // Typed with real keys into the locked midterm.
    const QModelIndex locked = window.model().index(row, midtermColumn);
    const QString before = locked.data().toString();
    window.view().setCurrentIndex(locked);
    window.view().setFocus();
    for (const QChar c : QStringLiteral("12"))
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits in the next turn
    QCOMPARE(window.model().index(row, midtermColumn).data().toString(), before);
    QCOMPARE(window.undoStack().count(), 0);
    QVERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("教務處")),
             qPrintable(window.statusBar()->currentMessage()));

    auto *box = window.findChild<QMessageBox *>();
    QVERIFY(box && box->text() == window.statusBar()->currentMessage());
    box->accept();

    // The teacher is typing in a cell when another change arrives: the typing stays.
    QApplication::setActiveWindow(&window);
    window.view().setFocus();
    window.view().setCurrentIndex(window.model().index(0, homeworkColumn));
    QTest::sendKeyEvent(QTest::Click, &window.view(), Qt::Key_unknown, QStringLiteral("4"),
                        Qt::NoModifier);
    QWidget *editor = nullptr;
    for (QWidget *w : window.view().viewport()->findChildren<QWidget *>())
        if (w->isVisible() && w->property("text").isValid())
            editor = w;
    QVERIFY(editor);
    QCOMPARE(editor->property("text").toString(), QStringLiteral("4"));
    batch.marks = {{TheSubject, second, homework, QStringLiteral("94")}};
    QVERIFY2(other->apply(batch, nullptr, &error), qPrintable(error));
    QTRY_COMPARE(window.model().index(row, homeworkColumn).data().toString(), QStringLiteral("94"));
    QCOMPARE(editor->property("text").toString(), QStringLiteral("4"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();

    // A mark typed, then its item locked by the office: its undo is refused and said, and the
    // stack stays where the server is.
    window.view().setCurrentIndex(window.model().index(row, homeworkColumn));
    QTest::sendKeyEvent(QTest::Click, &window.view(), Qt::Key_unknown, QStringLiteral("7"),
                        Qt::NoModifier);
    editor = nullptr;
    for (QWidget *w : window.view().viewport()->findChildren<QWidget *>())
        if (w->isVisible() && w->property("text").isValid())
            editor = w;
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(window.undoStack().index(), 1);
    QSqlQuery lock(m_super);
    QVERIFY(lock.exec(QStringLiteral("UPDATE school.item SET locked = true WHERE id = %1")
                          .arg(raw->itemOf(homework))));
    window.statusBar()->clearMessage();
    QVERIFY(!tallyfen::Undo(window.undoStack()));
    QCOMPARE(window.undoStack().index(), 1);
    QCOMPARE(window.model().index(row, homeworkColumn).data().toString(), QStringLiteral("7"));
    QVERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("教務處")),
             qPrintable(window.statusBar()->currentMessage()));
    QVERIFY(lock.exec(QStringLiteral("UPDATE school.item SET locked = false WHERE id = %1")
                          .arg(raw->itemOf(homework))));
    for (QMessageBox *b : window.findChildren<QMessageBox *>())
        b->accept();

    QDialog *history = window.showHistory(window.model().index(row, homeworkColumn));
    QVERIFY(history);
    auto *table = history->findChild<QTableWidget *>(QStringLiteral("history"));
    QVERIFY(table && table->rowCount() >= 1);
    const int last = table->rowCount() - 1;
    QCOMPARE(table->item(last, 0)->text(), QStringLiteral("teacher1"));
    QCOMPARE(table->item(last, 3)->text(), QStringLiteral("7"));
    QCOMPARE(table->item(last - 1, 3)->text(), QStringLiteral("94"));
    QCOMPARE(table->item(last - 1, 2)->text(), QStringLiteral("93"));
}

void TestClassStore::windowTypesAndUndoes_data()
{
    applyAndUndo_data();
}

// The scheme window on either engine: a mark typed with real keys is one undo step, in the
// store and in the roster's results; undo and redo go through the store.
void TestClassStore::windowTypesAndUndoes()
{
    QFETCH(QString, engine);
    std::unique_ptr<ClassStore> store = open(engine);
    QVERIFY(store);
    ClassStore *raw = store.get();
    const QString homework = item(*raw, QStringLiteral("作業1"));
    const Student first = raw->students().front();
    const QString before = Semester(*raw);
    tallyfen::SchemeWindow window(std::move(store));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int column = -1;
    for (int c = 0; c < window.model().columnCount(); ++c)
        if (const SchemeColumn *sc = window.model().schemeColumn(c);
            sc && sc->kind == SchemeColumn::Kind::Item &&
            window.model().results().compiled.nodes[size_t(sc->node)].node->id == homework)
            column = c;
    QVERIFY(column >= 0);
    const int row = raw->indexOf(first.id);
    window.view().setFocus();
    window.view().setCurrentIndex(window.model().index(row, column));
    for (const QChar c : QStringLiteral("缺"))
        QTest::sendKeyEvent(QTest::Click, &window.view(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    QWidget *editor = nullptr;
    for (QWidget *w : window.view().viewport()->findChildren<QWidget *>())
        if (w->isVisible() && w->property("text").isValid())
            editor = w;
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(raw->student(first.id)->marks.at(TheSubject).at(homework), QStringLiteral("缺"));
    QCOMPARE(window.model().index(row, column).data().toString(), QStringLiteral("缺"));
    QCOMPARE(window.undoStack().count(), 1);
    const QString absent = Semester(*raw);
    QVERIFY(absent != before);

    QVERIFY(tallyfen::Undo(window.undoStack()));
    QCOMPARE(raw->student(first.id)->marks, first.marks);
    QCOMPARE(Semester(*raw), before);
    QVERIFY(tallyfen::Redo(window.undoStack()));
    QCOMPARE(Semester(*raw), absent);
    QVERIFY(tallyfen::Undo(window.undoStack()));
    QCOMPARE(window.model().index(row, column).data().toString(),
             MarksIn(first, TheSubject).count(homework) ? MarksIn(first, TheSubject).at(homework)
                                                        : QString());
}

// 連線到學校 with the trial school's address: a wrong password is said; the right one lists the
// login's sections and opens the chosen one. Without a keyring 記住密碼 keeps nothing and says
// so.
void TestClassStore::connectDialog()
{
    if (!m_cluster)
        QSKIP("no school engine");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const QString address =
        QStringLiteral("postgresql://%1/school")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_cluster->socketFolder())));
    tallyfen::ConnectDialog dialog(address);
    dialog.user().setText(QStringLiteral("teacher1"));
    dialog.password().setText(QStringLiteral("wrong"));
    QTest::mouseClick(&dialog.connectButton(), Qt::LeftButton);
    QVERIFY(!dialog.message().isEmpty());
    QCOMPARE(dialog.sections().count(), 0);

    dialog.password().setText(m_cluster->password(QStringLiteral("teacher1")));
    dialog.remember().setChecked(true);
    QTest::mouseClick(&dialog.connectButton(), Qt::LeftButton);
    QCOMPARE(dialog.sections().count(), 1);
    QVERIFY(dialog.sections().item(0)->text().contains(QStringLiteral("301 國文")));
    QVERIFY2(dialog.message().contains(QStringLiteral("keyring")) ||
                 dialog.message().contains(QStringLiteral("鑰匙圈")),
             qPrintable(dialog.message()));
    std::unique_ptr<QMainWindow> window(dialog.openChosen());
    QVERIFY(window);
    auto *scheme = qobject_cast<tallyfen::SchemeWindow *>(window.get());
    QVERIFY(scheme);
    QCOMPARE(scheme->file().info().name, QStringLiteral("301 國文"));
    QVERIFY(scheme->file().path().isEmpty());
}

void TestClassStore::windowPermissions_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("marks");    // the score cells may be typed
    QTest::addColumn<bool>("comments"); // the comment cells may be typed
    QTest::addColumn<bool>("roster");   // names, the scheme, import
    QTest::addColumn<QString>("why");   // a part of the read-only cells' reason

    QTest::newRow("a class file: every part")
        << QStringLiteral("file") << QString() << true << true << true << QString();
    QTest::newRow("the subject teacher: scores, not comments")
        << QStringLiteral("school") << QStringLiteral("teacher1") << true << false << false
        << QStringLiteral("homeroom teacher");
    QTest::newRow("the 導師 reading another's subject: comments, not scores")
        << QStringLiteral("school") << QStringLiteral("homeroom301") << false << true << false
        << QStringLiteral("typed by its teacher");
}

// What the login may write is what the window lets them type: a cell the store refuses is not
// editable, looks like the results and says why; a menu entry the store always refuses is off
// and says why.
void TestClassStore::windowPermissions()
{
    QFETCH(QString, engine);
    QFETCH(QString, login);
    QFETCH(bool, marks);
    QFETCH(bool, comments);
    QFETCH(bool, roster);
    QFETCH(QString, why);
    std::unique_ptr<ClassStore> store = open(engine, login);
    QVERIFY(store);
    ClassStore *raw = store.get();
    const QString homework = item(*raw, QStringLiteral("作業1"));
    tallyfen::SchemeWindow window(std::move(store));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const tallyfen::SchemeRosterModel &model = window.model();
    int markColumn = -1;
    for (int c = 0; c < model.columnCount(); ++c)
        if (const SchemeColumn *sc = model.schemeColumn(c);
            sc && sc->kind == SchemeColumn::Kind::Item &&
            model.results().compiled.nodes[size_t(sc->node)].node->id == homework)
            markColumn = c;
    QVERIFY(markColumn >= 0);
    const QModelIndex mark = model.index(0, markColumn);
    const QModelIndex comment = model.index(0, model.commentColumn());
    const QModelIndex name = model.index(0, 2);
    const QModelIndex pass = model.index(0, model.commentColumn() - 1); // 及格, a result
    QCOMPARE(model.headerData(model.commentColumn(), Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Comment"));
    for (const auto &[index, editable] :
         {std::pair{mark, marks}, std::pair{comment, comments}, std::pair{name, roster}}) {
        QCOMPARE(bool(model.flags(index) & Qt::ItemIsEditable), editable);
        // Greyed as the results are, and the reason on the cell.
        QCOMPARE(index.data(Qt::BackgroundRole).isValid(), !editable);
        if (!editable) {
            QCOMPARE(index.data(Qt::BackgroundRole), pass.data(Qt::BackgroundRole));
            QVERIFY(!index.data(Qt::StatusTipRole).toString().isEmpty());
            QVERIFY(index.data(Qt::ToolTipRole)
                        .toString()
                        .contains(index.data(Qt::StatusTipRole).toString()));
        }
    }
    if (!why.isEmpty())
        QVERIFY2((marks ? comment : mark).data(Qt::ToolTipRole).toString().contains(why),
                 qPrintable((marks ? comment : mark).data(Qt::ToolTipRole).toString()));

    // A key typed into a cell it may not write opens no editor and sends nothing.
    const QModelIndex closed = !marks ? mark : !comments ? comment : QModelIndex();
    if (closed.isValid()) {
        const QString before = closed.data().toString();
        window.view().setFocus();
        window.view().setCurrentIndex(closed);
        QTest::sendKeyEvent(QTest::Click, &window.view(), Qt::Key_unknown, QStringLiteral("5"),
                            Qt::NoModifier);
        QTest::keyClick(&window.view(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(closed.data().toString(), before);
        QCOMPARE(window.undoStack().count(), 0);
    }

    // Import (Ctrl+I), a new 小考 (Ctrl+Shift+N), adjusting (Ctrl+Shift+A) and the scheme editor
    // (Ctrl+Shift+S) change what a section's store never takes; showing another view and back
    // does not turn them on again.
    window.showSubject(AllSubjects);
    window.showSubject(TheSubject);
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_I), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}) {
        QAction *action = nullptr;
        for (QAction *a : window.actions())
            if (a->shortcut() == keys)
                action = a;
        QVERIFY2(action, qPrintable(keys.toString()));
        QCOMPARE(action->isEnabled(), roster);
        QCOMPARE(action->statusTip().isEmpty(), roster);
    }
}

void TestClassStore::windowComments_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("login");
    QTest::newRow("a class file") << QStringLiteral("file") << QString();
    QTest::newRow("the 導師 on the school's server")
        << QStringLiteral("school") << QStringLiteral("homeroom301");
}

// A comment of two lines typed with real keys (Shift+Enter between them, in the class
// window's own editor) is one undo step in the store and the roster; on the server another
// login's comment shows in the column.
void TestClassStore::windowComments()
{
    QFETCH(QString, engine);
    QFETCH(QString, login);
    std::unique_ptr<ClassStore> store = open(engine, login);
    QVERIFY(store);
    ClassStore *raw = store.get();
    const Student first = raw->students().front();
    tallyfen::SchemeWindow window(std::move(store));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int column = window.model().commentColumn();
    const int row = raw->indexOf(first.id);
    window.view().setFocus();
    window.view().setCurrentIndex(window.model().index(row, column));
    const QString typed = QStringLiteral("好學\n多問");
    QTest::sendKeyEvent(QTest::Click, &window.view(), Qt::Key_unknown, QStringLiteral("好"),
                        Qt::NoModifier);
    QPlainTextEdit *editor = nullptr;
    for (QPlainTextEdit *w : window.view().viewport()->findChildren<QPlainTextEdit *>())
        if (w->isVisible())
            editor = w;
    QVERIFY(editor);
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("學"),
                        Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(editor->isVisible()); // a new line, not the end of the cell
    for (const QChar c : QStringLiteral("多問"))
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(raw->student(first.id)->comment, first.comment); // sent when the cell ends
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(raw->student(first.id)->comment, typed);
    QCOMPARE(window.model().index(row, column).data().toString(), typed);
    QCOMPARE(window.model().index(row, column).data(Qt::EditRole).toString(), typed);
    // Opened again, the editor shows the two lines as typed.
    window.view().edit(window.model().index(row, column));
    editor = nullptr;
    for (QPlainTextEdit *w : window.view().viewport()->findChildren<QPlainTextEdit *>())
        if (w->isVisible())
            editor = w;
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText(), typed);
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(window.undoStack().count(), 1);
    QVERIFY(tallyfen::Undo(window.undoStack()));
    QCOMPARE(raw->student(first.id)->comment, first.comment);
    QCOMPARE(window.model().index(row, column).data().toString(), first.comment);
    QVERIFY(tallyfen::Redo(window.undoStack()));
    QCOMPARE(raw->student(first.id)->comment, typed);
    if (engine != QLatin1String("school"))
        return;
    // The same 導師 on another machine.
    std::unique_ptr<school::SectionStore> other = section(login);
    QVERIFY(other);
    const StudentId second = other->students()[1].id;
    Batch batch;
    batch.cells.push_back({second, CommentColumn(other->shape()), QStringLiteral("字跡工整")});
    QString error;
    QVERIFY2(other->apply(batch, nullptr, &error), qPrintable(error));
    QTRY_COMPARE(window.model().index(raw->indexOf(second), column).data().toString(),
                 QStringLiteral("字跡工整"));
    QCOMPARE(window.undoStack().count(), 1);
}

QTEST_MAIN(TestClassStore)
#include "tst_classstore.moc"
