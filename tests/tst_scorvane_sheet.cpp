// SPDX-License-Identifier: MIT
// The weighted score sheet on opening and its recomputation, driven through the real fields.

#include "runtime/notation.h"
#include "scorvane/design.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using runtime::Q;
using runtime::ToPixels;
using scorvane::Form1;
using testing::Hex;

namespace d = scorvane::design;
using testing::Paste;
using testing::Type;

// Each test function, and each row of a data table, gets a newly opened window from init, so the
// expected texts can build on the design weights of 10% for the four homework rows and 30% for the
// two exams. Slots ending in _data fill the table for the test of the same name.
class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingWindowIsTheDesign();
    void focusAndTabOrder();
    void recomputation_data();
    void recomputation();
    void everyKeystrokeRecomputes();
    void firstKeystrokesReplaceTheOpeningZero();
    void aLongResultShowsFromItsStart();
    void aLeftResultShowsFromItsStart();
    void aCutResultSaysSoToAScreenReader();
    void enterWalksAStudentsScores();
    void pastedBlockFillsItsKind_data();
    void pastedBlockFillsItsKind();
    void typingIntoAnOutputIsUndone_data();
    void typingIntoAnOutputIsUndone();
    void typingIntoAContributionChangesNothingYet();
    void anyTypedScoreGivesADefinedResult_data();
    void anyTypedScoreGivesADefinedResult();
    void longPasteIsDefined();
    void oneEditNestsAtMostThreeRuns_data();
    void oneEditNestsAtMostThreeRuns();

private:
    // Owned by the fixture between init and cleanup; a test must not keep a pointer to the window
    // or its fields beyond its own run.
    Form1 *form = nullptr;
};

