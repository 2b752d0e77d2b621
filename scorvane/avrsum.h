// SPDX-License-Identifier: MIT
#pragma once

// The weighted sheet's recomputation, written once over the fields it reads and writes. The
// window runs it on its text fields; the class book runs it on plain texts, so both give a
// student the same results to the last digit, by the same steps in the same order.
//
// AvrSum reads the scores Text1(0..5) and the weights Text3(0..5) and writes the
// contributions Text4(0..5), the homework subtotal Text4(6), the homework average Text1(7)
// and the total Text1(6). A write of a different text runs that field's Change inside the
// write; a Change of Text1 runs AvrSum again, so the writes to Text1(7) and Text1(6) nest it
// until every write repeats the text already there (three runs deep at most).

#include <QString>

namespace scorvane {

class Fields
{
public:
    enum class Array { Text1, Text3, Text4 };

    virtual QString Text(Array array, int index) const = 0;
    // Runs the field's Change inside the write when the text differs; nothing otherwise.
    virtual void SetText(Array array, int index, const QString &text) = 0;

protected:
    ~Fields() = default;
};

inline constexpr int ScoreRows = 6; // rows 0..3 homework, 4 midterm, 5 final
inline constexpr int HomeworkRows = 4;
inline constexpr int TotalField = 6;    // Text1(6)
inline constexpr int AverageField = 7;  // Text1(7)
inline constexpr int SubtotalField = 6; // Text4(6)

void AvrSum(Fields &f);

} // namespace scorvane
