// SPDX-License-Identifier: MIT
// The quick score sheet, driven through its real widgets: design values on opening, the total,
// what does and does not recompute, the percentage boxes, clearing and closing.

#include "quillmark/design.h"
#include "quillmark/form1.h"
#include "runtime/notation.h"
#include "tests/sheet.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using quillmark::Form1;
using runtime::Q;
using runtime::ToPixels;
using testing::Hex;
using testing::Paste;
using testing::Type;

namespace d = quillmark::design;

namespace {

// The ten percentages the boxes must list, in design order. Both list checks compare against this
// whole list, so an added, missing or reordered item fails them.
QStringList Percentages()
{
    QStringList items;
    for (const char *item : d::Percentages)
        items << Q(item);
    return items;
}
// These ten scores add up to 835, a mean of 83.5. With 85 and 78 in the exams and weights of 40%,
// 30% and 30%, the total is 34 + 23.4 + 25.05 = 82.45, which the sheet shows as " 82.4". Changing
// one score shifts most of the expected totals below.
const QStringList Homework{"90", "80", "70", "100", "60", "85", "95", "75", "88", "92"};
const QString AllTicked = "1111111111";

// What the teacher reads on a control.
QString Shown(QWidget *w)
{
    // A combo box is read through its current text, so a prompt or a typed percentage counts as
    // well as a listed item.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    // A widget of none of these kinds reads as empty text, so a row that expects "" depends on its
    // widget being one of them.
    return QString();
}

// The score texts in tab order: the final, the midterm, the homework.
QStringList Scores(const Form1 &f)
{
    // Places 0 and 1 hold the exams and place i + 2 holds Text3[i]; the expected lists in the undo
    // and paste tests count on this. The total, Text8, is left out.
    QStringList scores{f.Text1->Text(), f.Text2->Text()};
    for (const runtime::TextField *field : f.Text3)
        scores << field->Text();
    return scores;
}

// Types a percentage over the box's edit text; an empty text leaves the prompt.
void Percent(runtime::ComboBox *box, const QString &text)
{
    if (!text.isEmpty())
        Type(box->lineEdit(), text);
}

// Unticks the boxes whose place in the pattern holds "0".
void Untick(Form1 &f, const QString &ticks)
{
    // A click toggles, it does not set: the same pattern applied a second time ticks those boxes
    // again, which the "untick and tick" case uses. The pattern must hold ten characters, since
    // each place is read without a length check.
    for (int i = 0; i < 10; ++i)
        if (ticks[i] == '0')
            QTest::mouseClick(f.Check1[i], Qt::LeftButton);
}

// Fills the sheet in the order a teacher does: percentages and ticks first, then the scores,
// so the last keystroke into a score field computes the total from everything.
void Fill(Form1 &f, const QStringList &percents, const QString &ticks, const QString &final,
          const QString &midterm, const QStringList &homework)
{
    // All three percentages must be given, with "" for a box left at its prompt; a shorter list
    // would be read past its end.
    Percent(f.Combo1, percents[0]);
    Percent(f.Combo2, percents[1]);
    Percent(f.Combo3, percents[2]);
    Untick(f, ticks);
    // Empty texts are skipped rather than typed, so a field meant to stay empty never gets a
    // change of its own.
    if (!final.isEmpty())
        Type(f.Text1, final);
    if (!midterm.isEmpty())
        Type(f.Text2, midterm);
    // The list may be shorter than ten, or empty; the remaining fields keep their opening text.
    // Entry i goes to Text3[i], so it must not hold more entries than there are fields.
    for (int i = 0; i < homework.size(); ++i)
        if (!homework[i].isEmpty())
            Type(f.Text3[i], homework[i]);
}

// The worked example: 40%, 30%, 30%; final 85, midterm 78, ten homework scores.
void FillExample(Form1 &f, const QString &ticks = AllTicked)
{
    // With every box ticked this leaves " 82.4" in the total. Callers that pass a pattern get the
    // mean of the ticked scores only.
    Fill(f, {"40%", "30%", "30%"}, ticks, "85", "78", Homework);
}

// A change of a score field that ends on the same text: the midterm's last digit is deleted
// and typed again.
void RetypeMidterm(Form1 &f)
{
    // The typed "8" restores the text only because the example's midterm is 78: it goes to 7 and
    // back to 78. end(false) drops any selection, so that Backspace deletes one digit and not the
    // whole score.
    f.Text2->setFocus();
    f.Text2->end(false);
    QTest::keyClick(f.Text2, Qt::Key_Backspace);
    QTest::keyClicks(f.Text2, "8");
}

// False if the window does not become active in time. The tests need an active window because the
// focus checks and the key handling depend on it, so they check the result before doing anything
// else.
bool Open(Form1 &f)
{
    f.show();
    return QTest::qWaitForWindowActive(&f);
}

} // namespace

