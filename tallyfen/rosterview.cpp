// SPDX-License-Identifier: MIT
#include "tallyfen/rosterview.h"

#include "classbook/messages.h"
#include "runtime/controls.h"
#include "runtime/notation.h"
#include "tallyfen/commenteditor.h"
#include "tallyfen/design.h"
#include "tallyfen/edits.h"
#include "tallyfen/rostermodel.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QUndoStack>
#include <atomic>
#include <optional>
#include <set>

namespace tallyfen {

using namespace classbook;

namespace {

// Shows the roster as a table whose cells are painted and edited by delegates, with copies of the
// outer columns laid over it. A keystroke in a cell's editor goes to the model at once, and the
// editor is marked and retried while the model holds another text. Two extra table views share the
// model and the selection, and keep the identifying columns and the results in sight while the
// scores scroll; setModel creates them, and the layout code does nothing before that. Paste,
// clearing and ticking each gather a Batch and hand it to PushBatch with the undo stack. Indexes
// of the view may belong to a sort proxy, so they are mapped to the source before the roster model
// is asked about them.
bool IsComment(const QModelIndex &index)
{
    // The index may come from the proxy or from the roster itself, and column() counts in the
    // roster's own numbering. An invalid index, or one of another model, fails the second cast and
    // gives false.
    const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(index.model());
    const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
    const auto *model = qobject_cast<const RosterModel *>(source.model());
    return model && model->column(source.column()).role == ColumnRole::Comment;
}

// The editor's student and column, for its messages.
constexpr const char *WhereProperty = "tallyfenWhere";

// The fixed locale groups the digits the same way whatever the system's settings are: 12345
// becomes "12,345".
QString Count(qsizetype n)
{
    return QLocale(QLocale::English).toString(qlonglong(n));
}

} // namespace

namespace {

// One switch and one counter for the whole process, shared by the roster's delegate and those of
// the frozen columns.
std::atomic<bool> DirectCells{true};
std::atomic<quint64> DirectCellCount{0};

} // namespace

// Takes effect when cells are next painted; nothing is repainted from here.
void CellDelegate::SetDirect(bool direct)
{
    DirectCells = direct;
}

// A running total over all delegates. Nothing here resets it, so a caller that wants the cells of
// one repaint has to compare two readings.
quint64 CellDelegate::DirectCount()
{
    return DirectCellCount;
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // paintDirectly refuses before it touches the painter, so after a false the style still draws
    // the whole cell from an unchanged state. Keep new refusals ahead of its painter->save().
    if (DirectCells && paintDirectly(painter, opt)) {
        ++DirectCellCount;
        return;
    }
    // An option without a widget, as when painting outside a view, falls back to the application's
    // style.
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

// The style's item of a view, taken step by step: the background of the whole cell, then the
// text in the cell less the focus frame's margins, placed as the style places it (the line's
// height aligned in the cell, its own alignment within the line), elided to the width with the
// style's elide mode where it is wider, in the text colour of the cell's state.
bool CellDelegate::paintDirectly(QPainter *painter, const QStyleOptionViewItem &opt) const
{
    // What the direct way does not draw or measure: a check box, an icon, wrapped text. A cell
    // with one of these goes to the style.
    constexpr QStyleOptionViewItem::ViewItemFeatures Other =
        QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
        QStyleOptionViewItem::WrapText;
    // The other cases left to the style: the focus frame, a cell under an open editor, a selection
    // that does not fill the cell, right-to-left layout, and a decoration above or below the text.
    if ((opt.features & Other) || (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) ||
        !opt.showDecorationSelected || opt.direction != Qt::LeftToRight ||
        (opt.decorationPosition != QStyleOptionViewItem::Left &&
         opt.decorationPosition != QStyleOptionViewItem::Right) ||
        opt.text.contains(QChar(0x9c))) // the separator of a text's elided variants
        return false;
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // With a focus frame metric of 2 the margin is 3 on each side, so a cell 100 pixels wide
    // leaves 94 for its text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    // Stays empty for a cell without text, which then gets its background only.
    std::optional<QTextLayout> layout;
    QPointF position;
    if (!opt.text.isEmpty()) {
        layout.emplace(opt.text, opt.font);
        layout->setTextOption(textOption);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
        // With manual wrapping a line ends only at a break the text carries itself, so a valid
        // second line means text of several lines, which is left to the style.
        const bool more = layout->createLine().isValid();
        layout->endLayout();
        if (more)
            return false;
        // Only the top of this rectangle is used. The line is already as wide as textRect and
        // aligns itself within it, so taking the left edge from here too would shift the text
        // twice. Text 16 high, centred in a cell of 24, starts 4 below the cell's top.
        const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                                 layout->boundingRect().size().toSize(), textRect);
        position = QPointF(textRect.x(), placed.top());
        // The position found above is kept for the elided text. The emplace below destroys the
        // first layout, and `line` with it, so neither may be used after that.
        if (line.naturalTextWidth() > textRect.width()) {
            const QString elided =
                QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width());
            layout.emplace(elided, opt.font);
            layout->setTextOption(textOption);
            layout->beginLayout();
            qreal height = 0;
            for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine()) {
                l.setLineWidth(textRect.width());
                l.setPosition(QPointF(0, height));
                height += l.height();
            }
            layout->endLayout();
        }
    }

    painter->save();
    // An existing clip is narrowed, not replaced: setting the cell's rectangle alone would let a
    // partial repaint draw outside the region it was given.
    if (painter->hasClipping())
        painter->setClipRegion(painter->clipRegion() & opt.rect);
    else
        painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (layout) {
        // Disabled wins over the window's state; an enabled cell takes the inactive colours when
        // its window is not the active one.
        QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        layout->draw(painter, position);
    }
    painter->restore();
    return true;
}