void TestSheet::init()
{
    form = new Form1;
    form->show();
    // Geometry, focus and key handling are tested on a window that is really on screen, so the
    // test starts after the window system has exposed it.
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestSheet::cleanup()
{
    // The deletion sits here because cleanup is called even when a failed comparison has ended the
    // test early.
    delete form;
    form = nullptr;
}

// Every control of the window as it opens, against the design tables: place, font, colours
// and text.
void TestSheet::openingWindowIsTheDesign()
{
    QCOMPARE(form->windowTitle(), Q(d::Caption));
    // The design size goes through the same conversion as the controls' places, so both sides are
    // in pixels and share one rounding.
    QCOMPARE(form->size(), ToPixels({0, 0, d::ClientWidth, d::ClientHeight}).size());
    QCOMPARE(Hex(form->BackColor()), Hex(d::WindowColour));
    const QFont big = runtime::MakeFont(d::Ming1575);

    for (int r = 0; r < d::ScoreRows; ++r) {
        const d::Row &row = d::Rows[r];
        QCOMPARE(form->Label1[r]->geometry(), ToPixels(row.label1));
        QCOMPARE(form->Label1[r]->Caption(), Q(row.title));
        QCOMPARE(form->Label2[r]->geometry(), ToPixels(row.label2));
        QCOMPARE(form->Label2[r]->Caption(), Q(row.weight) + Q(d::WeightSuffix));
        // The score and the contribution of a row share font, colour and opening text and differ
        // in their place alone, so one loop body checks both. The weight field has a font of its
        // own and is checked separately.
        for (auto [field, at] :
             {std::pair{form->Text1[r], row.text1}, {form->Text4[r], row.text4}}) {
            QCOMPARE(field->geometry(), ToPixels(at));
            QCOMPARE(field->font(), big);
            QCOMPARE(Hex(field->BackColor()), Hex(row.colour));
            QCOMPARE(field->Text(), Q(d::Opening));
        }
        QCOMPARE(form->Text3[r]->geometry(), ToPixels(row.text3));
        QCOMPARE(form->Text3[r]->font(), runtime::MakeFont(d::Ming1425));
        QCOMPARE(Hex(form->Text3[r]->BackColor()), Hex(row.colour));
        QCOMPARE(form->Text3[r]->Text(), Q(row.weight));

        QCOMPARE(form->Frames[r]->geometry(),
                 ToPixels({row.frameLeft, row.frameTop, d::FrameWidth, d::FrameHeight}));
        // Some rows have a frame without a tip. For those the test insists on an empty tooltip, so
        // a tip set on one frame too many is noticed as well.
        QCOMPARE(form->Frames[r]->toolTip(), row.frameTip ? Q(d::ResetTip) : QString());
        for (int i = 0; i < d::Levels; ++i) {
            const runtime::OptionButton *b = form->Options[r][i];
            QCOMPARE(b->geometry(), ToPixels(d::PickButton(r, i)));
            QCOMPARE(b->Caption(), Q(d::LevelTable[i].caption));
            QCOMPARE(Hex(b->BackColor()), Hex(row.colour));
            // A level without a pick colour in the design table has no expected value, so its text
            // colour isn't compared.
            if (d::LevelTable[i].pickColour)
                QCOMPARE(Hex(b->ForeColor()), Hex(*d::LevelTable[i].pickColour));
            QVERIFY(!b->Value());
        }
    }

    // The labels beside the score rows belong to two control arrays. The design entry names the
    // array and the index in it, and the shown caption is its prefix joined to its variable part.
    for (const d::SummaryLabel &design : d::SummaryLabels) {
        const runtime::Label *l =
            (design.array == d::LabelArray::Label1 ? form->Label1 : form->Label2)[design.index];
        QCOMPARE(l->geometry(), ToPixels(design.at));
        QCOMPARE(l->font(), runtime::MakeFont(design.font));
        QCOMPARE(l->Caption(), Q(design.prefix) + Q(design.caption));
        QCOMPARE(l->alignment(), runtime::ToQt(design.align));
    }
    // The computed fields are found the same way, in Text1 or Text4. They open with the plain
    // opening text because nothing has been computed yet.
    for (const d::SummaryField &design : d::SummaryFields) {
        const runtime::TextField *f =
            (design.array == d::Array::Text1 ? form->Text1 : form->Text4)[design.index];
        QCOMPARE(f->geometry(), ToPixels(design.at));
        QCOMPARE(f->font(), big);
        QCOMPARE(Hex(f->BackColor()), Hex(design.back));
        // The text colour is optional in the table and is compared only where the design sets one.
        if (design.fore)
            QCOMPARE(Hex(f->ForeColor()), Hex(*design.fore));
        QCOMPARE(f->Text(), Q(d::Opening));
    }
    for (int i = 0; i < d::Levels; ++i) {
        const runtime::TextField *f = form->Text2[i];
        QCOMPARE(f->geometry(), ToPixels(d::LevelField(i)));
        QCOMPARE(Hex(f->BackColor()), Hex(d::White));
        if (d::LevelTable[i].levelColour)
            QCOMPARE(Hex(f->ForeColor()), Hex(*d::LevelTable[i].levelColour));
        QCOMPARE(f->Text(), Q(d::LevelTable[i].caption));
    }

    QCOMPARE(form->Command1->geometry(), ToPixels(d::ResetButton));
    QCOMPARE(form->Command1->text(), Q(d::ResetCaption));
    QCOMPARE(form->Command1->toolTip(), Q(d::ResetButtonTip));
    QCOMPARE(Hex(form->Command1->BackColor()), Hex(d::ResetColour));
    QCOMPARE(form->Label3->geometry(), ToPixels(d::Instructions));
    QCOMPARE(form->Label3->font(), runtime::MakeFont(d::Sans975));
    QCOMPARE(form->Label3->Caption(), Q(d::InstructionsCaption));
    QCOMPARE(form->Label3->toolTip(), Q(d::ResetTip));
    QCOMPARE(Hex(form->Label3->BackColor()), Hex(d::Black));
    QCOMPARE(Hex(form->Label3->ForeColor()), Hex(d::White));
    // No pick has been made, so an edit at this point must not withdraw any marks.
    QVERIFY(!form->clearPickOnEdit);
}

void TestSheet::focusAndTabOrder()
{
    QApplication::setActiveWindow(form);
    // The window becomes active through the event loop, so the comparison is retried until the
    // first score has the focus or the time runs out.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text1[0]));
    // Each pick row is one stop of the walk: its first button.
    std::vector<QWidget *> stops;
    // The list holds the stops after the first score, which already has the focus. It ends with
    // that score again, so the walk is proved to close into a ring.
    for (int r = 1; r < 6; ++r)
        stops.push_back(form->Text1[r]);
    for (const auto &row : form->Options)
        stops.push_back(row[0]);
    // The order is that of the design, not of the array indexes: the semester total, Text1[6],
    // comes before the reset button, while the homework average, Text1[7], comes last of all.
    stops.insert(stops.end(), form->Text2.begin(), form->Text2.end());
    stops.push_back(form->Text1[6]);
    stops.push_back(form->Command1);
    stops.insert(stops.end(), form->Text3.begin(), form->Text3.end());
    stops.insert(stops.end(), form->Text4.begin(), form->Text4.end());
    stops.push_back(form->Text1[7]);
    stops.push_back(form->Text1[0]);
    for (QWidget *expected : stops) {
        // Tab is sent to the widget that has the focus at that moment, so one wrong stop fails at
        // once with the expected widget known.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

void TestSheet::recomputation_data()
{
    QTest::addColumn<QStringList>("weights"); // typed over the design weights when given
    QTest::addColumn<QStringList>("scores");
    QTest::addColumn<QStringList>("contributions"); // Text4(0..6)
    QTest::addColumn<QString>("average");
    QTest::addColumn<QString>("total");

    const QStringList design;
    // The weighted scores are 8, 9, 7 and 10 for the homework, which makes the subtotal 34, and
    // 22.5 and 26.4 for the exams, which makes the total 82.9. The average is the plain mean of
    // the homework scores, (80 + 90 + 70 + 100) / 4 = 85.
    QTest::newRow("six scores with the design weights")
        << design << QStringList{"80", "90", "70", "100", "75", "88"}
        << QStringList{" 8", " 9", " 7", " 10", " 22.5", " 26.4", " 34"} << "85"
        << " 82.9";
    // An empty score counts as zero but its row still counts as a row: 90 / 4 = 22.5, not 90.
    QTest::newRow("one score averages over all four homework rows")
        << design << QStringList{"90", "", "", "", "", ""}
        << QStringList{" 9", " 0", " 0", " 0", " 0", " 0", " 9"} << "22.5"
        << " 9";
    // A row of zero weight is left out of both the sum and the count, so the 100 vanishes and (60
    // + 80 + 70) / 3 = 70.
    QTest::newRow("a row without weight leaves the average")
        << QStringList{"10%", "0", "10%", "10%", "30%", "30%"}
        << QStringList{"60", "100", "80", "70", "", ""}
        << QStringList{" 6", " 0", " 8", " 7", " 0", " 0", " 21"} << "70"
        << " 21";
    // The average takes rows with a weight above zero, again 210 / 3 = 70, while the subtotal
    // takes the negative contribution too: 6 - 10 + 8 + 7 = 11.
    QTest::newRow("a negative homework weight leaves the average, not the subtotal")
        << QStringList{"10%", "-10%", "10%", "10%", "30%", "30%"}
        << QStringList{"60", "100", "80", "70", "", ""}
        << QStringList{" 6", "-10", " 8", " 7", " 0", " 0", " 11"} << "70"
        << " 11";
    // No homework row is left to divide by, and the average must then be "0". The exam still
    // counts: 50 * 0.30 = 15.
    QTest::newRow("no homework weight gives a zero average")
        << QStringList{"0%", "0%", "0%", "0%", "30%", "30%"}
        << QStringList{"60", "100", "80", "70", "50", ""}
        << QStringList{" 0", " 0", " 0", " 0", " 15", " 0", " 0"} << "0"
        << " 15";
    // The size of a positive weight has no influence on the average: 50 at 1% still gives 50 / 4 =
    // 12.5.
    QTest::newRow("a contribution below one has no leading zero")
        << QStringList{"1%", "10%", "10%", "10%", "30%", "30%"}
        << QStringList{"50", "", "", "", "", ""}
        << QStringList{" .5", " 0", " 0", " 0", " 0", " 0", " .5"} << "12.5"
        << " .5";
    // The mean is -40 / 4 = -10 and the average field shows 10, whereas the contribution, the
    // subtotal and the total keep their minus sign.
    QTest::newRow("a negative mean is shown without its sign")
        << design << QStringList{"-40", "", "", "", "", ""}
        << QStringList{"-4", " 0", " 0", " 0", " 0", " 0", "-4"} << "10"
        << "-4";
    // A number is read from the start of the text up to the first character that doesn't belong to
    // it, so "85分" counts as 85 and "abc" as zero.
    QTest::newRow("text without a number counts as zero")
        << design << QStringList{"abc", "85分", "", "", "", ""}
        << QStringList{" 0", " 8.5", " 0", " 0", " 0", " 0", " 8.5"} << "21.25"
        << " 8.5";
    // A result is shown with at most 15 significant digits. Three texts of .333333333333333 add up
    // to .999999999999999 in the subtotal, while the total comes out as 1, so it can't be the sum
    // of those rounded texts.
    QTest::newRow("the subtotal adds the rounded texts")
        << QStringList{"33.3333333333333333%",
                       "33.3333333333333333%",
                       "33.3333333333333333%",
                       "0",
                       "0",
                       "0"}
        << QStringList{"1", "1", "1", "", "", ""} << QStringList{" .333333333333333",
                                                                 " .333333333333333",
                                                                 " .333333333333333",
                                                                 " 0",
                                                                 " 0",
                                                                 " 0",
                                                                 " .999999999999999"}
        << "1"
        << " 1";
}

void TestSheet::recomputation()
{
    QFETCH(QStringList, weights);
    QFETCH(QStringList, scores);
    QFETCH(QStringList, contributions);
    QFETCH(QString, average);
    QFETCH(QString, total);
    // An empty list of weights makes no pass here, which leaves the design weights in place. The
    // index r is both the place in the list and the row.
    for (int r = 0; r < weights.size(); ++r)
        Type(form->Text3[r], weights[r]);
    for (int r = 0; r < 6; ++r)
        Type(form->Text1[r], scores[r]);
    QStringList shown;
    for (auto *f : form->Text4)
        shown << f->Text();
    // The seven texts are compared as one list, so a failure in the subtotal, the last of them, is
    // reported together with the row it belongs to.
    QCOMPARE(shown, contributions);
    QCOMPARE(form->Text1[7]->Text(), average);
    QCOMPARE(form->Text1[6]->Text(), total);
}

void TestSheet::everyKeystrokeRecomputes()
{
    QStringList totals;
    // The slot reads the field while Change is being raised, so it records each text as it was at
    // that moment and not just the final one.
    connect(form->Text1[6], &runtime::TextField::Change, this,
            [&] { totals << form->Text1[6]->Text(); });
    Type(form->Text1[5], "88");
    // Two keys make two totals: 8 * 0.30 = 2.4, then 88 * 0.30 = 26.4. A separate step that
    // emptied the field first would have added a " 0" in front.
    QCOMPARE(totals, (QStringList{" 2.4", " 26.4"}));
    QCOMPARE(form->Text4[5]->Text(), QString(" 26.4"));
}

void TestSheet::firstKeystrokesReplaceTheOpeningZero()
{
    QApplication::setActiveWindow(form);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text1[0]));
    // The keys are sent without selecting anything first. The opening zero has to be selected
    // already, or the score would contain it along with the 85.
    QTest::keyClicks(QApplication::focusWidget(), "85");
    QCOMPARE(form->Text1[0]->Text(), QString("85"));
    QCOMPARE(form->Text4[0]->Text(), QString(" 8.5"));
}

void TestSheet::aLongResultShowsFromItsStart()
{
    // Taking the weight from one homework row leaves three to divide by, and 85 / 3 gives a text
    // long enough to overflow the field.
    Type(form->Text3[3], "0");
    Type(form->Text1[0], "85");
    QCOMPARE(form->Text1[7]->Text(), QString("28.3333333333333"));
    // Wider than the field: its start is in view, where a field keeps its cursor.
    QVERIFY(form->Text1[7]->fontMetrics().horizontalAdvance(form->Text1[7]->Text()) >
            form->Text1[7]->width());
    // A line edit scrolls to keep its cursor in view, so a cursor at 0 is what brings the leading
    // digits on screen. Left at the end, it would show the tail of the fraction and hide the 28.
    QCOMPARE(form->Text1[7]->cursorPosition(), 0);
}

void TestSheet::aLeftResultShowsFromItsStart()
{
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Three counting rows again give an endless fraction, 20 / 3, whose last shown digit is
    // rounded up to 7.
    Type(form->Text3[3], "0");
    Type(form->Text1[0], "20");
    QCOMPARE(form->Text1[7]->Text(), QString("6.66666666666667"));
    // The teacher looks at the end of the average, then goes on.
    QTest::mouseClick(form->Text1[7], Qt::LeftButton);
    // End scrolls the text to its tail. Leaving the field by Tab must put the cursor back, since
    // the text itself hasn't changed and no new result would do it.
    QTest::keyClick(form->Text1[7], Qt::Key_End);
    QTest::keyClick(form->Text1[7], Qt::Key_Tab);
    QCOMPARE(form->Text1[7]->cursorPosition(), 0);
}

void TestSheet::aCutResultSaysSoToAScreenReader()
{
    // The weight of 10% lowers the exponent by one and keeps the 15 digits, which makes a total
    // too wide for its field.
    Type(form->Text1[0], "1.23456789012346E+59");
    const QString total = form->Text1[6]->Text();
    QCOMPARE(total, QString(" 1.23456789012346E+58"));
    QVERIFY(form->Text1[6]->IsCut());
    // The description carries the complete text, leading space included, because the visible part
    // alone could be mistaken for a much smaller number.
    QCOMPARE(QAccessible::queryAccessibleInterface(form->Text1[6])->text(QAccessible::Description),
             total);
}

void TestSheet::enterWalksAStudentsScores()
{
    QApplication::setActiveWindow(form);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text1[0]));
    // The keys follow the focus, so each Return has to move on by one score and select what is
    // there; otherwise the next digits would land in the wrong field or beside the old zero.
    for (const char *score : {"80", "90", "70", "100", "75", "88"}) {
        QTest::keyClicks(QApplication::focusWidget(), score);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QCOMPARE(form->Text1[6]->Text(), QString(" 82.9"));
    // On past the scores, to the first pick row.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Options[0][0]));
    // Shift turns the walk around, here from the first pick row back to the last score.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text1[5]));
}

