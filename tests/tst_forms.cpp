// SPDX-License-Identifier: MIT
// The toolkit layer's two rules (Change on write, Value writes run nothing) and its mouse
// routing, on real widgets.

#include "runtime/application.h"
#include "runtime/controls.h"
#include "runtime/window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace runtime;

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void changeRunsInsideTheWrite();
    void unchangedTextRunsNoChange_data();
    void unchangedTextRunsNoChange();
    void typingRunsChangePerKeystroke();
    void nestedWriteIntoTheSameFieldComesToRest();
    void writtenTextShowsFromItsStart_data();
    void writtenTextShowsFromItsStart();
    void writingValueFalseUnchecksWithoutClick();
    void personsPickRunsClick_data();
    void personsPickRunsClick();
    void draggingOffAPickLetsGo();
    void pressOnAControlNeverReachesTheWindow_data();
    void pressOnAControlNeverReachesTheWindow();
    void labelReportsButtonNumber_data();
    void labelReportsButtonNumber();
    void windowReportsDoubleClick();
    void qtTextsAreTraditionalChinese();
    void pickButtonsShowTheHand();
    void twipsBecomePixels_data();
    void twipsBecomePixels();
};

void TestForms::changeRunsInsideTheWrite()
{
    TextField f(nullptr);
    QStringList log;
    connect(&f, &TextField::Change, &f, [&] { log << "change:" + f.Text(); });
    log << "before";
    f.SetText("12");
    log << "after";
    QCOMPARE(log, (QStringList{"before", "change:12", "after"}));
}

void TestForms::unchangedTextRunsNoChange_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("changes");
    QTest::newRow("same text twice runs once") << "85"
                                               << "85" << 1;
    QTest::newRow("a different text runs again") << "85"
                                                 << " 85" << 2;
    QTest::newRow("empty into an empty field runs nothing") << ""
                                                            << "" << 0;
}

void TestForms::unchangedTextRunsNoChange()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, changes);
    TextField f(nullptr);
    QSignalSpy spy(&f, &TextField::Change);
    f.SetText(first);
    f.SetText(second);
    QCOMPARE(spy.count(), changes);
}

void TestForms::typingRunsChangePerKeystroke()
{
    TextField f(nullptr);
    f.show();
    QStringList seen;
    connect(&f, &TextField::Change, &f, [&] { seen << f.Text(); });
    QTest::keyClicks(&f, "8.5");
    QCOMPARE(seen, (QStringList{"8", "8.", "8.5"}));
}

void TestForms::nestedWriteIntoTheSameFieldComesToRest()
{
    // A handler that writes back a fixed text into its own field: the second write is an
    // unchanged text, so the nesting stops.
    TextField f(nullptr);
    f.show();
    int runs = 0;
    connect(&f, &TextField::Change, &f, [&] {
        ++runs;
        f.SetText(" 0");
    });
    QTest::keyClicks(&f, "7");
    QCOMPARE(f.Text(), QString(" 0"));
    QCOMPARE(runs, 2);
}

void TestForms::writtenTextShowsFromItsStart_data()
{
    QTest::addColumn<bool>("typedInto");
    QTest::addColumn<int>("cursor");
    QTest::newRow("another field's write shows from its start") << false << 0;
    QTest::newRow("the field being typed into keeps its cursor at the end") << true << 16;
}

void TestForms::writtenTextShowsFromItsStart()
{
    QFETCH(bool, typedInto);
    QFETCH(int, cursor);
    QWidget window;
    TextField f(&window), other(&window);
    f.setGeometry(0, 0, 60, 25);
    other.setGeometry(0, 30, 60, 25);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    (typedInto ? f : other).setFocus();
    QVERIFY(f.hasFocus() == typedInto);
    QTest::keyClicks(&f, "12");
    // Wider than the field: the cursor decides which part is in view.
    f.SetText("28.3333333333333");
    QCOMPARE(f.cursorPosition(), cursor);
}

void TestForms::writingValueFalseUnchecksWithoutClick()
{
    QWidget frame;
    OptionButton a(&frame), b(&frame);
    frame.show();
    QSignalSpy clicks(&a, &OptionButton::Click);
    a.SetValue(true);
    QVERIFY(a.Value());
    a.SetValue(false);
    QVERIFY(!a.Value());
    QVERIFY(!b.Value());
    QVERIFY(a.autoExclusive());
    QCOMPARE(clicks.count(), 0);
    // The group stays exclusive afterwards.
    b.SetValue(true);
    a.SetValue(true);
    QVERIFY(!b.Value());
}

void TestForms::personsPickRunsClick_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("mouse click") << false << "88" << QPoint();
    // Qt's own button takes clicks on its indicator and caption only.
    QTest::newRow("click on the blank box of a button without a caption")
        << false << "" << QPoint(32, 10);
    QTest::newRow("space bar") << true << "88" << QPoint();
}