// Qt Test runs the slots in the order they are declared, and runs a slot once for each row of the
// _data slot named after it. Each run opens a Form1 of its own, so nothing typed, ticked or
// cleared carries over to the next.
class TestQuillmark : public QObject
{
    Q_OBJECT

private slots:
    void designTextsOnOpening_data();
    void designTextsOnOpening();
    void designStateOnOpening();
    void designColoursOnOpening_data();
    void designColoursOnOpening();
    void focusAndTabOrder();

    void total_data();
    void total();
    void totalFollowsEveryInput_data();
    void totalFollowsEveryInput();
    void percentageBox_data();
    void percentageBox();
    void anyScoreTextGivesADefinedTotal_data();
    void anyScoreTextGivesADefinedTotal();

    void clearEmptiesTheScoresOnly();
    void clearLeavesTheFocusInTheFirstScore();
    void undoPutsBackWhatClearRemoved_data();
    void undoPutsBackWhatClearRemoved();
    void pastedBlockFillsTheScores_data();
    void pastedBlockFillsTheScores();
    // Last: it runs and ends the application's event loop.
    void closeEndsTheProgram();
};

// Each row pairs a widget's object name with the text it must show. Most rows come from the design
// tables, so a changed caption there is followed here, while a widget with the wrong object name
// fails the lookup.
void TestQuillmark::designTextsOnOpening_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    for (const d::Named &title : d::Titles)
        QTest::addRow("column title %s", title.name) << Q(title.name) << Q(title.caption);
    QTest::newRow("total title") << Q(d::TotalTitle.name) << Q(d::TotalTitle.caption);
    for (const d::HomeworkRow &row : d::Homework)
        QTest::addRow("row number %s", row.number) << Q(row.labelName) << Q(row.number);
    for (const d::Combo &combo : d::Combos)
        QTest::addRow("percentage prompt %s", combo.name) << Q(combo.name) << Q(combo.prompt);
    QTest::newRow("final score empty") << "Text1"
                                       << "";
    QTest::newRow("midterm score empty") << "Text2"
                                         << "";
    // The members of an array are found by the array's name, an underscore and the index from 0,
    // such as "Text3_0" for the first homework field.
    for (int i = 0; i < d::HomeworkRows; ++i)
        QTest::addRow("homework %d empty", i) << QString("Text3_%1").arg(i) << "";
    QTest::newRow("total") << "Text8" << Q(d::TotalAtOpening);
    for (const d::Button &button : d::Buttons)
        QTest::addRow("button %s", button.name) << Q(button.name) << Q(button.caption);
    for (int i = 0; i < d::HomeworkRows; ++i)
        QTest::addRow("check box %d no caption", i) << QString("Check1_%1").arg(i) << "";
}

