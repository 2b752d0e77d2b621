// SPDX-License-Identifier: MIT
#pragma once

// The editor of a comment cell (導師評語), the same in every class window: a comment may run
// over several lines, so Shift+Enter starts a new line and Enter ends the cell; Tab moves on.
// It holds at most MaxTextLength characters, and opens four lines tall over the rows below
// its cell.

#include <QStyledItemDelegate>
#include <functional>

class QPlainTextEdit;

namespace tallyfen {

// A comment's editor for the cell at index, named for screen readers by its column's header.
QPlainTextEdit *NewCommentEditor(QWidget *parent, const QModelIndex &index);
// Puts the cell's text in the editor unless it holds it already, so an editor whose typing
// comes back from the model keeps its cursor; the first time, the text is selected.
void SetCommentText(QPlainTextEdit *editor, const QModelIndex &index);
// The cell's rectangle and three rows more below it.
void PlaceCommentEditor(QWidget *editor, const QStyleOptionViewItem &option);
// Shift+Enter in a comment's editor makes a new line there; true when event was that key.
bool CommentNewLine(QObject *object, QEvent *event);

// A view's delegate that gives the cells isComment names the comment's editor, committed when
// the cell ends (Enter, Tab, the focus leaving), and every other cell the usual one.
class CommentDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    CommentDelegate(std::function<bool(const QModelIndex &)> isComment, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    std::function<bool(const QModelIndex &)> m_isComment;
};

} // namespace tallyfen
