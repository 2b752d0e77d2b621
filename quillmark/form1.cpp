// SPDX-License-Identifier: MIT
#include "quillmark/form1.h"

#include "quillmark/design.h"
#include "runtime/notation.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace quillmark {

using namespace runtime;
namespace d = design;

namespace {

Label *MakeLabel(QWidget *parent, const d::Named &design, const QFont &font)
{
    auto *l = Make<Label>(parent, design.at, font, Q(design.name));
    l->SetCaption(Q(design.caption));
    l->SetBackColor(d::WindowColour);
    l->setAlignment(ToQt(Align::Centre));
    GrowToFitCaption(l);
    return l;
}

} // namespace

Form1::Form1() : FormWindow(Q(d::Caption), d::ClientWidth, d::ClientHeight, d::WindowColour)
{
    BuildExams();
    BuildTotal();
    BuildHomework();
    BuildButtons();

    std::vector<QWidget *> order{Text1, Text2};
    order.insert(order.end(), Text3.begin(), Text3.begin() + 5);
    order.insert(order.end(), {Text8, Combo1, Combo2, Combo3, Command1});
    order.insert(order.end(), Check1.begin(), Check1.begin() + 5);
    for (int i = 5; i < d::HomeworkRows; ++i) {
        order.push_back(Check1[i]);
        order.push_back(Text3[i]);
    }
    order.push_back(Command2);
    SetTabOrder(order);
    // A block pasted into a score fills the scores after it, in tab order.
    ChainCells(Scores());
    Text1->setFocus();

    // Connections come last: no handler runs while the window is being built.
    Connect();
}

void Form1::BuildExams()
{
    const QFont title = MakeFont(d::TitleFont);
    Label1 = MakeLabel(this, d::Titles[0], title);
    Label2 = MakeLabel(this, d::Titles[1], title);
    Label3 = MakeLabel(this, d::Titles[2], title);

    std::array<ComboBox *, 3> combos{};
    for (std::size_t k = 0; k < d::Combos.size(); ++k) {
        const d::Combo &design = d::Combos[k];
        auto *c = Make<ComboBox>(this, design.at, font(), Q(design.name));
        for (const char *item : d::Percentages)
            c->addItem(Q(item));
        c->SetPrompt(Q(design.prompt));
        c->SetAccessibleName(Q(design.accessibleName));
        combos[k] = c;
    }
    Combo1 = combos[0];
    Combo2 = combos[1];
    Combo3 = combos[2];

    const QFont score = MakeFont(d::ScoreFont);
    Text1 = Make<TextField>(this, d::FinalScore, score, QStringLiteral("Text1"));
    Text2 = Make<TextField>(this, d::MidtermScore, score, QStringLiteral("Text2"));
    Text1->setAccessibleName(Q(d::FinalScoreName));
    Text2->setAccessibleName(Q(d::MidtermScoreName));
}

void Form1::BuildTotal()
{
    Frame1 = Make<Frame>(this, d::TotalFrame, font(), QStringLiteral("Frame1"));
    Frame1->SetBackColor(d::FrameColour);
    Label9 = MakeLabel(Frame1, d::TotalTitle, MakeFont(d::TotalTitleFont));

    // A child of the window lying over the frame, so it is created after it.
    Text8 = Make<TextField>(this, d::Total, MakeFont(d::TotalFont), QStringLiteral("Text8"));
    Text8->SetText(Q(d::TotalAtOpening));
    Text8->setAccessibleName(Q(d::TotalName));
}

void Form1::BuildHomework()
{
    const QFont number = MakeFont(d::NumberFont);
    const QFont score = MakeFont(d::ScoreFont);
    for (int i = 0; i < d::HomeworkRows; ++i) {
        const d::HomeworkRow &row = d::Homework[i];
        NumberLabels[i] = MakeLabel(this, {row.labelName, row.number, row.label}, number);

        auto *check = Make<CheckBox>(this, row.check, font(), ArrayName("Check1", i));
        check->SetBackColor(d::WindowColour);
        check->SetValue(1);
        check->setAccessibleName(Q(d::HomeworkTickName).arg(i + 1));
        Check1.push_back(check);

        Text3.push_back(Make<TextField>(this, row.field, score, ArrayName("Text3", i)));
        Text3.back()->setAccessibleName(Q(d::HomeworkScoreName).arg(i + 1));
    }
}

