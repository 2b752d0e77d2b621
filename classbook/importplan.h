// SPDX-License-Identifier: MIT
#pragma once

// Reading a roster or a score list into a plan, before anything is written. The plan holds,
// for each row of the file, the student's seat and the texts of the columns the file has; its
// problems are found here, each named by file, row and column, so a bad file changes nothing.
//
// The header row is the first row, within the first few, that names a class book column (a
// title row above it is passed over). Columns are matched by header in Chinese or English
// (layout.h); result columns are recomputed, never read; columns of no meaning to the class
// book are left out and named in the plan's note. Rows without any text in the class book's
// columns are skipped.
//
// Cell texts: a text cell as typed; a number cell as the sheet writes a number without a sign
// slot ("82.4", not the file's "82.400000000000006"); a formula in a column that is read counts
// its cached value, and one without a value is a problem (the file must be opened and saved in
// a spreadsheet program, which computes it). Result columns are named in the plan's
// recomputed note, whatever they hold. A quick sheet's homework cell ticks its box when it
// holds any text but one in parentheses (UntickedHomework); an empty one leaves the box
// unticked.

#include "classbook/classdata.h"
#include "classbook/table.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace classbook {

struct ImportPlan
{
    SheetKind sheet = SheetKind::Weighted;
    bool hasSeat = false;
    bool hasNumber = false;
    bool hasName = false;
    bool hasStatus = false;     // a 狀態 column: rows 轉出 are marked
    std::vector<bool> hasField; // by field index
    bool hasComment = false;

    struct Row
    {
        int fileRow = 0;         // from 1, as a spreadsheet numbers it
        std::optional<int> seat; // empty when the file has no seat there
        QString seatText;        // as the file holds it, for a seat column without a number
        QString number;
        QString name;
        std::vector<QString> fields; // every field; those the file lacks are empty
        QString comment;             // as typed, line breaks kept
        bool transferred = false;    // 轉出 in the 狀態 column: holds no seat
    };
    std::vector<Row> rows;

    QString note;       // the columns left out, for the teacher to see; empty when none
    QString recomputed; // the result columns the file has, recomputed; empty when none
};

enum class SeatRule {
    Required, // importing into a class: every row needs a seat, and no seat twice
    Optional, // computing a file: a seat is checked where there is one
};

// Plans the import of a table. On a problem returns false with the message (file, row,
// column, what) and leaves *plan unspecified.
bool PlanImport(const Table &table, const QString &fileName, SheetKind sheet, SeatRule rule,
                ImportPlan *plan, QString *error);

// The texts of a planned row as a student of the class: the fields the file has, empty ones
// elsewhere; in the quick sheet a homework box is ticked when its cell holds text, except a
// text in parentheses, which is the unticked score inside them.
Student StudentOf(const ImportPlan &plan, const ImportPlan::Row &row);

// A seat as a file writes it: a whole number from 1, written plainly ("5", " 5 ", or a
// number cell 5); nothing for any other text.
std::optional<int> SeatOf(const QString &text);

// A quick sheet's homework cell as a spreadsheet holds it when its box is unticked: a score in
// parentheses, "(80)", so that reading it back gives the same unticked score; an empty text
// stays empty. HomeworkOfCell reads a cell back: its text and whether its box is ticked (any
// text but one in parentheses, ASCII or full-width).
QString UntickedHomework(const QString &text);
std::pair<QString, bool> HomeworkOfCell(const QString &cell);

// The longest text a field, a number or a name may hold.
inline constexpr int MaxFieldLength = 1000;

} // namespace classbook
