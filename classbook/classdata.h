// SPDX-License-Identifier: MIT
#pragma once

// What a class file holds: the class, its sheet settings and its students, every input as the
// text the teacher typed. Results are never held; they are computed from these texts by the
// sheets' own code.

#include "classbook/scheme/scheme.h"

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

using SubjectId = int; // the file's own key of a subject, from 1; kept through renames

// Not a subject: every subject together (全科), where a view, an export or a report card may
// show them all.
inline constexpr SubjectId AllSubjects = 0;

// One subject (國文, 數學) of a scheme class: its own grading scheme over the class's roster.
// A class made today holds one; a 導師 may hold every subject of the class in one file.
struct Subject
{
    SubjectId id = 0;
    QString name;    // 國文; unique within the class
    QString periods; // 節數 a week, as written ("5", "5節"); empty: not set
    scheme::Scheme scheme;
    bool operator==(const Subject &) const = default;
};

// What the command line calls every subject together; no subject may take it.
inline const QString &AllSubjectsName()
{
    static const QString name = QStringLiteral("全科");
    return name;
}

// The name a class's only subject takes when none is given: a class made without one, or a
// file from before a class held several.
inline const QString &DefaultSubjectName()
{
    static const QString name = QStringLiteral("科目");
    return name;
}

struct Student
{
    StudentId id = 0;            // 0 for a student not yet in a file
    int seat = 0;                // 座號
    QString number;              // 學號, as typed (leading zeros count)
    QString name;                // 姓名
    std::vector<QString> fields; // ShapeOf(sheet).fields texts, as typed
    std::vector<bool> ticks;     // ShapeOf(sheet).ticks
    // A scheme class's cells: subject -> the item's id -> the mark as typed ("85", "缺",
    // "補75"). An item the subject's scheme no longer has keeps its marks until they are
    // emptied. No empty map is held for a subject.
    std::map<SubjectId, std::map<QString, QString>> marks;
    QString comment;          // 導師評語, as typed; may hold line breaks
    bool transferred = false; // 轉出: kept with every score; out of the statistics, the
                              // report cards and the seats an import matches
};

} // namespace classbook
