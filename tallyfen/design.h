// SPDX-License-Identifier: MIT
#pragma once

// The class book window's design values: its menus and their commands, the statistics panel's
// rows, the roster's and the chart's colours, its sizes and its texts. The window builds its
// menus and panels from these tables in loops; nothing here is computed.

#include "classbook/messages.h"
#include "classbook/stats.h"
#include "runtime/numtext/numtext.h"

#include <QKeySequence>
#include <array>

namespace tallyfen {

// A window text in the window's language, which is always Traditional Chinese: the text's zh_TW
// translation (the texts below are marked for lupdate by QT_TRANSLATE_NOOP), or the text as it
// is where it has none (a key, a suffix, a sheet's caption).
inline QString Q(const char *text)
{
    // The context "tallyfen" must stay the same word as in each QT_TRANSLATE_NOOP below: a
    // translation is looked up by context and source text together. The macro only marks a literal
    // and leaves it in English, so the tables can be constexpr; a text becomes Chinese when it is
    // passed through here, not when it is defined.
    return classbook::translate(classbook::Language::Chinese, "tallyfen", text);
}

} // namespace tallyfen

namespace tallyfen::design {

using runtime::Colour;
using runtime::ColourFromHex;

// Ties the two tables below together: a row of Menus gives a value its captions, and the rows of
// Commands with the same value are that menu's commands.
enum class Menu { File, Edit, View, Window, Help };

// One menu of the menu bar, with its name held twice: once to be drawn and once to be read out.
struct MenuDesign
{
    Menu menu;
    // The "&" goes before the letter that opens the menu with Alt and is not drawn itself, so
    // "&File" shows as File and opens with Alt+F. A literal ampersand would have to be written
    // "&&".
    const char *caption;
    // The same word without the "&", which is a mark for drawing and no part of the name.
    const char *accessibleName;
};

// A row for each value of Menu. The array takes its length from its rows, so the compiler does not
// notice a Menu value added without one. "&File" and "File" are two source texts and need a
// translation each.
inline constexpr MenuDesign Menus[] = {
    {Menu::File, QT_TRANSLATE_NOOP("tallyfen", "&File"), QT_TRANSLATE_NOOP("tallyfen", "File")},
    {Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "&Edit"), QT_TRANSLATE_NOOP("tallyfen", "Edit")},
    {Menu::View, QT_TRANSLATE_NOOP("tallyfen", "&View"), QT_TRANSLATE_NOOP("tallyfen", "View")},
    {Menu::Window, QT_TRANSLATE_NOOP("tallyfen", "&Window"),
     QT_TRANSLATE_NOOP("tallyfen", "Window")},
    {Menu::Help, QT_TRANSLATE_NOOP("tallyfen", "&Help"), QT_TRANSLATE_NOOP("tallyfen", "Help")},
};

// A value only names a command; it is no index into Commands, whose rows follow the menus instead.
// Import, for example, is value 3 here but row 4 there, because SaveAs stands last in this list
// and fourth in the table. Look a command up by its command field. Each value has exactly one row.
enum class Command {
    NewClass,
    Open,
    // Its row gives the submenu's caption and tip; the entries depend on the files opened, so they
    // cannot stand in a constant table.
    Recent, // a submenu of the recent files
    Import,
    Export,
    Print,
    // Unlike Print, which gives each student a page, this puts two students' A5 cards on one A4
    // landscape sheet.
    PrintPairs,
    PrintOverview,
    Quit,
    Undo,
    Redo,
    AddStudent,
    RemoveStudents,
    // One command for both directions, which is why the undo step has two names, StepTransfer and
    // StepBack.
    Transfer,
    ClassSettings,
    InsertPhrase,
    CopyColumn,
    Find,
    ShowSheet,  // the docked sheet shown or hidden
    FloatSheet, // the docked sheet in a window of its own or docked again
    ShowStats,
    Sort, // a submenu: by the current column, or by any column
    GoToRoster,
    GoToSheet,
    GoToStats,
    NextPane,
    PreviousPane,
    AllClasses,
    NextWindow,
    PreviousWindow,
    Windows, // the open classes, one entry each, after the commands above
    Help,
    About,
    SaveAs,
};

// One menu entry. The last three fields have defaults, so a row can stop after its tip; but they
// are filled by position, so a row that needs a later one must write out those before it.
// ShowSheet ends in false, "F8", true: no separator, the key, checkable. A lone true after the tip
// means a separator.
struct CommandDesign
{
    Command command;
    // The menu this command is listed in; its place there comes from the order of the rows in
    // Commands.
    Menu menu;
    const char *caption;
    // A standard key stands for whatever the platform binds to it, which may be several keys or
    // none at all. That is why Redo and Export also name a key of their own in the keys field.
    QKeySequence::StandardKey key; // UnknownKey: none
    const char *statusTip;
    // A line above this entry. It belongs to the row, so it moves along when the row is moved; the
    // first row of each menu leaves it false, having nothing above it to part from.
    bool separatorBefore = false;
    // Further keys in portable text ("Ctrl+Y; Ctrl+,"), after the standard key's own; the
    // first one given is the menu's when there is no standard key on this desktop.
    const char *keys = nullptr;
    // True for the entries that show a state as well as change it: the sheet shown, the sheet
    // floating, the statistics shown. Their tick has to follow that state when it changes by
    // another way than the menu.
    bool checkable = false;
};