void TestSheet::pastedBlockFillsItsKind_data()
{
    QTest::addColumn<QString>("into"); // a field's design name
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("scores");
    QTest::addColumn<QString>("total");
    // Tabs and line breaks both separate values, and either way the values run on through the
    // fields of one array from the one pasted into.
    QTest::newRow("a student's row of six scores")
        << "Text1_0"
        << "80\t90\t70\t100\t75\t88" << QStringList{"80", "90", "70", "100", "75", "88"} << " 82.9";
    // The block starts at score 4 and has room for two values. The 99 must be dropped, because the
    // next index of the array is the semester total. The two exams give 22.5 + 26.4 = 48.9.
    QTest::newRow("a column past the last score is cut there")
        << "Text1_4"
        << "75\n88\n99\n"
        << QStringList{"0", "0", "0", "0", "75", "88"} << " 48.9";
    // Two of the three weights fit. The scores keep their opening "0", but the total reads " 0",
    // which shows that the weights caused a recomputation.
    QTest::newRow("a row of weights")
        << "Text3_4"
        << "50%\t50%\t50%" << QStringList{"0", "0", "0", "0", "0", "0"} << " 0";
}

void TestSheet::pastedBlockFillsItsKind()
{
    QFETCH(QString, into);
    QFETCH(QString, pasted);
    QFETCH(QStringList, scores);
    QFETCH(QString, total);
    // The table names a field by its object name, such as Text1_0 for index 0. A name that matches
    // no field gives null, and the check below ends the test before it is used.
    auto *field = form->findChild<runtime::TextField *>(into);
    QVERIFY(field);
    Paste(field, pasted);
    QStringList shown;
    for (int r = 0; r < d::ScoreRows; ++r)
        shown << form->Text1[r]->Text();
    QCOMPARE(shown, scores);
    QCOMPARE(form->Text1[6]->Text(), total);
    if (into.startsWith("Text3")) {
        QCOMPARE(form->Text3[4]->Text(), QString("50%"));
        QCOMPARE(form->Text3[5]->Text(), QString("50%"));
        QCOMPARE(form->Label2[5]->Caption(), "50%" + Q(d::WeightSuffix));
        // The homework weights stay at 40% and the two exams now have 50% each, so the sum is
        // 140%; it is shown as it is, without a limit at 100%.
        QCOMPARE(form->Label2[7]->Caption(), QString(" 140%"));
    }
}

