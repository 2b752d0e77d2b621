// SPDX-License-Identifier: MIT
// The class book's window driven offscreen the way a teacher drives it: keys into the roster's
// cells, a pasted block, clicks and keys in the docked sheet, the menu's commands; checked
// against what the file holds and against the sheets' own results for the same texts.

#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/report.h"
#include "classbook/results.h"
#include "classbook/spreadsheet.h"
#include "classbook/stats.h"
#include "quillmark/form1.h"
#include "scorvane/form1.h"
#include "sheet.h"
#include "tallyfen/allclasses.h"
#include "tallyfen/design.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"
#include "tallyfen/sheetpane.h"
#include "tallyfen/statspanel.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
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

// A key sequence pressed where the focus is, as the keyboard sends it.
void Keys(const char *sequence)
{
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QString::fromLatin1(sequence)));
}

// Runs act on the next modal window to open (other than the one open now), then closes it with
// Escape; returns what act returned, or an empty text when none opened in time.
template <class Act> void OnNextModal(QObject *context, QString *seen, Act act)
{
    QWidget *before = QApplication::activeModalWidget();
    auto *timer = new QTimer(context);
    timer->setInterval(20);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, context, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        if ((!modal || modal == before) && ++*tries < 150)
            return;
        timer->stop();
        timer->deleteLater();
        if (!modal || modal == before)
            return;
        *seen = act(modal);
        QTest::keyClick(modal, Qt::Key_Escape);
        if (QApplication::activeModalWidget() == modal)
            modal->close();
    });
    timer->start();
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

    // The comment opens a multi-line editor at the first key: Shift+Enter is a new line,
    // Enter commits and moves down, and the typing is one undo step.
    void commentEditorEnterShiftEnterUndo()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int comment = ColumnOf(w, "導師評語");
        QVERIFY(comment > ColumnOf(w, "學期總分"));
        const StudentId id = IdAt(w, 0);
        Select(w, 0, comment);
        TypeKeys(QStringLiteral("上課認真"));
        QVERIFY(qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()));
        QCOMPARE(w.file().student(id)->comment, QStringLiteral("上課認真"));
        Key(Qt::Key_Return, Qt::ShiftModifier);
        TypeKeys(QStringLiteral("作業整齊"));
        Key(Qt::Key_Return);
        QCOMPARE(w.file().student(id)->comment, QStringLiteral("上課認真\n作業整齊"));
        QCOMPARE(Cell(w, 0, comment), QStringLiteral("上課認真\n作業整齊"));
        QCOMPARE(w.view().currentIndex().row(), 1);
        QVERIFY(!qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()));
        w.undoStack().undo();
        QCOMPARE(w.file().student(id)->comment, QString());
        QCOMPARE(Cell(w, 0, comment), QString());
        w.undoStack().redo();
        QCOMPARE(w.file().student(id)->comment, QStringLiteral("上課認真\n作業整齊"));
    }

    // The phrase list is kept with the school's details from 班級設定; a phrase chosen from
    // its menu (by its digit) goes to the end of the current student's comment, one step.
    void phraseListInsertsIntoTheComment()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const SchoolDetails school{QStringLiteral("示範國中"), QStringLiteral("林老師"),
                                   DateStyle::Western};
        const std::vector<QString> phrases = {QStringLiteral("學習認真。"),
                                              QStringLiteral("熱心服務。")};
        QString error;
        QVERIFY2(w.applySchool(school, phrases, &error), qPrintable(error));
        QCOMPARE(w.file().phrases(), phrases);
        QCOMPARE(w.file().school(), school);
        const int comment = ColumnOf(w, "導師評語");
        const StudentId id = IdAt(w, 1);
        Select(w, 1, comment);
        TypeKeys(QStringLiteral("很好，"));
        Key(Qt::Key_Return);
        Select(w, 1, comment);
        bool shown = false;
        QTimer::singleShot(0, this, [&shown] {
            QWidget *menu = QApplication::activePopupWidget();
            shown = menu != nullptr;
            if (menu)
                QTest::keyClick(menu, Qt::Key_2);
        });
        w.action(tallyfen::design::Command::InsertPhrase)->trigger();
        QVERIFY(shown);
        QCOMPARE(w.file().student(id)->comment, QStringLiteral("很好，熱心服務。"));
        w.undoStack().undo();
        QCOMPARE(w.file().student(id)->comment, QStringLiteral("很好，"));
        w.undoStack().undo();
        w.undoStack().undo();
        QCOMPARE(w.file().phrases(), std::vector<QString>());
        QCOMPARE(w.file().school(), SchoolDetails());
        // With no phrases there is no menu, and the status bar says where they are made.
        w.action(tallyfen::design::Command::InsertPhrase)->trigger();
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(w.statusBar()->currentMessage().contains(QStringLiteral("班級設定")));
    }

    // 編輯 › 複製欄位: the current column of every student in seat order, one a line, whatever
    // order the roster is sorted in; a result as the roster shows it.
    void copyColumnInSeatOrder_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("expected");
        QTest::newRow("an input column")
            << QStringLiteral("期中考") << QStringLiteral("75\n45\n88");
        QTest::newRow("a result column")
            << QStringLiteral("學期總分") << QStringLiteral("78\n49\n91"); // 30 + 22.5 + 25.5, …
    }
    void copyColumnInSeatOrder()
    {
        QFETCH(QString, header);
        QFETCH(QString, expected);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        w.view().sortByColumn(ColumnOf(w, "姓名"), Qt::DescendingOrder);
        Select(w, 0, ColumnOf(w, header.toUtf8().constData()));
        w.action(tallyfen::design::Command::CopyColumn)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), expected);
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

    // What a screen reader is told: each cell's row header is its student, a typed cell and its
    // results report their changes, the total is announced once in the status bar, whose
    // message is its name, and the find box says how many match.
    void screenReaderHearsTheStudent()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        // Opened: the focus is on a cell, the first student's first score.
        QCOMPARE(QApplication::focusWidget(), &w.view());
        QCOMPARE(w.view().currentIndex().row(), 0);
        QCOMPARE(w.view().currentIndex().column(), ColumnOf(w, "作業1"));

        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&w.view());
        QVERIFY(table && table->tableInterface());
        const int final = ColumnOf(w, "期末考");
        const int total = ColumnOf(w, "學期總分");
        for (int row = 0; row < 3; ++row) {
            QAccessibleInterface *cell = table->tableInterface()->cellAt(row, final);
            QVERIFY(cell && cell->tableCellInterface());
            const QList<QAccessibleInterface *> headers =
                cell->tableCellInterface()->rowHeaderCells();
            QCOMPARE(headers.size(), 1);
            const QString said = headers.front()->text(QAccessible::Name);
            // Qt hands out a header cell it does not keep: the cache takes it, to be deleted.
            QAccessible::deleteAccessibleInterface(
                QAccessible::registerAccessibleInterface(headers.front()));
            QCOMPARE(said, QStringLiteral("%1 號 %2").arg(row + 1).arg(WeightedClass()[row].name));
        }
        // 李小華 (49, failing) gets a final of 100: the total's 不及格 is taken away, and the
        // new total is announced in the status bar. (The change events themselves travel only
        // on a real accessibility bus: tests/atspi_tallyfen.sh hears them.)
        Select(w, 1, final);
        QCOMPARE(table->tableInterface()->cellAt(1, total)->text(QAccessible::Description),
                 QStringLiteral("不及格"));
        TypeKeys(QStringLiteral("100"));
        const QString newTotal = Cell(w, 1, total);
        QVERIFY(
            table->tableInterface()->cellAt(1, total)->text(QAccessible::Description).isEmpty());
        const QString announced = QStringLiteral("李小華 的學期總分：%1").arg(newTotal);
        QCOMPARE(w.statusBar()->currentMessage(), announced);
        QCOMPARE(w.statusBar()->accessibleName(), announced);
        // Moving to another student announces nothing until its total changes.
        Key(Qt::Key_Return);
        QCOMPARE(w.statusBar()->currentMessage(), announced);
        TypeKeys(QStringLiteral("9"));
        QCOMPARE(w.statusBar()->currentMessage(),
                 QStringLiteral("陳大文 的學期總分：%1").arg(Cell(w, 2, total)));
        Key(Qt::Key_Return);
        // A refusal is heard through the status bar's name.
        Select(w, 0, total);
        Key(Qt::Key_Delete);
        QVERIFY(w.statusBar()->accessibleName().contains(QStringLiteral("計算結果")));
        // The docked sheet's computed fields are read-only, to the teacher and to the reader.
        QCOMPARE(w.sheetPane().computedFields().size(), std::size_t(9));
        for (runtime::TextField *computed : w.sheetPane().computedFields()) {
            QAccessibleInterface *field = QAccessible::queryAccessibleInterface(computed);
            QVERIFY(field && field->state().readOnly);
        }
        // The find box says how many students it keeps.
        w.findBox().setFocus();
        TypeKeys(QStringLiteral("小"));
        QCOMPARE(w.findBox().accessibleDescription(), QStringLiteral("符合 2 位學生"));
        QCOMPARE(w.statusBar()->accessibleName(), QStringLiteral("符合 2 位學生"));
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
        // Named as the teacher sees the student and the column.
        QVERIFY2(error.endsWith(QStringLiteral("：2 號 李小華，「座號」：座號須為 1 以上的整數，"
                                               "不能是「座位」")),
                 qPrintable(error));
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
        QVERIFY2(error.startsWith(QStringLiteral("2 號 ")) && error.contains(shown),
                 qPrintable(error));
        QVERIFY(!error.contains(QChar(0x1B)) && !error.contains(QChar(0x202E)));
        QVERIFY(StateOf(w.file()) == before);
        QCOMPARE(w.undoStack().count(), 0);
    }

    // What a paste leaves out is said in numbers; a text too long for a cell is refused and
    // said, in the roster and in a cell's editor, never cut.
    void pasteNeverDropsSilently()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int final = ColumnOf(w, "期末考");
        Select(w, 0, final);
        QString block;
        for (int i = 0; i < 100000; ++i)
            block += QStringLiteral("9%1\t1\t\n").arg(i % 10);
        QApplication::clipboard()->setText(block);
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Cell(w, 2, final), QStringLiteral("92"));
        QCOMPARE(w.statusBar()->currentMessage(),
                 QStringLiteral("貼上 3 列；另有 99,997 列超出名單，未貼上；另有 3 格是計算結果或"
                                "超出最後一欄，未貼上"));

        const State before = StateOf(w.file());
        const QString huge(5000000, u'名');
        QApplication::clipboard()->setText(huge);
        Select(w, 0, ColumnOf(w, "姓名"));
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.statusBar()->currentMessage(),
                 QStringLiteral("1 號 王小明，「姓名」：貼上的文字有 5,000,000 個字元，一格最多 "
                                "1,000 個，未貼上"));
        QVERIFY(StateOf(w.file()) == before);
        Key(Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("王小明"));
        QCOMPARE(w.statusBar()->currentMessage(),
                 QStringLiteral("1 號 王小明，「姓名」：貼上的文字有 5,000,000 個字元，一格最多 "
                                "1,000 個，未貼上"));
        editor->setText(QString(MaxTextLength, u'x'));
        TypeKeys(QStringLiteral("y"));
        QCOMPARE(editor->text().size(), MaxTextLength);
        QCOMPARE(w.statusBar()->currentMessage(),
                 QStringLiteral("1 號 王小明，「姓名」：一格最多 1,000 個字元"));
        Key(Qt::Key_Escape);
        QVERIFY(StateOf(w.file()) == before);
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

    // A quick class as an import leaves it: final 90, midterm 70, no homework, every box
    // unticked; percentages 40/30/30.
    MainWindow &OpenImportedQuick()
    {
        Student s = Make(1, "", "林一", {"90", "70"});
        s.fields.resize(12);
        s.ticks.assign(10, false);
        Student t = s;
        t.seat = 2;
        t.name = QStringLiteral("林二");
        MainWindow &w = Open(SheetKind::Quick, {s, t});
        Batch percent;
        percent.settings = {{0, "40"}, {1, "30"}, {2, "30"}};
        QString error;
        if (!w.file().apply(percent, nullptr, &error))
            qFatal("%s", qPrintable(error));
        return w;
    }

    void homeworkTypedOrPastedCounts_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::newRow("typed") << false;
        QTest::newRow("pasted") << true;
    }

    // 90, 70, homework 80 and 60 at 40/30/30: 78, as the quick sheet gives; the score ticks
    // its box in the same step, and undoing the step takes both back.
    void homeworkTypedOrPastedCounts()
    {
        QFETCH(bool, paste);
        MainWindow &w = OpenImportedQuick();
        const State before = StateOf(w.file());
        const int hw1 = ColumnOf(w, "平時作業1");
        const int total = ColumnOf(w, "總成績");
        Select(w, 0, hw1);
        if (paste) {
            QApplication::clipboard()->setText(QStringLiteral("80\t60\r\n"));
            Key(Qt::Key_V, Qt::ControlModifier);
        } else {
            TypeKeys(QStringLiteral("80"));
            Key(Qt::Key_Return);
            Select(w, 0, hw1 + 1);
            TypeKeys(QStringLiteral("60"));
            Key(Qt::Key_Return);
        }
        QCOMPARE(Cell(w, 0, total), QStringLiteral("78"));
        QCOMPARE(Cell(w, 0, total), ExpectedTotal(w.file(), IdAt(w, 0)));
        QCOMPARE(w.proxy().index(0, hw1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(w.proxy().index(0, hw1 + 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(w.undoStack().count(), paste ? 1 : 2);
        // Redone, a typing run gives back its tick too.
        w.undoStack().undo();
        w.undoStack().redo();
        QCOMPARE(Cell(w, 0, total), QStringLiteral("78"));
        // The teacher's own untick leaves the score where it is, out of the total.
        QVERIFY(w.proxy().setData(w.proxy().index(0, hw1 + 1), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(Cell(w, 0, hw1 + 1), QStringLiteral("60"));
        QCOMPARE(Cell(w, 0, total), QStringLiteral("81"));
        while (w.undoStack().canUndo())
            w.undoStack().undo();
        QVERIFY(StateOf(w.file()) == before);
    }

    // Space on a block ticks every box of it, or unticks them all when all are ticked; one
    // step each.
    void spaceTicksABlock()
    {
        MainWindow &w = OpenImportedQuick();
        const int hw1 = ColumnOf(w, "平時作業1");
        QVERIFY(w.proxy().setData(w.proxy().index(1, hw1), Qt::Checked, Qt::CheckStateRole));
        Select(w, 0, hw1 - 1);
        // The block reaches into the midterm column, which has no box.
        w.view().selectionModel()->select(
            QItemSelection(w.proxy().index(0, hw1 - 1), w.proxy().index(1, hw1 + 2)),
            QItemSelectionModel::ClearAndSelect);
        const auto ticks = [&] {
            int n = 0;
            for (const Student &s : w.file().students())
                n += int(std::count(s.ticks.begin(), s.ticks.end(), true));
            return n;
        };
        Key(Qt::Key_Space);
        QCOMPARE(ticks(), 6);
        QCOMPARE(w.undoStack().count(), 2);
        Key(Qt::Key_Space);
        QCOMPARE(ticks(), 0);
        QCOMPARE(w.undoStack().count(), 3);
        w.undoStack().undo();
        QCOMPARE(ticks(), 6);
        w.undoStack().undo();
        QCOMPARE(ticks(), 1);
        QCOMPARE(QApplication::focusWidget(), &w.view()); // no editor was opened
    }

    // A new quick class needs its percentages: OK waits for three numbers, and the class
    // computes with them.
    void newQuickClassAsksForPercentages()
    {
        const QString path = m_dir.filePath(QStringLiteral("asked.tallyfen"));
        bool waitedForPercent = false, readyWithPercent = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                files->selectFile(path);
                // selectFile leaves the name alone while its box has the focus: typed instead.
                if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                dialog->findChild<QComboBox *>()->setCurrentIndex(1);
                QPushButton *ok =
                    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
                waitedForPercent = !ok->isEnabled();
                const char *percent[] = {"40", "30%", "30"};
                int k = 0;
                for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
                    if (edit->accessibleName().endsWith(QStringLiteral("百分比")))
                        edit->setText(QString::fromLatin1(percent[k++]));
                readyWithPercent = ok->isEnabled();
                QTest::mouseClick(ok, Qt::LeftButton);
            }
        });
        poll.start(50);
        std::unique_ptr<MainWindow> made(
            qobject_cast<MainWindow *>(tallyfen::NewClassWindow(nullptr)));
        poll.stop();
        QVERIFY(made);
        QVERIFY(waitedForPercent);
        QVERIFY(readyWithPercent);
        QCOMPARE(made->file().settings(), (std::vector<QString>{"40", "30%", "30"}));
    }

    // 匯入 shows the plan first; a conflict offers to mark the student keeping the seat 轉出,
    // the plan is shown again, and confirming applies it all as one step. The student 轉出
    // keeps every score, greyed, out of the figures.
    void importPreviewMarksTransferredInOneStep()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const State before = StateOf(w.file());
        const QString csv = m_dir.filePath(QStringLiteral("office.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("座號,學號,姓名,作業1,作業2,作業3,作業4,期中考,期末考\n"
                "2,115099,王新生,100,100,100,100,100,100\n");
        f.close();

        QStringList seen; // each dialog's text, then the button pressed
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen << box->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("將 2 號 李小華 標為轉出") ||
                    b->text() == QStringLiteral("匯入")) {
                    seen << b->text();
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            box->reject();
        });
        poll.start(50);
        w.importWithPreview(csv);
        poll.stop();
        QCOMPARE(seen.size(), 4);
        QVERIFY2(seen[0].contains(
                     QStringLiteral("第 2 號：班上是 李小華（115002），檔案是 王新生（115099）")),
                 qPrintable(seen[0]));
        QCOMPARE(seen[2], QStringLiteral("新增 1 位、更新 0 位、換座號 0 位，0 位不變。\n"
                                         "標為轉出：2 號 李小華"));
        QCOMPARE(w.undoStack().count(), 1);
        QCOMPARE(w.file().students().size(), std::size_t(4));

        // 李小華 stays with every score, greyed, last, out of the figures, also in a sort.
        const int name = ColumnOf(w, "姓名");
        QCOMPARE(Cell(w, 3, name), QStringLiteral("李小華"));
        w.view().sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(Cell(w, 3, name), QStringLiteral("李小華"));
        QCOMPARE(Cell(w, 3, ColumnOf(w, "期末考")), QStringLiteral("50"));
        QCOMPARE(w.proxy().index(3, name).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("轉出"));
        QCOMPARE(w.statsPanel().enteredText(), QStringLiteral("已輸入 3／3 位"));
        QCOMPARE(w.statsPanel().figureText(FigureRow(tallyfen::design::Figure::BelowPass)),
                 QStringLiteral("0"));

        // 轉出 is undone by the menu's command too, as a step of its own.
        QString error;
        QVERIFY2(w.transferStudents({IdAt(w, 3)}, &error), qPrintable(error));
        QCOMPARE(w.statsPanel().enteredText(), QStringLiteral("已輸入 4／4 位"));
        w.undoStack().undo();
        QCOMPARE(w.statsPanel().enteredText(), QStringLiteral("已輸入 3／3 位"));

        // One undo takes back the new student and the 轉出 together.
        w.undoStack().undo();
        QVERIFY(StateOf(w.file()) == before);
        QCOMPARE(w.statsPanel().enteredText(), QStringLiteral("已輸入 3／3 位"));
        QCOMPARE(w.statsPanel().figureText(FigureRow(tallyfen::design::Figure::BelowPass)),
                 QStringLiteral("1"));
    }

    // Only students with a score entered count, and the panel says how many; a screen reader
    // hears each figure with its value.
    void statisticsCountWhatWasEntered_data()
    {
        QTest::addColumn<int>("entered");
        QTest::addColumn<QString>("mean");
        QTest::newRow("an empty class, straight after an import") << 0 << "—";
        QTest::newRow("a class partly entered") << 1 << "78.00";
        // (78 + 49 + 91) / 3
        QTest::newRow("a full class") << 3 << "72.67";
    }

    void statisticsCountWhatWasEntered()
    {
        QFETCH(int, entered);
        QFETCH(QString, mean);
        std::vector<Student> students = WeightedClass();
        for (int i = entered; i < 3; ++i)
            std::fill(students[i].fields.begin(), students[i].fields.end(), QString());
        MainWindow &w = Open(SheetKind::Weighted, students);
        QCOMPARE(w.statsPanel().enteredText(), QStringLiteral("已輸入 %1／3 位").arg(entered));
        const int row = FigureRow(tallyfen::design::Figure::Mean);
        QCOMPARE(w.statsPanel().figureText(row), mean);
        QCOMPARE(w.statsPanel().figureText(FigureRow(tallyfen::design::Figure::BelowPass)),
                 entered == 3 ? QStringLiteral("1") : QStringLiteral("0"));
        const auto labels = w.statsPanel().findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) {
            return l->accessibleName() == QStringLiteral("平均 ") + mean;
        }));
    }

    // The longest name a cell holds never widens the window: the sheet's caption is cut, its
    // whole text in the tooltip, and the window shrinks to a laptop's screen.
    void longNameNeverWidensTheWindow()
    {
        std::vector<Student> students = WeightedClass();
        students[0].name = QString(MaxTextLength, u'名');
        MainWindow &w = Open(SheetKind::Weighted, students);
        Select(w, 0, ColumnOf(w, "期末考"));
        QApplication::processEvents();
        const tallyfen::ElidedLabel &caption = w.sheetPane().caption();
        QCOMPARE(caption.fullText(), QStringLiteral("1 115001 ") + students[0].name);
        QCOMPARE(caption.toolTip(), caption.fullText());
        QVERIFY(caption.text().endsWith(u'…'));
        QVERIFY2(w.minimumSizeHint().width() < 1600,
                 qPrintable(QString::number(w.minimumSizeHint().width())));
        w.resize(1200, 800);
        QApplication::processEvents();
        QVERIFY2(w.width() <= 1200, qPrintable(QString::number(w.width())));
        QVERIFY(caption.width() < 1200);
    }

    void scoreOutOfRangeIsMarked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mark"); // tooltip and accessible description; empty: none
        QTest::addColumn<QString>("status");
        QTest::newRow("a typo above 100") << "555"
                                          << "555 超過 100"
                                          << "；1 格分數超出 0 到 100";
        QTest::newRow("below 0") << "-5"
                                 << "-5 低於 0"
                                 << "；1 格分數超出 0 到 100";
        QTest::newRow("a word") << "缺考"
                                << "缺考 不是分數，以 0 計"
                                << "；1 格文字以 0 計";
        QTest::newRow("letters") << "abc"
                                 << "abc 不是分數，以 0 計"
                                 << "；1 格文字以 0 計";
        QTest::newRow("a score in range") << "100"
                                          << ""
                                          << "";
    }

    // A score that looks like a typo is marked and counted, never refused: the sheet computes
    // with it as it is.
    void scoreOutOfRangeIsMarked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, mark);
        QFETCH(QString, status);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int final = ColumnOf(w, "期末考");
        Select(w, 0, final);
        TypeKeys(typed);
        Key(Qt::Key_Return);
        const QModelIndex cell = w.proxy().index(0, final);
        QCOMPARE(cell.data().toString(), typed);
        QCOMPARE(Cell(w, 0, ColumnOf(w, "學期總分")), ExpectedTotal(w.file(), IdAt(w, 0)));
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), mark);
        QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), mark);
        QCOMPARE(cell.data(Qt::BackgroundRole).isValid(), !mark.isEmpty());
        // After the total's announcement or the count, whichever the status bar says now.
        QCOMPARE(w.statusBar()->currentMessage().section(u'；', 1), status.mid(1));
    }

    // Weights that do not add up to 100% are said in the status bar, and nothing is refused.
    void weightsNotAddingUpAreMarked()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("共 3 位學生"));
        std::vector<QString> settings = w.file().settings();
        settings[5] = QStringLiteral("20%");
        QString error;
        QVERIFY2(w.applySettings(w.file().info(), settings, &error), qPrintable(error));
        QCOMPARE(w.statusBar()->currentMessage().section(u'；', 1),
                 QStringLiteral("百分比合計 90%，不是 100%"));

        // 班級設定 marks the sum while it is typed.
        QStringList sums;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QLabel *sum = nullptr;
            for (QLabel *l : dialog->findChildren<QLabel *>())
                if (l->accessibleName() == QStringLiteral("百分比合計"))
                    sum = l;
            sums << (sum ? sum->text() : QStringLiteral("none"));
            for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
                if (edit->accessibleName() == QStringLiteral("期末考百分比"))
                    edit->setText(QStringLiteral("30"));
            sums << (sum ? sum->text() : QStringLiteral("none"));
            dialog->reject();
        });
        poll.start(50);
        w.action(tallyfen::design::Command::ClassSettings)->trigger();
        poll.stop();
        QCOMPARE(sums, (QStringList{"百分比合計 90%，不是 100%", ""}));
    }

    void termReadsNaturally_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title"); // the class's title, on report cards too
        QTest::newRow("上") << "115"
                            << "上"
                            << "301"
                            << "115 學年度上學期 301 班";
        QTest::newRow("1 reads as 上") << "115"
                                       << "1"
                                       << "301"
                                       << "115 學年度上學期 301 班";
        QTest::newRow("下 without a name") << "115"
                                           << "下"
                                           << ""
                                           << "115 學年度下學期";
        QTest::newRow("2 without a year") << ""
                                          << "2"
                                          << "301"
                                          << "下學期 301 班";
        QTest::newRow("a term written out") << "115"
                                            << "暑期學期"
                                            << ""
                                            << "115 學年度暑期學期";
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << ""
                                        << "";
    }

    // The window's caption shows the title, and no stray separator when there is none.
    void termReadsNaturally()
    {
        QFETCH(QString, year);
        QFETCH(QString, term);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(ClassTitle(ClassInfo{name, year, term, SheetKind::Weighted}), title);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        ClassInfo info{name, year, term, SheetKind::Weighted};
        QString error;
        QVERIFY2(w.applySettings(info, w.file().settings(), &error), qPrintable(error));
        const QString file = QFileInfo(w.file().path()).fileName();
        QCOMPARE(w.windowTitle(), title.isEmpty() ? file + QStringLiteral(" — 班級成績簿")
                                                  : title + " — " + file + " — 班級成績簿");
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

    // A large class's results, marks and figures are worked out on every core at once, and so
    // is a find; each row must hold what the sheet's recomputation gives its student alone, the
    // figures must be those of the totals' texts counted afresh, and the find must keep the rows
    // it finds one at a time. So must a roster that many students join in one step (an
    // import), or leave and join again (its undo and redo), block by block.
    void everyCoreGivesWhatOneStudentAtATimeGives_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("students");
        // 0 none; 1 joined; 2 left here and there, back again; 3 every one's score changed
        QTest::addColumn<int>("change");
        QTest::newRow("weighted, fewer than one thread's share")
            << int(SheetKind::Weighted) << 40 << 0;
        QTest::newRow("weighted, on several threads") << int(SheetKind::Weighted) << 3001 << 0;
        QTest::newRow("quick, on several threads") << int(SheetKind::Quick) << 3001 << 0;
        QTest::newRow("weighted, all but seven joining the open roster in one step")
            << int(SheetKind::Weighted) << 3001 << 1;
        QTest::newRow("quick, every third and a run of 500 leaving in one step and coming back")
            << int(SheetKind::Quick) << 3001 << 2;
        QTest::newRow("weighted, a score of each and 轉出 of every seventh changed in one step")
            << int(SheetKind::Weighted) << 3001 << 3;
    }

    void everyCoreGivesWhatOneStudentAtATimeGives()
    {
        QFETCH(int, kind);
        QFETCH(int, students);
        QFETCH(int, change);
        const SheetKind sheet = SheetKind(kind);
        const QStringList texts{"85",    "８５", " 59.5", "",     "abc",  "120", "-3",
                                "1e400", "\t9",  ".5",    "85分", "　55", "缺"};
        QRandomGenerator g(0x0C0DE5);
        Batch b;
        for (int i = 0; i < students; ++i) {
            Student s;
            s.seat = i + 1;
            s.number = QString::number(1150000 + i);
            s.name = QStringLiteral("學生%1").arg(i);
            for (int f = 0; f < ShapeOf(sheet).fields; ++f)
                s.fields.push_back(g.bounded(3) == 0 ? texts[g.bounded(texts.size())]
                                                     : QString::number(g.bounded(0, 1001) / 10.0));
            for (int t = 0; t < ShapeOf(sheet).ticks; ++t)
                s.ticks.push_back(g.bounded(4) != 0);
            s.transferred = g.bounded(20) == 0;
            b.inserts.push_back(s);
        }
        const QString path = m_dir.filePath(QStringLiteral("class%1.tallyfen").arg(++m_files));
        QString error;
        ClassInfo info{QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("1"), sheet};
        std::vector<QString> settings = DesignSettings(sheet);
        settings[0] = QStringLiteral("１5%");
        auto file = ClassFile::Create(path, info, settings, &error);
        QVERIFY2(file, qPrintable(error));
        Batch joining;
        if (change == 1) {
            joining.inserts.assign(b.inserts.begin() + 7, b.inserts.end());
            b.inserts.resize(7);
        }
        QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
        QUndoStack stack;
        RosterModel model(*file, stack);
        while (model.canFetchMore({}))
            model.fetchMore({}); // the rows leaving are the view's too
        QVERIFY2(file->apply(joining, nullptr, &error), qPrintable(error));
        // Each row as its student alone gives it, the figures counted afresh, the find's rows.
        const auto check = [&] {
            if (change != 0) // every row fetched, and those joining with them
                QCOMPARE(model.rowCount(), model.studentCount());
            std::vector<QString> totals;
            int outOfRange = 0, notNumbers = 0;
            for (int row = 0; row < model.studentCount(); ++row) {
                const Student &s = *file->student(model.idAt(row));
                const std::vector<QString> results = ComputeResults(sheet, file->settings(), s);
                QCOMPARE(model.resultsOf(row), results);
                const bool entered =
                    std::any_of(s.fields.begin(), s.fields.end(),
                                [](const QString &f) { return !f.trimmed().isEmpty(); });
                if (entered && !s.transferred)
                    totals.push_back(TotalOf(sheet, results));
                for (const QString &f : s.fields)
                    if (!RosterModel::ScoreMark(f).isEmpty())
                        ++(NumericTotal(f) ? outOfRange : notNumbers);
            }
            QVERIFY(model.stats() == ComputeClassStats(totals));
            QCOMPARE(model.outOfRange(), outOfRange);
            QCOMPARE(model.notNumbers(), notNumbers);
            tallyfen::RosterFilter filter(model);
            filter.setFindText(QStringLiteral("７"));
            std::vector<int> found;
            for (int row = 0; row < model.studentCount(); ++row)
                if (model.finds(row, QStringLiteral("7"), 7))
                    found.push_back(row);
            QCOMPARE(filter.rowCount(), int(found.size()));
            for (int row = 0; row < filter.rowCount(); ++row)
                QCOMPARE(filter.mapToSource(filter.index(row, 0)).row(), found[std::size_t(row)]);
        };
        if (change == 2) {
            Batch leaving, back;
            for (const Student &s : file->students())
                if (s.seat % 3 == 0 || (s.seat >= 1000 && s.seat < 1500))
                    leaving.removes.push_back(s.id);
            QVERIFY2(file->apply(leaving, &back, &error), qPrintable(error));
            QCOMPARE(model.studentCount(), students - int(leaving.removes.size()));
            check();
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(file->apply(back, nullptr, &error), qPrintable(error));
        }
        if (change == 3) {
            Batch scores;
            for (const Student &s : file->students()) {
                scores.cells.push_back({s.id, FieldColumn(1), texts[std::size_t(s.seat) % 13]});
                if (s.seat % 7 == 0)
                    scores.cells.push_back(
                        {s.id, TransferredColumn(file->shape()),
                         s.transferred ? QStringLiteral("0") : QStringLiteral("1")});
            }
            QVERIFY2(file->apply(scores, nullptr, &error), qPrintable(error));
        }
        QCOMPARE(model.studentCount(), students);
        check();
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

    // The find box's clear button is set up after the window's first paint, before any typing.
    void findBoxHasItsClearButton()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        QTRY_VERIFY(w.findBox().isClearButtonEnabled());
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

    // A school laptop's free area, the taskbar taken off: the window, the roster and the status
    // bar fit it, the sheet scrolls in its dock, and the dock hides, floats and comes back by
    // keys.
    void windowFitsASmallScreen_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("screen");
        QTest::newRow("weighted, 1366×768") << int(SheetKind::Weighted) << QSize(1366, 768);
        QTest::newRow("weighted, 1280×720") << int(SheetKind::Weighted) << QSize(1280, 720);
        QTest::newRow("quick, 1280×720") << int(SheetKind::Quick) << QSize(1280, 720);
    }

    void windowFitsASmallScreen()
    {
        QFETCH(int, kind);
        QFETCH(QSize, screen);
        MainWindow &w = Open(SheetKind(kind),
                             kind == int(SheetKind::Weighted) ? WeightedClass() : QuickClass());
        const QRect free(0, 0, screen.width(), screen.height() - 40); // the taskbar
        const QSize fitted = tallyfen::FitToScreen(
            {tallyfen::design::WindowWidth, tallyfen::design::WindowHeight}, free);
        QVERIFY(fitted.width() <= free.width() && fitted.height() <= free.height() - 30);
        QVERIFY2(w.minimumSizeHint().height() <= fitted.height() &&
                     w.minimumSizeHint().width() <= fitted.width(),
                 qPrintable(QStringLiteral("%1×%2")
                                .arg(w.minimumSizeHint().width())
                                .arg(w.minimumSizeHint().height())));
        QVERIFY(w.minimumHeight() <= fitted.height());
        w.resize(fitted);
        QTRY_COMPARE(w.size(), fitted);
        QCoreApplication::processEvents();
        const auto inside = [&](QWidget *part) {
            const QRect r(part->mapTo(&w, QPoint(0, 0)), part->size());
            return part->isVisible() && w.rect().contains(r);
        };
        QVERIFY(inside(w.statusBar()));
        QVERIFY(inside(&w.view()));
        QVERIFY(inside(w.sheetDock()));
        const int rosterShown = w.view().height();
        QVERIFY2(rosterShown >= 5 * w.view().verticalHeader()->defaultSectionSize(),
                 qPrintable(QString::number(rosterShown)));
        // The sheet keeps its own size and scrolls where the dock is smaller.
        QWidget *sheet = w.sheetPane().sheet();
        const QSize design =
            kind == int(SheetKind::Weighted) ? scorvane::Form1().size() : quillmark::Form1().size();
        QCOMPARE(sheet->size(), design);
        if (sheet->height() > w.sheetPane().scrollArea()->viewport()->height())
            QVERIFY(w.sheetPane().scrollArea()->verticalScrollBar()->isVisible());

        Select(w, 0, ColumnOf(w, "姓名"));
        Keys("F8");
        QTRY_VERIFY(w.sheetDock()->isHidden());
        QVERIFY(!w.action(tallyfen::design::Command::ShowSheet)->isChecked());
        QTRY_VERIFY(w.view().height() > rosterShown);
        QVERIFY(inside(w.statusBar()));
        Keys("F8");
        QTRY_VERIFY(w.sheetDock()->isVisible());
        QVERIFY(w.action(tallyfen::design::Command::ShowSheet)->isChecked());
        Keys("Shift+F8");
        QTRY_VERIFY(w.sheetDock()->isFloating());
        QVERIFY(w.action(tallyfen::design::Command::FloatSheet)->isChecked());
        const QRect screenFree = w.screen()->availableGeometry();
        QTRY_VERIFY2(screenFree.contains(w.sheetDock()->geometry()),
                     qPrintable(QStringLiteral("%1,%2 %3×%4")
                                    .arg(w.sheetDock()->x())
                                    .arg(w.sheetDock()->y())
                                    .arg(w.sheetDock()->width())
                                    .arg(w.sheetDock()->height())));
        w.view().setFocus();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Keys("Shift+F8");
        QTRY_VERIFY(!w.sheetDock()->isFloating());
        QVERIFY(w.sheetDock()->isVisible());
        Keys("F9");
        QTRY_VERIFY(w.statsDock()->isHidden());
        Keys("F9");
        QTRY_VERIFY(w.statsDock()->isVisible());
    }

    void settingsFormScrollsOnASmallScreen()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        QString seen;
        int height = 0;
        OnNextModal(this, &seen, [&](QWidget *dialog) {
            height = dialog->height();
            auto *form = dialog->findChild<QScrollArea *>(QStringLiteral("classForm"));
            return form ? dialog->windowTitle() : QString();
        });
        w.view().setFocus();
        Keys("Ctrl+,");
        QCOMPARE(seen, QStringLiteral("班級設定"));
        QVERIFY(height > 0);
        QVERIFY(height <= w.screen()->availableGeometry().height() *
                              tallyfen::design::DialogScreenShare / 100);
    }

    // The seat, number and name on the left and the results on the right stay in view while
    // a quick class's ten homework columns scroll, and the cursor is never under them.
    void frozenColumnsStayInView()
    {
        MainWindow &w = Open(SheetKind::Quick, QuickClass());
        w.resize(760, 560);
        QTRY_COMPARE(w.width(), 760);
        auto &view = w.view();
        const int name = ColumnOf(w, "姓名");
        const int total = ColumnOf(w, "總成績");
        QVERIFY(name >= 0 && total >= 0);
        Select(w, 1, name);
        QCOMPARE(view.horizontalScrollBar()->value(), 0);
        QVERIFY(view.horizontalScrollBar()->maximum() > 0);
        // Not scrolled: the roster's own left columns show; the results are frozen.
        QVERIFY(!view.frozenLeft()->isVisible());
        QVERIFY(view.frozenRight()->isVisible());
        for (int step = 0; step < total - name - 1; ++step) {
            Key(Qt::Key_Right);
            const QRect cell = view.visualRect(view.currentIndex());
            const int left = view.frozenLeft()->isVisible() ? view.frozenLeft()->width() : 0;
            const int right = view.frozenRight()->isVisible() ? view.frozenRight()->width() : 0;
            // The name and the total in sight, frozen or in their own place.
            const QRect port = view.viewport()->rect();
            QVERIFY(left > 0 || port.contains(view.visualRect(w.proxy().index(1, name))));
            if (right > 0) {
                const QTableView *frozen = view.frozenRight();
                QVERIFY(frozen->viewport()->rect().contains(
                    frozen->visualRect(w.proxy().index(1, total))));
                QVERIFY(view.rect().contains(QRect(frozen->pos(), frozen->size())));
            } else {
                QVERIFY(port.contains(view.visualRect(w.proxy().index(1, total))));
            }
            QVERIFY2(cell.left() >= left && cell.right() < view.viewport()->width() - right,
                     qPrintable(QStringLiteral("step %1: %2..%3 between %4 and %5")
                                    .arg(step)
                                    .arg(cell.left())
                                    .arg(cell.right())
                                    .arg(left)
                                    .arg(view.viewport()->width() - right)));
        }
        QVERIFY(view.horizontalScrollBar()->value() > 0);
        QVERIFY(view.frozenLeft()->isVisible());
        QVERIFY(view.rect().contains(QRect(view.frozenLeft()->pos(), view.frozenLeft()->size())));
        const QModelIndex shownName = w.proxy().index(1, name);
        QVERIFY(view.frozenLeft()->viewport()->rect().contains(
            view.frozenLeft()->visualRect(shownName)));
        QCOMPARE(shownName.data().toString(), QStringLiteral("林二"));
        // A click on a frozen heading sorts as the roster's own does.
        QHeaderView *frozenHeader = view.frozenLeft()->horizontalHeader();
        const int seat = ColumnOf(w, "座號");
        const QPoint at(frozenHeader->sectionViewportPosition(seat) + 5,
                        frozenHeader->height() / 2);
        QTest::mouseClick(frozenHeader->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(view.horizontalHeader()->sortIndicatorSection(), seat);
        QCOMPARE(Cell(w, 0, seat), QStringLiteral("1"));
        QTest::mouseClick(frozenHeader->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(Cell(w, 0, seat), QStringLiteral("3"));
        QCOMPARE(frozenHeader->sortIndicatorSection(), seat);
        // Back to the name by keys: the roster's own column shows, and typing edits it there.
        Key(Qt::Key_Home);

        QCOMPARE(view.horizontalScrollBar()->value(), 0);
        QVERIFY(!view.frozenLeft()->isVisible());
        Select(w, 1, name);
        const StudentId edited = IdAt(w, 1);
        TypeKeys(QStringLiteral("林"));
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && view.viewport()->isAncestorOf(editor));
        QVERIFY(view.viewport()->rect().intersects(QRect(editor->pos(), editor->size())));
        Key(Qt::Key_Return);
        QCOMPARE(w.file().student(edited)->name, QStringLiteral("林"));
    }

    // Each function reached by keys alone.
    void shortcutsReachEveryFunction_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Ctrl+Shift+S exports") << "Ctrl+Shift+S"
                                              << "匯出班級";
        QTest::newRow("Ctrl+, edits the settings") << "Ctrl+,"
                                                   << "班級設定";
        QTest::newRow("Ctrl+O opens") << "Ctrl+O"
                                      << "開啟班級檔";
        QTest::newRow("Ctrl+P prints") << "Ctrl+P"
                                       << "列印成績單";
        QTest::newRow("Ctrl+I imports") << "Ctrl+I"
                                        << "匯入試算表";
        QTest::newRow("Ctrl+- asks to remove the student") << "Ctrl+-"
                                                           << "班級成績簿";
    }

    void shortcutsReachEveryFunction()
    {
        QFETCH(QString, keys);
        QFETCH(QString, dialog);
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        Select(w, 0, ColumnOf(w, "姓名"));
        QString seen;
        OnNextModal(this, &seen, [](QWidget *modal) { return modal->windowTitle(); });
        QTest::keySequence(QApplication::focusWidget(), QKeySequence(keys));
        QTRY_COMPARE(seen, dialog);
        // The key is shown beside the command in its menu.
        bool shown = false;
        for (QAction *a : w.findChildren<QAction *>())
            shown = shown || a->shortcuts().contains(QKeySequence(keys));
        QVERIFY(shown);
    }

    // Escape in a cell being typed takes the cell back to what it held, the typed run gone from
    // the undo stack and from the file, a quick sheet's tick that typing set with it.
    void escapeRevertsTheTypedCell_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("unticked");
        QTest::newRow("a weighted score") << int(SheetKind::Weighted) << "期中考" << false;
        QTest::newRow("an unticked homework, ticked by the typing")
            << int(SheetKind::Quick) << "平時作業1" << true;
    }

    void escapeRevertsTheTypedCell()
    {
        QFETCH(int, kind);
        QFETCH(QString, column);
        QFETCH(bool, unticked);
        MainWindow &w = Open(SheetKind(kind),
                             kind == int(SheetKind::Weighted) ? WeightedClass() : QuickClass());
        const int c = ColumnOf(w, column.toUtf8().constData());
        if (unticked)
            QVERIFY(w.proxy().setData(w.proxy().index(0, c), Qt::Unchecked, Qt::CheckStateRole));
        const State before = StateOf(w.file());
        const QString shown = Cell(w, 0, c);
        const int steps = w.undoStack().count();
        Select(w, 0, c);
        TypeKeys(QStringLiteral("12"));
        QVERIFY(StateOf(w.file()) != before); // every key is written as it is typed
        Key(Qt::Key_Escape);
        QCOMPARE(Cell(w, 0, c), shown);
        QVERIFY(StateOf(w.file()) == before);
        QCOMPARE(w.undoStack().count(), steps);
        QVERIFY(!w.undoStack().canRedo());
        QCOMPARE(w.view().currentIndex().column(), c);
    }

    void ctrlYRedoes()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int midterm = ColumnOf(w, "期中考");
        Select(w, 0, midterm);
        TypeKeys(QStringLiteral("12"));
        Key(Qt::Key_Return);
        Keys("Ctrl+Z");
        QCOMPARE(Cell(w, 0, midterm), QStringLiteral("75"));
        Keys("Ctrl+Y");
        QCOMPARE(Cell(w, 0, midterm), QStringLiteral("12"));
    }

    void sortByKeysKeepsTheCursorOnTheStudent()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int total = ColumnOf(w, "學期總分");
        Select(w, 0, total);
        const StudentId first = IdAt(w, 0);
        Keys("Ctrl+Shift+Down");
        QCOMPARE(Cell(w, 0, ColumnOf(w, "姓名")), QStringLiteral("陳大文"));
        QCOMPARE(Cell(w, 2, ColumnOf(w, "姓名")), QStringLiteral("李小華"));
        QCOMPARE(w.view().currentIndex().data(RosterModel::IdRole).toLongLong(), first);
        QCOMPARE(w.view().currentIndex().column(), total);
        Keys("Ctrl+Shift+Up");
        QCOMPARE(Cell(w, 0, ColumnOf(w, "姓名")), QStringLiteral("李小華"));
        // The submenu sorts by any column, again on it the other way round.
        QAction *bySeat = nullptr;
        for (QAction *a : w.sortMenu()->actions())
            if (a->text() == QStringLiteral("依座號排序"))
                bySeat = a;
        QVERIFY(bySeat);
        bySeat->trigger();
        QCOMPARE(Cell(w, 0, ColumnOf(w, "座號")), QStringLiteral("1"));
        bySeat->trigger();
        QCOMPARE(Cell(w, 0, ColumnOf(w, "座號")), QStringLiteral("3"));
    }

    // F6 and Shift+F6 go round the roster, the find box, the sheet and the statistics; Ctrl+2
    // goes to the sheet and Ctrl+1 back to the roster's cell, past the sheet's fields.
    void panesByKeys()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const int midterm = ColumnOf(w, "期中考");
        Select(w, 1, midterm);
        QWidget *sheetFirst = w.sheetPane().weighted()->Text1[0];
        const auto focusIn = [](QWidget *pane) {
            QWidget *f = QApplication::focusWidget();
            return f && (f == pane || pane->isAncestorOf(f));
        };
        Keys("F6");
        QTRY_VERIFY(focusIn(&w.findBox()));
        Keys("F6");
        QTRY_VERIFY(QApplication::focusWidget() == sheetFirst);
        Keys("F6");
        QTRY_VERIFY(focusIn(&w.statsPanel()));
        Keys("F6");
        QTRY_VERIFY(QApplication::focusWidget() == &w.view());
        Keys("Shift+F6");
        QTRY_VERIFY(focusIn(&w.statsPanel()));
        Keys("Shift+F6");
        QTRY_VERIFY(QApplication::focusWidget() == sheetFirst);
        Keys("Ctrl+1");
        QTRY_VERIFY(QApplication::focusWidget() == &w.view());
        QCOMPARE(w.view().currentIndex().row(), 1);
        QCOMPARE(w.view().currentIndex().column(), midterm);
        Keys("Ctrl+2");
        QTRY_VERIFY(QApplication::focusWidget() == sheetFirst);
        // The sheet shows the student the cursor was on; a score typed there reaches the row.
        TypeKeys(QStringLiteral("9"));
        w.sheetPane().flush();
        QCOMPARE(Cell(w, 1, ColumnOf(w, "作業1")), QStringLiteral("9"));
        Keys("Ctrl+3");
        QTRY_VERIFY(focusIn(&w.statsPanel()));
        // A hidden sheet is passed over by F6 and shown again by Ctrl+2.
        Keys("Ctrl+1");
        Keys("F8");
        QTRY_VERIFY(w.sheetDock()->isHidden());
        Keys("F6");
        Keys("F6");
        QTRY_VERIFY(focusIn(&w.statsPanel()));
        Keys("Ctrl+2");
        QTRY_VERIFY(w.sheetDock()->isVisible());
        QTRY_VERIFY(QApplication::focusWidget() == sheetFirst);
    }

    // In the preview the print key prints and every tool button is reached by Tab.
    void printPreviewByKeys()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        Select(w, 0, ColumnOf(w, "姓名"));
        w.view().selectAll(); // every student: no question which
        QString printing, firstFocus;
        int reachable = 0;
        OnNextModal(this, &firstFocus, [&](QWidget *preview) {
            QTest::qWait(50);
            QWidget *f = QApplication::focusWidget();
            const QString name = f ? f->accessibleName() : QString();

            for (QToolButton *b : preview->findChildren<QToolButton *>())
                reachable += (b->focusPolicy() & Qt::TabFocus) && !b->accessibleName().isEmpty();
            // What the print key opens (the print or the file dialog) is closed at once.
            OnNextModal(this, &printing, [](QWidget *modal) {
                return QString::fromLatin1(modal->metaObject()->className());
            });
            QTest::keySequence(f ? f : preview, QKeySequence(QKeySequence::Print));
            (void)QTest::qWaitFor([&] { return !printing.isEmpty(); }, 3000);
            return name;
        });
        Keys("Ctrl+P");
        QTRY_VERIFY(!firstFocus.isEmpty());
        QVERIFY(!printing.isEmpty());
        QVERIFY(reachable > 5);
    }

    // The recent list names each class with its file beside it, 1 to 9 as its keys.
    void recentListNamesTheClasses()
    {
        MainWindow &first = Open(SheetKind::Weighted, WeightedClass());
        const QString firstPath = first.file().path();
        first.close();
        MainWindow &w = Open(SheetKind::Quick, QuickClass());
        w.close();
        QMenu *recent = w.action(tallyfen::design::Command::Recent)->menu();
        emit recent->aboutToShow();
        const QList<QAction *> items = recent->actions();
        QVERIFY(items.size() >= 2);
        QCOMPARE(items[0]->text(),
                 QStringLiteral("&1 115 1 301 班　%1").arg(QFileInfo(w.file().path()).fileName()));
        QCOMPARE(items[1]->text(),
                 QStringLiteral("&2 115 1 301 班　%1").arg(QFileInfo(firstPath).fileName()));
        QCOMPARE(MainWindow::RecentLabel(firstPath), items[1]->text().mid(3));
    }

    // A teacher of several classes: the 視窗 menu lists the open ones and Ctrl+Tab goes round
    // them; 全部班級 sets their figures side by side and exports them.
    void windowMenuAndAllClasses()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const QString path = m_dir.filePath(QStringLiteral("class%1.tallyfen").arg(++m_files));
        QString error;
        ClassInfo info{QStringLiteral("302"), QStringLiteral("115"), QStringLiteral("1"),
                       SheetKind::Quick};
        auto file = ClassFile::Create(path, info, DesignSettings(SheetKind::Quick), &error);
        QVERIFY2(file, qPrintable(error));
        Batch b;
        b.inserts = QuickClass();
        QVERIFY(file->apply(b, nullptr, &error));
        auto other = std::make_unique<MainWindow>(std::move(file));
        other->setAttribute(Qt::WA_DeleteOnClose, false);
        other->show();

        QMenu *menu = w.windowMenu();
        emit menu->aboutToShow();
        QStringList listed;
        QAction *checked = nullptr;
        for (QAction *a : menu->actions())
            if (a->text().startsWith(u'&') && a->isCheckable()) {
                listed << a->text();
                if (a->isChecked())
                    checked = a;
            }
        QCOMPARE(
            listed,
            (QStringList{
                QStringLiteral("&1 115 1 301 班　%1").arg(QFileInfo(w.file().path()).fileName()),
                QStringLiteral("&2 115 1 302 班　%1").arg(QFileInfo(path).fileName())}));
        QVERIFY(checked && checked->text() == listed[0]);

        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Select(w, 0, ColumnOf(w, "姓名"));
        Keys("Ctrl+Tab");
        QTRY_COMPARE(QApplication::activeWindow(), other.get());
        QTest::keySequence(QApplication::focusWidget(), QKeySequence(QStringLiteral("Ctrl+Tab")));
        QTRY_COMPARE(QApplication::activeWindow(), &w);

        // The figures: 82.5, 49 and 91.x; two of three pass.
        std::vector<double> totals;
        for (int row = 0; row < 3; ++row)
            totals.push_back(Cell(w, row, ColumnOf(w, "學期總分")).toDouble());
        std::sort(totals.begin(), totals.end());
        QStringList first, second;
        QString exported;
        OnNextModal(this, &exported, [&](QWidget *modal) {
            auto *dialog = qobject_cast<tallyfen::AllClassesDialog *>(modal);
            if (!dialog)
                return QString();
            for (int c = 0; c < dialog->table()->columnCount(); ++c) {
                first << dialog->table()->item(0, c)->text();
                second << dialog->table()->item(1, c)->text();
            }
            const QString csv = m_dir.filePath(QStringLiteral("all.csv"));
            QString why;
            // Every listed class's students into one workbook, the open ones first.
            if (!dialog->exportClasses(m_dir.filePath(QStringLiteral("classes.xlsx")), &why))
                return why;
            return dialog->exportTo(csv, &why) ? csv : why;
        });
        Keys("Ctrl+Shift+A");
        QTRY_VERIFY(!exported.isEmpty());
        const auto n = [](double v) { return QString::number(v, 'g', 6); };
        QCOMPARE(first, (QStringList{"115 1 301 班", QFileInfo(w.file().path()).fileName(), "3",
                                     ExpectedMean(w.file()), first[4], "66.67%", n(totals[2]),
                                     n((totals[1] + totals[2]) / 2), n(totals[0])}));
        QCOMPARE(second.mid(0, 3), (QStringList{"115 1 302 班", QFileInfo(path).fileName(), "3"}));
        Table table;
        QVERIFY2(ReadTable(exported, {}, &table, &error), qPrintable(error));
        QCOMPARE(table.rows[0][6].text, QStringLiteral("頂標"));
        QCOMPARE(table.rows[1][5].text, QStringLiteral("66.67%"));
        QCOMPARE(table.rows[2][0].text, QStringLiteral("115 1 302 班"));
        for (const char *name : {"301", "302"}) {
            Table sheet;
            QVERIFY2(ReadTable(m_dir.filePath(QStringLiteral("classes.xlsx")),
                               QString::fromLatin1(name), &sheet, &error),
                     qPrintable(error));
            QCOMPARE(sheet.rows[0][0].text, QStringLiteral("115 學年度上學期 %1 班").arg(name));
            QCOMPARE(sheet.rows.size(), std::size_t(5)); // title, headings, three students
        }

        other.reset();
        // The dialog took the key's release: Shift is let go here, for the tests after.
        QTest::keyRelease(&w, Qt::Key_Shift);
        QCOMPARE(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
    }

    // The new class's form: the sheet list is labelled by its caption for a screen reader (a
    // list's own name is its current item, as the desktop's bridge gives it).
    void newClassFormNamesTheSheetList()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        Select(w, 0, ColumnOf(w, "姓名"));
        QString labels;
        OnNextModal(this, &labels, [](QWidget *dialog) {
            QStringList said;
            for (QComboBox *combo : dialog->findChildren<QComboBox *>()) {
                QAccessibleInterface *i = QAccessible::queryAccessibleInterface(combo);
                for (const auto &[other, relation] : i->relations(QAccessible::Label))
                    said << other->text(QAccessible::Name);
            }
            return said.join(u',');
        });
        Keys("Ctrl+N");
        QTRY_COMPARE(labels, QStringLiteral("成績表"));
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
        QTest::addColumn<bool>("pairs");
        QTest::addColumn<int>("pages");
        QTest::newRow("all students") << false << false << 3;
        QTest::newRow("the two selected") << true << false << 2;
        QTest::newRow("all students, two a sheet") << false << true << 2;
    }

    void reportCardsPrintOnePagePerStudent()
    {
        QFETCH(bool, selectedOnly);
        QFETCH(bool, pairs);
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
            if (pairs)
                printer.setPageOrientation(QPageLayout::Landscape);
            QVERIFY2(w.paintReportCards(&printer, selectedOnly, &error,
                                        pairs ? CardLayout::Pair : CardLayout::Page),
                     qPrintable(error));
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

    // The overview from the window: A4 landscape, every student, the header on each page.
    void overviewPrintsTheWholeClass()
    {
        MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
        const QString pdf = m_dir.filePath(QStringLiteral("overview.pdf"));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageOrientation(QPageLayout::Landscape);
            QString error;
            QVERIFY2(w.paintOverview(&printer, &error), qPrintable(error));
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        for (const Student &s : w.file().students())
            QVERIFY2(page.contains(s.name), qPrintable(s.name + u' ' + page));
        QVERIFY2(page.contains(QStringLiteral("名次")), qPrintable(page));
    }

    // A OneRoster package from one class imported into an empty one in the window: the same
    // students and scores, as one undo step.
    void oneRosterImportIsOneStep()
    {
        const QString zip = m_dir.filePath(QStringLiteral("class.zip"));
        std::vector<Student> before;
        {
            MainWindow &w = Open(SheetKind::Weighted, WeightedClass());
            QString error;
            QVERIFY2(ExportClass(w.file(), zip, false, &error), qPrintable(error));
            before = w.file().students();
        }
        MainWindow &w = Open(SheetKind::Weighted, {});
        QString summary, error;
        QVERIFY2(w.importFile(zip, &summary, &error), qPrintable(error));
        QCOMPARE(w.file().students().size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            QCOMPARE(w.file().students()[i].name, before[i].name);
            QCOMPARE(w.file().students()[i].fields, before[i].fields);
        }
        QCOMPARE(w.undoStack().count(), 1);
        w.undoStack().undo();
        QVERIFY(w.file().students().empty());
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
