// SPDX-License-Identifier: MIT
#pragma once

// The quick sheet's total, written once over the controls it reads and writes. The window
// runs it on its controls; the class book runs it on plain texts and ticks, so both give a
// student the same total by the same steps in the same order.
//
// Calc reads the three percentages, both exam scores and the ticked homework scores and
// writes the total, cut down to one decimal place, into Text8.

#include <QString>

namespace quillmark {

class Fields
{
public:
    enum class Control { Combo1, Combo2, Combo3, Text1, Text2, Text3, Text8 };

    // The text of a control; index is the element of Text3 and 0 for the others.
    virtual QString Text(Control control, int index) const = 0;
    // Check1(index): 1 when ticked.
    virtual int Value(int index) const = 0;
    virtual void SetText(Control control, int index, const QString &text) = 0;

protected:
    ~Fields() = default;
};

inline constexpr int HomeworkRows = 10;

void Calc(Fields &f);

} // namespace quillmark
