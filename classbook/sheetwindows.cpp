// SPDX-License-Identifier: MIT
#include "classbook/sheetwindows.h"

#include "quillmark/form1.h"
#include "scorvane/form1.h"

namespace classbook {

// Fills a sheet window from stored texts, with one overload for each kind of window. Settings go
// in first, then the student's fields, and a recompute comes last. Both lists are read by position
// without a size check, so they must be as long as the window's fields require.
void ShowInWindow(scorvane::Form1 &form, const std::vector<QString> &settings,
                  const Student &student)
{
    for (int r = 0; r < scorvane::ScoreRows; ++r)
        form.Text3[r]->SetText(settings[r]);
    // These settings follow the first ScoreRows entries, which went to Text3.
    for (int k = 0; k < static_cast<int>(form.Text2.size()); ++k)
        form.Text2[k]->SetText(settings[scorvane::ScoreRows + k]);
    for (int r = 0; r < scorvane::ScoreRows; ++r)
        form.Text1[r]->SetText(student.fields[r]);
    // A student whose texts are all the window's own still gets the recomputed results.
    form.AvrSum();
}

void ShowInWindow(quillmark::Form1 &form, const std::vector<QString> &settings,
                  const Student &student)
{
    runtime::ComboBox *combos[] = {form.Combo1, form.Combo2, form.Combo3};
    for (int k = 0; k < 3; ++k)
        combos[k]->SetText(settings[k]);
    for (int i = 0; i < quillmark::HomeworkRows; ++i)
        form.Check1[i]->SetValue(student.ticks[i] ? 1 : 0);
    form.Text1->SetText(student.fields[0]);
    form.Text2->SetText(student.fields[1]);
    // Fields 0 and 1 are already placed, so row i takes field 2 + i.
    for (int i = 0; i < quillmark::HomeworkRows; ++i)
        form.Text3[i]->SetText(student.fields[2 + i]);
    form.Calc();
}

} // namespace classbook
