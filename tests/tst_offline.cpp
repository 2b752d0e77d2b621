// SPDX-License-Identifier: MIT
// A section taken home and sent back, and the administrator's commands, through the real
// program against a private cluster holding the trial school: the round trip with a conflict
// resolved each way, an item locked meanwhile, an upload killed at random moments (the server
// holds all of it or none), and every text an administrator sends stored as typed.

#include "classbook/classfile.h"
#include "classbook/scheme/scheme.h"
#include "classbook/subjects.h"
#include "school/offline.h"
#include "tests/school_cluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>

using classbook::Batch;
using classbook::ClassFile;

class TestOffline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void takeHome();
    void uploadRefused_data();
    void uploadRefused();
    void roundTrip_data();
    void roundTrip();
    void lockedMeanwhile();
    void lockedBetweenPlanAndSend();
    void onlyInTheFile();
    void comments_data();
    void comments();
    void killedMidUpload();
    void adminTexts_data();
    void adminTexts();
    void adminRefused_data();
    void adminRefused();
    void rosterSeats_data();
    void rosterSeats();

private:
    struct Run
    {
        int status = -1;
        QString out, err;
    };
    // The program with arguments, the given lines on its standard input (the passwords).
    Run tallyfen(const QStringList &arguments, const QStringList &input);
    QString server(const QString &login) const;
    // A new class of seats students with a section of teacher1 (作業1 40, 期中考 60, every
    // score 70); its section's id.
    qint64 makeSection(const QString &className, int seats);
    QString value(const QString &sql, const QVariantList &values = {});
    // The server's text of a cell of the class (seat, item name).
    QString serverText(const QString &className, int seat, const QString &item);
    // Sets marks in the file: (seat, item name, text).
    void setMarks(const QString &path, const std::vector<std::tuple<int, QString, QString>> &marks);
    QString fileText(const QString &path, int seat, const QString &item);

    std::unique_ptr<SchoolCluster> m_cluster;
    QSqlDatabase m_super;
    QTemporaryDir m_dir;
};

void TestOffline::initTestCase()
{
    m_cluster = std::make_unique<SchoolCluster>(QStringLiteral(SCHOOL_DIR));
    QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
    QCOMPARE(m_cluster->migrate(), 0);
    QVERIFY2(m_cluster->loadDemo({QStringLiteral("teacher1"), QStringLiteral("teacher2"),
                                  QStringLiteral("office1"), QStringLiteral("admin1")}),
             qPrintable(m_cluster->error()));
    m_super = m_cluster->connect(QStringLiteral("postgres"));
    QVERIFY(m_super.isOpen());
    // teacher2 may write every score here, to change teacher1's cells on the server while
    // their copy is away.
    QSqlQuery q(m_super);
    QVERIFY2(q.exec(QStringLiteral("CREATE POLICY test_teacher2 ON school.score FOR ALL TO "
                                   "teacher2 USING (true) WITH CHECK (true)")),
             qPrintable(q.lastError().text()));
}

void TestOffline::cleanupTestCase()
{
    m_super = QSqlDatabase();
    m_cluster.reset();
}

