// SPDX-License-Identifier: MIT
// The number/text conversions alone, on the texts and values the sheets see.

#include "runtime/numtext/numtext.h"

#include <benchmark/benchmark.h>
#include <string>
#include <string_view>

namespace {

// Times three conversions between score texts and numbers, one input at a time. A benchmark's
// argument is an index into Texts or Values, and its label shows the input behind that index.
const char *const Texts[] = {"85", " 26.4", "30%"};
const double Values[] = {85, 26.4, 0.5, 71.66666666666667};

void BM_NumberFromText(benchmark::State &state)
{
    const std::string text = Texts[state.range(0)];
    state.SetLabel("\"" + text + "\"");
    for (auto _ : state) {
        std::string_view view = text;
        // Makes the compiler treat the view as changed, so the conversion is not worked out once
        // and reused for later iterations.
        benchmark::DoNotOptimize(view);
        benchmark::DoNotOptimize(runtime::NumberFromText(view));
    }
}
// Both ends are included: 0 to 2 covers the three texts, so a further text needs a larger end.
BENCHMARK(BM_NumberFromText)->DenseRange(0, 2);

void BM_TextFromNumber(benchmark::State &state)
{
    double v = Values[state.range(0)];
    state.SetLabel(runtime::PlainTextFromNumber(v));
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(runtime::TextFromNumber(v));
    }
}
BENCHMARK(BM_TextFromNumber)->DenseRange(0, 3);

void BM_PlainTextFromNumber(benchmark::State &state)
{
    double v = Values[state.range(0)];
    state.SetLabel(runtime::PlainTextFromNumber(v));
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(runtime::PlainTextFromNumber(v));
    }
}
BENCHMARK(BM_PlainTextFromNumber)->DenseRange(0, 3);

} // namespace

BENCHMARK_MAIN();