// Keeps the model's last failure message, so that commitAndMark, which clears it before each
// write, can put the reason into the editor's tooltip.
RosterDelegate::RosterDelegate(RosterModel &model, QObject *parent)
    : CellDelegate(parent), m_model(model)
{
    connect(&model, &RosterModel::editFailed, this,
            [this](const QString &message) { m_lastError = message; });
}

namespace {

// The editor's state is kept on the editor itself, so it goes away with the widget and static
// functions can read it. The index is stored as a persistent one, which follows its row when the
// roster is sorted again.
const char *const UnsavedProperty = "tallyfenUnsaved";
const char *const IndexProperty = "tallyfenIndex";

} // namespace

// A null editor and one that was never marked both give false, since a property that is not set
// converts to false.
bool RosterDelegate::IsUnsaved(const QWidget *editor)
{
    return editor && editor->property(UnsavedProperty).toBool();
}

// Gives an invalid index for a null editor, for a widget without the property, and when the row
// has been removed since the editor opened.
QModelIndex RosterDelegate::EditorIndex(const QWidget *editor)
{
    return editor ? QModelIndex(editor->property(IndexProperty).value<QPersistentModelIndex>())
                  : QModelIndex();
}

// Writes the editor's text, then reads the cell back: a difference means that the write failed,
// and the editor is marked and tried again on a timer. Only line editors are handled. For a
// comment editor this returns at once, so it never counts as unsaved.
void RosterDelegate::commitAndMark(QWidget *editor) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    auto *self = const_cast<RosterDelegate *>(this);
    // Cleared first, so the tooltip shows the reason of this attempt and not of an earlier one.
    self->m_lastError.clear();
    emit self->commitData(line);
    // Read after the commit, which may have moved the row. If the typed text is "85" and the cell
    // still gives "8", it is unsaved; an index that is no longer valid counts as nothing left to
    // save.
    const QPersistentModelIndex at = line->property(IndexProperty).value<QPersistentModelIndex>();
    const bool unsaved = at.isValid() && at.data(Qt::EditRole).toString() != line->text();
    auto *retry = line->findChild<QTimer *>(QStringLiteral("unsavedRetry"));
    if (unsaved) {
        const QString tip = Q(design::SaveFailedMark).arg(m_lastError);
        line->setProperty(UnsavedProperty, true);
        runtime::SetRoleColour(line, QPalette::Base, design::UnsavedBack);
        line->setToolTip(tip);
        if (line->isVisible())
            QToolTip::showText(line->mapToGlobal(QPoint(0, line->height())), tip, line);
        // One timer for each editor, found again by its object name. As the editor's child it dies
        // with it, so the captured pointer does not outlive the widget.
        if (!retry) {
            retry = new QTimer(line);
            retry->setObjectName(QStringLiteral("unsavedRetry"));
            retry->setInterval(design::UnsavedRetryMs);
            connect(retry, &QTimer::timeout, self, [self, line] { self->commitAndMark(line); });
        }
        // Starting a running timer begins its interval anew, so the retry waits for a pause in the
        // typing. It then repeats until a write succeeds and the branch below stops it.
        retry->start();
    } else if (line->property(UnsavedProperty).toBool()) {
        line->setProperty(UnsavedProperty, false);
        // An empty palette drops the marking colour and lets the editor inherit its colours again.
        line->setPalette(QPalette());
        line->setToolTip(QString());
        QToolTip::hideText();
        if (retry)
            retry->stop();
    }
}