TestOffline::Run TestOffline::tallyfen(const QStringList &arguments, const QStringList &input)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TALLYFEN_PROGRAM), arguments);
    p.write((input.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString TestOffline::server(const QString &login) const
{
    return QStringLiteral("postgresql:///school?host=%1&user=%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_cluster->socketFolder())), login);
}

QString TestOffline::value(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(m_super);
    // A statement without values runs as it is: GRANT and its kind cannot be prepared.
    if (!values.isEmpty()) {
        q.prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
    }
    if (values.isEmpty() ? !q.exec(sql) : !q.exec()) {
        qWarning() << sql << q.lastError().text();
        return {};
    }
    return q.next() ? q.value(0).toString() : QString();
}

qint64 TestOffline::makeSection(const QString &className, int seats)
{
    value(QStringLiteral("INSERT INTO school.class (term_id, name) VALUES (1, ?)"), {className});
    const qint64 section =
        value(QStringLiteral("INSERT INTO school.section (class_id, subject_id, teacher) SELECT "
                             "id, 1, 'teacher1' FROM school.class WHERE term_id = 1 AND name = ? "
                             "RETURNING id"),
              {className})
            .toLongLong();
    value(QStringLiteral("INSERT INTO school.student (school_id, number, name) SELECT 1, ? || "
                         "'-' || s, '學生' || s FROM generate_series(1, ?) s"),
          {className, seats});
    value(QStringLiteral("INSERT INTO school.enrolment (class_id, student_id, seat) SELECT c.id, "
                         "st.id, split_part(st.number, '-', 2)::int FROM school.class c JOIN "
                         "school.student st ON split_part(st.number, '-', 1) = c.name WHERE "
                         "c.name = ? AND c.term_id = 1"),
          {className});
    value(QStringLiteral("INSERT INTO school.scheme (section_id, name) VALUES (?, '評量')"),
          {section});
    value(QStringLiteral("INSERT INTO school.item (scheme_id, name, weight, position) SELECT "
                         "sc.id, v.n, v.w, v.p FROM school.scheme sc, (VALUES ('作業1', 40, 1), "
                         "('期中考', 60, 2)) v(n, w, p) WHERE sc.section_id = ?"),
          {section});
    value(QStringLiteral("INSERT INTO school.score (item_id, student_id, text, mark) SELECT i.id, "
                         "e.student_id, '70', 70 FROM school.item i JOIN school.scheme sc ON "
                         "sc.id = i.scheme_id JOIN school.section se ON se.id = sc.section_id "
                         "JOIN school.enrolment e ON e.class_id = se.class_id WHERE se.id = ?"),
          {section});
    return section;
}

QString TestOffline::serverText(const QString &className, int seat, const QString &item)
{
    return value(
        QStringLiteral("SELECT s.text FROM school.score s JOIN school.item i ON i.id = s.item_id "
                       "JOIN school.scheme sc ON sc.id = i.scheme_id JOIN school.section se ON "
                       "se.id = sc.section_id JOIN school.class c ON c.id = se.class_id JOIN "
                       "school.enrolment e ON e.class_id = c.id AND e.student_id = s.student_id "
                       "WHERE c.name = ? AND c.term_id = 1 AND e.seat = ? AND i.name = ?"),
        {className, seat, item});
}

void TestOffline::setMarks(const QString &path,
                           const std::vector<std::tuple<int, QString, QString>> &marks)
{
    QString error;
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    Batch batch;
    for (const auto &[seat, item, text] : marks) {
        QString id;
        for (const auto &node : file->subjects().front().scheme.root.children)
            if (node.name == item)
                id = node.id;
        for (const auto &s : file->students())
            if (s.seat == seat)
                batch.marks.push_back({file->subjects().front().id, s.id, id, text});
    }
    QVERIFY2(file->apply(batch, nullptr, &error), qPrintable(error));
}

QString TestOffline::fileText(const QString &path, int seat, const QString &item)
{
    QString error;
    auto file = ClassFile::Open(path, &error, ClassFile::Access::Read);
    if (!file)
        return error;
    for (const auto &node : file->subjects().front().scheme.root.children)
        if (node.name == item)
            for (const auto &s : file->students())
                if (s.seat == seat) {
                    const auto &marks = classbook::MarksIn(s, file->subjects().front().id);
                    const auto it = marks.find(node.id);
                    return it == marks.end() ? QString() : it->second;
                }
    return QStringLiteral("(no cell)");
}

// The copy is a scheme class of the section's items, its students in seat order with their
// scores and comments; a section not one's own, and a file that exists, are refused.
void TestOffline::takeHome()
{
    const QString path = m_dir.filePath(QStringLiteral("301.tallyfen"));
    const QString password = m_cluster->password(QStringLiteral("teacher1"));
    Run list = tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1"))}, {password});
    QCOMPARE(list.status, 0);
    QVERIFY2(list.out.contains(QStringLiteral("1  115上  301  國文")), qPrintable(list.out));
    QVERIFY(!list.out.contains(QStringLiteral("302")));

    // What a take killed midway left: its process is gone (a number past the largest pid).
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    QVERIFY(pidMax.open(QIODevice::ReadOnly));
    const QString stale = m_dir.filePath(QStringLiteral(".301.tallyfen.take-%1-wal")
                                             .arg(pidMax.readAll().trimmed().toLongLong() + 1));
    QFile staleFile(stale);
    QVERIFY(staleFile.open(QIODevice::WriteOnly));
    staleFile.close();
    Run take = tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1")),
                         QStringLiteral("--section"), QStringLiteral("1"), path},
                        {password});
    QVERIFY2(take.status == 0, qPrintable(take.err));
    QVERIFY(!QFile::exists(stale));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Hidden | QDir::Files),
             QStringList{QStringLiteral("301.tallyfen")});
    QString error;
    auto file = ClassFile::Open(path, &error, ClassFile::Access::Read);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->info().name, QStringLiteral("301 國文"));
    QCOMPARE(file->subjects().size(), size_t(1));
    QCOMPARE(file->subjects().front().scheme.root.children.size(), size_t(2));
    QCOMPARE(file->subjects().front().scheme.root.children[1].name, QStringLiteral("期中考"));
    QCOMPARE(file->students().size(), size_t(3));
    QCOMPARE(file->students()[2].name, QStringLiteral("鄭小美"));
    QCOMPARE(file->students()[2].comment, QStringLiteral("認真向學"));
    QCOMPARE(fileText(path, 3, QStringLiteral("作業1")), QStringLiteral("85"));
    QCOMPARE(file->schoolCopy().contains(password), false);

    Run again = tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1")),
                          QStringLiteral("--section"), QStringLiteral("1"), path},
                         {password});
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains(QStringLiteral("already exists")), qPrintable(again.err));
    const QString other = m_dir.filePath(QStringLiteral("302.tallyfen"));
    Run notOwn = tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1")),
                           QStringLiteral("--section"), QStringLiteral("2"), other},
                          {password});
    QCOMPARE(notOwn.status, 1);
    QVERIFY2(notOwn.err.contains(QStringLiteral("not one you teach")), qPrintable(notOwn.err));
    QVERIFY(!QFile::exists(other));
}

void TestOffline::uploadRefused_data()
{
    QTest::addColumn<QString>("record"); // the file's school copy record; null: none
    QTest::addColumn<QString>("message");
    QTest::newRow("a class of one's own") << QString() << QStringLiteral("was not taken from");
    QTest::newRow("a damaged record")
        << QStringLiteral("{\"record\":1,\"section\":") << QStringLiteral("is damaged");
    QTest::newRow("a record without its login")
        << QStringLiteral("{\"record\":1,\"section\":1,\"class\":1}")
        << QStringLiteral("is damaged");
    QTest::newRow("a whole record on a class of the weighted sheet")
        << QStringLiteral("{\"record\":1,\"server\":{\"user\":\"teacher1\"},\"section\":1,"
                          "\"class\":1}")
        << QStringLiteral("is damaged");
}

