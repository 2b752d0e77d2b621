// SPDX-License-Identifier: MIT
// The weighted sheet's picks, grade levels, weights, reset and window gestures, through real
// mouse and keyboard input on the real widgets.

#include "runtime/notation.h"
#include "scorvane/design.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"

#include <QSignalSpy>
#include <QTest>

using runtime::Q;
using scorvane::Form1;
using testing::Hex;
using testing::Type;

namespace d = scorvane::design;

namespace {

// Colours are compared as the text Hex gives, so a failing QCOMPARE prints two readable values.
// The expected colour comes from the design table and not from a neighbouring control, so a row
// that changed as a whole would still be noticed.
QString RowColour(int row)
{
    return Hex(d::Rows[row].colour);
}

const QString Grey = Hex(d::Grey);

// The colour of band k of the grade levels; -1 is below every band.
QString BandColour(int k)
{
    // The sign of k is tested before the lookup because -1 is no index of Bands. Index 1 is the
    // band that opens at 80, as the rows of levelBands_data number them.
    return Hex(k < 0 ? d::BelowBands : d::Bands[k].colour);
}

// Texts and marks of one pick row: "-" unselected with the row colour, "*" selected and
// marked with the window colour, anything else spelled out.
QString PickRow(const Form1 &form, int row)
{
    // One mark is added per button in index order, so a pick on button 4 of the eleven reads
    // "----*------". State and colour are judged together: a button that is switched on but still
    // has its row colour fits neither of the two plain marks and comes out as "[on ...]" with that
    // colour, which fails the comparison and shows what was wrong.
    QString s;
    for (const runtime::OptionButton *b : form.Options[row]) {
        const QString bg = Hex(b->BackColor());
        if (!b->Value() && bg == RowColour(row))
            s += '-';
        else if (b->Value() && bg == Hex(d::WindowColour))
            s += '*';
        else
            s += QStringLiteral("[%1 %2]").arg(b->Value() ? "on" : "off", bg);
    }
    return s;
}

// The click has no position, so it lands in the middle of the button and runs through the button's
// own mouse handling instead of setting its value directly. Both indexes go straight into Options
// without a check: rows run from 0 to 5 and buttons from 0 to 10.
void Pick(Form1 &form, int row, int i)
{
    QTest::mouseClick(form.Options[row][i], Qt::LeftButton);
}

} // namespace

// Qt Test calls init and cleanup around each test function and, where there is a data table,
// around each of its rows. A test therefore starts from a newly opened window and can't count on
// picks, weights or the pick flag left by another. A slot whose name ends in _data is not a test
// itself; it fills the table for the slot with the same name.
class TestPicks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pickThenEditTheSameField();
    void pickInOneRowEditInAnother_data();
    void pickInOneRowEditInAnother();
    void pickEqualToTheScoreOnlyMovesTheMark();
    void keyboardPickIsAPick();
    void levelEditThenPick();
    void levelBands_data();
    void levelBands();
    void weightEdits_data();
    void weightEdits();
    void weightBackRestoresTheRowColour();
    void resetAfterPicksAndWeightEdits_data();
    void resetAfterPicksAndWeightEdits();
    void resetWithoutHomeworkWeights();
    void rightPressResetsOnlyOnTheSurfaceAndTheStrip_data();
    void rightPressResetsOnlyOnTheSurfaceAndTheStrip();
    void doubleClickMinimises_data();
    void doubleClickMinimises();
    void resetLeavesTheFocusInTheFirstScore_data();
    void resetLeavesTheFocusInTheFirstScore();
    void tabEntersAResetPickRowAtItsFirstButton();
    void undoPutsBackWhatTheResetRemoved_data();
    void undoPutsBackWhatTheResetRemoved();
    void resetTipOnlyOverTheFramesOwnSurface();

private:
    // The fixture owns the window: init creates it, cleanup deletes it, and the tests and helpers
    // merely borrow it.
    Form1 *form = nullptr;
};

