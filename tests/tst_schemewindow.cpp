// SPDX-License-Identifier: MIT
// The window of a class with its own grading scheme, offscreen, driven by real keys: the
// two-level header, a mark typed and undone with its tooltip, rank with ties and the pass
// column, a new 小考 column added and taken back. What a section of the school's server can
// hold (items weighed under the semester, scores, marks, comments) runs on both engines, the
// class file and the section (tests/class_engines.h); where a section refuses on purpose (the
// office keeps the roster and the scheme) its row says so and checks the refusal.

#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/scheme/templates.h"
#include "classbook/schemereport.h"
#include "classbook/spreadsheet.h"
#include "runtime/controls.h"
#include "runtime/notation.h"
#include "tallyfen/design.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/schemeeditor.h"
#include "tallyfen/schemewindow.h"
#include "tallyfen/subjectsmodel.h"
#include "tests/class_engines.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace classbook;
using tallyfen::SchemeWindow;

namespace {

void TypeKeys(const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Enter in a cell's editor: the view commits the text in the next turn of the event loop.
void Enter()
{
    Key(Qt::Key_Return);
    QCoreApplication::processEvents();
}

int ColumnOf(const SchemeWindow &w, const QString &header, const QString &group = {})
{
    for (int c = 0; c < w.model().columnCount(); ++c)
        if (w.model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == header &&
            (group.isEmpty() || w.model().groupOf(c) == group))
            return c;
    return -1;
}

std::unique_ptr<SchemeWindow> Show(std::unique_ptr<ClassStore> store)
{
    if (!store)
        return nullptr;
    auto w = std::make_unique<SchemeWindow>(std::move(store));
    w->resize(1200, 400);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

// A 高中 class of four, three of them with every mark: semesters 83, 81, 81 and 50.
std::unique_ptr<SchemeWindow> MakeWindow(const QString &path)
{
    QString error;
    const scheme::Scheme s = *scheme::Template(QStringLiteral("高中-期中20期中20期末30平時30"));
    auto file = ClassFile::Create(path, {"301", "115", "上", SheetKind::Scheme}, {}, &error, &s);
    if (!file)
        return nullptr;
    const std::vector<QStringList> marks{{"70", "80", "90", "60", "80", "80", "100"},
                                         {"70", "80", "90", "80", "60", "60", "100"},
                                         {"70", "80", "90", "80", "60", "60", "100"},
                                         {"50", "50", "50", "50", "50", "50", "50"}};
    const std::optional<scheme::Compiled> compiled = scheme::Compile(s, nullptr);
    Batch b;
    for (int i = 0; i < 4; ++i) {
        Student st;
        st.seat = i + 1;
        st.name = QStringLiteral("學生%1").arg(i + 1);
        for (size_t item = 0; item < compiled->items.size(); ++item)
            st.marks[1][compiled->nodes[size_t(compiled->items[item])].node->id] =
                marks[size_t(i)][qsizetype(item)];
        b.inserts.push_back(st);
    }
    if (!file->apply(b, nullptr, &error))
        return nullptr;
    return Show(std::move(file));
}

// The class a section of the school can hold as well: four items weighed under the semester,
// four students with every mark: semesters 84, 81, 81 and 50.
ClassPlan FlatClass()
{
    ClassPlan plan;
    plan.items = {
        {"第一次期中考", "20"}, {"第二次期中考", "20"}, {"期末考", "30"}, {"平時成績", "30"}};
    plan.students = {{"1150101", "學生1", {"70", "80", "90", "90"}, "認真向學"},
                     {"1150102", "學生2", {"70", "80", "90", "80"}, {}},
                     {"1150103", "學生3", {"70", "80", "90", "80"}, {}},
                     {"1150104", "學生4", {"50", "50", "50", "50"}, "字跡工整"}};
    return plan;
}

// The semester's column: the scheme's root, as its store names it.
int SemesterColumn(const SchemeWindow &w)
{
    return ColumnOf(w, w.file().subjects().front().scheme.root.name);
}

// A spreadsheet's rows, cells joined by |, a number cell as a spreadsheet shows it.
QStringList SheetRows(const QString &path)
{
    Table table;
    QString error;
    if (!ReadTable(path, {}, &table, &error))
        return {error};
    QStringList rows;
    for (const Row &row : table.rows) {
        QStringList cells;
        for (const Cell &cell : row)
            cells << (cell.kind == Cell::Kind::Number ? QString::number(cell.number) : cell.text);
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList ColumnTexts(const SchemeWindow &w, int column)
{
    QStringList texts;
    for (int r = 0; r < w.model().rowCount(); ++r)
        texts << w.model().index(r, column).data().toString();
    return texts;
}

} // namespace

class TestSchemeWindow : public QObject
{
    Q_OBJECT

    ClassEngines m_engines;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void twoLevelHeader();
    void rankWithTiesAndPass_data();
    void rankWithTiesAndPass();
    void typedMarkAndUndo_data();
    void typedMarkAndUndo();
    void anotherLoginsChange_data();
    void anotherLoginsChange();
    void exportsAndReportCards_data();
    void exportsAndReportCards();
    void officeKeepsTheClass_data();
    void officeKeepsTheClass();
    void commentTypedAndUndone_data();
    void commentTypedAndUndone();
    void newQuizColumn();
    void adjustmentPreviewedAppliedUndone();
    void schemeEditorKeepsEveryScore();
    void makeUpInItsOwnColumn();
    void itemMovedAcrossCategories();
    void itemRoundingAndDate();
    void newClassWithScheme_data();
    void newClassWithScheme();
    void importIsOneStep_data();
    void importIsOneStep();
    void subjectSwitcher();
    void transferredLeftOut_data();
    void transferredLeftOut();
};

void TestSchemeWindow::initTestCase()
{
    QString error;
    QVERIFY2(m_engines.start(&error), qPrintable(error));
}

void TestSchemeWindow::cleanupTestCase()
{
    m_engines.stop();
}

void TestSchemeWindow::twoLevelHeader()
{
    QTemporaryDir dir;
    const auto w = MakeWindow(dir.filePath("a.tallyfen"));
    QVERIFY(w);
    const int quiz = ColumnOf(*w, "小考1");
    QVERIFY(quiz > 0);
    QCOMPARE(w->model().groupOf(quiz), QStringLiteral("平時成績"));
    QCOMPARE(w->model().groupOf(ColumnOf(*w, "作業")), QStringLiteral("平時成績"));
    QCOMPARE(w->model().groupOf(ColumnOf(*w, "期末考")), QString()); // an item of the semester
    QCOMPARE(w->model().groupOf(ColumnOf(*w, "學期成績")), QString());
    // Two rows of text: twice a plain header's height.
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(&w->model());
    QCOMPARE(w->header().sizeHint().height(), plain.sizeHint().height() * 2);
    // The band is painted: the pixels above 小考1's title differ from those above 期末考's.
    const QImage image = w->header().grab().toImage();
    const int y = w->header().height() / 4;
    const auto middle = [&](int column) {
        return w->header().sectionViewportPosition(column) + w->header().sectionSize(column) / 2;
    };
    QVERIFY(image.copy(middle(quiz) - 10, y - 4, 20, 8) !=
            image.copy(middle(ColumnOf(*w, "期末考")) - 10, y - 4, 20, 8));
}

void TestSchemeWindow::rankWithTiesAndPass_data()
{
    ClassEngines::AddRows();
}

void TestSchemeWindow::rankWithTiesAndPass()
{
    QFETCH(QString, engine);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    const auto w = Show(m_engines.make(engine, FlatClass()));
    QVERIFY(w);
    const int rank = ColumnOf(*w, "名次");
    const int semester = SemesterColumn(*w);
    const int pass = ColumnOf(*w, "及格");
    QCOMPARE(ColumnTexts(*w, rank), (QStringList{"1", "2", "2", "4"}));
    QCOMPARE(ColumnTexts(*w, semester), (QStringList{"84", "81", "81", "50"}));
    QCOMPARE(ColumnTexts(*w, pass), (QStringList{"及格", "及格", "及格", "不及格"}));

    // One mark moves everyone's rank: the first falls to 14 + 16 + 0 + 27 = 57.
    QVERIFY(w->model().setData(w->model().index(0, ColumnOf(*w, "期末考")), "0", Qt::EditRole));
    QCOMPARE(ColumnTexts(*w, rank), (QStringList{"3", "1", "1", "4"}));
    QCOMPARE(w->model().index(0, semester).data().toString(), QStringLiteral("57"));
    w->undoStack().undo();
    QCOMPARE(ColumnTexts(*w, rank), (QStringList{"1", "2", "2", "4"}));
    QCOMPARE(w->model().index(3, semester).data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("不及格"));

    // The figures below follow the current column: the semester, then 期末考 (90, 90, 90, 50).
    QVERIFY2(w->statistics().text().startsWith(w->file().subjects().front().scheme.root.name +
                                               QStringLiteral("　人數 4　平均 74.00")),
             qPrintable(w->statistics().text()));
    w->view().setCurrentIndex(w->model().index(0, ColumnOf(*w, "期末考")));
    QCOMPARE(w->statistics().text(),
             QStringLiteral("期末考　人數 4　平均 80.00　中位數 90.00　標準差 17.32　頂標 90.00　"
                            "前標 90.00　均標 90.00　後標 50.00　底標 50.00　及格 3（75%）"));
}

void TestSchemeWindow::typedMarkAndUndo_data()
{
    ClassEngines::AddColumn();
    QTest::addColumn<QString>("before"); // 學生1's 平時成績 as the class starts
    QTest::addColumn<QString>("was");    // and the semester then
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("semester"); // from 14 + 16 + 27 and the mark's part
    QTest::addColumn<QString>("said");     // a part of the cell's tooltip, in either language
    for (const char *engine : {"file", "school"}) {
        QTest::addRow("%s: 補75 passed counts the pass line, 60", engine) << engine << "90"
                                                                          << "84"
                                                                          << "補75"
                                                                          << "75"
                                                                          << "補考";
        QTest::addRow("%s: 缺 counts 0", engine) << engine << "90"
                                                 << "84"
                                                 << "缺"
                                                 << "57"
                                                 << "缺";
        QTest::addRow("%s: 免 leaves the item out, its weight shared", engine) << engine << "90"
                                                                               << "84"
                                                                               << "免"
                                                                               << "81.43"
                                                                               << "免";
        // (14 + 16 + 27) / 0.7 while it is empty
        QTest::addRow("%s: a first score in an empty cell, undone to empty", engine) << engine << ""
                                                                                     << "81.43"
                                                                                     << "88"
                                                                                     << "83.4"
                                                                                     << "";
    }
}

void TestSchemeWindow::typedMarkAndUndo()
{
    QFETCH(QString, engine);
    QFETCH(QString, before);
    QFETCH(QString, was);
    QFETCH(QString, typed);
    QFETCH(QString, semester);
    QFETCH(QString, said);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    ClassPlan plan = FlatClass();
    plan.students[0].marks[3] = before;
    const auto w = Show(m_engines.make(engine, plan));
    QVERIFY(w);
    const int daily = ColumnOf(*w, "平時成績");
    const int total = SemesterColumn(*w);
    const QString id = w->file().subjects().front().scheme.root.children[3].id;
    const auto held = [&](const ClassStore &store) {
        const std::map<QString, QString> &marks = MarksIn(store.students()[0], 1);
        return marks.count(id) ? marks.at(id) : QString();
    };
    QCOMPARE(w->model().index(0, total).data().toString(), was);
    w->view().setFocus();
    w->view().setCurrentIndex(w->model().index(0, daily));
    TypeKeys(typed);
    Enter();
    const QModelIndex cell = w->model().index(0, daily);
    QCOMPARE(cell.data().toString(), typed);
    QCOMPARE(held(w->file()), typed);
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(said), qPrintable(tip));
    QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), tip);
    QCOMPARE(w->model().index(0, total).data().toString(), semester);
    QCOMPARE(w->undoStack().count(), 1);
    // What a second look at the class reads: the file's own, or another login's.
    const auto readBack = [&](const QString &expected) {
        std::unique_ptr<ClassStore> again = m_engines.again({}, ClassFile::Access::Read);
        QVERIFY(again);
        QCOMPARE(held(*again), expected);
    };
    readBack(typed);

    w->view().setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->model().index(0, daily).data().toString(), before);
    QCOMPARE(held(w->file()), before);
    QCOMPARE(w->model().index(0, total).data().toString(), was);
    QCOMPARE(w->undoStack().index(), 0);
    readBack(before);
    Key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w->model().index(0, daily).data().toString(), typed);
    QCOMPARE(w->model().index(0, total).data().toString(), semester);
}

