// SPDX-License-Identifier: MIT
// A class with its own grading scheme: one keystroke in a mark with everything it sets off
// below the window (the write to the class file, the student's recomputation down the scheme,
// the rank and the statistics of every item, category and the semester), on a 45-student
// class with a 20-item scheme; and the engine's recomputation of the whole class alone.

#include "classbook/classfile.h"
#include "classbook/scheme/compute.h"
#include "classbook/schemeclass.h"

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
                student.marks[QStringLiteral("i%1").arg(i)] =
                    (st * 7 + i * 3) % 23 == 0 ? QString::fromUtf8(marks[(st + i) % 5])
                                               : QString::number(40 + (st * 37 + i * 11) % 61) +
                                                     ((st + i) % 4 ? "" : ".5");
            b.inserts.push_back(student);
        }
        if (!file->apply(b, nullptr, &error))
            qFatal("%s", qPrintable(error));
    }
};

// What a keystroke sets off once the mark is typed.
void Keystroke(benchmark::State &state)
{
    Class c;
    const scheme::Compiled compiled = *scheme::Compile(*c.file->scheme(), nullptr);
    std::vector<scheme::StudentResult> results;
    for (const Student &s : c.file->students())
        results.push_back(scheme::Evaluate(compiled, MarksOf(compiled, s), s.id));
    const StudentId id = c.file->students()[20].id;
    const int at = c.file->indexOf(id);
    int n = 0;
    for (auto _ : state) {
        Batch b;
        b.marks.push_back({id, QStringLiteral("i5"), QString::number(60 + n++ % 40)});
        QString error;
        if (!c.file->apply(b, nullptr, &error))
            state.SkipWithError(qPrintable(error));
        results[size_t(at)] =
            scheme::Evaluate(compiled, MarksOf(compiled, c.file->students()[size_t(at)]), id);
        std::vector<std::optional<scheme::Decimal>> values(results.size());
        for (size_t node = 0; node < compiled.nodes.size(); ++node) {
            for (size_t s = 0; s < results.size(); ++s)
                values[s] = results[s].nodes[node].value;
            benchmark::DoNotOptimize(scheme::Describe(values, compiled.passLine));
            if (node == 0)
                benchmark::DoNotOptimize(scheme::Rank(values));
        }
    }
}
BENCHMARK(Keystroke)->Unit(benchmark::kMillisecond);

// The whole class recomputed by the engine alone.
void WholeClass(benchmark::State &state)
{
    Class c;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeSchemeClass(*c.file));
}
BENCHMARK(WholeClass)->Unit(benchmark::kMillisecond);

} // namespace
