// SPDX-License-Identifier: MIT
// Instructions from input to pixels for each operation of bench/pixels.h, offscreen.
//
//   count_pixels [N]
//       Runs each operation 20 times uncounted, then N times (default 200) counted, and prints
//       "<name>\t<instructions per run>" for each, counted by the processor's own counter
//       (perf_event_open, this thread, user space only). Only the runs are counted, not their
//       preparation. Where the machine offers no such counter it says so and exits with 3.
//   valgrind --tool=callgrind --collect-atstart=no count_pixels [N]
//       The same under callgrind, which counts instead: after each operation's counted runs it
//       dumps the counts, the dump's trigger naming the operation.

#include "bench/pixels.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

namespace {

// Counts the instructions of the runs: the processor's count of instructions retired by this
// thread in user space, or under callgrind, callgrind's.
class Counter
{
public:
    Counter() : m_callgrind(RUNNING_ON_VALGRIND)
    {
        if (m_callgrind)
            return;
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        m_fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~Counter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Counter(const Counter &) = delete;
    Counter &operator=(const Counter &) = delete;

    bool Available() const { return m_callgrind || m_fd >= 0; }

    void Zero()
    {
        if (m_callgrind)
            CALLGRIND_ZERO_STATS;
        else
            ioctl(m_fd, PERF_EVENT_IOC_RESET, 0);
    }
    void Resume()
    {
        if (m_callgrind)
            CALLGRIND_TOGGLE_COLLECT;
        else
            ioctl(m_fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    void Pause()
    {
        if (m_callgrind)
            CALLGRIND_TOGGLE_COLLECT;
        else
            ioctl(m_fd, PERF_EVENT_IOC_DISABLE, 0);
    }
    // Prints the count since Zero, or has callgrind dump it under the name.
    void Report(const char *name, int runs)
    {
        if (m_callgrind) {
            CALLGRIND_DUMP_STATS_AT(name);
            return;
        }
        std::uint64_t v = 0;
        if (read(m_fd, &v, sizeof v) != sizeof v)
            v = 0;
        std::printf("%s\t%.0f\n", name, double(v) / runs);
    }

private:
    bool m_callgrind;
    int m_fd = -1;
};

constexpr int WarmUpRuns = 20;

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: count_pixels [N]\n");
        return 2;
    }
    Counter counter;
    if (!counter.Available()) {
        std::printf("counters: none (perf_event_open offers no instruction counter here)\n");
        return 3;
    }

    pixels::ChoosePlatform();
    QApplication app(argc, argv);
    pixels::SetUp();

    // The first runs fill the caches a repaint uses; only the later ones are counted.
    for (const pixels::Operation &op : pixels::Operations()) {
        for (int k = 0; k < WarmUpRuns + runs; ++k) {
            const bool counted = k >= WarmUpRuns;
            if (k == WarmUpRuns)
                counter.Zero();
            pixels::Prepare(op);
            if (counted)
                counter.Resume();
            pixels::Run(op);
            if (counted)
                counter.Pause();
        }
        counter.Report(op.name, runs);
    }
    return 0;
}
