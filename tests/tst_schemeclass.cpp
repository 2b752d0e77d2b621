// SPDX-License-Identifier: MIT
// A class with its own grading scheme in the class file: its scheme and marks kept and read
// back (on both engines: the class file and a section of the school's server), a scheme
// change that keeps every score, undo, refusals, and a file of the first schema version
// brought up to date with its students as they were.

#include "classbook/classfile.h"
#include "classbook/operations.h"
#include "classbook/scheme/compute.h"
#include "classbook/scheme/templates.h"
#include "classbook/spreadsheet.h"
#include "classbook/subjects.h"
#include "tests/class_engines.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace classbook;

namespace {

// Runs the statements in order on its own SQLite connection and returns an empty string on
// success, or the first problem met. Tests compare the result with QString(), so a failure shows
// its statement and the driver's text. When rows is given, the first column of each result row is
// appended to it, whichever statement produced it.
QString RawSql(const QString &path, const QStringList &statements, QStringList *rows = nullptr)
{
    QString problem;
    {
        // The handle and the query live in this inner block because Qt wants no open handle or
        // query on a connection when it is removed. The connection has a name of its own, so the
        // application's default connection is not replaced.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "raw");
        db.setDatabaseName(path);
        if (!db.open())
            problem = db.lastError().text();
        QSqlQuery q(db);
        for (const QString &sql : statements) {
            // A failed open is caught here too: problem is then already set, and no statement
            // runs.
            if (!problem.isEmpty())
                break;
            if (!q.exec(sql))
                problem = sql + QStringLiteral(": ") + q.lastError().text();
            // After a failed exec the query is not active and next() returns false, so nothing is
            // added before the check at the top of the loop stops the run.
            while (rows && q.next())
                *rows << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("raw");
    return problem;
}

// One line for each table and index, ordered by name so that the order of creation does not
// matter. SQLite keeps the text of a CREATE statement much as it was written, so two files compare
// equal only if their tables were declared with the same wording and spacing. The indexes SQLite
// makes itself have a null sql, which coalesce turns into an empty text. A failed read returns the
// problem as the only row, so it shows up in the comparison.
QStringList SchemaText(const QString &path)
{
    QStringList rows;
    const QString problem =
        RawSql(path,
               {"SELECT type || ' ' || name || ': ' || coalesce(sql, '') FROM sqlite_master "
                "ORDER BY name"},
               &rows);
    return problem.isEmpty() ? rows : QStringList{problem};
}

ClassInfo SchemeInfo()
{
    return {QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("上"), SheetKind::Scheme};
}

// Several tests take item ids from one call and use them in a class made from another call, so the
// template has to give the same ids each time.
scheme::Scheme Junior()
{
    return *scheme::Template(QStringLiteral("國中-平時40定期60"));
}

// The item of the scheme with that name.
QString IdOf(const scheme::Node &node, const QString &name)
{
    // A node that is not a category is an item and answers only for itself. A category's own name
    // is not compared, so asking for one gives an empty id.
    if (!node.category)
        return node.name == name ? node.id : QString();
    // Depth first, and the first match wins. An empty id means that the branch holds no such item,
    // and the search moves on to the next child.
    for (const scheme::Node &child : node.children)
        if (const QString id = IdOf(child, name); !id.isEmpty())
            return id;
    return {};
}

// Builds a class from the Junior scheme with seats 1 to students and no marks; seat 2, for
// example, gets number 11502 and name 學生2. Problems are logged and returned as null because
// QVERIFY cannot be used in a function that returns a value, so callers check the pointer
// themselves. With 0 students an empty batch is applied, which must succeed as well.
std::unique_ptr<ClassFile> MakeClass(const QString &path, int students)
{
    QString error;
    const scheme::Scheme s = Junior();
    // The empty braces are the settings, which the tests fill only for a sheet's class. The scheme
    // goes in as the last argument, and a scheme class is refused without it.
    std::unique_ptr<ClassFile> file = ClassFile::Create(path, SchemeInfo(), {}, &error, &s);
    if (!file) {
        qWarning() << error;
        return nullptr;
    }
    Batch b;
    for (int i = 1; i <= students; ++i) {
        Student st;
        st.seat = i;
        st.number = QStringLiteral("1150%1").arg(i);
        st.name = QStringLiteral("學生%1").arg(i);
        b.inserts.push_back(st);
    }
    if (!file->apply(b, nullptr, &error)) {
        qWarning() << error;
        return nullptr;
    }
    return file;
}

// The semester score of every student, as the engine computes it from the file.
QStringList Semester(const ClassStore &file)
{
    const std::optional<scheme::Compiled> compiled =
        scheme::Compile(file.subjects().front().scheme, nullptr);
    QStringList out;
    for (const Student &s : file.students()) {
        const std::map<QString, QString> &held = MarksIn(s, file.subjects().front().id);
        std::vector<scheme::Mark> marks;
        // Evaluate takes the marks by position, so there must be one for each compiled item, in
        // the order of compiled->items. An item without a stored mark is passed as the parse of an
        // empty text and not skipped, which would shift the later marks onto the wrong items.
        for (int node : compiled->items) {
            const auto it = held.find(compiled->nodes[size_t(node)].node->id);
            marks.push_back(scheme::ParseMark(it == held.end() ? QString() : it->second));
        }
        const scheme::StudentResult r = scheme::Evaluate(*compiled, marks, s.id);
        // A student without a semester score gives an empty string, so the list stays parallel to
        // students().
        out << (r.semester() ? scheme::ShortDecimal(*r.semester()) : QString());
    }
    return out;
}

// Two students with comments a spreadsheet must quote (a line break, commas, quotes) and one
// without, between them.
ClassPlan CommentedClass()
{
    ClassPlan plan;
    // Each student's marks follow the order of these items. They mix plain numbers with 缺, 免 and
    // 補75, so the exports carry marks that are not numbers too.
    plan.items = {{"小考", "40"}, {"段考", "60"}};
    plan.students = {
        {"1150101", "王小明", {"80", "90"}, "上課專心，作業準時。\n說話\"小聲\", 多舉手"},
        {"1150102", "李小華", {"缺", "70"}, {}},
        {"1150103", "張大同", {"免", "補75"}, "\"好\",,\n"}};
    return plan;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller
// comparing two files must also check that one of them is not empty.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Marks the class's second student 轉出.
bool Transfer(ClassStore *store, QString *error)
{
    // The change goes through apply as an ordinary cell edit. The column is looked up from the
    // class's shape because its place depends on the items the class has. The class must hold at
    // least two students.
    Batch b;
    b.cells.push_back({store->students()[1].id, TransferredColumn(store->shape()), "1"});
    return store->apply(b, nullptr, error);
}

} // namespace

// Qt Test calls each private slot as a test and first runs the slot of the same name ending in
// _data, if there is one, to get its rows. All tests share m_engines: make() builds a class on the
// engine asked for and again() opens that same class afresh, so a test drops its store between the
// two in order to read what was stored and not what was in memory. Q_OBJECT in a .cpp file is why
// the moc output is included at the very end.
class TestSchemeClass : public QObject
{
    Q_OBJECT

    ClassEngines m_engines;

private slots:
    // The engines are started once for the whole run. A failure here keeps Qt Test from running
    // the test functions at all, while an engine that is merely not installed is skipped row by
    // row in the tests.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_engines.start(&error), qPrintable(error));
    }
    void cleanupTestCase() { m_engines.stop(); }
    void marksKeptAndUndone_data();
    void marksKeptAndUndone();
    void officeKeepsTheClass_data();
    void officeKeepsTheClass();
    void schemeChangeKeepsEveryScore();
    void removedStudentComesBackWithMarks();
    void refused_data();
    void refused();
    void damagedSchemeRefused();
    void firstVersionBroughtUp();
    void subjectsKeepTheirScores();
    void subjectRefused_data();
    void subjectRefused();
    void fourthVersionBroughtUp();
    void commentsRoundTrip_data();
    void commentsRoundTrip();
    void commentsImported_data();
    void commentsImported();
    void statusImported_data();
    void statusImported();
};

void TestSchemeClass::marksKeptAndUndone_data()
{
    ClassEngines::AddRows();
}

// Every kind of mark kept as typed and read back by a second look at the class, on either
// engine; the inverse the store handed back leaves nothing.
void TestSchemeClass::marksKeptAndUndone()
{
    QFETCH(QString, engine);
    // QSKIP leaves only the current data row, so the rows of the file engine still run on a
    // machine without the server.
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    const QStringList names{"小考1",      "小考2",      "作業1",     "作業2",
                            "第一次段考", "第二次段考", "第三次段考"};
    // Four items at 10 and three 段考 at 20 add up to 100, so each item's weight can be read as a
    // percentage in the sum further down.
    ClassPlan plan;
    for (const QString &name : names)
        plan.items.push_back({name, name.contains(QStringLiteral("段考")) ? "20" : "10"});
    plan.students = {{"11501", "學生1", {}, {}}, {"11502", "學生2", {}, {}}};
    std::unique_ptr<ClassStore> store = m_engines.make(engine, plan);
    QVERIFY(store);
    const scheme::Scheme s = store->subjects().front().scheme;
    const StudentId first = store->students()[0].id;
    const StudentId second = store->students()[1].id;
    // Matched to names by index: 小考1 gets 80, 小考2 gets 缺, 作業1 gets 免, 作業2 gets 補75, and the last
    // two 段考 get a full-width number and one with spaces around it.
    const QStringList typed{"80", "缺", "免", "補75", "70", "８０", " 93 "};
    Batch b;
    for (int i = 0; i < names.size(); ++i)
        b.marks.push_back({1, first, IdOf(s.root, names[i]), typed[i]});
    // The only mark of the second student. Items without a mark leave their weight out, so the
    // semester score is 10 × 60 / 10 = 60 and not 6.
    b.marks.push_back({1, second, IdOf(s.root, "小考1"), "60"});
    Batch undo;
    QString error;
    ChangeSet seen;
    connect(store.get(), &ClassStore::Changed, this, [&](const ChangeSet &c) { seen = c; });
    QVERIFY2(store->apply(b, &undo, &error), qPrintable(error));
    // Seven marks of the first student and one of the second, all reported by the one signal of
    // this batch.
    QCOMPARE(seen.marksChanged.size(), size_t(8));
    // Closed before the class is opened again, so that the checks below read from the storage.
    store.reset();

    store = m_engines.again();
    QVERIFY(store);
    QVERIFY(store->subjects().front().scheme == s);
    // The marks as typed, full-width and spaces too.
    QCOMPARE(MarksIn(store->students()[0], 1).at(IdOf(s.root, "第二次段考")),
             QStringLiteral("８０"));
    QCOMPARE(MarksIn(store->students()[0], 1).at(IdOf(s.root, "第三次段考")),
             QStringLiteral(" 93 "));
    // 免 leaves its tenth out; 補75 passed counts 60:
    // (8 + 0 + 6 + 14 + 16 + 18.6) / 0.9 = 69.5556
    QCOMPARE(Semester(*store), (QStringList{"69.5556", "60"}));

    // The inverse is applied by a different store object from the one that produced it. It
    // therefore has to stand alone, naming subjects, students and items by id.
    QVERIFY2(store->apply(undo, nullptr, &error), qPrintable(error));
    // The outer map must be empty, which is stricter than MarksIn being empty: no entry for the
    // subject may stay behind with nothing in it.
    QVERIFY(store->students()[0].marks.empty());
    QVERIFY(store->students()[1].marks.empty());
    store.reset();
    QStringList rows;
    // The two engines may clear a mark differently. On the server a score row may remain with an
    // empty text, so only rows with text are counted, and only those of this test's section. In
    // the class file the rows themselves must be gone. Both counts have to come out as 0.
    if (ClassEngines::IsSchool(engine)) {
        QSqlQuery q(m_engines.super());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM school.score sc JOIN school.item i ON "
                                      "i.id = sc.item_id JOIN school.scheme s ON s.id = "
                                      "i.scheme_id WHERE s.section_id = %1 AND sc.text <> ''")
                           .arg(m_engines.sectionId())) &&
                q.next());
        rows << q.value(0).toString();
    } else {
        QCOMPARE(RawSql(m_engines.path(), {"SELECT count(*) FROM mark"}, &rows), QString());
    }
    QCOMPARE(rows, QStringList{"0"});
}

