// SPDX-License-Identifier: MIT
#pragma once

// The controls both windows are built from, over Qt Widgets, and the conversions from the
// design's values (runtime/designvalues.h) to Qt's.
//
// Controls are placed in twips (15 twips to one device-independent pixel; Qt does the high-DPI
// scaling). Controls of one kind under one name form a control array: a std::vector indexed
// from 0, whose elements the window connects to one handler that receives the index.
//
// Two rules the handlers rely on are kept here, in one place:
// - TextField::Change runs inside SetText, and only when the text differs. A person's edit
//   runs it too, inside the keystroke or paste; typing over a selection counts as an edit even
//   where it puts back the same text. QLineEdit::textChanged behaves exactly so; nothing else
//   emits Change.
// - OptionButton::Click runs only for a person's pick (mouse or keyboard). Writing Value runs
//   nothing, and writing false works even on the checked button of an exclusive group.
//
// Mouse presses never travel from a control to its parent: the labels report MouseDown only
// for presses on themselves. Keys a control leaves alone do travel on to the window
// (runtime/window.h): Enter, and Ctrl+Z where a field has nothing of its own to undo.
//
// What a teacher typed is shown as typed: labels show plain text, never markup, and a pick
// button's "&" is a character, not the mark of an Alt shortcut.

#include "runtime/designvalues.h"
#include "runtime/framecache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace runtime {

QRect ToPixels(TwipRect r);
QColor ToQColor(Colour c);
Colour FromQColor(const QColor &c);
QFont MakeFont(const DesignFont &design);
Qt::Alignment ToQt(Align a);

// A widget's colour in one palette role, in every colour group.
Colour RoleColour(const QWidget *w, QPalette::ColorRole role);
void SetRoleColour(QWidget *w, QPalette::ColorRole role, Colour c);

// What every control shares. A mouse press on it never travels on to its parent: Qt hands a
// press that a widget ignores to the parent, and labels, frames and buttons ignore a right
// press, so without this a right press on a pick button would reach the window and reset the
// sheet. Its back and fore colours are the palette roles Back and Fore; a control whose back
// role is Window fills its background once it has a back colour of its own.
template <class Widget, QPalette::ColorRole Back = QPalette::Window,
          QPalette::ColorRole Fore = QPalette::WindowText>
class Control : public Widget
{
public:
    explicit Control(QWidget *parent) : Widget(parent)
    {
        this->setAttribute(Qt::WA_NoMousePropagation);
    }

    Colour BackColor() const { return RoleColour(this, Back); }
    void SetBackColor(Colour c)
    {
        if constexpr (Back == QPalette::Window)
            this->setAutoFillBackground(true);
        SetRoleColour(this, Back, c);
    }
    Colour ForeColor() const { return RoleColour(this, Fore); }
    void SetForeColor(Colour c) { SetRoleColour(this, Fore, c); }
};

// `text` as a one-line field holds it: each tab or line break a blank, at most MaxTextLength
// characters. What a program stores for a field to show is best stored this way.
QString OneLineText(QString text);

// The one-line text both a text field and a combo box's edit part are. It holds at most
// MaxTextLength characters and never a tab or a line break.
//
// A pasted text (Ctrl+V, Shift+Insert, the context menu, the middle button, a drop) is a block
// of cells, as a spreadsheet copies a row or a column: split at tabs and line breaks, after
// dropping the one line break that ends a copied block. The first cell is pasted here as any
// paste is; each next one goes over the whole text of the next cell of the chain
// (SetNextCell), as if typed there; cells beyond the end of the chain are dropped. Any other
// way a tab or line break comes in (an input method's text) turns it into a blank.
//
// Ctrl+Z undoes the edits of this control; when there are none it is left to the window.
class LineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEdit(QWidget *parent);

    void SetNextCell(LineEdit *next) { m_nextCell = next; }
    // Pastes a text here as cells, as Ctrl+V does with the clipboard's text.
    void PasteCells(const QString &text);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    LineEdit *m_nextCell = nullptr;
};

// The cells of a pasted text (see LineEdit).
QStringList PastedCells(const QString &text);

// Chains the fields in turn, so that a block pasted into one fills the ones after it.
template <class Field> void ChainCells(const std::vector<Field *> &fields)
{
    for (std::size_t i = 1; i < fields.size(); ++i)
        fields[i - 1]->SetNextCell(fields[i]);
}

