// SPDX-License-Identifier: MIT
#include "runtime/controls.h"

#include "runtime/application.h"
#include "runtime/window.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHash>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <qdrawutil.h>
#include <utility>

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

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
           c == QChar(0x2028) || c == QChar(0x2029);
}

bool IsCellBreak(QChar c)
{
    return c == u'\t' || IsLineBreak(c);
}

bool HasCellBreak(const QString &text)
{
    return std::any_of(text.begin(), text.end(), IsCellBreak);
}

// The last guard of a one-line text: whatever tab or line break an edit brings in some other
// way than a paste becomes a blank.
class NoCellBreaks : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int & /*pos*/) const override
    {
        if (HasCellBreak(input))
            std::replace_if(input.begin(), input.end(), IsCellBreak, QChar(u' '));
        return Acceptable;
    }
};

QString ClipboardText(QClipboard::Mode mode = QClipboard::Clipboard)
{
    return QGuiApplication::clipboard()->text(mode);
}

} // namespace

QString OneLineText(QString text)
{
    if (HasCellBreak(text))
        std::replace_if(text.begin(), text.end(), IsCellBreak, QChar(u' '));
    text.truncate(MaxTextLength);
    return text;
}

QStringList PastedCells(const QString &text)
{
    qsizetype end = text.size();
    // A copied block ends with a line break (CR LF from some spreadsheets).
    if (text.endsWith(QLatin1String("\r\n")))
        end -= 2;
    else if (end > 0 && IsLineBreak(text[end - 1]))
        end -= 1;
    QStringList cells;
    qsizetype start = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (!IsCellBreak(text[i]))
            continue;
        cells << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < end && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    cells << text.mid(start, end - start);
    return cells;
}

LineEdit::LineEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(MaxTextLength);
    setValidator(new NoCellBreaks(this));
}

void LineEdit::PasteCells(const QString &text)
{
    if (isReadOnly())
        return;
    const QStringList cells = PastedCells(text);
    // The first cell is a paste like any other: over the selection, or at the caret.
    if (!cells.front().isEmpty() || hasSelectedText())
        insert(cells.front());
    LineEdit *next = m_nextCell;
    for (qsizetype i = 1; i < cells.size() && next; ++i, next = next->m_nextCell) {
        // Typed over the whole text, so the cell's Change runs as a person's edit does.
        next->selectAll();
        next->insert(cells[i]);
        if (!next->hasFocus())
            next->setCursorPosition(0);
    }
}

namespace {

// Whether a key may be bound to a command such as Paste or Undo: every binding holds Ctrl, Alt
// or Meta, or a key that types no character. Looking a key up in the bindings costs more
// than the rest of a keystroke's handling, so typed characters skip it.
bool MayBeCommand(const QKeyEvent *e)
{
    return (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) ||
           e->key() >= Qt::Key_Escape;
}

} // namespace

bool LineEdit::event(QEvent *e)
{
    // Before each key press Qt asks the focused field whether it keeps the key from the
    // shortcuts. QLineEdit compares the key with the bindings of every editing command first;
    // a key that types a character is none of them, and QLineEdit keeps it, unless read-only,
    // when it comes unmodified or with Shift or the keypad's modifier alone.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (!MayBeCommand(k)) {
            const Qt::KeyboardModifiers m = k->modifiers();
            if (!isReadOnly() &&
                (m == Qt::NoModifier || m == Qt::ShiftModifier || m == Qt::KeypadModifier))
                k->accept();
            return QWidget::event(e);
        }
    }
    return QLineEdit::event(e);
}

void LineEdit::keyPressEvent(QKeyEvent *e)
{
    if (!MayBeCommand(e)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
        PasteCells(ClipboardText());
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Undo) && !isUndoAvailable()) {
        e->ignore(); // on to the window
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void LineEdit::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu *menu = createStandardContextMenu();
    // The menu's paste action, known by its text before the shortcut (newer Qt names it too).
    const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction *a : menu->actions()) {
        if (a->objectName() != QLatin1String("edit-paste") &&
            a->text().section(u'\t', 0, 0) != pasteText)
            continue;
        a->disconnect(this);
        connect(a, &QAction::triggered, this, [this] { PasteCells(ClipboardText()); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void LineEdit::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        !isReadOnly()) {
        deselect();
        PasteCells(ClipboardText(QClipboard::Selection));
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void LineEdit::dropEvent(QDropEvent *e)
{
    const QString text = e->mimeData()->hasText() ? e->mimeData()->text() : QString();
    if (isReadOnly() || !HasCellBreak(text)) {
        QLineEdit::dropEvent(e);
        return;
    }
    setCursorPosition(cursorPositionAt(e->position().toPoint()));
    PasteCells(text);
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

TextField::TextField(QWidget *parent) : Control(parent)
{
    setAlignment(Qt::AlignCenter);
    setTextMargins(0, 0, 0, 0);
    connect(this, &QLineEdit::textChanged, this, &TextField::UpdateCut);
    // textChanged comes inside setText, for a different text only, and inside every edit.
    connect(this, &QLineEdit::textChanged, this, &TextField::Change);
}

void TextField::SetText(const QString &t)
{
    // An equal text changes nothing and runs no Change.
    if (t != text())
        setText(t);
    // The cursor, which setText leaves at the end, decides what is in view; a field being
    // typed into keeps it where the typing goes on. A cursor already at the start, with
    // nothing selected, is where setCursorPosition would leave it.
    if (!hasFocus() && (cursorPosition() != 0 || hasSelectedText()))
        setCursorPosition(0);
}

QRect TextField::TextArea() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, this)
        .marginsRemoved(textMargins());
}

QRect TextField::TextRoom() const
{
    // A line edit lays its text out two pixels clear of either side of its text area, and
    // shows what scrolls into those two pixels.
    return TextArea().adjusted(2, 0, -2, 0);
}

bool TextField::WiderThanRoom(const QString &t)
{
    if (m_roomFor != size()) {
        m_roomFor = size();
        m_roomWidth = TextRoom().width();
    }
    const QFontMetrics fm = fontMetrics();
    // Every write measures its text, so the common text is measured character by character
    // from the font's advances, without shaping: digits, signs, letters of Western scripts.
    // Those have no kerning that could make a text narrower than its characters' sum.
    if (std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x0300; })) {
        int width = 0;
        for (QChar c : t) {
            width += fm.horizontalAdvance(c);
            if (width > m_roomWidth)
                return true;
        }
        return false;
    }
    return fm.horizontalAdvance(t) > m_roomWidth;
}

