// SPDX-License-Identifier: MIT
#pragma once

// The window of a class with its own grading scheme. The roster's columns come from the
// scheme: seat, number, name, each item grouped under its category in a two-level header,
// each category's result, the semester score, 名次 and 及格. A typed mark goes to the file at
// once as one undo step (the file is the model's only source: setData pushes a step, the
// file's Changed evaluates the changed students again, ranks the class and refreshes the
// statistics line). Ctrl+Shift+N adds a 小考 to the current column's category, also one step,
// and moves to its first cell; Ctrl+Shift+A adjusts the current column with a preview;
// Ctrl+Shift+S opens the scheme editor.

#include "classbook/classfile.h"
#include "classbook/schemeclass.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHeaderView>
#include <QMainWindow>
#include <QUndoStack>
#include <memory>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTableWidget;

namespace tallyfen {

class SchemeEditor;
class SubjectsModel;

class SchemeRosterModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    SchemeRosterModel(classbook::ClassStore &file, classbook::SubjectId subject, QUndoStack &stack,
                      QObject *parent = nullptr);

    // The subject whose columns the model shows; setSubject resets the model to another.
    classbook::SubjectId subject() const { return m_subject; }
    void setSubject(classbook::SubjectId subject);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The category an item's column is grouped under (its category below the semester);
    // empty for the other columns.
    QString groupOf(int column) const;
    // The last column: the teacher's comment (導師評語) on each student.
    int commentColumn() const { return columnCount() - 1; }
    // The scheme column behind a roster column; null for seat, number, name, 及格 and the
    // comment.
    const classbook::SchemeColumn *schemeColumn(int column) const;
    const classbook::SchemeResults &results() const { return m_results; }
    // The figures of a column's item or category, or of the semester for any other column:
    // count, mean, median, deviation, 頂標 to 底標, the number passing.
    QString statisticsText(int column) const;
    QString lastError() const { return m_error; }

signals:
    // A typed mark the store refused (a lock, a lost permission, a conflict): nothing was kept.
    void refused(const QString &message);

private:
    void Recompute();
    // What a column's cells are, as the store's permissions go; none for the results.
    std::optional<classbook::ClassStore::Part> PartOf(int column) const;
    // Why a column's cells may not be typed here; empty when they may (or are results).
    QString WhyReadOnly(int column) const;

    classbook::ClassStore &m_file;
    classbook::SubjectId m_subject;
    QUndoStack &m_stack;
    classbook::SchemeResults m_results;
    std::vector<classbook::SchemeColumn> m_columns;
    QString m_error;
};

// A header of two rows: the category over its items' sections, the section's own title below.
class GroupedHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit GroupedHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

// An adjustment of one item or category for the whole class or the selected students, with a
// preview of every student's score before and after; accepting it hands back the scheme with
// the adjustment added, which the window applies as one undo step.
class AdjustDialog : public QDialog
{
    Q_OBJECT

public:
    AdjustDialog(const classbook::ClassStore &file, classbook::SubjectId subject,
                 const QString &nodeId, std::vector<classbook::StudentId> selected,
                 QWidget *parent = nullptr);

    QComboBox &kind() const { return *m_kind; }
    QLineEdit &factor() const { return *m_factor; }
    QLineEdit &points() const { return *m_points; }
    QCheckBox &onlySelected() const { return *m_onlySelected; }
    QTableWidget &preview() const { return *m_preview; }
    QDialogButtonBox &buttons() const { return *m_buttons; }
    // The scheme with the adjustment, when the form holds one.
    std::optional<classbook::scheme::Scheme> adjusted() const;

private:
    void Preview();

    const classbook::ClassStore &m_file;
    classbook::SubjectId m_subject;
    QString m_nodeId;
    std::vector<classbook::StudentId> m_selected;
    QComboBox *m_kind = nullptr;
    QLineEdit *m_factor = nullptr;
    QLineEdit *m_points = nullptr;
    QCheckBox *m_onlySelected = nullptr;
    QTableWidget *m_preview = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

class SchemeWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SchemeWindow(std::unique_ptr<classbook::ClassStore> file, QWidget *parent = nullptr);
    ~SchemeWindow() override;

    // The subject switcher (Alt+J): each subject, then 全科, every subject side by side with
    // the average and its rank (read only). The roster, the statistics line, a new 小考, an
    // adjustment, the scheme editor, import, export and report cards follow the subject shown.
    QComboBox &subjectBox() const { return *m_subjectBox; }
    SubjectsModel &subjectsModel() const { return *m_overall; }
    // The subject shown, or classbook::AllSubjects in the 全科 view.
    classbook::SubjectId shownSubject() const;
    void showSubject(classbook::SubjectId subject);
    // Each one undo step naming the subject. A new subject starts with the shown subject's
    // scheme (or the first's) and no scores. Removing a subject that holds scores is refused
    // unless clearScores, when its scores go in the same step.
    bool addSubject(const QString &name, const QString &periods, QString *error);
    bool renameSubject(classbook::SubjectId subject, const QString &name, QString *error);
    bool setSubjectPeriods(classbook::SubjectId subject, const QString &periods, QString *error);
    bool removeSubject(classbook::SubjectId subject, bool clearScores, QString *error);

    classbook::ClassStore &file() const { return *m_file; }
    SchemeRosterModel &model() const { return *m_model; }
    QTableView &view() const { return *m_view; }
    QLabel &statistics() const { return *m_stats; }
    GroupedHeader &header() const { return *m_header; }
    QUndoStack &undoStack() { return m_stack; }

    void addQuiz();
    // Opens the adjustment of the current column's item or category (window-modal, not
    // blocking); null when the current column has none.
    AdjustDialog *adjustCurrentColumn();
    // Shows the editor of the class's scheme (one at a time, not modal).
    SchemeEditor *editScheme();
    // A roster or score list by item names, as one undo step; *summary the counts and the
    // columns left out.
    bool importFile(const QString &path, QString *summary, QString *error);
    void importClass(); // asks for the file
    void exportClass(); // asks for the file: .xlsx, .csv or report cards as .pdf
    void printReportCards();
    void connectToSchool(); // 檔案 › 連線到學校: the chosen section in a window of its own
    // 修改紀錄 of a mark on the school's server: who, when, before, after; null elsewhere.
    QDialog *showHistory(const QModelIndex &index);

private:
    void FillSubjectBox();
    void AskAddSubject();
    void AskRenameSubject();
    void AskSubjectPeriods();
    void AskRemoveSubject();
    bool PushSubjects(const classbook::Batch &batch, const QString &step, QString *error);
    QString ShownStatistics() const;

    std::unique_ptr<classbook::ClassStore> m_file;
    QUndoStack m_stack;
    SchemeRosterModel *m_model = nullptr;
    SubjectsModel *m_overall = nullptr;
    QComboBox *m_subjectBox = nullptr;
    std::vector<QAction *> m_subjectActions; // for one subject, not in the 全科 view
    std::vector<QAction *> m_classActions;   // change the class: off where the store refuses
    QTableView *m_view = nullptr;
    GroupedHeader *m_header = nullptr;
    QLabel *m_stats = nullptr;
    bool m_writeCancelled = false; // the last write was cancelled from its progress dialog
};

// Opens a class file in the window its kind needs: a sheet's class in MainWindow, a scheme
// class in SchemeWindow. On failure nullptr and *error says why; an empty *error when the
// teacher cancelled the opening (see OpenWithProgress).
QMainWindow *OpenClassWindow(const QString &path, QString *error);

} // namespace tallyfen