void TestSheet::typingIntoAnOutputIsUndone_data()
{
    QTest::addColumn<int>("field");
    QTest::newRow("semester total") << 6;
    QTest::newRow("homework average") << 7;
}

void TestSheet::typingIntoAnOutputIsUndone()
{
    QFETCH(int, field);
    // A score gives the outputs a value other than zero: 80 * 0.10 = 8 for the total and 80 / 4 =
    // 20 for the average. Without it, a field that merely went back to its opening text would
    // pass.
    Type(form->Text1[0], "80");
    const QString computed = form->Text1[field]->Text();
    QCOMPARE(computed, field == 6 ? QString(" 8") : QString("20"));
    Type(form->Text1[field], "55");
    QCOMPARE(form->Text1[field]->Text(), computed);
    // A single key added to the existing text is undone just like a text typed over it.
    QTest::keyClicks(form->Text1[field], "9");
    QCOMPARE(form->Text1[field]->Text(), computed);
}

void TestSheet::typingIntoAContributionChangesNothingYet()
{
    Type(form->Text4[0], "77");
    QCOMPARE(form->Text4[0]->Text(), QString("77"));
    // Only the field that was typed into differs; the subtotal and the total still have their
    // opening texts, since no recomputation has run.
    QCOMPARE(form->Text4[6]->Text(), QString("0"));
    QCOMPARE(form->Text1[6]->Text(), QString("0"));
    // The next recomputation writes over it and reads its own text back.
    Type(form->Text1[1], "50");
    QCOMPARE(form->Text4[0]->Text(), QString(" 0"));
    // Only the second row contributes, 50 * 0.10 = 5. Had the typed 77 been taken into the sum,
    // the subtotal would be 82.
    QCOMPARE(form->Text4[6]->Text(), QString(" 5"));
}