// A file that is no copy, or whose record is damaged, is refused before any password is
// asked or anything is sent, and left as it was.
void TestOffline::uploadRefused()
{
    QFETCH(QString, record);
    QFETCH(QString, message);
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("own-%1.tallyfen").arg(++n));
    QCOMPARE(tallyfen({QStringLiteral("new"), path, QStringLiteral("--scheme"),
                       QStringLiteral("weighted")},
                      {})
                 .status,
             0);
    if (!record.isNull()) {
        QString error;
        auto file = ClassFile::Open(path, &error);
        QVERIFY2(file, qPrintable(error));
        Batch batch;
        batch.schoolCopy = record;
        QVERIFY2(file->apply(batch, nullptr, &error), qPrintable(error));
    }
    const Run run = tallyfen({QStringLiteral("upload"), path}, {});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!run.err.contains(QStringLiteral("password")));
}

void TestOffline::roundTrip_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QString>("seat3"); // what the server and the file hold at seat 3 after
    QTest::newRow("keep mine, that cell")
        << QStringLiteral("R1") << QStringLiteral("3:作業1=mine") << QStringLiteral("99");
    QTest::newRow("keep the server's, all")
        << QStringLiteral("R2") << QStringLiteral("server") << QStringLiteral("66");
}

// Seat 1 changed in the file only is sent; seat 2 changed on the server only comes into the
// file; seat 3 changed on both is listed with both texts, who and when, nothing is sent until
// the teacher keeps one; then both sides agree, and the history names each change's login.
void TestOffline::roundTrip()
{
    QFETCH(QString, className);
    QFETCH(QString, keep);
    QFETCH(QString, seat3);
    const qint64 section = makeSection(className, 4);
    const QString path = m_dir.filePath(className + QStringLiteral(".tallyfen"));
    const QString password = m_cluster->password(QStringLiteral("teacher1"));
    Run take = tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1")),
                         QStringLiteral("--section"), QString::number(section), path},
                        {password});
    QVERIFY2(take.status == 0, qPrintable(take.err));

    setMarks(path, {{1, QStringLiteral("作業1"), QStringLiteral("90")},
                    {3, QStringLiteral("作業1"), QStringLiteral("99")}});
    QSqlDatabase teacher2 = m_cluster->connect(QStringLiteral("teacher2"));
    QVERIFY(teacher2.isOpen());
    for (const auto &[seat, text] : {std::pair{2, "88"}, std::pair{3, "66"}}) {
        const QString item = value(QStringLiteral("SELECT i.id FROM school.item i JOIN "
                                                  "school.scheme sc ON sc.id = i.scheme_id WHERE "
                                                  "sc.section_id = ? AND i.name = '作業1'"),
                                   {section});
        const QString student = value(
            QStringLiteral("SELECT e.student_id FROM school.enrolment e JOIN school.class c ON "
                           "c.id = e.class_id WHERE c.name = ? AND c.term_id = 1 AND e.seat = ?"),
            {className, seat});
        QSqlQuery q(teacher2);
        q.prepare(QStringLiteral("UPDATE school.score SET text = ?, mark = ?::numeric WHERE "
                                 "item_id = ? AND student_id = ?"));
        q.addBindValue(QString::fromLatin1(text));
        q.addBindValue(QString::fromLatin1(text));
        q.addBindValue(item.toLongLong());
        q.addBindValue(student.toLongLong());
        QVERIFY2(q.exec() && q.numRowsAffected() == 1, qPrintable(q.lastError().text()));
    }

    Run refused = tallyfen({QStringLiteral("upload"), path}, {password});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.out.contains(QStringLiteral("seat 3 學生3, 作業1: taken 「70」; mine 「99」")),
             qPrintable(refused.out));
    QVERIFY2(refused.out.contains(QStringLiteral("server 「66」 (teacher2, ")),
             qPrintable(refused.out));
    QVERIFY2(refused.err.contains(QStringLiteral("nothing was sent")), qPrintable(refused.err));
    QCOMPARE(serverText(className, 1, QStringLiteral("作業1")), QStringLiteral("70"));

    Run sent =
        tallyfen({QStringLiteral("upload"), path, QStringLiteral("--keep"), keep}, {password});
    QVERIFY2(sent.status == 0, qPrintable(sent.err + sent.out));
    for (const auto &[seat, text] :
         {std::pair{1, QStringLiteral("90")}, std::pair{2, QStringLiteral("88")},
          std::pair{3, seat3}, std::pair{4, QStringLiteral("70")}}) {
        QCOMPARE(serverText(className, seat, QStringLiteral("作業1")), text);
        QCOMPARE(fileText(path, seat, QStringLiteral("作業1")), text);
    }
    QCOMPARE(value(QStringLiteral("SELECT string_agg(who || ':' || (new->>'text'), ' ' ORDER BY "
                                  "h.id) FROM school.history h JOIN school.item i ON i.id = "
                                  "(h.new->>'item_id')::bigint JOIN school.scheme sc ON sc.id = "
                                  "i.scheme_id WHERE h.tab = 'score' AND h.op = 'UPDATE' AND "
                                  "sc.section_id = ?"),
                   {section}),
             keep == u"server" ? QStringLiteral("teacher2:88 teacher2:66 teacher1:90")
                               : QStringLiteral("teacher2:88 teacher2:66 teacher1:90 teacher1:99"));

    Run nothing = tallyfen({QStringLiteral("upload"), path}, {password});
    QVERIFY2(nothing.status == 0, qPrintable(nothing.err));
    QVERIFY2(nothing.out.contains(QStringLiteral("0 cells sent, 0 taken")),
             qPrintable(nothing.out));
}

