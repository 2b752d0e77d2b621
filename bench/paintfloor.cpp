// SPDX-License-Identifier: MIT
// The painting floor of the start-up figures: one plain widget that paints a sheet's whole
// design in one paintEvent with QPainter (every caption, field text, colour, line and shape
// the sheet opens with, in the same fonts, read from the sheet's design tables), the least Qt
// can do to show those pixels. Field frames, pick indicators and button edges are plain
// lines, not the style's; what costs is the text, and that is the same.
//
//   paintfloor scorvane|quillmark    opens a window named "Floor scorvane" / "Floor quillmark"

#include "quillmark/design.h"
#include "runtime/application.h"
#include "runtime/controls.h"
#include "scorvane/design.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using runtime::Align;
using runtime::Colour;
using runtime::ToPixels;
using runtime::ToQColor;
using runtime::TwipRect;

// The design tables give their texts as UTF-8 C strings. A null pointer becomes a null QString,
// which draws nothing.
QString Q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Moves a rectangle given relative to a frame into window coordinates, still in twips: a left of
// 100 in a frame at 1500 becomes 1600. The size is unchanged.
TwipRect Offset(TwipRect r, int left, int top)
{
    return {r.left + left, r.top + top, r.width, r.height};
}

// Draws the pieces of a sheet on a QPainter it only refers to, so that painter must outlive it.
// Calls paint over one another in call order. Pen and font are left as the last call set them, so
// each method sets its own. The brush, however, must be empty between calls, because Field and Box
// outline with drawRect, which would fill with a leftover brush and hide the background just laid
// down.
class Painter
{
public:
    explicit Painter(QPainter &p) : m_p(p) {}

    void Text(TwipRect at, const QFont &font, const QString &text, Align align = Align::Left,
              QColor colour = Qt::black)
    {
        m_p.setFont(font);
        m_p.setPen(colour);
        m_p.drawText(ToPixels(at), runtime::ToQt(align).toInt(), text);
    }

    void Field(TwipRect at, Colour back, const QFont &font, const QString &text,
               QColor fore = Qt::black)
    {
        const QRect r = ToPixels(at);
        m_p.fillRect(r, ToQColor(back));
        m_p.setPen(QColor(0x99, 0x99, 0x99));
        // A one-pixel outline from drawRect reaches one pixel beyond the given width and height,
        // so a field 100 pixels wide is drawn as 99 to keep its right and bottom edges inside.
        m_p.drawRect(r.adjusted(0, 0, -1, -1));
        Text(at, font, text, Align::Centre, fore);
    }

    void Box(TwipRect at, Colour back)
    {
        const QRect r = ToPixels(at);
        m_p.fillRect(r, ToQColor(back));
        m_p.setPen(QColor(0x80, 0x80, 0x80));
        m_p.drawRect(r.adjusted(0, 0, -1, -1));
    }

