// SPDX-License-Identifier: MIT
#pragma once

// Design values of the quick score sheet: positions and sizes in twips, colours, captions and
// fonts. Form1's constructor builds every control from these tables.

#include "quillmark/calc.h"
#include "runtime/designvalues.h"

#include <array>

namespace quillmark::design {

using runtime::Colour;
using runtime::ColourFromHex;
using runtime::DesignFont;
using runtime::TwipRect;

inline constexpr const char *Caption = "Quillmark";
inline constexpr int ClientWidth = 5295;
inline constexpr int ClientHeight = 3165;
inline constexpr Colour WindowColour = ColourFromHex(0xC0C0FF);
// The most characters a field or a percentage box holds (every field of the toolkit's).
using runtime::MaxTextLength;

// Text1, Text2, Text3
inline constexpr DesignFont ScoreFont{.face = "Arial", .points = 10.5, .bold = true};
// Text8
inline constexpr DesignFont TotalFont{.face = "Arial", .points = 18, .bold = true};
// Label1..Label3
inline constexpr DesignFont TitleFont{.face = "新細明體", .points = 11.25, .bold = true};
// Homework row numbers
inline constexpr DesignFont NumberFont{.face = "新細明體", .points = 12, .bold = true};
// Label9
inline constexpr DesignFont TotalTitleFont{.face = "新細明體", .points = 13.5, .bold = true};
// Command1, Command2
inline constexpr DesignFont ButtonFont{.face = "新細明體", .points = 9.75, .bold = true};

// A label or control known by its design name.
struct Named
{
    const char *name;
    const char *caption;
    TwipRect at;
};

// Column titles over the percentage boxes.
inline constexpr std::array<Named, 3> Titles{{
    {"Label1", "期末考", {210, 90, 780, 210}},
    {"Label2", "期中考", {1344, 96, 780, 204}},
    {"Label3", "平時作業", {2730, 90, 975, 210}},
}};

// Percentage boxes Combo1..Combo3 for the final exam, the midterm and the homework, in the
// window's own font; the prompt shows in the edit part and is not one of the items.
struct Combo
{
    const char *name;
    const char *prompt;
    TwipRect at;
    const char *accessibleName;
};
inline constexpr std::array<Combo, 3> Combos{{
    {"Combo1", "百分比", {192, 384, 1068, 276}, "期末考百分比"},
    {"Combo2", "百分比", {1344, 384, 1080, 300}, "期中考百分比"},
    {"Combo3", "百分比", {2784, 384, 2325, 300}, "平時作業百分比"},
}};
inline constexpr std::array<const char *, 10> Percentages{
    "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%",
};

inline constexpr TwipRect FinalScore{192, 768, 1068, 300};    // Text1
inline constexpr TwipRect MidtermScore{1344, 768, 1068, 336}; // Text2

// The box around the total; Label9 lies inside it, Text8 lies on the window over it.
inline constexpr TwipRect TotalFrame{192, 1248, 2124, 1356}; // Frame1
inline constexpr Colour FrameColour = ColourFromHex(0xC0C0FF);
inline constexpr Named TotalTitle{"Label9", "總成績", {480, 192, 1260, 396}}; // in Frame1
inline constexpr TwipRect Total{384, 1824, 1740, 396};                        // Text8
inline constexpr const char *TotalAtOpening = "0";

// Command1 clears, Command2 closes. The captions hold an ideographic space (U+3000) between
// their two characters.
struct Button
{
    const char *name;
    const char *caption;
    TwipRect at;
    Colour colour;
    const char *accessibleName;
};
inline constexpr std::array<Button, 2> Buttons{{
    {"Command1", "清\u3000除", {192, 2730, 2100, 300}, ColourFromHex(0xC0FFC0), "清除"},
    {"Command2", "關\u3000閉", {2520, 2730, 2625, 300}, ColourFromHex(0xFFC0C0), "關閉"},
}};

// Homework row i: number label, check box Check1(i) and score field Text3(i). Rows 0..4 form
// the left column, rows 5..9 the right one. A number label reaches from its left edge to the
// row's check box and is as tall as the check box.
struct HomeworkRow
{
    const char *labelName;
    const char *number;
    TwipRect label;
    TwipRect check;
    TwipRect field;
};

using quillmark::HomeworkRows;
inline constexpr std::array<HomeworkRow, HomeworkRows> Homework{{
    {"Label4", "1", {2520, 768, 264, 300}, {2784, 768, 204, 300}, {2976, 768, 780, 300}},
    {"Label5", "2", {2496, 1152, 288, 300}, {2784, 1152, 204, 300}, {2976, 1152, 780, 300}},
    {"Label6", "3", {2496, 1536, 288, 300}, {2784, 1536, 204, 300}, {2976, 1536, 780, 300}},
    {"Label7", "4", {2496, 1920, 288, 300}, {2784, 1920, 204, 300}, {2976, 1920, 780, 300}},
    {"Label8", "5", {2496, 2304, 288, 300}, {2784, 2304, 204, 300}, {2976, 2304, 780, 300}},
    {"Label10", "6", {3885, 735, 285, 300}, {4170, 735, 204, 300}, {4365, 735, 780, 300}},
    {"Label11", "7", {3885, 1155, 285, 300}, {4170, 1155, 204, 300}, {4365, 1155, 780, 300}},
    {"Label12", "8", {3885, 1481, 285, 300}, {4170, 1481, 204, 300}, {4365, 1577, 780, 285}},
    {"Label13", "9", {3885, 1890, 285, 300}, {4170, 1890, 204, 300}, {4365, 1995, 780, 285}},
    {"Label14", "10", {3780, 2310, 390, 300}, {4170, 2310, 204, 300}, {4365, 2317, 780, 285}},
}};

// What assistive technology calls each control.
inline constexpr const char *FinalScoreName = "期末考分數";        // Text1
inline constexpr const char *MidtermScoreName = "期中考分數";      // Text2
inline constexpr const char *HomeworkScoreName = "平時作業%1分數"; // Text3(i), numbered from 1
inline constexpr const char *HomeworkTickName = "計入平時作業%1";  // Check1(i)
inline constexpr const char *TotalName = "總成績";                 // Text8

} // namespace quillmark::design
