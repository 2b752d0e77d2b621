// SPDX-License-Identifier: MIT
#include "runtime/window.h"

#include "runtime/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace runtime {

// Keeps a window's ruled lines and shapes as plain records and paints them under its child
// controls, while tracking which text fields may skip having the window painted beneath them.
// AddLine and AddShape store each item beside a precomputed pixel rectangle, and PaintDecoration,
// which serves both paintEvent and PaintSurface, tests that rectangle against the dirty region
// before drawing. Child widgets are given this window as event filter when they are added, so
// their moves, resizes and restacking lead through ControlChanged to UpdateOpaque. That path stays
// idle until the first showEvent has examined all the fields.
FormWindow::FormWindow(const QString &caption, int widthTwips, int heightTwips, Colour back)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_back(back)
{
    setWindowTitle(caption);
    setFixedSize(Px(widthTwips), Px(heightTwips));
    setAutoFillBackground(true);
    SetRoleColour(this, QPalette::Window, back);
    SetRoleColour(this, QPalette::WindowText, ColourFromRgb(0, 0, 0));
}

void FormWindow::MoveClientTo(int leftTwips, int topTwips)
{
    // setGeometry places a top-level window's client area, not its frame.
    setGeometry(Px(leftTwips), Px(topTwips), width(), height());
}

namespace {

// The cast keeps fractions of a pixel: one and a half times TwipsPerPixel gives 1.5.
double AtPixels(int twips)
{
    return twips / static_cast<double>(TwipsPerPixel);
}

QRectF Outer(const Shape &s)
{
    return QRectF(AtPixels(s.rect.left), AtPixels(s.rect.top), AtPixels(s.rect.width),
                  AtPixels(s.rect.height));
}

} // namespace

// Entry i of m_lineReach must describe entry i of m_lines, so both grow together. The box is
// normalized because a line may run leftwards or upwards, then widened by half the pen plus one
// pixel: width 1 from (10,20) to (50,20) gives 8.5 to 51.5 across, rounded outwards to 8 to 52.
void FormWindow::AddLine(const Line &l)
{
    m_lines.push_back(l);
    const double reach = l.width / 2.0 + 1;
    m_lineReach.push_back(
        QRectF(QPointF(AtPixels(l.x1), AtPixels(l.y1)), QPointF(AtPixels(l.x2), AtPixels(l.y2)))
            .normalized()
            .adjusted(-reach, -reach, reach, reach)
            .toAlignedRect());
}

void FormWindow::AddShape(const Shape &s)
{
    m_shapes.push_back(s);
    // One pixel of margin is enough for any border width, since the border is drawn inside the
    // rectangle.
    m_shapeReach.push_back(Outer(s).adjusted(-1, -1, 1, 1).toAlignedRect());
}

void FormWindow::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    PaintDecoration(p, e->region(), false);
}

// Both the painter and area must be in this window's coordinates, because the stored lines and
// shapes are.
void FormWindow::PaintSurface(QPainter &p, const QRect &area) const
{
    // As the background Qt fills before paintEvent (autoFillBackground).
    p.fillRect(area, palette().brush(backgroundRole()));
    PaintDecoration(p, QRegion(area), true);
}

void FormWindow::PaintDecoration(QPainter &p, const QRegion &dirty, bool clip) const
{
    // The painter is set up (and clipped to dirty, for another widget's painter) once there is
    // something to draw.
    bool begun = false;
    auto begin = [&] {
        if (begun)
            return;
        begun = true;
        if (clip) {
            p.save();
            p.setClipRegion(dirty, Qt::IntersectClip);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    };
    const auto at = AtPixels;
    // The repaint after an edit covers a few fields. A line or shape clear of the dirty region,
    // or an unfilled shape whose inside holds all of it, would be clipped away whole, so it is
    // not drawn at all.
    const QRect within = dirty.boundingRect();
    for (std::size_t i = 0; i < m_shapes.size(); ++i) {
        const Shape &s = m_shapes[i];
        const QRectF outer = Outer(s);
        // Depth from the outer edge that border and corners can reach, plus a spare pixel. A
        // rounded 100 by 40 shape with border 1 gives 1 + 10 + 1 = 12, so a repaint lying wholly
        // 12 pixels inside skips it.
        const double inner =
            s.borderWidth + (s.rounded ? std::min(outer.width(), outer.height()) / 4 : 0) + 1;
        if (!dirty.intersects(m_shapeReach[i]) ||
            (!s.filled && outer.adjusted(inner, inner, -inner, -inner).contains(within)))
            continue;
        begin();
        QPen pen(ToQColor(s.border), s.borderWidth);
        // Qt's default bevel join would cut off the corners of a thick border.
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(s.filled ? QBrush(ToQColor(s.fill)) : Qt::NoBrush);
        // The border lies inside the shape's rectangle.
        const double inset = s.borderWidth / 2.0;
        // A pen straddles its path, so the path moves in by half the border: width 2 on a 100
        // pixel shape gives a path from 1 to 99 and ink from 0 to 100.
        QRectF r(at(s.rect.left) + inset, at(s.rect.top) + inset, at(s.rect.width) - 2 * inset,
                 at(s.rect.height) - 2 * inset);
        if (s.rounded) {
            const double radius = std::min(r.width(), r.height()) / 4.0;
            p.drawRoundedRect(r, radius, radius);
        } else {
            p.drawRect(r);
        }
    }
    // Lines come after the shapes, so they lie on top whatever order they were added in.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (!dirty.intersects(m_lineReach[i]))
            continue;
        begin();
        QPen pen(ToQColor(l.colour), l.width, l.dotted ? Qt::DotLine : Qt::SolidLine);
        // The default square cap would extend the line by half its width at both ends and lengthen
        // the dots.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(QPointF(at(l.x1), at(l.y1)), QPointF(at(l.x2), at(l.y2)));
    }
    if (begun && clip)
        p.restore();
}

