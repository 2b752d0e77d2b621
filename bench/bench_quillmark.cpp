// SPDX-License-Identifier: MIT
// The quick score sheet, driven through QTest like a person: a typed digit in the final-exam
// score with its recomputation, and the clear button of a filled sheet.

#include "quillmark/form1.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

using quillmark::Form1;

void Fill(Form1 &f)
{
    f.Combo1->SetText(QStringLiteral("40%"));
    f.Combo2->SetText(QStringLiteral("30%"));
    f.Combo3->SetText(QStringLiteral("30%"));
    f.Text1->SetText(QStringLiteral("77"));
    f.Text2->SetText(QStringLiteral("68"));
    const char *scores[] = {"80", "90", "70", "85", "60", "75", "95", "88", "66", "100"};
    for (std::size_t i = 0; i < f.Text3.size() && i < std::size(scores); ++i)
        f.Text3[i]->SetText(QString::fromLatin1(scores[i]));
}

Form1 &Sheet()
{
    static Form1 *form = [] {
        auto *f = new Form1;
        f->show();
        QApplication::processEvents();
        Fill(*f);
        QApplication::processEvents();
        return f;
    }();
    return *form;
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
        Fill(f);
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::mouseClick(f.Command1, Qt::LeftButton);
    }
    Fill(f);
    QApplication::processEvents();
}
BENCHMARK(BM_QuickClear);

} // namespace