void TestSheet::anyTypedScoreGivesADefinedResult_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("contribution");
    QTest::addColumn<QString>("average");
    QTest::addColumn<QString>("total");
    QTest::newRow("empty") << ""
                           << " 0"
                           << "0"
                           << " 0";
    QTest::newRow("letters") << "abc"
                             << " 0"
                             << "0"
                             << " 0";
    QTest::newRow("a lone minus") << "-"
                                  << " 0"
                                  << "0"
                                  << " 0";
    QTest::newRow("a lone point") << "."
                                  << " 0"
                                  << "0"
                                  << " 0";
    // 1e400 is larger than a double can hold. The results show such a value as 1E+309 and pass it
    // on as beyond the range, so a tenth or a quarter of it reads the same.
    QTest::newRow("beyond the double range") << "1e400"
                                             << " 1E+309"
                                             << "1E+309"
                                             << " 1E+309";
    // The contribution and the total keep the minus sign, while the average is again shown without
    // it.
    QTest::newRow("below the double range") << "-1e400"
                                            << "-1E+309"
                                            << "1E+309"
                                            << "-1E+309";
    // A finite value is still computed in the ordinary way: a tenth of 1e300 for the contribution
    // and a quarter of it, 2.5E+299, for the average.
    QTest::newRow("huge but finite") << "1e300"
                                     << " 1E+299"
                                     << "2.5E+299"
                                     << " 1E+299";
    QTest::newRow("full-width digits") << "８５"
                                       << " 8.5"
                                       << "21.25"
                                       << " 8.5";
    // Reading stops at the "x", so the digits after it don't count.
    QTest::newRow("hex prefix reads the zero") << "0x10"
                                               << " 0"
                                               << "0"
                                               << " 0";
}

