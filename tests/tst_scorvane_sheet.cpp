// SPDX-License-Identifier: MIT
// The weighted score sheet on opening and its recomputation, driven through the real fields.

#include "scorvane/design.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"

#include <QSignalSpy>
#include <QTest>

using scorvane::Form1;
using testing::Hex;
using testing::Paste;
using testing::Type;

class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void designTextsOnOpening();
    void designColoursOnOpening();
    void designGeometry();
    void focusAndTabOrder();
    void recomputation_data();
    void recomputation();
    void everyKeystrokeRecomputes();
    void firstKeystrokesReplaceTheOpeningZero();
    void aLongResultShowsFromItsStart();
    void typingIntoAnOutputIsUndone_data();
    void typingIntoAnOutputIsUndone();
    void typingIntoAContributionChangesNothingYet();
    void anyTypedScoreGivesADefinedResult_data();
    void anyTypedScoreGivesADefinedResult();
    void longPasteIsDefined();
    void oneEditNestsAtMostThreeRuns_data();
    void oneEditNestsAtMostThreeRuns();

private:
    Form1 *form = nullptr;
};

void TestSheet::init()
{
    form = new Form1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestSheet::cleanup()
{
    delete form;
    form = nullptr;
}

void TestSheet::designTextsOnOpening()
{
    QCOMPARE(form->windowTitle(), QString("Tallyfen 3.0A"));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(form->Text1[i]->Text(), QString("0"));
    for (int i = 0; i < 7; ++i)
        QCOMPARE(form->Text4[i]->Text(), QString("0"));
    const QStringList weights{"10%", "10%", "10%", "10%", "30%", "30%"};
    const QStringList titles{"作 業 1", "作 業 2", "作 業 3",  "作 業 4",
                             "期中考",  "期末考",  "學期總分", "作業平均"};
    for (int r = 0; r < 6; ++r) {
        QCOMPARE(form->Text3[r]->Text(), weights[r]);
        QCOMPARE(form->Label2[r]->Caption(), weights[r] + " =");
    }
    for (int r = 0; r < 8; ++r)
        QCOMPARE(form->Label1[r]->Caption(), titles[r]);
    QCOMPARE(form->Label2[6]->Caption(), QString("作業40%"));
    QCOMPARE(form->Label2[7]->Caption(), QString("100%"));
    QCOMPARE(form->Command1->text(), QString("歸  零"));
    QCOMPARE(
        form->Label3->Caption(),
        QString(
            "※左列各欄分數可直接由鍵盤輸入※百分比由右邊各欄更改※各級次分數由下面白色欄位更改※"));
    QCOMPARE(form->Label3->toolTip(), QString("按下滑鼠右鍵可全部歸零"));
    const QStringList levels{"90", "88", "85", "82", "80", "75", "70", "60", "50", "40", "0"};
    for (int i = 0; i < 11; ++i) {
        QCOMPARE(form->Text2[i]->Text(), levels[i]);
        for (int r = 0; r < 6; ++r) {
            QCOMPARE(form->Options[r][i]->Caption(), levels[i]);
            QVERIFY(!form->Options[r][i]->Value());
        }
    }
    for (int r = 0; r < 6; ++r)
        QCOMPARE(form->Frames[r]->toolTip().isEmpty(), r == 3);
    QVERIFY(!form->clearPickOnEdit);
}

void TestSheet::designColoursOnOpening()
{
    const QStringList rowColours{"#FFFF80", "#FFFF80", "#FFFF80", "#FFFF80", "#80FFFF", "#FF80FF"};
    for (int r = 0; r < 6; ++r) {
        QCOMPARE(Hex(form->Text1[r]->BackColor()), rowColours[r]);
        QCOMPARE(Hex(form->Text4[r]->BackColor()), rowColours[r]);
        QCOMPARE(Hex(form->Text3[r]->BackColor()), rowColours[r]);
        for (auto *b : form->Options[r])
            QCOMPARE(Hex(b->BackColor()), rowColours[r]);
    }
    QCOMPARE(Hex(form->Text1[6]->BackColor()), QString("#80FF80"));
    QCOMPARE(Hex(form->Text1[7]->BackColor()), QString("#C0FFC0"));
    QCOMPARE(Hex(form->Text4[6]->BackColor()), QString("#C0FFC0"));
    QCOMPARE(Hex(form->BackColor()), QString("#C0C0C0"));
    QCOMPARE(runtime::FromQColor(form->Label3->palette().color(QPalette::Window)),
             runtime::ColourFromHex(0x000000));
    QCOMPARE(runtime::FromQColor(form->Label3->palette().color(QPalette::WindowText)),
             runtime::ColourFromHex(0xFFFFFF));
    const QStringList pickColours{"#0000C0", "#0000C0", "#0000C0", "#0000C0", "#800080",
                                  "#800080", "#008000", "#FF0000", "#FF0000", "#FF0000"};
    const QStringList levelColours{"#0000FF", "#0000FF", "#0000FF", "#0000FF", "#800080",
                                   "#800080", "#008000", "#FF0000", "#FF0000", "#FF0000"};
    for (int i = 1; i < 11; ++i) {
        QCOMPARE(Hex(form->Text2[i]->ForeColor()), levelColours[i - 1]);
        for (int r = 0; r < 6; ++r)
            QCOMPARE(Hex(form->Options[r][i]->ForeColor()), pickColours[i - 1]);
    }
}

void TestSheet::designGeometry()
{
    QCOMPARE(form->size(), QSize(1005, 386));
    // A sample of each kind, in pixels (twips / 15).
    QCOMPARE(form->Text1[0]->geometry(), QRect(96, 21, 80, 29));
    QCOMPARE(form->Text1[6]->geometry(), QRect(98, 343, 171, 29));
    QCOMPARE(form->Frames[2]->geometry(), QRect(362, 103, 537, 49));
    QCOMPARE(form->Options[1][5]->geometry(), QRect(248, 14, 41, 25));
    QCOMPARE(form->Options[2][5]->geometry(), QRect(248, 16, 41, 25));
    QCOMPARE(form->Text2[10]->geometry(), QRect(850, 347, 41, 24));
    QCOMPARE(form->Label3->geometry(), QRect(362, 210, 538, 18));
}

void TestSheet::focusAndTabOrder()
{
    QApplication::setActiveWindow(form);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text1[0]));
    // Each pick row is one stop of the walk: its first button.
    std::vector<QWidget *> stops;
    for (int r = 1; r < 6; ++r)
        stops.push_back(form->Text1[r]);
    for (const auto &row : form->Options)
        stops.push_back(row[0]);
    stops.insert(stops.end(), form->Text2.begin(), form->Text2.end());
    stops.push_back(form->Text1[6]);
    stops.push_back(form->Command1);
    stops.insert(stops.end(), form->Text3.begin(), form->Text3.end());
    stops.insert(stops.end(), form->Text4.begin(), form->Text4.end());
    stops.push_back(form->Text1[7]);
    stops.push_back(form->Text1[0]);
    for (QWidget *expected : stops) {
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
    QTest::newRow("six scores with the design weights")
        << design << QStringList{"80", "90", "70", "100", "75", "88"}
        << QStringList{" 8", " 9", " 7", " 10", " 22.5", " 26.4", " 34"} << "85"
        << " 82.9";
    QTest::newRow("one score averages over all four homework rows")
        << design << QStringList{"90", "", "", "", "", ""}
        << QStringList{" 9", " 0", " 0", " 0", " 0", " 0", " 9"} << "22.5"
        << " 9";
    QTest::newRow("a row without weight leaves the average")
        << QStringList{"10%", "0", "10%", "10%", "30%", "30%"}
        << QStringList{"60", "100", "80", "70", "", ""}
        << QStringList{" 6", " 0", " 8", " 7", " 0", " 0", " 21"} << "70"
        << " 21";
    QTest::newRow("no homework weight gives a zero average")
        << QStringList{"0%", "0%", "0%", "0%", "30%", "30%"}
        << QStringList{"60", "100", "80", "70", "50", ""}
        << QStringList{" 0", " 0", " 0", " 0", " 15", " 0", " 0"} << "0"
        << " 15";
    QTest::newRow("a contribution below one has no leading zero")
        << QStringList{"1%", "10%", "10%", "10%", "30%", "30%"}
        << QStringList{"50", "", "", "", "", ""}
        << QStringList{" .5", " 0", " 0", " 0", " 0", " 0", " .5"} << "12.5"
        << " .5";
    QTest::newRow("a negative mean is shown without its sign")
        << design << QStringList{"-40", "", "", "", "", ""}
        << QStringList{"-4", " 0", " 0", " 0", " 0", " 0", "-4"} << "10"
        << "-4";
    QTest::newRow("text without a number counts as zero")
        << design << QStringList{"abc", "85分", "", "", "", ""}
        << QStringList{" 0", " 8.5", " 0", " 0", " 0", " 0", " 8.5"} << "21.25"
        << " 8.5";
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
    for (int r = 0; r < weights.size(); ++r)
        Type(form->Text3[r], weights[r]);
    for (int r = 0; r < 6; ++r)
        Type(form->Text1[r], scores[r]);
    QStringList shown;
    for (auto *f : form->Text4)
        shown << f->Text();
    QCOMPARE(shown, contributions);
    QCOMPARE(form->Text1[7]->Text(), average);
    QCOMPARE(form->Text1[6]->Text(), total);
}