// An item locked by the office after the copy was taken refuses its cells, which stay in the
// file and are named; the other item's cells are sent. Once unlocked, an upload sends what
// was held back.
void TestOffline::lockedMeanwhile()
{
    const qint64 section = makeSection(QStringLiteral("L1"), 3);
    const QString path = m_dir.filePath(QStringLiteral("L1.tallyfen"));
    const QString password = m_cluster->password(QStringLiteral("teacher1"));
    QCOMPARE(tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1")),
                       QStringLiteral("--section"), QString::number(section), path},
                      {password})
                 .status,
             0);
    setMarks(path, {{1, QStringLiteral("作業1"), QStringLiteral("91")},
                    {2, QStringLiteral("期中考"), QStringLiteral("缺")}});
    QSqlDatabase office = m_cluster->connect(QStringLiteral("office1"));
    QSqlQuery q(office);
    q.prepare(QStringLiteral("UPDATE school.item SET locked = true WHERE name = '期中考' AND "
                             "scheme_id = (SELECT id FROM school.scheme WHERE section_id = ?)"));
    q.addBindValue(section);
    QVERIFY2(q.exec() && q.numRowsAffected() == 1, qPrintable(q.lastError().text()));

    Run locked = tallyfen({QStringLiteral("upload"), path}, {password});
    QCOMPARE(locked.status, 1);
    QVERIFY2(locked.out.contains(QStringLiteral("not sent: seat 2 學生2, 期中考 「缺」: locked")),
             qPrintable(locked.out));
    QVERIFY2(locked.err.contains(QStringLiteral("locked since the copy was taken")),
             qPrintable(locked.err));
    QCOMPARE(serverText(QStringLiteral("L1"), 1, QStringLiteral("作業1")), QStringLiteral("91"));
    QCOMPARE(serverText(QStringLiteral("L1"), 2, QStringLiteral("期中考")), QStringLiteral("70"));
    QCOMPARE(fileText(path, 2, QStringLiteral("期中考")), QStringLiteral("缺"));

    q.prepare(QStringLiteral("UPDATE school.item SET locked = false WHERE name = '期中考' AND "
                             "scheme_id = (SELECT id FROM school.scheme WHERE section_id = ?)"));
    q.addBindValue(section);
    QVERIFY(q.exec());
    Run after = tallyfen({QStringLiteral("upload"), path}, {password});
    QVERIFY2(after.status == 0, qPrintable(after.err + after.out));
    QCOMPARE(serverText(QStringLiteral("L1"), 2, QStringLiteral("期中考")), QStringLiteral("缺"));
}

// A lock taken after the upload's plan read the server, before its cells are sent: the server
// refuses the locked cell, and the cell sent before it in the same transaction is taken back.
void TestOffline::lockedBetweenPlanAndSend()
{
    const qint64 section = makeSection(QStringLiteral("L2"), 2);
    const QString path = m_dir.filePath(QStringLiteral("L2.tallyfen"));
    const QString password = m_cluster->password(QStringLiteral("teacher1"));
    QCOMPARE(tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1")),
                       QStringLiteral("--section"), QString::number(section), path},
                      {password})
                 .status,
             0);
    setMarks(path, {{1, QStringLiteral("作業1"), QStringLiteral("93")},
                    {2, QStringLiteral("期中考"), QStringLiteral("94")}});
    QString error;
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    school::Server teacher;
    QVERIFY(teacher.open({m_cluster->socketFolder(), 5432, QStringLiteral("school"),
                          QStringLiteral("teacher1"), password}));
    school::UploadPlan plan;
    QVERIFY(school::PlanUpload(teacher, *file, &plan));
    QCOMPARE(plan.cells.size(), size_t(2));
    value(QStringLiteral("UPDATE school.item SET locked = true WHERE name = '期中考' AND "
                         "scheme_id = (SELECT id FROM school.scheme WHERE section_id = ?)"),
          {section});
    const std::vector<school::Keep> keep(plan.cells.size(), school::Keep::Undecided);
    const school::Result refused = school::Upload(teacher, *file, plan, keep, nullptr);
    QCOMPARE(refused.refusal, school::Refusal::ItemLocked);
    QVERIFY2(refused.message.contains(QStringLiteral("seat 2 學生2, 期中考")),
             qPrintable(refused.message));
    QCOMPARE(serverText(QStringLiteral("L2"), 1, QStringLiteral("作業1")), QStringLiteral("70"));
    QCOMPARE(fileText(path, 1, QStringLiteral("作業1")), QStringLiteral("93"));
    file.reset();
    // Planned again, the locked cell is held back and the other one sent.
    const Run again = tallyfen({QStringLiteral("upload"), path}, {password});
    QCOMPARE(again.status, 1);
    QCOMPARE(serverText(QStringLiteral("L2"), 1, QStringLiteral("作業1")), QStringLiteral("93"));
}

