// SPDX-License-Identifier: MIT
#pragma once

// The window a sheet is: a fixed client area in twips, filled with its back colour, with the
// design's lines and shapes drawn on its surface beneath the controls. A press on the bare
// surface (or on a line or shape) reports MouseDown with the button number and a left
// double-click DblClick; a press on a control never gets here (runtime/controls.h).
//
// Keys the focused control leaves alone come here. Enter (the main one or the keypad's)
// moves the focus to the next stop of the tab order, Shift+Enter to the one before, as Tab
// and Shift+Tab do; Ctrl+Z reports Undo.

#include "runtime/designvalues.h"

#include <QPainter>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <vector>

namespace runtime {

class FormWindow : public QWidget
{
    Q_OBJECT
public:
    // A window of fixed client size, with a close box but no minimise or maximise box.
    FormWindow(const QString &caption, int widthTwips, int heightTwips, Colour back);

    Colour BackColor() const { return m_back; }
    // Places the client area's top-left corner at a screen position in twips.
    void MoveClientTo(int leftTwips, int topTwips);
    void Minimise() { showMinimized(); }

    void AddLine(const Line &l);
    void AddShape(const Shape &s);

    // A text field with nothing but the surface beneath it paints its whole box itself
    // (Qt::WA_OpaquePaintEvent), so Qt repaints neither the surface nor the controls beneath it
    // when its text changes. Whether it may is worked out for every field once the window is
    // shown, and again for the fields above a control whenever that control moves, changes
    // size, font, visibility or stacking, or a label's caption changes: beneath a field may lie
    // the ink of a transparent label's caption (Label::InkBox) or any other control.
    void ControlChanged(QWidget *control);

    // Paints what the surface shows within area (in this window's coordinates): its back
    // colour, then the lines and shapes, exactly as the window's own paint does there. A
    // control that paints its whole box itself (TextField) paints this beneath it first.
    void PaintSurface(QPainter &p, const QRect &area) const;

signals:
    // 1 left, 2 right, 4 middle.
    void MouseDown(int button);
    void DblClick();
    // Ctrl+Z where the focused control had nothing of its own to undo.
    void Undo();

protected:
    void childEvent(QChildEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    // The lines and shapes within dirty (clipped to it when clip is set); with the back colour
    // beneath them, what the surface shows there.
    void PaintDecoration(QPainter &p, const QRegion &dirty, bool clip) const;
    // Whether anything but the surface lies beneath w, a child of this window.
    bool ClearBeneath(const QWidget *w) const;
    void UpdateOpaque(QWidget *field) const;
    void UpdateOpaqueFields() const;

    Colour m_back;
    bool m_fieldsKnown = false; // UpdateOpaqueFields has run since the window was first shown
    std::vector<Line> m_lines;
    std::vector<Shape> m_shapes;
    // The pixels each line or shape may touch, its antialiased edge included.
    std::vector<QRect> m_lineReach;
    std::vector<QRect> m_shapeReach;
};

} // namespace runtime