void TestSchemeClass::officeKeepsTheClass_data()
{
    // AddColumn supplies the engine column and must come first, because the rows below stream the
    // engine before the number of the change.
    ClassEngines::AddColumn();
    QTest::addColumn<int>("what");
    // The position in this array is the value of what, so the order must match the cases of the
    // switch in the test. Each of the six changes gives two rows, one for each engine.
    const char *const changes[] = {"a student added",   "a student removed",    "a name changed",
                                   "the class renamed", "the scheme reweighed", "a subject added"};
    for (int what = 0; what < 6; ++what) {
        QTest::addRow("file: %s, undone", changes[what]) << "file" << what;
        QTest::addRow("school: %s is the office's, refused", changes[what]) << "school" << what;
    }
}

// What a class file's teacher changes (the roster, the class, the scheme, the subjects) is kept
// by the school's office on the server: there the store refuses it, emits nothing and leaves
// the server as it was. On a file it is kept, and its inverse brings the class back.
void TestSchemeClass::officeKeepsTheClass()
{
    QFETCH(QString, engine);
    QFETCH(int, what);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    ClassPlan plan;
    plan.items = {{"期中考", "40"}, {"期末考", "60"}};
    plan.students = {{"11501", "學生1", {"70", "缺"}, "認真"},
                     {"11502", "學生2", {"80", "90"}, {}}};
    std::unique_ptr<ClassStore> store = m_engines.make(engine, plan);
    QVERIFY(store);
    const bool school = ClassEngines::IsSchool(engine);
    // mayWrite has to foretell what apply does below: true for the class file, false for the
    // server.
    QCOMPARE(store->mayWrite(ClassStore::Part::Class), !school);
    // Flattens the parts of a class these changes touch into comparable text: the class name, the
    // number of subjects, the first subject's top-level weights, and each student with comment and
    // marks. A new kind of change in the switch must show up here, or the check that the state
    // differs afterwards fails.
    const auto state = [](const ClassStore &s) {
        QStringList out{s.info().name, QString::number(s.subjects().size())};
        for (const scheme::Node &n : s.subjects().front().scheme.root.children)
            out << n.name + u'=' + n.weight;
        for (const Student &st : s.students()) {
            // The three texts go into a single arg() call, which fills its places in one pass, so
            // a percent sign in a name or comment cannot be taken for a placeholder.
            out << QStringLiteral("%1|%2|%3|%4").arg(st.seat).arg(st.number, st.name, st.comment);
            for (const auto &[item, text] : MarksIn(st, 1))
                out << item + u'=' + text;
        }
        return out;
    };
    const QStringList before = state(*store);
    Batch b;
    switch (what) {
    case 0:
        b.inserts.emplace_back();
        b.inserts.back().seat = 3;
        b.inserts.back().number = QStringLiteral("11503");
        b.inserts.back().name = QStringLiteral("新生");
        break;
    case 1:
        b.removes.push_back(store->students()[1].id);
        break;
    case 2:
        // The edit names its student by id but its column by position; column 2 is the name in
        // this class.
        b.cells.push_back({store->students()[0].id, 2, QStringLiteral("王小明")});
        break;
    case 3:
        // The batch carries the whole ClassInfo, so it starts from the present one; filling in
        // only the name would blank the year and the term.
        b.info = store->info();
        b.info->name = QStringLiteral("302");
        break;
    case 4: {
        // SchemeChange returns a complete batch, which is why it replaces b here while the other
        // cases add to it. The new weights are 50 and 60: the file is expected to take them, so
        // top-level weights need not add up to 100.
        scheme::Scheme reweighed = store->subjects().front().scheme;
        reweighed.root.children[0].weight = QStringLiteral("50");
        b = SchemeChange(*store, 1, reweighed);
        break;
    }
    case 5: {
        // A copy of the first subject, with its scheme and item ids. It needs a new id, or it
        // would replace that subject, and a new name, because two subjects may not share one.
        Subject added = store->subjects().front();
        added.id = store->newSubjectId();
        added.name = QStringLiteral("數學");
        b.subjects.push_back({added.id, added});
        break;
    }
    }
    // Attached just before apply, so the count covers this batch alone.
    QSignalSpy changed(store.get(), &ClassStore::Changed);
    Batch undo;
    QString error;
    QCOMPARE(store->apply(b, &undo, &error), !school);
    // The message is accepted in English or in Chinese, whichever language the run uses. After a
    // refusal the state is compared twice, first in the store that refused and then in a fresh
    // one, so that neither the memory nor the server may have changed.
    if (school) {
        // What may be typed there instead.
        QVERIFY2(error.contains(QStringLiteral("only scores and comments")) ||
                     error.contains(QStringLiteral("只能輸入成績和評語")),
                 qPrintable(error));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(state(*store), before);
        store.reset();
        store = m_engines.again();
        QVERIFY(store);
        QCOMPARE(state(*store), before);
        return;
    }
    QCOMPARE(changed.count(), 1);
    // Shows that the change reached the state text at all. Without this the comparison after the
    // undo would pass even for a change that did nothing.
    QVERIFY(state(*store) != before);
    QVERIFY2(store->apply(undo, nullptr, &error), qPrintable(error));
    QCOMPARE(state(*store), before);
}

