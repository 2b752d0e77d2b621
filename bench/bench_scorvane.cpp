// SPDX-License-Identifier: MIT
// The weighted score sheet, driven the way a person drives it: keystrokes and clicks delivered
// through QTest to the real controls, each running its handler and the recomputation nested in
// it. Every iteration changes a text, so no iteration is the cheap unchanged-text case.
//
// Painting is not part of these figures: the repaints the handlers ask for stay queued (Qt
// merges them) until the event loop runs. bench_pixels times the same inputs through to the
// painted pixels.

#include "bench/pixels.h"
#include "scorvane/form1.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

using scorvane::Form1;

// One sheet for the whole run, shown and painted once, with scores in every row.
Form1 &Sheet()
{
    return pixels::Weighted();
}

// Replaces the whole text of a score field with one typed digit: "9" and "8" in turn. The
// selection makes the digit replace the text; selecting alone is BM_SelectAll. With argument 1
// a pick has been made before, as in any session after the first pick: the edit then also
// withdraws the pick of its row.
void BM_TypeDigit(benchmark::State &state)
{
    Form1 &f = Sheet();
    if (state.range(0) == 1)
        QTest::mouseClick(f.Options[1][4], Qt::LeftButton);
    else
        f.clearPickOnEdit = false;
    f.Text1[0]->setFocus();
    bool odd = false;
    for (auto _ : state) {
        f.Text1[0]->selectAll();
        QTest::keyClick(f.Text1[0], odd ? Qt::Key_8 : Qt::Key_9);
        odd = !odd;
    }
    f.Text1[0]->SetText(QStringLiteral("85"));
    QApplication::processEvents();
}
BENCHMARK(BM_TypeDigit)->ArgName("picked")->Arg(0)->Arg(1);

void BM_SelectAll(benchmark::State &state)
{
    Form1 &f = Sheet();
    for (auto _ : state) {
        f.Text1[0]->deselect();
        f.Text1[0]->selectAll();
    }
    QApplication::processEvents();
}
BENCHMARK(BM_SelectAll);

// A left click on a pick button of the first row, levels 85 and 75 in turn. A button paints
// itself at once when pressed and again when released, and such a paint also paints whatever
// else is waiting; so the waiting repaints are done, untimed, before each click.
// BM_PickHandler times only the handler, through the Click signal a click emits.
void BM_Pick(benchmark::State &state)
{
    Form1 &f = Sheet();
    bool odd = false;
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::mouseClick(f.Options[0][odd ? 5 : 2], Qt::LeftButton);
        odd = !odd;
    }
    QApplication::processEvents();
}
BENCHMARK(BM_Pick);

void BM_PickHandler(benchmark::State &state)
{
    Form1 &f = Sheet();
    bool odd = false;
    for (auto _ : state) {
        emit f.Options[0][odd ? 5 : 2]->Click();
        odd = !odd;
    }
    QApplication::processEvents();
}
BENCHMARK(BM_PickHandler);

// A click on the reset button of a filled sheet with a pick made. The filling and its paint
// are not timed.
void BM_Reset(benchmark::State &state)
{
    Form1 &f = Sheet();
    for (auto _ : state) {
        state.PauseTiming();
        pixels::FillWeighted(f);
        QTest::mouseClick(f.Options[1][3], Qt::LeftButton);
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::mouseClick(f.Command1, Qt::LeftButton);
    }
    QApplication::processEvents();
}
BENCHMARK(BM_Reset);

// A grade level rewritten, "88" and "87" in turn: its colour band and the captions of the
// six pick buttons of that level.
void BM_LevelEdit(benchmark::State &state)
{
    Form1 &f = Sheet();
    bool odd = false;
    for (auto _ : state) {
        f.Text2[1]->SetText(odd ? QStringLiteral("88") : QStringLiteral("87"));
        odd = !odd;
    }
    f.Text2[1]->SetText(QStringLiteral("88"));
    QApplication::processEvents();
}
BENCHMARK(BM_LevelEdit);

// A weight rewritten, "10%" and "15%" in turn: the weight captions and the recomputation.
void BM_WeightEdit(benchmark::State &state)
{
    Form1 &f = Sheet();
    bool odd = false;
    for (auto _ : state) {
        f.Text3[0]->SetText(odd ? QStringLiteral("10%") : QStringLiteral("15%"));
        odd = !odd;
    }
    f.Text3[0]->SetText(QStringLiteral("10%"));
    QApplication::processEvents();
}
BENCHMARK(BM_WeightEdit);

// The recomputation alone, on unchanged inputs: every write inside is an unchanged text.
void BM_AvrSumUnchanged(benchmark::State &state)
{
    Form1 &f = Sheet();
    for (auto _ : state)
        f.AvrSum();
}
BENCHMARK(BM_AvrSumUnchanged);

} // namespace