// An item and a student added in the file are not sent, and the upload names both; the
// section's own cells go as usual.
void TestOffline::onlyInTheFile()
{
    const qint64 section = makeSection(QStringLiteral("F1"), 2);
    const QString path = m_dir.filePath(QStringLiteral("F1.tallyfen"));
    const QString password = m_cluster->password(QStringLiteral("teacher1"));
    QCOMPARE(tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1")),
                       QStringLiteral("--section"), QString::number(section), path},
                      {password})
                 .status,
             0);
    {
        QString error;
        auto file = ClassFile::Open(path, &error);
        QVERIFY2(file, qPrintable(error));
        const classbook::SubjectId subject = file->subjects().front().id;
        classbook::scheme::Scheme scheme = file->subjects().front().scheme;
        classbook::scheme::Node quiz;
        quiz.id = QStringLiteral("n99");
        quiz.name = QStringLiteral("小考");
        quiz.weight = QStringLiteral("10");
        scheme.root.children.push_back(quiz);
        Batch batch = classbook::SchemeChange(*file, subject, scheme);
        classbook::Student added;
        added.seat = 3;
        added.number = QStringLiteral("X-3");
        added.name = QStringLiteral("新同學");
        added.marks[subject][QStringLiteral("n99")] = QStringLiteral("100");
        batch.inserts.push_back(added);
        batch.marks.push_back(
            {subject, file->students().front().id, QStringLiteral("n99"), QStringLiteral("88")});
        QVERIFY2(file->apply(batch, nullptr, &error), qPrintable(error));
    }
    setMarks(path, {{2, QStringLiteral("作業1"), QStringLiteral("77")}});
    const Run run = tallyfen({QStringLiteral("upload"), path}, {password});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains(QStringLiteral("not sent: item 小考: only in this file")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("not sent: student X-3 新同學 (seat 3)")),
             qPrintable(run.out));
    QCOMPARE(serverText(QStringLiteral("F1"), 2, QStringLiteral("作業1")), QStringLiteral("77"));
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.item i JOIN school.scheme sc ON "
                                  "sc.id = i.scheme_id WHERE sc.section_id = ?"),
                   {section}),
             QStringLiteral("2"));
}

void TestOffline::comments_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("leads"); // teacher1 is the class's homeroom teacher
    QTest::newRow("the homeroom teacher's comment is sent") << QStringLiteral("C1") << true;
    QTest::newRow("a subject teacher's is held back") << QStringLiteral("C2") << false;
}

// A comment changed in the file goes to the server when the login leads the class, in the
// same transaction as the scores; otherwise it stays in the file, named, and the scores go.
void TestOffline::comments()
{
    QFETCH(QString, className);
    QFETCH(bool, leads);
    const qint64 section = makeSection(className, 2);
    value(QStringLiteral("GRANT \"導師\" TO teacher1"));
    if (leads)
        value(QStringLiteral("UPDATE school.class SET homeroom = 'teacher1' WHERE name = ?"),
              {className});
    value(QStringLiteral("INSERT INTO school.comment (class_id, student_id, text) SELECT "
                         "class_id, student_id, '安靜' FROM school.enrolment e JOIN school.class "
                         "c ON c.id = e.class_id WHERE c.name = ?"),
          {className});
    const QString path = m_dir.filePath(className + QStringLiteral(".tallyfen"));
    const QString password = m_cluster->password(QStringLiteral("teacher1"));
    QCOMPARE(tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1")),
                       QStringLiteral("--section"), QString::number(section), path},
                      {password})
                 .status,
             0);
    {
        QString error;
        auto file = ClassFile::Open(path, &error);
        QVERIFY2(file, qPrintable(error));
        QCOMPARE(file->students().front().comment, QStringLiteral("安靜"));
        Batch batch;
        batch.cells.push_back({file->students().front().id, classbook::CommentColumn(file->shape()),
                               QStringLiteral("上課專心\n作業準時")});
        QVERIFY2(file->apply(batch, nullptr, &error), qPrintable(error));
    }
    setMarks(path, {{2, QStringLiteral("作業1"), QStringLiteral("81")}});
    const Run run = tallyfen({QStringLiteral("upload"), path}, {password});
    value(QStringLiteral("REVOKE \"導師\" FROM teacher1"));
    QCOMPARE(run.status, leads ? 0 : 1);
    QCOMPARE(serverText(className, 2, QStringLiteral("作業1")), QStringLiteral("81"));
    QCOMPARE(value(QStringLiteral("SELECT cm.text FROM school.comment cm JOIN school.enrolment e "
                                  "USING (class_id, student_id) JOIN school.class c ON c.id = "
                                  "cm.class_id WHERE c.name = ? AND e.seat = 1"),
                   {className}),
             leads ? QStringLiteral("上課專心\n作業準時") : QStringLiteral("安靜"));
    if (!leads)
        QVERIFY2(run.out.contains(QStringLiteral("comments are the homeroom teacher's")),
                 qPrintable(run.out));
}