void TestQuillmark::designTextsOnOpening()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    // findChild searches all levels, so it also reaches a label that sits inside the frame and not
    // directly on the window.
    Form1 f;
    QVERIFY(Open(f));
    auto *w = f.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(Shown(w), text);
    // Labels and text fields must centre their text both ways. Buttons and percentage boxes match
    // neither cast, so only their text is compared.
    if (auto *l = qobject_cast<QLabel *>(w))
        QCOMPARE(l->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        QCOMPARE(e->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
}

// Checks what the text and colour tables do not cover: the window's size, the contents of the
// percentage boxes, the ticks, and how the total lies over its frame.
void TestQuillmark::designStateOnOpening()
{
    Form1 f;
    QVERIFY(Open(f));
    QCOMPARE(f.windowTitle(), Q(d::Caption));
    QCOMPARE(f.size(), ToPixels({0, 0, d::ClientWidth, d::ClientHeight}).size());
    for (auto *box : {f.Combo1, f.Combo2, f.Combo3}) {
        QVERIFY(box->isEditable());
        // The prompt is no item: nothing is selected and the list holds the ten percentages.
        QCOMPARE(box->currentIndex(), -1);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, Percentages());
    }
    // All ten boxes open ticked, which is why a tick pattern need only name the boxes to click
    // off.
    for (auto *check : f.Check1)
        QCOMPARE(check->Value(), 1);
    // Label9 lies inside the frame, the total over it on the window.
    QCOMPARE(f.Label9->parentWidget(), f.Frame1);
    // The label's place is given relative to the frame, so its place on the window is the sum of
    // two corners. Each is converted to pixels on its own before the addition, as rounding once
    // after adding could come out a pixel different.
    QCOMPARE(f.Label9->mapTo(&f, QPoint(0, 0)),
             ToPixels(d::TotalFrame).topLeft() + ToPixels(d::TotalTitle.at).topLeft());
    QVERIFY(f.Text8->isVisibleTo(&f));
    // childAt returns the topmost visible child at a point, so this fails if the frame or its
    // label covers the middle of the total.
    QCOMPARE(f.childAt(f.Text8->geometry().center()), f.Text8);
}

// An empty name stands for the window itself, which findChild could not return because it searches
// only below the form.
void TestQuillmark::designColoursOnOpening_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour"); // invalid: the toolkit's own colour
    const QColor window(Hex(d::WindowColour));
    QTest::newRow("window") << "" << window;
    QTest::newRow("title label") << "Label1" << window;
    QTest::newRow("row number") << "Label14" << window;
    QTest::newRow("frame") << "Frame1" << QColor(Hex(d::FrameColour));
    QTest::newRow("total title") << "Label9" << window;
    QTest::newRow("first check box") << "Check1_0" << window;
    QTest::newRow("last check box") << "Check1_9" << window;
    QTest::newRow("clear button") << "Command1" << QColor(Hex(d::Buttons[0].colour));
    QTest::newRow("close button") << "Command2" << QColor(Hex(d::Buttons[1].colour));
    QTest::newRow("score field default") << "Text1" << QColor();
    QTest::newRow("homework field default") << "Text3_7" << QColor();
    QTest::newRow("total field default") << "Text8" << QColor();
    QTest::newRow("percentage box default") << "Combo2" << QColor();
}

void TestQuillmark::designColoursOnOpening()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    Form1 f;
    QVERIFY(Open(f));
    QWidget *w = name.isEmpty() ? &f : f.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    // A percentage box shows its text in its edit part.
    if (auto *box = qobject_cast<QComboBox *>(w))
        w = box->lineEdit();
    // The colour the widget fills its background with.
    const QColor shown = w->palette().color(w->backgroundRole());
    // Asking the application for the palette of this widget's class gives the default the field
    // would have had with no colour set on it.
    if (!colour.isValid())
        colour = QApplication::palette(w).color(w->backgroundRole());
    // name() gives the colour as #rrggbb, so transparency plays no part in the comparison.
    QCOMPARE(shown.name(), colour.name());
    // The palette says only which colour should be used; for labels, check boxes and the window,
    // the corner pixel shows that it is really painted. The other widgets are judged by their
    // palette alone.
    if (qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w) || w == &f)
        QCOMPARE(w->grab().toImage().pixelColor(0, 0).name(), colour.name());
}

