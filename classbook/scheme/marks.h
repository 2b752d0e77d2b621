// SPDX-License-Identifier: MIT
#pragma once

// A cell's text as a teacher writes it: a score, 缺, 免 or 公, or a make-up exam (補考)
// "補75", "52補75" (the first score 52), "事補75" (for a 事假; 公, 喪, 事, 病). Full-width
// forms and spaces anywhere are accepted. Anything else is Unknown: shown as typed, counted 0.

#include "classbook/scheme/decimal.h"

#include <QString>
#include <optional>

namespace classbook::scheme {

enum class MarkKind {
    Empty,   // nothing typed: left out, as 免
    Score,   // a number
    Absent,  // 缺
    Excused, // 免, 公, 公假
    MakeUp,  // 補
    Unknown, // any other text
};

// A make-up exam's leave: 公假 and 喪假 count the make-up's actual score, 事假 and 病假 the part
// above the pass line at 80%; None follows the scheme's rule.
enum class Leave { None, Official, Bereavement, Personal, Sick };

struct Mark
{
    MarkKind kind = MarkKind::Empty;
    Decimal score;                   // Score: the score; MakeUp: the make-up's score
    std::optional<Decimal> original; // MakeUp: the first score, when written before 補
    Leave leave = Leave::None;
    bool flagged = false; // a make-up column holding no make-up score: the first mark counts
};

Mark ParseMark(const QString &text);

// The mark an item counts when its make-up exam is in a column of its own: the cell's mark is
// the first score and the column's text the make-up ("75", "事75", "補75"; full-width forms
// and spaces accepted). An empty column leaves the cell's mark as it is; a text that is no
// make-up score leaves it too, flagged.
Mark WithMakeUp(const Mark &first, const QString &makeUp);

// The mark in words, for a cell's tooltip and accessible description: "缺考 (absent), counts
// 0", "補考 75 (make-up exam) …". Empty for a plain score or an empty cell.
QString DescribeMark(const Mark &mark);

} // namespace classbook::scheme
