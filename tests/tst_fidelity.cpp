// SPDX-License-Identifier: MIT
// The windows as rendered: each control's background in its design colour, and no caption
// clipped by its fixed box. Colours, not whole images, are compared: fonts differ between
// machines.

#include "quillmark/design.h"
#include "quillmark/form1.h"
#include "runtime/application.h"
#include "scorvane/design.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace sd = scorvane::design;
namespace qd = quillmark::design;
using testing::Hex;

namespace {

// Turns a grabbed pixel into the form the tables hold, so both sides compare as strings. QColor
// drops the pixel's alpha and names it in lower case; upper-casing turns #c0c0c0 into #C0C0C0,
// which also matches the literal "#FFFFFF" in one row.
QString Hex(QRgb c)
{
    return QColor(c).name(QColor::HexRgb).toUpper();
}

// The colour filling a control: a point of its background away from its text and frame.
QString Background(QWidget *w, QPoint at)
{
    const QImage img = w->grab().toImage();
    // The grabbed image has device pixels, so the logical point is scaled and cut to whole
    // numbers. At a ratio of 1.5 the point (5, 6) reads pixel (7, 9); at 1 it stays as it is.
    const double dpr = img.devicePixelRatio();
    return Hex(img.pixel(static_cast<int>(at.x() * dpr), static_cast<int>(at.y() * dpr)));
}

// Where a caption's text needs room inside its control.
QRect NeededRect(QWidget *w, const QString &text)
{
    const QFontMetrics fm(w->font());
    QRect r = fm.boundingRect(text);
    // A radio button shares its box with the indicator and the gap after it, and the style decides
    // both sizes. A caption 14 px wide with an indicator of 13 and a gap of 5 would need 32 px.
    if (auto *b = qobject_cast<QRadioButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        const int indicator = b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &opt, b);
        const int spacing = b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &opt, b);
        r.setWidth(r.width() + indicator + spacing);
    }
    return r;
}

} // namespace

class TestFidelity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void backgroundsHaveTheirDesignColours_data();
    void backgroundsHaveTheirDesignColours();
    void noCaptionIsClipped();
    void decorationIsDrawn_data();
    void decorationIsDrawn();

private:
    // Both windows exist only between init and cleanup, which Qt Test runs around each data row,
    // so no row sees a window that another has changed.
    scorvane::Form1 *form = nullptr;
    quillmark::Form1 *quick = nullptr;
};

void TestFidelity::init()
{
    // Style and fonts come first, so that the windows are built and measured with them.
    runtime::InstallStyle();
    runtime::InstallFontSubstitutions();
    form = new scorvane::Form1;
    form->show();
    quick = new quillmark::Form1;
    quick->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(QTest::qWaitForWindowExposed(quick));
}

void TestFidelity::cleanup()
{
    delete form;
    delete quick;
}

// A name starting with "q:" is looked up in the quick window, any other in the main one. Points
// are relative to the named control, and a bare "q:" means the quick window itself.
void TestFidelity::backgroundsHaveTheirDesignColours_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("colour");
    const QPoint field(5, 6);
    QTest::newRow("homework score") << "Text1_0" << field << Hex(sd::Rows[0].colour);
    QTest::newRow("midterm contribution") << "Text4_4" << field << Hex(sd::Rows[4].colour);
    QTest::newRow("final weight") << "Text3_5" << field << Hex(sd::Rows[5].colour);
    QTest::newRow("homework average") << "Text1_7" << field << Hex(sd::AverageColour);
    QTest::newRow("homework subtotal") << "Text4_6" << field << Hex(sd::AverageColour);
    QTest::newRow("semester total") << "Text1_6" << field << Hex(sd::TotalColour);
    QTest::newRow("grade level") << "Text2_0" << field << Hex(sd::White);
    QTest::newRow("pick button") << "Option2_10" << QPoint(38, 2) << Hex(sd::Rows[1].colour);
    QTest::newRow("exam pick button") << "Option6_0" << QPoint(38, 2) << Hex(sd::Rows[5].colour);
    QTest::newRow("frame") << "Frame4" << QPoint(4, 4) << Hex(sd::WindowColour);
    QTest::newRow("instruction strip") << "Label3" << QPoint(1, 1) << Hex(sd::Black);
    QTest::newRow("reset button") << "Command1" << QPoint(2, 2) << Hex(sd::ResetColour);
    QTest::newRow("quick: surface") << "q:" << QPoint(100, 75) << Hex(qd::WindowColour);
    QTest::newRow("quick: total frame") << "q:Frame1" << QPoint(6, 50) << Hex(qd::FrameColour);
    QTest::newRow("quick: check box") << "q:Check1_3" << QPoint(12, 1) << Hex(qd::WindowColour);
    QTest::newRow("quick: column title") << "q:Label3" << QPoint(1, 1) << Hex(qd::WindowColour);
    // The style's own field colour: the quick sheet gives its fields none.
    QTest::newRow("quick: score field") << "q:Text3_0" << field << "#FFFFFF";
    QTest::newRow("quick: clear button")
        << "q:Command1" << QPoint(2, 2) << Hex(qd::Buttons[0].colour);
    QTest::newRow("quick: close button")
        << "q:Command2" << QPoint(2, 2) << Hex(qd::Buttons[1].colour);
}