// Starts from whatever has the focus on opening, which must be Text1, and presses Tab from there.
// The order is not that of the rows on the sheet: the total and the percentage boxes follow the
// fifth homework score, and from the sixth on each check box comes right before its score.
void TestQuillmark::focusAndTabOrder()
{
    Form1 f;
    QVERIFY(Open(f));
    const QStringList order{
        "Text1",    "Text2",    "Text3_0",  "Text3_1",  "Text3_2",  "Text3_3",  "Text3_4",
        "Text8",    "Combo1",   "Combo2",   "Combo3",   "Command1", "Check1_0", "Check1_1",
        "Check1_2", "Check1_3", "Check1_4", "Check1_5", "Text3_5",  "Check1_6", "Text3_6",
        "Check1_7", "Text3_7",  "Check1_8", "Text3_8",  "Check1_9", "Text3_9",  "Command2",
    };
    // The focus is read afresh on each pass, so the first widget out of order stops the test and
    // is named in the failure. Where Tab leads from Command2 is not checked.
    for (const QString &name : order) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), name);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

// The expected texts carry the number format too: a space stands where a minus sign would go, and
// a whole result has no decimals, as in " 23". The last digit is cut, not rounded.
void TestQuillmark::total_data()
{
    QTest::addColumn<QStringList>("percents");
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<QString>("final");
    QTest::addColumn<QString>("midterm");
    QTest::addColumn<QStringList>("homework");
    QTest::addColumn<QString>("total");

    const QStringList even{"40%", "30%", "30%"};
    QTest::newRow("82.45 is cut, not rounded") << even << AllTicked << "85"
                                               << "78" << Homework << " 82.4";
    // Only the first five scores count: 400 / 5 = 80, and 30% of that is 24, so the total is 34 +
    // 23.4 + 24 = 81.4.
    QTest::newRow("unticked homework is left out") << even << "1111100000"
                                                   << "85"
                                                   << "78" << Homework << " 81.4";
    // 30 / 100 * 77 comes out just under 23.1 in doubles and is cut to 23. Multiplying first, 30 *
    // 77 / 100, would show 23.1, so this row pins the order of the two operations.
    QTest::newRow("percentage divided before multiplying")
        << QStringList{"30%", "", ""} << AllTicked << "77"
        << "" << QStringList{} << " 23";
    QTest::newRow("prompts count as zero") << QStringList{"", "", ""} << AllTicked << "8"
                                           << "" << QStringList{} << " 0";
    // With no box ticked there is nothing to take a mean of; the homework part must be 0 and not a
    // division by zero. That leaves 34 + 23.4 = 57.4.
    QTest::newRow("no box ticked leaves the exams' part") << even << "0000000000"
                                                          << "85"
                                                          << "78" << Homework << " 57.4";
    // One score of 90 among ten ticked boxes gives 90 / 10 = 9, not 90: a ticked box counts even
    // when its field is empty.
    QTest::newRow("ticked empty fields count in the mean")
        << QStringList{"", "", "100%"} << AllTicked << ""
        << "" << QStringList{"90"} << " 9";
    // Cutting goes to the next lower tenth, so -85.55 becomes -85.6; cutting towards zero would
    // give -85.5.
    QTest::newRow("a negative sum is cut downwards")
        << QStringList{"100%", "", ""} << AllTicked << "-85.55"
        << "" << QStringList{} << "-85.6";
    QTest::newRow("a percentage typed without its sign")
        << QStringList{"50", "", ""} << AllTicked << "85"
        << "" << QStringList{} << " 42.5";
}

void TestQuillmark::total()
{
    QFETCH(QStringList, percents);
    QFETCH(QString, ticks);
    QFETCH(QString, final);
    QFETCH(QString, midterm);
    QFETCH(QStringList, homework);
    QFETCH(QString, total);
    Form1 f;
    QVERIFY(Open(f));
    Fill(f, percents, ticks, final, midterm, homework);
    QCOMPARE(f.Text8->Text(), total);
}

