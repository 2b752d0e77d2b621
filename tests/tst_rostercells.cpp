// SPDX-License-Identifier: MIT
// The roster's cells drawn directly by its delegate against the same cells drawn by Qt's style,
// over the looks a teacher meets: long names and scores cut with "…", marked scores, a student
// 轉出, a selection in an active and an inactive window, the current cell, a sort, a find, the
// frozen columns, a disabled roster, a quick class's ticks. Each window is taken whole both
// ways and must be the same to the bit; the direct path must have drawn cells.

#include "classbook/classfile.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "runtime/application.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"
#include "window_shots.h"

#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace classbook;
using tallyfen::CellDelegate;
using tallyfen::MainWindow;

namespace {

// The number is "1150" plus the seat padded to two digits, so seat 5 gives "115005" and seat 12
// gives "115012". The fields are taken by value and moved in; the ticks stay empty and the comment
// unset until the caller fills them.
Student Make(int seat, const QString &name, std::vector<QString> fields, bool transferred = false)
{
    Student s;
    s.seat = seat;
    s.number = QStringLiteral("1150%1").arg(seat, 2, 10, QLatin1Char('0'));
    s.name = name;
    s.fields = std::move(fields);
    s.transferred = transferred;
    return s;
}

// Twelve students of a weighted sheet: long names that do not fit their column, texts counted
// as 0 (缺, 免, 補75), a score beyond 100, a failing total, a student 轉出, a comment.
std::vector<Student> WeightedClass()
{
    std::vector<Student> students;
    const QString names[] = {
        QStringLiteral("王小明"), QStringLiteral("歐陽・司馬・諸葛・長長的名字同學"),
        QStringLiteral("李小華"), QStringLiteral("Alexandra Konstantinopoulou-Smithers"),
        QStringLiteral("陳大文"), QStringLiteral("林　一"),
        QStringLiteral("張三"),   QStringLiteral("黃 四"),
        QStringLiteral("周五"),   QStringLiteral("吳六六六六六六六六六六六"),
        QStringLiteral("鄭七"),   QStringLiteral("馮八")};
    for (int i = 0; i < 12; ++i) {
        std::vector<QString> fields;
        // Scores run from 40 to 100 and depend only on row and field, so each run draws the same
        // texts: row 4, field 2 gives 40 + (52 + 14) % 61 = 45.
        for (int f = 0; f < 6; ++f)
            fields.push_back(QString::number(40 + (i * 13 + f * 7) % 61));
        students.push_back(Make(i + 1, names[i], fields, i == 4));
    }
    students[0].fields[1] = QStringLiteral("缺");
    students[2].fields[3] = QStringLiteral("免");
    students[3].fields[0] = QStringLiteral("補75");
    students[5].fields[2] = QStringLiteral("555");
    // No score here exceeds 30, so an average under weights of zero or more cannot exceed 30
    // either, whichever field weighs most.
    students[6].fields = {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("15"),
                          QStringLiteral("30"), QStringLiteral("25"), QStringLiteral("20")};
    students[7].fields[4] = QStringLiteral("123456789012345");
    students[1].comment = QStringLiteral("上課認真，作業整齊，期末考進步很多，請繼續保持");
    // The line break makes this comment differ from the long single-line one above: a cell has to
    // cope with both.
    students[8].comment = QStringLiteral("上課認真\n作業整齊");
    return students;
}

// Six students with twelve fields each: two scores first, then ten that pair with the ten ticks by
// position. For student i, entry i of the ten holds 缺 and its tick is off, so the untidy pair
// moves one place along with each row. Row 2 has 74 and 68, then 缺 as its third entry.
std::vector<Student> QuickClass()
{
    std::vector<Student> students;
    for (int i = 0; i < 6; ++i) {
        std::vector<QString> fields{QString::number(60 + 7 * i), QString::number(50 + 9 * i)};
        for (int h = 0; h < 10; ++h)
            fields.push_back(h == i ? QStringLiteral("缺")
                                    : QString::number(60 + (h * 5 + i) % 40));
        Student s = Make(i + 1, QStringLiteral("林%1").arg(i + 1), fields, i == 3);
        s.ticks.assign(10, true);
        s.ticks[i] = false;
        students.push_back(s);
    }
    return students;
}

// Finds a column by its exact heading, so that scenarios do not depend on column positions; -1
// means that no column has it. The headings asked for are Chinese, which relies on the language
// set in initTestCase.
int ColumnOf(const MainWindow &w, const char *header)
{
    for (int c = 0; c < w.model().columnCount(); ++c)
        if (w.model().column(c).header == QString::fromUtf8(header))
            return c;
    return -1;
}

using Scenario = std::function<void(MainWindow &, std::vector<std::unique_ptr<QWidget>> &)>;

// Selects rows 1 to 3 across columns 2 to 6, fifteen cells, in the proxy's indexes because those
// are what the view shows. NoUpdate moves the current cell to the block's last corner without
// altering the selection.
void SelectBlock(MainWindow &w)
{
    w.view().setFocus();
    const QModelIndex from = w.proxy().index(1, 2), to = w.proxy().index(3, 6);
    w.view().selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::Select);
    w.view().selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
}

} // namespace