// Uploads of 35 changed cells each, killed (SIGKILL) at random moments: the server holds every
// cell of one upload or none of it, never a mix; an upload run to its end then finishes it,
// and the history has one row per cell of each upload that landed.
void TestOffline::killedMidUpload()
{
    constexpr int kSeats = 35;
    const qint64 section = makeSection(QStringLiteral("K1"), kSeats);
    const QString path = m_dir.filePath(QStringLiteral("K1.tallyfen"));
    const QString password = m_cluster->password(QStringLiteral("teacher1"));
    QCOMPARE(tallyfen({QStringLiteral("take"), server(QStringLiteral("teacher1")),
                       QStringLiteral("--section"), QString::number(section), path},
                      {password})
                 .status,
             0);
    const auto serverTexts = [&] {
        return value(QStringLiteral("SELECT string_agg(DISTINCT s.text, ',') FROM school.score s "
                                    "JOIN school.item i ON i.id = s.item_id JOIN school.scheme "
                                    "sc ON sc.id = i.scheme_id WHERE sc.section_id = ? AND "
                                    "i.name = '作業1'"),
                     {section});
    };
    // How long one upload takes, to spread the kills over it.
    QElapsedTimer timer;
    std::vector<std::tuple<int, QString, QString>> marks;
    for (int seat = 1; seat <= kSeats; ++seat)
        marks.emplace_back(seat, QStringLiteral("作業1"), QStringLiteral("50"));
    setMarks(path, marks);
    timer.start();
    QCOMPARE(tallyfen({QStringLiteral("upload"), path}, {password}).status, 0);
    const qint64 full = std::max<qint64>(timer.elapsed(), 50);
    QCOMPARE(serverTexts(), QStringLiteral("50"));

    int landed = 0, kills = 0;
    QRandomGenerator random(25);
    for (int round = 1; round <= 12; ++round) {
        // From before the connection to after the program's end.
        const QString text = QString::number(50 + round);
        for (auto &mark : marks)
            std::get<2>(mark) = text;
        setMarks(path, marks);
        const QString before = serverTexts();
        QProcess p;
        p.start(QStringLiteral(TALLYFEN_PROGRAM),
                {QStringLiteral("upload"), path, QStringLiteral("--keep"), QStringLiteral("mine")});
        QVERIFY(p.waitForStarted());
        p.write((password + QLatin1Char('\n')).toUtf8());
        p.closeWriteChannel();
        p.waitForBytesWritten();
        QTest::qSleep(int(full / 3 + random.bounded(full)));
        if (p.state() == QProcess::Running) {
            ::kill(pid_t(p.processId()), SIGKILL);
            ++kills;
        }
        p.waitForFinished(30000);
        // The server's session of the killed client ends; its transaction is rolled back.
        QTRY_COMPARE_WITH_TIMEOUT(
            value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = "
                                 "'teacher1' AND state <> 'idle'")),
            QStringLiteral("0"), 10000);
        const QString after = serverTexts();
        QVERIFY2(
            after == before || after == text,
            qPrintable(
                QStringLiteral("round %1: before %2, after %3").arg(round).arg(before, after)));
        landed += after == text;
    }
    qInfo("%d kills of 12 uploads, %d landed anyway", kills, landed);
    const Run finish =
        tallyfen({QStringLiteral("upload"), path, QStringLiteral("--keep"), QStringLiteral("mine")},
                 {password});
    QVERIFY2(finish.status == 0, qPrintable(finish.err + finish.out));
    QCOMPARE(serverTexts(), QStringLiteral("62"));
    QCOMPARE(tallyfen({QStringLiteral("upload"), path}, {password}).status, 0);
    // Every upload that landed, cell by cell: the first, those the kills missed, the last.
    const int uploads = value(QStringLiteral("SELECT count(DISTINCT new->>'text') FROM "
                                             "school.history h JOIN school.item i ON i.id = "
                                             "(h.new->>'item_id')::bigint JOIN school.scheme sc "
                                             "ON sc.id = i.scheme_id WHERE h.tab = 'score' AND "
                                             "h.op = 'UPDATE' AND sc.section_id = ?"),
                              {section})
                            .toInt();
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.history h JOIN school.item i ON "
                                  "i.id = (h.new->>'item_id')::bigint JOIN school.scheme sc ON "
                                  "sc.id = i.scheme_id WHERE h.tab = 'score' AND h.op = "
                                  "'UPDATE' AND sc.section_id = ?"),
                   {section})
                 .toInt(),
             uploads * kSeats);
}

void TestOffline::adminTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a quote and a statement") << QStringLiteral("x'); DROP TABLE school.score; --");
    QTest::newRow("a double quote") << QStringLiteral("\"; SELECT pg_sleep(5); --");
    QTest::newRow("dollar quoting") << QStringLiteral("$$ || (SELECT 1) || $$");
    QTest::newRow("a backslash") << QStringLiteral("a\\'b");
}