// Marks hang on an item's id and not on its name or place, so renaming or moving an item must
// carry its marks along, and removing one must hide them without deleting them. The undo then only
// has to bring the old scheme back to get the old semester score.
void TestSchemeClass::schemeChangeKeepsEveryScore()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("301.tallyfen");
    std::unique_ptr<ClassFile> file = MakeClass(path, 1);
    QVERIFY(file);
    const scheme::Scheme before = Junior();
    const StudentId id = file->students()[0].id;
    Batch b;
    // In the order of the compiled items: 小考1, 小考2, 作業1, 作業2 and the three 段考. The sums below rely
    // on this order.
    const QStringList typed{"80", "90", "70", "100", "70", "80", "93"};
    const scheme::Compiled compiled = *scheme::Compile(before, nullptr);
    for (size_t i = 0; i < compiled.items.size(); ++i)
        b.marks.push_back({1, id, compiled.nodes[size_t(compiled.items[i])].node->id, typed[i]});
    QString error;
    QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
    // A copy and not a reference, because the file is changed and closed before the comparison.
    const std::map<QString, QString> marks = MarksIn(file->students()[0], 1);

    // Rename 小考1, move 作業2 to the front of 定期評量, remove 作業1, add 小考3, reweight.
    scheme::Scheme after = before;
    // Both references stay valid through the edits below, since these change only the children of
    // the two categories and not root.children itself.
    scheme::Node &daily = after.root.children[0];
    scheme::Node &exams = after.root.children[1];
    daily.children[0].name = QStringLiteral("隨堂測驗");
    // Copied before the erase below removes the original from 平時. The copy keeps its id, so the
    // 100 entered for 作業2 now counts among the 段考.
    exams.children.insert(exams.children.begin(), daily.children[3]);
    // Drops everything from index 2 on: 作業1, which is removed for good, and 作業2, which has just
    // been copied over.
    daily.children.erase(daily.children.begin() + 2, daily.children.end());
    // With only an id and a name this node is an item and not a category. It has no marks, so it
    // must not pull the 平時 average down.
    scheme::Node quiz;
    quiz.id = scheme::NewId(after);
    quiz.name = QStringLiteral("小考3");
    daily.children.push_back(quiz);
    daily.weight = QStringLiteral("0.3");
    exams.weight = QStringLiteral("0.7");
    Batch change = SchemeChange(*file, 1, after);
    Batch undo;
    QVERIFY2(file->apply(change, &undo, &error), qPrintable(error));
    file.reset();

    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QVERIFY(file->subjects().front().scheme == after);
    QCOMPARE(MarksIn(file->students()[0], 1), marks); // 作業1's 70 kept, hidden
    // 平時 (80 + 90) / 2 = 85 (小考3 empty); 定期 (100 + 70 + 80 + 93) / 4 = 85.75
    // 0.3 × 85 + 0.7 × 85.75 = 85.525
    QCOMPARE(Semester(*file), QStringList{"86"});

    QVERIFY2(file->apply(undo, nullptr, &error), qPrintable(error));
    QVERIFY(file->subjects().front().scheme == before);
    // 平時 (80 + 90 + 70 + 100) / 4 = 85 and 定期 (70 + 80 + 93) / 3 = 81, so 0.4 × 85 + 0.6 × 81 =
    // 82.6. This scheme rounds to a whole number, which gives 83. The 70 of 作業1 counts again,
    // which shows that it was kept while hidden.
    QCOMPARE(Semester(*file), QStringList{"83"});
}