void TestSchemeWindow::anotherLoginsChange_data()
{
    ClassEngines::AddColumn();
    QTest::newRow("file: one writer; a second is refused while the window holds the class")
        << "file";
    QTest::newRow("school: another login's score and comment show, the rank follows") << "school";
}

// Two people on one class: on the school's server each sees the other's change within the
// second, with the rank and the figures recomputed and the undo stack left alone. A class file
// takes one writer: a second one is refused, and a reader sees what the window typed.
void TestSchemeWindow::anotherLoginsChange()
{
    QFETCH(QString, engine);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    const auto w = Show(m_engines.make(engine, FlatClass()));
    QVERIFY(w);
    const int final = ColumnOf(*w, "期末考");
    const int rank = ColumnOf(*w, "名次");
    const int semester = SemesterColumn(*w);
    const StudentId first = w->file().students()[0].id;
    const QString finalId = w->file().subjects().front().scheme.root.children[2].id;
    w->view().setCurrentIndex(w->model().index(0, semester));
    Batch zero;
    zero.marks.push_back({1, first, finalId, QStringLiteral("0")});
    QString error;

    if (!ClassEngines::IsSchool(engine)) {
        bool held = false;
        QVERIFY(!ClassFile::Open(m_engines.path(), &error, ClassFile::Access::Write, &held));
        QVERIFY(held);
        QVERIFY(!error.isEmpty());
        QVERIFY(w->model().setData(w->model().index(0, final), "0", Qt::EditRole));
        std::unique_ptr<ClassStore> reader = m_engines.again({}, ClassFile::Access::Read);
        QVERIFY(reader);
        QVERIFY(!reader->apply(zero, nullptr, &error));
        QCOMPARE(MarksIn(reader->students()[0], 1).at(finalId), QStringLiteral("0"));
        return;
    }

    // The same teacher on another machine, then the class's 導師.
    std::unique_ptr<ClassStore> other = m_engines.again();
    QVERIFY(other);
    QVERIFY2(other->apply(zero, nullptr, &error), qPrintable(error));
    QTRY_COMPARE(w->model().index(0, semester).data().toString(), QStringLiteral("57"));
    QCOMPARE(w->model().index(0, final).data().toString(), QStringLiteral("0"));
    QCOMPARE(ColumnTexts(*w, rank), (QStringList{"3", "1", "1", "4"}));
    // (57 + 81 + 81 + 50) / 4
    QVERIFY2(w->statistics().text().contains(QStringLiteral("人數 4　平均 67.25")),
             qPrintable(w->statistics().text()));
    QCOMPARE(w->undoStack().count(), 0);

    std::unique_ptr<ClassStore> homeroom = m_engines.again(QStringLiteral("homeroom301"));
    QVERIFY(homeroom);
    Batch comment;
    comment.cells.push_back(
        {w->file().students()[1].id, CommentColumn(homeroom->shape()), QStringLiteral("樂於助人")});
    QVERIFY2(homeroom->apply(comment, nullptr, &error), qPrintable(error));
    QTRY_COMPARE(w->model().index(1, w->model().commentColumn()).data().toString(),
                 QStringLiteral("樂於助人"));
    QCOMPARE(w->undoStack().count(), 0);

    // The 全科 view follows too: the subject's semester, the average and its rank.
    w->showSubject(AllSubjects);
    QCOMPARE(w->subjectsModel().index(0, 3).data().toString(), QStringLiteral("57"));
    zero.marks.front().text = QStringLiteral("90");
    QVERIFY2(other->apply(zero, nullptr, &error), qPrintable(error));
    QTRY_COMPARE(w->subjectsModel().index(0, 3).data().toString(), QStringLiteral("84"));
    QCOMPARE(w->subjectsModel().results().ranks, (std::vector<int>{1, 2, 2, 4}));
}

