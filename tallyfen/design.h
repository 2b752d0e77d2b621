// SPDX-License-Identifier: MIT
#pragma once

// The class book window's design values: its menus and their commands, the statistics panel's
// rows, the roster's and the chart's colours, its sizes and its texts. The window builds its
// menus and panels from these tables in loops; nothing here is computed.

#include "classbook/stats.h"
#include "runtime/numtext/numtext.h"

#include <QKeySequence>
#include <array>

namespace tallyfen::design {

using runtime::Colour;
using runtime::ColourFromHex;

enum class Menu { File, Edit, View, Window, Help };

struct MenuDesign
{
    Menu menu;
    const char *caption;
    const char *accessibleName;
};

inline constexpr MenuDesign Menus[] = {
    {Menu::File, "檔案(&F)", "檔案"}, {Menu::Edit, "編輯(&E)", "編輯"},
    {Menu::View, "檢視(&V)", "檢視"}, {Menu::Window, "視窗(&W)", "視窗"},
    {Menu::Help, "說明(&H)", "說明"},
};

enum class Command {
    NewClass,
    Open,
    Recent, // a submenu of the recent files
    Import,
    Export,
    Print,
    PrintPairs,
    PrintOverview,
    Quit,
    Undo,
    Redo,
    AddStudent,
    RemoveStudents,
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

struct CommandDesign
{
    Command command;
    Menu menu;
    const char *caption;
    QKeySequence::StandardKey key; // UnknownKey: none
    const char *statusTip;
    bool separatorBefore = false;
    // Further keys in portable text ("Ctrl+Y; Ctrl+,"), after the standard key's own; the
    // first one given is the menu's when there is no standard key on this desktop.
    const char *keys = nullptr;
    bool checkable = false;
};

inline constexpr CommandDesign Commands[] = {
    {Command::NewClass, Menu::File, "新增班級(&N)…", QKeySequence::New, "建立新的班級檔"},
    {Command::Open, Menu::File, "開啟(&O)…", QKeySequence::Open, "開啟班級檔"},
    {Command::Recent, Menu::File, "最近開啟(&R)", QKeySequence::UnknownKey, "最近開啟的班級檔"},
    {Command::SaveAs, Menu::File, "另存新檔(&A)…", QKeySequence::UnknownKey,
     "把班級存成另一個班級檔，在新視窗開啟（磁碟滿了或檔案不見時用）"},
    {Command::Import, Menu::File, "匯入(&I)…", QKeySequence::UnknownKey,
     "從試算表（XLSX、CSV）新增或更新學生", true, "Ctrl+I"},
    {Command::Export, Menu::File, "匯出(&E)…", QKeySequence::SaveAs,
     "把班級寫成試算表（XLSX、CSV）或成績單（PDF）", false, "Ctrl+Shift+S"},
    {Command::Print, Menu::File, "列印成績單(&P)…", QKeySequence::Print,
     "預覽並列印選取的或全部學生的成績單，每人一頁", true},
    {Command::PrintPairs, Menu::File, "列印成績單，每張兩份(&2)…", QKeySequence::UnknownKey,
     "A4 橫印，每張兩份 A5 成績單，中間畫裁切線"},
    {Command::PrintOverview, Menu::File, "列印成績一覽表(&L)…", QKeySequence::UnknownKey,
     "全班的分數、成績、名次與統計，A4 橫印，每頁都有標題列"},
    {Command::Quit, Menu::File, "結束(&X)", QKeySequence::Quit, "關閉這個班級", true},
    {Command::Undo, Menu::Edit, "復原(&U)", QKeySequence::Undo, "復原上一步"},
    {Command::Redo, Menu::Edit, "重做(&R)", QKeySequence::Redo, "重做復原的一步", false, "Ctrl+Y"},
    {Command::AddStudent, Menu::Edit, "新增學生(&A)", QKeySequence::UnknownKey,
     "在名單最後加一位學生", true, "Ctrl+Shift+N"},
    {Command::RemoveStudents, Menu::Edit, "刪除學生(&D)", QKeySequence::UnknownKey,
     "刪除選取的學生", false, "Ctrl+-"},
    {Command::Transfer, Menu::Edit, "轉出／回到班上(&T)", QKeySequence::UnknownKey,
     "把選取的學生標為轉出（保留所有成績），或讓轉出的學生回到班上"},
    {Command::ClassSettings, Menu::Edit, "班級設定(&S)…", QKeySequence::UnknownKey,
     "班級名稱、學年度、學期與成績單的設定", true, "Ctrl+,"},
    {Command::InsertPhrase, Menu::Edit, "插入常用評語(&M)…", QKeySequence::UnknownKey,
     "把班級設定裡的一則常用評語加到目前學生的評語後面"},
    {Command::CopyColumn, Menu::Edit, "複製欄位(&C)", QKeySequence::UnknownKey,
     "依座號順序把目前這一欄複製到剪貼簿，一行一位，可貼到網頁的成績輸入表"},
    {Command::Find, Menu::Edit, "尋找(&F)", QKeySequence::Find, "依姓名、座號或學號篩選名單"},
    {Command::ShowSheet, Menu::View, "成績表(&S)", QKeySequence::UnknownKey,
     "顯示或隱藏下方的成績表", false, "F8", true},
    {Command::FloatSheet, Menu::View, "成績表另開視窗(&W)", QKeySequence::UnknownKey,
     "把成績表放到自己的視窗，或放回名單下方", false, "Shift+F8", true},
    {Command::ShowStats, Menu::View, "全班統計(&T)", QKeySequence::UnknownKey, "顯示或隱藏全班統計",
     false, "F9", true},
    {Command::Sort, Menu::View, "排序(&O)", QKeySequence::UnknownKey, "依一欄排序名單", true},
    {Command::GoToRoster, Menu::View, "到名單(&L)", QKeySequence::UnknownKey,
     "把游標移到名單目前的儲存格", true, "Ctrl+1"},
    {Command::GoToSheet, Menu::View, "到成績表(&G)", QKeySequence::UnknownKey,
     "把游標移到成績表的第一個分數", false, "Ctrl+2"},
    {Command::GoToStats, Menu::View, "到全班統計(&C)", QKeySequence::UnknownKey,
     "把游標移到全班統計", false, "Ctrl+3"},
    {Command::NextPane, Menu::View, "下一個區域(&N)", QKeySequence::UnknownKey,
     "名單、尋找、成績表、全班統計依序輪流", false, "F6"},
    {Command::PreviousPane, Menu::View, "上一個區域(&P)", QKeySequence::UnknownKey,
     "依相反的順序輪流", false, "Shift+F6"},
    {Command::AllClasses, Menu::Window, "全部班級(&A)…", QKeySequence::UnknownKey,
     "開啟的與最近的班級並排比較，並可匯出", false, "Ctrl+Shift+A"},
    {Command::NextWindow, Menu::Window, "下一個班級(&N)", QKeySequence::UnknownKey,
     "切換到下一個開啟的班級", true, "Ctrl+Tab"},
    {Command::PreviousWindow, Menu::Window, "上一個班級(&P)", QKeySequence::UnknownKey,
     "切換到上一個開啟的班級", false, "Ctrl+Shift+Tab; Ctrl+Shift+Backtab"},
    {Command::Windows, Menu::Window, "開啟的班級", QKeySequence::UnknownKey, "開啟的班級", true},
    {Command::Help, Menu::Help, "使用說明(&H)", QKeySequence::HelpContents, "如何使用班級成績簿"},
    {Command::About, Menu::Help, "關於(&A)", QKeySequence::UnknownKey, "版本與授權"},
};

// The statistics panel, top to bottom: the figure, its caption and its text.
enum class Figure { Count, Mean, Median, StdDev, Highest, Lowest, BelowPass };

using FigureTexts = classbook::ClassStatsTexts;

struct FigureDesign
{
    Figure figure;
    const char *caption;
    QString FigureTexts::*text;
};

inline constexpr FigureDesign Figures[] = {
    {Figure::Count, "人數", &FigureTexts::count},
    {Figure::Mean, "平均", &FigureTexts::mean},
    {Figure::Median, "中位數", &FigureTexts::median},
    {Figure::StdDev, "標準差", &FigureTexts::stdDev},
    {Figure::Highest, "最高", &FigureTexts::highest},
    {Figure::Lowest, "最低", &FigureTexts::lowest},
    {Figure::BelowPass, "不及格", &FigureTexts::belowPass},
};

// The roster's colours.
inline constexpr Colour ResultBack = ColourFromHex(0xEDEDED);  // results are never typed in
inline constexpr Colour FailingFore = ColourFromHex(0xC00000); // a total below the pass mark
inline constexpr Colour FailingBack = ColourFromHex(0xFBE3E3);
inline constexpr Colour UnsavedBack = ColourFromHex(0xFFD6A0); // an editor whose text is unwritten
inline constexpr int UnsavedRetryMs = 2000; // how often such an editor tries to write again
inline constexpr Colour TransferredFore = ColourFromHex(0x808080); // 轉出: kept, out of the figures
inline constexpr Colour TransferredBack = ColourFromHex(0xF4F4F4);
inline constexpr Colour MarkedBack = ColourFromHex(0xFFF0C8); // a score that looks like a typo
inline constexpr Colour MarkedFore = ColourFromHex(0x8A5A00);

// The chart of totals in ten-point bands.
inline constexpr Colour BarPass = ColourFromHex(0x4A7FB5);
inline constexpr Colour BarFail = ColourFromHex(0xC85050);
inline constexpr Colour ChartAxis = ColourFromHex(0x606060);
inline constexpr int ChartMinWidth = 260;  // pixels
inline constexpr int ChartMinHeight = 160; // pixels

// The window's own face, before the style's: Traditional Chinese first.
inline constexpr const char *InterfaceFaces[] = {"Noto Sans CJK TC", "Noto Sans TC"};

// The 檢視 › 排序 submenu: the current column either way, then every column.
inline constexpr const char *SortAscending = "依目前欄由小到大(&A)";
inline constexpr const char *SortDescending = "依目前欄由大到小(&D)";
inline constexpr const char *SortAscendingKey = "Ctrl+Shift+Up";
inline constexpr const char *SortDescendingKey = "Ctrl+Shift+Down";
inline constexpr const char *SortByColumn = "依%1排序"; // a column's header

// Sizes in pixels. The window opens at this size where the screen has room, else at the
// screen's free area less a margin; nothing in it asks for more than a small laptop's screen.
inline constexpr int WindowWidth = 1240;
inline constexpr int WindowHeight = 900;
inline constexpr int ScreenMargin = 24;        // kept free around a window fitted to the screen
inline constexpr int SheetMinWidth = 420;      // the sheet's dock; a wider sheet scrolls
inline constexpr int SheetMinHeight = 150;     // a taller sheet scrolls in its dock
inline constexpr int DialogScreenShare = 80;   // a dialog's most height, percent of the screen
inline constexpr int IdentityColumnWidth = 70; // seat and number
inline constexpr int NameColumnWidth = 90;
inline constexpr int ScoreColumnWidth = 62;
inline constexpr int CommentColumnWidth = 240;
inline constexpr int RecentFiles = 8;

// Texts.
inline constexpr const char *ProgramName = "班級成績簿";
inline constexpr const char *TitleFormat = "%1 — %2 — 班級成績簿";   // class, file name
inline constexpr const char *TitleFormatNoClass = "%1 — 班級成績簿"; // file name
inline constexpr const char *RosterName = "學生名單";
inline constexpr const char *FrozenLeftName = "名單固定欄：座號、學號、姓名";
inline constexpr const char *FrozenRightName = "名單固定欄：計算結果";
inline constexpr const char *FindName = "尋找學生";
inline constexpr const char *FindPrompt = "尋找姓名、座號或學號";
inline constexpr const char *StatsName = "全班統計";
inline constexpr const char *ChartName = "總分分布圖";
inline constexpr const char *ChartTitle = "總分分布（每 10 分一組）";
inline constexpr const char *ChartBandName = "%1 到 %2 分：%3 人";
inline constexpr const char *ChartOutside = "低於 0 分：%1 人，高於 100 分：%2 人";
inline constexpr const char *SheetDockTitle = "成績表";
inline constexpr const char *SheetNone = "請在名單中選一位學生";
inline constexpr const char *FailingMark = "不及格";
inline constexpr const char *TransferredMark = "轉出";
// A score the sheet counts as typed, though it looks like a typo.
inline constexpr const char *ScoreAbove = "%1 超過 100";
inline constexpr const char *ScoreBelow = "%1 低於 0";
inline constexpr const char *ScoreNotNumber = "%1 不是分數，以 0 計";
inline constexpr const char *StatusOutOfRange = "；%1 格分數超出 0 到 100";
inline constexpr const char *StatusNotNumber = "；%1 格文字以 0 計";
inline constexpr const char *WeightsSum = "百分比合計 %1%，不是 100%";
inline constexpr const char *WeightsSumName = "百分比合計";
inline constexpr const char *StatsEntered = "已輸入 %1／%2 位"; // with scores, in the class
inline constexpr const char *StatusStudents = "共 %1 位學生";
inline constexpr const char *PasteDone = "貼上 %1 列"; // rows pasted
inline constexpr const char *PasteRowsLeft = "；另有 %1 列超出名單，未貼上";
inline constexpr const char *PasteCellsLeft = "；另有 %1 格是計算結果或超出最後一欄，未貼上";
inline constexpr const char *CellWhere = "%1 號 %2，「%3」："; // seat, name, header
inline constexpr const char *PasteTooLong = "貼上的文字有 %1 個字元，一格最多 %2 個，未貼上";
inline constexpr const char *TypedTooLong = "一格最多 %1 個字元";
inline constexpr const char *StatusName = "狀態列";
inline constexpr const char *StatusTotal = "%1 的%2：%3"; // student, total's header, total
inline constexpr const char *StatusFound = "符合 %1 位學生";
inline constexpr const char *RowHeader = "%1 號 %2"; // seat, name: the student a row is

// The 全部班級 view: one row per class, these columns, left to right.
enum class Standing { Class, File, Count, Mean, Median, PassRate, Top, Average, Bottom };

struct StandingDesign
{
    Standing standing;
    const char *caption;
};

inline constexpr StandingDesign Standings[] = {
    {Standing::Class, "班級"}, {Standing::File, "檔案"},     {Standing::Count, "人數"},
    {Standing::Mean, "平均"},  {Standing::Median, "中位數"}, {Standing::PassRate, "及格率"},
    {Standing::Top, "頂標"},   {Standing::Average, "均標"},  {Standing::Bottom, "底標"},
};
inline constexpr const char *AllClassesTitle = "全部班級";
inline constexpr const char *AllClassesExport = "匯出(&E)…";
inline constexpr const char *AllClassesUnreadable = "無法開啟";
inline constexpr const char *AllClassesWorkbook = "各班成績匯出成一個活頁簿(&W)…";
inline constexpr const char *FileFilterWorkbook = "XLSX 活頁簿 (*.xlsx)";
inline constexpr const char *FileFilterAllClasses = "XLSX 活頁簿 (*.xlsx);;CSV 逗號分隔 (*.csv)";

// The undo steps' names.
inline constexpr const char *StepTyping = "輸入 %1 的%2"; // student, column
inline constexpr const char *StepSetting = "修改班級設定";
inline constexpr const char *StepPaste = "貼上 %1 格";
inline constexpr const char *StepClear = "清除 %1 格";
inline constexpr const char *StepSheet = "在成績表修改 %1"; // student
inline constexpr const char *StepImport = "匯入 %1";        // file name
inline constexpr const char *StepAdd = "新增學生";
inline constexpr const char *StepRemove = "刪除 %1 位學生";
inline constexpr const char *StepInfo = "修改班級資料";
inline constexpr const char *StepSchool = "修改學校資料與常用評語";
inline constexpr const char *StepPhrase = "在 %1 的評語加上常用評語";
inline constexpr const char *NoPhrases = "還沒有常用評語：請在「班級設定」裡輸入，一行一則。";
inline constexpr const char *NoStudentChosen = "請先在名單上選一位學生。";
inline constexpr const char *ColumnCopied = "已複製「%1」%2 位學生的資料（依座號）";
inline constexpr const char *StepTick = "勾選 %1 的%2";
inline constexpr const char *StepTransfer = "%1 位學生轉出";
inline constexpr const char *StepBack = "%1 位學生回到班上";
inline constexpr const char *StepTickBlock = "勾選 %1 格";
inline constexpr const char *StepUntickBlock = "取消勾選 %1 格";

// Dialogs and messages.
inline constexpr const char *FileFilterClass = "班級檔 (*.tallyfen)";
inline constexpr const char *FileFilterImport =
    "試算表 (*.xlsx *.csv);;OneRoster 1.2 CSV 套件 (*.zip)";
inline constexpr const char *FileFilterExport =
    "XLSX 活頁簿 (*.xlsx);;CSV 逗號分隔 (*.csv);;成績單 "
    "PDF (*.pdf);;OneRoster 1.2 CSV 套件 (*.zip)";
inline constexpr const char *ClassSuffix = "tallyfen";
inline constexpr const char *OpenTitle = "開啟班級檔";
inline constexpr const char *NewTitle = "新增班級";
inline constexpr const char *ImportTitle = "匯入試算表";
inline constexpr const char *ExportTitle = "匯出班級";
inline constexpr const char *PrintTitle = "列印成績單";
inline constexpr const char *OverviewTitle = "列印成績一覽表";
inline constexpr const char *SettingsTitle = "班級設定";
inline constexpr const char *PrintPreviewName = "成績單預覽，每位學生一頁；Ctrl+P 列印";
inline constexpr const char *ErrorTitle = "班級成績簿";
inline constexpr const char *ImportSummary = "新增 %1 位、更新 %2 位、換座號 %3 位，%4 位不變。";
inline constexpr const char *ImportLeaving = "標為轉出：%1";      // names
inline constexpr const char *ImportPreviewTitle = "匯入預覽：%1"; // file name
inline constexpr const char *ImportConfirm = "匯入";
inline constexpr const char *ImportMarkLeaving = "將 %1 標為轉出";     // names
inline constexpr const char *StepImportLeaving = "匯入 %1，%2 位轉出"; // file name, count
inline constexpr const char *ExportDone = "已匯出 %1";
inline constexpr const char *RemoveQuestion = "刪除 %1 位學生：%2？\n（可以用「復原」找回。）";
inline constexpr const char *PrintQuestion = "要列印哪些學生的成績單？";
inline constexpr const char *PrintSelected = "選取的 %1 位學生";
inline constexpr const char *PrintAll = "全部 %1 位學生";
inline constexpr const char *NoStudents = "這個班級還沒有學生。";
inline constexpr const char *StartTitle = "班級成績簿";
inline constexpr const char *StartRecent = "最近開啟的班級：";
inline constexpr const char *StartOpenRecent = "開啟選取的班級";
inline constexpr const char *StartNone = "（沒有最近開啟的班級）";
inline constexpr const char *RecentEmpty = "（無）";
inline constexpr const char *ReadOnlyTitle = "%1（唯讀）"; // the window's title
inline constexpr const char *ReadOnlyBar = "唯讀：%1。可以檢視、匯出與列印，不能修改。";
inline constexpr const char *GoneTitle = "班級檔不見了";
inline constexpr const char *SaveAsButton = "另存新檔…";
inline constexpr const char *SaveAsTitle = "另存新檔";
inline constexpr const char *SaveFailedMark =
    "未存檔：%1";                                    // a cell's tip while its text is unwritten
inline constexpr const char *RecentEntry = "%1　%2"; // class, file name
inline constexpr const char *RecentClass = "%1 班";  // after the year and the term

// The new-class and class-settings dialogs: the class's information, then the settings.
inline constexpr const char *InfoName = "班級";
inline constexpr const char *InfoYear = "學年度";
inline constexpr const char *InfoTerm = "學期";
// The school's part of the report cards, and the teacher's phrase list.
inline constexpr const char *InfoSchool = "學校名稱";
inline constexpr const char *InfoTeacher = "導師姓名";
inline constexpr const char *InfoDateStyle = "列印日期";
inline constexpr const char *DateStyles[] = {"民國（中華民國 115 年 1 月 20 日）",
                                             "西元（2026 年 1 月 20 日）"};
inline constexpr const char *InfoPhrases = "常用評語（一行一則）";
inline constexpr const char *InfoSheet = "成績表";
inline constexpr const char *SheetWeighted = "加權成績表（作業、期中考、期末考，各有百分比）";
inline constexpr const char *SheetQuick = "快速成績表（期末考、期中考、平時作業百分比）";
inline constexpr const char *WeightLabel = "%1百分比";  // a weighted row's header
inline constexpr const char *LevelLabel = "第%1級分數"; // a weighted level, from 1
inline constexpr const char *PercentLabels[] = {"期末考百分比", "期中考百分比", "平時作業百分比"};

inline constexpr const char *HelpText =
    "<h3>班級成績簿</h3>"
    "<p>每位學生一列：座號、學號、姓名，然後是成績表的各項分數，最後是灰底的計算結果"
    "（不能輸入，總分低於 60 以紅色標示）。</p>"
    "<p>在分數格直接打字就會取代原來的分數，每打一個字，檔案與結果就立刻更新；"
    "按 Enter 往下移到同一欄的下一位學生，按 Tab 往右移。從試算表複製一整塊分數，"
    "選好起點按 Ctrl+V 即可貼上（一步復原）。</p>"
    "<p>下方的成績表顯示選取的學生；在成績表裡點選分數、輸入或歸零也會寫回名單。"
    "百分比與級分是全班共用的班級設定，改了全班一起重算。</p>"
    "<p>所有變更都立刻寫進班級檔，不必存檔；每一步都能復原與重做。</p>"
    "<p>F6 在名單、尋找、成績表與全班統計之間移動，Ctrl+1 回到名單；F8 隱藏或顯示成績表，"
    "Shift+F8 讓它另開視窗。每個指令的按鍵都列在選單裡。</p>";
inline constexpr const char *AboutText =
    "<h3>班級成績簿 %1</h3><p>以成績表本身的算法計算全班成績。</p><p>MIT 授權。</p>";

} // namespace tallyfen::design