void TestForms::personsPickRunsClick()
{
    QFETCH(bool, keyboard);
    QFETCH(QString, caption);
    QFETCH(QPoint, at);
    QWidget frame;
    OptionButton a(&frame), b(&frame);
    a.setText("90");
    b.setText(caption);
    a.setGeometry(0, 0, 40, 20);
    b.setGeometry(50, 0, 40, 20);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QSignalSpy clicks(&b, &OptionButton::Click);
    if (keyboard) {
        b.setFocus();
        QTest::keyClick(&b, Qt::Key_Space);
    } else {
        QTest::mouseClick(&b, Qt::LeftButton, {}, at);
    }
    QCOMPARE(clicks.count(), 1);
    QVERIFY(b.Value());
    QVERIFY(!a.Value());
}

void TestForms::draggingOffAPickLetsGo()
{
    QWidget frame;
    OptionButton b(&frame);
    b.setGeometry(0, 0, 40, 20);
    frame.resize(100, 40);
    frame.show();
    QSignalSpy clicks(&b, &OptionButton::Click);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(b.isDown());
    QMouseEvent away(QEvent::MouseMove, QPointF(70, 30), b.mapToGlobal(QPointF(70, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &away);
    QVERIFY(!b.isDown());
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(70, 30));
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!b.Value());
}

void TestForms::pressOnAControlNeverReachesTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("label") << "label";
    QTest::newRow("frame") << "frame";
    QTest::newRow("option button in a frame") << "option";
    QTest::newRow("command button") << "command";
    QTest::newRow("text field") << "field";
}

void TestForms::pressOnAControlNeverReachesTheWindow()
{
    QFETCH(QString, kind);
    FormWindow w("t", 3000, 3000, ColourFromRgb(192, 192, 192));
    QWidget *target = nullptr;
    if (kind == "label")
        target = new Label(&w);
    else if (kind == "frame")
        target = new Frame(&w);
    else if (kind == "option")
        target = new OptionButton(new Frame(&w));
    else if (kind == "command")
        target = new CommandButton(&w);
    else
        target = new TextField(&w);
    target->parentWidget()->setGeometry(0, 0, 100, 100);
    target->setGeometry(10, 10, 50, 30);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy downs(&w, &FormWindow::MouseDown);
    QTest::mousePress(target, Qt::RightButton);
    QTest::mouseRelease(target, Qt::RightButton);
    QCOMPARE(downs.count(), 0);
    // A press on the bare surface does arrive, with its button.
    QTest::mousePress(&w, Qt::RightButton, {}, QPoint(150, 150));
    QCOMPARE(downs.count(), 1);
    QCOMPARE(downs.at(0).at(0).toInt(), 2);
}

void TestForms::labelReportsButtonNumber_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("number");
    QTest::newRow("left is 1") << Qt::LeftButton << 1;
    QTest::newRow("right is 2") << Qt::RightButton << 2;
    QTest::newRow("middle is 4") << Qt::MiddleButton << 4;
}

void TestForms::labelReportsButtonNumber()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, number);
    Label l(nullptr);
    l.resize(80, 20);
    l.show();
    QSignalSpy downs(&l, &Label::MouseDown);
    QTest::mousePress(&l, button);
    QCOMPARE(downs.count(), 1);
    QCOMPARE(downs.at(0).at(0).toInt(), number);
}

void TestForms::windowReportsDoubleClick()
{
    FormWindow w("t", 1500, 1500, ColourFromRgb(192, 192, 192));
    w.show();
    QSignalSpy dbl(&w, &FormWindow::DblClick);
    QTest::mouseDClick(&w, Qt::LeftButton);
    QCOMPARE(dbl.count(), 1);
    // Only the left button double-clicks.
    QTest::mouseDClick(&w, Qt::RightButton);
    QCOMPARE(dbl.count(), 1);
}

void TestForms::qtTextsAreTraditionalChinese()
{
    InstallTranslations();
    // The context menu of every text field.
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy").left(2), QString("複製"));
}

void TestForms::pickButtonsShowTheHand()
{
    OptionButton b(nullptr);
    QCOMPARE(b.cursor().shape(), Qt::BitmapCursor);
    const QImage hand = b.cursor().pixmap().toImage();
    QCOMPARE(hand.size(), QSize(32, 32));
    QCOMPARE(b.cursor().hotSpot(), QPoint(9, 1));
    // White palm, blue cuff, transparent around it.
    QCOMPARE(hand.pixelColor(12, 14), QColor(Qt::white));
    QCOMPARE(hand.pixelColor(12, 22), QColor(Qt::blue));
    QCOMPARE(hand.pixelColor(30, 30).alpha(), 0);
}

void TestForms::twipsBecomePixels_data()
{
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("whole pixels") << 15075 << 1005;
    QTest::newRow("rounds up above a half") << 1344 << 90;
    QTest::newRow("rounds down below a half") << 7 << 0;
    QTest::newRow("negative") << -15 << -1;
}

void TestForms::twipsBecomePixels()
{
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QCOMPARE(Px(twips), pixels);
}

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
