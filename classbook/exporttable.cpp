// SPDX-License-Identifier: MIT
#include "classbook/exporttable.h"

#include "classbook/importplan.h"
#include "classbook/layout.h"
#include "classbook/results.h"
#include "classbook/stats.h"
#include "runtime/notation.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>

namespace classbook {

// Turns students into the cells of a sheet's table, either all at once as a Table or row by row
// through a RowStream. Both ways build a student's row with RowOf from the columns ColumnsOf gives
// for the sheet, which also supply the header, so cells and headers share one order. The status
// and comment columns follow those, status first, and are added only when some student needs them.
// CellFor decides between number and text: a text becomes a number only when printing its value
// gives exactly the same text, so nothing changes its spelling on the way.
Cell CellFor(const QString &text)
{
    const double v = runtime::NumberOf(text);
    if (!text.isEmpty() && std::isfinite(v) && runtime::P(v) == text)
        return Cell::MakeNumber(v, text);
    return text.isEmpty() ? Cell{} : Cell::MakeText(text);
}

namespace {

// The meaning of c.index depends on the role: it is a place in s.fields for a Field and in the
// computed results for a Result. The results are computed once for the whole row. Seat, number and
// name push an empty cell when there is no value, so that later cells keep their columns.
Row RowOf(SheetKind sheet, const std::vector<QString> &settings, const std::vector<Column> &columns,
          const Student &s)
{
    const std::vector<QString> results = ComputeResults(sheet, settings, s);
    Row row;
    row.reserve(columns.size());
    for (const Column &c : columns) {
        switch (c.role) {
        case ColumnRole::Seat:
            row.push_back(s.seat > 0 ? Cell::MakeNumber(s.seat, QString::number(s.seat)) : Cell{});
            break;
        case ColumnRole::Number:
            // Kept as text even when it is all digits, so leading zeros survive.
            row.push_back(s.number.isEmpty() ? Cell{} : Cell::MakeText(s.number));
            break;
        case ColumnRole::Name:
            row.push_back(s.name.isEmpty() ? Cell{} : Cell::MakeText(s.name));
            break;
        case ColumnRole::Field: {
            QString text = s.fields[c.index];
            // The first two fields of a Quick sheet have no tick, so field 2 goes with ticks[0],
            // field 3 with ticks[1]. A ticked field left empty is written as 0, which keeps it
            // apart from one that was not ticked.
            if (sheet == SheetKind::Quick && c.index >= 2) {
                const bool ticked = s.ticks[c.index - 2];
                text =
                    ticked ? (text.isEmpty() ? QStringLiteral("0") : text) : UntickedHomework(text);
            }
            row.push_back(CellFor(text));
            break;
        }
        case ColumnRole::Result: {
            // Every result with a numeric value is a number, so a spreadsheet can sum it
            // (".4" too); only a result without one ("NaN", "1E+309") is a text.
            const QString text = WithoutSignSlot(results[c.index]);
            if (const std::optional<double> v = NumericTotal(text))
                row.push_back(Cell::MakeNumber(*v, text));
            else
                row.push_back(CellFor(text));
            break;
        }
        case ColumnRole::Comment: // not a column of a sheet's table
            break;
        }
    }
    return row;
}

// A student's cell of the status column: 轉出, or empty for one in the class.
Cell StatusCell(bool transferred)
{
    return transferred ? Cell::MakeText(QString::fromUtf8(TransferredStatus)) : Cell{};
}

// Below this many students one thread is quicker than starting others.
constexpr std::size_t StudentsPerThread = 512;

} // namespace

// The place counts from 0. The -1 for a sheet without a name column is also what
// CsvWriteOptions::labelColumn has by default.
int NameColumnOf(SheetKind sheet)
{
    const std::vector<Column> &columns = ColumnsOf(sheet);
    const auto name = std::find_if(columns.begin(), columns.end(),
                                   [](const Column &c) { return c.role == ColumnRole::Name; });
    return name == columns.end() ? -1 : int(name - columns.begin());
}

// The stream's make holds references to settings and students, so both must outlive the stream and
// stay unchanged while rows are drawn from it.
RowStream RowsOf(SheetKind sheet, const std::vector<QString> &settings,
                 const std::vector<Student> &students)
{
    const std::vector<Column> &columns = ColumnsOf(sheet);
    RowStream stream;
    for (const Column &c : columns)
        stream.header.push_back(Cell::MakeText(c.header));
    // The status and the comment columns, as TableOf and ClassTableOf have them: after the
    // results, when some student is 轉出 or has a comment.
    const bool status = std::any_of(students.begin(), students.end(),
                                    [](const Student &s) { return s.transferred; });
    // Settled over all students before any row is made, because the header goes out first and
    // every row has to match it.
    const bool comments = std::any_of(students.begin(), students.end(),
                                      [](const Student &s) { return !s.comment.isEmpty(); });
    if (status)
        stream.header.push_back(Cell::MakeText(QString::fromUtf8(StatusHeader)));
    if (comments)
        stream.header.push_back(Cell::MakeText(CommentOf().header));
    // Counts students only; the header is not among these rows, so make(0) gives the first
    // student.
    stream.rows = students.size();
    stream.make = [sheet, &settings, &columns, &students, status, comments](std::size_t i,
                                                                            Row *row) {
        *row = RowOf(sheet, settings, columns, students[i]);
        if (status)
            row->push_back(StatusCell(students[i].transferred));
        if (comments)
            row->push_back(students[i].comment.isEmpty() ? Cell{}
                                                         : Cell::MakeText(students[i].comment));
    };
    return stream;
}

// Row 0 is the header and student i is row i + 1. Comments are left out here; ClassTableOf adds
// them.
Table TableOf(SheetKind sheet, const std::vector<QString> &settings,
              const std::vector<Student> &students)
{
    const std::vector<Column> &columns = ColumnsOf(sheet);
    Table table;
    // Sized before any thread starts: each thread then assigns only to its own rows, and no
    // reallocation moves them, so no lock is needed.
    table.rows.resize(students.size() + 1);
    for (const Column &c : columns)
        table.rows[0].push_back(Cell::MakeText(c.header));
    // Students 轉出 are written with their status, so that an import knows them again.
    const bool status = std::any_of(students.begin(), students.end(),
                                    [](const Student &s) { return s.transferred; });
    if (status)
        table.rows[0].push_back(Cell::MakeText(QString::fromUtf8(StatusHeader)));

    // Each student's row depends on that student alone, so a large class is shared out among
    // the processor's cores, each filling its own stretch of rows.
    const auto fill = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            table.rows[i + 1] = RowOf(sheet, settings, columns, students[i]);
            if (status)
                table.rows[i + 1].push_back(StatusCell(students[i].transferred));
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; at least 1 keeps the upper
    // bound of the clamp below from falling under its lower one.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Fewer than 1024 students make one part, and there are never more than 8. With 4 cores, 1537
    // students give 1537 / 512 = 3 parts.
    const std::size_t parts = std::clamp<std::size_t>(students.size() / StudentsPerThread, 1,
                                                      std::min<std::size_t>(cores, 8));
    // Rounded up so that the parts cover everyone: 1537 students in 3 parts give a step of 513,
    // and the last part takes the remaining 511. No students give a step of 0 and an empty fill.
    const std::size_t step = (students.size() + parts - 1) / parts;
    std::vector<std::thread> threads;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t from = part * step;
        const std::size_t to = std::min(students.size(), from + step);
        try {
            threads.emplace_back(fill, from, to);
        } catch (const std::system_error &) {
            fill(from, to); // no thread to be had: this one does the stretch itself
        }
    }
    // The calling thread does the first stretch itself while the others run.
    fill(0, std::min(students.size(), step));
    // The threads work on this function's locals through fill, so all must end before the table is
    // returned; destroying a thread that is still joinable would also end the program.
    for (std::thread &thread : threads)
        thread.join();
    return table;
}