void TestPicks::init()
{
    // The window has to be on screen before a test sends clicks or asks for the focus, hence the
    // wait after show.
    form = new Form1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestPicks::cleanup()
{
    // Deleting here and not at the end of a test matters because a failed QCOMPARE returns from
    // the test at once, while cleanup is still called.
    delete form;
    form = nullptr;
}

void TestPicks::pickThenEditTheSameField()
{
    // Button 4 carries the level 80 and row 2 weighs 10%, so the contribution is 80 * 0.10 = 8.
    // With the other scores at zero the total is the same 8. The space in front of the result is
    // the place a minus sign takes in a negative one.
    Pick(*form, 2, 4);
    QCOMPARE(form->Text1[2]->Text(), QString("80"));
    QCOMPARE(form->Text4[2]->Text(), QString(" 8"));
    QCOMPARE(form->Text1[6]->Text(), QString(" 8"));
    QCOMPARE(PickRow(*form, 2), QString("----*------"));
    // The first pick raises this flag, and an edit withdraws a pick mark while it is up.
    QVERIFY(form->clearPickOnEdit);

    // The edit both removes the mark and recomputes: 7 * 0.10 gives .7, written without a zero
    // before the point.
    Type(form->Text1[2], "7");
    QCOMPARE(PickRow(*form, 2), QString("-----------"));
    QCOMPARE(form->Text4[2]->Text(), QString(" .7"));
}

void TestPicks::pickInOneRowEditInAnother_data()
{
    QTest::addColumn<bool>("pickFirst");
    QTest::newRow("before any pick, an edit leaves every row alone") << false;
    QTest::newRow("after a pick, an edit withdraws only its own row") << true;
}

void TestPicks::pickInOneRowEditInAnother()
{
    QFETCH(bool, pickFirst);
    if (pickFirst) {
        // Two rows are marked so that the edit of row 4 can be seen to leave row 0 alone, both its
        // mark and the 88 that button 1 wrote.
        Pick(*form, 0, 1);
        Pick(*form, 4, 6);
    }
    Type(form->Text1[4], "95");
    QCOMPARE(PickRow(*form, 0), QString(pickFirst ? "-*---------" : "-----------"));
    QCOMPARE(PickRow(*form, 4), QString("-----------"));
    QCOMPARE(form->Text1[0]->Text(), QString(pickFirst ? "88" : "0"));
    // The recomputation follows the typed score whether or not a pick came first: 95 * 0.30 =
    // 28.5.
    QCOMPARE(form->Text4[4]->Text(), QString(" 28.5"));
    // An edit neither raises nor lowers the flag, so it still tells whether there was a pick at
    // all.
    QCOMPARE(form->clearPickOnEdit, pickFirst);
}

void TestPicks::pickEqualToTheScoreOnlyMovesTheMark()
{
    // Level 1 reads 90 too, so picking it after button 0 writes an unchanged score.
    Type(form->Text2[1], "90");
    Pick(*form, 3, 0);
    QCOMPARE(PickRow(*form, 3), QString("*----------"));
    Type(form->Text4[3], "x"); // a recomputation would write over this
    // The spies are attached after the first pick and the typed "x", which cause changes of their
    // own. The counts below therefore belong to the second pick alone.
    QSignalSpy scoreChanges(form->Text1[3], &runtime::TextField::Change);
    QSignalSpy contributionChanges(form->Text4[3], &runtime::TextField::Change);
    Pick(*form, 3, 1);
    // Writing 90 over 90 raises no Change, and without a Change nothing recomputes, so the "x"
    // survives in the contribution. The mark moves all the same, which means it can't depend on
    // the score having changed.
    QCOMPARE(scoreChanges.count(), 0);
    QCOMPARE(contributionChanges.count(), 0);
    QCOMPARE(form->Text4[3]->Text(), QString("x"));
    QCOMPARE(PickRow(*form, 3), QString("-*---------"));
}

void TestPicks::keyboardPickIsAPick()
{
    // QApplication has no focus widget while none of its windows is active, so the window is
    // activated before the focus is compared.
    QApplication::setActiveWindow(form);
    form->Text1[5]->setFocus();
    QTest::keyClick(form->Text1[5], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Options[0][0]));
    // The key goes to whatever holds the focus, as it would for a user. Space picks button 0,
    // whose level is 90.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(form->Text1[0]->Text(), QString("90"));
    QCOMPARE(PickRow(*form, 0), QString("*----------"));
    // An arrow key moves the pick on, like a click on the next button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Options[0][1]));
    QCOMPARE(form->Text1[0]->Text(), QString("88"));
    QCOMPARE(form->Text4[0]->Text(), QString(" 8.8"));
    QCOMPARE(PickRow(*form, 0), QString("-*---------"));
    // And a later edit withdraws it, as after a mouse pick.
    Type(form->Text1[0], "1");
    QCOMPARE(PickRow(*form, 0), QString("-----------"));
}