void TestSheet::anyTypedScoreGivesADefinedResult()
{
    QFETCH(QString, typed);
    QFETCH(QString, contribution);
    QFETCH(QString, average);
    QFETCH(QString, total);
    Type(form->Text1[0], typed);
    // The score field keeps the typed text whatever its value is taken to be; just the computed
    // fields are rewritten.
    QCOMPARE(form->Text1[0]->Text(), typed);
    QCOMPARE(form->Text4[0]->Text(), contribution);
    QCOMPARE(form->Text1[7]->Text(), average);
    QCOMPARE(form->Text1[6]->Text(), total);
}

void TestSheet::longPasteIsDefined()
{
    // The field keeps as many digits as it holds, still beyond the double range.
    Paste(form->Text1[4], QString(30000, QChar('9')));
    // The paste is cut to the longest text a field takes, not refused.
    QCOMPARE(form->Text1[4]->Text(), QString(d::MaxTextLength, QChar('9')));
    QCOMPARE(form->Text4[4]->Text(), QString(" 1E+309"));
    QCOMPARE(form->Text1[6]->Text(), QString(" 1E+309"));
    // With one score beyond the range up and one down, the total has no number.
    Type(form->Text1[5], "-1e999");
    QCOMPARE(form->Text4[5]->Text(), QString("-1E+309"));
    // The two exam contributions are now infinite with opposite signs, and their sum is not a
    // number in floating-point arithmetic. The total says so instead of showing one side.
    QCOMPARE(form->Text1[6]->Text(), QString(" NaN"));
}

