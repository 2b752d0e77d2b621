// SPDX-License-Identifier: MIT
#pragma once

// The quick score sheet.
//
// The fields are the whole data model. A change of Text1, Text2 or any Text3(i), of the text
// of any percentage box (typed or picked from its list) and a tick or untick of any homework
// box run Calc, which reads the three percentages, both exam scores and the ticked homework
// scores and writes the cut-down total into Text8; so the total always follows its inputs.
// Text8 itself runs nothing. Clear writes the score fields one by one, each write that
// changes a text running Calc inside it, and ends by writing "0" into Text8; Ctrl+Z puts the
// cleared scores back through the same writes, until the next edit of a score. Close cuts
// every handler off before the window goes, so nothing runs once the program is ending.

#include "quillmark/calc.h"
#include "runtime/controls.h"
#include "runtime/window.h"

#include <QMetaObject>
#include <array>
#include <vector>

namespace quillmark {

class Form1 : public runtime::FormWindow, private Fields
{
    Q_OBJECT
public:
    Form1();

    runtime::TextField *Text1 = nullptr;     // final-exam score
    runtime::TextField *Text2 = nullptr;     // midterm score
    std::vector<runtime::TextField *> Text3; // homework scores 0..9
    runtime::TextField *Text8 = nullptr;     // total
    std::vector<runtime::CheckBox *> Check1; // homework row i counts when ticked
    runtime::ComboBox *Combo1 = nullptr;     // final-exam percentage
    runtime::ComboBox *Combo2 = nullptr;     // midterm percentage
    runtime::ComboBox *Combo3 = nullptr;     // homework percentage
    runtime::Label *Label1 = nullptr;        // column titles
    runtime::Label *Label2 = nullptr;
    runtime::Label *Label3 = nullptr;
    // Label4..Label8 and Label10..Label14, the row numbers, by homework row.
    std::array<runtime::Label *, 10> NumberLabels{};
    runtime::Frame *Frame1 = nullptr;
    runtime::Label *Label9 = nullptr;           // title inside Frame1
    runtime::CommandButton *Command1 = nullptr; // clear
    runtime::CommandButton *Command2 = nullptr; // close

    void Calc() { quillmark::Calc(*this); }

private:
    // The controls Calc reads and writes are the window's own.
    QString Text(Control control, int index) const override;
    int Value(int index) const override { return Check1[index]->Value(); }
    void SetText(Control control, int index, const QString &text) override;

    void BuildExams();
    void BuildHomework();
    void BuildTotal();
    void BuildButtons();
    void Connect();

    void Text1_Change();
    void Text2_Change();
    void Text3_Change(int index);
    void Combo_Change();
    void Check1_Click(int index);
    void Command1_Click();
    void Command2_Click();
    void Form_Undo();

    // A score edit by the teacher forgets what the last Clear removed.
    void ScoreEdited();
    std::vector<runtime::TextField *> Scores() const;

    std::vector<QMetaObject::Connection> m_handlers;
    // The score texts the last Clear removed, in the order Clear writes them; empty when
    // there is nothing to put back.
    std::vector<QString> m_cleared;
    bool m_writingScores = false; // Clear or its undo is writing the scores
};

} // namespace quillmark