void TestPicks::levelEditThenPick()
{
    // 83.5 lies between 80 and 90, which puts it in band 1. A level field is shared by the six
    // pick rows, so its new text and colour must reach the button at index 3 in each of them.
    Type(form->Text2[3], "83.5");
    for (int r = 0; r < 6; ++r) {
        QCOMPARE(form->Options[r][3]->Caption(), QString("83.5"));
        QCOMPARE(Hex(form->Options[r][3]->ForeColor()), BandColour(1));
    }
    // The pick writes the edited caption, not the design level, and the exam weight of 30% makes
    // it 83.5 * 0.30 = 25.05.
    Pick(*form, 5, 3);
    QCOMPARE(form->Text1[5]->Text(), QString("83.5"));
    QCOMPARE(form->Text4[5]->Text(), QString(" 25.05"));
    QCOMPARE(PickRow(*form, 5), QString("---*-------"));
    // A level edit never touches a score picked earlier.
    Type(form->Text2[3], "60");
    QCOMPARE(form->Text1[5]->Text(), QString("83.5"));
    QCOMPARE(PickRow(*form, 5), QString("---*-------"));
}

void TestPicks::levelBands_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("band"); // of d::Bands, -1 below them all
    // Each band includes its lower bound: 80 is in band 1 and 79.99 already in band 2. The rows
    // use different level fields, so a field that isn't connected to its buttons shows up too.
    // "150%" counts as 150, since the number is read up to the percent sign.
    QTest::newRow("90 opens the 90 band") << 7 << "90" << 0;
    QTest::newRow("89.9 falls to the 80 band") << 0 << "89.9" << 1;
    QTest::newRow("80 opens the 80 band") << 1 << "80" << 1;
    QTest::newRow("79.99 falls to the 70 band") << 4 << "79.99" << 2;
    QTest::newRow("70 opens the 70 band") << 10 << "70" << 2;
    QTest::newRow("60 opens the 60 band") << 2 << "60" << 3;
    QTest::newRow("59.99 is below every band") << 7 << "59.99" << -1;
    QTest::newRow("no number is below every band") << 0 << "abc" << -1;
    QTest::newRow("empty is below every band") << 5 << "" << -1;
    QTest::newRow("above 100 is in the 90 band") << 9 << "150%" << 0;
}

void TestPicks::levelBands()
{
    QFETCH(int, level);
    QFETCH(QString, typed);
    QFETCH(int, band);
    const QString colour = BandColour(band);
    // The text is kept as typed even when it holds no number, and the buttons take over the same
    // text. Only the colour depends on the value read from it.
    Type(form->Text2[level], typed);
    QCOMPARE(form->Text2[level]->Text(), typed);
    QCOMPARE(Hex(form->Text2[level]->ForeColor()), colour);
    for (int r = 0; r < 6; ++r) {
        QCOMPARE(form->Options[r][level]->Caption(), typed);
        QCOMPARE(Hex(form->Options[r][level]->ForeColor()), colour);
    }
    // No recomputation: the fields keep their opening texts.
    for (int r = 0; r < 8; ++r)
        QCOMPARE(form->Text1[r]->Text(), Q(d::Opening));
    // The opening text is "0", while a recomputation writes " 0" into a contribution. This
    // comparison would therefore fail if the level edit had recomputed, although the value would
    // be zero either way.
    QCOMPARE(form->Text4[0]->Text(), Q(d::Opening));
}