void TestSchemeWindow::exportsAndReportCards_data()
{
    ClassEngines::AddRows();
}

// The class exported as the window exports it: a spreadsheet with every mark as typed, the
// results and rank; report cards, one page a student, in seat order.
void TestSchemeWindow::exportsAndReportCards()
{
    QFETCH(QString, engine);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    ClassPlan plan = FlatClass();
    plan.students[1].marks[2] = QStringLiteral("補75");
    plan.students[2].marks[3] = QStringLiteral("免");
    std::unique_ptr<ClassStore> store = m_engines.make(engine, plan);
    QVERIFY(store);
    QTemporaryDir dir;
    QString error;
    const QString xlsx = dir.filePath("301.xlsx");
    QVERIFY2(ExportClass(*store, xlsx, false, &error), qPrintable(error));
    QStringList rows = SheetRows(xlsx);
    // The comments last, as a sheet's class writes them.
    QVERIFY2(rows.value(rows.size() - 5).endsWith(QStringLiteral("|名次|導師評語")),
             qPrintable(rows.value(rows.size() - 5)));
    QCOMPARE(rows.mid(rows.size() - 4), (QStringList{"1|1150101|學生1|70|80|90|90|84|1|認真向學",
                                                     "2|1150102|學生2|70|80|補75|80|72|3",
                                                     "3|1150103|學生3|70|80|90|免|81.43|2",
                                                     "4|1150104|學生4|50|50|50|50|50|4|字跡工整"}));

    // 全科: the one subject's semester, the average over the subjects and its rank.
    const QString all = dir.filePath("all.xlsx");
    QVERIFY2(ExportClass(*store, all, false, &error, {}, AllSubjects), qPrintable(error));
    rows = SheetRows(all);
    QCOMPARE(rows.mid(rows.size() - 2),
             (QStringList{"3|1150103|學生3|81.43|81.43|2", "4|1150104|學生4|50|50|4|字跡工整"}));

    const QString pdf = dir.filePath("301.pdf");
    QVERIFY2(ExportClass(*store, pdf, false, &error), qPrintable(error));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000) && text.exitCode() == 0);
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    pages.removeIf([](const QString &p) { return p.trimmed().isEmpty(); });
    QCOMPARE(pages.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // The font's radicals read back as their compatibility forms.
        QString page = pages[i].normalized(QString::NormalizationForm_KC);
        page.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(page.contains(QStringLiteral("學號115010%1姓名學生%1").arg(i + 1)),
                 qPrintable(page));
        // The school's name heads every card, as on a sheet's (its 民 reads back as the
        // radical ⺠, which has no compatibility form).
        QVERIFY2(QString(page)
                     .replace(QChar(0x2EA0), QChar(0x6C11))
                     .startsWith(QString::fromUtf8(ClassEngines::School)),
                 qPrintable(page));
        // The 導師評語 box after the table, as on a sheet's card: on every card, with the
        // student's comment where there is one.
        const QString comment = i == 0   ? QStringLiteral("認真向學")
                                : i == 3 ? QStringLiteral("字跡工整")
                                         : QString();
        QVERIFY2(page.contains(QStringLiteral("導師評語%1第%2頁").arg(comment).arg(i + 1)),
                 qPrintable(page));
    }
}

void TestSchemeWindow::officeKeepsTheClass_data()
{
    QTest::addColumn<int>("what");
    QTest::newRow("school: a new 小考 (Ctrl+Shift+N) adds no column") << 0;
    QTest::newRow("school: an adjustment (Ctrl+Shift+A) opens nothing") << 1;
    QTest::newRow("school: the scheme editor (Ctrl+Shift+S) opens nothing") << 2;
    QTest::newRow("school: a subject added is refused and said") << 3;
    QTest::newRow("school: a name typed over changes nothing") << 4;
}

