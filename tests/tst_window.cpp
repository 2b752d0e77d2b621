// SPDX-License-Identifier: MIT
// The class book's window driven offscreen the way a teacher drives it: keys into the roster's
// cells, a pasted block, clicks and keys in the docked sheet, the menu's commands; checked
// against what the file holds and against the sheets' own results for the same texts.

#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/results.h"
#include "classbook/stats.h"
#include "quillmark/form1.h"
#include "scorvane/form1.h"
#include "sheet.h"
#include "tallyfen/design.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"
#include "tallyfen/sheetpane.h"
#include "tallyfen/statspanel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <memory>

using namespace classbook;
using tallyfen::MainWindow;
using tallyfen::RosterModel;

namespace {

Student Make(int seat, const char *number, const char *name, std::vector<QString> fields)
{
    Student s;
    s.seat = seat;
    s.number = QString::fromUtf8(number);
    s.name = QString::fromUtf8(name);
    s.fields = std::move(fields);
    return s;
}

// Three students of a weighted sheet (作業1..4, 期中考, 期末考), one of them failing.
std::vector<Student> WeightedClass()
{
    return {Make(1, "115001", "王小明", {"80", "70", "90", "60", "75", "85"}),
            Make(2, "115002", "李小華", {"50", "40", "60", "55", "45", "50"}),
            Make(3, "115003", "陳大文", {"90", "95", "85", "100", "88", "92"})};
}

std::vector<Student> QuickClass()
{
    std::vector<Student> students;
    for (int i = 0; i < 3; ++i) {
        Student s = Make(i + 1, "", i == 0 ? "林一" : i == 1 ? "林二" : "林三", {});
        s.fields = {QString::number(60 + 10 * i), QString::number(50 + 10 * i)};
        for (int h = 0; h < 10; ++h)
            s.fields.push_back(QString::number(70 + h));
        s.ticks.assign(10, true);
        students.push_back(s);
    }
    return students;
}

// Everything a class file holds, to compare the states before and after a step.
struct State
{
    std::vector<QString> settings;
    ClassInfo info;
    std::vector<std::vector<QString>> students; // every cell, by id

    friend bool operator==(const State &a, const State &b)
    {
        return a.settings == b.settings && a.students == b.students && a.info.name == b.info.name &&
               a.info.schoolYear == b.info.schoolYear && a.info.term == b.info.term;
    }
};

State StateOf(const ClassFile &file)
{
    State s{file.settings(), file.info(), {}};
    for (const Student &st : file.students()) {
        std::vector<QString> cells{QString::number(st.id)};
        for (int c = 0; c < ColumnCount(file.shape()); ++c)
            cells.push_back(CellText(st, c));
        s.students.push_back(cells);
    }
    return s;
}

// The roster's column of a header.
int ColumnOf(const MainWindow &w, const char *header)
{
    for (int c = 0; c < w.model().columnCount(); ++c)
        if (w.model().column(c).header == QString::fromUtf8(header))
            return c;
    return -1;
}

int FigureRow(tallyfen::design::Figure figure)
{
    for (int row = 0; row < int(std::size(tallyfen::design::Figures)); ++row)
        if (tallyfen::design::Figures[row].figure == figure)
            return row;
    return -1;
}

// Types text key by key into whatever has the focus, as a keyboard does.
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

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
    std::unique_ptr<QAbstractItemModelTester> m_proxyTester;
    int m_files = 0;

