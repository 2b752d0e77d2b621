// SPDX-License-Identifier: MIT
#pragma once

// The columns of a class, as the roster, the spreadsheets and the report cards show them: the
// student's seat, number and name, then the sheet's inputs, then its results. Headers are the
// Traditional Chinese titles the school's spreadsheets use; an import also knows each column
// by a few English names.

#include "classbook/classdata.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace classbook {

// Comment: the teacher's comment, a column of the roster's own; no sheet's table has it.
enum class ColumnRole { Seat, Number, Name, Field, Result, Comment };

struct Column
{
    ColumnRole role;
    int index; // the field's or the result's index; 0 for seat, number and name
    QString header;
};

// Every column of a class of this sheet kind, in order.
const std::vector<Column> &ColumnsOf(SheetKind kind);

// The teacher's comment (導師評語): the roster shows it after the results, and a class's
// spreadsheet has it there when some student has one. Not one of ColumnsOf's.
const Column &CommentOf();

// How many results a student of this sheet kind has, and their headers.
int ResultCount(SheetKind kind);

// The column an import header names for this sheet kind, or nullptr. Headers match whatever
// their case, width (full-width letters and digits) and blanks: "座號", "seat", "Seat No",
// "作業 1", "HW1", "期中考", "midterm", "平時作業10", "homework 10"; "評語", "導師評語",
// "comment" name the comment.
const Column *ColumnForHeader(SheetKind kind, const QString &header);

// Whether an import header names the comment, as ColumnForHeader matches it.
bool IsCommentHeader(const QString &header);

// A column an export adds when the class has students 轉出: header 狀態 (or "status"),
// holding 轉出 for each of them. An import reads it back.
inline constexpr const char *StatusHeader = "狀態";
inline constexpr const char *TransferredStatus = "轉出";
bool IsStatusHeader(const QString &header);

// The class settings a new class starts with: the weighted sheet's six weights and eleven
// levels, or the quick sheet's three percentage prompts, as the sheet opens; none for a class
// with its own grading scheme.
std::vector<QString> DesignSettings(SheetKind kind);

// "weighted" / "quick", as the command line names the sheets.
QString SheetName(SheetKind kind);

} // namespace classbook