void TestPicks::weightEdits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("homework");    // Label2(6) after its prefix
    QTest::addColumn<QString>("totalWeight"); // Label2(7)
    QTest::addColumn<bool>("grey");
    QTest::addColumn<QString>("contribution"); // Text4(row), score 80 in every row
    QTest::addColumn<QString>("total");

    // The homework weights are the first four rows. Without row 1 they give 10 + 10 + 10 = 30%,
    // the two exam weights raise that to 90%, and a score of 80 in each row then totals 80 * 0.90
    // = 72.
    QTest::newRow("zero homework weight greys its row") << 1 << "0"
                                                        << " 30%"
                                                        << " 90%" << true << " 0"
                                                        << " 72";
    QTest::newRow("empty exam weight greys its row") << 4 << ""
                                                     << " 40%"
                                                     << " 70%" << true << " 0"
                                                     << " 56";
    QTest::newRow("a weight without a number counts zero") << 0 << "abc"
                                                           << " 30%"
                                                           << " 90%" << true << " 0"
                                                           << " 72";
    // A row greys when its weight counts as zero, not when it is below zero. Here the weights sum
    // to 40 + 30 - 10 = 60%, the row contributes 80 * -0.10 = -8, and the total is 48.
    QTest::newRow("a negative weight keeps the row colour") << 5 << "-10"
                                                            << " 40%"
                                                            << " 60%" << false << "-8"
                                                            << " 48";
    // The space before the percent sign doesn't spoil the number: 20% instead of 10% lifts the
    // homework to 50% and the sum of the weights to 110%.
    QTest::newRow("the text is taken as typed") << 2 << "20 %"
                                                << " 50%"
                                                << " 110%" << false << " 16"
                                                << " 88";
    QTest::newRow("a fraction of a percent") << 3 << "2.5%"
                                             << " 32.5%"
                                             << " 92.5%" << false << " 2"
                                             << " 74";
}

void TestPicks::weightEdits()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, homework);
    QFETCH(QString, totalWeight);
    QFETCH(bool, grey);
    QFETCH(QString, contribution);
    QFETCH(QString, total);
    // The scores go in first, so that the one weight edit has to recompute a filled sheet by
    // itself. With the opposite order the later score edits would hide a weight edit that
    // recomputes nothing.
    for (int r = 0; r < 6; ++r)
        Type(form->Text1[r], "80");
    Type(form->Text3[row], typed);
    // The caption repeats the typed text, not the number read from it, so "abc" and an empty text
    // appear there unchanged.
    QCOMPARE(form->Label2[row]->Caption(), typed + Q(d::WeightSuffix));
    QCOMPARE(form->Label2[6]->Caption(), Q(d::HomeworkWeightPrefix) + homework);
    QCOMPARE(form->Label2[7]->Caption(), totalWeight);
    for (int r = 0; r < 6; ++r) {
        // The && binds tighter than the ?:, so grey is expected for the edited row when the table
        // says so, and the design colour for the other rows.
        QCOMPARE(Hex(form->Text1[r]->BackColor()), r == row && grey ? Grey : RowColour(r));
        // Only the score field greys; the weight and contribution keep the row colour.
        QCOMPARE(Hex(form->Text3[r]->BackColor()), RowColour(r));
        QCOMPARE(Hex(form->Text4[r]->BackColor()), RowColour(r));
        if (r != row)
            QCOMPARE(form->Label2[r]->Caption(), form->Text3[r]->Text() + Q(d::WeightSuffix));
    }
    QCOMPARE(form->Text4[row]->Text(), contribution);
    QCOMPARE(form->Text1[6]->Text(), total);
}

void TestPicks::weightBackRestoresTheRowColour()
{
    Type(form->Text3[4], "0");
    QCOMPARE(Hex(form->Text1[4]->BackColor()), Grey);
    // The weight differs from the original 30%, so the sum shows that the new text was read and
    // not the design weight put back: 40 + 25 + 30 = 95%.
    Type(form->Text3[4], "25%");
    QCOMPARE(Hex(form->Text1[4]->BackColor()), RowColour(4));
    QCOMPARE(form->Label2[7]->Caption(), QString(" 95%"));
}

void TestPicks::resetAfterPicksAndWeightEdits_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("reset button") << true;
    QTest::newRow("right press on the strip") << false;
}