// Each action is judged twice: right after it, and again after a score change forces a new total.
// Equal values in a row mean that the action itself had already brought the total up to date.
void TestQuillmark::totalFollowsEveryInput_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("shownRightAfter");
    QTest::addColumn<QString>("totalAfterScoreChange");
    QTest::newRow("unticking boxes") << "untick"
                                     << " 81.4"
                                     << " 81.4";
    QTest::newRow("unticking every box") << "untick all"
                                         << " 57.4"
                                         << " 57.4";
    QTest::newRow("ticking a box again") << "untick and tick"
                                         << " 82.4"
                                         << " 82.4";
    // Half of 85 is 42.5, and 42.5 + 23.4 + 25.05 = 90.95 is cut to 90.9. Choosing the same
    // percentage from the list must give the same total.
    QTest::newRow("typing a percentage") << "type percent"
                                         << " 90.9"
                                         << " 90.9";
    QTest::newRow("choosing a percentage") << "choose percent"
                                           << " 90.9"
                                           << " 90.9";
    // The total itself has no handler: typed into, it waits for the next change.
    QTest::newRow("typing into the total") << "type total"
                                           << " 82.49"
                                           << " 82.4";
}

void TestQuillmark::totalFollowsEveryInput()
{
    QFETCH(QString, action);
    QFETCH(QString, shownRightAfter);
    QFETCH(QString, totalAfterScoreChange);
    Form1 f;
    QVERIFY(Open(f));
    FillExample(f);
    // Fixes the starting point, so that a fault in the filling is not taken for one in the action.
    QCOMPARE(f.Text8->Text(), QString(" 82.4"));

    if (action == "untick") {
        Untick(f, "1111100000");
    } else if (action == "untick all") {
        Untick(f, "0000000000");
    } else if (action == "untick and tick") {
        // Dropping the fifth score, 60, leaves 775 / 9 = 86.11, and the total becomes 34 + 23.4 +
        // 25.83 = 83.23, shown as " 83.2". The second call clicks the same box and ticks it again.
        Untick(f, "1111011111");
        QCOMPARE(f.Text8->Text(), QString(" 83.2"));
        Untick(f, "1111011111");
    } else if (action == "type percent") {
        Type(f.Combo1->lineEdit(), "50%");
    } else if (action == "choose percent") {
        // The typed "40%" became the listed item when the box lost focus; one step down.
        f.Combo1->setFocus();
        QTest::keyClick(f.Combo1, Qt::Key_Down);
        QCOMPARE(f.Combo1->Text(), QString("50%"));
    } else if (action == "type total") {
        // The cursor is put behind the last digit so that the "9" is appended, turning " 82.4"
        // into " 82.49".
        f.Text8->setFocus();
        f.Text8->end(false);
        QTest::keyClicks(f.Text8, "9");
    }
    QCOMPARE(f.Text8->Text(), shownRightAfter);

    // The midterm ends on the text it had, so the other inputs alone decide the new total. A
    // number typed into the total is overwritten here.
    RetypeMidterm(f);
    QCOMPARE(f.Text8->Text(), totalAfterScoreChange);
}