// Lets a Scenario travel as a column of test data. It stands outside the unnamed namespace because
// the macro specialises a template of Qt's at global scope.
Q_DECLARE_METATYPE(Scenario)

class TestRosterCells : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before each use, so the files are class1, class2 and so on, and no row opens the file
    // of an earlier one.
    int m_files = 0;

    // Writes a new class file, adds all students in one batch and shows it in an active window.
    // Failures end the process with qFatal, since QVERIFY returns without a value and cannot be
    // used in a function that returns one.
    std::unique_ptr<MainWindow> Open(SheetKind kind, const std::vector<Student> &students)
    {
        const QString path = m_dir.filePath(QStringLiteral("class%1.tallyfen").arg(++m_files));
        QString error;
        ClassInfo info{QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("1"), kind};
        auto file = ClassFile::Create(path, info, DesignSettings(kind), &error);
        if (!file)
            qFatal("%s", qPrintable(error));
        Batch b;
        b.inserts = students;
        if (!file->apply(b, nullptr, &error))
            qFatal("%s", qPrintable(error));
        auto window = std::make_unique<MainWindow>(std::move(file));
        // The unique_ptr owns the window; deletion on close as well would free it twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(1240, 900);
        window->show();
        window->activateWindow();
        // Selections may be painted differently in an inactive window, so a scenario must start
        // from a known state.
        if (!QTest::qWaitForWindowActive(window.get()))
            qFatal("the window did not become active");
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Must come before the first window opens, so that settings looked up through this
        // variable land in the temporary directory and not in the user's own.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        SetLanguage(Language::Chinese);
        runtime::InstallStyle();
        runtime::InstallFontSubstitutions();
        // A blinking cursor would make two pictures differ by when they were taken.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }

    // Runs after each row, failed ones included. samePixels leaves direct drawing off, and without
    // this the next row would find no cell drawn directly.
    void cleanup() { CellDelegate::SetDirect(true); }

    // Each row pairs a sheet kind, carried as an int and cast back in samePixels, with a function
    // that brings the open window into the state to be pictured.
    void samePixels_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Scenario>("scenario");
        const int weighted = int(SheetKind::Weighted), quick = int(SheetKind::Quick);
        QTest::newRow("opened: marks, a failing total, 轉出, a comment")
            << weighted << Scenario([](MainWindow &, auto &) {});
        QTest::newRow("narrow columns elide names, scores and results")
            << weighted << Scenario([](MainWindow &w, auto &) {
                   for (int c = 0; c < w.model().columnCount(); ++c)
                       w.view().setColumnWidth(c, c % 2 ? 23 : 31);
               });
        QTest::newRow("a selected block and the current cell")
            << weighted << Scenario([](MainWindow &w, auto &) { SelectBlock(w); });
        QTest::newRow("a selected block in an inactive window")
            << weighted << Scenario([](MainWindow &w, auto &others) {
                   // The block is selected while the window is still active; only then does the
                   // second window take the activation away.
                   SelectBlock(w);
                   auto other = std::make_unique<QWidget>();
                   other->resize(200, 100);
                   other->show();
                   other->activateWindow();
                   QVERIFY(QTest::qWaitForWindowActive(other.get()));
                   // Handed to the caller to outlive this function. Destroyed here, it could give
                   // the activation back before the pictures are taken.
                   others.push_back(std::move(other));
               });
        QTest::newRow("a whole row selected, the focus elsewhere")
            << weighted << Scenario([](MainWindow &w, auto &) {
                   w.view().selectRow(2);
                   w.findChild<QLineEdit *>()->setFocus();
               });
        QTest::newRow("sorted by the total, descending")
            << weighted << Scenario([](MainWindow &w, auto &) {
                   w.view().sortByColumn(ColumnOf(w, "學期總分"), Qt::DescendingOrder);
               });
        QTest::newRow("found text leaves the students it finds")
            << weighted << Scenario([](MainWindow &w, auto &) {
                   auto *find = w.findChild<QLineEdit *>();
                   find->setFocus();
                   QTest::keyClicks(find, QStringLiteral("11"));
                   w.view().setFocus();
               });
        QTest::newRow("scrolled sideways: the frozen columns over the scores")
            << weighted << Scenario([](MainWindow &w, auto &) {
                   w.resize(640, 700);
                   // The scroll bar's range follows the new size only once the layout has run, and
                   // the next lines read its maximum.
                   QApplication::processEvents();
                   QScrollBar *bar = w.view().horizontalScrollBar();
                   bar->setValue(bar->maximum() / 2);
                   w.view().setCurrentIndex(w.proxy().index(0, ColumnOf(w, "期中考")));
                   w.view().selectRow(5);
               });
        QTest::newRow("a disabled roster") << weighted << Scenario([](MainWindow &w, auto &) {
            // Selecting comes first because a disabled view cannot take the focus.
            SelectBlock(w);
            w.view().setEnabled(false);
        });
        QTest::newRow("a quick class: its ticks by the style, its texts direct")
            << quick << Scenario([](MainWindow &w, auto &) { SelectBlock(w); });
    }

    // Opens the class, applies the scenario once, then grabs the same window twice, first with
    // direct drawing and then without. Nothing but the switch changes between the grabs, so a
    // differing pixel points to the drawing path.
    void samePixels()
    {
        QFETCH(int, kind);
        QFETCH(Scenario, scenario);
        const std::vector<Student> students =
            SheetKind(kind) == SheetKind::Weighted ? WeightedClass() : QuickClass();
        std::unique_ptr<MainWindow> w = Open(SheetKind(kind), students);
        // Keeps the scenario's extra windows alive until both pictures are compared.
        std::vector<std::unique_ptr<QWidget>> others;
        scenario(*w, others);
        QApplication::processEvents();

        // Showing the window may already have drawn cells directly, so only the growth during the
        // grab counts.
        const quint64 before = CellDelegate::DirectCount();
        const QImage direct = w->grab().toImage();
        QVERIFY2(CellDelegate::DirectCount() > before, "no cell was drawn directly");
        CellDelegate::SetDirect(false);
        // The count must stand still during the second grab; otherwise the style's picture would
        // hold directly drawn cells and the comparison would prove little.
        const quint64 styled = CellDelegate::DirectCount();
        const QImage byStyle = w->grab().toImage();
        QCOMPARE(CellDelegate::DirectCount(), styled);
        const QString difference = testing::Difference(direct, byStyle);
        // Saved before the check below, which leaves the function when it fails. Later failing
        // rows overwrite the same two files.
        if (!difference.isEmpty()) {
            direct.save(QDir::temp().filePath(QStringLiteral("tst_rostercells-direct.png")));
            byStyle.save(QDir::temp().filePath(QStringLiteral("tst_rostercells-style.png")));
        }
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

QTEST_MAIN(TestRosterCells)
#include "tst_rostercells.moc"