// Removing a student takes the marks along, so the inverse has to hold both and put the student
// back under the same id. With a new id, marks or later batches that name the old one would no
// longer find the student.
void TestSchemeClass::removedStudentComesBackWithMarks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("301.tallyfen");
    std::unique_ptr<ClassFile> file = MakeClass(path, 2);
    QVERIFY(file);
    const StudentId id = file->students()[0].id;
    const QString item = IdOf(Junior().root, "小考2");
    QString error;
    Batch marks;
    marks.marks.push_back({1, id, item, "缺"});
    QVERIFY(file->apply(marks, nullptr, &error));
    Batch remove;
    remove.removes.push_back(id);
    Batch undo;
    QVERIFY2(file->apply(remove, &undo, &error), qPrintable(error));
    QCOMPARE(file->students().size(), size_t(1));
    QVERIFY2(file->apply(undo, nullptr, &error), qPrintable(error));
    file.reset();
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    // The student is back in the first place too, not added after the one who stayed.
    QCOMPARE(file->students()[0].id, id);
    QCOMPARE(MarksIn(file->students()[0], 1).at(item), QStringLiteral("缺"));
}

void TestSchemeClass::refused_data()
{
    QTest::addColumn<bool>("sheetClass");
    QTest::addColumn<int>("what"); // 0 a mark, 1 a scheme that does not compile, 2 an empty item
    QTest::addColumn<QString>("expected");
    QTest::newRow("a mark in a sheet's class")
        << true << 0 << "a sheet's class has no grading scheme and no marks";
    // The expected text starts with the path of names from the root to the faulty node, so the
    // user can find the weight to correct.
    QTest::newRow("a scheme with a bad weight")
        << false << 1 << "學期成績 › 平時成績: the weight \"四成\" is not a number";
    QTest::newRow("a mark without its item") << false << 2 << "a mark needs its item";
}

