// SPDX-License-Identifier: MIT
#pragma once

// The vocabulary both windows are written in, over Qt Widgets.
//
// A window is a fixed-size FormWindow whose controls are placed in twips (15 twips to one
// device-independent pixel; Qt does the high-DPI scaling). Controls of one kind under one
// name form a control array: a std::vector indexed from 0, whose elements the window connects
// to one handler that receives the index.
//
// Two rules the handlers rely on are kept here, in one place:
// - TextField::Change runs inside SetText, and only when the text differs. A person's edit
//   runs it too, inside the keystroke or paste; typing over a selection counts as an edit even
//   where it puts back the same text. QLineEdit::textChanged behaves exactly so; nothing else
//   emits Change.
// - OptionButton::Click runs only for a person's pick (mouse or keyboard). Writing Value runs
//   nothing, and writing false works even on the checked button of an exclusive group.
//
// Mouse presses never travel from a control to its parent: the window surface and the labels
// report MouseDown and DblClick only for presses on themselves.

#include "runtime/notation.h"
#include "runtime/numtext/numtext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>
#include <vector>

namespace runtime {

constexpr int TwipsPerPixel = 15;

// Twips to device-independent pixels, rounded to nearest.
constexpr int Px(int twips)
{
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                      : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

// A rectangle given as left, top, width, height in twips.
struct TwipRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

QRect ToPixels(TwipRect r);
QColor ToQColor(Colour c);
Colour FromQColor(const QColor &c);

// A font of the design: face name, size in points at 96 dpi, bold. The size becomes a pixel
// size, so text scales with the geometry whatever dpi the display reports.
struct FontSpec
{
    const char *face = "";
    double points = 9;
    bool bold = true;
    double letterSpacing = 0; // pixels added to each character; negative tightens a long caption
};
QFont MakeFont(const FontSpec &design);

// Maps the design's Windows faces to free faces of the same kind. Call once, before any
// window is built.
void InstallFontSubstitutions();

// Loads Qt's own Traditional Chinese texts (a field's context menu, for instance), where the
// system has them.
void InstallTranslations();

// The Fusion style with a plain light palette, so design colours look the same on every
// desktop theme.
void InstallStyle();

// The hand cursor of the pick buttons (a 32 x 32, 16-colour image).
const QCursor &HandCursor();

enum class Align { Left, Centre, Right };
Qt::Alignment ToQt(Align a);

class TextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit TextField(QWidget *parent);

    QString Text() const { return text(); }
    // A written text shows from its start, even where it is wider than the field (a long
    // average such as 28.3333333333333), unless the field is being typed into.
    void SetText(const QString &t);
    Colour BackColor() const;
    void SetBackColor(Colour c);
    Colour ForeColor() const;
    void SetForeColor(Colour c);

signals:
    void Change();
};

class OptionButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit OptionButton(QWidget *parent);

    QString Caption() const { return text(); }
    // The accessible name is the prefix followed by the caption, kept up to date.
    void SetCaption(const QString &c);
    void SetAccessiblePrefix(const QString &prefix);
    bool Value() const { return isChecked(); }
    void SetValue(bool v);
    Colour BackColor() const;
    void SetBackColor(Colour c);
    Colour ForeColor() const;
    void SetForeColor(Colour c);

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
    QString m_accessiblePrefix;
};

class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit CheckBox(QWidget *parent);

    // 1 when ticked, 0 otherwise.
    int Value() const { return isChecked() ? 1 : 0; }
    void SetValue(int v) { setChecked(v == 1); }
    void SetBackColor(Colour c);
};

// Editable text with a drop-down list; a typed text is never added to the list.
class ComboBox : public QComboBox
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
};

class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget *parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString &c) { setText(c); }
    // A label is transparent unless it gets a back colour.
    void SetBackColor(Colour c);
    void SetForeColor(Colour c);

signals:
    // 1 left, 2 right, 4 middle.
    void MouseDown(int button);
    void DblClick();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
};

// Groups the option buttons placed in it, inside an etched edge.
class Frame : public QWidget
{
    Q_OBJECT
public:
    explicit Frame(QWidget *parent);
    void SetBackColor(Colour c);

protected:
    void paintEvent(QPaintEvent *e) override;
};

// A push button filled with its own colour (a style's shading would wash it out), with a
// raised edge that sinks while pressed.
class CommandButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CommandButton(QWidget *parent);
    void SetBackColor(Colour c);

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *e) override;
};

// Lines and shapes are drawn on the window surface itself: a press on them is a press on
// the window.
struct LineSpec
{
    int x1, y1, x2, y2; // twips
    Colour colour;
    int width; // pixels
    bool dotted = false;
};

struct ShapeSpec
{
    TwipRect rect;
    Colour border;
    int borderWidth; // pixels
    bool rounded = false;
    bool filled = false;
    Colour fill{};
};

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

    void AddLine(const LineSpec &l) { m_lines.push_back(l); }
    void AddShape(const ShapeSpec &s) { m_shapes.push_back(s); }

signals:
    void MouseDown(int button);
    void DblClick();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    Colour m_back;
    std::vector<LineSpec> m_lines;
    std::vector<ShapeSpec> m_shapes;
};

// Places a control in twips with its font.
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
