// SPDX-License-Identifier: MIT
#include "runtime/controls.h"

#include "runtime/application.h"

#include <QFontDatabase>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <qdrawutil.h>

namespace runtime {

QRect ToPixels(TwipRect r)
{
    return QRect(Px(r.left), Px(r.top), Px(r.width), Px(r.height));
}

QColor ToQColor(Colour c)
{
    return QColor(c.red, c.green, c.blue);
}

Colour FromQColor(const QColor &c)
{
    return ColourFromRgb(c.red(), c.green(), c.blue());
}

namespace {

// The face itself when installed, else its first installed substitute. A font naming an
// installed family is found at once; one naming a missing face makes Qt ask fontconfig for a
// sorted fallback list for each size and script. Each answer costs fontconfig a substitution
// pass, so each face is looked up once.
QString InstalledFamily(const QString &face)
{
    static QHash<QString, QString> found;
    if (const auto it = found.constFind(face); it != found.constEnd())
        return *it;
    QString family = face;
    if (!QFontDatabase::hasFamily(face)) {
        for (const QString &s : QFont::substitutes(face)) {
            if (QFontDatabase::hasFamily(s)) {
                family = s;
                break;
            }
        }
    }
    found.insert(face, family);
    return family;
}

} // namespace

QFont MakeFont(const DesignFont &design)
{
    QFont f(InstalledFamily(QString::fromUtf8(design.face)));
    // Points at 96 dpi: the design sizes are whole pixels there (15.75 pt is 21 px).
    f.setPixelSize(static_cast<int>(std::lround(design.points * 96.0 / 72.0)));
    f.setBold(design.bold);
    if (design.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, design.letterSpacing);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

Qt::Alignment ToQt(Align a)
{
    switch (a) {
    case Align::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Centre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

Colour RoleColour(const QWidget *w, QPalette::ColorRole role)
{
    return FromQColor(w->palette().color(role));
}

void SetRoleColour(QWidget *w, QPalette::ColorRole role, Colour c)
{
    const QColor colour = ToQColor(c);
    // Setting a colour the widget already has changes nothing, but setPalette would still
    // resolve the whole palette against the parent's first; a pick rewrites eleven colours
    // of which at most two change.
    const QPalette &current = w->palette();
    bool same = true;
    for (const QPalette::ColorGroup g :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QBrush &b = current.brush(g, role);
        same = same && current.isBrushSet(g, role) && b.style() == Qt::SolidPattern &&
               b.color() == colour && b.transform().isIdentity();
    }
    if (same)
        return;
    QPalette p = current;
    p.setColor(QPalette::All, role, colour);
    w->setPalette(p);
}

TextField::TextField(QWidget *parent) : Control(parent)
{
    setAlignment(Qt::AlignCenter);
    setTextMargins(0, 0, 0, 0);
    // textChanged comes inside setText, for a different text only, and inside every edit.
    connect(this, &QLineEdit::textChanged, this, &TextField::Change);
}

void TextField::SetText(const QString &t)
{
    if (t == text())
        return; // an equal text changes nothing and runs no Change
    setText(t);
    // The cursor, which setText leaves at the end, decides what is in view; a field being
    // typed into keeps it where the typing goes on.
    if (!hasFocus())
        setCursorPosition(0);
}

OptionButton::OptionButton(QWidget *parent) : Control(parent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    setCursor(HandCursor());
    // clicked is a person's pick only (mouse, Space, or an arrow key moving the pick);
    // setChecked never emits it.
    connect(this, &QAbstractButton::clicked, this, &OptionButton::Click);
}

void OptionButton::SetCaption(const QString &c)
{
    setText(c);
    if (!m_accessiblePrefix.isEmpty())
        setAccessibleName(m_accessiblePrefix + c);
}

void OptionButton::SetAccessiblePrefix(const QString &prefix)
{
    m_accessiblePrefix = prefix;
    setAccessibleName(prefix + text());
}

void OptionButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !hitButton(e->position().toPoint())) {
        e->ignore();
        return;
    }
    setDown(true);
    e->accept();
}

void OptionButton::mouseMoveEvent(QMouseEvent *e)
{
    if (!(e->buttons() & Qt::LeftButton)) {
        e->ignore();
        return;
    }
    // Dragging off the button lets go of it, as with any button.
    setDown(hitButton(e->position().toPoint()));
    e->accept();
}

void OptionButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !isDown()) {
        e->ignore();
        return;
    }
    setDown(false);
    e->accept();
    if (hitButton(e->position().toPoint()))
        click();
}

void OptionButton::SetValue(bool v)
{
    if (v == isChecked())
        return;
    if (v) {
        setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its checked button; step out of it briefly.
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(true);
}

CheckBox::CheckBox(QWidget *parent) : Control(parent)
{
    // A check box fills with the Button role unless told otherwise.
    setBackgroundRole(QPalette::Window);
}

ComboBox::ComboBox(QWidget *parent) : Control(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completion would fill a typed "5" out to the first item starting with it.
    setCompleter(nullptr);
}

void ComboBox::SetAccessibleName(const QString &name)
{
    setAccessibleName(name);
    lineEdit()->setAccessibleName(name);
}

void ComboBox::SetPrompt(const QString &prompt)
{
    setCurrentIndex(-1);
    setEditText(prompt);
}

Label::Label(QWidget *parent) : Control(parent) {}

void Label::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    emit MouseDown(static_cast<int>(e->button()));
}

Frame::Frame(QWidget *parent) : Control(parent)
{
    setAutoFillBackground(true);
}

void Frame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    qDrawShadeRect(&p, rect(), palette(), true, 1, 0);
}

CommandButton::CommandButton(QWidget *parent) : Control(parent)
{
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, &CommandButton::Click);
}

void CommandButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));
    const bool down = isDown();
    const QColor light = down ? QColor(0x80, 0x80, 0x80) : QColor(0xFF, 0xFF, 0xFF);
    const QColor dark = down ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x40, 0x40, 0x40);
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    QRect textRect = r.adjusted(2, 2, -2, -2);
    if (down)
        textRect.translate(1, 1);
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        QPen focus(QColor(0, 0, 0), 1, Qt::DotLine);
        p.setPen(focus);
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
}

void Place(QWidget *w, TwipRect r)
{
    w->setGeometry(ToPixels(r));
}

void GrowToFitCaption(Label *l)
{
    const int ink = QFontMetrics(l->font()).tightBoundingRect(l->text()).height() + 2;
    if (ink <= l->height())
        return;
    const QRect r = l->geometry();
    l->setGeometry(r.x(), r.y() - (ink - r.height()) / 2, r.width(), ink);
}

void SetTabOrder(const std::vector<QWidget *> &order)
{
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace runtime