// The final score is 100 and the other scores stay empty, so the total equals the percentage as
// the sheet understood it.
void TestQuillmark::percentageBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("total"); // with a final score of 100

    QTest::newRow("typed with its sign") << "25%" << false << 0 << "25%"
                                         << " 25";
    QTest::newRow("typed without its sign") << "25" << false << 0 << "25"
                                            << " 25";
    // An editable QComboBox by default adds an entered text to its list. The box must keep "25%"
    // as its text without listing it.
    QTest::newRow("typed and entered is not listed") << "25%" << true << 0 << "25%"
                                                     << " 25";
    QTest::newRow("listed value typed and entered") << "30%" << true << 0 << "30%"
                                                    << " 30";
    // Qt's own completion for an editable box would turn "5" into "50%" while typing, and the
    // total would then be 50 instead of 5.
    QTest::newRow("a lone digit is not completed") << "5" << false << 0 << "5"
                                                   << " 5";
    QTest::newRow("first digit of two is not completed") << "1" << false << 0 << "1"
                                                         << " 1";
    // No item is selected on opening, so the first Down reaches the first item and the fourth Down
    // reaches "40%".
    QTest::newRow("chosen with the arrow key") << "" << false << 4 << "40%"
                                               << " 40";
    QTest::newRow("typed in full-width") << "３０％" << false << 0 << "３０％"
                                         << " 30";
    QTest::newRow("typed text without a number") << "abc" << true << 0 << "abc"
                                                 << " 0";
    QTest::newRow("the prompt") << "" << false << 0 << Q(d::Combos[0].prompt) << " 0";
}

// The order matters: text is typed, entered if the row asks for it, and then the arrow keys are
// sent. The list is compared after all three, so none of them may have changed it.
void TestQuillmark::percentageBox()
{
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(int, downs);
    QFETCH(QString, shown);
    QFETCH(QString, total);
    Form1 f;
    QVERIFY(Open(f));
    QLineEdit *edit = f.Combo1->lineEdit();
    if (!typed.isEmpty())
        Type(edit, typed);
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
    // The arrow keys go to the box itself, also in rows where nothing was typed and it never had
    // the focus.
    f.Combo1->setFocus();
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(f.Combo1, Qt::Key_Down);
    QCOMPARE(f.Combo1->Text(), shown);

    QStringList items;
    for (int i = 0; i < f.Combo1->count(); ++i)
        items << f.Combo1->itemText(i);
    QCOMPARE(items, Percentages());

    Type(f.Text1, "100");
    QCOMPARE(f.Text8->Text(), total);
}

// Whatever a score field holds, the total must come out as a definite text. With 40% on the final,
// 85 gives 34; text that holds no number counts as 0.
void TestQuillmark::anyScoreTextGivesADefinedTotal_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("total");

    // Percentages 40%, prompt, 30%; every other score empty.
    QTest::newRow("empty") << "Text1"
                           << ""
                           << " 0";
    QTest::newRow("letters") << "Text1"
                             << "abc"
                             << " 0";
    QTest::newRow("lone sign") << "Text1"
                               << "-"
                               << " 0";
    QTest::newRow("lone point") << "Text1"
                                << "."
                                << " 0";
    QTest::newRow("emoji") << "Text1"
                           << "\U0001F600"
                           << " 0";
    // The number is read up to the first character that does not belong to it, so 85 still counts.
    QTest::newRow("number before emoji") << "Text1"
                                         << "85\U0001F600"
                                         << " 34";
    QTest::newRow("full-width digits") << "Text1"
                                       << "８５"
                                       << " 34";
    QTest::newRow("below the smallest double") << "Text1"
                                               << "1e-400"
                                               << " 0";
    // The value is too large for a double and becomes infinite, which the total shows as 1E+309,
    // with the sign in front if negative.
    QTest::newRow("beyond the double range") << "Text1"
                                             << "1e400"
                                             << " 1E+309";
    QTest::newRow("beyond the range, negative") << "Text1"
                                                << "-1e400"
                                                << "-1E+309";
    QTest::newRow("30000 digits") << "Text1" << QString(30000, '9') << " 1E+309";
    // An infinite score stays infinite through the mean of ten and the 30% weight, so it shows the
    // same text as in the final.
    QTest::newRow("homework beyond the range") << "Text3_0"
                                               << "1e400"
                                               << " 1E+309";
    // Zero percent of infinity has no value; the text holds no number and reads back as 0.
    QTest::newRow("beyond the range at the prompt") << "Text2"
                                                    << "1e400"
                                                    << " NaN";
}