// Opens a typing session in the model with each comment or line editor, which Escape in
// eventFilter later takes back through revertTyping. The session starts before the signals that
// write the text are connected.
QWidget *RosterDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    if (IsComment(index)) {
        // A comment may run over several lines: Shift+Enter starts a new one, Enter commits.
        QPlainTextEdit *text = NewCommentEditor(parent, index);
        text->setProperty(IndexProperty, QVariant::fromValue(QPersistentModelIndex(index)));
        m_model.startTypingSession();
        auto *self = const_cast<RosterDelegate *>(this);
        // Written at each change, like a line editor's text, but a text over the limit is not sent
        // from here, so the cell is left with the last one that fitted.
        connect(text, &QPlainTextEdit::textChanged, self, [self, text] {
            if (text->toPlainText().size() <= MaxTextLength)
                emit self->commitData(text);
        });
        return text;
    }
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    // The length limit, the property for messages and the write at each keystroke apply to line
    // editors only; another kind of editor is passed on as Qt made it.
    if (!line)
        return editor;
    line->setMaxLength(MaxTextLength);
    const QString header = index.model()->headerData(index.column(), Qt::Horizontal).toString();
    line->setAccessibleName(header);
    // Worked out once, when the editor opens; eventFilter puts it in front of its refusals.
    // Without a student the property stays unset and the message has no such prefix.
    if (const Student *s = m_model.file().student(index.data(RosterModel::IdRole).toLongLong()))
        line->setProperty(WhereProperty,
                          Q(design::CellWhere).arg(QString::number(s->seat), s->name, header));
    m_model.startTypingSession();
    line->setProperty(IndexProperty, QVariant::fromValue(QPersistentModelIndex(index)));
    // textEdited comes from the user's typing only. With textChanged, the text that setEditorData
    // fills in would be written straight back to the model.
    connect(line, &QLineEdit::textEdited, this, [this, line] { commitAndMark(line); });
    return editor;
}

// The view calls this again when the data under an open editor changes, which the editor's own
// commits cause. An equal text is left alone, since setting it again would move the text cursor,
// and an unsaved one is kept, since the model's old value would replace what was typed.
void RosterDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *text = qobject_cast<QPlainTextEdit *>(editor)) {
        SetCommentText(text, index);
        return;
    }
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (line && (line->text() == index.data(Qt::EditRole).toString() || IsUnsaved(line)))
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}

// The default placement runs first; for a comment editor PlaceCommentEditor then has the last
// word.
void RosterDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (qobject_cast<QPlainTextEdit *>(editor))
        PlaceCommentEditor(editor, option);
}