void Form1::BuildButtons()
{
    const QFont font = MakeFont(d::ButtonFont);
    std::array<CommandButton *, 2> buttons{};
    for (std::size_t k = 0; k < d::Buttons.size(); ++k) {
        const d::Button &design = d::Buttons[k];
        auto *b = Make<CommandButton>(this, design.at, font, Q(design.name));
        b->setText(Q(design.caption));
        b->SetBackColor(design.colour);
        b->setAccessibleName(Q(design.accessibleName));
        buttons[k] = b;
    }
    Command1 = buttons[0];
    Command2 = buttons[1];
}

void Form1::Connect()
{
    m_handlers.push_back(connect(Text1, &TextField::Change, this, &Form1::Text1_Change));
    m_handlers.push_back(connect(Text2, &TextField::Change, this, &Form1::Text2_Change));
    for (int k = 0; k < d::HomeworkRows; ++k)
        m_handlers.push_back(
            connect(Text3[k], &TextField::Change, this, [this, k] { Text3_Change(k); }));
    for (ComboBox *c : {Combo1, Combo2, Combo3})
        m_handlers.push_back(connect(c, &ComboBox::Change, this, &Form1::Combo_Change));
    for (int k = 0; k < d::HomeworkRows; ++k)
        m_handlers.push_back(
            connect(Check1[k], &CheckBox::Click, this, [this, k] { Check1_Click(k); }));
    m_handlers.push_back(connect(Command1, &CommandButton::Click, this, &Form1::Command1_Click));
    m_handlers.push_back(connect(Command2, &CommandButton::Click, this, &Form1::Command2_Click));
    m_handlers.push_back(connect(this, &FormWindow::Undo, this, &Form1::Form_Undo));
}

std::vector<TextField *> Form1::Scores() const
{
    std::vector<TextField *> scores{Text1, Text2};
    scores.insert(scores.end(), Text3.begin(), Text3.end());
    return scores;
}

QString Form1::Text(Control control, int index) const
{
    switch (control) {
    case Control::Combo1:
        return Combo1->Text();
    case Control::Combo2:
        return Combo2->Text();
    case Control::Combo3:
        return Combo3->Text();
    case Control::Text1:
        return Text1->Text();
    case Control::Text2:
        return Text2->Text();
    case Control::Text3:
        return Text3[index]->Text();
    case Control::Text8:
        return Text8->Text();
    }
    return {};
}

void Form1::SetText(Control control, int index, const QString &text)
{
    // Calc writes only the total.
    Q_ASSERT(control == Control::Text8 && index == 0);
    Q_UNUSED(control);
    Q_UNUSED(index);
    Text8->SetText(text);
}

void Form1::ScoreEdited()
{
    if (!m_writingScores)
        m_cleared.clear();
}

void Form1::Text1_Change()
{
    ScoreEdited();
    Calc();
}

void Form1::Text2_Change()
{
    ScoreEdited();
    Calc();
}

void Form1::Text3_Change(int /*index*/)
{
    ScoreEdited();
    Calc();
}

void Form1::Combo_Change()
{
    Calc();
}

void Form1::Check1_Click(int /*index*/)
{
    Calc();
}

void Form1::Command1_Click()
{
    const std::vector<TextField *> scores = Scores();
    // A Clear of a sheet without scores keeps what an earlier Clear removed.
    if (std::any_of(scores.begin(), scores.end(),
                    [](TextField *f) { return !f->Text().isEmpty(); })) {
        m_cleared.clear();
        for (TextField *f : scores)
            m_cleared.push_back(f->Text());
    }
    // Each write that changes a score runs Calc inside it; the last write replaces that
    // total with "0".
    m_writingScores = true;
    Text1->SetText(QString());
    Text2->SetText(QString());
    for (TextField *f : Text3)
        f->SetText(QString());
    m_writingScores = false;
    Text8->SetText(Q(d::TotalAtOpening));
    // The next student's scores go in from the first field on.
    Text1->setFocus(Qt::OtherFocusReason);
    Text1->selectAll();
}

void Form1::Form_Undo()
{
    if (m_cleared.empty())
        return;
    const std::vector<QString> cleared = std::exchange(m_cleared, {});
    const std::vector<TextField *> scores = Scores();
    // The same writes as typing the scores in again, each running Calc.
    m_writingScores = true;
    for (std::size_t i = 0; i < scores.size(); ++i)
        scores[i]->SetText(cleared[i]);
    m_writingScores = false;
}

void Form1::Command2_Click()
{
    // Input already queued behind this click may still be delivered before the event loop
    // returns, so every handler is cut off first. quit() then ends the event loop with
    // status 0 from inside this handler, and main returns through the normal teardown.
    for (const QMetaObject::Connection &c : m_handlers)
        disconnect(c);
    m_handlers.clear();
    close();
    QCoreApplication::quit();
}

} // namespace quillmark