// Rows stand menu by menu, in the order of the entries. Export holds the standard SaveAs key and
// Ctrl+Shift+S, so the SaveAs command has no key: Qt treats a shortcut shared by two enabled
// actions in one window as ambiguous and triggers neither. Check a new key against the whole table
// and the two sort keys below. PreviousWindow lists Backtab beside Tab because Qt reports Tab
// pressed with Shift as Key_Backtab.
inline constexpr CommandDesign Commands[] = {
    {Command::NewClass, Menu::File, QT_TRANSLATE_NOOP("tallyfen", "&New Class…"), QKeySequence::New,
     QT_TRANSLATE_NOOP("tallyfen", "Create a new class file")},
    {Command::Open, Menu::File, QT_TRANSLATE_NOOP("tallyfen", "&Open…"), QKeySequence::Open,
     QT_TRANSLATE_NOOP("tallyfen", "Open a class file")},
    {Command::Recent, Menu::File, QT_TRANSLATE_NOOP("tallyfen", "&Recent"),
     QKeySequence::UnknownKey, QT_TRANSLATE_NOOP("tallyfen", "Class files opened lately")},
    {Command::SaveAs, Menu::File, QT_TRANSLATE_NOOP("tallyfen", "Save &As…"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Save the class as another class file and open it in a new "
                                   "window (for a full disk or a file gone)")},
    {Command::Import, Menu::File, QT_TRANSLATE_NOOP("tallyfen", "&Import…"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Add or update students from a spreadsheet (XLSX, CSV)"), true,
     "Ctrl+I"},
    {Command::Export, Menu::File, QT_TRANSLATE_NOOP("tallyfen", "&Export…"), QKeySequence::SaveAs,
     QT_TRANSLATE_NOOP("tallyfen",
                       "Write the class as a spreadsheet (XLSX, CSV) or report cards (PDF)"),
     false, "Ctrl+Shift+S"},
    {Command::Print, Menu::File, QT_TRANSLATE_NOOP("tallyfen", "&Print Report Cards…"),
     QKeySequence::Print,
     QT_TRANSLATE_NOOP(
         "tallyfen",
         "Preview and print the report cards of the chosen or all students, one page each"),
     true},
    {Command::PrintPairs, Menu::File,
     QT_TRANSLATE_NOOP("tallyfen", "Print Report Cards, &2 a Sheet…"), QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen",
                       "A4 landscape, two A5 report cards a sheet with a cutting line between")},
    {Command::PrintOverview, Menu::File, QT_TRANSLATE_NOOP("tallyfen", "Print the C&lass List…"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "The whole class's scores, results, ranks and figures, A4 "
                                   "landscape, the header row on every page")},
    {Command::Quit, Menu::File, QT_TRANSLATE_NOOP("tallyfen", "E&xit"), QKeySequence::Quit,
     QT_TRANSLATE_NOOP("tallyfen", "Close this class"), true},
    {Command::Undo, Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "&Undo"), QKeySequence::Undo,
     QT_TRANSLATE_NOOP("tallyfen", "Undo the last step")},
    {Command::Redo, Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "&Redo"), QKeySequence::Redo,
     QT_TRANSLATE_NOOP("tallyfen", "Redo an undone step"), false, "Ctrl+Y"},
    {Command::AddStudent, Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "&Add Student"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Add a student at the end of the roster"), true, "Ctrl+Shift+N"},
    {Command::RemoveStudents, Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "&Delete Students"),
     QKeySequence::UnknownKey, QT_TRANSLATE_NOOP("tallyfen", "Delete the chosen students"), false,
     "Ctrl+-"},
    {Command::Transfer, Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "&Transfer Out / Back"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Mark the chosen students as transferred out (keeping every "
                                   "score), or bring transferred students back")},
    {Command::ClassSettings, Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "Class &Settings…"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "The class's name, school year, term and report card settings"),
     true, "Ctrl+,"},
    {Command::InsertPhrase, Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "Insert a Co&mmon Comment…"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP(
         "tallyfen",
         "Add one of the class settings' common comments after the current student's comment")},
    {Command::CopyColumn, Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "&Copy Column"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Copy the current column to the clipboard by seat, one student "
                                   "a line, to paste into a web form of scores")},
    {Command::Find, Menu::Edit, QT_TRANSLATE_NOOP("tallyfen", "&Find"), QKeySequence::Find,
     QT_TRANSLATE_NOOP("tallyfen", "Filter the roster by name, seat or student number")},
    {Command::ShowSheet, Menu::View, QT_TRANSLATE_NOOP("tallyfen", "&Sheet"),
     QKeySequence::UnknownKey, QT_TRANSLATE_NOOP("tallyfen", "Show or hide the sheet below"), false,
     "F8", true},
    {Command::FloatSheet, Menu::View, QT_TRANSLATE_NOOP("tallyfen", "Sheet in Its Own &Window"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen",
                       "Put the sheet in a window of its own, or back below the roster"),
     false, "Shift+F8", true},
    {Command::ShowStats, Menu::View, QT_TRANSLATE_NOOP("tallyfen", "Class S&tatistics"),
     QKeySequence::UnknownKey, QT_TRANSLATE_NOOP("tallyfen", "Show or hide the class statistics"),
     false, "F9", true},
    {Command::Sort, Menu::View, QT_TRANSLATE_NOOP("tallyfen", "S&ort"), QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Sort the roster by a column"), true},
    {Command::GoToRoster, Menu::View, QT_TRANSLATE_NOOP("tallyfen", "Go to the Ro&ster"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Move the cursor to the roster's current cell"), true, "Ctrl+1"},
    {Command::GoToSheet, Menu::View, QT_TRANSLATE_NOOP("tallyfen", "&Go to the Sheet"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Move the cursor to the sheet's first score"), false, "Ctrl+2"},
    {Command::GoToStats, Menu::View, QT_TRANSLATE_NOOP("tallyfen", "Go to the &Class Statistics"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Move the cursor to the class statistics"), false, "Ctrl+3"},
    {Command::NextPane, Menu::View, QT_TRANSLATE_NOOP("tallyfen", "&Next Area"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "The roster, find, the sheet and the class statistics in turn"),
     false, "F6"},
    {Command::PreviousPane, Menu::View, QT_TRANSLATE_NOOP("tallyfen", "&Previous Area"),
     QKeySequence::UnknownKey, QT_TRANSLATE_NOOP("tallyfen", "In turn the other way"), false,
     "Shift+F6"},
    {Command::AllClasses, Menu::Window, QT_TRANSLATE_NOOP("tallyfen", "&All Classes…"),
     QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen",
                       "The open and recent classes side by side, to compare and export"),
     false, "Ctrl+Shift+A"},
    {Command::NextWindow, Menu::Window, QT_TRANSLATE_NOOP("tallyfen", "&Next Class"),
     QKeySequence::UnknownKey, QT_TRANSLATE_NOOP("tallyfen", "Switch to the next open class"), true,
     "Ctrl+Tab"},
    {Command::PreviousWindow, Menu::Window, QT_TRANSLATE_NOOP("tallyfen", "&Previous Class"),
     QKeySequence::UnknownKey, QT_TRANSLATE_NOOP("tallyfen", "Switch to the previous open class"),
     false, "Ctrl+Shift+Tab; Ctrl+Shift+Backtab"},
    {Command::Windows, Menu::Window, QT_TRANSLATE_NOOP("tallyfen", "Open classes"),
     QKeySequence::UnknownKey, QT_TRANSLATE_NOOP("tallyfen", "Open classes"), true},
    {Command::Help, Menu::Help, QT_TRANSLATE_NOOP("tallyfen", "&How to Use"),
     QKeySequence::HelpContents, QT_TRANSLATE_NOOP("tallyfen", "How to use the class book")},
    {Command::About, Menu::Help, QT_TRANSLATE_NOOP("tallyfen", "&About"), QKeySequence::UnknownKey,
     QT_TRANSLATE_NOOP("tallyfen", "Version and licence")},
};

// The statistics panel, top to bottom: the figure, its caption and its text.
enum class Figure { Count, Mean, Median, StdDev, Highest, Lowest, BelowPass };

using FigureTexts = classbook::ClassStatsTexts;

// One line of the statistics panel. The row carries a pointer to a member of ClassStatsTexts, so a
// loop can fetch each figure's text without a switch over Figure.
struct FigureDesign
{
    Figure figure;
    const char *caption;
    // Read with the texts at hand: for the row of Figure::Mean, texts.*row.text is texts.mean. It
    // must be set in every row, since reading through a null member pointer is undefined.
    QString FigureTexts::*text;
};

// The order of the rows is the order on the panel. A new figure needs its value in Figure, a
// QString member in ClassStatsTexts and a row here.
inline constexpr FigureDesign Figures[] = {
    {Figure::Count, QT_TRANSLATE_NOOP("tallyfen", "Students"), &FigureTexts::count},
    {Figure::Mean, QT_TRANSLATE_NOOP("tallyfen", "Mean"), &FigureTexts::mean},
    {Figure::Median, QT_TRANSLATE_NOOP("tallyfen", "Median"), &FigureTexts::median},
    {Figure::StdDev, QT_TRANSLATE_NOOP("tallyfen", "Standard deviation"), &FigureTexts::stdDev},
    {Figure::Highest, QT_TRANSLATE_NOOP("tallyfen", "Highest"), &FigureTexts::highest},
    {Figure::Lowest, QT_TRANSLATE_NOOP("tallyfen", "Lowest"), &FigureTexts::lowest},
    {Figure::BelowPass, QT_TRANSLATE_NOOP("tallyfen", "Failing"), &FigureTexts::belowPass},
};

// The roster's colours.
inline constexpr Colour ResultBack = ColourFromHex(0xEDEDED);  // results are never typed in
// HelpText tells the user that such totals are red and that results stand on grey, so a change of
// hue here or in ResultBack has to be made in that text and its translation too.
inline constexpr Colour FailingFore = ColourFromHex(0xC00000); // a total below the pass mark
// The pale ground that goes with FailingFore; change the two together to keep the text readable.
inline constexpr Colour FailingBack = ColourFromHex(0xFBE3E3);
// Goes with SaveFailedMark, the tip that gives the reason for the same state.
inline constexpr Colour UnsavedBack = ColourFromHex(0xFFD6A0); // an editor whose text is unwritten
// Milliseconds, so a try every two seconds: once the cause is gone, the text may stay unwritten
// for up to about that long.
inline constexpr int UnsavedRetryMs = 2000; // how often such an editor tries to write again
inline constexpr Colour TransferredFore = ColourFromHex(0x808080); // 轉出: kept, out of the figures
// A little lighter than ResultBack (244 against 237 in each channel), so the two greys are close
// but not the same.
inline constexpr Colour TransferredBack = ColourFromHex(0xF4F4F4);
// Marks the scores that ScoreAbove, ScoreBelow and ScoreNotNumber describe. It is a hint only: the
// score is still accepted and counted.
inline constexpr Colour MarkedBack = ColourFromHex(0xFFF0C8); // a score that looks like a typo
inline constexpr Colour MarkedFore = ColourFromHex(0x8A5A00);

// The chart of totals in ten-point bands.
inline constexpr Colour BarPass = ColourFromHex(0x4A7FB5);
// HelpText puts the pass mark at 60, which is also an edge between ten-point bands counted from 0,
// so a band falls wholly on one side and its bar needs just one of the two colours.
inline constexpr Colour BarFail = ColourFromHex(0xC85050);
inline constexpr Colour ChartAxis = ColourFromHex(0x606060);
// Spread over totals from 0 to 100, this leaves at most 26 pixels for each band of ten points,
// before any margin for the axis.
inline constexpr int ChartMinWidth = 260;  // pixels
inline constexpr int ChartMinHeight = 160; // pixels

// The window's own face, before the style's: Traditional Chinese first.
inline constexpr const char *InterfaceFaces[] = {"Noto Sans CJK TC", "Noto Sans TC"};

// The 檢視 › 排序 submenu: the current column either way, then every column.
inline constexpr const char *SortAscending =
    QT_TRANSLATE_NOOP("tallyfen", "By the Current Column, &Ascending");
// Applies, like the ascending entry, to the column the cursor is in; SortByColumn names a column
// outright.
inline constexpr const char *SortDescending =
    QT_TRANSLATE_NOOP("tallyfen", "By the Current Column, &Descending");
// Key names are portable text and are not marked for translation. These two belong to entries of
// the Sort submenu, which have no rows in Commands, so that table does not show that the keys are
// taken.
inline constexpr const char *SortAscendingKey = "Ctrl+Shift+Up";
inline constexpr const char *SortDescendingKey = "Ctrl+Shift+Down";
// Filled with a header, it gives one entry for each column, so the submenu's length follows the
// sheet's columns.
inline constexpr const char *SortByColumn =
    QT_TRANSLATE_NOOP("tallyfen", "By %1"); // a column's header

// Sizes in pixels. The window opens at this size where the screen has room, else at the
// screen's free area less a margin; nothing in it asks for more than a small laptop's screen.
inline constexpr int WindowWidth = 1240;
// Both width and height must fit for the window to open at full size: a screen of 1366 by 768 is
// wide enough for 1240 but too low for 900, so there the window is fitted to the free area
// instead.
inline constexpr int WindowHeight = 900;
inline constexpr int ScreenMargin = 24;        // kept free around a window fitted to the screen
inline constexpr int SheetMinWidth = 420;      // the sheet's dock; a wider sheet scrolls
// A floor for the dock and not the sheet's own height: the rest of the sheet is reached by
// scrolling, which keeps room for the roster above.
inline constexpr int SheetMinHeight = 150;     // a taller sheet scrolls in its dock
// A whole percentage, so multiply before dividing: 768 * 80 / 100 is 614 pixels, while 80 / 100
// taken first is 0 in int arithmetic.
inline constexpr int DialogScreenShare = 80;   // a dialog's most height, percent of the screen
// The width of each of the two columns. With the name column, the roster's fixed left part comes
// to 70 + 70 + 90 = 230 pixels.
inline constexpr int IdentityColumnWidth = 70; // seat and number
inline constexpr int NameColumnWidth = 90;
// In a window 1240 wide, the 1010 pixels right of the fixed left part hold at most 16 such
// columns, fewer once the fixed results take their share; the others are reached by scrolling.
inline constexpr int ScoreColumnWidth = 62;
// Nearly four score columns wide, as a comment is running text; longer ones are typed in an editor
// that opens over the rows below.
inline constexpr int CommentColumnWidth = 240;
// A count of files, not pixels, though it stands among the sizes.
inline constexpr int RecentFiles = 8;

// Texts.
inline constexpr const char *ProgramName = QT_TRANSLATE_NOOP("tallyfen", "Class Book");
// Give both values in one call, arg(name, file): with chained calls, a class name that itself
// contains "%2" would be taken for a place to fill. The same holds for the other texts here with
// more than one place.
inline constexpr const char *TitleFormat =
    QT_TRANSLATE_NOOP("tallyfen", "%1 — %2 — Class Book"); // class, file name
// For a class without a name. %1 is the file name here but the class in TitleFormat, so the
// arguments change along with the format.
inline constexpr const char *TitleFormatNoClass =
    QT_TRANSLATE_NOOP("tallyfen", "%1 — Class Book"); // file name
inline constexpr const char *RosterName = QT_TRANSLATE_NOOP("tallyfen", "Roster");
// Spells out the columns of the roster's fixed left part, so a column added to that part or taken
// from it must be changed here as well.
inline constexpr const char *FrozenLeftName =
    QT_TRANSLATE_NOOP("tallyfen", "Roster's fixed columns: seat, student number, name");
inline constexpr const char *FrozenRightName =
    QT_TRANSLATE_NOOP("tallyfen", "Roster's fixed columns: results");
inline constexpr const char *FindName = QT_TRANSLATE_NOOP("tallyfen", "Find a student");
inline constexpr const char *FindPrompt =
    QT_TRANSLATE_NOOP("tallyfen", "Find a name, seat or student number");
inline constexpr const char *StatsName = QT_TRANSLATE_NOOP("tallyfen", "Class statistics");
inline constexpr const char *ChartName = QT_TRANSLATE_NOOP("tallyfen", "Chart of totals");
inline constexpr const char *ChartTitle =
    QT_TRANSLATE_NOOP("tallyfen", "Totals (in bands of 10 points)");
// The places are the band's lower end, its upper end and the number of students, in that order; a
// translation may reorder them freely, as they are filled by number.
inline constexpr const char *ChartBandName =
    QT_TRANSLATE_NOOP("tallyfen", "%1 to %2 points: %3 students");
// Totals can leave the range from 0 to 100 because scores outside it are counted as typed. This
// text accounts for the students whom no band holds.
inline constexpr const char *ChartOutside =
    QT_TRANSLATE_NOOP("tallyfen", "below 0 points: %1 students, above 100 points: %2 students");
inline constexpr const char *SheetDockTitle = QT_TRANSLATE_NOOP("tallyfen", "Sheet");
inline constexpr const char *SheetNone =
    QT_TRANSLATE_NOOP("tallyfen", "Choose a student in the roster");
// The same source text as the caption of Figure::BelowPass. Context and text being equal, both
// share one translation, which must suit a mark on a student and the caption of a count alike.
inline constexpr const char *FailingMark = QT_TRANSLATE_NOOP("tallyfen", "Failing");
inline constexpr const char *TransferredMark = QT_TRANSLATE_NOOP("tallyfen", "Transferred");
// A score the sheet counts as typed, though it looks like a typo.
inline constexpr const char *ScoreAbove = QT_TRANSLATE_NOOP("tallyfen", "%1 is above 100");
inline constexpr const char *ScoreBelow = QT_TRANSLATE_NOOP("tallyfen", "%1 is below 0");
// Differs from the two texts above in what is counted: a typed 105 counts as 105, whereas a text
// that is no number counts as 0.
inline constexpr const char *ScoreNotNumber =
    QT_TRANSLATE_NOOP("tallyfen", "%1 is no score; counted as 0");
// Begins with "; " because it follows another status text: after StatusStudents the line reads "30
// students; 2 scores outside 0 to 100". A translation has to keep the leading separator.
inline constexpr const char *StatusOutOfRange =
    QT_TRANSLATE_NOOP("tallyfen", "; %1 scores outside 0 to 100");
inline constexpr const char *StatusNotNumber =
    QT_TRANSLATE_NOOP("tallyfen", "; %1 texts counted as 0");
// In "%1%" only the first two characters are a place to fill; the second percent sign is printed.
// A sum of 95 gives "the percentages add up to 95%, not 100%".
inline constexpr const char *WeightsSum =
    QT_TRANSLATE_NOOP("tallyfen", "the percentages add up to %1%, not 100%");
inline constexpr const char *WeightsSumName = QT_TRANSLATE_NOOP("tallyfen", "Percentages in all");
// Keeps the two counts apart: with 30 in the class and 28 who have scores, it reads "28 of 30
// entered".
inline constexpr const char *StatsEntered =
    QT_TRANSLATE_NOOP("tallyfen", "%1 of %2 entered"); // with scores, in the class
inline constexpr const char *StatusStudents = QT_TRANSLATE_NOOP("tallyfen", "%1 students");
inline constexpr const char *PasteDone =
    QT_TRANSLATE_NOOP("tallyfen", "pasted %1 rows"); // rows pasted
// Follows PasteDone when the clipboard has more rows than the roster has left. Twelve rows pasted
// where ten remain give "pasted 10 rows; 2 more rows beyond the roster not pasted".
inline constexpr const char *PasteRowsLeft =
    QT_TRANSLATE_NOOP("tallyfen", "; %1 more rows beyond the roster not pasted");
// Counts cells, not rows, and covers two cases in one number: result columns, which are worked out
// and not typed in, and cells to the right of the last column.
inline constexpr const char *PasteCellsLeft = QT_TRANSLATE_NOOP(
    "tallyfen", "; %1 more cells are results or beyond the last column, not pasted");
// A lead-in that ends in ": ", to be followed by what is wrong with that cell, such as
// PasteTooLong.
inline constexpr const char *CellWhere =
    QT_TRANSLATE_NOOP("tallyfen", "seat %1 %2, “%3”: "); // seat, name, header
// Here the paste is refused whole and the cell stays as it was. The comment editor acts
// differently: NewCommentEditor accepts the paste and cuts off what goes beyond MaxTextLength at
// the end.
inline constexpr const char *PasteTooLong = QT_TRANSLATE_NOOP(
    "tallyfen", "the pasted text has %1 characters, a cell holds at most %2; not pasted");
inline constexpr const char *TypedTooLong =
    QT_TRANSLATE_NOOP("tallyfen", "a cell holds at most %1 characters");
inline constexpr const char *StatusName = QT_TRANSLATE_NOOP("tallyfen", "Status bar");
inline constexpr const char *StatusTotal =
    QT_TRANSLATE_NOOP("tallyfen", "%1's %2: %3"); // student, total's header, total
inline constexpr const char *StatusFound = QT_TRANSLATE_NOOP("tallyfen", "%1 students match");
// Names the row by its student, so that a row can be told from its header even when the name
// column is out of sight.
inline constexpr const char *RowHeader =
    QT_TRANSLATE_NOOP("tallyfen", "seat %1 %2"); // seat, name: the student a row is

// The 全部班級 view: one row per class, these columns, left to right.
enum class Standing { Class, File, Count, Mean, Median, PassRate, Top, Average, Bottom };

// One column of the view of all classes: which value it shows and its header.
struct StandingDesign
{
    Standing standing;
    const char *caption;
};

// The rows stand in the order of the Standing values, so here a value is also its column's index;
// keep both lists in step. Top, Average and Bottom cover 12, 50 and 12 percent, 74 in all, so they
// do not add up to the class. Average is the middle group and not the Mean column. The percentages
// are only words in these captions: the arithmetic that forms the groups has to agree with them.
inline constexpr StandingDesign Standings[] = {
    {Standing::Class, QT_TRANSLATE_NOOP("tallyfen", "Class")},
    {Standing::File, QT_TRANSLATE_NOOP("tallyfen", "File")},
    {Standing::Count, QT_TRANSLATE_NOOP("tallyfen", "Students")},
    {Standing::Mean, QT_TRANSLATE_NOOP("tallyfen", "Mean")},
    {Standing::Median, QT_TRANSLATE_NOOP("tallyfen", "Median")},
    {Standing::PassRate, QT_TRANSLATE_NOOP("tallyfen", "Pass rate")},
    {Standing::Top, QT_TRANSLATE_NOOP("tallyfen", "Top 12%")},
    {Standing::Average, QT_TRANSLATE_NOOP("tallyfen", "Middle 50%")},
    {Standing::Bottom, QT_TRANSLATE_NOOP("tallyfen", "Bottom 12%")},
};
inline constexpr const char *AllClassesTitle = QT_TRANSLATE_NOOP("tallyfen", "All classes");
inline constexpr const char *AllClassesExport = QT_TRANSLATE_NOOP("tallyfen", "&Export…");
// Stands for a class whose file fails to open, so that one bad file is reported in the view of all
// classes.
inline constexpr const char *AllClassesUnreadable =
    QT_TRANSLATE_NOOP("tallyfen", "cannot be opened");
inline constexpr const char *AllClassesWorkbook =
    QT_TRANSLATE_NOOP("tallyfen", "Export Every Class to One &Workbook…");
// Offers XLSX alone, since this export puts every class into one file: a workbook can hold many
// sheets, a CSV file only one table.
inline constexpr const char *FileFilterWorkbook =
    QT_TRANSLATE_NOOP("tallyfen", "XLSX workbook (*.xlsx)");
// Qt's file dialogs split filters at ";;". The view of all classes is a single table, so CSV can
// hold it too.
inline constexpr const char *FileFilterAllClasses =
    QT_TRANSLATE_NOOP("tallyfen", "XLSX workbook (*.xlsx);;CSV comma-separated (*.csv)");

// The undo steps' names.
inline constexpr const char *StepTyping =
    QT_TRANSLATE_NOOP("tallyfen", "Typing %1's %2"); // student, column
inline constexpr const char *StepSetting =
    QT_TRANSLATE_NOOP("tallyfen", "Change the class settings");
// Counts cells, while PasteDone counts rows: a block of 10 rows by 3 columns is "Paste 30 cells"
// in the undo list and "pasted 10 rows" in the status bar.
inline constexpr const char *StepPaste = QT_TRANSLATE_NOOP("tallyfen", "Paste %1 cells");
inline constexpr const char *StepClear = QT_TRANSLATE_NOOP("tallyfen", "Clear %1 cells");
inline constexpr const char *StepSheet =
    QT_TRANSLATE_NOOP("tallyfen", "Change %1 on the sheet");                          // student
inline constexpr const char *StepImport = QT_TRANSLATE_NOOP("tallyfen", "Import %1"); // file name
inline constexpr const char *StepAdd = QT_TRANSLATE_NOOP("tallyfen", "Add a student");
inline constexpr const char *StepRemove = QT_TRANSLATE_NOOP("tallyfen", "Delete %1 students");
inline constexpr const char *StepInfo =
    QT_TRANSLATE_NOOP("tallyfen", "Change the class's information");
// Separate from StepInfo because the school's details and the common comments are a different part
// of the settings from the class's name, year and term.
inline constexpr const char *StepSchool =
    QT_TRANSLATE_NOOP("tallyfen", "Change the school's information and the common comments");
inline constexpr const char *StepPhrase =
    QT_TRANSLATE_NOOP("tallyfen", "Add a common comment to %1's comment");
// The answer to InsertPhrase when the list is empty; it points to the settings field that
// InfoPhrases labels.
inline constexpr const char *NoPhrases = QT_TRANSLATE_NOOP(
    "tallyfen", "No common comments yet: type them in Class Settings, one a line.");
inline constexpr const char *NoStudentChosen =
    QT_TRANSLATE_NOOP("tallyfen", "Choose a student in the roster first.");
inline constexpr const char *ColumnCopied =
    QT_TRANSLATE_NOOP("tallyfen", "Copied “%1” of %2 students (by seat)");
inline constexpr const char *StepTick = QT_TRANSLATE_NOOP("tallyfen", "Tick %1's %2");
// Used for one direction of Command::Transfer, and StepBack for the other, so the undo list tells
// which way the students went.
inline constexpr const char *StepTransfer =
    QT_TRANSLATE_NOOP("tallyfen", "%1 students transferred out");
inline constexpr const char *StepBack = QT_TRANSLATE_NOOP("tallyfen", "%1 students back in class");
inline constexpr const char *StepTickBlock = QT_TRANSLATE_NOOP("tallyfen", "Tick %1 cells");
inline constexpr const char *StepUntickBlock = QT_TRANSLATE_NOOP("tallyfen", "Untick %1 cells");

// Dialogs and messages.
inline constexpr const char *FileFilterClass =
    QT_TRANSLATE_NOOP("tallyfen", "Class file (*.tallyfen)");
// Patterns within one pair of brackets are separated by spaces and shown together, so XLSX and CSV
// files appear in one list; the zip package is a choice of its own after ";;".
inline constexpr const char *FileFilterImport =
    QT_TRANSLATE_NOOP("tallyfen", "Spreadsheet (*.xlsx *.csv);;OneRoster 1.2 CSV package (*.zip)");
// Each format has a filter to itself, unlike the import's shared one: when writing, the choice of
// filter has to tell which format is meant.
inline constexpr const char *FileFilterExport =
    QT_TRANSLATE_NOOP("tallyfen", "XLSX workbook (*.xlsx);;CSV comma-separated (*.csv);;Report "
                                  "cards PDF (*.pdf);;OneRoster 1.2 CSV package (*.zip)");
// Without a dot, and equal to the pattern in FileFilterClass; if the two differed, a newly saved
// file would not be listed when opening one. It is not marked for translation, as a suffix must be
// the same in every language.
inline constexpr const char *ClassSuffix = "tallyfen";
inline constexpr const char *OpenTitle = QT_TRANSLATE_NOOP("tallyfen", "Open a class file");
inline constexpr const char *NewTitle = QT_TRANSLATE_NOOP("tallyfen", "New class");
inline constexpr const char *ImportTitle = QT_TRANSLATE_NOOP("tallyfen", "Import a spreadsheet");
inline constexpr const char *ExportTitle = QT_TRANSLATE_NOOP("tallyfen", "Export the class");
inline constexpr const char *PrintTitle = QT_TRANSLATE_NOOP("tallyfen", "Print report cards");
inline constexpr const char *OverviewTitle = QT_TRANSLATE_NOOP("tallyfen", "Print the class list");
inline constexpr const char *SettingsTitle = QT_TRANSLATE_NOOP("tallyfen", "Class settings");
// Names Ctrl+P outright, so it has to follow any change of the key that prints from the preview.
inline constexpr const char *PrintPreviewName =
    QT_TRANSLATE_NOOP("tallyfen", "Report card preview, one page a student; Ctrl+P prints");
inline constexpr const char *ErrorTitle = QT_TRANSLATE_NOOP("tallyfen", "Class Book");
// The four counts go in by position: added, updated, new seat, unchanged. Swapped arguments would
// still give a sentence that reads well but is wrong.
inline constexpr const char *ImportSummary =
    QT_TRANSLATE_NOOP("tallyfen", "%1 added, %2 updated, %3 with a new seat, %4 unchanged.");
inline constexpr const char *ImportLeaving =
    QT_TRANSLATE_NOOP("tallyfen", "Marked as transferred out: %1"); // names
inline constexpr const char *ImportPreviewTitle =
    QT_TRANSLATE_NOOP("tallyfen", "Import preview: %1"); // file name
inline constexpr const char *ImportConfirm = QT_TRANSLATE_NOOP("tallyfen", "Import");
// The offer made before the import, with the names written out so that the user can judge it;
// ImportLeaving reports afterwards what was marked.
inline constexpr const char *ImportMarkLeaving =
    QT_TRANSLATE_NOOP("tallyfen", "Mark %1 as transferred out"); // names
// Takes the place of StepImport when students were also marked as transferred out, naming both
// changes as one step.
inline constexpr const char *StepImportLeaving =
    QT_TRANSLATE_NOOP("tallyfen", "Import %1, %2 transferred out"); // file name, count
inline constexpr const char *ExportDone = QT_TRANSLATE_NOOP("tallyfen", "Exported %1");
// %1 is the number of students and %2 their names. The promise in brackets depends on the deletion
// being a step on the undo stack.
inline constexpr const char *RemoveQuestion =
    QT_TRANSLATE_NOOP("tallyfen", "Delete %1 students: %2?\n(Undo brings them back.)");
inline constexpr const char *PrintQuestion =
    QT_TRANSLATE_NOOP("tallyfen", "Whose report cards to print?");
inline constexpr const char *PrintSelected =
    QT_TRANSLATE_NOOP("tallyfen", "The %1 chosen students");
inline constexpr const char *PrintAll = QT_TRANSLATE_NOOP("tallyfen", "All %1 students");
inline constexpr const char *NoStudents =
    QT_TRANSLATE_NOOP("tallyfen", "This class has no students yet.");
inline constexpr const char *StartTitle = QT_TRANSLATE_NOOP("tallyfen", "Class Book");
inline constexpr const char *StartRecent = QT_TRANSLATE_NOOP("tallyfen", "Classes opened lately:");
inline constexpr const char *StartOpenRecent =
    QT_TRANSLATE_NOOP("tallyfen", "Open the chosen class");
// Shown in place of the list, so an empty start window explains itself; RecentEmpty does the same
// in the narrower submenu.
inline constexpr const char *StartNone = QT_TRANSLATE_NOOP("tallyfen", "(no class opened lately)");
inline constexpr const char *RecentEmpty = QT_TRANSLATE_NOOP("tallyfen", "(none)");
// %1 is the whole finished title, so this wraps the result of TitleFormat or TitleFormatNoClass
// instead of replacing it.
inline constexpr const char *ReadOnlyTitle =
    QT_TRANSLATE_NOOP("tallyfen", "%1 (read only)"); // the window's title
// The reason goes into the middle of a sentence, so it should come without a full stop of its own.
inline constexpr const char *ReadOnlyBar = QT_TRANSLATE_NOOP(
    "tallyfen", "Read only: %1. It can be viewed, exported and printed, not changed.");
inline constexpr const char *GoneTitle = QT_TRANSLATE_NOOP("tallyfen", "The class file is gone");
inline constexpr const char *SaveAsButton = QT_TRANSLATE_NOOP("tallyfen", "Save As…");
inline constexpr const char *SaveAsTitle = QT_TRANSLATE_NOOP("tallyfen", "Save as");
inline constexpr const char *SaveFailedMark =
    QT_TRANSLATE_NOOP("tallyfen", "Not saved: %1");  // a cell's tip while its text is unwritten
// Holds only places and a full-width space between them, so there is nothing to translate and Q
// gives it back unchanged.
inline constexpr const char *RecentEntry = "%1　%2"; // class, file name
inline constexpr const char *RecentClass =
    QT_TRANSLATE_NOOP("tallyfen", "class %1"); // after the year and the term

// The new-class and class-settings dialogs: the class's information, then the settings.
inline constexpr const char *InfoName = QT_TRANSLATE_NOOP("tallyfen", "Class");
inline constexpr const char *InfoYear = QT_TRANSLATE_NOOP("tallyfen", "School year");
inline constexpr const char *InfoTerm = QT_TRANSLATE_NOOP("tallyfen", "Term");
// The school's part of the report cards, and the teacher's phrase list.
inline constexpr const char *InfoSchool = QT_TRANSLATE_NOOP("tallyfen", "School");
inline constexpr const char *InfoTeacher = QT_TRANSLATE_NOOP("tallyfen", "Class teacher");
inline constexpr const char *InfoDateStyle = QT_TRANSLATE_NOOP("tallyfen", "Date printed");
// The order counts: entry 0 is the Minguo form and entry 1 the Common era form. Both examples show
// the same day, as a Minguo year is the Common era year less 1911: 2026 - 1911 = 115.
inline constexpr const char *DateStyles[] = {
    QT_TRANSLATE_NOOP("tallyfen", "Minguo era (115-1-20)"),
    QT_TRANSLATE_NOOP("tallyfen", "Common era (2026-1-20)")};
// The line break is what separates the comments, so a single common comment cannot run over two
// lines.
inline constexpr const char *InfoPhrases =
    QT_TRANSLATE_NOOP("tallyfen", "Common comments (one a line)");
inline constexpr const char *InfoSheet = QT_TRANSLATE_NOOP("tallyfen", "Sheet");
inline constexpr const char *SheetWeighted = QT_TRANSLATE_NOOP(
    "tallyfen", "Weighted sheet (homework, midterm, final, each with its percentage)");
inline constexpr const char *SheetQuick =
    QT_TRANSLATE_NOOP("tallyfen", "Quick sheet (final, midterm, homework percentages)");
// The quick sheet has fixed labels in PercentLabels; the weighted sheet's rows carry headers of
// their own, so its labels are built from those.
inline constexpr const char *WeightLabel =
    QT_TRANSLATE_NOOP("tallyfen", "%1 percentage"); // a weighted row's header
// Levels are numbered from 1 for the reader, so a level held at index 0 is shown as "Level 1
// score".
inline constexpr const char *LevelLabel =
    QT_TRANSLATE_NOOP("tallyfen", "Level %1 score"); // a weighted level, from 1
// Final, midterm, homework: the order that SheetQuick names, and the reverse of SheetWeighted's.
// Anything that pairs these labels with percentages by index must use this order.
inline constexpr const char *PercentLabels[] = {
    QT_TRANSLATE_NOOP("tallyfen", "Final exam percentage"),
    QT_TRANSLATE_NOOP("tallyfen", "Midterm percentage"),
    QT_TRANSLATE_NOOP("tallyfen", "Homework percentage")};

// Rich text: the pieces are joined into one literal, which as a whole is the key of its
// translation. Changing a single word therefore makes Q fall back to English until the translation
// is brought up to date. The text also repeats facts set elsewhere, such as the pass mark of 60,
// the grey and red, and the F6, F8, Shift+F8 and Ctrl+1 keys, so a change to any of them must be
// made here too.
inline constexpr const char *HelpText = QT_TRANSLATE_NOOP(
    "tallyfen",
    "<h3>Class Book</h3>"
    "<p>One row a student: seat, student number, name, then the sheet's scores, and last the "
    "results on grey (not typed in; a total below 60 in red).</p>"
    "<p>Typing in a score cell replaces the score; the file and the results follow every key. "
    "Enter moves down to the next student in the same column, Tab to the right. A block of scores "
    "copied from a spreadsheet is pasted with Ctrl+V from the chosen cell (one undo step).</p>"
    "<p>The sheet below shows the chosen student; choosing, typing or clearing a score there "
    "writes it back to the roster too. The percentages and levels are the class's settings, shared "
    "by all: changed, the whole class is worked out again.</p>"
    "<p>Every change is written into the class file at once, with no saving; every step can be "
    "undone and redone.</p>"
    "<p>F6 moves between the roster, find, the sheet and the class statistics, Ctrl+1 goes back to "
    "the roster; F8 hides or shows the sheet, Shift+F8 gives it a window of its own. Every "
    "command's keys are listed in the menus.</p>");
// Rich text as well; %1 is the version.
inline constexpr const char *AboutText =
    QT_TRANSLATE_NOOP("tallyfen", "<h3>Class Book %1</h3><p>Works out the whole class's results by "
                                  "the sheet's own arithmetic.</p><p>MIT licence.</p>");

} // namespace tallyfen::design