// A section's scheme, subjects and roster are the office's: what changes them in a class
// file's window (the tests above) changes nothing in a section's, on the server or in the
// window, and leaves no undo step.
void TestSchemeWindow::officeKeepsTheClass()
{
    QFETCH(int, what);
    if (!m_engines.available(QStringLiteral("school")))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    const auto w = Show(m_engines.make(QStringLiteral("school"), FlatClass()));
    QVERIFY(w);
    const int columns = w->model().columnCount();
    const scheme::Scheme scheme = w->file().subjects().front().scheme;
    const std::vector<Student> students = w->file().students();
    w->view().setFocus();
    w->view().setCurrentIndex(w->model().index(0, ColumnOf(*w, "期末考")));
    QString error;
    switch (what) {
    case 0:
        Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        break;
    case 1:
        Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!w->findChild<tallyfen::AdjustDialog *>());
        break;
    case 2:
        Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!w->findChild<tallyfen::SchemeEditor *>());
        break;
    case 3:
        QVERIFY(!w->addSubject(QStringLiteral("數學"), QStringLiteral("4"), &error));
        QVERIFY2(error.contains(QStringLiteral("office")) ||
                     error.contains(QStringLiteral("教務處")),
                 qPrintable(error));
        QCOMPARE(w->subjectBox().count(), 2); // 國文, 全科
        break;
    case 4:
        w->view().setCurrentIndex(w->model().index(0, 2));
        TypeKeys(QStringLiteral("王"));
        Enter();
        break;
    }
    QCOMPARE(w->model().columnCount(), columns);
    QCOMPARE(w->model().index(0, 2).data().toString(), QStringLiteral("學生1"));
    QCOMPARE(w->undoStack().count(), 0);
    std::unique_ptr<ClassStore> again = m_engines.again();
    QVERIFY(again);
    QVERIFY(again->subjects().size() == 1 && again->subjects().front().scheme == scheme);
    QCOMPARE(again->students().size(), students.size());
    QCOMPARE(again->students()[0].name, QStringLiteral("學生1"));
}

void TestSchemeWindow::commentTypedAndUndone_data()
{
    ClassEngines::AddColumn();
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed"); // empty: the comment emptied
    for (const char *engine : {"file", "school"}) {
        QTest::addRow("%s: a first comment, undone to none", engine) << engine << 1 << "樂於助人";
        QTest::addRow("%s: a comment emptied, undone", engine) << engine << 0 << "";
    }
}

// The comment typed with real keys, by the class's 導師 on the school's server: one undo step,
// kept where a second look reads it, undone and redone by keys.
void TestSchemeWindow::commentTypedAndUndone()
{
    QFETCH(QString, engine);
    QFETCH(int, row);
    QFETCH(QString, typed);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    const QString homeroom =
        ClassEngines::IsSchool(engine) ? QStringLiteral("homeroom301") : QString();
    const auto w = Show(m_engines.make(engine, FlatClass(), homeroom));
    QVERIFY(w);
    const QString before = w->file().students()[size_t(row)].comment;
    const QModelIndex cell = w->model().index(row, w->model().commentColumn());
    const auto readBack = [&](const QString &expected) {
        std::unique_ptr<ClassStore> again = m_engines.again(homeroom, ClassFile::Access::Read);
        QVERIFY(again);
        QCOMPARE(again->students()[size_t(row)].comment, expected);
    };
    w->view().setFocus();
    w->view().setCurrentIndex(cell);
    Key(Qt::Key_F2);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Backspace);
    TypeKeys(typed);
    Enter();
    QCOMPARE(cell.data().toString(), typed);
    QCOMPARE(w->file().students()[size_t(row)].comment, typed);
    QCOMPARE(w->undoStack().count(), 1);
    readBack(typed);

    w->view().setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell.data().toString(), before);
    QCOMPARE(w->undoStack().index(), 0);
    readBack(before);
    Key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w->file().students()[size_t(row)].comment, typed);
    readBack(typed);
}

void TestSchemeWindow::newQuizColumn()
{
    QTemporaryDir dir;
    const auto w = MakeWindow(dir.filePath("a.tallyfen"));
    QVERIFY(w);
    const int columns = w->model().columnCount();
    w->view().setFocus();
    w->view().setCurrentIndex(w->model().index(0, ColumnOf(*w, "作業")));
    Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w->model().columnCount(), columns + 1);
    const int added = ColumnOf(*w, "小考4", "平時成績");
    QCOMPARE(added, ColumnOf(*w, "小考3") + 1); // after the last 小考, before 作業
    QCOMPARE(w->view().currentIndex().column(), added);
    // Typed straight away; the other scores are all kept.
    TypeKeys(QStringLiteral("40"));
    Enter();
    QCOMPARE(w->model().index(0, added).data().toString(), QStringLiteral("40"));
    QCOMPARE(w->model().index(0, ColumnOf(*w, "作業")).data().toString(), QStringLiteral("100"));

    w->view().setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier); // the mark
    Key(Qt::Key_Z, Qt::ControlModifier); // the column
    QCOMPARE(w->model().columnCount(), columns);
    QCOMPARE(ColumnOf(*w, "小考4"), -1);
    QCOMPARE(w->model().index(0, ColumnOf(*w, "學期成績")).data().toString(), QStringLiteral("83"));
}

void TestSchemeWindow::adjustmentPreviewedAppliedUndone()
{
    QTemporaryDir dir;
    const auto w = MakeWindow(dir.filePath("a.tallyfen"));
    QVERIFY(w);
    const int final = ColumnOf(*w, "期末考");
    const int semester = ColumnOf(*w, "學期成績");
    w->view().setFocus();
    w->view().setCurrentIndex(w->model().index(0, final));
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    auto *dialog = w->findChild<tallyfen::AdjustDialog *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    const auto column = [&](int c) {
        QStringList texts;
        for (int r = 0; r < dialog->preview().rowCount(); ++r)
            texts << dialog->preview().item(r, c)->text();
        return texts;
    };
    // √x × 10 first: every student's before and after.
    QCOMPARE(column(2), (QStringList{"90", "90", "90", "50"}));
    QCOMPARE(column(3), (QStringList{"94.87", "94.87", "94.87", "70.71"}));
    // + 5 points, chosen and typed from the keyboard.
    dialog->kind().setFocus();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    dialog->points().setFocus();
    dialog->points().selectAll();
    TypeKeys(QStringLiteral("x"));
    QVERIFY(!dialog->buttons().button(QDialogButtonBox::Ok)->isEnabled());
    dialog->points().selectAll();
    TypeKeys(QStringLiteral("５"));
    QCOMPARE(column(3), (QStringList{"95", "95", "95", "55"}));
    QTest::mouseClick(dialog->buttons().button(QDialogButtonBox::Ok), Qt::LeftButton);

    // The typed score stays; the tooltip tells both; the semester counts the adjusted one:
    // 14 + 16 + 0.3 × 95 + 26 = 84.5, and 10 + 10 + 0.3 × 55 + 15 = 51.5.
    const QModelIndex cell = w->model().index(0, final);
    QCOMPARE(cell.data().toString(), QStringLiteral("90"));
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QStringLiteral("原始分數 90，調整後 95"));
    QCOMPARE(w->model().index(0, semester).data().toString(), QStringLiteral("85"));
    QCOMPARE(w->model().index(3, semester).data().toString(), QStringLiteral("52"));
    QCOMPARE(w->undoStack().count(), 1);

    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->view().setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->model().index(0, semester).data().toString(), QStringLiteral("83"));
    QVERIFY(w->file().subjects().front().scheme.root.children[2].adjustments.empty());
    QVERIFY(!w->model().index(0, final).data(Qt::ToolTipRole).isValid());
}

