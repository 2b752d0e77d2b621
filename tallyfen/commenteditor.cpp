// SPDX-License-Identifier: MIT
#include "tallyfen/commenteditor.h"

#include "classbook/classfile.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace tallyfen {
namespace {

constexpr const char *FilledProperty = "tallyfenCommentFilled";

} // namespace

QPlainTextEdit *NewCommentEditor(QWidget *parent, const QModelIndex &index)
{
    auto *text = new QPlainTextEdit(parent);
    text->setTabChangesFocus(true);
    text->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    // What goes beyond the cell's length (a paste) is cut at its end; the cut comes back as
    // one more change, so a commit made on each change sees the text that fits.
    QObject::connect(text, &QPlainTextEdit::textChanged, text, [text] {
        const qsizetype over = text->toPlainText().size() - classbook::MaxTextLength;
        if (over <= 0)
            return;
        QTextCursor end = text->textCursor();
        end.movePosition(QTextCursor::End);
        end.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(over));
        end.removeSelectedText();
    });
    return text;
}

void SetCommentText(QPlainTextEdit *editor, const QModelIndex &index)
{
    if (editor->toPlainText() != index.data(Qt::EditRole).toString())
        editor->setPlainText(index.data(Qt::EditRole).toString());
    // Filled the first time, the text is selected: the key that opened the editor replaces
    // it, as in every other cell.
    if (!editor->property(FilledProperty).toBool()) {
        editor->setProperty(FilledProperty, true);
        editor->selectAll();
    }
}

void PlaceCommentEditor(QWidget *editor, const QStyleOptionViewItem &option)
{
    editor->setGeometry(option.rect.adjusted(0, 0, 0, 3 * option.rect.height()));
}

bool CommentNewLine(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QPlainTextEdit *>(object);
    if (!editor || event->type() != QEvent::KeyPress)
        return false;
    const auto *press = static_cast<QKeyEvent *>(event);
    if ((press->key() != Qt::Key_Return && press->key() != Qt::Key_Enter) ||
        !(press->modifiers() & Qt::ShiftModifier))
        return false;
    editor->insertPlainText(QStringLiteral("\n"));
    return true;
}

CommentDelegate::CommentDelegate(std::function<bool(const QModelIndex &)> isComment,
                                 QObject *parent)
    : QStyledItemDelegate(parent), m_isComment(std::move(isComment))
{
}

QWidget *CommentDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    if (m_isComment(index))
        return NewCommentEditor(parent, index);
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void CommentDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *text = qobject_cast<QPlainTextEdit *>(editor))
        SetCommentText(text, index);
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void CommentDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (qobject_cast<QPlainTextEdit *>(editor))
        PlaceCommentEditor(editor, option);
}

bool CommentDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (CommentNewLine(object, event))
        return true;
    // Enter ends a comment's cell, as it ends every other; the text editor would take it.
    auto *text = qobject_cast<QPlainTextEdit *>(object);
    if (text && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit commitData(text);
            emit closeEditor(text, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace tallyfen