// Every text an administrator sends is stored as typed, whatever SQL it holds: a person's
// name, a class's, a subject's and item's, and a roster's class, number and name.
void TestOffline::adminTexts()
{
    QFETCH(QString, text);
    static int n = 0;
    ++n;
    const QString admin = server(QStringLiteral("admin1"));
    const QString password = m_cluster->password(QStringLiteral("admin1"));
    const QString login = QStringLiteral("person%1").arg(n);
    Run person = tallyfen({QStringLiteral("admin"), admin, QStringLiteral("person"), login,
                           QStringLiteral("--name"), text, QStringLiteral("--group"),
                           QStringLiteral("teacher")},
                          {password, QStringLiteral("第一個密碼")});
    QVERIFY2(person.status == 0, qPrintable(person.err));
    QCOMPARE(
        value(QStringLiteral("SELECT display_name FROM school.person WHERE login = ?"), {login}),
        text);
    const QString className = text + QString::number(n);
    Run made = tallyfen({QStringLiteral("admin"), admin, QStringLiteral("class"), className,
                         QStringLiteral("--year"), QStringLiteral("116"), QStringLiteral("--term"),
                         QStringLiteral("上")},
                        {password});
    QVERIFY2(made.status == 0, qPrintable(made.err));
    Run section = tallyfen({QStringLiteral("admin"), admin, QStringLiteral("section"),
                            QStringLiteral("--class"), className, QStringLiteral("--subject"), text,
                            QStringLiteral("--teacher"), login, QStringLiteral("--year"),
                            QStringLiteral("116"), QStringLiteral("--term"), QStringLiteral("上"),
                            QStringLiteral("--items"), text + QStringLiteral(":40,期末考:60")},
                           {password});
    QVERIFY2(section.status == 0, qPrintable(section.err));
    QCOMPARE(value(QStringLiteral("SELECT su.name || '|' || i.name FROM school.section se JOIN "
                                  "school.subject su ON su.id = se.subject_id JOIN school.scheme "
                                  "sc ON sc.section_id = se.id JOIN school.item i ON i.scheme_id "
                                  "= sc.id WHERE se.teacher = ? AND i.position = 1"),
                   {login}),
             text + QLatin1Char('|') + text);

    const QString roster = m_dir.filePath(QStringLiteral("roster%1.csv").arg(n));
    QFile csv(roster);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    const auto field = [](QString s) {
        return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    };
    csv.write(QStringLiteral("班級,座號,學號,姓名\n%1,1,%2,%3\n%1,2,N%4-2,王小明\n")
                  .arg(field(className), field(text + QStringLiteral("#") + QString::number(n)),
                       field(text))
                  .arg(n)
                  .toUtf8());
    csv.close();
    Run imported = tallyfen({QStringLiteral("admin"), admin, QStringLiteral("import"), roster,
                             QStringLiteral("--year"), QStringLiteral("116"),
                             QStringLiteral("--term"), QStringLiteral("上")},
                            {password});
    QVERIFY2(imported.status == 0, qPrintable(imported.err));
    QCOMPARE(value(QStringLiteral("SELECT st.name || '|' || st.number FROM school.enrolment e "
                                  "JOIN school.student st ON st.id = e.student_id JOIN "
                                  "school.class c ON c.id = e.class_id WHERE c.name = ? AND "
                                  "e.seat = 1"),
                   {className}),
             text + QLatin1Char('|') + text + QStringLiteral("#") + QString::number(n));
    QCOMPARE(value(QStringLiteral("SELECT to_regclass('school.score') IS NOT NULL")),
             QStringLiteral("true"));
}

void TestOffline::adminRefused_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("a teacher adds a class")
        << QStringLiteral("teacher1")
        << QStringList{QStringLiteral("class"), QStringLiteral("999"),    QStringLiteral("--year"),
                       QStringLiteral("115"),   QStringLiteral("--term"), QStringLiteral("上")}
        << QStringLiteral("nothing was changed");
    QTest::newRow("a roster row without a seat")
        << QStringLiteral("admin1")
        << QStringList{QStringLiteral("import"), QStringLiteral("@bad.csv"),
                       QStringLiteral("--year"), QStringLiteral("115"),
                       QStringLiteral("--term"), QStringLiteral("上")}
        << QStringLiteral("row 3: a row needs its class, a seat number");
    QTest::newRow("a password in the server's address")
        << QStringLiteral("@postgresql://admin1:secret@localhost/school")
        << QStringList{QStringLiteral("class"), QStringLiteral("998"),    QStringLiteral("--year"),
                       QStringLiteral("115"),   QStringLiteral("--term"), QStringLiteral("上")}
        << QStringLiteral("never given on the command line");
    QTest::newRow("a password as an option of the address")
        << QStringLiteral("@postgresql://admin1@localhost/school?password=secret")
        << QStringList{QStringLiteral("class"), QStringLiteral("998"),    QStringLiteral("--year"),
                       QStringLiteral("115"),   QStringLiteral("--term"), QStringLiteral("上")}
        << QStringLiteral("never given on the command line");
    QTest::newRow("an option that would change the connection")
        << QStringLiteral("@postgresql://admin1@localhost/school?sslmode=disable")
        << QStringList{QStringLiteral("class"), QStringLiteral("998"),    QStringLiteral("--year"),
                       QStringLiteral("115"),   QStringLiteral("--term"), QStringLiteral("上")}
        << QStringLiteral("takes no option 「sslmode」");
}

// A refused command changes nothing: a teacher is not admin, and a roster with one bad row
// imports none of it.
void TestOffline::adminRefused()
{
    QFETCH(QString, login);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QString bad = m_dir.filePath(QStringLiteral("bad.csv"));
    QFile csv(bad);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("班級,座號,學號,姓名\n998,1,B1,好學生\n998,,B2,沒座號\n");
    csv.close();
    arguments.replaceInStrings(QStringLiteral("@bad.csv"), bad);
    const QString students = value(QStringLiteral("SELECT count(*) FROM school.student"));
    const bool address = login.startsWith(QLatin1Char('@'));
    Run run = tallyfen(
        QStringList{QStringLiteral("admin"), address ? login.mid(1) : server(login)} + arguments,
        {m_cluster->password(login)});
    QVERIFY(run.status != 0);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.student")), students);
    QCOMPARE(
        value(QStringLiteral("SELECT count(*) FROM school.class WHERE name IN ('998', '999')")),
        QStringLiteral("0"));
}