void TestSchemeClass::refused()
{
    QFETCH(bool, sheetClass);
    QFETCH(int, what);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("c.tallyfen");
    QString error;
    std::unique_ptr<ClassFile> file;
    // A sheet's class is created without a scheme and with the settings of its sheet kind. Its one
    // student is inserted with 12 empty fields and 10 unset ticks, the lengths a row of the quick
    // sheet has.
    if (sheetClass) {
        ClassInfo info = SchemeInfo();
        info.sheet = SheetKind::Quick;
        file = ClassFile::Create(path, info, {"40", "30", "30"}, &error);
        Batch b;
        b.inserts.emplace_back();
        b.inserts.back().seat = 1;
        b.inserts.back().fields.resize(12);
        b.inserts.back().ticks.resize(10);
        QVERIFY2(file && file->apply(b, nullptr, &error), qPrintable(error));
    } else {
        file = MakeClass(path, 1);
    }
    QVERIFY(file);
    Batch b;
    if (what == 1) {
        scheme::Scheme bad = Junior();
        bad.root.children[0].weight = QStringLiteral("四成");
        b = SchemeChange(*file, 1, bad);
    } else {
        // For the sheet's class the item id is arbitrary: the refusal is about the class having no
        // scheme, not about an unknown item. For the last row the id is empty, in a class that
        // does have a scheme.
        b.marks.push_back({1, file->students()[0].id, what == 2 ? QString() : QStringLiteral("t0"),
                           QStringLiteral("80")});
    }
    QVERIFY(!file->apply(b, nullptr, &error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    // A refused batch must leave the class as it was, so no mark may be held in memory either.
    QVERIFY(file->students()[0].marks.empty());
}

void TestSchemeClass::damagedSchemeRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("301.tallyfen");
    // The returned pointer is a temporary and is destroyed at the end of this statement, so the
    // class file is closed before RawSql edits it.
    QVERIFY(MakeClass(path, 1));
    // This is well-formed JSON with the right format name but no version, so the refusal has to
    // come from reading the scheme and not from parsing the text. The message must name the
    // subject it belongs to.
    QCOMPARE(RawSql(path, {"UPDATE subject SET json = '{\"format\": \"tallyfen-scheme\"}'"}),
             QString());
    QString error;
    QVERIFY(!ClassFile::Open(path, &error));
    QVERIFY2(error.contains(QStringLiteral("cannot be used")) &&
                 error.contains(QStringLiteral("the grading scheme of subject “科目”: the file "
                                               "has no version")),
             qPrintable(error));

    // Nor may a scheme class lack its scheme, or make up a sheet kind.
    QTemporaryDir other;
    const QString second = other.filePath("302.tallyfen");
    QVERIFY(MakeClass(second, 1));
    // The tables stay in place and only the row goes. The file still says it is a scheme class, so
    // opening it must fail and not give a class without subjects.
    QCOMPARE(RawSql(second, {"DELETE FROM subject"}), QString());
    QVERIFY(!ClassFile::Open(second, &error));
    QVERIFY2(error.contains(QStringLiteral("holds no subject and no grading scheme")),
             qPrintable(error));
    QVERIFY(!ClassFile::Create(dir.filePath("x.tallyfen"), SchemeInfo(), {}, &error));
    QVERIFY2(error.contains(QStringLiteral("needs its grading scheme")), qPrintable(error));
}

// A file of the first version, written as that version wrote it, opens with its class and
// students as they were and is left with the tables a new file of this version has.
void TestSchemeClass::firstVersionBroughtUp()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.tallyfen");
    // RawSql creates the file, since SQLite makes a missing database on opening. The user_version
    // of 1 marks it as a first-version file, and the table texts must stay as that version wrote
    // them, because they are what the upgrade starts from. The student has id 7 at seat 3, so an
    // upgrade that renumbered the students would be noticed.
    QStringList statements{
        "PRAGMA application_id = 1413890882",
        "PRAGMA user_version = 1",
        "CREATE TABLE class (\n"
        "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
        "    name TEXT NOT NULL,\n"
        "    school_year TEXT NOT NULL,\n"
        "    term TEXT NOT NULL,\n"
        "    sheet TEXT NOT NULL CHECK (sheet IN ('weighted', 'quick'))\n"
        ") STRICT",
        "CREATE TABLE setting (\n"
        "    idx INTEGER PRIMARY KEY CHECK (idx >= 0),\n"
        "    text TEXT NOT NULL\n"
        ") STRICT",
        "CREATE TABLE student (\n"
        "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "    seat INTEGER NOT NULL CHECK (seat >= 1),\n"
        "    number TEXT NOT NULL,\n"
        "    name TEXT NOT NULL,\n"
        "    field0 TEXT NOT NULL,\n"
        "    field1 TEXT NOT NULL,\n"
        "    field2 TEXT NOT NULL,\n"
        "    field3 TEXT NOT NULL,\n"
        "    field4 TEXT NOT NULL,\n"
        "    field5 TEXT NOT NULL\n"
        ") STRICT",
        "INSERT INTO class VALUES (1, '301', '114', '下', 'weighted')",
        "INSERT INTO student VALUES (7, 3, '11403', '王小明', '85', '90', '', '缺', '70', '88')",
        "PRAGMA journal_mode = WAL"};
    // The 17 settings get the value of their index times 5, so the last one, index 16, must read
    // 80 after the upgrade; a shifted or shortened list would show.
    for (int i = 0; i < 17; ++i)
        statements << QStringLiteral("INSERT INTO setting VALUES (%1, '%2')").arg(i).arg(i * 5);
    QCOMPARE(RawSql(path, statements), QString());

    QString error;
    std::unique_ptr<ClassFile> file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->info().name, QStringLiteral("301"));
    QCOMPARE(file->info().term, QStringLiteral("下"));
    QCOMPARE(file->info().sheet, SheetKind::Weighted);
    QVERIFY(file->subjects().empty());
    QCOMPARE(file->settings()[16], QStringLiteral("80"));
    QCOMPARE(file->students().size(), size_t(1));
    const Student &s = file->students()[0];
    QCOMPARE(s.id, StudentId(7));
    QCOMPARE(s.name, QStringLiteral("王小明"));
    // The six field columns become one list in the same order, with the empty field kept in its
    // place and 缺 as it was typed.
    QCOMPARE(s.fields, (std::vector<QString>{"85", "90", "", "缺", "70", "88"}));
    // Closed first, so that the schema is read from a file no store holds open any more.
    file.reset();

    const QString fresh = dir.filePath("new.tallyfen");
    std::vector<QString> settings(17);
    QVERIFY2(ClassFile::Create(fresh, {"x", "y", "z", SheetKind::Weighted}, settings, &error),
             qPrintable(error));
    // The upgraded tables must match a new file's down to the wording of their declarations. A
    // change to the tables of a new file therefore needs the same text in the upgrade.
    QCOMPARE(SchemaText(path), SchemaText(fresh));
    QStringList version;
    QCOMPARE(RawSql(path, {"PRAGMA user_version"}, &version), QString());
    QCOMPARE(version, QStringList{QString::number(ClassFile::SchemaVersion)});
}