void TestSheet::oneEditNestsAtMostThreeRuns_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    // The three rows cover different paths: a homework score changes the average and the total, an
    // exam score the total alone, and the last one takes both beyond the range.
    QTest::newRow("homework score") << 0 << "7";
    QTest::newRow("exam score") << 5 << "7";
    QTest::newRow("score beyond the range") << 2 << "1e400";
}

void TestSheet::oneEditNestsAtMostThreeRuns()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    // AvrSum runs once for the edit and once more for each change of an output field.
    QSignalSpy average(form->Text1[7], &runtime::TextField::Change);
    QSignalSpy total(form->Text1[6], &runtime::TextField::Change);
    // SetText makes the change in one step. Typing "1e400" key by key would be five edits and
    // would spoil the count.
    form->Text1[row]->SetText(typed);
    // A score of 7 in row 0 changes the average to 1.75 and the total to .7, which makes 1 + 1 + 1
    // = 3 runs. In row 5 the average stays at zero, so there are two. More would mean that a run
    // triggered by an output had changed an output again.
    QVERIFY(1 + average.count() + total.count() <= 3);
    QCOMPARE(total.count(), 1);
}

// The generated main creates the QApplication and runs the slots; the moc output follows because
// the test class is declared in this source file.
QTEST_MAIN(TestSheet)
#include "tst_scorvane_sheet.moc"