// Returning true swallows the event. The checks run in a fixed order: first what would not fit is
// refused, then come Escape, the comment's new line and Enter; what is left goes to Qt's own
// handling.
bool RosterDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    // An editor whose text is not written stays open when the focus leaves it (a message, a
    // dialog): closing it would drop the text.
    if (editor && event->type() == QEvent::FocusOut && IsUnsaved(editor))
        return false;
    auto *line = qobject_cast<QLineEdit *>(object);
    if (line && event->type() == QEvent::KeyPress) {
        // The editor holds at most MaxTextLength characters; what would not fit is refused
        // and said, never cut.
        const auto *press = static_cast<QKeyEvent *>(event);
        const QString where = line->property(WhereProperty).toString();
        // A selection is replaced by what is typed or pasted, so it does not count: 20 characters
        // with 5 selected keep 15.
        const qsizetype kept = line->text().size() - line->selectedText().size();
        if (press->matches(QKeySequence::Paste)) {
            QString clip = QApplication::clipboard()->text();
            if (clip.endsWith(u'\n')) // a copied cell ends with its line break
                clip.chop(clip.endsWith(QLatin1String("\r\n")) ? 2 : 1);
            // Counted after the line break is taken off, so a copied "85" followed by CR and LF
            // has length 2.
            const qsizetype pasted = clip.size();
            if (kept + pasted > MaxTextLength) {
                emit refused(where +
                             Q(design::PasteTooLong).arg(Count(pasted)).arg(Count(MaxTextLength)));
                return true;
            }
        } else if (!press->text().isEmpty() && press->text().front().isPrint() &&
                   kept >= MaxTextLength) {
            emit refused(where + Q(design::TypedTooLong).arg(Count(MaxTextLength)));
            return true;
        }
    }
    if (editor && event->type() == QEvent::KeyPress) {
        const auto *press = static_cast<QKeyEvent *>(event);
        const int key = press->key();
        // Escape takes the cell back to what it held before this visit; the undo stack keeps
        // no step of what was typed.
        if (key == Qt::Key_Escape && press->modifiers() == Qt::NoModifier) {
            // revertTyping is given an index of the roster model, so a proxy's index is mapped
            // first. The cell is restored before the editor closes, and no commit is sent on this
            // path.
            const QModelIndex at = EditorIndex(editor);
            const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(at.model());
            m_model.revertTyping(proxy ? proxy->mapToSource(at) : at);
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            return true;
        }
        // Asked before the Enter test below: in the other order Shift+Enter would close the
        // comment instead of starting a line.
        if (CommentNewLine(object, event))
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commitAndMark(editor);
            if (IsUnsaved(editor))
                return true; // the text stays where the teacher typed it
            // The editor is closed first; enterPressed then makes the view move its cursor to the
            // cell below.
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit enterPressed();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// Sets up editing, selection and headers. The frozen columns need the header's sections, so they
// wait for setModel.
RosterView::RosterView(RosterModel &model, QWidget *parent) : QTableView(parent), m_model(model)
{
    auto *delegate = new RosterDelegate(model, this);
    setItemDelegate(delegate);
    connect(delegate, &RosterDelegate::enterPressed, this, &RosterView::moveDown);
    // The delegate's refusals leave by the same signal as failed pastes and clearings, so a
    // listener needs only editFailed.
    connect(delegate, &RosterDelegate::refused, this, &RosterView::editFailed);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setAccessibleName(Q(design::RosterName));
    // One fixed height for all rows: a font 16 pixels high gives 24. setModel copies it to the
    // frozen views, whose rows have to line up with these.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Stops the user from dragging columns; setModel can still move the comment column from code.
    horizontalHeader()->setSectionsMovable(false);
}

// The frozen views are child widgets, but they are deleted here, while this object is still whole.
// Once m_frozen[0] is null, layOutFrozen and scrollTo skip the frozen part if a signal reaches
// them during the teardown.
RosterView::~RosterView()
{
    for (QTableView *&frozen : m_frozen) {
        delete frozen;
        frozen = nullptr;
    }
}

// Columns of the view are passed in as the roster model's own, here and in frozenRightColumn, so a
// proxy between them must keep the columns' number and order. A number out of range gives false.
bool RosterView::frozenLeftColumn(int column) const
{
    if (column < 0 || column >= m_model.columnCount())
        return false;
    const ColumnRole role = m_model.column(column).role;
    return role == ColumnRole::Seat || role == ColumnRole::Number || role == ColumnRole::Name;
}

bool RosterView::frozenRightColumn(int column) const
{
    return column >= 0 && column < m_model.columnCount() && m_model.isResult(column);
}

// Side 0 is the left, any other the right. The widths are the roster's own, so left columns of 40,
// 60 and 100 give 200.
int RosterView::frozenWidth(int side) const
{
    int width = 0;
    for (int c = 0; c < m_model.columnCount(); ++c)
        if (side == 0 ? frozenLeftColumn(c) : frozenRightColumn(c))
            width += columnWidth(c);
    return width;
}

void RosterView::setModel(QAbstractItemModel *model)
{
    // The base comes first: the header's sections and the selection model used below exist only
    // once it has taken the model.
    QTableView::setModel(model);
    setHorizontalScrollMode(ScrollPerPixel);
    // The comment is shown before the results, which stay the roster's last columns: frozen at
    // the right while the scores scroll, in their own place at the end.
    int comment = -1, firstResult = -1;
    for (int c = 0; c < m_model.columnCount(); ++c) {
        if (m_model.column(c).role == ColumnRole::Comment)
            comment = c;
        else if (firstResult < 0 && m_model.isResult(c))
            firstResult = c;
    }
    // Only the place on the screen changes, the column numbers stay. With the comment as column 6
    // and the first result as column 4, the order shown becomes 0 to 3, 6, 4, 5. A comment already
    // ahead of the results is not moved.
    if (comment >= 0 && firstResult >= 0 && comment > firstResult)
        horizontalHeader()->moveSection(horizontalHeader()->visualIndex(comment),
                                        horizontalHeader()->visualIndex(firstResult));
    for (int side = 0; side < 2; ++side) {
        // A second call replaces the views of the first; Qt drops the connections of a deleted
        // view.
        delete m_frozen[side];
        auto *frozen = new QTableView(this);
        m_frozen[side] = frozen;
        // Opaque, so the roster does not paint the cells it covers: its header and cells fill
        // it whole.
        frozen->setAutoFillBackground(true);
        frozen->setAccessibleName(Q(side == 0 ? design::FrozenLeftName : design::FrozenRightName));
        frozen->setItemDelegate(new CellDelegate(frozen));
        // Its headers as they are shown, before the model: its hidden row header is then never
        // measured, and its column header measured once, with the sort indicator it shows.
        frozen->verticalHeader()->hide();
        frozen->horizontalHeader()->setSortIndicatorShown(true);
        frozen->setModel(model);
        // Replaces the selection model the view made for itself, so selecting in a frozen column
        // selects in the roster and both draw the same cells as selected.
        frozen->setSelectionModel(selectionModel());
        frozen->setFocusPolicy(Qt::NoFocus);
        frozen->setEditTriggers(NoEditTriggers);
        frozen->setSelectionBehavior(selectionBehavior());
        frozen->setSelectionMode(selectionMode());
        frozen->setWordWrap(false);
        frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen->setVerticalScrollMode(verticalScrollMode());
        frozen->setFrameShape(QFrame::NoFrame);
        frozen->horizontalHeader()->setSectionsMovable(false);
        frozen->horizontalHeader()->setSectionsClickable(true);
        frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->sizeHint().height());
        // Each copy holds the whole model and hides what is not its side's, so column numbers mean
        // the same in all three views.
        for (int c = 0; c < model->columnCount(); ++c)
            frozen->setColumnHidden(c, side == 0 ? !frozenLeftColumn(c) : !frozenRightColumn(c));
        // A click on a frozen header sorts as the roster's own header does.
        connect(frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
            // A click on the column already sorted ascending turns the order; any other click
            // sorts ascending. The sorting goes through the roster, whose changed indicator is
            // then passed on to both frozen headers.
            const QHeaderView *h = horizontalHeader();
            const bool again =
                h->sortIndicatorSection() == c && h->sortIndicatorOrder() == Qt::AscendingOrder;
            sortByColumn(c, again ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
        connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, frozen->horizontalHeader(),
                &QHeaderView::setSortIndicator);
        connect(horizontalHeader(), &QHeaderView::sectionResized, frozen,
                [this, frozen](int c, int, int size) {
                    frozen->setColumnWidth(c, size);
                    layOutFrozen();
                });
        // Both ways: a wheel over a frozen column scrolls the roster.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen->verticalScrollBar(),
                &QScrollBar::setValue);
        // The two connections do not chase each other: a scroll bar given the value it already has
        // emits nothing.
        connect(frozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
                &QScrollBar::setValue);
        // A click there puts the roster's cursor on the cell, the keys stay with the roster.
        connect(frozen, &QAbstractItemView::pressed, this, [this] { setFocus(); });
    }
    // Whether a side is shown depends on the scroll value and on its maximum, so a change of
    // either lays the frozen views out again.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &RosterView::layOutFrozen);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &RosterView::layOutFrozen);
    layOutFrozen();
}

