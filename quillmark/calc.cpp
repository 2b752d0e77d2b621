// SPDX-License-Identifier: MIT
#include "quillmark/calc.h"

#include "runtime/notation.h"
#include "runtime/numtext/numtext.h"

namespace quillmark {

using runtime::FloorNumber;
using runtime::NumberOf;
using runtime::T;
using C = Fields::Control;

void Calc(Fields &f)
{
    auto N = [&f](C control, int index = 0) { return NumberOf(f.Text(control, index)); };

    // Each percentage is divided by 100 before it multiplies its score: 0.3 * 77 lies just
    // below 23.1 and is cut to 23.
    const double p1 = N(C::Combo1) / 100;
    const double p2 = N(C::Combo2) / 100;
    const double p3 = N(C::Combo3) / 100;
    const double a = p1 * N(C::Text1);
    const double b = p2 * N(C::Text2);

    // A ticked empty field is a score of 0 and still counts in n.
    double s = 0;
    int n = 0;
    for (int i = 0; i < HomeworkRows; ++i) {
        if (f.Value(i) == 1) {
            s = s + N(C::Text3, i);
            n = n + 1;
        }
    }

    // With no box ticked there is no homework mean (0 / 0 would make the total NaN), so the
    // homework group adds nothing and the total is the exams' part alone.
    const double c = n == 0 ? 0.0 : p3 * (s / n);

    // Cut down, never rounded, to one decimal place.
    const double total = FloorNumber(10 * ((a + b) + c)) / 10;
    f.SetText(C::Text8, 0, T(total));
}

} // namespace quillmark
