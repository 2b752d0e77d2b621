// SPDX-License-Identifier: MIT
#pragma once

// The weighted score sheet.
//
// The fields are the whole data model: every handler reads the numbers it needs from the
// texts when it runs and writes its results back as texts. Writing a field's text runs its
// Change at once, inside the write, and only if the text differs. The sheet leans on both
// halves of that rule:
// - A pick (OptionClick) lowers clearPickOnEdit, writes the level into the row's score field
//   (whose Change recomputes without touching the picks), raises the flag and marks the
//   button. Any later change of that score field finds the flag up and withdraws the pick.
// - AvrSum writes the homework average Text1(7) and the total Text1(6), whose Change runs
//   AvrSum again. The nested runs compute the same texts from the same inputs, so the second
//   nested write of each output is an unchanged text and the nesting stops, three runs deep
//   at most.
// A reset keeps the scores and pick marks it removed; Ctrl+Z that no field takes puts them
// back, each score through a write of its field as typing it would (so the results follow),
// then each mark. The next edit of a score, typed or picked, forgets them.

#include "runtime/controls.h"
#include "runtime/window.h"
#include "scorvane/avrsum.h"

#include <array>
#include <optional>
#include <vector>

namespace scorvane {

class Form1 : public runtime::FormWindow, private Fields
{
    Q_OBJECT
public:
    Form1();

    // Control arrays, indexed from 0 as in the design.
    std::vector<runtime::TextField *> Text1; // 0..5 scores, 6 total, 7 homework average
    std::vector<runtime::TextField *> Text2; // 0..10 grade levels
    std::vector<runtime::TextField *> Text3; // 0..5 weights
    std::vector<runtime::TextField *> Text4; // 0..5 contributions, 6 homework subtotal
    std::vector<runtime::Label *> Label1;    // row titles, 6 total, 7 average
    std::vector<runtime::Label *> Label2;    // weight captions, 6 homework, 7 total weight
    runtime::Label *Label3 = nullptr;        // instruction strip
    runtime::CommandButton *Command1 = nullptr;
    // Frame1..Frame6 and their option arrays Option1..Option6, by row.
    std::array<runtime::Frame *, 6> Frames{};
    std::array<std::vector<runtime::OptionButton *>, 6> Options;

    bool clearPickOnEdit = false;

    void AvrSum() { scorvane::AvrSum(*this); }

private:
    // The fields AvrSum reads and writes are the window's own text fields.
    QString Text(Array array, int index) const override;
    void SetText(Array array, int index, const QString &text) override;
    runtime::TextField *Field(Array array, int index) const;

    void BuildRows();
    void BuildSummary();
    void BuildDecoration();
    void Connect();

    void Text1_Change(int index);
    void OptionClick(int row, int index);
    void Text2_Change(int index);
    void Text3_Change(int index);
    void Command1_Click();
    void Form_MouseDown(int button);
    void Label3_MouseDown(int button);
    void Form_DblClick();
    void Form_Undo();

    void Reset();
    // After a reset the next student's scores go in from the first score field on.
    void FocusFirstScore();

    // What the last reset removed: each row's score and its marked button (-1: none).
    struct Removed
    {
        std::array<QString, ScoreRows> scores;
        std::array<int, ScoreRows> picks;
    };
    std::optional<Removed> m_removed;
    bool m_writingScores = false; // a reset or its undo is writing the scores
};

} // namespace scorvane
