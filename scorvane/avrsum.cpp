// SPDX-License-Identifier: MIT
#include "scorvane/avrsum.h"

#include "runtime/notation.h"
#include "runtime/numtext/numtext.h"

#include <cmath>

namespace scorvane {

using runtime::NumberFromText;
using runtime::NumberOf;
using runtime::P;
using runtime::T;
using runtime::TextFromNumber;
using A = Fields::Array;

void AvrSum(Fields &f)
{
    auto N = [&f](A array, int index) { return NumberOf(f.Text(array, index)); };

    // Contributions: the product first, then the division.
    for (int r = 0; r < ScoreRows; ++r) {
        const double c = (N(A::Text1, r) * N(A::Text3, r)) / 100;
        f.SetText(A::Text4, r, T(c));
    }

    int n = 0;
    for (int r = 0; r < HomeworkRows; ++r)
        if (N(A::Text3, r) > 0)
            ++n;

    // The subtotal adds the contributions as they read back from their texts.
    const double h = ((N(A::Text4, 0) + N(A::Text4, 1)) + N(A::Text4, 2)) + N(A::Text4, 3);
    f.SetText(A::Text4, SubtotalField, T(h));

    if (n == 0) {
        f.SetText(A::Text1, AverageField, QStringLiteral("0"));
    } else {
        // The negated mean of the counted rows; uncounted rows enter as score times 0.
        double sum = 0;
        for (int r = 0; r < HomeworkRows; ++r) {
            const double e = N(A::Text3, r) > 0 ? -1.0 : 0.0;
            const double term = N(A::Text1, r) * e;
            sum = r == 0 ? term : sum + term;
        }
        const double a = sum / n;
        // Nested: Change of Text1(7) runs AvrSum again.
        f.SetText(A::Text1, AverageField, P(std::fabs(NumberFromText(TextFromNumber(a)))));
    }

    // The total adds the unrounded contributions again, not their texts.
    double t = 0;
    for (int r = 0; r < ScoreRows; ++r) {
        const double c = (N(A::Text1, r) * N(A::Text3, r)) / 100;
        t = r == 0 ? c : t + c;
    }
    // Nested: Change of Text1(6) runs AvrSum again.
    f.SetText(A::Text1, TotalField, T(t));
}

} // namespace scorvane