void TestPicks::resetAfterPicksAndWeightEdits()
{
    QFETCH(bool, byButton);
    // A zero weight and a changed level are set up because the reset must leave both as they are.
    // The picks come after the typed scores, since typing into a picked row would withdraw its
    // mark.
    Type(form->Text3[1], "0");
    Type(form->Text2[2], "86");
    for (int r = 0; r < 6; ++r)
        Type(form->Text1[r], "77");
    Pick(*form, 0, 2);
    Pick(*form, 4, 0);
    Pick(*form, 5, 10);
    // The edited level 86 has replaced the typed 77, so the reset below has a picked score as well
    // as typed ones to clear.
    QCOMPARE(form->Text1[0]->Text(), QString("86"));

    // The strip gets a press without a release, which is enough: the reset happens as the right
    // button goes down.
    if (byButton)
        QTest::mouseClick(form->Command1, Qt::LeftButton);
    else
        QTest::mousePress(form->Label3, Qt::RightButton);

    // Each computed field ends at zero, written last either by the reset or by AvrSum.
    QStringList scores, contributions;
    for (auto *f : form->Text1)
        scores << f->Text();
    for (auto *f : form->Text4)
        contributions << f->Text();
    // The exact texts matter here, not just their value. The semester total and the six
    // contributions carry the leading space of a recomputed result, while the homework subtotal,
    // last in the second list, is a plain "0".
    QCOMPARE(scores, (QStringList{"0", "0", "0", "0", "0", "0", " 0", "0"}));
    QCOMPARE(contributions, (QStringList{" 0", " 0", " 0", " 0", " 0", " 0", "0"}));
    for (int r = 0; r < 6; ++r)
        QCOMPARE(PickRow(*form, r), QString("-----------"));
    // Weights, their captions, levels and the pick flag stay.
    QCOMPARE(form->Text3[1]->Text(), QString("0"));
    QCOMPARE(form->Label2[1]->Caption(), "0" + Q(d::WeightSuffix));
    QCOMPARE(form->Label2[6]->Caption(), Q(d::HomeworkWeightPrefix) + " 30%");
    QCOMPARE(Hex(form->Text1[1]->BackColor()), Grey);
    QCOMPARE(form->Text2[2]->Text(), QString("86"));
    QCOMPARE(form->Options[3][2]->Caption(), QString("86"));
    QVERIFY(form->clearPickOnEdit);
}

void TestPicks::resetWithoutHomeworkWeights()
{
    // With the four homework weights at zero no row counts towards the average, so there is
    // nothing to divide by. The reset still has to end with "0" there and must not bring the row
    // colours back.
    for (int r = 0; r < 4; ++r) {
        Type(form->Text3[r], "0");
        Type(form->Text1[r], "90");
    }
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    QCOMPARE(form->Text1[7]->Text(), QString("0"));
    for (int r = 0; r < 4; ++r)
        QCOMPARE(Hex(form->Text1[r]->BackColor()), Grey);
}

void TestPicks::rightPressResetsOnlyOnTheSurfaceAndTheStrip_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("resets");
    QTest::newRow("right on the window surface") << "surface" << Qt::RightButton << true;
    QTest::newRow("right on the instruction strip") << "strip" << Qt::RightButton << true;
    QTest::newRow("left on the window surface") << "surface" << Qt::LeftButton << false;
    QTest::newRow("left on the instruction strip") << "strip" << Qt::LeftButton << false;
    QTest::newRow("middle on the window surface") << "surface" << Qt::MiddleButton << false;
    QTest::newRow("right on a frame with the reset tip") << "frame" << Qt::RightButton << false;
    QTest::newRow("right on a pick button") << "pick" << Qt::RightButton << false;
    QTest::newRow("right on a row title") << "title" << Qt::RightButton << false;
    QTest::newRow("right on the reset button") << "button" << Qt::RightButton << false;
    QTest::newRow("right on a contribution field") << "field" << Qt::RightButton << false;
}