    // The model testers fetch every row as they check; without them the window fetches as
    // its view asks.
    MainWindow &Open(SheetKind kind, const std::vector<Student> &students, bool testers = true)
    {
        m_window.reset();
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
        m_window = std::make_unique<MainWindow>(std::move(file));
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        if (testers) {
            m_modelTester = std::make_unique<QAbstractItemModelTester>(
                &m_window->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            m_proxyTester = std::make_unique<QAbstractItemModelTester>(
                &m_window->proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        }
        m_window->show();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            qFatal("the window did not become active");
        return *m_window;
    }

    // Puts the roster's cursor on a cell, with the focus in the roster.
    static void Select(MainWindow &w, int row, int column)
    {
        w.view().setFocus();
        w.view().setCurrentIndex(w.proxy().index(row, column));
    }

    static QString Cell(const MainWindow &w, int row, int column)
    {
        return w.proxy().index(row, column).data().toString();
    }

    // The total the sheet's own recomputation gives a student of this file.
    static QString ExpectedTotal(const ClassFile &file, StudentId id)
    {
        const SheetKind kind = file.info().sheet;
        return WithoutSignSlot(
            TotalOf(kind, ComputeResults(kind, file.settings(), *file.student(id))));
    }

    static QString ExpectedMean(const ClassFile &file)
    {
        std::vector<QString> totals;
        for (const Student &s : file.students())
            totals.push_back(
                TotalOf(file.info().sheet, ComputeResults(file.info().sheet, file.settings(), s)));
        return DisplayTexts(ComputeClassStats(totals)).mean;
    }

    static StudentId IdAt(const MainWindow &w, int row)
    {
        return w.proxy().index(row, 0).data(RosterModel::IdRole).toLongLong();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Recent files go to a settings file of the test's own.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        SetLanguage(Language::Chinese);
    }

    void cleanup()
    {
        m_proxyTester.reset();
        m_modelTester.reset();
        m_window.reset();
    }

    void enterMovesDownTabMovesRight_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("rowStep");
        QTest::addColumn<int>("columnStep");
        QTest::newRow("Enter goes down the same column") << int(Qt::Key_Return) << 1 << 0;
        QTest::newRow("keypad Enter too") << int(Qt::Key_Enter) << 1 << 0;
        QTest::newRow("Tab goes right") << int(Qt::Key_Tab) << 0 << 1;
    }

    void enterMovesDownTabMovesRight()
    {
        QFETCH(int, key);
        QFETCH(int, rowStep);
        QFETCH(int, columnStep);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int midterm = ColumnOf(w, "期中考");
        Select(w, 0, midterm);
        TypeKeys(QStringLiteral("66"));
        Key(Qt::Key(key));
        QCOMPARE(Cell(w, 0, midterm), QStringLiteral("66"));
        QCOMPARE(w.view().currentIndex().row(), rowStep);
        QCOMPARE(w.view().currentIndex().column(), midterm + columnStep);
        // The next keys replace the next cell's text, whether or not an editor is open.
        TypeKeys(QStringLiteral("7"));
        Key(Qt::Key_Return);
        QCOMPARE(Cell(w, rowStep, midterm + columnStep), QStringLiteral("7"));
    }

    void enterOnTheLastRowStays()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int final = ColumnOf(w, "期末考");
        Select(w, 2, final);
        TypeKeys(QStringLiteral("40"));
        Key(Qt::Key_Return);
        QCOMPARE(w.view().currentIndex().row(), 2);
        QCOMPARE(Cell(w, 2, final), QStringLiteral("40"));
    }