// Supplies main() with a QCoreApplication, since nothing here needs a display. It may stand in the
// middle of the file because the class is fully declared above; the remaining slots are defined
// after it.
QTEST_GUILESS_MAIN(TestSchemeClass)
// Two subjects over one roster, both of the same template so that their items share ids: a
// score stays with its subject through a reopening, a rename and the undo of a removal, and
// the whole class's average weighs the subjects by 節數.
void TestSchemeClass::subjectsKeepTheirScores()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("301.tallyfen");
    auto file = MakeClass(path, 2);
    QVERIFY(file);
    QString error;
    const scheme::Scheme s = Junior();
    const QString exam = IdOf(s.root, "第一次段考");
    QCOMPARE(file->subjects().size(), size_t(1));
    QCOMPARE(file->subjects().front().name, DefaultSubjectName());
    Batch add;
    // A class starts with subject 1, so the next free id is 2. Asking for an id adds nothing to
    // the class; the subject exists only once the batch below is applied.
    const SubjectId math = file->newSubjectId();
    QCOMPARE(math, 2);
    Subject chinese = file->subjects().front();
    chinese.name = QStringLiteral("國文");
    chinese.periods = QStringLiteral("5節");
    // An entry for an id the class already has replaces that subject, here with a new name and
    // periods, while an entry with a new id adds one. The periods are kept as typed, yet 5節 still
    // weighs as 5.
    add.subjects.push_back({1, chinese});
    add.subjects.push_back({math, Subject{math, QStringLiteral("數學"), QStringLiteral("4"), s}});
    QVERIFY2(file->apply(add, nullptr, &error), qPrintable(error));
    const StudentId first = file->students()[0].id;
    const StudentId second = file->students()[1].id;
    Batch marks;
    for (const QString &item : {IdOf(s.root, "第一次段考"), IdOf(s.root, "第二次段考"),
                                IdOf(s.root, "第三次段考"), IdOf(s.root, "小考1")}) {
        // The same item id is used in both subjects, so marks must be keyed by subject and item
        // together; keyed by item alone, 98 would overwrite 80. The second student gets no mark in
        // 數學 on purpose.
        marks.marks.push_back({1, first, item, QStringLiteral("80")});
        marks.marks.push_back({math, first, item, QStringLiteral("98")});
        marks.marks.push_back({1, second, item, QStringLiteral("70")});
    }
    QVERIFY2(file->apply(marks, nullptr, &error), qPrintable(error));
    file.reset();

    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->subjects().size(), size_t(2));
    QCOMPARE(file->subjects()[0].name, QStringLiteral("國文"));
    QCOMPARE(file->subjects()[0].periods, QStringLiteral("5節"));
    QCOMPARE(file->subjects()[1].name, QStringLiteral("數學"));
    QCOMPARE(MarksIn(file->students()[0], 1).at(exam), QStringLiteral("80"));
    QCOMPARE(MarksIn(file->students()[0], math).at(exam), QStringLiteral("98"));
    QVERIFY(MarksIn(file->students()[1], math).empty());
    // 國文 80 and 98 in 數學 by 5:4: (400 + 392) / 9 = 88; the second student has no 數學
    // score at all, so the average is 國文's alone.
    QStringList lines;
    // The first row of the table is its heading, so the expected list has three lines for two
    // students.
    for (const Row &row : SubjectsTableOf(*file).rows) {
        QStringList cells;
        for (const Cell &cell : row)
            cells << cell.text;
        lines << cells.join(u',');
    }
    QCOMPARE(lines, (QStringList{"座號,學號,姓名,國文,數學,平均", "1,11501,學生1,80,98,88",
                                 "2,11502,學生2,70,,70"}));

    // A subject holding scores goes only with them, in one step that undoes whole.
    Batch remove;
    // An entry without a subject asks for the removal of that id.
    remove.subjects.push_back({1, std::nullopt});
    QVERIFY(!file->apply(remove, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("subject “國文” still holds scores; empty them first")),
             qPrintable(error));
    // An empty text deletes a mark. These entries join the batch that was just refused, which
    // still holds the removal, so emptying and removing happen in one apply and one inverse brings
    // both back. Only the marks of subject 1 are listed; those of 數學 must survive although their
    // item ids are the same.
    for (const Student &st : file->students())
        for (const auto &[item, text] : MarksIn(st, 1))
            remove.marks.push_back({1, st.id, item, QString()});
    Batch back;
    QVERIFY2(file->apply(remove, &back, &error), qPrintable(error));
    QCOMPARE(file->subjects().size(), size_t(1));
    // Asking for the marks of a subject that is gone gives an empty map and not an error.
    QVERIFY(MarksIn(file->students()[0], 1).empty());
    QCOMPARE(MarksIn(file->students()[0], math).at(exam), QStringLiteral("98"));
    QVERIFY2(file->apply(back, nullptr, &error), qPrintable(error));
    file.reset();
    file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    // 國文 must come back in front of 數學, where it stood before its removal, and not at the end.
    QCOMPARE(file->subjects()[0].name, QStringLiteral("國文"));
    QCOMPARE(MarksIn(file->students()[0], 1).at(exam), QStringLiteral("80"));
    QCOMPARE(MarksIn(file->students()[1], 1).at(exam), QStringLiteral("70"));
    QCOMPARE(MarksIn(file->students()[0], math).at(exam), QStringLiteral("98"));
}

void TestSchemeClass::subjectRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("periods");
    QTest::addColumn<QString>("expected");
    // 科目 is the name MakeClass's first subject already has.
    QTest::newRow("a name taken") << "科目"
                                  << ""
                                  << "two subjects are named “科目”";
    // A name made only of spaces counts as no name.
    QTest::newRow("no name") << " "
                             << ""
                             << "a subject needs a name";
    QTest::newRow("the name of every subject") << "全科"
                                               << ""
                                               << "that name means every subject together";
    // A number followed by 節 is accepted, as in 5節, but a Chinese numeral is not. Zero is refused
    // as well, since the periods are the subject's weight in the average.
    QTest::newRow("periods not a number") << "數學"
                                          << "四節"
                                          << "its weekly periods (節數)";
    QTest::newRow("no periods") << "數學"
                                << "0"
                                << "its weekly periods (節數)";
}

