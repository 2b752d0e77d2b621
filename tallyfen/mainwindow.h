// SPDX-License-Identifier: MIT
#pragma once

// The class book's window over one open class file. The roster (tallyfen/rosterview.h over
// tallyfen/rostermodel.h, sorted and filtered by a proxy) fills the middle; the selected
// student's sheet (tallyfen/sheetpane.h) is docked below it, the class's statistics and chart
// (tallyfen/statspanel.h) beside it.
//
// How an edit flows: a keystroke in a roster cell, a paste, a pick in the sheet, a dialog's
// OK or a menu command makes a classbook::Batch and hands it to tallyfen/edits.h, which has
// the file apply it (one transaction, written before the call returns) and pushes the step on
// the window's undo stack. The file then emits Changed; the model recomputes the students
// concerned and tells the views, the sheet shows the selected student again, and the window
// refreshes the statistics, the chart and the status bar from the model. Undo and redo take
// the same road back. Nothing is ever saved later: there is no Save and no question on close.
//
// The window's menus, captions, colours and sizes are the tables of tallyfen/design.h.

#include "classbook/classfile.h"
#include "tallyfen/design.h"

#include <QMainWindow>
#include <QUndoStack>
#include <map>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPagedPaintDevice;
class QSortFilterProxyModel;

namespace tallyfen {

class RosterModel;
class RosterView;
class SheetPane;
class StatsPanel;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(std::unique_ptr<classbook::ClassFile> file, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens a class file in a window of its own; on failure nullptr and *error names the file
    // and what is wrong with it.
    static MainWindow *Open(const QString &path, QString *error);

    // The recent class files, newest first, that still exist.
    static QStringList RecentFiles();
    static void AddRecentFile(const QString &path);

    classbook::ClassFile &file() const { return *m_file; }
    QUndoStack &undoStack() { return m_stack; }
    RosterModel &model() const { return *m_model; }
    QSortFilterProxyModel &proxy() const { return *m_proxy; }
    RosterView &view() const { return *m_view; }
    SheetPane &sheetPane() const { return *m_sheet; }
    StatsPanel &statsPanel() const { return *m_stats; }
    QLineEdit &findBox() const { return *m_find; }
    QAction *action(design::Command command) const { return m_actions.at(command); }

    // The report cards of the selected students (or of all, by seat), one page each.
    bool paintReportCards(QPagedPaintDevice *device, bool selectedOnly, QString *error) const;
    // Adds a student after the last seat and selects it; one undo step.
    bool addStudent(QString *error);
    // Removes the students without asking; one undo step.
    bool removeStudents(const std::vector<classbook::StudentId> &ids, QString *error);
    // Marks the students 轉出, or brings them back when every one is 轉出 already; one step.
    bool transferStudents(const std::vector<classbook::StudentId> &ids, QString *error);
    // Imports a spreadsheet into the class as one undo step, marking the students leaving
    // 轉出 in the same step.
    bool importFile(const QString &path, QString *summary, QString *error,
                    const std::vector<classbook::StudentId> &leaving = {});
    // 匯入 after the file is chosen: shows the plan first and applies it only when the teacher
    // confirms; a conflict offers to mark the students who keep the seats 轉出, and shows the
    // plan again.
    void importWithPreview(const QString &path);
    // Sets the class's information and settings as one undo step.
    bool applySettings(const classbook::ClassInfo &info, const std::vector<QString> &settings,
                       QString *error);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildActions();
    void buildCentre();
    void buildDocks();
    void connectAll();
    void run(design::Command command);

    void newClass();
    void openClass();
    void openRecent(const QString &path);
    void fillRecentMenu();
    void importClass();
    void exportClass();
    void printClass();
    void askRemoveStudents();
    void editSettings();
    void findStudent();
    void showHelp();
    void showAbout();

    // Applies the batch as one undo step named name; the sheet's pending edits go first.
    bool push(const classbook::Batch &batch, const QString &name, QString *error);
    void currentChanged();
    void keepTransferredLast();
    void refresh();
    void showError(const QString &message);
    // Puts the class at the head of the recent files, once.
    void noteRecent();

    std::unique_ptr<classbook::ClassFile> m_file;
    QUndoStack m_stack;
    RosterModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    RosterView *m_view = nullptr;
    QLineEdit *m_find = nullptr;
    SheetPane *m_sheet = nullptr;
    StatsPanel *m_stats = nullptr;
    QMenu *m_recent = nullptr;
    std::map<design::Command, QAction *> m_actions;
    bool m_recentNoted = false;
};

// Asks for a new class (sheet, name, year, term, file) and creates it; nullptr if the teacher
// cancels, with a message shown for a file that could not be made.
MainWindow *NewClassWindow(QWidget *parent);

} // namespace tallyfen