// Places the two frozen views over the edges of the roster and decides which are shown. The early
// return covers resizes and updates that arrive before setModel has made them.
void RosterView::layOutFrozen()
{
    if (!m_frozen[0])
        return;
    const int left = frozenWidth(0), right = frozenWidth(1);
    // In the view's coordinates, measured from the header's top so that the copies cover the
    // header too. QRect's bottom and right are inclusive, hence the + 1: a viewport from y 24, 300
    // high, has its bottom at 323, and with the header at 0 the height is 324.
    const QRect port = viewport()->geometry();
    const int top = horizontalHeader()->geometry().top();
    const int height = port.bottom() - top + 1;
    // Where the frozen columns would leave no room between them, nothing is frozen.
    const bool room = left + right + design::ScoreColumnWidth <= port.width();
    const int value = horizontalScrollBar()->value();
    m_frozen[0]->setGeometry(port.left(), top, left, height);
    m_frozen[1]->setGeometry(port.right() + 1 - right, top, right, height);
    // At the far left the real columns are in their place and the left copy would only cover them;
    // the same holds for the right copy at the end of the scroll range.
    m_frozen[0]->setVisible(room && value > 0);
    m_frozen[1]->setVisible(room && value < horizontalScrollBar()->maximum());
    for (QTableView *frozen : m_frozen) {
        // The header's height may have changed since the views were made, and a vertical offset
        // left behind would show other students' rows beside the scores.
        frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
        frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    }
}