void TestPicks::rightPressResetsOnlyOnTheSurfaceAndTheStrip()
{
    QFETCH(QString, target);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, resets);
    // The pick replaces the typed 66 with 90, so the outcomes are easy to tell apart: 0 after a
    // reset, 90 with its mark when nothing happened.
    Type(form->Text1[1], "66");
    Pick(*form, 1, 0);

    // A point of the bare surface, right of the strip.
    const QPoint surface(930, 228);
    // The point has to belong to the window itself. Should a layout change put a control there,
    // this fails first, before the press is sent to the wrong place.
    QCOMPARE(form->childAt(surface), nullptr);
    QWidget *w = form;
    QPoint at = surface;
    if (target == "strip")
        w = form->Label3, at = QPoint(5, 5);
    else if (target == "frame")
        w = form->Frames[0], at = QPoint(3, 3);
    else if (target == "pick")
        w = form->Options[1][5], at = QPoint(20, 10);
    else if (target == "title")
        w = form->Label1[2], at = QPoint(40, 10);
    else if (target == "button")
        w = form->Command1, at = QPoint(20, 10);
    else if (target == "field")
        w = form->Text4[1], at = QPoint(20, 10);
    // QTest delivers the event straight to the given widget, so a child lying over the point would
    // be bypassed. The check keeps the simulated press one that a real mouse could make.
    QCOMPARE(w->childAt(at), nullptr);
    // Press and release are both sent, so a control that acts on the complete click would be
    // caught as well as one that acts on the press.
    QTest::mousePress(w, button, {}, at);
    QTest::mouseRelease(w, button, {}, at);

    QCOMPARE(form->Text1[1]->Text(), QString(resets ? "0" : "90"));
    QCOMPARE(PickRow(*form, 1), QString(resets ? "-----------" : "*----------"));
}

void TestPicks::doubleClickMinimises_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("minimises");
    QTest::newRow("left double-click on the surface") << "surface" << Qt::LeftButton << true;
    QTest::newRow("right double-click on the surface") << "surface" << Qt::RightButton << false;
    QTest::newRow("double-click on the strip") << "strip" << Qt::LeftButton << false;
    QTest::newRow("double-click on a frame") << "frame" << Qt::LeftButton << false;
}

void TestPicks::doubleClickMinimises()
{
    QFETCH(QString, target);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, minimises);
    QWidget *w = target == "strip"   ? static_cast<QWidget *>(form->Label3)
                 : target == "frame" ? static_cast<QWidget *>(form->Frames[3])
                                     : static_cast<QWidget *>(form);
    // The window needs a point clear of its controls, while the strip and the frame are hit near
    // their own corner.
    const QPoint at = w == form ? QPoint(930, 228) : QPoint(3, 3);
    QTest::mouseDClick(w, button, {}, at);
    QCOMPARE(form->isMinimized(), minimises);
}

namespace {

// The reset by each of its gestures.
void ResetBy(Form1 &form, const QString &how)
{
    // The names are the ones used in the data tables below. A name other than the first three
    // means a right press on the bare surface.
    if (how == "button") {
        QTest::mouseClick(form.Command1, Qt::LeftButton);
    } else if (how == "enter") {
        // The focus is moved to the button first, so the reset starts with it away from the first
        // score and has to bring it back.
        form.Command1->setFocus();
        QTest::keyClick(form.Command1, Qt::Key_Return);
    } else if (how == "strip") {
        QTest::mousePress(form.Label3, Qt::RightButton);
    } else {
        QTest::mousePress(&form, Qt::RightButton, {}, QPoint(930, 228));
    }
}

} // namespace

void TestPicks::resetLeavesTheFocusInTheFirstScore_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("reset button") << "button";
    QTest::newRow("Enter on the reset button") << "enter";
    QTest::newRow("right press on the strip") << "strip";
    QTest::newRow("right press on the surface") << "surface";
}

void TestPicks::resetLeavesTheFocusInTheFirstScore()
{
    QFETCH(QString, how);
    QApplication::setActiveWindow(form);
    // Activation takes effect through the event loop, so the test waits for it; until then no
    // widget of the window is reported as focused.
    QVERIFY(QTest::qWaitForWindowActive(form));
    Type(form->Text1[3], "77");
    ResetBy(*form, how);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text1[0]));
    // The zero must be selected, not merely focused. Without the selection the digits typed next
    // would join the zero instead of replacing it.
    QCOMPARE(form->Text1[0]->selectedText(), Q(d::Opening));
    // So the next student's first score is typed straight in.
    QTest::keyClicks(form->Text1[0], "85");
    QCOMPARE(form->Text1[0]->Text(), QString("85"));
}

void TestPicks::tabEntersAResetPickRowAtItsFirstButton()
{
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Qt enters a group of radio buttons by Tab at the checked one. The picks at 5 and 8 make sure
    // the reset really leaves no button checked, so that the walk comes in at index 0 of both
    // rows.
    Pick(*form, 0, 5);
    Pick(*form, 1, 8);
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    form->Text1[5]->setFocus();
    QTest::keyClick(form->Text1[5], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Options[0][0]));
    QTest::keyClick(form->Options[0][0], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Options[1][0]));
}