void TestSchemeWindow::schemeEditorKeepsEveryScore()
{
    QTemporaryDir dir;
    const auto w = MakeWindow(dir.filePath("a.tallyfen"));
    QVERIFY(w);
    w->view().setFocus();
    Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    auto *editor = w->findChild<tallyfen::SchemeEditor *>();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    const auto row = [&](const QString &name) {
        for (QTreeWidgetItemIterator it(&editor->tree()); *it; ++it)
            if ((*it)->text(0) == name)
                return *it;
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    const auto edit = [&](const QString &name, int column, const QString &text) {
        editor->tree().setFocus();
        editor->tree().setCurrentItem(row(name), column);
        Key(Qt::Key_F2);
        TypeKeys(text);
        Enter();
        QCoreApplication::processEvents(); // the change is applied in the turn after the edit
    };
    const QString quizId = row("小考1")->data(0, Qt::UserRole).toString();

    // Renamed: the window's column follows, the scores stay.
    edit("小考1", tallyfen::SchemeEditor::NameColumn, "隨堂測驗");
    QVERIFY(row("隨堂測驗"));
    QCOMPARE(
        w->model().headerData(ColumnOf(*w, "隨堂測驗"), Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("隨堂測驗"));
    QCOMPARE(MarksIn(w->file().students()[0], 1).at(quizId), QStringLiteral("60"));

    // A weight that is no number is refused and said; the scheme is as it was.
    edit("平時成績", tallyfen::SchemeEditor::WeightColumn, "四成");
    QVERIFY2(editor->problem().text().contains(QStringLiteral("is not a number")),
             qPrintable(editor->problem().text()));
    QCOMPARE(w->file().subjects().front().scheme.root.children[3].weight, QStringLiteral("30%"));
    QCOMPARE(row("平時成績")->text(tallyfen::SchemeEditor::WeightColumn), QStringLiteral("30%"));

    // An item added after 作業, and 平時 dropping two: the semester follows.
    editor->tree().setCurrentItem(row("作業"));
    editor->addItem();
    QVERIFY(row("新項目1"));
    QCOMPARE(w->file().subjects().front().scheme.root.children[3].children.back().name,
             QStringLiteral("新項目1"));
    edit("平時成績", tallyfen::SchemeEditor::DropColumn, "2");
    // 平時 80, 100 of 60, 80, 80, 100: 14 + 16 + 27 + 0.3 × 90 = 84
    QCOMPARE(w->model().index(0, ColumnOf(*w, "學期成績")).data().toString(), QStringLiteral("84"));
    QCOMPARE(w->undoStack().count(), 3);

    // The 補考 rule, chosen from the keyboard, is one step too.
    editor->makeUp().setFocus();
    Key(Qt::Key_Down);
    QCOMPARE(w->file().subjects().front().scheme.makeUp, scheme::MakeUpRule::KeepBetter);
    w->undoStack().undo();
    QCOMPARE(w->file().subjects().front().scheme.makeUp, scheme::MakeUpRule::RecordPass);
    QCOMPARE(editor->makeUp().currentIndex(), 0);

    // 作業 removed: its marks stay, hidden, until the teacher empties them.
    const QString homeworkId = row("作業")->data(0, Qt::UserRole).toString();
    QVERIFY(!editor->clearHidden().isEnabled());
    editor->tree().setCurrentItem(row("作業"));
    editor->removeCurrent();
    QVERIFY(!row("作業"));
    QCOMPARE(MarksIn(w->file().students()[3], 1).at(homeworkId), QStringLiteral("50"));
    QVERIFY(editor->clearHidden().isEnabled());
    QVERIFY2(editor->clearHidden().text().contains(QStringLiteral("4 筆")),
             qPrintable(editor->clearHidden().text()));
    QTest::mouseClick(&editor->clearHidden(), Qt::LeftButton);
    QVERIFY(!MarksIn(w->file().students()[3], 1).count(homeworkId));
    QVERIFY(!editor->clearHidden().isEnabled());
    w->undoStack().undo();
    QCOMPARE(MarksIn(w->file().students()[3], 1).at(homeworkId), QStringLiteral("50"));

    while (w->undoStack().canUndo())
        w->undoStack().undo();
    QVERIFY(row("小考1") && !row("新項目1") && row("作業"));
    QCOMPARE(w->model().index(0, ColumnOf(*w, "學期成績")).data().toString(), QStringLiteral("83"));
}

// The scheme editor of the window, shown and active, with a way to a row of its tree.
tallyfen::SchemeEditor *OpenEditor(SchemeWindow &w)
{
    w.view().setFocus();
    Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    auto *editor = w.findChild<tallyfen::SchemeEditor *>();
    if (!editor || !QTest::qWaitForWindowExposed(editor))
        return nullptr;
    editor->activateWindow();
    return QTest::qWaitForWindowActive(editor) ? editor : nullptr;
}

QTreeWidgetItem *RowOf(tallyfen::SchemeEditor &editor, const QString &name)
{
    for (QTreeWidgetItemIterator it(&editor.tree()); *it; ++it)
        if ((*it)->text(0) == name)
            return *it;
    return nullptr;
}

void TestSchemeWindow::makeUpInItsOwnColumn()
{
    QTemporaryDir dir;
    const auto w = MakeWindow(dir.filePath("a.tallyfen"));
    QVERIFY(w);
    tallyfen::SchemeEditor *editor = OpenEditor(*w);
    QVERIFY(editor);
    // Space on the 補考欄 box of 第一次期中考 ticks it: a column after the exam's own.
    const auto tick = [&] {
        editor->tree().setFocus();
        editor->tree().setCurrentItem(RowOf(*editor, "第一次期中考"),
                                      tallyfen::SchemeEditor::MakeUpColumn);
        Key(Qt::Key_Space);
        QCoreApplication::processEvents();
    };
    tick();
    const int exam = ColumnOf(*w, "第一次期中考");
    QCOMPARE(ColumnOf(*w, "第一次期中考補考"), exam + 1);
    QCOMPARE(w->undoStack().count(), 1);

    // 學生4 has 50 everywhere; a make-up of 75 passes and is recorded as 60:
    // 12 + 10 + 15 + 15 = 52. The first score stays in its own cell.
    const auto semester = [&] { return ColumnOf(*w, "學期成績"); };
    editor->close();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->view().setFocus();
    w->view().setCurrentIndex(w->model().index(3, exam + 1));
    TypeKeys("75");
    Enter();
    QCOMPARE(w->model().index(3, semester()).data().toString(), QStringLiteral("52"));
    QCOMPARE(w->model().index(3, exam).data().toString(), QStringLiteral("50"));
    for (const int column : {exam, exam + 1}) {
        const QString tip = w->model().index(3, column).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains("Make-up exam (補考) 75, first score 50"), qPrintable(tip));
    }
    // A text that is no make-up score leaves the first score, flagged and said.
    w->view().setCurrentIndex(w->model().index(2, exam + 1));
    TypeKeys("x");
    Enter();
    QCOMPARE(w->model().index(2, semester()).data().toString(), QStringLiteral("81"));
    QVERIFY(w->model().index(2, exam + 1).data(Qt::ForegroundRole).isValid());
    QVERIFY2(w->model()
                 .index(2, exam + 1)
                 .data(Qt::AccessibleDescriptionRole)
                 .toString()
                 .contains("no make-up score"),
             qPrintable(w->model().index(2, exam + 1).data(Qt::ToolTipRole).toString()));

    // Unticked, the column goes and its marks stay, hidden; ticked again they count again.
    editor = OpenEditor(*w);
    QVERIFY(editor);
    tick();
    QCOMPARE(ColumnOf(*w, "第一次期中考補考"), -1);
    QCOMPARE(w->model().index(3, semester()).data().toString(), QStringLiteral("50"));
    QVERIFY2(editor->clearHidden().text().contains(QStringLiteral("2 筆")),
             qPrintable(editor->clearHidden().text()));
    w->undoStack().undo();
    QCOMPARE(w->model().index(3, semester()).data().toString(), QStringLiteral("52"));
    QVERIFY(!editor->clearHidden().isEnabled());
    while (w->undoStack().canUndo())
        w->undoStack().undo();
    QCOMPARE(ColumnOf(*w, "第一次期中考補考"), -1);
    QVERIFY(MarksIn(w->file().students()[3], 1).size() == 7);
}

void TestSchemeWindow::itemMovedAcrossCategories()
{
    QTemporaryDir dir;
    const auto w = MakeWindow(dir.filePath("a.tallyfen"));
    QVERIFY(w);
    tallyfen::SchemeEditor *editor = OpenEditor(*w);
    QVERIFY(editor);
    const QString finalId = RowOf(*editor, "期末考")->data(0, Qt::UserRole).toString();
    const auto moveTo = [&](const QString &item, const QString &target) {
        editor->tree().setFocus();
        editor->tree().setCurrentItem(RowOf(*editor, item));
        bool offered = false;
        // The button's menu runs its own loop: the choice is made from inside it.
        QTimer::singleShot(0, editor, [&] {
            QMenu *menu = editor->moveTo().menu();
            for (QAction *a : menu->actions())
                if (a->text() == target) {
                    offered = true;
                    menu->setActiveAction(a);
                }
            QTest::keyClick(menu, offered ? Qt::Key_Return : Qt::Key_Escape);
        });
        QTest::mouseClick(&editor->moveTo(), Qt::LeftButton);
        QCoreApplication::processEvents();
        return offered;
    };
    // Its own category and itself are not offered.
    QVERIFY(!moveTo("平時成績", "學期成績"));
    QVERIFY(!moveTo("平時成績", "學期成績 › 平時成績"));

    // 期末考 into 平時成績 (unweighted, lowest dropped): 平時 of 60, 80, 80, 100, 90 without
    // the 60 is 87.5; (14 + 16 + 26.25) / 0.7 = 80.36, 80. Its marks stay by its id.
    QVERIFY(moveTo("期末考", "學期成績 › 平時成績"));
    QCOMPARE(w->model().groupOf(ColumnOf(*w, "期末考")), QStringLiteral("平時成績"));
    QCOMPARE(w->model().index(0, ColumnOf(*w, "學期成績")).data().toString(), QStringLiteral("80"));
    QCOMPARE(MarksIn(w->file().students()[0], 1).at(finalId), QStringLiteral("90"));
    QCOMPARE(RowOf(*editor, "期末考")->parent(), RowOf(*editor, "平時成績"));
    QCOMPARE(w->undoStack().count(), 1);

    // Back to the semester it weighs as its new siblings do.
    QVERIFY(moveTo("期末考", "學期成績"));
    QCOMPARE(w->file().subjects().front().scheme.root.children.back().weight,
             QStringLiteral("30%"));
    QCOMPARE(w->undoStack().count(), 2);
    w->undoStack().undo();
    w->undoStack().undo();
    QCOMPARE(w->model().groupOf(ColumnOf(*w, "期末考")), QString());
    QCOMPARE(w->model().index(0, ColumnOf(*w, "學期成績")).data().toString(), QStringLiteral("83"));
    QCOMPARE(w->file().subjects().front().scheme.root.children[2].id, finalId);
}

void TestSchemeWindow::itemRoundingAndDate()
{
    QTemporaryDir dir;
    const auto w = MakeWindow(dir.filePath("a.tallyfen"));
    QVERIFY(w);
    // Every item cut down to a whole: 學生4's 期末考 54.6 counts 54, and its tooltip shows both.
    const int final = ColumnOf(*w, "期末考");
    w->view().setFocus();
    w->view().setCurrentIndex(w->model().index(3, final));
    TypeKeys("54.6");
    Enter();
    tallyfen::SchemeEditor *editor = OpenEditor(*w);
    QVERIFY(editor);
    const int before = w->undoStack().count();
    editor->itemRounding().setFocus();
    TypeKeys("無條件捨去 0");
    Key(Qt::Key_Return);
    QCOMPARE(w->file().subjects().front().scheme.itemRounding,
             std::optional(scheme::Rounding{scheme::RoundMode::Down, 0}));
    QCOMPARE(w->undoStack().count(), before + 1);
    const QString tip = w->model().index(3, final).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains("54.6") && tip.contains("54"), qPrintable(tip));
    // A rounding it cannot read is refused and said; the field shows the scheme's again.
    editor->itemRounding().selectAll();
    TypeKeys("捨去 x");
    Key(Qt::Key_Return);
    QVERIFY2(!editor->problem().text().isEmpty(), "no reason given");
    QCOMPARE(editor->itemRounding().text(), QStringLiteral("無條件捨去 0"));
    QCOMPARE(w->undoStack().count(), before + 1);

    // An item's date, typed in its row, is one step too.
    editor->tree().setFocus();
    editor->tree().setCurrentItem(RowOf(*editor, "期末考"), tallyfen::SchemeEditor::DateColumn);
    Key(Qt::Key_F2);
    TypeKeys("2027-01-20");
    Enter();
    QCoreApplication::processEvents();
    QCOMPARE(w->file().subjects().front().scheme.root.children[2].date,
             QStringLiteral("2027-01-20"));
    QCOMPARE(w->undoStack().count(), before + 2);
}