void RosterView::updateGeometries()
{
    // The base sets the viewport's margins and the scroll range, which layOutFrozen reads, so it
    // has to run first.
    QTableView::updateGeometries();
    layOutFrozen();
}

void RosterView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    layOutFrozen();
}

// The base only brings the cell into the viewport, where a frozen view may still cover it; the
// rest shifts it clear of both.
void RosterView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || !m_frozen[0])
        return;
    QScrollBar *bar = horizontalScrollBar();
    const int column = index.column();
    if (frozenLeftColumn(column)) {
        // Its own place, where an editor opened on it is in sight.
        bar->setValue(0);
        return;
    }
    // Results stay in sight in the copy at the right, so no further scrolling is needed for them.
    if (frozenRightColumn(column))
        return;
    const int left = frozenWidth(0), right = frozenWidth(1);
    // The same measure as in layOutFrozen: without room nothing is frozen, so nothing covers the
    // cell.
    if (left + right + design::ScoreColumnWidth > viewport()->width())
        return;
    const int x = columnViewportPosition(column);
    const int width = columnWidth(column);
    // With 200 frozen at the left, a cell at x 150 scrolls back by 50. With a viewport of 800 and
    // 120 frozen at the right, a cell from 650 to 710 passes the free edge at 680 and scrolls on
    // by 30.
    if (x < left)
        bar->setValue(bar->value() - (left - x));
    else if (x + width > viewport()->width() - right)
        bar->setValue(bar->value() + (x + width - (viewport()->width() - right)));
}

// Without a proxy the index is returned as it is; an invalid index stays invalid, which callers
// test for.
QModelIndex RosterView::sourceIndex(const QModelIndex &viewIndex) const
{
    if (auto *proxy = qobject_cast<QSortFilterProxyModel *>(model()))
        return proxy->mapToSource(viewIndex);
    return viewIndex;
}

// Rows may be loaded in portions, so on the last loaded row more are fetched before the next is
// looked up. On the roster's last row the index below is invalid and the cursor stays.
void RosterView::moveDown()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    if (current.row() + 1 >= model()->rowCount() && model()->canFetchMore({}))
        model()->fetchMore({});
    const QModelIndex below = model()->index(current.row() + 1, current.column());
    if (below.isValid())
        setCurrentIndex(below);
}

bool RosterView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Speaks up only when the user tries to open a cell that could otherwise be edited. Calls with
    // other triggers, and cells that are not editable anyway, go to the base without a message.
    if (!m_model.file().writable() && index.isValid() &&
        (trigger & (DoubleClicked | EditKeyPressed | AnyKeyPressed)) &&
        (index.flags() & Qt::ItemIsEditable)) {
        emit editFailed(m_model.file().readOnlyRefusal());
        return false;
    }
    return QTableView::edit(index, trigger, event);
}

void RosterView::keyPressEvent(QKeyEvent *event)
{
    // While an editor is open these keys are not taken as commands on the selection; they go to
    // the base class.
    if (state() != EditingState) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            moveDown();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            QString error;
            if (!pasteText(QApplication::clipboard()->text(), &error))
                emit editFailed(error);
            return;
        }
        // Space acts on the block only when several cells are selected and at least one has a
        // tick. A single cell goes on to the base's handling of the key.
        const QModelIndexList chosen = selectionModel()->selectedIndexes();
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
            chosen.size() > 1 &&
            std::any_of(chosen.begin(), chosen.end(), [&](const QModelIndex &i) {
                return m_model.tickOf(sourceIndex(i).column()) >= 0;
            })) {
            QString error;
            if (!toggleTicks(&error))
                emit editFailed(error);
            return;
        }
        if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
            QString error;
            if (!clearCells(&error))
                emit editFailed(error);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// After the base has updated the view, tells screen readers about the current row only. Without a