// A text field shows what counts:
// - Without the focus it shows its text from the start: after the teacher leaves it, and
//   after any write, even of an equal text.
// - A text wider than the field shows a cut mark at each edge where it is cut, and its whole
//   text is its tooltip and its accessible description.
// - A click that brings the focus into the field selects its whole text, as Tab does, so
//   typing replaces it; a second click places the caret.
class TextField : public Control<LineEdit, QPalette::Base, QPalette::Text>,
                  public PaintsBeneathPanel
{
    Q_OBJECT
public:
    explicit TextField(QWidget *parent);

    QString Text() const { return text(); }
    void SetText(const QString &t);
    // Whether the text is wider than the room the field gives it.
    bool IsCut() const { return m_cut; }

    void PaintBeneathPanel(QPainter &p, const QRect &rect) const override;

signals:
    void Change();

protected:
    bool event(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // Where nothing but a FormWindow's surface lies beneath it, a field paints every pixel of
    // its box itself, the surface beneath its rounded corners first, so that a change of its
    // text repaints the field alone (FormWindow::UpdateOpaqueFields). Under FrameCache the
    // surface is painted with the panel's painter (PaintBeneathPanel), else with one of its own.
    void PaintBeneath(QPainter &p, const QRect &area) const;
    QRect TextArea() const;
    QRect TextRoom() const;
    bool WiderThanRoom(const QString &t);
    void UpdateCut();
    // After a change of size, font or style.
    void UpdateRoom();

    QSize m_roomFor;     // the size of the field m_roomWidth was measured for
    int m_roomWidth = 0; // of TextRoom
    bool m_cut = false;
    bool m_described = false;       // the accessible description holds the text
    bool m_enteredByClick = false;  // the focus came in by a mouse press not yet handled
    bool m_selectedByPress = false; // that press selected the text; small moves keep it
    QPoint m_pressAt;
};

class OptionButton : public Control<QRadioButton>
{
    Q_OBJECT
public:
    explicit OptionButton(QWidget *parent);

    QString Caption() const { return m_caption; }
    // The accessible name is the prefix followed by the caption, kept up to date.
    void SetCaption(const QString &c);
    void SetAccessiblePrefix(const QString &prefix);
    bool Value() const { return isChecked(); }
    // Writing false to the last selected button of its frame also makes Tab enter the frame
    // at its first button again, not at the button that last had the focus.
    void SetValue(bool v);

signals:
    void Click();

protected:
    // The whole coloured box takes the click, not only the indicator and caption.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    // A mouse pick as Qt's own, but without its two synchronous repaints (on the press and
    // before the click): the button repaints once, with the rest of the window, after the
    // pick has run.
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QString m_caption;
    QString m_accessiblePrefix;
};

class CheckBox : public Control<QCheckBox>
{
    Q_OBJECT
public:
    explicit CheckBox(QWidget *parent);

    // 1 when ticked, 0 otherwise.
    int Value() const { return isChecked() ? 1 : 0; }
    void SetValue(int v) { setChecked(v == 1); }

signals:
    // A change of Value, ticked or unticked.
    void Click();
};

// Editable text with a drop-down list; a typed text is never added to the list.
class ComboBox : public Control<QComboBox>
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent);

    QString Text() const { return currentText(); }
    void SetText(const QString &t) { setEditText(t); }
    // Shows a text in the edit part with no item of the list selected.
    void SetPrompt(const QString &prompt);
    // Names the box and its edit part: on Linux a combo box reports its text as its name, so
    // a screen reader finds the name on the edit part that has the focus.
    void SetAccessibleName(const QString &name);

signals:
    // A change of Text, typed or picked from the list.
    void Change();
};

// A label is transparent unless it gets a back colour.
class Label : public Control<QLabel>
{
    Q_OBJECT
public:
    explicit Label(QWidget *parent);

    QString Caption() const { return text(); }
    // Shown as plain text, whatever it holds. A label's caption changes only through here.
    void SetCaption(const QString &c);
    // Where its paint can change a pixel, in its own coordinates: the ink of its caption, or
    // the whole box when it fills its background or lays its text out in a way not followed
    // here.
    QRect InkBox() const;

signals:
    // 1 left, 2 right, 4 middle.
    void MouseDown(int button);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    // A double-click is no second press (Qt's default handles it as one).
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }

private:
    // What InkBox was last worked out from, and its answer.
    mutable QString m_inkText;
    mutable QFont m_inkFont;
    mutable QRect m_inkRect;
    mutable int m_inkAlign = 0;
    mutable QRect m_ink;
    mutable bool m_inkKnown = false;
};

// Groups the option buttons placed in it, inside an etched edge.
class Frame : public Control<QWidget>
{
    Q_OBJECT
public:
    explicit Frame(QWidget *parent);

protected:
    // Its tooltip shows over its own surface only, not over the buttons in it.
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
};

// A push button filled with its own colour (a style's shading would wash it out), with a
// raised edge that sinks while pressed. Enter presses it, as Space does.
class CommandButton : public Control<QPushButton, QPalette::Button, QPalette::ButtonText>
{
    Q_OBJECT
public:
    explicit CommandButton(QWidget *parent);

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
};

// Places a control in twips.
void Place(QWidget *w, TwipRect r);

// Builds a control of kind W in its parent, placed in twips, with its font and design name.
template <class W> W *Make(QWidget *parent, TwipRect at, const QFont &font, const QString &name)
{
    auto *w = new W(parent);
    Place(w, at);
    w->setFont(font);
    w->setObjectName(name);
    return w;
}

// The design name of element i of a control array: "Text1_3".
inline QString ArrayName(const char *array, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(i);
}

// Grows a transparent label's box about its centre until its caption's ink fits, where the
// design box is shorter than the face's glyphs; the box itself is never seen.
void GrowToFitCaption(Label *l);

// Chains the focus order through the widgets in turn.
void SetTabOrder(const std::vector<QWidget *> &order);

} // namespace runtime
