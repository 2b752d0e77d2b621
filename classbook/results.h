// SPDX-License-Identifier: MIT
#pragma once

// Each student's results, worked out by the sheets' own recomputation (AvrSum, Calc) run on
// plain texts instead of a window: the class's settings and the student's inputs go into the
// fields as the window would hold them, the recomputation runs, and its output fields are
// read back. The texts are the ones the sheet shows, sign slot included (" 82.4").

#include "classbook/classdata.h"

#include <QString>
#include <vector>

namespace classbook {

// The weighted sheet's results are the homework subtotal Text4(6), the homework average
// Text1(7) and the semester total Text1(6); the quick sheet's the total Text8.
std::vector<QString> ComputeResults(SheetKind kind, const std::vector<QString> &settings,
                                    const Student &student);

// The weighted sheet's contribution of each score row, Text4(0..5), as the window shows it.
std::vector<QString> WeightedContributions(const std::vector<QString> &settings,
                                           const Student &student);

// The total a class's statistics use: the semester total or the quick total.
QString TotalOf(SheetKind kind, const std::vector<QString> &results);

// A result as a spreadsheet cell shows it: without the sign slot's blank (" 82.4" -> "82.4",
// "-3" stays "-3").
QString WithoutSignSlot(const QString &shown);

} // namespace classbook
