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
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QTextCursor>
#include <QUndoStack>
#include <set>

namespace tallyfen {

using namespace classbook;
using runtime::Q;

namespace {

bool IsComment(const QModelIndex &index)
{
    const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(index.model());
    const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
    const auto *model = qobject_cast<const RosterModel *>(source.model());
    return model && model->column(source.column()).role == ColumnRole::Comment;
}

} // namespace

RosterDelegate::RosterDelegate(RosterModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QWidget *RosterDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    if (IsComment(index)) {
        // A comment may run over several lines: Shift+Enter starts a new one, Enter commits.
        auto *text = new QPlainTextEdit(parent);
        text->setTabChangesFocus(true);
        text->setAccessibleName(
            index.model()->headerData(index.column(), Qt::Horizontal).toString());
        m_model.startTypingSession();
        auto *self = const_cast<RosterDelegate *>(this);
        connect(text, &QPlainTextEdit::textChanged, self, [self, text] {
            if (text->toPlainText().size() > MaxTextLength) {
                QTextCursor end = text->textCursor();
                end.movePosition(QTextCursor::End);
                end.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor,
                                 int(text->toPlainText().size()) - MaxTextLength);
                end.removeSelectedText();
                return;
            }
            emit self->commitData(text);
        });
        return text;
    }
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return editor;
    line->setMaxLength(MaxTextLength);
    line->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    m_model.startTypingSession();
    auto *self = const_cast<RosterDelegate *>(this);
    connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
    return editor;
}

void RosterDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *text = qobject_cast<QPlainTextEdit *>(editor)) {
        if (text->toPlainText() != index.data(Qt::EditRole).toString())
            text->setPlainText(index.data(Qt::EditRole).toString());
        return;
    }
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (line && line->text() == index.data(Qt::EditRole).toString())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}

void RosterDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (qobject_cast<QPlainTextEdit *>(editor))
        editor->setGeometry(option.rect.adjusted(0, 0, 0, 3 * option.rect.height()));
}

bool RosterDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const auto *press = static_cast<QKeyEvent *>(event);
        const int key = press->key();
        // In a comment, Shift+Enter is a new line; the editor itself makes it.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            qobject_cast<QPlainTextEdit *>(editor) && (press->modifiers() & Qt::ShiftModifier)) {
            static_cast<QPlainTextEdit *>(editor)->insertPlainText(QStringLiteral("\n"));
            return true;
        }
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
    int cells = 0;
    for (int r = 0; r < lines.size(); ++r) {
        QString line = lines[r];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const int row = start.row() + r;
        while (row >= model()->rowCount() && model()->canFetchMore({}))
            model()->fetchMore({});
        const QStringList values = line.split(u'\t');
        for (int c = 0; c < values.size(); ++c) {
            const QModelIndex at = model()->index(row, start.column() + c);
            const QModelIndex source = sourceIndex(at);
            if (!source.isValid() || m_model.isResult(source.column())) {
                continue;
            }
            const StudentId id = m_model.idAt(source.row());
            const int column = m_model.fileColumn(source.column());
            // A cell holds one line, as a field of the sheet does.
            const QString value = runtime::OneLineText(values[c]);
            if (CellText(*m_model.file().student(id), column) != value)
                batch.cells.push_back({id, column, value});
            ++cells;
        }
    }
    if (cells == 0) {
        *error = Say("nothing to paste here: the cells are results or beyond the roster",
                     "這裡沒有可貼上的儲存格：都是計算結果或超出名單");
        return false;
    }
    const auto reporter = [this](const QString &m) { emit editFailed(m); };
    return PushBatch(m_model.undoStack(), m_model.file(), batch, Q(design::StepPaste).arg(cells),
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
