// SPDX-License-Identifier: MIT
// The class book's window, offscreen: a class opened to a painted window (beside the weighted
// sheet's own first paint, in the same run), one keystroke in a score cell with everything it
// sets off (the write to the file, the student's recomputation, the statistics and the panel),
// a 10,000-student class opened and scrolled page by page, at a whole grade's scale (100,000
// students) the opening, a sort by the total and one key in the find box, the window's longest
// stall while an import, 轉出, an emptied column or a deletion of every student is written and
// undone, and a class's report cards written as a PDF (the document, and the window's picture
// it replaced).
//
// Classes are made once per run in a temporary folder: seats from 1, fictional names, scores
// from a fixed seed.

#include "classbook/classfile.h"
#include "classbook/layout.h"
#include "classbook/operations.h"
#include "classbook/report.h"
#include "scorvane/form1.h"
#include "tallyfen/edits.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <map>

namespace {

using namespace classbook;
using tallyfen::MainWindow;

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A weighted class of n students, made on first use.
QString ClassOf(int n)
{
    static std::map<int, QString> made;
    if (auto it = made.find(n); it != made.end())
        return it->second;
    const QString path = Folder().filePath(QStringLiteral("class%1.tallyfen").arg(n));
    QString error;
    ClassInfo info{QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("1"),
                   SheetKind::Weighted};
    auto file = ClassFile::Create(path, info, DesignSettings(info.sheet), &error);
    if (!file)
        qFatal("%s", qPrintable(error));
    QRandomGenerator g(115);
    Batch b;
    for (int i = 0; i < n; ++i) {
        Student s;
        s.seat = i + 1;
        s.number = QStringLiteral("115%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        s.name = QStringLiteral("學生%1").arg(i + 1);
        for (int f = 0; f < 6; ++f)
            s.fields.push_back(QString::number(g.bounded(30, 101)));
        b.inserts.push_back(s);
    }
    if (!file->apply(b, nullptr, &error))
        qFatal("%s", qPrintable(error));
    made[n] = path;
    return path;
}

std::unique_ptr<MainWindow> OpenAndPaint(const QString &path)
{
    QString error;
    std::unique_ptr<MainWindow> w(MainWindow::Open(path, &error));
    if (!w)
        qFatal("%s", qPrintable(error));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    w->repaint();
    QApplication::processEvents();
    return w;
}

void BM_OpenToPaint(benchmark::State &state)
{
    const QString path = ClassOf(int(state.range(0)));
    for (auto _ : state) {
        auto w = OpenAndPaint(path);
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToPaint)
    ->ArgName("students")
    ->Arg(50)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The weighted sheet alone, built, shown and painted: what the class book's opening of a
// 50-student class is compared with.
void BM_ScorvaneToPaint(benchmark::State &state)
{
    for (auto _ : state) {
        auto f = std::make_unique<scorvane::Form1>();
        f->show();
        f->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        f.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScorvaneToPaint)->Unit(benchmark::kMillisecond);

// One digit typed over the text of an open cell editor: the edit reaches the file, the
// student's results, the statistics and the panel before the key returns. With argument 1 the
// window also paints what changed.
void BM_Keystroke(benchmark::State &state)
{
    auto w = OpenAndPaint(ClassOf(int(state.range(0))));
    const bool paint = state.range(1) == 1;
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qFatal("the window did not become active");
    tallyfen::RosterView &view = w->view();
    view.setFocus();
    view.setCurrentIndex(w->proxy().index(0, 3 + 5)); // the final exam
    view.QAbstractItemView::edit(view.currentIndex());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor)
        qFatal("no cell editor");
    bool odd = false;
    for (auto _ : state) {
        editor->selectAll();
        QTest::keyClick(editor, odd ? Qt::Key_8 : Qt::Key_9);
        if (paint)
            QApplication::processEvents();
        odd = !odd;
    }
}
BENCHMARK(BM_Keystroke)
    ->ArgNames({"students", "paint"})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMicrosecond);

// Scrolling a 10,000-student class a page at a time from the top to the bottom, each page
// painted; the rows are fetched as the scroll reaches them. max_frame_ms is the slowest page.
void BM_Scroll10000(benchmark::State &state)
{
    auto w = OpenAndPaint(ClassOf(10000));
    QScrollBar *bar = w->view().verticalScrollBar();
    double slowest = 0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setValue(0);
        QApplication::processEvents();
        state.ResumeTiming();
        while (bar->value() < bar->maximum() || w->model().canFetchMore({})) {
            QElapsedTimer t;
            t.start();
            bar->setValue(bar->value() + bar->pageStep());
            w->view().viewport()->repaint();
            QApplication::processEvents();
            slowest = std::max(slowest, t.nsecsElapsed() / 1e6);
            ++frames;
        }
    }
    state.counters["max_frame_ms"] = slowest;
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Scroll10000)->Unit(benchmark::kMillisecond);

// A click on the total's header: every student sorted by the semester total, the view painted.
// Each run sorts the other way from the last. The first sort, from the file's order right after
// the window opened, is first_sort_ms.
void BM_SortByTotal(benchmark::State &state)
{
    auto w = OpenAndPaint(ClassOf(int(state.range(0))));
    const int total = w->model().columnCount() - 1;
    QElapsedTimer first;
    first.start();
    w->view().sortByColumn(total, Qt::AscendingOrder);
    w->view().viewport()->repaint();
    QApplication::processEvents();
    state.counters["first_sort_ms"] = first.nsecsElapsed() / 1e6;
    bool up = false;
    for (auto _ : state) {
        w->view().sortByColumn(total, up ? Qt::AscendingOrder : Qt::DescendingOrder);
        w->view().viewport()->repaint();
        QApplication::processEvents();
        up = !up;
    }
}
BENCHMARK(BM_SortByTotal)
    ->ArgName("students")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// One digit typed into the empty find box, the roster filtered to the students whose name or
// number holds it and painted; the box is emptied again untimed. The first key after the window
// opens, which also fetches every row, is first_key_ms.
void BM_FindKey(benchmark::State &state)
{
    auto w = OpenAndPaint(ClassOf(int(state.range(0))));
    QLineEdit &find = w->findBox();
    find.setFocus();
    QElapsedTimer first;
    first.start();
    QTest::keyClick(&find, Qt::Key_7);
    w->view().viewport()->repaint();
    QApplication::processEvents();
    state.counters["first_key_ms"] = first.nsecsElapsed() / 1e6;
    find.clear();
    QApplication::processEvents();
    int digit = 0;
    for (auto _ : state) {
        QTest::keyClick(&find, char('1' + digit));
        w->view().viewport()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        find.clear();
        QApplication::processEvents();
        digit = (digit + 1) % 9;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FindKey)->ArgName("students")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A class's report cards written as a PDF, the file opened once. Arguments: the students,
// and the layout (0 the document one a page, 2 the window's picture).
void BM_ReportCards(benchmark::State &state)
{
    const int n = int(state.range(0));
    QString error;
    auto file = ClassFile::Open(ClassOf(n), &error);
    if (!file)
        qFatal("%s", qPrintable(error));
    ReportOptions options;
    options.layout = CardLayout(state.range(1));
    options.date = QDate(2026, 1, 20);
    const QString pdf = Folder().filePath(QStringLiteral("cards.pdf"));
    for (auto _ : state)
        if (!ExportReportCards(*file, pdf, options, &error))
            qFatal("%s", qPrintable(error));
    state.counters["pages"] = n; // the time a page is the time over this
}
BENCHMARK(BM_ReportCards)
    ->ArgNames({"students", "layout"})
    ->Args({45, 0})
    ->Args({1000, 0})
    ->Args({45, 2})
    ->Unit(benchmark::kMillisecond);

// The longest time the window's thread runs without handling an event, while `during` runs:
// the longest gap between two runs of a timer due every millisecond.
double LongestStallMs(const std::function<void()> &during)
{
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    clock.start();
    during();
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    return longest / 1e6;
}

// Runs a command of the window's menus and lets its events through.
void Trigger(MainWindow &w, tallyfen::design::Command command)
{
    w.action(command)->trigger();
    QApplication::processEvents();
}

// A roster of n new students imported through the window into a class of 50 (read and planned,
// then applied as one step), then undone and redone, each timed with its longest stall of the
// window's event loop. progress 1: the writes as the window makes them (their rows let the
// events through); 0: each write straight through on the window's thread, without a progress
// dialog, as it was before.
void BM_ImportStall(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString roster = Folder().filePath(QStringLiteral("roster%1.csv").arg(n));
    if (!QFileInfo::exists(roster)) {
        QByteArray csv = "座號,學號,姓名,作業1,作業2,作業3,作業4,期中考,期末考\n";
        for (int i = 1; i <= n; ++i)
            csv += QByteArray::number(50 + i) + ",B" + QByteArray::number(i) + ",學生" +
                   QByteArray::number(i) + ",80,70,60,50,40,30\n";
        QFile f(roster);
        if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
            qFatal("cannot write %s", qPrintable(roster));
    }
    double import = 0, undo = 0, redo = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = Folder().filePath(QStringLiteral("import.tallyfen"));
        QFile::remove(path);
        QFile::copy(ClassOf(50), path);
        auto w = OpenAndPaint(path);
        if (state.range(1) == 0)
            tallyfen::SetWriteRunner(w->undoStack(), {});
        state.ResumeTiming();
        const double imported = LongestStallMs([&] {
            QString summary, error;
            if (!w->importFile(roster, &summary, &error))
                qFatal("%s", qPrintable(error));
            QApplication::processEvents();
        });
        const double undone = LongestStallMs([&] { Trigger(*w, tallyfen::design::Command::Undo); });
        const double redone = LongestStallMs([&] { Trigger(*w, tallyfen::design::Command::Redo); });
        if (w->file().students().size() != size_t(50 + n))
            qFatal("the import did not land whole");
        import = std::max(import, imported);
        undo = std::max(undo, undone);
        redo = std::max(redo, redone);
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["import_stall_ms"] = import;
    state.counters["undo_stall_ms"] = undo;
    state.counters["redo_stall_ms"] = redo;
}
BENCHMARK(BM_ImportStall)
    ->ArgNames({"students", "progress"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Other steps of the window over every student of a class of n, each then undone, timed with
// the longest stall of the window's event loop: step 0 every student 轉出, 1 a score column
// emptied (as Delete on the whole column does), 2 every student deleted. progress as above.
void BM_StepStall(benchmark::State &state)
{
    const int n = int(state.range(0));
    double step = 0, undo = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = Folder().filePath(QStringLiteral("step.tallyfen"));
        QFile::remove(path);
        QFile::copy(ClassOf(n), path);
        auto w = OpenAndPaint(path);
        if (state.range(2) == 0)
            tallyfen::SetWriteRunner(w->undoStack(), {});
        std::vector<StudentId> ids;
        for (const Student &s : w->file().students())
            ids.push_back(s.id);
        state.ResumeTiming();
        const double done = LongestStallMs([&] {
            QString error;
            bool ok = false;
            if (state.range(1) == 0) {
                ok = w->transferStudents(ids, &error);
            } else if (state.range(1) == 1) {
                Batch b;
                for (const StudentId id : ids)
                    b.cells.push_back({id, FieldColumn(4), QString()});
                ok = tallyfen::PushBatch(w->undoStack(), w->file(), b, QStringLiteral("empty"), {},
                                         &error);
            } else {
                ok = w->removeStudents(ids, &error);
            }
            if (!ok)
                qFatal("%s", qPrintable(error));
            QApplication::processEvents();
        });
        const double undone = LongestStallMs([&] { Trigger(*w, tallyfen::design::Command::Undo); });
        step = std::max(step, done);
        undo = std::max(undo, undone);
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["step_stall_ms"] = step;
    state.counters["undo_stall_ms"] = undo;
}
BENCHMARK(BM_StepStall)
    ->ArgNames({"students", "step", "progress"})
    ->Args({100000, 0, 0})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 0})
    ->Args({100000, 1, 1})
    ->Args({100000, 2, 0})
    ->Args({100000, 2, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
