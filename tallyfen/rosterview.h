// SPDX-License-Identifier: MIT
#pragma once

// The roster's table, made for entering one exam for the whole class: typing into a cell
// replaces its text, and every keystroke goes to the file at once (the editor commits on each
// edit, so the student's results follow the typing); Enter ends the cell and moves down the
// same column, Tab moves right. A block pasted from a spreadsheet (tab between cells, a line
// per row) fills the cells from the current one as one undo step, and what it leaves out is
// said. Space on a selected block ticks or unticks its quick-sheet boxes as one step.
//
// A screen reader hears the results of the student being typed into change: the table's own
// model-change event does not travel over AT-SPI, so each changed result cell of the current
// row also reports its new name.

#include "classbook/classfile.h"

#include <QStyledItemDelegate>
#include <QTableView>

namespace tallyfen {

class RosterModel;

// Commits the editor's text on every edit; never writes back an editor's text that is already
// the model's, so an edit in progress keeps its cursor while its own change comes back.
class RosterDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    RosterDelegate(RosterModel &model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

signals:
    // Enter in an editor: the view moves down.
    void enterPressed() const;
    // A paste or a keystroke the editor refused, as a cell holds at most MaxTextLength
    // characters; said rather than cut.
    void refused(const QString &message) const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    RosterModel &m_model;
};

class RosterView : public QTableView
{
    Q_OBJECT

public:
    RosterView(RosterModel &model, QWidget *parent = nullptr);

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

signals:
    void editFailed(const QString &message);
    // What a paste left out (rows beyond the roster, cells beyond the inputs), in numbers.
    void said(const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void moveDown();

    RosterModel &m_model;
};

} // namespace tallyfen