void TestSchemeWindow::newClassWithScheme_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("the first template") << false;
    QTest::newRow("the last entry: another class's scheme, copied whole") << true;
}

// 新增班級 with a grading scheme chosen in its dialog.
void TestSchemeWindow::newClassWithScheme()
{
    QFETCH(bool, fromFile);
    QTemporaryDir dir;
    scheme::Scheme source = *scheme::Template(QStringLiteral("國中-段考定期50平時50"));
    source.name = QStringLiteral("某國中");
    source.root.children[0].children[0].makeUpColumn = true;
    QString error;
    QVERIFY2(ClassFile::Create(dir.filePath("a.tallyfen"), {"301", "115", "上", SheetKind::Scheme},
                               {}, &error, &source),
             qPrintable(error));
    QStringList asked; // the file dialogs' titles and any message, in order
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            asked << files->windowTitle();
            const bool target = files->windowTitle() == tallyfen::Q(tallyfen::design::NewTitle);
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(dir.filePath(target ? "b.tallyfen" : "a.tallyfen"));
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            asked << box->text();
            box->reject();
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            auto *sheet = dialog->findChild<QComboBox *>();
            sheet->setCurrentIndex(fromFile ? sheet->count() - 1 : 2);
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        }
    });
    poll.start(50);
    std::unique_ptr<QMainWindow> made(tallyfen::NewClassWindow(nullptr));
    poll.stop();
    auto *w = qobject_cast<SchemeWindow *>(made.get());
    QVERIFY2(w, qPrintable(asked.join(u'\n')));
    QCOMPARE(asked.size(), fromFile ? 2 : 1);
    QCOMPARE(QFileInfo(w->file().path()).fileName(), QStringLiteral("b.tallyfen"));
    if (!fromFile) {
        QVERIFY(w->file().subjects().front().scheme ==
                *scheme::Template(scheme::TemplateNames().front()));
        return;
    }
    QVERIFY(w->file().subjects().front().scheme == source);
    QVERIFY(ColumnOf(*w, source.root.children[0].children[0].name + "補考") > 0);
}