// A subject the class cannot hold is refused with what to do, and nothing changes.
void TestSchemeClass::subjectRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, periods);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    auto file = MakeClass(dir.filePath("301.tallyfen"), 1);
    QVERIFY(file);
    Batch add;
    const SubjectId id = file->newSubjectId();
    add.subjects.push_back({id, Subject{id, name, periods, Junior()}});
    QString error;
    QVERIFY(!file->apply(add, nullptr, &error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    QCOMPARE(file->subjects().size(), size_t(1));
    // Nor does the last subject go.
    Batch last;
    // The student has no marks here, so the refusal must come from the rule about the last subject
    // and not from the one about scores still held.
    last.subjects.push_back({1, std::nullopt});
    QVERIFY(!file->apply(last, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("a class keeps at least one subject")),
             qPrintable(error));
}

// A scheme class written before subjects, its scheme and marks as version 4 held them, opens
// as one subject with every score, and with the tables a new file has.
void TestSchemeClass::fourthVersionBroughtUp()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("301.tallyfen");
    const QString fresh = dir.filePath("fresh.tallyfen");
    {
        // The store is closed at the end of this block, before the tables are rewritten underneath
        // it. The second class has no students and serves only as the pattern for the schema.
        auto file = MakeClass(path, 2);
        QVERIFY(file);
        QVERIFY(MakeClass(fresh, 0));
        const scheme::Scheme s = Junior();
        Batch b;
        b.marks.push_back({1, file->students()[0].id, IdOf(s.root, "小考1"), "補75"});
        b.marks.push_back({1, file->students()[1].id, IdOf(s.root, "第一次段考"), "缺"});
        QString error;
        QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
    }
    // Turns a present-day file back into a version 4 one. The scheme's JSON moves from subject to
    // a one-row table, and the marks wait in kept while mark is made again without its subject
    // column. The order matters: the JSON and the marks are copied out before the tables they come
    // from are dropped, and kept has to go at the end, or it would appear in the schema
    // comparison.
    QCOMPARE(RawSql(path, {"DROP TABLE school_copy",
                           "CREATE TABLE scheme (\n"
                           "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                           "    json TEXT NOT NULL\n"
                           ") STRICT",
                           "INSERT INTO scheme (id, json) SELECT 1, json FROM subject",
                           "CREATE TABLE kept AS SELECT student, item, text FROM mark",
                           "DROP TABLE mark", "DROP TABLE subject",
                           "CREATE TABLE mark (\n"
                           "    student INTEGER NOT NULL REFERENCES student (id),\n"
                           "    item TEXT NOT NULL,\n"
                           "    text TEXT NOT NULL,\n"
                           "    PRIMARY KEY (student, item)\n"
                           ") STRICT, WITHOUT ROWID",
                           "INSERT INTO mark SELECT student, item, text FROM kept",
                           "DROP TABLE kept", "PRAGMA user_version = 4"}),
             QString());
    QString error;
    auto file = ClassFile::Open(path, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(file->subjects().size(), size_t(1));
    QCOMPARE(file->subjects().front().id, 1);
    QCOMPARE(file->subjects().front().name, DefaultSubjectName());
    QVERIFY(file->subjects().front().scheme == Junior());
    const scheme::Scheme s = Junior();
    // The whole map is compared, so a lost mark and an extra one both fail the test.
    QCOMPARE(MarksIn(file->students()[0], 1),
             (std::map<QString, QString>{{IdOf(s.root, "小考1"), "補75"}}));
    QCOMPARE(MarksIn(file->students()[1], 1),
             (std::map<QString, QString>{{IdOf(s.root, "第一次段考"), "缺"}}));
    file.reset();
    QStringList rows;
    QCOMPARE(RawSql(path, {"PRAGMA user_version"}, &rows), QString());
    QCOMPARE(rows, QStringList{QString::number(ClassFile::SchemaVersion)});
    QCOMPARE(SchemaText(path), SchemaText(fresh));
}

void TestSchemeClass::commentsRoundTrip_data()
{
    // The columns must be declared in the order in which the rows stream them: engine, extension,
    // leaving. Two engines with two formats give four rows, and the two with a student 轉出 make
    // six.
    ClassEngines::AddColumn();
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("leaving"); // the second student 轉出: the 狀態 column too
    for (const char *engine : {"file", "school"})
        for (const char *extension : {"csv", "xlsx"})
            QTest::addRow("%s %s", engine, extension)
                << QString::fromLatin1(engine) << QString::fromLatin1(extension) << false;
    // The school's roster holds no student 轉出; a class file does.
    for (const char *extension : {"csv", "xlsx"})
        QTest::addRow("file %s, a student 轉出", extension)
            << "file" << QString::fromLatin1(extension) << true;
}

// A class exported, imported into a new class and exported again gives the same file, every
// comment kept as typed, a student 轉出 still so.
void TestSchemeClass::commentsRoundTrip()
{
    QFETCH(QString, engine);
    QFETCH(QString, extension);
    QFETCH(bool, leaving);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    const ClassPlan plan = CommentedClass();
    std::unique_ptr<ClassStore> store = m_engines.make(engine, plan);
    QVERIFY(store);
    QTemporaryDir dir;
    QString error;
    if (leaving)
        QVERIFY2(Transfer(store.get(), &error), qPrintable(error));
    const QString first = dir.filePath("first." + extension);
    QVERIFY2(ExportClass(*store, first, false, &error), qPrintable(error));
    // The status before the comments, as a sheet's class writes them.
    if (leaving && extension == QLatin1String("csv"))
        QVERIFY(Bytes(first).contains(QStringLiteral(",狀態,導師評語\r\n").toUtf8()));

    // The copy gets the same item names and the same subject name as the original, so that the
    // import finds an item for each mark column of the exported file.
    const scheme::Scheme flat = ClassEngines::FlatScheme(plan);
    std::unique_ptr<ClassFile> copy = ClassFile::Create(
        dir.filePath("copy.tallyfen"), store->info(), {}, &error, &flat, plan.subject);
    QVERIFY2(copy, qPrintable(error));
    ImportSummary summary;
    QVERIFY2(ImportIntoClass(*copy, first, QString(), &summary, &error), qPrintable(error));
    QCOMPARE(summary.added, 3);
    // The note would tell of columns left out, so it must be empty when the whole file was taken
    // in.
    QVERIFY2(summary.note.isEmpty(), qPrintable(summary.note));
    for (size_t i = 0; i < plan.students.size(); ++i) {
        QCOMPARE(copy->students()[i].comment, plan.students[i].comment);
        QCOMPARE(copy->students()[i].transferred, leaving && i == 1);
    }

    const QString second = dir.filePath("second." + extension);
    QVERIFY2(ExportClass(*copy, second, false, &error), qPrintable(error));
    // Bytes() returns nothing for a file it cannot read, so without this check two unreadable
    // files would count as equal.
    QVERIFY(!Bytes(first).isEmpty());
    if (extension == QLatin1String("csv")) {
        QCOMPARE(Bytes(second), Bytes(first));
        return;
    }
    // An XLSX also holds the moment it was made; its cells, as the file spells them, are the same.
    const auto cells = [](const QString &path) {
        Table table;
        QString problem;
        // QVERIFY2 returns from the function it stands in without a value, which this lambda
        // returning a list cannot do, so it gets a small lambda of its own.
        [&] { QVERIFY2(ReadTable(path, QString(), &table, &problem), qPrintable(problem)); }();
        QStringList rows;
        for (const Row &row : table.rows) {
            QStringList texts;
            // The kind is compared along with the text, so a number that comes back as a text cell
            // is a difference even when both read 80.
            for (const Cell &cell : row)
                texts << QString::number(int(cell.kind)) + QLatin1Char(':') + cell.text;
            rows << texts.join(QLatin1Char('|'));
        }
        return rows;
    };
    QCOMPARE(cells(second), cells(first));
}

void TestSchemeClass::commentsImported_data()
{
    ClassEngines::AddColumn();
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QStringList>("comments"); // of the three students afterwards
    QTest::addColumn<QString>("note");
    const ClassPlan plan = CommentedClass();
    // The comments in seat order when the import changes none of them; rows that change one
    // replace only its entry.
    const QStringList held{plan.students[0].comment, QString(), plan.students[2].comment};
    QTest::newRow("no column leaves them") << "file" << QString() << "座號,小考\n1,85\n"
                                           << held << QString();
    // The empty cell at seat 1 clears that comment because the column is present. Seat 3 has no
    // row in the file, so its comment stays.
    QTest::newRow("an empty cell empties one, a new text replaces one")
        << "file" << QString() << "座號,評語\n1,\n2,\"新的\n一行\"\n"
        << QStringList{QString(), "新的\n一行", held[2]} << QString();
    // 導師評語 and Comment are two headings for the same column. The file is refused as a whole, since
    // there is no telling which of the two texts is meant.
    QTest::newRow("the column twice") << "file" << QString() << "座號,導師評語,Comment\n1,a,b\n"
                                      << held << "column C is 導師評語 again (first in column B)";
    // A subject teacher's file carries the comments the 導師 writes: left out, not refused.
    QTest::newRow("teacher's section leaves them to the 導師")
        << "school"
        << "teacher1"
        << "座號,小考,導師評語\n1,85,改掉\n"
        << held << "columns left out: C (導師評語)";
    // In CSV a doubled quote inside a quoted cell stands for one, so the stored comment is 多"讀"書.
    QTest::newRow("the 導師 writes them")
        << "school"
        << "homeroom301"
        << "座號,導師評語\n2,\"多\"\"讀\"\"書\"\n"
        << QStringList{held[0], "多\"讀\"書", held[2]} << QString();
}

// An import writes the comment column as a sheet's class does: a file without it leaves the
// comments as they are; a login that may not write comments has the column left out.
void TestSchemeClass::commentsImported()
{
    QFETCH(QString, engine);
    QFETCH(QString, login);
    QFETCH(QString, csv);
    QFETCH(QStringList, comments);
    QFETCH(QString, note);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    std::unique_ptr<ClassStore> store = m_engines.make(engine, CommentedClass(), login);
    QVERIFY(store);
    QTemporaryDir dir;
    const QString path = dir.filePath("in.csv");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(csv.toUtf8()) > 0);
    }
    Batch batch;
    ImportSummary summary;
    QString error;
    const bool planned = PlanClassImport(*store, path, QString(), &batch, &summary, &error);
    // The note serves two purposes. One that starts with "column " is the error of a refused file;
    // other notes are looked for in the summary of a file that is accepted. "columns left out"
    // does not match, because of the s before the space.
    if (note.startsWith(QLatin1String("column "))) {
        QVERIFY(!planned);
        QVERIFY2(error.contains(note), qPrintable(error));
    } else {
        QVERIFY2(planned, qPrintable(error));
        QVERIFY2(summary.note.contains(note), qPrintable(summary.note));
        // PlanClassImport only fills the batch; the class changes here. In the refused case
        // nothing is applied, and the comments read back below must be the original ones.
        QVERIFY2(store->apply(batch, nullptr, &error), qPrintable(error));
    }
    store.reset();
    // Opened with the same login as before, so the comments are read back as that person sees
    // them.
    const std::unique_ptr<ClassStore> again = m_engines.again(login);
    QVERIFY(again);
    QStringList held;
    for (size_t i : SeatOrder(*again))
        held << again->students()[i].comment;
    QCOMPARE(held, comments);
}