void TestSheet::everyKeystrokeRecomputes()
{
    QStringList totals;
    connect(form->Text1[6], &runtime::TextField::Change, this,
            [&] { totals << form->Text1[6]->Text(); });
    Type(form->Text1[5], "88");
    QCOMPARE(totals, (QStringList{" 2.4", " 26.4"}));
    QCOMPARE(form->Text4[5]->Text(), QString(" 26.4"));
}

void TestSheet::firstKeystrokesReplaceTheOpeningZero()
{
    QApplication::setActiveWindow(form);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text1[0]));
    QTest::keyClicks(QApplication::focusWidget(), "85");
    QCOMPARE(form->Text1[0]->Text(), QString("85"));
    QCOMPARE(form->Text4[0]->Text(), QString(" 8.5"));
}

void TestSheet::aLongResultShowsFromItsStart()
{
    Type(form->Text3[3], "0");
    Type(form->Text1[0], "85");
    QCOMPARE(form->Text1[7]->Text(), QString("28.3333333333333"));
    // Wider than the field: its start is in view, where a field keeps its cursor.
    QVERIFY(form->Text1[7]->fontMetrics().horizontalAdvance(form->Text1[7]->Text()) >
            form->Text1[7]->width());
    QCOMPARE(form->Text1[7]->cursorPosition(), 0);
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
    Type(form->Text1[0], "80");
    const QString computed = form->Text1[field]->Text();
    QCOMPARE(computed, field == 6 ? QString(" 8") : QString("20"));
    Type(form->Text1[field], "55");
    QCOMPARE(form->Text1[field]->Text(), computed);
    QTest::keyClicks(form->Text1[field], "9");
    QCOMPARE(form->Text1[field]->Text(), computed);
}