void TextField::UpdateCut()
{
    const QString t = text();
    m_cut = !t.isEmpty() && WiderThanRoom(t);
    if (m_cut || m_described) {
        setAccessibleDescription(m_cut ? t : QString());
        m_described = m_cut;
    }
}

void TextField::UpdateRoom()
{
    m_roomFor = QSize();
    UpdateCut();
}

bool TextField::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::ToolTip:
        if (m_cut) {
            // The whole text, as plain text in lines short enough for any screen.
            constexpr qsizetype line = 60;
            const QString t = text();
            QStringList lines;
            for (qsizetype i = 0; i < t.size(); i += line)
                lines << t.mid(i, line).toHtmlEscaped();
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(),
                               QStringLiteral("<p style=\"white-space:pre\">%1</p>")
                                   .arg(lines.join(QStringLiteral("<br>"))),
                               this, rect());
            return true;
        }
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange: {
        const bool handled = Control::event(e);
        UpdateRoom();
        return handled;
    }
    default:
        break;
    }
    return Control::event(e);
}

void TextField::focusInEvent(QFocusEvent *e)
{
    m_enteredByClick = e->reason() == Qt::MouseFocusReason;
    Control::focusInEvent(e);
}

void TextField::focusOutEvent(QFocusEvent *e)
{
    m_enteredByClick = false;
    Control::focusOutEvent(e);
    // Leaving for another control shows the text from its start again; a switch to another
    // window or a context menu keeps the caret where the typing goes on.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        setCursorPosition(0);
}

void TextField::mousePressEvent(QMouseEvent *e)
{
    // The focus comes in before the press that brought it is handled here.
    const bool entering = std::exchange(m_enteredByClick, false);
    Control::mousePressEvent(e);
    m_selectedByPress = entering && e->button() == Qt::LeftButton;
    if (m_selectedByPress) {
        selectAll();
        m_pressAt = e->position().toPoint();
    }
}

void TextField::mouseMoveEvent(QMouseEvent *e)
{
    // A hand that shakes a little during the click keeps the whole text selected.
    if (m_selectedByPress && (e->position().toPoint() - m_pressAt).manhattanLength() <
                                 QApplication::startDragDistance()) {
        e->accept();
        return;
    }
    m_selectedByPress = false;
    Control::mouseMoveEvent(e);
}

void TextField::resizeEvent(QResizeEvent *e)
{
    Control::resizeEvent(e);
    UpdateRoom();
}

void TextField::PaintBeneath(QPainter &p, const QRect &area) const
{
    // Nothing but the window's surface lies beneath (FormWindow::UpdateOpaqueFields).
    const auto *window = qobject_cast<const FormWindow *>(parentWidget());
    if (!window)
        return;
    p.save();
    p.translate(-pos());
    window->PaintSurface(p, area.translated(pos()));
    p.restore();
}

void TextField::PaintBeneathPanel(QPainter &p, const QRect &rect) const
{
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        PaintBeneath(p, rect);
}