void TestSchemeWindow::importIsOneStep_data()
{
    ClassEngines::AddColumn();
    QTest::newRow("file") << "file";
    QTest::newRow("school: the office keeps the roster, a new student is refused") << "school";
}

void TestSchemeWindow::importIsOneStep()
{
    QFETCH(QString, engine);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    QTemporaryDir dir;
    const auto w = Show(m_engines.make(engine, FlatClass()));
    QVERIFY(w);
    QFile csv(dir.filePath("in.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("座號,姓名,期末考,備註\n4,學生4,100,x\n5,新生,80,\n");
    csv.close();
    QString summary, error;
    const int semester = SemesterColumn(*w);
    if (ClassEngines::IsSchool(engine)) {
        QVERIFY(!w->importFile(csv.fileName(), &summary, &error));
        QVERIFY2(error.contains(QStringLiteral("office")) ||
                     error.contains(QStringLiteral("教務處")),
                 qPrintable(error));
        QCOMPARE(w->model().rowCount(), 4);
        QCOMPARE(w->model().index(3, semester).data().toString(), QStringLiteral("50"));
        QCOMPARE(w->undoStack().count(), 0);
        std::unique_ptr<ClassStore> again = m_engines.again();
        QVERIFY(again);
        QCOMPARE(again->students().size(), size_t(4));
        QCOMPARE(MarksIn(again->students()[3], 1)
                     .at(again->subjects().front().scheme.root.children[2].id),
                 QStringLiteral("50"));
        return;
    }
    QVERIFY2(w->importFile(csv.fileName(), &summary, &error), qPrintable(error));
    QVERIFY2(summary.contains(QStringLiteral("新增 1 位、更新 1 位")) && summary.contains("備註"),
             qPrintable(summary));
    QCOMPARE(w->model().rowCount(), 5);
    // 10 + 10 + 30 + 15 = 65
    QCOMPARE(w->model().index(3, semester).data().toString(), QStringLiteral("65"));
    QCOMPARE(w->undoStack().count(), 1);
    w->undoStack().undo();
    QCOMPARE(w->model().rowCount(), 4);
    QCOMPARE(w->model().index(3, semester).data().toString(), QStringLiteral("50"));
}

void TestSchemeWindow::transferredLeftOut_data()
{
    ClassEngines::AddColumn();
    QTest::newRow("file") << "file";
    QTest::newRow("school: the office keeps the roster, 轉出 is refused") << "school";
}

void TestSchemeWindow::transferredLeftOut()
{
    QFETCH(QString, engine);
    if (!m_engines.available(engine))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    const auto w = Show(m_engines.make(engine, FlatClass()));
    QVERIFY(w);
    // The first (84, rank 1) leaves the class: kept with every score, greyed, in no figure.
    Batch b;
    b.cells.push_back(
        {w->file().students()[0].id, TransferredColumn(w->file().shape()), QStringLiteral("1")});
    QString error;
    const int rank = ColumnOf(*w, "名次");
    const int semester = SemesterColumn(*w);
    if (ClassEngines::IsSchool(engine)) {
        QSignalSpy changed(&w->file(), &ClassStore::Changed);
        QVERIFY(!w->file().apply(b, nullptr, &error));
        QVERIFY2(!error.isEmpty(), "no reason given");
        QCOMPARE(changed.count(), 0);
        QVERIFY(!w->file().students()[0].transferred);
        QCOMPARE(ColumnTexts(*w, rank), (QStringList{"1", "2", "2", "4"}));
        return;
    }
    QVERIFY2(w->file().apply(b, nullptr, &error), qPrintable(error));
    QCOMPARE(ColumnTexts(*w, rank), (QStringList{"", "1", "1", "3"}));
    QCOMPARE(w->model().index(0, semester).data().toString(), QStringLiteral("84"));
    for (const int column : {1, ColumnOf(*w, "期末考"), semester})
        QCOMPARE(w->model().index(0, column).data(Qt::ForegroundRole).value<QBrush>().color(),
                 runtime::ToQColor(tallyfen::design::TransferredFore));
    w->view().setCurrentIndex(w->model().index(0, semester));
    QVERIFY2(w->statistics().text().contains(QStringLiteral("　人數 3　平均 70.67")),
             qPrintable(w->statistics().text()));

    // The whole class's view ranks and counts the three as well.
    w->subjectsModel().setLive(true);
    QCOMPARE(w->subjectsModel().results().ranks, (std::vector<int>{0, 1, 1, 3}));
    QVERIFY2(w->subjectsModel().statisticsText(3).contains(QStringLiteral("平均 70.67")),
             qPrintable(w->subjectsModel().statisticsText(3)));

    // Report cards, a subject's and the whole class's: one for each of the three.
    for (const SubjectId subject : {w->file().subjects().front().id, AllSubjects}) {
        QBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly));
        QPdfWriter pdf(&out);
        std::vector<std::size_t> pages;
        StreamControl control;
        control.progress = [&](std::size_t done, std::size_t total) {
            pages.push_back(done);
            QCOMPARE(total, std::size_t(3));
        };
        QVERIFY2(PaintSchemeReportCards(&pdf, w->file(), subject, &error, control),
                 qPrintable(error));
        QCOMPARE(pages.size(), std::size_t(3));
    }
}

