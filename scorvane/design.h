// SPDX-License-Identifier: MIT
#pragma once

// Design values of the weighted score sheet: positions and sizes in twips, colours, captions
// and fonts. Form1's constructor builds every control from these tables.

#include "runtime/designvalues.h"
#include "scorvane/avrsum.h"

#include <array>
#include <optional>

namespace scorvane::design {

using runtime::Align;
using runtime::Colour;
using runtime::ColourFromHex;
using runtime::DesignFont;
using runtime::Line;
using runtime::Shape;
using runtime::TwipRect;
using Array = Fields::Array;

inline constexpr const char *Caption = "Tallyfen 3.0A";
inline constexpr int ClientWidth = 15075;
inline constexpr int ClientHeight = 5790;
inline constexpr int ClientLeft = 810;
inline constexpr int ClientTop = 1005;
inline constexpr Colour WindowColour = ColourFromHex(0xC0C0C0);
inline constexpr Colour Grey = ColourFromHex(0x808080);
inline constexpr Colour Black = ColourFromHex(0x000000);
inline constexpr Colour White = ColourFromHex(0xFFFFFF);

inline constexpr DesignFont Ming1575{.face = "新細明體", .points = 15.75, .bold = true};
inline constexpr DesignFont Ming1425{.face = "新細明體", .points = 14.25, .bold = true};
inline constexpr DesignFont Ming12{.face = "新細明體", .points = 12, .bold = true};
inline constexpr DesignFont Ming9{.face = "新細明體", .points = 9, .bold = true};
// The instruction strip's 42 full-width characters need a hair less than their 13 px each.
inline constexpr DesignFont Sans975{.face = "微軟正黑體", .points = 9.75, .letterSpacing = -0.25};

// The text of every score and computed field when the sheet opens.
inline constexpr const char *Opening = "0";
// The most characters a field holds (every field of the toolkit's).
using runtime::MaxTextLength;

using scorvane::HomeworkRows;
using scorvane::ScoreRows;
inline constexpr int Levels = 11; // pick buttons per row, grade level fields

// Score row r: title Label1(r), score Text1(r), weight caption Label2(r), contribution
// Text4(r), pick frame Frame(r + 1), weight Text3(r). The weight caption is the weight's text
// followed by WeightSuffix.
struct Row
{
    const char *title;
    Colour colour;
    const char *weight;
    TwipRect label1;
    TwipRect text1;
    TwipRect label2;
    TwipRect text4;
    int frameLeft;
    int frameTop;
    TwipRect text3;
    bool frameTip; // carries the reset tooltip
};

inline constexpr std::array<Row, ScoreRows> Rows{{
    {"作 業 1",
     ColourFromHex(0xFFFF80),
     "10%",
     {0, 375, 1335, 375},
     {1440, 315, 1200, 435},
     {2775, 330, 930, 375},
     {4005, 330, 1140, 405},
     5430,
     105,
     {13830, 315, 1095, 375},
     true},
    {"作 業 2",
     ColourFromHex(0xFFFF80),
     "10%",
     {0, 1095, 1335, 375},
     {1470, 1005, 1200, 435},
     {2775, 1065, 930, 375},
     {4005, 1065, 1140, 405},
     5430,
     825,
     {13830, 1065, 1095, 375},
     true},
    {"作 業 3",
     ColourFromHex(0xFFFF80),
     "10%",
     {0, 1830, 1335, 375},
     {1440, 1755, 1200, 435},
     {2775, 1800, 1035, 375},
     {4005, 1800, 1140, 405},
     5430,
     1545,
     {13830, 1785, 1095, 375},
     true},
    {"作 業 4",
     ColourFromHex(0xFFFF80),
     "10%",
     {0, 2475, 1335, 375},
     {1440, 2445, 1200, 435},
     {2775, 2475, 930, 375},
     {4005, 2445, 1140, 405},
     5430,
     2265,
     {13830, 2505, 1095, 375},
     false},
    {"期中考",
     ColourFromHex(0x80FFFF),
     "30%",
     {75, 3795, 1215, 375},
     {1410, 3750, 1155, 435},
     {2775, 3780, 930, 375},
     {3975, 3750, 1155, 435},
     5430,
     3510,
     {13860, 3735, 1095, 375},
     true},
    {"期末考",
     ColourFromHex(0xFF80FF),
     "30%",
     {75, 4470, 1215, 375},
     {1395, 4470, 1155, 435},
     {2775, 4515, 930, 375},
     {3975, 4485, 1155, 435},
     5430,
     4230,
     {13875, 4485, 1095, 375},
     true},
}};

// What assistive technology calls each control: the row's title with the field's role.
inline constexpr std::array<const char *, ScoreRows> RowNames{"作業1", "作業2",  "作業3",
                                                              "作業4", "期中考", "期末考"};
inline constexpr const char *ScoreName = "分數";            // Text1(r)
inline constexpr const char *ContributionName = "加權分數"; // Text4(r)
inline constexpr const char *WeightName = "百分比";         // Text3(r)
inline constexpr const char *PickRowName = "點選分數列";    // frame r
inline constexpr const char *PickName = "點選分數 ";        // pick button, then its caption
inline constexpr const char *LevelName = "第%1級分數";      // Text2(i), numbered from 1
inline constexpr const char *ResetName = "歸零";            // Command1

inline constexpr const char *WeightSuffix = " =";

inline constexpr int FrameWidth = 8055;
inline constexpr int FrameHeight = 735;

// Grade level i: caption of pick button i in every row and text of Text2(i). A level without a
// colour keeps the toolkit's own text colour.
struct Level
{
    const char *caption;
    std::optional<Colour> pickColour;  // pick buttons' text
    std::optional<Colour> levelColour; // Text2(i)'s text
};

inline constexpr std::array<Level, Levels> LevelTable{{
    {"90", {}, {}},
    {"88", ColourFromHex(0x0000C0), ColourFromHex(0x0000FF)},
    {"85", ColourFromHex(0x0000C0), ColourFromHex(0x0000FF)},
    {"82", ColourFromHex(0x0000C0), ColourFromHex(0x0000FF)},
    {"80", ColourFromHex(0x0000C0), ColourFromHex(0x0000FF)},
    {"75", ColourFromHex(0x800080), ColourFromHex(0x800080)},
    {"70", ColourFromHex(0x800080), ColourFromHex(0x800080)},
    {"60", ColourFromHex(0x008000), ColourFromHex(0x008000)},
    {"50", ColourFromHex(0xFF0000), ColourFromHex(0xFF0000)},
    {"40", ColourFromHex(0xFF0000), ColourFromHex(0xFF0000)},
    {"0", ColourFromHex(0xFF0000), ColourFromHex(0xFF0000)},
}};

// Pick button i inside its frame; in row 1, buttons 1 and 5 sit a little higher.
constexpr TwipRect PickButton(int row, int i)
{
    const bool raised = row == 1 && (i == 1 || i == 5);
    return {120 + 720 * i, raised ? 210 : 240, 615, 375};
}

constexpr TwipRect LevelField(int i)
{
    return {5550 + 720 * i, 5205, 615, 360};
}

// The band colour of a grade level, tested in order.
struct Band
{
    double atLeast;
    Colour colour;
};
inline constexpr std::array<Band, 4> Bands{{
    {90, ColourFromHex(0x000000)},
    {80, ColourFromHex(0x0000FF)},
    {70, ColourFromHex(0x800080)},
    {60, ColourFromHex(0x008000)},
}};
inline constexpr Colour BelowBands = ColourFromHex(0xFF0000);

inline constexpr Colour AverageColour = ColourFromHex(0xC0FFC0);
inline constexpr Colour TotalColour = ColourFromHex(0x80FF80);
inline constexpr Colour ResetColour = ColourFromHex(0xFFC080);

// The summary below the homework rows and at the foot of the sheet: the homework average
// Text1(7), the homework subtotal Text4(6) and the total Text1(6), with their labels.
struct SummaryField
{
    Array array; // Text1 or Text4
    int index;
    TwipRect at;
    Colour back;
    std::optional<Colour> fore; // none: the toolkit's own
    const char *name;           // what assistive technology calls it
};
inline constexpr std::array<SummaryField, 3> SummaryFields{{
    {Array::Text1, AverageField, {1410, 3150, 1155, 435}, AverageColour, Black, "作業平均"},
    {Array::Text4, SubtotalField, {3990, 3120, 1140, 405}, AverageColour, {}, "作業加權小計"},
    {Array::Text1, TotalField, {1470, 5145, 2565, 435}, TotalColour, Black, "學期總分"},
}};

// Label2(6) reads this prefix, the homework rows' weights added up and "%"; Label2(7) the
// weights of every row added up and "%".
inline constexpr const char *HomeworkWeightPrefix = "作業";
inline constexpr const char *PercentSign = "%";

enum class LabelArray { Label1, Label2 };
struct SummaryLabel
{
    LabelArray array;
    int index;
    TwipRect at;
    DesignFont font;
    const char *caption;
    const char *prefix = "";
    Align align = Align::Left;
};
inline constexpr std::array<SummaryLabel, 4> SummaryLabels{{
    {LabelArray::Label1, 7, {75, 3195, 1275, 375}, Ming1425, "作業平均"},
    {LabelArray::Label2, 6, {2625, 3240, 1575, 375}, Ming1425, "40%", HomeworkWeightPrefix},
    {LabelArray::Label1, 6, {105, 5205, 1380, 375}, Ming1575, "學期總分"},
    {LabelArray::Label2, 7, {4095, 5250, 1050, 315}, Ming1425, "100%", "", Align::Centre},
}};

inline constexpr TwipRect ResetButton{13695, 5205, 1230, 375}; // Command1
inline constexpr const char *ResetCaption = "歸  零";
inline constexpr const char *ResetButtonTip = "所有分數歸零，並取消已點選的級次";

// The instruction strip Label3, white on black, over a rounded backing (Shape2).
inline constexpr TwipRect Instructions{5430, 3150, 8070, 270};
inline constexpr const char *InstructionsCaption =
    "※左列各欄分數可直接由鍵盤輸入※百分比由右邊各欄更改※各級次分數由下面白色欄位更改※";
inline constexpr const char *ResetTip = "按下滑鼠右鍵可全部歸零";

// Decoration, drawn on the window surface beneath the controls.
inline constexpr Colour LineBlue = ColourFromHex(0x0000FF);
inline constexpr std::array<Shape, 2> Shapes{{
    {{30, 0, 15165, 5790}, LineBlue, 8, false, false, {}},  // Shape1
    {{5415, 3105, 8100, 360}, Black, 2, true, true, Black}, // Shape2, behind Label3
}};
inline constexpr std::array<Line, 9> Lines{{
    {5250, 0, 5250, 5040, LineBlue, 5, false},      // Line1
    {45, 5040, 15225, 5040, LineBlue, 5, false},    // Line2
    {13710, -15, 13710, 5025, LineBlue, 5, false},  // Line3
    {13710, 3255, 15120, 3255, LineBlue, 5, false}, // Line4
    {0, 3045, 5250, 3045, LineBlue, 5, true},       // Line5
    {4935, 5040, 5040, 5040, Black, 1, false},      // Line6
    {13545, 5040, 13860, 5040, LineBlue, 5, false}, // Line7
    {105, 3675, 5250, 3675, LineBlue, 5, false},    // Line8
    {5250, 5040, 5250, 5775, LineBlue, 5, false},   // Line9
}};

} // namespace scorvane::design
