// SPDX-License-Identifier: MIT
// Reads while the window types: the time one keystroke's write takes (ClassFile::apply of one
// cell, committed and synced) alone and while command-line exports of the same class run
// beside it over and over, and how long each of those exports takes.
//   bench_classread TALLYFEN [STUDENTS] [KEYS] [READERS]

#include "classbook/classfile.h"
#include "classbook/layout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace classbook;

namespace {

// Fills a new class file in a temporary folder, then times the same run of one-cell writes twice:
// first with nothing beside it, then while threads keep starting export processes on that file.
// Only the main thread uses the ClassFile object; the exporting threads know its path and share a
// stop flag, a list of times and a failure count with main. The times are reduced to median, 99th
// percentile and maximum, and a counted export failure makes the exit code 1.
struct Figures
{
    double median = 0, p99 = 0, max = 0;
};

Figures Of(std::vector<double> ms)
{
    // The indexing and back() below need at least one sample; without any, the zeros of Figures
    // stand.
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    // The median of an even count is the upper middle value (index 2 of 4). With 1000 samples p99
    // is index 990, the tenth largest; with 100 it is the maximum.
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back()};
}

void Print(const char *what, const Figures &f, std::size_t n)
{
    std::printf("%-44s median %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%zu)\n", what, f.median, f.p99,
                f.max, n);
}

// keys keystrokes into the students' 作業1 in turn, each timed; each text differs from the
// cell's last one (salt tells the runs apart).
std::vector<double> Type(ClassFile &file, int keys, int salt)
{
    std::vector<double> ms;
    QString error;
    for (int k = 0; k < keys; ++k) {
        Batch b;
        // With 40 students the first one gets k = 0, 40, 80, 120, so 0.1, 40.1, 80.1, 20.1 in the
        // first run; in the second run the texts end in .2.
        b.cells.push_back({file.students()[k % file.students().size()].id, FieldColumn(0),
                           QStringLiteral("%1.%2").arg(k % 100).arg(salt)});
        QElapsedTimer t;
        t.start();
        if (!file.apply(b, nullptr, &error))
            qFatal("%s", qPrintable(error));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: bench_classread TALLYFEN [STUDENTS] [KEYS] [READERS]\n", stderr);
        return 2;
    }
    const QString program = args[1];
    const int students = args.size() > 2 ? args[2].toInt() : 40;
    const int keys = args.size() > 3 ? args[3].toInt() : 1000;
    const int readers = args.size() > 4 ? args[4].toInt() : 4;

    // Declared before the class file and so destroyed after it: the folder is removed once the
    // file object is gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.tallyfen"));
    QString error;
    ClassInfo info{QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("上"),
                   SheetKind::Weighted};
    auto file = ClassFile::Create(path, info, DesignSettings(SheetKind::Weighted), &error);
    if (!file)
        qFatal("%s", qPrintable(error));
    Batch all;
    for (int i = 0; i < students; ++i) {
        Student s;
        s.seat = i + 1;
        s.name = QStringLiteral("學生%1").arg(i + 1);
        s.fields = {QStringLiteral("80"), QStringLiteral("70"), QStringLiteral("90"),
                    QStringLiteral("60"), QStringLiteral("75"), QStringLiteral("85")};
        all.inserts.push_back(s);
    }
    if (!file->apply(all, nullptr, &error))
        qFatal("%s", qPrintable(error));

    std::printf("%d students, %d keystrokes, %d exporting processes beside them\n", students, keys,
                readers);
    const std::vector<double> alone = Type(*file, keys, 1);

    std::atomic<bool> stop = false;
    std::mutex lock;
    std::vector<double> exports;
    int failed = 0;
    std::vector<std::thread> threads;
    // r is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the threads, which are joined below.
    for (int r = 0; r < readers; ++r)
        threads.emplace_back([&, r] {
            const QString out = dir.filePath(QStringLiteral("out%1.csv").arg(r));
            // The flag is looked at only between exports, so a reader finishes the one under way
            // before it ends.
            while (!stop) {
                QProcess p;
                QElapsedTimer t;
                t.start();
                p.start(program, {QStringLiteral("export"), path, out});
                p.waitForFinished(60000);
                const double ms = double(t.nsecsElapsed()) / 1e6;
                // Locked after the time is taken, so waiting for another reader does not count as
                // export time.
                std::lock_guard guard(lock);
                exports.push_back(ms);
                failed += p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<double> beside = Type(*file, keys, 2);
    stop = true;
    // Once the threads are joined, exports and failed can be read without the lock.
    for (std::thread &t : threads)
        t.join();

    Print("keystroke written, alone", Of(alone), alone.size());
    Print("keystroke written, exports beside it", Of(beside), beside.size());
    Print("tallyfen export while typing (process)", Of(exports), exports.size());
    std::printf("exports that failed: %d\n", failed);
    return failed == 0 ? 0 : 1;
}
