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

    void AddLine(const Line &l) { m_lines.push_back(l); }
    void AddShape(const Shape &s) { m_shapes.push_back(s); }

signals:
    // 1 left, 2 right, 4 middle.
    void MouseDown(int button);
    void DblClick();
    // Ctrl+Z where the focused control had nothing of its own to undo.
    void Undo();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    Colour m_back;
    std::vector<Line> m_lines;
    std::vector<Shape> m_shapes;
};

} // namespace runtime