void TestFidelity::backgroundsHaveTheirDesignColours()
{
    QFETCH(QString, object);
    QFETCH(QPoint, at);
    QFETCH(QString, colour);
    // The bare "q:" has to be tested before the prefix, which it also matches. "q:Check1_3"
    // becomes a search for "Check1_3" in the quick window, "Frame4" a search in the main one.
    QWidget *w = object == "q:"            ? quick
                 : object.startsWith("q:") ? quick->findChild<QWidget *>(object.mid(2))
                                           : form->findChild<QWidget *>(object);
    // The lookup gives null for a name no control has; the row must stop here, as Background would
    // use the pointer.
    QVERIFY(w);
    QCOMPARE(Background(w, at), colour);
}

void TestFidelity::noCaptionIsClipped()
{
    // The search goes through all levels, so controls inside frames are measured too.
    QList<QWidget *> controls = form->findChildren<QWidget *>();
    controls += quick->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        QString text;
        if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text();
        // Containers and other kinds leave the text empty, as do controls without a caption, and
        // there is nothing to measure.
        if (text.isEmpty())
            continue;
        const QRect need = NeededRect(w, text);
        auto *edit = qobject_cast<QLineEdit *>(w);
        // A framed field loses 2 px on each side: one 40 px wide has 36 for its text. Labels and
        // buttons get no such deduction. The failure message gives the full size, before the
        // deduction.
        const int frame = edit && edit->hasFrame() ? 2 : 0;
        QVERIFY2(need.width() <= w->width() - 2 * frame,
                 qPrintable(QStringLiteral("%1 '%2' needs %3 px, has %4")
                                .arg(w->objectName(), text)
                                .arg(need.width())
                                .arg(w->width())));
        // The ink must fit; a face's line spacing may be taller than the box.
        const int ink = QFontMetrics(w->font()).tightBoundingRect(text).height();
        QVERIFY2(ink <= w->height() - 2 * frame,
                 qPrintable(QStringLiteral("%1 '%2' needs %3 px high, has %4")
                                .arg(w->objectName(), text)
                                .arg(ink)
                                .arg(w->height())));
    }
}

// Points are in the main window's coordinates. The plain surface row is the counterpart to the
// others: there the window's own colour must show and no decoration.
void TestFidelity::decorationIsDrawn_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("colour");
    QTest::newRow("outer rectangle") << QPoint(500, 383) << Hex(sd::LineBlue);
    QTest::newRow("left divider") << QPoint(350, 100) << Hex(sd::LineBlue);
    QTest::newRow("bottom divider") << QPoint(600, 336) << Hex(sd::LineBlue);
    QTest::newRow("plain surface") << QPoint(930, 228) << Hex(sd::WindowColour);
    QTest::newRow("strip's rounded backing") << QPoint(450, 208) << Hex(sd::Shapes[1].fill);
}

void TestFidelity::decorationIsDrawn()
{
    QFETCH(QPoint, at);
    QFETCH(QString, colour);
    // The grab of a window includes its child controls, so a point covered by a control would give
    // that control's colour. A layout change can therefore make it necessary to move a point.
    QCOMPARE(Background(form, at), colour);
}

// Supplies main with the application object that widgets need. The test class is declared in this
// source file, so its generated meta-object code is included right after.
QTEST_MAIN(TestFidelity)
#include "tst_fidelity.moc"