void TestOffline::rosterSeats_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("seats");
    QTest::addColumn<int>("changes");
    QTest::newRow("the same roster again changes nothing")
        << QStringLiteral("117") << QStringLiteral("上")
        << QStringLiteral("S1,1,S1-a,甲\nS1,2,S1-b,乙\n")
        << QStringLiteral("S1,2,S1-b,乙\nS1,1,S1-a,甲\n") << QString()
        << QStringLiteral("1 S1-a 甲|2 S1-b 乙") << 0;
    QTest::newRow("two students swap seats")
        << QStringLiteral("117") << QStringLiteral("上")
        << QStringLiteral("S2,1,S2-a,甲\nS2,2,S2-b,乙\nS2,3,S2-c,丙\n")
        << QStringLiteral("S2,2,S2-a,甲\nS2,1,S2-b,乙\n") << QString()
        << QStringLiteral("1 S2-b 乙|2 S2-a 甲|3 S2-c 丙") << 2;
    QTest::newRow("three move round and one is renamed")
        << QStringLiteral("117") << QStringLiteral("上")
        << QStringLiteral("S3,1,S3-a,甲\nS3,2,S3-b,乙\nS3,3,S3-c,丙\n")
        << QStringLiteral("S3,2,S3-a,甲\nS3,3,S3-b,乙\nS3,1,S3-c,丙丙\nS3,4,S3-d,丁\n") << QString()
        << QStringLiteral("1 S3-c 丙丙|2 S3-a 甲|3 S3-b 乙|4 S3-d 丁") << 6;
    QTest::newRow("a seat held by a student the roster leaves there")
        << QStringLiteral("117") << QStringLiteral("上")
        << QStringLiteral("S4,1,S4-a,甲\nS4,2,S4-b,乙\n")
        << QStringLiteral("S4,3,S4-a,甲\nS4,5,S4-c,丙\nS4,2,S4-d,丁\n")
        << QStringLiteral("row 4: seat 2 of the class holds another student")
        << QStringLiteral("1 S4-a 甲|2 S4-b 乙") << 0;
    QTest::newRow("two rows for one seat")
        << QStringLiteral("117") << QStringLiteral("上") << QString()
        << QStringLiteral("S5,1,S5-a,甲\nS5,1,S5-b,乙\n")
        << QStringLiteral("row 3: seat 1 of the class holds") << QString() << 0;
    QTest::newRow("a term handed in and locked")
        << QStringLiteral("114") << QStringLiteral("下") << QString()
        << QStringLiteral("201,3,1150103,鄭小美\n") << QStringLiteral("the term is handed in")
        << QStringLiteral("1 1150101 吳小明|2 1150102 周小華") << 0;
}

// A roster imported over the classes it made: the seats end as its rows say, students moving
// through each other's seats included; a seat kept by a student it leaves alone, or given
// twice, refuses the whole of it, naming the row; an unchanged roster writes no history.
void TestOffline::rosterSeats()
{
    QFETCH(QString, year);
    QFETCH(QString, term);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, refusal);
    QFETCH(QString, seats);
    QFETCH(int, changes);
    const QString admin = server(QStringLiteral("admin1"));
    const QString password = m_cluster->password(QStringLiteral("admin1"));
    const QString path = m_dir.filePath(QStringLiteral("seats.csv"));
    const auto import = [&](const QString &rows) {
        QFile csv(path);
        if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Run{-1, {}, {}};
        csv.write((QStringLiteral("班級,座號,學號,姓名\n") + rows).toUtf8());
        csv.close();
        return tallyfen({QStringLiteral("admin"), admin, QStringLiteral("import"), path,
                         QStringLiteral("--year"), year, QStringLiteral("--term"), term},
                        {password});
    };
    if (!first.isEmpty()) {
        const Run made = import(first);
        QVERIFY2(made.status == 0, qPrintable(made.err));
    }
    const QString className = second.section(QLatin1Char(','), 0, 0);
    const QString history = value(QStringLiteral("SELECT count(*) FROM school.history"));
    const Run run = import(second);
    if (refusal.isEmpty()) {
        QVERIFY2(run.status == 0, qPrintable(run.err));
    } else {
        QVERIFY(run.status != 0);
        QVERIFY2(run.err.contains(refusal) && run.err.contains(u"nothing was changed"),
                 qPrintable(run.err));
    }
    QCOMPARE(value(QStringLiteral("SELECT string_agg(e.seat || ' ' || st.number || ' ' || "
                                  "st.name, '|' ORDER BY e.seat) FROM school.enrolment e JOIN "
                                  "school.student st ON st.id = e.student_id JOIN school.class c "
                                  "ON c.id = e.class_id JOIN school.term t ON t.id = c.term_id "
                                  "WHERE c.name = ? AND t.year = ?::int AND t.half = ?"),
                   {className, year, term}),
             seats);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM school.history")).toInt(),
             history.toInt() + changes);
}

QTEST_GUILESS_MAIN(TestOffline)
#include "tst_offline.moc"
