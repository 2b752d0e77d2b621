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
#include "classbook/operations.h"
#include "classbook/report.h"
#include "tallyfen/design.h"
#include "tallyfen/longrun.h"

#include <QMainWindow>
#include <QUndoStack>
#include <map>
#include <memory>

class QAction;
class QDockWidget;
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

    // Opens a class file in a window of its own, or brings the window that has it to the
    // front. A file or folder that may only be read opens read-only. On failure nullptr and
    // *error names the file and what is wrong with it.
    static MainWindow *Open(const QString &path, QString *error);
    // The window of this program that has the file open (a link to it counts), or nullptr.
    static MainWindow *WindowOf(const QString &path);

    // The recent class files, newest first, that still exist.
    static QStringList RecentFiles();
    // Puts a class at the head of the recent files, with its class as the list shows it.
    static void AddRecentFile(const QString &path, const classbook::ClassInfo &info);
    // "115 上 301 班": the class as the recent list names it.
    static QString RecentTitle(const classbook::ClassInfo &info);
    // The class windows open now, in the order they opened.
    static QList<MainWindow *> &OpenWindows();
    // "115 上 301 班　301.tallyfen": a recent file as its lists show it.
    static QString RecentLabel(const QString &path);
    static QString RecentLabel(const QString &path, const QString &title);

    classbook::ClassFile &file() const { return *m_file; }
    QUndoStack &undoStack() { return m_stack; }
    RosterModel &model() const { return *m_model; }
    QSortFilterProxyModel &proxy() const { return *m_proxy; }
    RosterView &view() const { return *m_view; }
    SheetPane &sheetPane() const { return *m_sheet; }
    StatsPanel &statsPanel() const { return *m_stats; }
    QLineEdit &findBox() const { return *m_find; }
    QAction *action(design::Command command) const { return m_actions.at(command); }
    QMenu *sortMenu() const { return m_sort; }
    QMenu *windowMenu() const { return m_windowMenu; }
    QDockWidget *sheetDock() const { return m_sheetDock; }
    QDockWidget *statsDock() const { return m_statsDock; }

    // The report cards of the selected students (or of all, by seat), one page each; control
    // hears of the pages and may stop them (Cancelled()).
    bool paintReportCards(QPagedPaintDevice *device, bool selectedOnly, QString *error,
                          classbook::CardLayout layout = classbook::CardLayout::Page,
                          const classbook::StreamControl &control = {}) const;
    // The class overview of every student, by seat.
    bool paintOverview(QPagedPaintDevice *device, QString *error,
                       const classbook::StreamControl &control = {}) const;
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
    // Writes the class as the window holds it to a new file at path and opens it in a window
    // of its own (the undo steps stay with this one); nullptr with the reason on failure.
    MainWindow *saveAs(const QString &path, QString *error);
    // Sets the class's information and settings as one undo step.
    bool applySettings(const classbook::ClassInfo &info, const std::vector<QString> &settings,
                       QString *error);
    // Sets the school's details and the phrase list as one undo step.
    bool applySchool(const classbook::SchoolDetails &school, const std::vector<QString> &phrases,
                     QString *error);
    // Adds a phrase of the phrase list to the end of the current student's comment; one undo
    // step. choosePhrase offers the list as a menu at the current cell.
    bool insertPhrase(int phrase, QString *error);
    void choosePhrase();
    // The current column's texts of every student in seat order, one a line, as the roster
    // shows them (a line break in a comment becomes a blank); copyColumn puts them on the
    // clipboard.
    QString columnInSeatOrder() const;
    void copyColumn();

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
    void fillSortMenu();
    void fillWindowMenu();
    void cycleWindow(int step);
    void showAllClasses();
    void sortByCurrent(Qt::SortOrder order);
    void updateViewActions();
    void fitFloating(QDockWidget *dock);
    // The roster, the find box, then the sheet and the statistics where they are shown.
    QList<QWidget *> panes() const;
    void focusPane(QWidget *pane);
    void cyclePane(int step);
    void importClass();
    void exportClass();
    void printClass(classbook::CardLayout layout = classbook::CardLayout::Page);
    void printOverview();
    void askRemoveStudents();
    void editSettings();
    void findStudent();
    void showHelp();
    void showAbout();

    // Reads and plans an import through RunLong; nothing is applied.
    LongRun planImport(const QString &path, const std::vector<classbook::StudentId> &leaving,
                       classbook::Batch *batch, classbook::ImportSummary *counts, QString *error);
    // Applies a planned import as one undo step; *summary says what it did.
    bool applyImport(const QString &path, const classbook::Batch &batch,
                     const classbook::ImportSummary &counts,
                     const std::vector<classbook::StudentId> &leaving, QString *summary,
                     QString *error);
    // Applies the batch as one undo step named name; the sheet's pending edits go first.
    bool push(const classbook::Batch &batch, const QString &name, QString *error);
    void currentChanged();
    // The student under the cursor and its total, or 0.
    classbook::StudentId currentTotal(QString *total) const;
    void keepTransferredLast();
    void refresh();
    void showError(const QString &message);
    // Says once that the file was deleted, moved or replaced, and offers Save As.
    void checkFile();
    void askSaveAs();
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
    QMenu *m_sort = nullptr;
    QMenu *m_windowMenu = nullptr;
    QAction *m_windowsStart = nullptr; // the open classes are listed after it
    QDockWidget *m_sheetDock = nullptr;
    QDockWidget *m_statsDock = nullptr;
    std::map<design::Command, QAction *> m_actions;
    bool m_recentNoted = false;
    bool m_goneSaid = false;
    bool m_writeCancelled = false; // the last write was cancelled from its progress dialog
    // The student under the cursor and the total last shown for it.
    classbook::StudentId m_totalStudent = 0;
    QString m_totalText;
};

// Every file dialog of the class book: the widget dialog, its icons and types told from file
// names alone (never by reading a file: see NameOnlyIcons), links not followed. start is a
// folder or a file to propose; *filter (may be null) the name filter chosen, in and out.
// Empty if the teacher cancels.
QString ChooseFile(QWidget *parent, const QString &title, const QString &start,
                   const QString &filters, bool save, QString *filter = nullptr);

// The export dialog of a class's window: a spreadsheet, report cards or a OneRoster package
// beside the class file, the chosen type's suffix added to a name typed without one. Empty if
// the teacher cancels.
QString ChooseExport(QWidget *parent, const QString &classPath);

// A window's size where the screen's free area has room for it, else that area less a margin.
QSize FitToScreen(QSize size, const QRect &free);

// Asks for a new class (sheet or grading-scheme template, name, year, term, file) and creates
// it in the window its kind needs; nullptr if the teacher cancels, with a message shown for a
// file that could not be made.
QMainWindow *NewClassWindow(QWidget *parent);

} // namespace tallyfen
