// SPDX-License-Identifier: MIT
// Where the command line's compute spends its time at a whole grade's scale, part by part, in
// one process: the results alone on one thread and on several at once (the same shared class
// settings, as the export shares them), by wall time and by each thread's processor time (which
// the machine's other work does not lengthen, as it does the wall time), and the XLSX writing of
// rows already made (as WriteXlsxStream writes them: XML, deflate, the workbook around them) with
// the processor time it used beside its wall time. Prints key=value lines for scripts/bench.
//
//   compute_parts N OUT.xlsx

#include "classbook/exporttable.h"
#include "classbook/layout.h"
#include "classbook/results.h"
#include "classbook/xlsxstream.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using namespace classbook;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double ProcessorSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Speed
{
    double wall = 0; // nanoseconds a student, from the start of the threads to the last's end
    double cpu = 0;  // processor nanoseconds a student, the threads' mean: what the machine's
                     // other work cannot lengthen, but contention between the threads does
};

// `threads` threads each computing its own `each` students at once (thread t the t-th stretch
// of `each`), `passes` times over.
Speed PerStudent(const std::vector<QString> &settings, const std::vector<Student> &students,
                 int threads, std::size_t each, int passes)
{
    std::vector<std::thread> running;
    std::vector<double> cpu(std::size_t(threads), 0.0);
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            const double from = ThreadSeconds();
            for (int pass = 0; pass < passes; ++pass)
                for (std::size_t i = 0; i < each; ++i)
                    ComputeResults(SheetKind::Weighted, settings,
                                   students[(std::size_t(t) * each + i) % students.size()]);
            cpu[std::size_t(t)] = ThreadSeconds() - from;
        });
    for (std::thread &t : running)
        t.join();
    double used = 0;
    for (double c : cpu)
        used += c;
    const double done = double(each) * passes;
    return {Seconds(start) * 1e9 / done, used / threads * 1e9 / done};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return std::fprintf(stderr, "usage: compute_parts N OUT.xlsx\n"), 2;
    const int n = std::max(1, std::atoi(argv[1]));
    // Settings as a class file hands them over: texts of their own, shared by every student.
    std::vector<QString> settings;
    for (const QString &s : DesignSettings(SheetKind::Weighted))
        settings.push_back(QString(s.constData(), s.size()));
    std::vector<Student> students(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Student &s = students[std::size_t(i)];
        s.seat = i + 1;
        s.number = QString::number(110000 + i);
        s.name = QStringLiteral("學生%1").arg(i + 1);
        for (int f = 0; f < 6; ++f)
            s.fields.push_back(QString::number(40 + (i * 7 + f * 13) % 61));
    }

    const int threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    // Each thread has students of its own, as in the export.
    const std::size_t each = std::min<std::size_t>(std::size_t(n) / std::size_t(threads), 20000);
    // Each run long enough (some 100,000 students a thread) that a moment of the machine's other
    // work, or a thread started late, is a small part of it.
    const int passes = int(std::max<std::size_t>(1, 100000 / std::max<std::size_t>(1, each)));
    PerStudent(settings, students, 1, each, 1); // warm
    // One thread and all of them take turns, so that a change in the machine's load falls on
    // both alike; the medians of the rounds.
    std::vector<double> oneWall, oneCpu, manyWall, manyCpu;
    for (int round = 0; round < 5; ++round) {
        const Speed one = PerStudent(settings, students, 1, each, passes);
        const Speed many = PerStudent(settings, students, threads, each, passes);
        oneWall.push_back(one.wall);
        oneCpu.push_back(one.cpu);
        manyWall.push_back(many.wall);
        manyCpu.push_back(many.cpu);
    }
    const double one = Median(oneWall), many = Median(manyWall);
    std::printf("results_ns_one_thread=%.0f\n", one);
    std::printf("results_ns_threads=%.0f\nthreads=%d\n", many, threads);
    std::printf("results_scaling=%.2f\n", one / many);
    std::printf("results_cpu_ns_one_thread=%.0f\nresults_cpu_ns_threads=%.0f\n", Median(oneCpu),
                Median(manyCpu));
    std::printf("results_cpu_scaling=%.2f\n", Median(oneCpu) / Median(manyCpu));

    const auto start = Clock::now();
    const Table table = TableOf(SheetKind::Weighted, settings, students);
    const double tableWall = Seconds(start);
    RowStream rows;
    rows.header = table.rows.front();
    rows.rows = table.rows.size() - 1;
    rows.make = [&table](std::size_t i, Row *row) { *row = table.rows[i + 1]; };
    const auto writing = Clock::now();
    const double writingCpu = ProcessorSeconds();
    const QString error =
        WriteXlsxStream(QString::fromLocal8Bit(argv[2]), rows, QStringLiteral("成績"));
    if (!error.isEmpty())
        return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
    const double writeWall = Seconds(writing);
    const double writeCpu = ProcessorSeconds() - writingCpu;
    std::printf("table_ms=%.1f\n", tableWall * 1e3);
    std::printf("write_ms=%.1f\nwrite_cpu_ms=%.1f\nwrite_cores=%.2f\n", writeWall * 1e3,
                writeCpu * 1e3, writeCpu / writeWall);
    return 0;
}
