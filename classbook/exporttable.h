// SPDX-License-Identifier: MIT
#pragma once

// A class as a spreadsheet: the header row, then one row per student in the order given, with
// the seat, number and name, the inputs and the results (layout.h). What a cell holds:
// - the seat as a number; the number and the name as texts;
// - an input as a number where its text is one written plainly ("85", "-3", "82.5"), else as
//   the text typed ("85分", ".5", "");
// - a result as the sheet shows it without the sign slot's blank, as a number where it is one;
// - in the quick sheet, a file has no tick boxes: an unticked homework box is an empty cell,
//   and a ticked box whose field is empty (a score of 0) is written "0", so the file counts
//   what the sheet counts.

#include "classbook/classdata.h"
#include "classbook/table.h"
#include "classbook/xlsxstream.h"

#include <vector>

namespace classbook {

Table TableOf(SheetKind sheet, const std::vector<QString> &settings,
              const std::vector<Student> &students);

// The column of the students' names in TableOf's table.
int NameColumnOf(SheetKind sheet);

// The same as rows made one at a time, from any thread, for a writer that streams them. The
// settings and the students are referred to, not copied: they must outlive the stream.
RowStream RowsOf(SheetKind sheet, const std::vector<QString> &settings,
                 const std::vector<Student> &students);

// The table of a class: TableOf, and the comment column after the results when some student
// has a comment.
Table ClassTableOf(SheetKind sheet, const std::vector<QString> &settings,
                   const std::vector<Student> &students);

// Adds the status column after a table's last column when some student is 轉出, as TableOf
// has it: its header (狀態) on row headerRow, then 轉出 on the i-th row after it where
// transferred[i], else an empty cell.
void AppendStatusColumn(Table *table, std::size_t headerRow, const std::vector<bool> &transferred);

// Adds the comment column after a table's last column when some comment is not empty: its
// header (導師評語) on row headerRow, then comments[i] on the i-th row after it.
void AppendCommentColumn(Table *table, std::size_t headerRow, const std::vector<QString> &comments);

// A cell for a text: a number cell where the text is a finite number written plainly.
Cell CellFor(const QString &text);

} // namespace classbook