void TestSheet::typingIntoAContributionChangesNothingYet()
{
    Type(form->Text4[0], "77");
    QCOMPARE(form->Text4[0]->Text(), QString("77"));
    QCOMPARE(form->Text4[6]->Text(), QString("0"));
    QCOMPARE(form->Text1[6]->Text(), QString("0"));
    // The next recomputation writes over it and reads its own text back.
    Type(form->Text1[1], "50");
    QCOMPARE(form->Text4[0]->Text(), QString(" 0"));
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
    QTest::newRow("beyond the double range") << "1e400"
                                             << " 1E+309"
                                             << "1E+309"
                                             << " 1E+309";
    QTest::newRow("below the double range") << "-1e400"
                                            << "-1E+309"
                                            << "1E+309"
                                            << "-1E+309";
    QTest::newRow("huge but finite") << "1e300"
                                     << " 1E+299"
                                     << "2.5E+299"
                                     << " 1E+299";
    QTest::newRow("full-width digits are no number") << "８５"
                                                     << " 0"
                                                     << "0"
                                                     << " 0";
    QTest::newRow("hex prefix reads the zero") << "0x10"
                                               << " 0"
                                               << "0"
                                               << " 0";
    QTest::newRow("tab before the number") << "\t85"
                                           << " 8.5"
                                           << "21.25"
                                           << " 8.5";
}

void TestSheet::anyTypedScoreGivesADefinedResult()
{
    QFETCH(QString, typed);
    QFETCH(QString, contribution);
    QFETCH(QString, average);
    QFETCH(QString, total);
    Type(form->Text1[0], typed);
    QCOMPARE(form->Text1[0]->Text(), typed);
    QCOMPARE(form->Text4[0]->Text(), contribution);
    QCOMPARE(form->Text1[7]->Text(), average);
    QCOMPARE(form->Text1[6]->Text(), total);
}

void TestSheet::longPasteIsDefined()
{
    Paste(form->Text1[4], QString(30000, QChar('9')));
    QCOMPARE(form->Text1[4]->Text().size(), 30000);
    QCOMPARE(form->Text4[4]->Text(), QString(" 1E+309"));
    QCOMPARE(form->Text1[6]->Text(), QString(" 1E+309"));
    // With one score beyond the range up and one down, the total has no number.
    Type(form->Text1[5], "-1e999");
    QCOMPARE(form->Text4[5]->Text(), QString("-1E+309"));
    QCOMPARE(form->Text1[6]->Text(), QString(" NaN"));
}

void TestSheet::oneEditNestsAtMostThreeRuns_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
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
    form->Text1[row]->SetText(typed);
    QVERIFY(1 + average.count() + total.count() <= 3);
    QCOMPARE(total.count(), 1);
}

QTEST_MAIN(TestSheet)
#include "tst_scorvane_sheet.moc"
