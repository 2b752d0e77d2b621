// SPDX-License-Identifier: MIT
#pragma once

// The editor of a class's grading scheme: the tree of categories and items (name, weight,
// 滿分, drop-lowest, rounding) and the scheme's rules (pass line, 補考, 缺考, rank). Every change
// is checked as the class file checks a scheme and applied at once as one undo step on the
// window's stack; a change the scheme cannot take is refused, said below the tree, and the tree
// shows the scheme as it is. Marks are kept by item id, so no change loses a score.

#include "classbook/classfile.h"

#include <QDialog>
#include <QUndoStack>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tallyfen {

class SchemeEditor : public QDialog
{
    Q_OBJECT

public:
    // The tree's columns.
    enum Column {
        NameColumn,
        WeightColumn,
        FullColumn,
        DropColumn,
        RoundingColumn,
        MakeUpColumn, // an item's: ticked, its make-up exam has a column of its own
        DateColumn,   // an item's date, as written
    };

    // Edits the scheme of one subject of the file; closes when the subject goes.
    SchemeEditor(classbook::ClassStore &file, classbook::SubjectId subject, QUndoStack &stack,
                 QWidget *parent = nullptr);
    classbook::SubjectId subject() const { return m_subject; }

    QTreeWidget &tree() const { return *m_tree; }
    QLabel &problem() const { return *m_problem; }
    QComboBox &makeUp() const { return *m_makeUp; }
    // The rounding of every item's score ("四捨五入 1"; empty: none).
    QLineEdit &itemRounding() const { return *m_itemRounding; }

    void addItem();
    void addCategory();
    void removeCurrent();
    void moveCurrent(int delta); // among its siblings
    // Moves the current node to the end of the category of that id, as one undo step: its
    // marks stay (they are kept by id), and it takes the weighing of its new siblings.
    void moveCurrentTo(const QString &categoryId);
    // 移到分類: its menu lists the categories the current node can move to.
    QPushButton &moveTo() const { return *m_moveTo; }
    // Empties the marks of items the scheme no longer has, as one undo step.
    void clearHiddenMarks();
    QPushButton &clearHidden() const { return *m_clearHidden; }

private:
    void Load();
    void FillMoveMenu();
    bool Apply(const classbook::scheme::Scheme &changed, const QString &step);
    void Edited(QTreeWidgetItem *item, int column);
    QString CurrentId() const;

    // The subject's scheme as the file holds it now.
    const classbook::scheme::Scheme &Scheme() const;

    classbook::ClassStore &m_file;
    classbook::SubjectId m_subject;
    QUndoStack &m_stack;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_problem = nullptr;
    QLineEdit *m_passLine = nullptr;
    QComboBox *m_makeUp = nullptr;
    QLineEdit *m_itemRounding = nullptr;
    QComboBox *m_absent = nullptr;
    QCheckBox *m_publishRank = nullptr;
    QPushButton *m_clearHidden = nullptr;
    QPushButton *m_moveTo = nullptr;
    bool m_loading = false;
};

} // namespace tallyfen
