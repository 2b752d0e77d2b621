// SPDX-License-Identifier: MIT
// The quick score sheet, driven through QTest like a person: a typed digit in the final-exam
// score with its recomputation, and the clear button of a filled sheet.

#include "bench/pixels.h"
#include "quillmark/form1.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

using quillmark::Form1;

Form1 &Sheet()
{
    return pixels::Quick();
}

// Replaces the final-exam score with one typed digit, "9" and "8" in turn.
void BM_QuickTypeDigit(benchmark::State &state)
{
    Form1 &f = Sheet();
    f.Text1->setFocus();
    bool odd = false;
    for (auto _ : state) {
        f.Text1->selectAll();
        QTest::keyClick(f.Text1, odd ? Qt::Key_8 : Qt::Key_9);
        odd = !odd;
    }
    f.Text1->SetText(QStringLiteral("77"));
    QApplication::processEvents();
}
BENCHMARK(BM_QuickTypeDigit);

// A click on the clear button of a filled sheet. The filling and its paint are not timed.
void BM_QuickClear(benchmark::State &state)
{
    Form1 &f = Sheet();
    for (auto _ : state) {
        state.PauseTiming();
        pixels::FillQuick(f);
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::mouseClick(f.Command1, Qt::LeftButton);
    }
    pixels::FillQuick(f);
    QApplication::processEvents();
}
BENCHMARK(BM_QuickClear);

} // namespace