// Relies on children() listing sibling widgets from bottom to top, so the scan can stop at w. A
// visible overlapping sibling below it makes the answer false, except a label whose ink stays
// outside w's box.
bool FormWindow::ClearBeneath(const QWidget *w) const
{
    const QRect box = w->geometry();
    for (const QObject *child : children()) {
        if (child == w)
            return true;
        if (!child->isWidgetType())
            continue;
        const auto *beneath = static_cast<const QWidget *>(child);
        if (beneath->isWindow() || beneath->isHidden() || !beneath->geometry().intersects(box))
            continue;
        const auto *label = qobject_cast<const Label *>(beneath);
        if (!label || label->InkBox().translated(label->pos()).intersects(box))
            return false;
    }
    return true;
}

// With this attribute set, Qt need not paint the window under the field first, so the field must
// fill all its pixels itself. A translucent window brush therefore rules it out as well.
void FormWindow::UpdateOpaque(QWidget *field) const
{
    const bool opaque = ClearBeneath(field) && palette().brush(backgroundRole()).isOpaque();
    if (field->testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
        field->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void FormWindow::UpdateOpaqueFields() const
{
    for (QObject *child : children())
        if (auto *field = qobject_cast<TextField *>(child))
            UpdateOpaque(field);
}

// ClearBeneath looks only downwards, so a change can affect the control itself and fields stacked
// above it; those below are passed over.
void FormWindow::ControlChanged(QWidget *control)
{
    // Until the window is shown, showEvent works every field out at once.
    if (!m_fieldsKnown || control->parentWidget() != this)
        return;
    const QRect box = control->geometry();
    bool above = false;
    for (QObject *child : children()) {
        if (child == control) {
            above = true;
            if (auto *field = qobject_cast<TextField *>(child))
                UpdateOpaque(field);
            continue;
        }
        if (!above)
            continue;
        auto *field = qobject_cast<TextField *>(child);
        // A control that moved away leaves a field as it was, painted over the window by Qt.
        if (field && field->geometry().intersects(box))
            UpdateOpaque(field);
    }
}

void FormWindow::childEvent(QChildEvent *e)
{
    // The child may still be under construction here, when a cast to its final class would fail,
    // so only the filter is installed and ControlChanged tests the type later.
    if (e->added() && e->child()->isWidgetType())
        e->child()->installEventFilter(this);
    QWidget::childEvent(e);
}

bool FormWindow::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    // A new font can shift a label's ink without changing its geometry.
    case QEvent::FontChange:
    case QEvent::ZOrderChange:
        if (watched->isWidgetType())
            ControlChanged(static_cast<QWidget *>(watched));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void FormWindow::showEvent(QShowEvent *e)
{
    // The controls' own show events (and their first moves) came before this one.
    UpdateOpaqueFields();
    m_fieldsKnown = true;
    QWidget::showEvent(e);
}

void FormWindow::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Enter moves the focus on and Shift+Enter moves it back. The keypad's Enter carries
    // KeypadModifier, so that is let through; with Ctrl or Alt the key goes to QWidget.
    if (enter && !(e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        focusNextPrevChild(!(e->modifiers() & Qt::ShiftModifier));
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Undo)) {
        e->accept();
        emit Undo();
        return;
    }
    QWidget::keyPressEvent(e);
}

void FormWindow::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    emit MouseDown(static_cast<int>(e->button()));
}

// Qt sends this in place of the second press, and the base version that would call mousePressEvent
// is not used, so a double click emits MouseDown once, then DblClick for the left button.
void FormWindow::mouseDoubleClickEvent(QMouseEvent *e)
{
    e->accept();
    if (e->button() == Qt::LeftButton)
        emit DblClick();
}

} // namespace runtime