void TextField::paintEvent(QPaintEvent *e)
{
    if (testAttribute(Qt::WA_OpaquePaintEvent) && !qobject_cast<const FrameCache *>(style())) {
        QPainter p(this);
        PaintBeneath(p, e->rect());
    }
    Control::paintEvent(e);
    if (!m_cut)
        return;
    // Which edges cut the text into view: those with text beyond them. The caret decides
    // where the view lies; without the focus it is at the start.
    const QRect room = TextRoom();
    const int y = room.center().y();
    const bool left = cursorPositionAt(QPoint(room.left() + 1, y)) > 0;
    const bool right = cursorPositionAt(QPoint(room.right() - 1, y)) < text().size() || !left;
    const QString mark = QStringLiteral("\u2026");
    const QRect area = TextArea();
    const int width = fontMetrics().horizontalAdvance(mark) + 4;
    QPainter p(this);
    p.setPen(palette().color(QPalette::Text));
    for (const bool atRight : {false, true}) {
        if (atRight ? !right : !left)
            continue;
        const QRect r(atRight ? area.right() + 1 - width : area.left(), area.top(), width,
                      area.height());
        p.fillRect(r, palette().color(QPalette::Base));
        p.drawText(r, Qt::AlignCenter, mark);
    }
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
    m_caption = c;
    // "&&" shows one "&" and makes no Alt shortcut.
    setText(QString(c).replace(u'&', QLatin1String("&&")));
    if (!m_accessiblePrefix.isEmpty())
        setAccessibleName(m_accessiblePrefix + c);
}

void OptionButton::SetAccessiblePrefix(const QString &prefix)
{
    m_accessiblePrefix = prefix;
    setAccessibleName(prefix + m_caption);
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
    // Tab enters a group at the button that last had the focus, which Qt marks by giving it
    // alone the tab focus; a group with nothing selected is entered at its first button.
    const QList<OptionButton *> group =
        parentWidget()->findChildren<OptionButton *>(Qt::FindDirectChildrenOnly);
    if (std::any_of(group.begin(), group.end(), [](const OptionButton *b) { return b->Value(); }))
        return;
    for (OptionButton *b : group) {
        const int policy =
            b == group.front() ? b->focusPolicy() | Qt::TabFocus : b->focusPolicy() & ~Qt::TabFocus;
        b->setFocusPolicy(static_cast<Qt::FocusPolicy>(policy));
    }
}

CheckBox::CheckBox(QWidget *parent) : Control(parent)
{
    // A check box fills with the Button role unless told otherwise.
    setBackgroundRole(QPalette::Window);
    connect(this, &QAbstractButton::toggled, this, &CheckBox::Click);
}

ComboBox::ComboBox(QWidget *parent) : Control(parent)
{
    setEditable(true);
    setLineEdit(new LineEdit(this));
    setInsertPolicy(QComboBox::NoInsert);
    // Completion would fill a typed "5" out to the first item starting with it.
    setCompleter(nullptr);
    // The edit part's text is the box's text, whether typed or set by a pick from the list.
    connect(this, &QComboBox::editTextChanged, this, &ComboBox::Change);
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

Label::Label(QWidget *parent) : Control(parent)
{
    // A caption may hold what a teacher typed: a weight such as "<s>20</s>%" is shown as
    // typed, never read as markup (an image tag would load a file, nested tables take time
    // that doubles with each level).
    setTextFormat(Qt::PlainText);
}

void Label::SetCaption(const QString &c)
{
    setText(c);
    // Its ink may now reach under a field, or clear of it.
    if (auto *window = qobject_cast<FormWindow *>(parentWidget()))
        window->ControlChanged(this);
}

QRect Label::InkBox() const
{
    const QString t = text();
    if (t.isEmpty() && !autoFillBackground() && pixmap().isNull())
        return {};
    // The plain one-line caption of a frameless label without indent, margin or buddy, laid out
    // as QLabel lays it out; anything else may reach anywhere in the box.
    const bool plain = !autoFillBackground() && textFormat() == Qt::PlainText && !wordWrap() &&
                       frameWidth() == 0 && indent() <= 0 && margin() == 0 && !buddy() &&
                       pixmap().isNull() && layoutDirection() == Qt::LeftToRight &&
                       !t.isRightToLeft() &&
                       std::none_of(t.begin(), t.end(), [](QChar c) { return IsCellBreak(c); });
    if (!plain)
        return rect();
    const QRect box = contentsRect();
    const int align = static_cast<int>(alignment());
    if (m_inkKnown && m_inkText == t && m_inkRect == box && m_inkAlign == align &&
        m_inkFont == font())
        return m_ink;
    const QFontMetrics fm = fontMetrics();
    // The laid-out line, then the glyphs' ink from its start, two pixels wider each side for
    // the antialiased edge.
    const QRect line = fm.boundingRect(box, align | Qt::TextForceLeftToRight, t);
    const QRect ink = fm.tightBoundingRect(t);
    m_ink = QRect(line.left() + ink.left() - 2, box.top(), ink.width() + 4, box.height()) & rect();
    m_inkText = t;
    m_inkRect = box;
    m_inkAlign = align;
    m_inkFont = font();
    m_inkKnown = true;
    return m_ink;
}

void Label::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    emit MouseDown(static_cast<int>(e->button()));
}

Frame::Frame(QWidget *parent) : Control(parent)
{
    setAutoFillBackground(true);
}

bool Frame::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip && childAt(static_cast<QHelpEvent *>(e)->pos())) {
        // Over a button in the frame: the button has no tooltip, and the frame's is not its.
        QToolTip::hideText();
        e->accept();
        return true;
    }
    return Control::event(e);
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

void CommandButton::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && !(e->modifiers() & ~Qt::KeypadModifier)) {
        click();
        e->accept();
        return;
    }
    Control::keyPressEvent(e);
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
