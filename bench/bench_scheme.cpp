// SPDX-License-Identifier: MIT
// A class with its own grading scheme: one keystroke in a mark with everything it sets off
// in the window's model (the write to the class file, the student's recomputation down the
// scheme, the rank and the statistics line), on a 45-student class with a 20-item scheme; the
// engine's recomputation of the whole class alone; and the class opened to its painted window,
// with and without the class file's opening, beside the weighted sheet's own first paint.

#include "classbook/classfile.h"
#include "classbook/scheme/compute.h"
#include "classbook/schemeclass.h"
#include "scorvane/form1.h"
#include "tallyfen/schemewindow.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace classbook;

// 平時 (12 quizzes and homework, the lowest two dropped, rounded to one place) 40%, 定期
// (three exams and three 段 projects, 20/20/20/10/10/20) 60%, the semester to a whole.
scheme::Scheme TwentyItems()
{
    scheme::Scheme s;
    s.name = QStringLiteral("bench");
    s.root.id = QStringLiteral("root");
    s.root.name = QStringLiteral("學期成績");
    s.root.category = true;
    s.root.rounding = scheme::Rounding{scheme::RoundMode::HalfUp, 0};
    s.itemRounding = scheme::Rounding{scheme::RoundMode::HalfUp, 1};
    scheme::Node daily, exams;
    daily.id = QStringLiteral("daily");
    daily.name = QStringLiteral("平時");
    daily.weight = QStringLiteral("40%");
    daily.category = true;
    daily.dropLowest = 2;
    daily.rounding = scheme::Rounding{scheme::RoundMode::HalfUp, 1};
    exams.id = QStringLiteral("exams");
    exams.name = QStringLiteral("定期");
    exams.weight = QStringLiteral("60%");
    exams.category = true;
    const char *examWeights[] = {"20", "20", "20", "10", "10", "20"};
    for (int i = 0; i < 20; ++i) {
        scheme::Node item;
        item.id = QStringLiteral("i%1").arg(i);
        item.name = QStringLiteral("項目%1").arg(i);
        if (i < 14) {
            daily.children.push_back(item);
        } else {
            item.weight = QString::fromLatin1(examWeights[i - 14]);
            exams.children.push_back(item);
        }
    }
    s.root.children = {daily, exams};
    return s;
}

struct Class
{
    QTemporaryDir dir;
    std::unique_ptr<ClassFile> file;

    Class()
    {
        QString error;
        const scheme::Scheme s = TwentyItems();
        file = ClassFile::Create(dir.filePath("bench.tallyfen"),
                                 {"301", "115", "上", SheetKind::Scheme}, {}, &error, &s);
        if (!file)
            qFatal("%s", qPrintable(error));
        Batch b;
        const char *marks[] = {"缺", "免", "補75", "58補70", "事補80"};
        for (int st = 1; st <= 45; ++st) {
            Student student;
            student.seat = st;
            student.name = QStringLiteral("學生%1").arg(st);
            for (int i = 0; i < 20; ++i)
                student.marks[1][QStringLiteral("i%1").arg(i)] =
                    (st * 7 + i * 3) % 23 == 0 ? QString::fromUtf8(marks[(st + i) % 5])
                                               : QString::number(40 + (st * 37 + i * 11) % 61) +
                                                     ((st + i) % 4 ? "" : ".5");
            b.inserts.push_back(student);
        }
        if (!file->apply(b, nullptr, &error))
            qFatal("%s", qPrintable(error));
    }
};

// What a keystroke sets off once the mark is typed, through the window's model: the undo
// step, the write, the student evaluated again, the rank, and the statistics line of the
// current column.
void Keystroke(benchmark::State &state)
{
    Class c;
    tallyfen::SchemeWindow w(std::move(c.file));
    int column = 0;
    while (w.model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() != u"項目5")
        ++column;
    w.view().setCurrentIndex(w.model().index(20, column));
    int n = 0;
    for (auto _ : state) {
        if (!w.model().setData(w.model().index(20, column), QString::number(60 + n++ % 40),
                               Qt::EditRole))
            state.SkipWithError(qPrintable(w.model().lastError()));
    }
}
BENCHMARK(Keystroke)->Unit(benchmark::kMillisecond);

// The whole class recomputed by the engine alone.
void WholeClass(benchmark::State &state)
{
    Class c;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeSchemeClass(*c.file, 1));
}
BENCHMARK(WholeClass)->Unit(benchmark::kMillisecond);

// The class file opened and its window shown and painted.
void OpenToPaint(benchmark::State &state)
{
    Class c;
    const QString path = c.file->path();
    c.file.reset();
    for (auto _ : state) {
        QString error;
        std::unique_ptr<QMainWindow> w(tallyfen::OpenClassWindow(path, &error));
        if (!w) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        w->show();
        w->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenToPaint)->Unit(benchmark::kMillisecond);

// The window alone, built on the class file opened outside the timing, shown and painted:
// the same work as the weighted sheet's first paint below, which reads no file.
void WindowToPaint(benchmark::State &state)
{
    Class c;
    const QString path = c.file->path();
    c.file.reset();
    for (auto _ : state) {
        state.PauseTiming();
        QString error;
        std::unique_ptr<ClassFile> file =
            ClassFile::Open(path, &error, ClassFile::Access::WriteOrRead);
        if (!file) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.ResumeTiming();
        auto w = std::make_unique<tallyfen::SchemeWindow>(std::move(file));
        w->show();
        w->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(WindowToPaint)->Unit(benchmark::kMillisecond);

// The class file alone opened: the part of the above below the window.
void OpenFile(benchmark::State &state)
{
    Class c;
    const QString path = c.file->path();
    c.file.reset();
    for (auto _ : state) {
        QString error;
        benchmark::DoNotOptimize(ClassFile::Open(path, &error));
    }
}
BENCHMARK(OpenFile)->Unit(benchmark::kMillisecond);

// The weighted sheet alone, built, shown and painted, in the same run.
void ScorvaneToPaint(benchmark::State &state)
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
BENCHMARK(ScorvaneToPaint)->Unit(benchmark::kMillisecond);

} // namespace