    void typingRecomputesRowAndStatistics_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("keys");
        QTest::newRow("a final exam, digit by digit") << 0 << QStringLiteral("期末考") << "95";
        QTest::newRow("a homework score with a point") << 1 << QStringLiteral("作業2") << "72.5";
        QTest::newRow("a text holding no number") << 2 << QStringLiteral("期中考") << "缺考";
    }

    void typingRecomputesRowAndStatistics()
    {
        QFETCH(int, row);
        QFETCH(QString, header);
        QFETCH(QString, keys);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int column = ColumnOf(w, header.toUtf8().constData());
        const int total = ColumnOf(w, "學期總分");
        const int mean = FigureRow(tallyfen::design::Figure::Mean);
        const StudentId id = IdAt(w, row);
        Select(w, row, column);
        for (int i = 1; i <= keys.size(); ++i) {
            TypeKeys(keys.mid(i - 1, 1));
            // Each key is in the file, the row's results and the statistics before the next.
            QCOMPARE(CellText(*w.file().student(id), FieldColumn(column - 3)), keys.left(i));
            QCOMPARE(Cell(w, row, total), ExpectedTotal(w.file(), id));
            QCOMPARE(w.statsPanel().figureText(mean), ExpectedMean(w.file()));
        }
        // One typing run is one undo step, back to the text before it.
        QCOMPARE(w.undoStack().count(), 1);
        Key(Qt::Key_Return);
        w.undoStack().undo();
        QCOMPARE(Cell(w, row, column), WeightedClass()[row].fields[column - 3]);
        QCOMPARE(w.statsPanel().figureText(mean), ExpectedMean(w.file()));
    }

    // Each visit selects 作業1 of the first student (80), types its keys (none: F2 opens the
    // editor) and presses Enter.
    void typingRunsAreUndoSteps_data()
    {
        QTest::addColumn<QStringList>("visits");
        QTest::addColumn<int>("steps");
        QTest::newRow("typed back to the text the cell had: no step") << QStringList{"80"} << 0;
        QTest::newRow("opened and left unchanged: no step") << QStringList{""} << 0;
        QTest::newRow("two visits to one cell: two steps") << QStringList{"9", "7"} << 2;
    }

    void typingRunsAreUndoSteps()
    {
        QFETCH(QStringList, visits);
        QFETCH(int, steps);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int column = ColumnOf(w, "作業1");
        for (const QString &keys : visits) {
            Select(w, 0, column);
            if (keys.isEmpty())
                Key(Qt::Key_F2);
            TypeKeys(keys);
            Key(Qt::Key_Return);
            QCOMPARE(Cell(w, 0, column), keys.isEmpty() ? QStringLiteral("80") : keys);
        }
        QCOMPARE(w.undoStack().count(), steps);
        if (steps > 1) {
            w.undoStack().undo();
            QCOMPARE(Cell(w, 0, column), visits[steps - 2]);
        }
    }

    void failingTotalIsMarked()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int total = ColumnOf(w, "學期總分");
        const QModelIndex failing = w.proxy().index(1, total);
        const QModelIndex passing = w.proxy().index(0, total);
        QCOMPARE(failing.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("不及格"));
        QCOMPARE(failing.data(Qt::ForegroundRole).value<QBrush>().color(),
                 runtime::ToQColor(tallyfen::design::FailingFore));
        QVERIFY(!passing.data(Qt::ForegroundRole).isValid());
        QCOMPARE(w.statsPanel().figureText(FigureRow(tallyfen::design::Figure::BelowPass)),
                 QStringLiteral("1"));
        // Results take no typing.
        QVERIFY(!(w.proxy().flags(passing) & Qt::ItemIsEditable));
        Select(w, 0, total);
        const QString before = Cell(w, 0, total);
        TypeKeys(QStringLiteral("5"));
        QCOMPARE(Cell(w, 0, total), before);
        QCOMPARE(w.undoStack().count(), 0);
    }

    void resultChangeIsSignalledForItsCell()
    {
        // The view turns dataChanged into the table change event a screen reader hears (the
        // system test atspi_tallyfen.sh hears it on a real accessibility bus); offscreen there
        // is no bus, so the signal the view gets is checked here.
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int total = ColumnOf(w, "學期總分");
        Select(w, 1, ColumnOf(w, "期末考"));
        QSignalSpy spy(&w.proxy(), &QAbstractItemModel::dataChanged);
        TypeKeys(QStringLiteral("9"));
        const bool covered = std::any_of(spy.begin(), spy.end(), [&](const QList<QVariant> &args) {
            const auto from = args[0].toModelIndex();
            const auto to = args[1].toModelIndex();
            return from.row() <= 1 && 1 <= to.row() && from.column() <= total &&
                   total <= to.column();
        });
        QVERIFY2(covered, "no dataChanged covered the student's total");
    }

    void pasteBlockIsOneStep()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const State before = StateOf(w.file());
        const int first = ColumnOf(w, "期中考");
        Select(w, 1, first);
        // A spreadsheet's copy: tabs between cells, CRLF after each row, a final line break;
        // the third column is beyond the inputs (a result) and the third row beyond the class.
        QApplication::clipboard()->setText(
            QStringLiteral("61\t62\t99\r\n71\t72\t99\r\n81\t82\r\n"));
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Cell(w, 1, first), QStringLiteral("61"));
        QCOMPARE(Cell(w, 1, first + 1), QStringLiteral("62"));
        QCOMPARE(Cell(w, 2, first), QStringLiteral("71"));
        QCOMPARE(Cell(w, 2, first + 1), QStringLiteral("72"));
        QCOMPARE(Cell(w, 2, ColumnOf(w, "學期總分")), ExpectedTotal(w.file(), IdAt(w, 2)));
        QCOMPARE(w.undoStack().count(), 1);
        w.undoStack().undo();
        QVERIFY(StateOf(w.file()) == before);
    }

    // Delete empties the selected scores in one step, as a spreadsheet does; the students and
    // their results stay.
    void deleteEmptiesTheSelectedCells()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const State before = StateOf(w.file());
        const int rows = w.proxy().rowCount();
        const int first = ColumnOf(w, "期中考");
        const int total = ColumnOf(w, "學期總分");
        Select(w, 1, first);
        w.view().selectionModel()->select(
            QItemSelection(w.proxy().index(1, first), w.proxy().index(2, total)),
            QItemSelectionModel::ClearAndSelect);
        Key(Qt::Key_Delete);
        QCOMPARE(w.proxy().rowCount(), rows);
        for (int row : {1, 2}) {
            QCOMPARE(Cell(w, row, first), QString());
            QCOMPARE(Cell(w, row, first + 1), QString());
            QCOMPARE(Cell(w, row, total), ExpectedTotal(w.file(), IdAt(w, row)));
        }
        QCOMPARE(w.undoStack().count(), 1);
        w.undoStack().undo();
        QVERIFY(StateOf(w.file()) == before);
    }

    void pasteThatTheFileRefusesChangesNothing()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const State before = StateOf(w.file());
        Select(w, 0, ColumnOf(w, "座號"));
        QString error;
        // The second seat is no whole number: the whole block is refused.
        QVERIFY(!w.view().pasteText(QStringLiteral("7\n座位\n"), &error));
        QVERIFY2(error.contains(QStringLiteral("座號")), qPrintable(error));
        QVERIFY(StateOf(w.file()) == before);
        QCOMPARE(w.undoStack().count(), 0);
    }

    // A pasted name that would clear a terminal or show turned around is no name.
    void pasteWithControlCharacterChangesNothing_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("escape") << QStringLiteral("王\x1b]0;x\x07明") << QStringLiteral("\\x1b");
        QTest::newRow("right-to-left override")
            << QStringLiteral("61\t\u202E85") << QStringLiteral("\\u202e");
    }

    void pasteWithControlCharacterChangesNothing()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const State before = StateOf(w.file());
        Select(w, 1, ColumnOf(w, "姓名"));
        QString error;
        QVERIFY(!w.view().pasteText(pasted, &error));
        QVERIFY2(error.startsWith(QStringLiteral("第 2 列「")) && error.contains(shown),
                 qPrintable(error));
        QVERIFY(!error.contains(QChar(0x1B)) && !error.contains(QChar(0x202E)));
        QVERIFY(StateOf(w.file()) == before);
        QCOMPARE(w.undoStack().count(), 0);
    }

    void undoRedoEveryKindOfChange_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"cell", "paste", "import", "add", "remove", "settings", "sheet"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void undoRedoEveryKindOfChange()
    {
        QFETCH(QString, kind);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const State before = StateOf(w.file());
        QString error;
        if (kind == u"cell") {
            Select(w, 0, ColumnOf(w, "作業1"));
            TypeKeys(QStringLiteral("12"));
            Key(Qt::Key_Return);
        } else if (kind == u"paste") {
            Select(w, 0, ColumnOf(w, "作業1"));
            QVERIFY(w.view().pasteText(QStringLiteral("1\t2\n3\t4"), &error));
        } else if (kind == u"import") {
            const QString csv = m_dir.filePath(QStringLiteral("import.csv"));
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("座號,姓名,期末考\n2,李小華,99\n4,張新生,70\n");
            f.close();
            QString summary;
            QVERIFY2(w.importFile(csv, &summary, &error), qPrintable(error));
            QCOMPARE(w.file().students().size(), std::size_t(4));
        } else if (kind == u"add") {
            QVERIFY2(w.addStudent(&error), qPrintable(error));
            QCOMPARE(w.model().rowCount(), 4);
        } else if (kind == u"remove") {
            QVERIFY(w.removeStudents({IdAt(w, 0), IdAt(w, 2)}, &error));
            QCOMPARE(w.model().rowCount(), 1);
        } else if (kind == u"settings") {
            ClassInfo info = w.file().info();
            info.name = QStringLiteral("302");
            std::vector<QString> settings = w.file().settings();
            settings[5] = QStringLiteral("50");
            QVERIFY2(w.applySettings(info, settings, &error), qPrintable(error));
        } else if (kind == u"sheet") {
            Select(w, 1, 0);
            // The sheet's reset writes every score at once: one step.
            QTest::mouseClick(w.sheetPane().weighted()->Command1, Qt::LeftButton);
            QApplication::processEvents();
        }
        const State after = StateOf(w.file());
        QVERIFY(!(after == before));
        QCOMPARE(w.undoStack().count(), 1);
        const QString totalAfter = w.statsPanel().figureText(0) + w.statsPanel().figureText(1);
        w.undoStack().undo();
        QVERIFY(StateOf(w.file()) == before);
        QCOMPARE(w.model().rowCount(), int(before.students.size()));
        QCOMPARE(w.statsPanel().figureText(1), ExpectedMean(w.file()));
        w.undoStack().redo();
        QVERIFY(StateOf(w.file()) == after);
        QCOMPARE(w.statsPanel().figureText(0) + w.statsPanel().figureText(1), totalAfter);
    }

    void removingAsksOnce()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        w.view().selectRow(0);
        int asked = 0;
        // The question is answered No: nothing is removed.
        QTimer::singleShot(0, this, [&] {
            ++asked;
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            box->button(QMessageBox::No)->click();
        });
        w.action(tallyfen::design::Command::RemoveStudents)->trigger();
        QCOMPARE(asked, 1);
        QCOMPARE(w.file().students().size(), std::size_t(3));
        QTimer::singleShot(0, this, [&] {
            ++asked;
            qobject_cast<QMessageBox *>(QApplication::activeModalWidget())
                ->button(QMessageBox::Yes)
                ->click();
        });
        w.action(tallyfen::design::Command::RemoveStudents)->trigger();
        QCOMPARE(asked, 2);
        QCOMPARE(w.file().students().size(), std::size_t(2));
    }

    void sheetAndRowStayInStep()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        scorvane::Form1 &sheet = *w.sheetPane().weighted();
        const int midterm = ColumnOf(w, "期中考");
        const int total = ColumnOf(w, "學期總分");

        // Row to sheet: the selected student's texts and results.
        Select(w, 1, midterm);
        QCOMPARE(sheet.Text1[4]->Text(), QStringLiteral("45"));
        QCOMPARE(WithoutSignSlot(sheet.Text1[6]->Text()), Cell(w, 1, total));
        TypeKeys(QStringLiteral("77"));
        QCOMPARE(sheet.Text1[4]->Text(), QStringLiteral("77"));
        QCOMPARE(WithoutSignSlot(sheet.Text1[6]->Text()), Cell(w, 1, total));
        Key(Qt::Key_Return); // on to the third student
        QCOMPARE(sheet.Text1[4]->Text(), QStringLiteral("88"));

        // Sheet to row: typing into a score field, then a pick.
        testing::Type(sheet.Text1[5], QStringLiteral("61"));
        QApplication::processEvents();
        QCOMPARE(Cell(w, 2, ColumnOf(w, "期末考")), QStringLiteral("61"));
        QCOMPARE(Cell(w, 2, total), WithoutSignSlot(sheet.Text1[6]->Text()));
        QCOMPARE(w.undoStack().count(), 2); // the roster's run and the sheet's run
        QTest::mouseClick(sheet.Options[4][0], Qt::LeftButton);
        QApplication::processEvents();
        QCOMPARE(Cell(w, 2, midterm), sheet.Options[4][0]->Caption());
        QCOMPARE(Cell(w, 2, total), WithoutSignSlot(sheet.Text1[6]->Text()));
        // Undo brings the sheet back with the row.
        w.undoStack().undo();
        QCOMPARE(sheet.Text1[4]->Text(), QStringLiteral("88"));
    }

    void quickSheetTicksAndPercentagesInStep()
    {
        MainWindow &w = Open(SheetKind::Quick, QuickClass());
        quillmark::Form1 &sheet = *w.sheetPane().quick();
        QVERIFY(!sheet.Command2->isVisible()); // the sheet's own close button would quit
        const int hw1 = ColumnOf(w, "平時作業1");
        const int total = ColumnOf(w, "總成績");
        Select(w, 0, hw1);
        // A tick in the roster is the sheet's tick.
        QVERIFY(w.proxy().setData(w.proxy().index(0, hw1), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(sheet.Check1[0]->Value(), 0);
        // Percentages typed into the sheet's boxes are the class's: every row recomputes.
        testing::Type(sheet.Combo1->lineEdit(), QStringLiteral("40%"));
        testing::Type(sheet.Combo2->lineEdit(), QStringLiteral("30%"));
        testing::Type(sheet.Combo3->lineEdit(), QStringLiteral("30%"));
        QApplication::processEvents();
        QCOMPARE(w.file().settings()[0], QStringLiteral("40%"));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(Cell(w, row, total), ExpectedTotal(w.file(), IdAt(w, row)));
            QVERIFY(Cell(w, row, total) != QStringLiteral("0"));
        }
        QCOMPARE(WithoutSignSlot(sheet.Text8->Text()), Cell(w, 0, total));
    }

    void settingsChangeRecomputesEveryRow_data()
    {
        QTest::addColumn<bool>("inSheet");
        QTest::newRow("a weight typed into the sheet") << true;
        QTest::newRow("a weight set in the class settings") << false;
    }

    void settingsChangeRecomputesEveryRow()
    {
        QFETCH(bool, inSheet);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int total = ColumnOf(w, "學期總分");
        std::vector<QString> before;
        for (int row = 0; row < 3; ++row)
            before.push_back(Cell(w, row, total));
        Select(w, 0, 0);
        if (inSheet) {
            testing::Type(w.sheetPane().weighted()->Text3[5], QStringLiteral("60"));
            QApplication::processEvents();
        } else {
            std::vector<QString> settings = w.file().settings();
            settings[5] = QStringLiteral("60");
            QString error;
            QVERIFY(w.applySettings(w.file().info(), settings, &error));
            QCOMPARE(w.sheetPane().weighted()->Text3[5]->Text(), QStringLiteral("60"));
        }
        QCOMPARE(w.file().settings()[5], QStringLiteral("60"));
        QCOMPARE(w.undoStack().count(), 1);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(Cell(w, row, total), ExpectedTotal(w.file(), IdAt(w, row)));
            QVERIFY(Cell(w, row, total) != before[row]);
        }
        QCOMPARE(w.statsPanel().figureText(1), ExpectedMean(w.file()));
    }

    void sortAndFind_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("nothing to find: everyone")
            << "" << QStringList{"王小明", "李小華", "陳大文"};
        QTest::newRow("part of a name") << "小" << QStringList{"王小明", "李小華"};
        QTest::newRow("a seat, exactly") << "3" << QStringList{"陳大文"};
        QTest::newRow("part of a number") << "5002" << QStringList{"李小華"};
        QTest::newRow("a full-width number") << "１１５００１" << QStringList{"王小明"};
        QTest::newRow("no one") << "張" << QStringList{};
    }

    void sortAndFind()
    {
        QFETCH(QString, find);
        QFETCH(QStringList, names);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int name = ColumnOf(w, "姓名");
        w.action(tallyfen::design::Command::Find)->trigger();
        QCOMPARE(QApplication::focusWidget(), &w.findBox());
        TypeKeys(find);
        QStringList shown;
        for (int row = 0; row < w.proxy().rowCount(); ++row)
            shown << Cell(w, row, name);
        QCOMPARE(shown, names);

        // Sorting by the total, highest first, over the rows found.
        const int total = ColumnOf(w, "學期總分");
        w.view().sortByColumn(total, Qt::DescendingOrder);
        for (int row = 1; row < w.proxy().rowCount(); ++row)
            QVERIFY(Cell(w, row - 1, total).toDouble() >= Cell(w, row, total).toDouble());
    }

    void sortBySeatIsNumeric()
    {
        std::vector<Student> students = WeightedClass();
        students[0].seat = 10;
        MainWindow &w = Open(SheetKind::Weighted, students);
        w.view().sortByColumn(ColumnOf(w, "座號"), Qt::AscendingOrder);
        QCOMPARE(Cell(w, 0, 0), QStringLiteral("2"));
        QCOMPARE(Cell(w, 2, 0), QStringLiteral("10"));
        // Typing into a sorted roster keeps the row where it is, and edits that student.
        const StudentId id = IdAt(w, 0);
        Select(w, 0, 0);
        TypeKeys(QStringLiteral("20"));
        Key(Qt::Key_Return);
        QCOMPARE(w.file().student(id)->seat, 20);
        QCOMPARE(IdAt(w, 0), id);
    }

    void sortReachesStudentsNotYetFetched()
    {
        // More students than the view is handed at first; the best total is the last one.
        std::vector<Student> students;
        const int n = 3 * RosterModel::FetchBlock + 10;
        for (int i = 0; i < n; ++i)
            students.push_back(Make(i + 1, "", "", {"50", "50", "50", "50", "50", "50"}));
        students.back().name = QStringLiteral("最後一位");
        students.back().fields.assign(6, QStringLiteral("99"));
        MainWindow &w = Open(SheetKind::Weighted, students, false);
        QVERIFY(w.model().canFetchMore({}));
        w.view().sortByColumn(ColumnOf(w, "學期總分"), Qt::DescendingOrder);
        QCOMPARE(w.proxy().rowCount(), n);
        QCOMPARE(Cell(w, 0, ColumnOf(w, "姓名")), QStringLiteral("最後一位"));
    }

    void findReachesStudentsNotYetFetched()
    {
        std::vector<Student> students;
        const int n = 3 * RosterModel::FetchBlock + 10;
        for (int i = 0; i < n; ++i)
            students.push_back(Make(i + 1, "", "", {"50", "50", "50", "50", "50", "50"}));
        students.back().name = QStringLiteral("最後一位");
        MainWindow &w = Open(SheetKind::Weighted, students, false);
        QVERIFY(w.model().canFetchMore({}));
        w.findBox().setText(QStringLiteral("最後"));
        QCOMPARE(w.proxy().rowCount(), 1);
        QCOMPARE(Cell(w, 0, ColumnOf(w, "姓名")), QStringLiteral("最後一位"));
    }

    void statisticsCountStudentsNotYetFetched()
    {
        std::vector<Student> students;
        const int n = RosterModel::FetchBlock + 10;
        for (int i = 0; i < n; ++i)
            students.push_back(Make(i + 1, "", "", {"50", "50", "50", "50", "50", "50"}));
        MainWindow &w = Open(SheetKind::Weighted, students, false);
        const int highest = FigureRow(tallyfen::design::Figure::Highest);
        const int below = FigureRow(tallyfen::design::Figure::BelowPass);
        QCOMPARE(w.statsPanel().figureText(below), QString::number(n));
        // A score list for the last student, whom the view has not fetched.
        const QString csv = m_dir.filePath(QStringLiteral("last.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("座號,作業1,作業2,作業3,作業4,期中考,期末考\n" + QByteArray::number(n) +
                ",100,100,100,100,100,100\n");
        f.close();
        QString summary, error;
        QVERIFY2(w.importFile(csv, &summary, &error), qPrintable(error));
        QVERIFY(w.model().canFetchMore({}));
        QCOMPARE(w.statsPanel().figureText(highest), QStringLiteral("100"));
        QCOMPARE(w.statsPanel().figureText(below), QString::number(n - 1));
        QCOMPARE(w.statsPanel().figureText(FigureRow(tallyfen::design::Figure::Mean)),
                 ExpectedMean(w.file()));
    }

    void reportCardsPrintOnePagePerStudent_data()
    {
        QTest::addColumn<bool>("selectedOnly");
        QTest::addColumn<int>("pages");
        QTest::newRow("all students") << false << 3;
        QTest::newRow("the two selected") << true << 2;
    }

    void reportCardsPrintOnePagePerStudent()
    {
        QFETCH(bool, selectedOnly);
        QFETCH(int, pages);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        w.view().selectRow(0);
        w.view().selectionModel()->select(w.proxy().index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QString pdf = m_dir.filePath(QStringLiteral("cards.pdf"));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            QString error;
            QVERIFY2(w.paintReportCards(&printer, selectedOnly, &error), qPrintable(error));
        }
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished());
        QCOMPARE(info.exitCode(), 0);
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        QCOMPARE(m.captured(1).toInt(), pages);
    }

    void badFileGivesClearMessage_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("a missing file") << QByteArray();
        QTest::newRow("a file that is no class file") << QByteArray("座號,姓名\n1,王\n");
    }

    void badFileGivesClearMessage()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(QStringLiteral("bad.tallyfen"));
        QFile::remove(path);
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QString error;
        QVERIFY(!MainWindow::Open(path, &error));
        QVERIFY2(error.contains(QStringLiteral("bad.tallyfen")), qPrintable(error));
        // Nothing is made or changed where nothing was.
        QCOMPARE(QFile::exists(path), !content.isEmpty());
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
