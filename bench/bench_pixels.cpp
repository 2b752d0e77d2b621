// SPDX-License-Identifier: MIT
// Keystroke to pixels in both sheets (bench/pixels.h), offscreen: each iteration one input,
// its handlers and recomputation, and the event loop pass that paints what changed. The
// preparation of each iteration is not timed.

#include "bench/pixels.h"

#include <benchmark/benchmark.h>

int main(int argc, char *argv[])
{
    pixels::ChoosePlatform();
    QApplication app(argc, argv);
    pixels::SetUp();

    for (const pixels::Operation &op : pixels::Operations()) {
        benchmark::RegisterBenchmark(op.name, [op](benchmark::State &state) {
            for (auto _ : state) {
                state.PauseTiming();
                pixels::Prepare(op);
                state.ResumeTiming();
                pixels::Run(op);
            }
        })->UseRealTime();
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
