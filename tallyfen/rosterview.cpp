// SPDX-License-Identifier: MIT
#include "tallyfen/rosterview.h"

#include "classbook/messages.h"
#include "runtime/controls.h"
#include "runtime/notation.h"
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
#include <QSortFilterProxyModel>
#include <QUndoStack>
#include <set>

namespace tallyfen {

using namespace classbook;
using runtime::Q;

namespace {

// The editor's student and column, for its messages.
constexpr const char *WhereProperty = "tallyfenWhere";

QString Count(qsizetype n)
{
    return QLocale(QLocale::English).toString(qlonglong(n));
}

} // namespace

RosterDelegate::RosterDelegate(RosterModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QWidget *RosterDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return editor;
    line->setMaxLength(MaxTextLength);
    const QString header = index.model()->headerData(index.column(), Qt::Horizontal).toString();
    line->setAccessibleName(header);
    if (const Student *s = m_model.file().student(index.data(RosterModel::IdRole).toLongLong()))
        line->setProperty(WhereProperty,
                          Q(design::CellWhere).arg(QString::number(s->seat), s->name, header));
    m_model.startTypingSession();
    auto *self = const_cast<RosterDelegate *>(this);
    connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
    return editor;
}

void RosterDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (line && line->text() == index.data(Qt::EditRole).toString())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}

bool RosterDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    auto *line = qobject_cast<QLineEdit *>(object);
    if (line && event->type() == QEvent::KeyPress) {
        // The editor holds at most MaxTextLength characters; what would not fit is refused
        // and said, never cut.
        const auto *press = static_cast<QKeyEvent *>(event);
        const QString where = line->property(WhereProperty).toString();
        const qsizetype kept = line->text().size() - line->selectedText().size();
        if (press->matches(QKeySequence::Paste)) {
            QString clip = QApplication::clipboard()->text();
            if (clip.endsWith(u'\n')) // a copied cell ends with its line break
                clip.chop(clip.endsWith(QLatin1String("\r\n")) ? 2 : 1);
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
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit enterPressed();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

RosterView::RosterView(RosterModel &model, QWidget *parent) : QTableView(parent), m_model(model)
{
    auto *delegate = new RosterDelegate(model, this);
    setItemDelegate(delegate);
    connect(delegate, &RosterDelegate::enterPressed, this, &RosterView::moveDown);
    connect(delegate, &RosterDelegate::refused, this, &RosterView::editFailed);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setAccessibleName(Q(design::RosterName));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
}

QModelIndex RosterView::sourceIndex(const QModelIndex &viewIndex) const
{
    if (auto *proxy = qobject_cast<QSortFilterProxyModel *>(model()))
        return proxy->mapToSource(viewIndex);
    return viewIndex;
}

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

void RosterView::keyPressEvent(QKeyEvent *event)
{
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
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        if (!m_model.isResult(sourceIndex(model()->index(row, column)).column()))
            continue;
        if (QAccessibleInterface *cell = cells->cellAt(row, column)) {
            QAccessibleEvent event(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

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

bool RosterView::pasteText(const QString &text, QString *error)
{
    const QModelIndex start = currentIndex();
    if (!start.isValid()) {
        *error = Say("choose the cell to paste into first", "請先選擇要貼上的儲存格");
        return false;
    }
    QStringList lines = text.split(u'\n');
    // A spreadsheet ends the copied block with a line break.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    Batch batch;
    int cells = 0, rows = 0, rowsLeft = 0, cellsLeft = 0;
    for (int r = 0; r < lines.size(); ++r) {
        QString line = lines[r];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const int row = start.row() + r;
        while (row >= model()->rowCount() && model()->canFetchMore({}))
            model()->fetchMore({});
        if (row >= model()->rowCount()) {
            rowsLeft = int(lines.size()) - r;
            break;
        }
        const QStringList values = line.split(u'\t');
        const int before = cells;
        for (int c = 0; c < values.size(); ++c) {
            const QModelIndex at = model()->index(row, start.column() + c);
            const QModelIndex source = sourceIndex(at);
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
        *error = Say("nothing to paste here: the cells are results or beyond the roster",
                     "這裡沒有可貼上的儲存格：都是計算結果或超出名單");
        return false;
    }
    const auto reporter = [this](const QString &m) { emit editFailed(m); };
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
        ++cells;
    }
    if (cells == 0) {
        *error = Say("nothing to empty here: the cells are results",
                     "這裡沒有可清除的儲存格：都是計算結果");
        return false;
    }
    if (batch.cells.empty())
        return true;
    const auto reporter = [this](const QString &m) { emit editFailed(m); };
    return PushBatch(m_model.undoStack(), m_model.file(), batch,
                     Q(design::StepClear).arg(batch.cells.size()), reporter, error);
}

} // namespace tallyfen