    // A pick button: its colour, a round indicator and the caption beside it.
    void Pick(TwipRect at, Colour back, const QFont &font, const QString &caption, QColor fore)
    {
        const QRect r = ToPixels(at);
        m_p.fillRect(r, ToQColor(back));
        m_p.setRenderHint(QPainter::Antialiasing, true);
        m_p.setPen(QColor(0x80, 0x80, 0x80));
        m_p.setBrush(Qt::white);
        // The half-pixel offsets put the one-pixel outline on whole pixels at its extremes. The
        // circle ends 14 pixels from the left edge, outline included, so the caption, starting at
        // 18, clears it by 4.
        m_p.drawEllipse(QRectF(r.left() + 1.5, r.center().y() - 5.5, 12, 12));
        m_p.setBrush(Qt::NoBrush);
        // Smoothing is for the circle alone; the straight frames drawn later stay sharp without
        // it.
        m_p.setRenderHint(QPainter::Antialiasing, false);
        m_p.setFont(font);
        m_p.setPen(fore);
        m_p.drawText(r.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
    }

    void Decoration(const runtime::Shape &s)
    {
        QPen pen(ToQColor(s.border), s.borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        m_p.setPen(pen);
        m_p.setBrush(s.filled ? QBrush(ToQColor(s.fill)) : Qt::NoBrush);
        // A stroke is centred on its path, so the path is inset by half the border to keep the
        // stroke within the shape: with a border of 2, a shape 100 wide gets a path from 1 to 99
        // and a stroke from 0 to 100.
        const QRectF r = QRectF(ToPixels(s.rect))
                             .adjusted(s.borderWidth / 2.0, s.borderWidth / 2.0,
                                       -s.borderWidth / 2.0, -s.borderWidth / 2.0);
        if (s.rounded) {
            // The corner radius is a quarter of the shorter side, so 80 by 40 pixels gives 10.
            const double radius = std::min(r.width(), r.height()) / 4.0;
            m_p.drawRoundedRect(r, radius, radius);
        } else {
            m_p.drawRect(r);
        }
        m_p.setBrush(Qt::NoBrush);
    }

    void Decoration(const runtime::Line &l)
    {
        QPen pen(ToQColor(l.colour), l.width, l.dotted ? Qt::DotLine : Qt::SolidLine);
        // Qt's default square cap would lengthen each end by half the line's width; a flat cap
        // stops at the end points.
        pen.setCapStyle(Qt::FlatCap);
        m_p.setPen(pen);
        // Divides as double, so a line's end keeps its fraction of a pixel: at 15 twips a pixel,
        // 100 twips is about 6.67.
        auto at = [](int twips) { return twips / double(runtime::TwipsPerPixel); };
        m_p.drawLine(QPointF(at(l.x1), at(l.y1)), QPointF(at(l.x2), at(l.y2)));
    }

private:
    QPainter &m_p;
};

QColor Or(const std::optional<Colour> &c, QColor otherwise)
{
    return c ? ToQColor(*c) : otherwise;
}

// Layers the sheet from back to front: background, shapes, lines, then the score rows, summary,
// level fields, button and strip. Moving an earlier step later could cover what is already drawn.
void PaintWeighted(QPainter &qp)
{
    namespace d = scorvane::design;
    Painter p(qp);
    qp.fillRect(0, 0, runtime::Px(d::ClientWidth), runtime::Px(d::ClientHeight),
                ToQColor(d::WindowColour));
    for (const runtime::Shape &s : d::Shapes)
        p.Decoration(s);
    for (const runtime::Line &l : d::Lines)
        p.Decoration(l);

    const QFont big = runtime::MakeFont(d::Ming1575);
    const QFont weight = runtime::MakeFont(d::Ming1425);
    const QFont pick = runtime::MakeFont(d::Ming9);
    const QFont level = runtime::MakeFont(d::Ming12);
    const QString opening = Q(d::Opening);
    for (int r = 0; r < d::ScoreRows; ++r) {
        const d::Row &row = d::Rows[r];
        p.Text(row.label1, big, Q(row.title), Align::Right);
        p.Field(row.text1, row.colour, big, opening);
        p.Text(row.label2, big, Q(row.weight) + Q(d::WeightSuffix));
        p.Field(row.text4, row.colour, big, opening);
        // The frame is filled before its pick buttons, which would otherwise vanish under it.
        // Their rectangles are relative to the frame, hence the Offset below.
        p.Box({row.frameLeft, row.frameTop, d::FrameWidth, d::FrameHeight}, d::WindowColour);
        for (int i = 0; i < d::Levels; ++i)
            p.Pick(Offset(d::PickButton(r, i), row.frameLeft, row.frameTop), row.colour, pick,
                   Q(d::LevelTable[i].caption), Or(d::LevelTable[i].pickColour, Qt::black));
        p.Field(row.text3, row.colour, weight, Q(row.weight));
    }
    for (const d::SummaryLabel &l : d::SummaryLabels)
        p.Text(l.at, runtime::MakeFont(l.font), Q(l.prefix) + Q(l.caption), l.align);
    for (const d::SummaryField &f : d::SummaryFields)
        p.Field(f.at, f.back, big, opening, Or(f.fore, Qt::black));
    for (int i = 0; i < d::Levels; ++i)
        p.Field(d::LevelField(i), d::White, level, Q(d::LevelTable[i].caption),
                Or(d::LevelTable[i].levelColour, Qt::black));
    p.Box(d::ResetButton, d::ResetColour);
    p.Text(d::ResetButton, weight, Q(d::ResetCaption), Align::Centre);
    // Text draws no background of its own, so the black strip has to be there before the white
    // caption.
    qp.fillRect(ToPixels(d::Instructions), Qt::black);
    p.Text(d::Instructions, runtime::MakeFont(d::Sans975), Q(d::InstructionsCaption), Align::Centre,
           Qt::white);
}

void PaintQuick(QPainter &qp)
{
    namespace d = quillmark::design;
    Painter p(qp);
    qp.fillRect(0, 0, runtime::Px(d::ClientWidth), runtime::Px(d::ClientHeight),
                ToQColor(d::WindowColour));
    const QFont title = runtime::MakeFont(d::TitleFont);
    for (const d::Named &t : d::Titles)
        p.Text(t.at, title, Q(t.caption), Align::Centre);
    // The combo prompts use the application's own font, while the other texts here take theirs
    // from the design tables.
    const QFont window = QApplication::font();
    for (const d::Combo &c : d::Combos)
        p.Field(c.at, runtime::ColourFromHex(0xFFFFFF), window, Q(c.prompt));
    const QFont score = runtime::MakeFont(d::ScoreFont);
    // An empty text still leaves the field's fill and frame.
    p.Field(d::FinalScore, runtime::ColourFromHex(0xFFFFFF), score, {});
    p.Field(d::MidtermScore, runtime::ColourFromHex(0xFFFFFF), score, {});
    p.Box(d::TotalFrame, d::FrameColour);
    p.Text(Offset(d::TotalTitle.at, d::TotalFrame.left, d::TotalFrame.top),
           runtime::MakeFont(d::TotalTitleFont), Q(d::TotalTitle.caption), Align::Centre);
    p.Field(d::Total, runtime::ColourFromHex(0xFFFFFF), runtime::MakeFont(d::TotalFont),
            Q(d::TotalAtOpening));
    const QFont number = runtime::MakeFont(d::NumberFont);
    for (const d::HomeworkRow &row : d::Homework) {
        p.Text(row.label, number, Q(row.number), Align::Centre);
        // A ticked box.
        const QRect box = ToPixels(row.check).adjusted(0, 3, 0, -3);
        p.Box(row.check, d::WindowColour);
        // Set on the QPainter directly, past the helper. The two-pixel width does not leak into
        // the next field, whose Field call sets a new one-pixel pen.
        qp.setPen(QPen(Qt::black, 2));
        // The tick is a short stroke down to the bottom middle, then a long one up to the right.
        // For a check area of 20 by 20 pixels at the origin, box runs from y 3 to 16, and the
        // strokes go (2, 9) to (9, 14) to (17, 5).
        qp.drawLine(box.left() + 2, box.center().y(), box.center().x(), box.bottom() - 2);
        qp.drawLine(box.center().x(), box.bottom() - 2, box.right() - 2, box.top() + 2);
        p.Field(row.field, runtime::ColourFromHex(0xFFFFFF), score, {});
    }
    const QFont button = runtime::MakeFont(d::ButtonFont);
    for (const d::Button &b : d::Buttons) {
        p.Box(b.at, b.colour);
        p.Text(b.at, button, Q(b.caption), Align::Centre);
    }
}

// A fixed-size window that hands each paint event to one of the two paint functions. They repaint
// the whole sheet whatever region was exposed.
class Floor : public QWidget
{
public:
    Floor(const QString &title, QSize size, void (*paint)(QPainter &)) : m_paint(paint)
    {
        setWindowTitle(title);
        setFixedSize(size);
        // Qt then skips erasing the background, so the paint function must cover every pixel
        // itself; both start by filling the whole client area.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    void (*m_paint)(QPainter &);
};

} // namespace

// Checks the sheet's name before creating the application, so a wrong call returns 2 without
// needing a display.
int main(int argc, char *argv[])
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "quillmark") == 0;
    if (argc < 2 || (!quick && std::strcmp(argv[1], "scorvane") != 0)) {
        std::fprintf(stderr, "usage: paintfloor scorvane|quillmark\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Done before the window is shown, since the paint functions make their fonts during the paint
    // event.
    runtime::InstallFontSubstitutions();

    namespace sd = scorvane::design;
    namespace qd = quillmark::design;
    // The size comes from the same constants as the paint function's background fill, so size and
    // function must be chosen for the same sheet. mapwait finds a window by its exact title, so a
    // changed title needs the same change in the caption given to it.
    Floor window(quick ? QStringLiteral("Floor quillmark") : QStringLiteral("Floor scorvane"),
                 quick ? QSize(runtime::Px(qd::ClientWidth), runtime::Px(qd::ClientHeight))
                       : QSize(runtime::Px(sd::ClientWidth), runtime::Px(sd::ClientHeight)),
                 quick ? PaintQuick : PaintWeighted);
    window.show();
    return app.exec();
}