// current cell the row is -1, which lies before any changed row, so nothing is sent.
void RosterView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                             const QList<int> &roles)
{
    QTableView::dataChanged(topLeft, bottomRight, roles);
    const int row = currentIndex().row();
    if (!QAccessible::isActive() || row < topLeft.row() || row > bottomRight.row())
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
    if (!cells)
        return;
    // Every changed cell of the row, typed or computed, says its new text; a result also its
    // description (不及格 marked or taken away), so a reader that keeps them is never stale.
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        QAccessibleInterface *cell = cells->cellAt(row, column);
        if (!cell)
            continue;
        QAccessibleEvent name(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        // The accessible table counts in the view's rows and columns, while isResult wants the
        // roster model's column, hence the mapping.
        if (m_model.isResult(sourceIndex(model()->index(row, column)).column())) {
            QAccessibleEvent description(cell, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&description);
        }
    }
}

// Gives each student once, in the order of the rows on the screen, whatever order the cells were
// selected in: cells in rows 3, 1 and 3 give the students of rows 1 and 3. Without a selection the
// current cell's student is taken.
std::vector<StudentId> RosterView::selectedStudents() const
{
    std::vector<StudentId> ids;
    std::set<StudentId> seen;
    QModelIndexList rows = selectionModel()->selectedIndexes();
    if (rows.isEmpty() && currentIndex().isValid())
        rows << currentIndex();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &i : rows) {
        const StudentId id = i.data(RosterModel::IdRole).toLongLong();
        if (seen.insert(id).second)
            ids.push_back(id);
    }
    return ids;
}

// Lays tab-separated lines over the roster from the current cell on. The changes are only
// collected while the text is checked, so a refusal halfway leaves the roster as it was. On false,
// *error holds the reason, so the pointer must not be null.
bool RosterView::pasteText(const QString &text, QString *error)
{
    const QModelIndex start = currentIndex();
    if (!start.isValid()) {
        *error = classbook::translate("tallyfen", "choose the cell to paste into first");
        return false;
    }
    QStringList lines = text.split(u'\n');
    // A spreadsheet ends the copied block with a line break.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    Batch batch;
    // cells counts the places that take a value, rows the lines with at least one of them;
    // rowsLeft and cellsLeft count what finds no place and feed the message at the end.
    int cells = 0, rows = 0, rowsLeft = 0, cellsLeft = 0;
    for (int r = 0; r < lines.size(); ++r) {
        QString line = lines[r];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const int row = start.row() + r;
        // Fetches until the target row is loaded or the model has no more, so a long block is not
        // cut off at the rows loaded so far.
        while (row >= model()->rowCount() && model()->canFetchMore({}))
            model()->fetchMore({});
        if (row >= model()->rowCount()) {
            // This line and all after it: ten lines pasted at row 7 of a roster with rows 0 to 9
            // fill three rows and leave 7.
            rowsLeft = int(lines.size()) - r;
            break;
        }
        const QStringList values = line.split(u'\t');
        const int before = cells;
        for (int c = 0; c < values.size(); ++c) {
            const QModelIndex at = model()->index(row, start.column() + c);
            const QModelIndex source = sourceIndex(at);
            // A column past the last one gives an invalid index and is left out just as a result
            // is.
            if (!source.isValid() || m_model.isResult(source.column())) {
                // Nothing is lost without a word: a left-out cell that holds text is counted.
                cellsLeft += values[c].isEmpty() ? 0 : 1;
                continue;
            }
            const StudentId id = m_model.idAt(source.row());
            const int column = m_model.fileColumn(source.column());
            const Student &student = *m_model.file().student(id);
            // A text too long for a cell refuses the whole block: cut, it would be lost.
            if (values[c].size() > MaxTextLength) {
                *error = Q(design::CellWhere)
                             .arg(QString::number(student.seat), student.name,
                                  m_model.column(source.column()).header) +
                         Q(design::PasteTooLong).arg(Count(values[c].size()), Count(MaxTextLength));
                return false;
            }
            // A cell holds one line, as a field of the sheet does.
            const QString value = runtime::OneLineText(values[c]);
            // Checked on the converted text, which is the one that would be stored. One bad
            // character refuses the whole block, and the message names the student and the column.
            if (const qsizetype bad = ForbiddenInCellAt(value); bad >= 0) {
                *error = Q(design::CellWhere)
                             .arg(QString::number(student.seat), student.name,
                                  m_model.column(source.column()).header) +
                         classbook::translate(
                             "tallyfen",
                             "the pasted text holds %1, which no name or score has; nothing was "
                             "pasted")
                             .arg(ForbiddenCharacterName(value, bad));
                return false;
            }
            // A cell that already holds the value adds no change but is still counted below, so
            // pasting the same block twice does not end as "nothing to paste".
            if (CellText(student, column) != value)
                batch.cells.push_back({id, column, value});
            // A score pasted into a quick sheet's homework cell counts, as a typed one does.
            if (const int tick = m_model.tickOf(source.column());
                tick >= 0 && !student.ticks[tick] && !value.trimmed().isEmpty())
                batch.cells.push_back(
                    {id, TickColumn(m_model.file().shape(), tick), QStringLiteral("1")});
            ++cells;
        }
        rows += cells > before ? 1 : 0;
    }
    if (cells == 0) {
        *error = classbook::translate(
            "tallyfen", "nothing to paste here: the cells are results or beyond the roster");
        return false;
    }
    const auto reporter = [this](const QString &m) { emit editFailed(m); };
    // The whole block is handed over as a single batch with one step name. What was left out is
    // reported only after the batch has gone through.
    if (!PushBatch(m_model.undoStack(), m_model.file(), batch, Q(design::StepPaste).arg(cells),
                   reporter, error))
        return false;
    if (rowsLeft > 0 || cellsLeft > 0) {
        QString message = Q(design::PasteDone).arg(Count(rows));
        if (rowsLeft > 0)
            message += Q(design::PasteRowsLeft).arg(Count(rowsLeft));
        if (cellsLeft > 0)
            message += Q(design::PasteCellsLeft).arg(Count(cellsLeft));
        emit said(message);
    }
    return true;
}

