// SPDX-License-Identifier: MIT
#include "scorvane/form1.h"

#include "runtime/notation.h"
#include "scorvane/design.h"

#include <utility>

namespace scorvane {

using namespace runtime;
namespace d = design;

// Runs the weighted score sheet's window: it builds the controls from the design tables, then
// keeps computed fields, captions and pick buttons in step with what is typed. A score or weight
// change ends in AvrSum, which works through Text and SetText; its writes to Text1(6) and Text1(7)
// re-enter Text1_Change. Two flags steer that handler while code writes scores: clearPickOnEdit
// down spares the row's pick, m_writingScores up spares the scores that Reset put aside in
// m_removed for Form_Undo. BuildRows must run before BuildSummary, which fills slots in arrays
// sized there.
Form1::Form1() : FormWindow(Q(d::Caption), d::ClientWidth, d::ClientHeight, d::WindowColour)
{
    BuildDecoration();
    BuildRows();
    BuildSummary();
    MoveClientTo(d::ClientLeft, d::ClientTop);

    std::vector<QWidget *> order;
    for (int r = 0; r < d::ScoreRows; ++r)
        order.push_back(Text1[r]);
    // Pick buttons follow row by row, so Tab passes all eleven levels of one row before the next
    // row's.
    for (const auto &row : Options)
        order.insert(order.end(), row.begin(), row.end());
    order.insert(order.end(), Text2.begin(), Text2.end());
    order.push_back(Text1[6]);
    order.push_back(Command1);
    order.insert(order.end(), Text3.begin(), Text3.end());
    order.insert(order.end(), Text4.begin(), Text4.end());
    order.push_back(Text1[7]);
    SetTabOrder(order);
    // A block pasted into a field fills the fields of its kind after it, in tab order.
    ChainCells(std::vector<TextField *>(Text1.begin(), Text1.begin() + d::ScoreRows));
    ChainCells(Text2);
    ChainCells(Text3);
    // The first score is selected, so the first keystrokes replace its "0".
    Text1[0]->setFocus();
    Text1[0]->selectAll();

    // Connections come last: no handler runs while the window is being built.
    Connect();
}

// Handlers are not connected yet, so each text and caption is set outright; the weight caption is
// joined here just as Text3_Change joins it later, "10%" giving "10% =".
void Form1::BuildRows()
{
    const QFont big = MakeFont(d::Ming1575);
    const QFont weight = MakeFont(d::Ming1425);
    const QFont pick = MakeFont(d::Ming9);
    const QString opening = Q(d::Opening);

    // Text1 gets slots 0..7 and Text4 slots 0..6: the six rows fill 0..5 here, and BuildSummary
    // fills the rest by index.
    Text1.resize(AverageField + 1);
    Text4.resize(SubtotalField + 1);
    Label1.resize(8);
    Label2.resize(8);
    for (int r = 0; r < d::ScoreRows; ++r) {
        const d::Row &row = d::Rows[r];
        Label1[r] = Make<Label>(this, row.label1, big, ArrayName("Label1", r));
        Label1[r]->SetCaption(Q(row.title));
        Label1[r]->setAlignment(ToQt(Align::Right));

        Text1[r] = Make<TextField>(this, row.text1, big, ArrayName("Text1", r));
        Text1[r]->SetBackColor(row.colour);
        Text1[r]->SetText(opening);
        Text1[r]->setAccessibleName(Q(d::RowNames[r]) + Q(d::ScoreName));

        Label2[r] = Make<Label>(this, row.label2, big, ArrayName("Label2", r));
        Label2[r]->SetCaption(Q(row.weight) + Q(d::WeightSuffix));

        Text4[r] = Make<TextField>(this, row.text4, big, ArrayName("Text4", r));
        Text4[r]->SetBackColor(row.colour);
        Text4[r]->SetText(opening);
        Text4[r]->setAccessibleName(Q(d::RowNames[r]) + Q(d::ContributionName));

        auto *frame =
            Make<Frame>(this, {row.frameLeft, row.frameTop, d::FrameWidth, d::FrameHeight}, pick,
                        QStringLiteral("Frame%1").arg(r + 1));
        frame->SetBackColor(d::WindowColour);
        if (row.frameTip)
            frame->setToolTip(Q(d::ResetTip));
        frame->setAccessibleName(Q(d::RowNames[r]) + Q(d::PickRowName));
        Frames[r] = frame;

        auto &buttons = Options[r];
        for (int i = 0; i < d::Levels; ++i) {
            const d::Level &level = d::LevelTable[i];
            // The frame is the button's parent, so PickButton's coordinates count from the frame's
            // corner and one table serves all six rows.
            auto *b = Make<OptionButton>(frame, d::PickButton(r, i), pick,
                                         QStringLiteral("Option%1_%2").arg(r + 1).arg(i));
            b->SetAccessiblePrefix(Q(d::RowNames[r]) + Q(d::PickName));
            b->SetCaption(Q(level.caption));
            b->SetBackColor(row.colour);
            if (level.pickColour)
                b->SetForeColor(*level.pickColour);
            // A button's place in its row is its level index; OptionClick, Text2_Change and the
            // picks saved by Reset all rely on that order.
            buttons.push_back(b);
        }
    }

    Text3.resize(d::ScoreRows);
    for (int r = 0; r < d::ScoreRows; ++r) {
        Text3[r] = Make<TextField>(this, d::Rows[r].text3, weight, ArrayName("Text3", r));
        Text3[r]->SetBackColor(d::Rows[r].colour);
        Text3[r]->SetText(Q(d::Rows[r].weight));
        Text3[r]->setAccessibleName(Q(d::RowNames[r]) + Q(d::WeightName));
    }
}

void Form1::BuildSummary()
{
    for (const d::SummaryLabel &design : d::SummaryLabels) {
        const bool first = design.array == d::LabelArray::Label1;
        // A reference to the array slot, so the assignment below stores the new label where the
        // handlers look it up.
        Label *&l = (first ? Label1 : Label2)[design.index];
        l = Make<Label>(this, design.at, MakeFont(design.font),
                        ArrayName(first ? "Label1" : "Label2", design.index));
        // The opening totals are fixed captions: "40%" is 4 x 10 and "100%" adds 2 x 30.
        // Text3_Change recomputes them only on an edit, so a change to the weights in Rows needs
        // these captions changed too.
        l->SetCaption(Q(design.prefix) + Q(design.caption));
        l->setAlignment(ToQt(design.align));
    }
    const QFont big = MakeFont(d::Ming1575);
    for (const d::SummaryField &design : d::SummaryFields) {
        const bool first = design.array == Array::Text1;
        TextField *&f = (first ? Text1 : Text4)[design.index];
        f = Make<TextField>(this, design.at, big,
                            ArrayName(first ? "Text1" : "Text4", design.index));
        f->SetBackColor(design.back);
        if (design.fore)
            f->SetForeColor(*design.fore);
        f->SetText(Q(d::Opening));
        f->setAccessibleName(Q(design.name));
    }

    const QFont level = MakeFont(d::Ming12);
    Text2.resize(d::Levels);
    for (int i = 0; i < d::Levels; ++i) {
        Text2[i] = Make<TextField>(this, d::LevelField(i), level, ArrayName("Text2", i));
        Text2[i]->SetBackColor(d::White);
        if (d::LevelTable[i].levelColour)
            Text2[i]->SetForeColor(*d::LevelTable[i].levelColour);
        Text2[i]->SetText(Q(d::LevelTable[i].caption));
        Text2[i]->setAccessibleName(Q(d::LevelName).arg(i + 1));
    }

    Command1 = Make<CommandButton>(this, d::ResetButton, MakeFont(d::Ming1425),
                                   QStringLiteral("Command1"));
    Command1->setText(Q(d::ResetCaption));
    Command1->SetBackColor(d::ResetColour);
    Command1->setToolTip(Q(d::ResetButtonTip));
    Command1->setAccessibleName(Q(d::ResetName));

    Label3 = Make<Label>(this, d::Instructions, MakeFont(d::Sans975), QStringLiteral("Label3"));
    Label3->SetCaption(Q(d::InstructionsCaption));
    Label3->SetBackColor(d::Black);
    Label3->SetForeColor(d::White);
    Label3->setAlignment(ToQt(Align::Centre));
    Label3->setToolTip(Q(d::ResetTip));
}

void Form1::BuildDecoration()
{
    for (const Shape &s : d::Shapes)
        AddShape(s);
    for (const Line &l : d::Lines)
        AddLine(l);
}

// Text4's Change is left unconnected, so writing a contribution or the subtotal does not start
// another recomputation; of the fields AvrSum writes, only Text1(6) and Text1(7) do.
void Form1::Connect()
{
    for (int k = 0; k < static_cast<int>(Text1.size()); ++k)
        connect(Text1[k], &TextField::Change, this, [this, k] { Text1_Change(k); });
    for (int k = 0; k < static_cast<int>(Text2.size()); ++k)
        connect(Text2[k], &TextField::Change, this, [this, k] { Text2_Change(k); });
    for (int k = 0; k < static_cast<int>(Text3.size()); ++k)
        connect(Text3[k], &TextField::Change, this, [this, k] { Text3_Change(k); });
    for (int r = 0; r < d::ScoreRows; ++r)
        for (int i = 0; i < d::Levels; ++i)
            connect(Options[r][i], &OptionButton::Click, this, [this, r, i] { OptionClick(r, i); });
    connect(Command1, &CommandButton::Click, this, &Form1::Command1_Click);
    connect(this, &FormWindow::MouseDown, this, &Form1::Form_MouseDown);
    connect(this, &FormWindow::DblClick, this, &Form1::Form_DblClick);
    connect(Label3, &Label::MouseDown, this, &Form1::Label3_MouseDown);
    connect(this, &FormWindow::Undo, this, &Form1::Form_Undo);
}

// Valid indexes are 0..7 for Text1, 0..5 for Text3 and 0..6 for Text4; nothing here checks them.
runtime::TextField *Form1::Field(Array array, int index) const
{
    switch (array) {
    case Array::Text1:
        return Text1[index];
    case Array::Text3:
        return Text3[index];
    case Array::Text4:
        return Text4[index];
    }
    return nullptr;
}

QString Form1::Text(Array array, int index) const
{
    return Field(array, index)->Text();
}

void Form1::SetText(Array array, int index, const QString &text)
{
    Field(array, index)->SetText(text);
}

// Runs for typed and written texts alike. Indexes 6 and 7 are computed fields: their changes leave
// picks and the saved reset alone and only recompute.
void Form1::Text1_Change(int index)
{
    // A score changed outside Reset and Form_Undo ends the chance to undo, so an old reset cannot
    // overwrite newer scores.
    if (index < d::ScoreRows && !m_writingScores)
        m_removed.reset();
    if (clearPickOnEdit && index < d::ScoreRows) {
        for (OptionButton *b : Options[index]) {
            // The row's colour is taken from Text3, which keeps its design colour; Text1 turns
            // grey while its weight is zero.
            b->SetBackColor(Text3[index]->BackColor());
            b->SetValue(false);
        }
    }
    AvrSum();
}

void Form1::OptionClick(int row, int index)
{
    // The flag must be down before the write, or Text1_Change would withdraw the very pick being
    // made.
    clearPickOnEdit = false;
    // Change of Text1(row) runs inside this write and, with the flag down, only recomputes.
    Text1[row]->SetText(Options[row][index]->Caption());
    clearPickOnEdit = true;
    for (OptionButton *b : Options[row])
        b->SetBackColor(Text3[row]->BackColor());
    Options[row][index]->SetBackColor(BackColor());
}

// Renames and recolours level index in every row. Scores already picked stay as they are: changing
// "88" to "89" alters six captions, but a score of 88 remains.
void Form1::Text2_Change(int index)
{
    const double v = N(Text2[index]);
    Colour colour = d::BelowBands;
    // Bands run from high to low and the first match wins: 85 fails 90, meets 80 and takes that
    // colour; 59.5 meets none and keeps BelowBands.
    for (const d::Band &band : d::Bands) {
        if (v >= band.atLeast) {
            colour = band.colour;
            break;
        }
    }
    Text2[index]->SetForeColor(colour);
    for (auto &row : Options) {
        row[index]->SetCaption(Text2[index]->Text());
        row[index]->SetForeColor(Text2[index]->ForeColor());
    }
}

void Form1::Text3_Change(int index)
{
    Label2[index]->SetCaption(Text3[index]->Text() + Q(d::WeightSuffix));

    // Totals are added afresh from all the weights, not adjusted by the difference. Raising the
    // first homework weight from 10 to 20 shows 50 here and 110 for the whole sheet; nothing
    // forces the sum to 100.
    double w = 0;
    for (int i = 0; i < d::HomeworkRows; ++i)
        w = w + N(Text3[i]);
    Label2[6]->SetCaption(Q(d::HomeworkWeightPrefix) + T(w) + Q(d::PercentSign));

    double u = 0;
    for (int i = 0; i < d::ScoreRows; ++i) {
        u = u + N(Text3[i]);
        // A zero weight greys the row's score field, which still accepts typing; a weight other
        // than zero brings the row's colour back.
        Text1[i]->SetBackColor(N(Text3[i]) != 0 ? Text3[i]->BackColor() : d::Grey);
    }
    Label2[7]->SetCaption(T(u) + Q(d::PercentSign));

    AvrSum();
}

// Zeroes scores, computed fields and picks, after saving scores and picks for Form_Undo. Weights
// and level texts are not touched, so they are not saved either.
void Form1::Reset()
{
    Removed removed;
    bool any = false;
    for (int r = 0; r < d::ScoreRows; ++r) {
        removed.scores[r] = Text1[r]->Text();
        // -1 stands for a row without a pick.
        removed.picks[r] = -1;
        for (int i = 0; i < d::Levels; ++i)
            if (Options[r][i]->Value())
                removed.picks[r] = i;
        // The comparison is by text, so an emptied field or "00" also counts as something to
        // restore.
        any = any || removed.scores[r] != Q(d::Opening) || removed.picks[r] >= 0;
    }
    // A reset of a sheet already at zero keeps what an earlier reset removed.
    if (any)
        m_removed = removed;

    // Without this flag the first score write that changes a text would drop the m_removed just
    // stored.
    m_writingScores = true;
    // Every score write recomputes (and withdraws its row's pick once a pick was made), so
    // each computed field ends at zero as "0" or " 0", whichever write came last.
    for (int i = 0; i <= 6; ++i) {
        Text1[i]->SetText(QStringLiteral("0"));
        Text4[i]->SetText(QStringLiteral("0"));
    }
    // Written apart from the loop because Text4 has no slot 7.
    Text1[7]->SetText(QStringLiteral("0"));
    for (int i = 0; i < d::Levels; ++i) {
        for (int r = 0; r < d::ScoreRows; ++r) {
            // Picks are cleared outright because Text1_Change may not do it: a row picked at level
            // "0" already reads "0", so writing "0" changes nothing there.
            Options[r][i]->SetValue(false);
            Options[r][i]->SetBackColor(Text3[r]->BackColor());
        }
    }
    m_writingScores = false;
}

void Form1::FocusFirstScore()
{
    Text1[0]->setFocus(Qt::OtherFocusReason);
    Text1[0]->selectAll();
}

// Puts back what the last reset removed. Computed fields are not saved; they follow from the
// restored scores and the weights as they stand now.
void Form1::Form_Undo()
{
    if (!m_removed)
        return;
    // Taking the value also empties m_removed, so a second undo does nothing until another reset
    // stores something.
    const Removed removed = *std::exchange(m_removed, std::nullopt);
    m_writingScores = true;
    for (int r = 0; r < d::ScoreRows; ++r) {
        // The score first: once a pick was made, its Change withdraws the row's pick.
        Text1[r]->SetText(removed.scores[r]);
        if (removed.picks[r] >= 0) {
            Options[r][removed.picks[r]]->SetValue(true);
            // The window's own colour marks the chosen button, as in OptionClick.
            Options[r][removed.picks[r]]->SetBackColor(BackColor());
        }
    }
    m_writingScores = false;
}

void Form1::Command1_Click()
{
    Reset();
    FocusFirstScore();
}

void Form1::Form_MouseDown(int button)
{
    // Button 2 is the right button, as the reset tooltip tells the user.
    if (button == 2) {
        Reset();
        FocusFirstScore();
    }
}

// The instruction strip has its own MouseDown signal, so the right-click reset is handled for it
// as well.
void Form1::Label3_MouseDown(int button)
{
    if (button == 2) {
        Reset();
        FocusFirstScore();
    }
}

void Form1::Form_DblClick()
{
    Minimise();
}

} // namespace scorvane