void TestSchemeClass::statusImported_data()
{
    ClassEngines::AddColumn();
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QList<bool>>("transferred"); // the students afterwards, in seat order
    QTest::addColumn<QString>("note");
    // In the class file the second student is 轉出 before the import.
    QTest::newRow("no column leaves them") << "file" << QString() << "座號,小考\n2,85\n"
                                           << QList<bool>{false, true, false} << QString();
    // The file changes both ways at once: seat 1 becomes 轉出, and the empty cell at seat 2 clears
    // the status set before the import. Seat 3 is not in the file and keeps its own.
    QTest::newRow("轉出 marks one, an empty cell brings one back")
        << "file" << QString() << "座號,姓名,狀態\n1,王小明,轉出\n2,李小華,\n"
        << QList<bool>{true, false, false} << QString();
    // A row 轉出 holds no seat: a new student may take it.
    QTest::newRow("a new student at the seat of one 轉出")
        << "file" << QString() << "座號,姓名,狀態\n2,李小華,轉出\n2,新同學,\n"
        << QList<bool>{false, true, false, false} << QString();
    // The roster is the office's: the column is left out, the marks still imported.
    QTest::newRow("teacher's section leaves them to the office")
        << "school"
        << "teacher1"
        << "座號,小考,狀態\n1,85,轉出\n"
        << QList<bool>{false, false, false} << "columns left out: C (狀態)";
}

// An import reads the 狀態 column as a sheet's class does; a login that may not change the
// roster has it left out, not the import refused.
void TestSchemeClass::statusImported()
{
    QFETCH(QString, engine);
    QFETCH(QString, login);
    QFETCH(QString, csv);
    QFETCH(QList<bool>, transferred);
    QFETCH(QString, note);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    std::unique_ptr<ClassStore> store = m_engines.make(engine, CommentedClass(), login);
    QVERIFY(store);
    QString error;
    // On the server the roster belongs to the office and this change would be refused, so the
    // school row starts with nobody 轉出.
    if (!ClassEngines::IsSchool(engine))
        QVERIFY2(Transfer(store.get(), &error), qPrintable(error));
    QTemporaryDir dir;
    const QString path = dir.filePath("in.csv");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(csv.toUtf8()) > 0);
    }
    Batch batch;
    ImportSummary summary;
    QVERIFY2(PlanClassImport(*store, path, QString(), &batch, &summary, &error), qPrintable(error));
    QVERIFY2(summary.note.contains(note), qPrintable(summary.note));
    // The class starts with three students, so a longer expected list means new ones: four flags
    // stand for one student added, three for none.
    QCOMPARE(summary.added, int(transferred.size()) - 3);
    QVERIFY2(store->apply(batch, nullptr, &error), qPrintable(error));
    store.reset();
    const std::unique_ptr<ClassStore> again = m_engines.again(login);
    QVERIFY(again);
    QList<bool> held;
    for (size_t i : SeatOrder(*again))
        held << again->students()[i].transferred;
    QCOMPARE(held, transferred);
    // Leaving out the 狀態 column must not cost the rest of the row: the first student's 小考 was 80
    // and has to be 85 now.
    if (ClassEngines::IsSchool(engine)) // the marks of the file are in
        QCOMPARE(MarksIn(again->students()[SeatOrder(*again)[0]], 1)
                     .at(IdOf(again->subjects().front().scheme.root, "小考")),
                 QStringLiteral("85"));
}

#include "tst_schemeclass.moc"