void TestQuillmark::anyScoreTextGivesADefinedTotal()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, total);
    Form1 f;
    QVERIFY(Open(f));
    Percent(f.Combo1, "40%");
    Percent(f.Combo3, "30%");
    auto *edit = f.findChild<runtime::TextField *>(field);
    QVERIFY(edit);
    // A score first, so the last edit is a change whatever the text.
    Type(edit, "7");
    // The long text goes in as one paste, not as thousands of separate keystrokes.
    if (text.size() > 100)
        Paste(edit, text);
    else
        Type(edit, text);
    // The field keeps at most MaxTextLength characters, so a longer text is compared by its
    // beginning; shorter ones must come back unchanged.
    QCOMPARE(edit->Text(), text.left(d::MaxTextLength));
    QCOMPARE(f.Text8->Text(), total);
}

void TestQuillmark::clearEmptiesTheScoresOnly()
{
    Form1 f;
    QVERIFY(Open(f));
    // Boxes 1, 3, 4, 5 and 10 stay ticked: 412 / 5 = 82.4, and 34 + 23.4 + 24.72 = 82.12 shows as
    // " 82.1". A mixed pattern also reveals whether Clear resets the ticks in either direction.
    const QString ticks = "1011100001";
    FillExample(f, ticks);
    QCOMPARE(f.Text8->Text(), QString(" 82.1"));
    // Created after the filling, so it records only the changes that Clear makes to the total.
    QSignalSpy totals(f.Text8, &QLineEdit::textChanged);

    QTest::mouseClick(f.Command1, Qt::LeftButton);

    QCOMPARE(f.Text8->Text(), QString("0"));
    // The score writes recomputed on the way: the last total before "0" is that of an empty
    // sheet.
    QVERIFY(totals.size() >= 2);
    // The space tells the two zeros apart: " 0" is a computed total, while "0" is the text Clear
    // writes last. The size check above keeps this index in range.
    QCOMPARE(totals.at(totals.size() - 2).at(0).toString(), QString(" 0"));
    QCOMPARE(f.Text1->Text(), QString());
    QCOMPARE(f.Text2->Text(), QString());
    for (auto *field : f.Text3)
        QCOMPARE(field->Text(), QString());
    QCOMPARE(f.Combo1->Text(), QString("40%"));
    QCOMPARE(f.Combo2->Text(), QString("30%"));
    QCOMPARE(f.Combo3->Text(), QString("30%"));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(f.Check1[i]->Value(), ticks[i] == '1' ? 1 : 0);
}

void TestQuillmark::clearLeavesTheFocusInTheFirstScore()
{
    Form1 f;
    QVERIFY(Open(f));
    FillExample(f);
    // Clear is pressed from the keyboard with the focus on its button, so the focus has to be
    // moved to the first score by Clear itself.
    f.Command1->setFocus();
    QTest::keyClick(f.Command1, Qt::Key_Return);
    // The emptied last field proves that the key did press Clear.
    QCOMPARE(f.Text3[9]->Text(), QString());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.Text1));
}

// Clear empties twelve fields, yet one Ctrl+Z in the first of them must bring all of them back,
// until a new score is typed.
void TestQuillmark::undoPutsBackWhatClearRemoved_data()
{
    QTest::addColumn<QString>("between"); // what the teacher does between Clear and Ctrl+Z
    QTest::addColumn<QString>("total");   // after Ctrl+Z
    QTest::newRow("right after Clear") << ""
                                       << " 82.4";
    // The scores return but the new percentage stays: 42.5 + 23.4 + 25.05 = 90.95, shown as "
    // 90.9".
    QTest::newRow("a percentage change keeps it") << "percent"
                                                  << " 90.9";
    QTest::newRow("a second Clear of the empty sheet keeps it") << "clear"
                                                                << " 82.4";
    // Only the typed 7 remains: 7 / 10 = 0.7, and 30% of it is 0.21, shown as " .2" without a zero
    // before the point.
    QTest::newRow("a typed score forgets it") << "score"
                                              << " .2";
}