// Comments are appended after TableOf has placed any status column, which gives the same column
// order as RowsOf.
Table ClassTableOf(SheetKind sheet, const std::vector<QString> &settings,
                   const std::vector<Student> &students)
{
    Table table = TableOf(sheet, settings, students);
    std::vector<QString> comments;
    comments.reserve(students.size());
    for (const Student &s : students)
        comments.push_back(s.comment);
    AppendCommentColumn(&table, 0, comments);
    return table;
}

// transferred[i] belongs to the i-th row below headerRow, and the table must already have all
// those rows. Cells go at the end of each row without padding, so the rows must be as long as the
// header for the column to line up.
void AppendStatusColumn(Table *table, std::size_t headerRow, const std::vector<bool> &transferred)
{
    if (std::none_of(transferred.begin(), transferred.end(), [](bool t) { return t; }))
        return;
    table->rows[headerRow].push_back(Cell::MakeText(QString::fromUtf8(StatusHeader)));
    for (std::size_t i = 0; i < transferred.size(); ++i)
        table->rows[headerRow + 1 + i].push_back(StatusCell(transferred[i]));
}

void AppendCommentColumn(Table *table, std::size_t headerRow, const std::vector<QString> &comments)
{
    // Also true for an empty list, which leaves the table without the column.
    if (std::all_of(comments.begin(), comments.end(), [](const QString &c) { return c.isEmpty(); }))
        return;
    table->rows[headerRow].push_back(Cell::MakeText(CommentOf().header));
    // Always text, without CellFor, so a comment such as "100" does not become a number.
    for (std::size_t i = 0; i < comments.size(); ++i)
        table->rows[headerRow + 1 + i].push_back(
            comments[i].isEmpty() ? Cell{} : Cell::MakeText(comments[i]));
}

} // namespace classbook
