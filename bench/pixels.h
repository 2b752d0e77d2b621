// SPDX-License-Identifier: MIT
#pragma once
// Keystroke to pixels: the inputs a teacher gives both sheets, each delivered through QTest to
// the real controls and followed by one event loop pass, which runs what the input queued and
// paints every control it changed into the offscreen backing store. bench_pixels times them,
// count_pixels counts their instructions; both run the same operations from here.
//
// Every run changes a text, so no run is the cheap unchanged-text case, and every run leaves
// the sheet painted, so the next starts from a clean backing store.

#include "quillmark/form1.h"
#include "runtime/application.h"
#include "scorvane/form1.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <vector>

namespace pixels {

struct Operation
{
    const char *name;
    QWidget *window;
    std::function<void()> prepare; // before each run, neither timed nor counted; may be empty
    std::function<void()> run;     // the input; Repaint() follows it
};

// The offscreen platform unless told otherwise; call before the application is made.
inline void ChoosePlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The style and fonts as the programs set them up.
inline void SetUp()
{
    runtime::InstallStyle();
    runtime::InstallFontSubstitutions();
}

inline void Repaint()
{
    QApplication::processEvents();
}

// Before each run, untimed: the operation's window is the active one, as the window a teacher
// types into is, and whatever the operation needs is in place.
inline void Prepare(const Operation &op)
{
    if (!op.window->isActiveWindow()) {
        op.window->activateWindow();
        if (!QTest::qWaitForWindowActive(op.window))
            qFatal("%s: its window never became active", op.name);
        Repaint();
    }
    if (op.prepare)
        op.prepare();
}

inline void FillWeighted(scorvane::Form1 &f)
{
    const char *scores[] = {"85", "90", "72", "60", "78", "88"};
    for (int r = 0; r < 6; ++r)
        f.Text1[r]->SetText(QString::fromLatin1(scores[r]));
}

inline void FillQuick(quillmark::Form1 &f)
{
    f.Combo1->SetText(QStringLiteral("40%"));
    f.Combo2->SetText(QStringLiteral("30%"));
    f.Combo3->SetText(QStringLiteral("30%"));
    f.Text1->SetText(QStringLiteral("77"));
    f.Text2->SetText(QStringLiteral("68"));
    const char *scores[] = {"80", "90", "70", "85", "60", "75", "95", "88", "66", "100"};
    for (std::size_t i = 0; i < f.Text3.size() && i < std::size(scores); ++i)
        f.Text3[i]->SetText(QString::fromLatin1(scores[i]));
}

// Both sheets shown and painted once, filled, for the whole run.
template <class Form> Form &Shown(void (*fill)(Form &))
{
    static Form *form = [fill] {
        auto *f = new Form;
        f->show();
        if (!QTest::qWaitForWindowExposed(f))
            qFatal("a sheet was never shown");
        fill(*f);
        Repaint();
        return f;
    }();
    return *form;
}

inline scorvane::Form1 &Weighted()
{
    return Shown<scorvane::Form1>(FillWeighted);
}

inline quillmark::Form1 &Quick()
{
    return Shown<quillmark::Form1>(FillQuick);
}

// The input and the repaint after it.
inline void Run(const Operation &op)
{
    op.run();
    Repaint();
}

// One key typed over part of a field's text, a and b in turn; the part is selected before,
// untimed, as a teacher's typing starts on a selected text.
inline Operation Typing(const char *name, QLineEdit *field, int start, int length, Qt::Key a,
                        Qt::Key b)
{
    return {name, field->window(),
            [field, start, length] {
                field->setFocus();
                field->setSelection(start, length);
                Repaint();
            },
            [field, a, b, odd = false]() mutable {
                QTest::keyClick(field, odd ? b : a);
                odd = !odd;
            }};
}

inline std::vector<Operation> Operations()
{
    scorvane::Form1 &w = Weighted();
    quillmark::Form1 &q = Quick();
    std::vector<Operation> ops;
    // A score replaced by one digit: its contribution, the subtotal, the average and the total
    // change with it.
    ops.push_back(Typing("weighted/typed digit", w.Text1[0], 0, 2, Qt::Key_9, Qt::Key_8));
    // A left click on a pick button of the first row, levels 85 and 75 in turn: the score,
    // its results, and the marks of two buttons.
    ops.push_back({"weighted/pick", &w, {}, [&w, odd = false]() mutable {
                       QTest::mouseClick(w.Options[0][odd ? 5 : 2], Qt::LeftButton);
                       odd = !odd;
                   }});
    // The last digit of a grade level, "87" and "88" in turn: its colour band and the
    // captions of the six pick buttons of that level.
    ops.push_back(Typing("weighted/level edit", w.Text2[1], 1, 1, Qt::Key_7, Qt::Key_8));
    // The middle digit of a weight, "15%" and "10%" in turn: the weight captions and the
    // recomputation.
    ops.push_back(Typing("weighted/weight edit", w.Text3[0], 1, 1, Qt::Key_5, Qt::Key_0));
    // The reset button of a filled sheet with a pick made.
    ops.push_back({"weighted/reset", &w,
                   [&w] {
                       FillWeighted(w);
                       QTest::mouseClick(w.Options[1][3], Qt::LeftButton);
                       Repaint();
                   },
                   [&w] { QTest::mouseClick(w.Command1, Qt::LeftButton); }});
    // The final-exam score replaced by one digit: the total changes with it.
    ops.push_back(Typing("quick/typed digit", q.Text1, 0, 2, Qt::Key_9, Qt::Key_8));
    // The clear button of a filled sheet.
    ops.push_back({"quick/clear", &q,
                   [&q] {
                       FillQuick(q);
                       Repaint();
                   },
                   [&q] { QTest::mouseClick(q.Command1, Qt::LeftButton); }});
    return ops;
}

} // namespace pixels