void TestQuillmark::undoPutsBackWhatClearRemoved()
{
    QFETCH(QString, between);
    QFETCH(QString, total);
    Form1 f;
    QVERIFY(Open(f));
    FillExample(f);
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    if (between == "percent")
        Type(f.Combo1->lineEdit(), "50%");
    else if (between == "clear")
        QTest::mouseClick(f.Command1, Qt::LeftButton);
    else if (between == "score")
        Type(f.Text3[2], "7");
    // In the "score" case the typing happened in another field, so Ctrl+Z here has nothing of its
    // own to take back and must leave the 7 alone.
    f.Text1->setFocus();
    QTest::keyClick(f.Text1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Text8->Text(), total);
    const QStringList scores = Scores(f);
    // The 7 typed into Text3[2] stands in place 4, behind the two exams and two homework scores.
    if (between == "score")
        QCOMPARE(scores, (QStringList{"", "", "", "", "7", "", "", "", "", "", "", ""}));
    else
        QCOMPARE(scores, (QStringList{"85", "78"} + Homework));
}

// Tabs and line breaks both separate scores, which run on from the field pasted into in the order
// that Scores uses.
void TestQuillmark::pastedBlockFillsTheScores_data()
{
    QTest::addColumn<QString>("into");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("scores"); // Text1, Text2, Text3(0..9)
    // The line break at the end, as a copied spreadsheet row has, must not count as another score.
    QTest::newRow("a student's row, both exams first")
        << "Text1" << QStringList{"85", "78"}.join('\t') + '\t' + Homework.join('\t') + "\r\n"
        << QStringList{"85", "78"} + Homework;
    // 88 and 92 go to the last two homework fields, and 99 has no field left to go to.
    QTest::newRow("a column of homework past the last is cut there")
        << "Text3_8"
        << "88\n92\n99" << QStringList{"", "", "", "", "", "", "", "", "", "", "88", "92"};
}

void TestQuillmark::pastedBlockFillsTheScores()
{
    QFETCH(QString, into);
    QFETCH(QString, pasted);
    QFETCH(QStringList, scores);
    Form1 f;
    QVERIFY(Open(f));
    // The percentages are set before the paste, so the total must follow from the paste alone,
    // with no keystroke after it.
    Percent(f.Combo1, "40%");
    Percent(f.Combo2, "30%");
    Percent(f.Combo3, "30%");
    auto *field = f.findChild<runtime::TextField *>(into);
    QVERIFY(field);
    Paste(field, pasted);
    QCOMPARE(Scores(f), scores);
    if (into == "Text1")
        QCOMPARE(f.Text8->Text(), QString(" 82.4"));
}

// The click is sent from a timer because the event loop has to be running before it can be ended.
// What follows the click in the same callback still runs before exec() returns.
void TestQuillmark::closeEndsTheProgram()
{
    Form1 f;
    QVERIFY(Open(f));
    FillExample(f);
    QString totalAfterClose;
    QTimer::singleShot(0, &f, [&] {
        QTest::mouseClick(f.Command2, Qt::LeftButton);
        // Input that arrives behind the click reaches no handler.
        f.Text1->end(false);
        QTest::keyClicks(f.Text1, "0");
        totalAfterClose = f.Text8->Text();
    });
    // Only a safety net should the click not end the loop; no timing is checked.
    QTimer::singleShot(30000, &f, [] { QCoreApplication::exit(1); });
    // Close must end the loop with 0; the safety net ends it with 1 and so fails here.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!f.isVisible());
    // The field still took the "0", but no total was computed from it: a final of 850 would have
    // given 388.4 in place of 82.4.
    QCOMPARE(f.Text1->Text(), QString("850"));
    QCOMPARE(totalAfterClose, QString(" 82.4"));
}

// Provides the main function and the QApplication that the widgets and the event loop above run
// on.
QTEST_MAIN(TestQuillmark)
#include "tst_quillmark.moc"
