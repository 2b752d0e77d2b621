// SPDX-License-Identifier: MIT
#pragma once

// The roster's table, made for entering one exam for the whole class: typing into a cell
// replaces its text, and every keystroke goes to the file at once (the editor commits on each
// edit, so the student's results follow the typing); Enter ends the cell and moves down the
// same column, Tab moves right. A block pasted from a spreadsheet (tab between cells, a line
// per row) fills the cells from the current one as one undo step, and what it leaves out is
// said. Space on a selected block ticks or unticks its quick-sheet boxes as one step.
//
// The seat, number and name on the left and the results on the right stay in view while the
// columns between them scroll sideways: two narrow tables over the same model and selection,
// laid over the roster's edges, show only those columns, and only while the roster is scrolled
// so that its own columns there are out of sight. The roster's cursor never rests under them.
//
// A screen reader hears the results of the student being typed into change: the table's own
// model-change event does not travel over AT-SPI, so each changed cell of the current row also
// reports its new name, and each result cell its description.

#include "classbook/classfile.h"

#include <QStyledItemDelegate>
#include <QTableView>

namespace tallyfen {

class RosterModel;

// Draws a cell whose whole look is its background and one line of text itself, laying the text
// out once where the style lays it out three times (to size it, to elide it, to draw it), with
// the style's own steps, metrics and background: the same pixels. A cell with anything more (a
// check box, an icon, the focus frame, an open editor, wrapped, right-to-left or multi-line
// text) is drawn by the style.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // Whether cells are drawn directly where they can be (the default) or all by the style.
    static void SetDirect(bool direct);
    // The cells drawn directly so far.
    static quint64 DirectCount();

private:
    bool paintDirectly(QPainter *painter, const QStyleOptionViewItem &option) const;
};

// Commits the editor's text on every edit; never writes back an editor's text that is already
// the model's, so an edit in progress keeps its cursor while its own change comes back. An
// editor whose text the file refused (a full disk, a file gone) keeps that text, is coloured
// and says why in its tip, tries again every few seconds and on every key, and does not
// close on Enter until the file holds it (Esc gives the text up).
class RosterDelegate : public CellDelegate
{
    Q_OBJECT

public:
    RosterDelegate(RosterModel &model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Whether the editor's text is not yet what the file holds.
    static bool IsUnsaved(const QWidget *editor);
    // The view's index an editor of this delegate edits; invalid for another widget.
    static QModelIndex EditorIndex(const QWidget *editor);
    // A comment's editor opens four lines tall over the rows below its cell.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

signals:
    // Enter in an editor: the view moves down.
    void enterPressed() const;
    // A paste or a keystroke the editor refused, as a cell holds at most MaxTextLength
    // characters; said rather than cut.
    void refused(const QString &message) const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // Commits the editor's text and marks it by the outcome.
    void commitAndMark(QWidget *editor) const;

    RosterModel &m_model;
    QString m_lastError; // the file's last refusal, for the editor's tip
};

class RosterView : public QTableView
{
    Q_OBJECT

public:
    RosterView(RosterModel &model, QWidget *parent = nullptr);
    // The frozen columns' tables go first, while the selection they share is still there.
    ~RosterView() override;

    // Pastes tab- and line-separated text from the current cell on; false with the reason when
    // nothing could be pasted or the file refused it. Cells beyond the last row or column and
    // result cells are left alone, and said() counts them.
    bool pasteText(const QString &text, QString *error);
    // Empties the selected input cells (the current one when none is selected) in one step, as
    // Delete does; result cells are left alone. False with the reason when there is nothing to
    // empty or the file refused it.
    bool clearCells(QString *error);
    // Ticks every quick-sheet homework box among the selected cells, or unticks them all when
    // every one is ticked already, in one step, as Space on a selected block does. False with
    // the reason when the file refused it; true and nothing done when none is selected.
    bool toggleTicks(QString *error);
    // The ids of the selected students, in the order shown.
    std::vector<classbook::StudentId> selectedStudents() const;
    // The source model's row of a view row.
    QModelIndex sourceIndex(const QModelIndex &viewIndex) const;

    void setModel(QAbstractItemModel *model) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // The frozen columns' tables: the identity on the left, the results on the right.
    QTableView *frozenLeft() const { return m_frozen[0]; }
    QTableView *frozenRight() const { return m_frozen[1]; }

signals:
    void editFailed(const QString &message);
    // What a paste left out (rows beyond the roster, cells beyond the inputs), in numbers.
    void said(const QString &message);

protected:
    // A class that reads only opens no editor: the keystroke's refusal is said instead.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void moveDown();
    // Whether a view column is one of the left or the right frozen columns.
    bool frozenLeftColumn(int column) const;
    bool frozenRightColumn(int column) const;
    int frozenWidth(int side) const;
    void layOutFrozen();

    RosterModel &m_model;
    QTableView *m_frozen[2] = {nullptr, nullptr};
};

} // namespace tallyfen