void TestPicks::undoPutsBackWhatTheResetRemoved_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("between"); // what the teacher does between the reset and Ctrl+Z
    QTest::addColumn<bool>("putBack");
    // What is kept for Ctrl+Z outlives an action that enters no score, such as a weight edit or
    // another reset of zeros. A new score, typed or picked, discards it, so an old student's
    // scores can't come back over it.
    QTest::newRow("after the reset button") << "button"
                                            << "" << true;
    QTest::newRow("after a right press on the surface") << "surface"
                                                        << "" << true;
    QTest::newRow("a second reset of the zeroed sheet keeps it") << "button"
                                                                 << "reset" << true;
    QTest::newRow("a weight edit keeps it") << "strip"
                                            << "weight" << true;
    QTest::newRow("a typed score forgets it") << "button"
                                              << "score" << false;
    QTest::newRow("a pick forgets it") << "button"
                                       << "pick" << false;
}

void TestPicks::undoPutsBackWhatTheResetRemoved()
{
    QFETCH(QString, how);
    QFETCH(QString, between);
    QFETCH(bool, putBack);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    const QStringList typed{"80", "90", "70", "100", "75", ""};
    for (int r = 0; r < 5; ++r)
        Type(form->Text1[r], typed[r]);
    // Button 1 fills the empty last score with 88, and the next pick puts 80 over the typed 70.
    // The contributions then sum to 8 + 9 + 8 + 10 + 22.5 + 26.4 = 83.9, and the average is 350 /
    // 4 = 87.5.
    Pick(*form, 5, 1);
    Pick(*form, 2, 4);
    // Both results are read before the reset wipes them, to be compared after the scores are back.
    const QString total = form->Text1[6]->Text();
    const QString average = form->Text1[7]->Text();
    ResetBy(*form, how);

    if (between == "reset") {
        QTest::mouseClick(form->Command1, Qt::LeftButton);
    } else if (between == "weight") {
        Type(form->Text3[0], "20%");
        // Ctrl+Z goes to the widget with the focus, so the focus returns to the first score, where
        // the reset had left it.
        form->Text1[0]->setFocus();
    } else if (between == "score") {
        Type(form->Text1[3], "5");
        form->Text1[0]->setFocus();
    } else if (between == "pick") {
        Pick(*form, 4, 0);
        form->Text1[0]->setFocus();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);

    if (!putBack) {
        // The first score was not touched after the reset in either of these cases, so it would
        // read 80 if the undo had still worked.
        QCOMPARE(form->Text1[0]->Text(), Q(d::Opening));
        QCOMPARE(PickRow(*form, 5), QString("-----------"));
        return;
    }
    QStringList scores;
    for (int r = 0; r < 6; ++r)
        scores << form->Text1[r]->Text();
    QCOMPARE(scores, (QStringList{"80", "90", "80", "100", "75", "88"}));
    // The marks come back with the scores, and only for the two picked rows: row 0 was typed and
    // stays unmarked.
    QCOMPARE(PickRow(*form, 5), QString("-*---------"));
    QCOMPARE(PickRow(*form, 2), QString("----*------"));
    QCOMPARE(PickRow(*form, 0), QString("-----------"));
    // The results follow the scores put back.
    if (between != "weight") {
        // After the weight edit the old total no longer holds: at 20% the first row contributes 16
        // instead of 8, which gives 91.9.
        QCOMPARE(form->Text1[6]->Text(), total);
        QCOMPARE(form->Text1[7]->Text(), average);
    }
    // Once only: a second Ctrl+Z leaves the scores.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form->Text1[5]->Text(), QString("88"));
}

void TestPicks::resetTipOnlyOverTheFramesOwnSurface()
{
    // Qt hands a tooltip event that a widget ignores on to its parent, so a button without a tip
    // of its own would otherwise show the tip of the frame around it.
    QCOMPARE(testing::TipOver(form->Frames[0], QPoint(3, 3)), Q(d::ResetTip));
    // A right press on a pick button does nothing, so the hint is not shown there.
    QCOMPARE(testing::TipOver(form->Options[0][3], QPoint(20, 10)), QString());
}

// This supplies main with a QApplication, which the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPicks)
#include "tst_scorvane_picks.moc"