QTEST_MAIN(TestSchemeWindow)
// A second subject over the same roster: the switcher (Alt+J, then the arrow keys) shows each
// subject's own columns, scores and figures, a score typed in one leaves the other, 全科 shows
// each semester score with the average and its rank, and adding, renaming and removing a
// subject are undo steps that name it.
void TestSchemeWindow::subjectSwitcher()
{
    QTemporaryDir dir;
    const auto w = MakeWindow(dir.filePath("a.tallyfen"));
    QVERIFY(w);
    QCOMPARE(w->subjectBox().count(), 2); // 科目, 全科
    QCOMPARE(w->subjectBox().accessibleName(), classbook::translate("tallyfen", "Subject"));
    QString error;
    QVERIFY2(w->renameSubject(1, QStringLiteral("國文"), &error), qPrintable(error));
    QVERIFY2(w->addSubject(QStringLiteral("數學"), QStringLiteral("4"), &error), qPrintable(error));
    QCOMPARE(w->undoStack().text(w->undoStack().count() - 1),
             classbook::translate("tallyfen", "add the subject %1").arg(QStringLiteral("數學")));
    QCOMPARE(w->subjectBox().count(), 3);
    QCOMPARE(w->subjectBox().currentText(), QStringLiteral("數學（4）"));
    QCOMPARE(w->shownSubject(), 2);
    const int final = ColumnOf(*w, "期末考");
    const int semester = ColumnOf(*w, "學期成績");
    QCOMPARE(w->model().index(0, final).data().toString(), QString()); // 數學: nothing yet
    w->view().setFocus();
    w->view().setCurrentIndex(w->model().index(0, final));
    TypeKeys(QStringLiteral("40"));
    Enter();
    QCOMPARE(w->model().index(0, semester).data().toString(), QStringLiteral("40"));
    const QString finalId = w->file().subjects().front().scheme.root.children[2].id;
    QCOMPARE(MarksIn(w->file().students()[0], 2).at(finalId), QStringLiteral("40"));
    QCOMPARE(MarksIn(w->file().students()[0], 1).at(finalId), QStringLiteral("90"));
    QVERIFY2(w->undoStack().text(w->undoStack().count() - 1).contains(QStringLiteral("數學")),
             qPrintable(w->undoStack().text(w->undoStack().count() - 1)));
    QVERIFY2(w->statistics().text().startsWith(QStringLiteral("期末考　人數 1　平均 40.00")),
             qPrintable(w->statistics().text()));

    // Alt+J reaches the switcher; Up shows 國文, its scores and figures.
    w->activateWindow();
    QTest::keyClick(w.get(), Qt::Key_J, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), &w->subjectBox());
    Key(Qt::Key_Up);
    QCOMPARE(w->shownSubject(), 1);
    QCOMPARE(w->model().index(0, final).data().toString(), QStringLiteral("90"));
    QCOMPARE(w->model().index(0, semester).data().toString(), QStringLiteral("83"));
    QVERIFY2(w->statistics().text().startsWith(QStringLiteral("期末考　人數 4　平均 80.00")),
             qPrintable(w->statistics().text()));
    w->view().setCurrentIndex(w->model().index(0, semester));
    QVERIFY2(w->statistics().text().startsWith(QStringLiteral("學期成績　人數 4")),
             qPrintable(w->statistics().text()));

    // 全科: each subject's semester score; 國文 has no 節數, so the subjects weigh alike.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    QCOMPARE(w->shownSubject(), AllSubjects);
    QCOMPARE(w->view().model(), &w->subjectsModel());
    QStringList headers, first, second;
    for (int c = 0; c < w->subjectsModel().columnCount(); ++c) {
        headers << w->subjectsModel().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        first << w->subjectsModel().index(0, c).data().toString();
        second << w->subjectsModel().index(1, c).data().toString();
    }
    QCOMPARE(headers, (QStringList{"座號", "學號", "姓名", "國文", "數學",
                                   classbook::translate("tallyfen", "Average"),
                                   classbook::translate("tallyfen", "Rank")}));
    QCOMPARE(first, (QStringList{"1", "", "學生1", "83", "40", "61.5", "3"}));
    QCOMPARE(second, (QStringList{"2", "", "學生2", "81", "", "81", "1"}));
    QVERIFY(!(w->subjectsModel().flags(w->subjectsModel().index(0, 3)) & Qt::ItemIsEditable));
    w->view().setCurrentIndex(w->subjectsModel().index(0, 4));
    QVERIFY2(w->statistics().text().startsWith(QStringLiteral("數學　")),
             qPrintable(w->statistics().text()));

    // A subject with scores goes only with them, as one step; Ctrl+Z brings both back.
    QVERIFY(!w->removeSubject(2, false, &error));
    QVERIFY2(error.contains(QStringLiteral("still holds scores")), qPrintable(error));
    QVERIFY2(w->removeSubject(2, true, &error), qPrintable(error));
    QCOMPARE(w->subjectBox().count(), 2);
    QCOMPARE(w->subjectsModel().columnCount(), 3 + 1 + 2);
    w->view().setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->subjectBox().count(), 3);
    QCOMPARE(MarksIn(w->file().students()[0], 2).at(finalId), QStringLiteral("40"));
    QCOMPARE(w->subjectsModel().index(0, 4).data().toString(), QStringLiteral("40"));

    // The scheme editor edits the subject shown, and gives way when another is shown.
    w->showSubject(2);
    tallyfen::SchemeEditor *editor = w->editScheme();
    QCOMPARE(editor->subject(), 2);
    QVERIFY2(editor->windowTitle().contains(QStringLiteral("數學")),
             qPrintable(editor->windowTitle()));
    w->showSubject(1);
    editor = w->editScheme();
    QCOMPARE(editor->subject(), 1);
    QCOMPARE(w->findChildren<tallyfen::SchemeEditor *>().size(), qsizetype(1));
}

#include "tst_schemewindow.moc"