// Ticks the whole block unless every box in it is ticked already, in which case it unticks it.
// This needs two passes, as the direction is known only once all boxes have been seen.
bool RosterView::toggleTicks(QString *error)
{
    std::vector<std::pair<StudentId, int>> boxes; // (student, tick)
    bool allTicked = true;
    for (const QModelIndex &at : selectionModel()->selectedIndexes()) {
        const QModelIndex source = sourceIndex(at);
        const int tick = source.isValid() ? m_model.tickOf(source.column()) : -1;
        if (tick < 0)
            continue;
        const StudentId id = m_model.idAt(source.row());
        boxes.emplace_back(id, tick);
        allTicked = allTicked && m_model.file().student(id)->ticks[tick];
    }
    Batch batch;
    // Only boxes that differ from the goal are written. Ticks of 1, 0, 1 make allTicked false, so
    // just the middle one gets "1"; 1, 1, 1 make it true and all three get "0".
    for (const auto &[id, tick] : boxes)
        if (m_model.file().student(id)->ticks[tick] == allTicked)
            batch.cells.push_back({id, TickColumn(m_model.file().shape(), tick),
                                   allTicked ? QStringLiteral("0") : QStringLiteral("1")});
    const auto reporter = [this](const QString &m) { emit editFailed(m); };
    return PushBatch(
        m_model.undoStack(), m_model.file(), batch,
        Q(allTicked ? design::StepUntickBlock : design::StepTickBlock).arg(batch.cells.size()),
        reporter, error);
}

// Empties the selected cells, or the current one without a selection, and passes over results. It
// fails only if no cell could be emptied or the batch is refused.
bool RosterView::clearCells(QString *error)
{
    QModelIndexList chosen = selectionModel()->selectedIndexes();
    if (chosen.isEmpty() && currentIndex().isValid())
        chosen << currentIndex();
    Batch batch;
    int cells = 0;
    for (const QModelIndex &at : std::as_const(chosen)) {
        const QModelIndex source = sourceIndex(at);
        if (!source.isValid() || m_model.isResult(source.column()))
            continue;
        const StudentId id = m_model.idAt(source.row());
        const int column = m_model.fileColumn(source.column());
        if (!CellText(*m_model.file().student(id), column).isEmpty())
            batch.cells.push_back({id, column, QString()});
        // Counted even if the cell is empty already: this separates a selection of results only,
        // which is an error, from one with nothing left to empty.
        ++cells;
    }
    if (cells == 0) {
        *error = classbook::translate("tallyfen", "nothing to empty here: the cells are results");
        return false;
    }
    // All the cells were empty already: that is a success, and no step goes onto the undo stack.
    if (batch.cells.empty())
        return true;
    const auto reporter = [this](const QString &m) { emit editFailed(m); };
    return PushBatch(m_model.undoStack(), m_model.file(), batch,
                     Q(design::StepClear).arg(batch.cells.size()), reporter, error);
}

} // namespace tallyfen
