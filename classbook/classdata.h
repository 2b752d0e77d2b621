// SPDX-License-Identifier: MIT
#pragma once

// What a class file holds: the class, its sheet settings and its students, every input as the
// text the teacher typed. Results are never held; they are computed from these texts by the
// sheets' own code.

#include <QString>
#include <QtGlobal>
#include <map>
#include <vector>

namespace classbook {

enum class SheetKind {
    Weighted, // scorvane: four homework scores, the midterm, the final; weights and levels
    Quick,    // quillmark: the final, the midterm, ten homework scores with ticks; percentages
    Scheme,   // the school's own grading scheme (classbook/scheme/): marks by item, no sheet
};

// How many texts of each kind a sheet has.
struct SheetShape
{
    int fields;   // inputs per student: weighted Text1(0..5); quick Text1, Text2, Text3(0..9)
    int ticks;    // tick boxes per student: quick Check1(0..9)
    int settings; // class settings: weighted Text3(0..5) then Text2(0..10); quick Combo1..3
};

constexpr SheetShape ShapeOf(SheetKind kind)
{
    return kind == SheetKind::Weighted ? SheetShape{6, 0, 17}
           : kind == SheetKind::Quick  ? SheetShape{12, 10, 3}
                                       : SheetShape{0, 0, 0};
}

struct ClassInfo
{
    QString name;       // "301"
    QString schoolYear; // "115"
    QString term;       // "1" or "2"
    SheetKind sheet = SheetKind::Weighted;
};

enum class DateStyle {
    Roc,     // 中華民國 115 年 1 月 20 日
    Western, // 2026 年 1 月 20 日
};

// The school's part of a report card: its heading and signature block.
struct SchoolDetails
{
    QString school;  // "臺北市立大安國民中學"; left out when empty
    QString teacher; // the class teacher (導師); a blank line to write on when empty
    DateStyle dateStyle = DateStyle::Roc;

    friend bool operator==(const SchoolDetails &, const SchoolDetails &) = default;
};

using StudentId = qint64; // the file's own key; never shown, never reused within a file

struct Student
{
    StudentId id = 0;            // 0 for a student not yet in a file
    int seat = 0;                // 座號
    QString number;              // 學號, as typed (leading zeros count)
    QString name;                // 姓名
    std::vector<QString> fields; // ShapeOf(sheet).fields texts, as typed
    std::vector<bool> ticks;     // ShapeOf(sheet).ticks
    // A scheme class's cells: the item's id -> the mark as typed ("85", "缺", "補75"). An item
    // the scheme no longer has keeps its marks until they are emptied.
    std::map<QString, QString> marks;
    QString comment;          // 導師評語, as typed; may hold line breaks
    bool transferred = false; // 轉出: kept with every score; out of the statistics, the
                              // report cards and the seats an import matches
};

} // namespace classbook
