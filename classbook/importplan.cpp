// SPDX-License-Identifier: MIT
#include "classbook/importplan.h"

#include "classbook/layout.h"
#include "classbook/messages.h"
#include "runtime/controls.h"
#include "runtime/notation.h"

#include <QHash>
#include <cmath>

namespace classbook {

namespace {

// Rows above the header that a school's sheet may spend on a title.
constexpr int HeaderSearchRows = 10;

// Rows may be shorter than the header, so a column past the end of a row reads as one shared empty
// cell. The column must be 0 or more, as only the upper end is checked, and the reference may
// point into the row.
const Cell &CellAt(const Row &row, int column)
{
    static const Cell empty;
    return column < static_cast<int>(row.size()) ? row[column] : empty;
}

// For a formula this gives the formula's own text, not its saved value. That is why PlanImport
// turns a formula in a column it reads into its number before it would come here.
QString TextOf(const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Kind::Empty:
        return QString();
    case Cell::Kind::Number:
        return runtime::P(cell.number);
    case Cell::Kind::Text:
    case Cell::Kind::Formula:
        break;
    }
    return cell.text;
}

} // namespace

// Blanks around the number are dropped and leading zeros do no harm, so "007" is seat 7. "0",
// "-3", "5.5" and a number too large for an int give nothing.
std::optional<int> SeatOf(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int seat = t.toInt(&ok);
    // toInt would take "+5" as 5, so the plus sign needs its own test.
    if (!ok || seat < 1 || t.startsWith(u'+'))
        return std::nullopt;
    return seat;
}

// Works in two passes: the header row settles what each file column means, then each row below it
// is read through that mapping. It stops at the first problem, with *error set just before each
// return of false.
bool PlanImport(const Table &table, const QString &fileName, SheetKind sheet, SeatRule rule,
                ImportPlan *plan, QString *error)
{
    *plan = ImportPlan{};
    plan->sheet = sheet;
    const SheetShape shape = ShapeOf(sheet);
    // Sized before the header is read, because a field column sets its flag by index.
    plan->hasField.assign(shape.fields, false);

    // The header row and the column each of its cells names.
    int headerRow = -1;
    // One entry for each cell of the header row, null where the column is not read. The pointers
    // lead into the static columns of layout.cpp, so they stay valid and an address stands for one
    // column.
    std::vector<const Column *> columns;
    const int search = std::min<int>(HeaderSearchRows, static_cast<int>(table.rows.size()));
    // One recognised text cell is enough to make a row the header, even if it names a result. A
    // status header alone does not count, since ColumnForHeader does not know it. An empty table
    // leaves headerRow at -1 and ends in the error below.
    for (int r = 0; r < search && headerRow < 0; ++r) {
        for (const Cell &cell : table.rows[r]) {
            if (cell.kind == Cell::Kind::Text && ColumnForHeader(sheet, cell.text)) {
                headerRow = r;
                break;
            }
        }
    }
    if (headerRow < 0) {
        QStringList headers;
        for (const Column &c : ColumnsOf(sheet))
            if (c.role != ColumnRole::Result)
                headers << c.header;
        *error =
            Where(fileName) +
            classbook::translate("classbook",
                                 "no row of headers names a column of the %1 sheet (%2)")
                .arg(sheet == SheetKind::Weighted ? classbook::translate("classbook", "weighted")
                                                  : classbook::translate("classbook", "quick"),
                     headers.join(classbook::translate("classbook", ", ")));
        return false;
    }

    const Row &header = table.rows[headerRow];
    QHash<const Column *, int> seen;
    QStringList left, recomputed;
    int statusColumn = -1;
    // Headers in a file may stand in any order, so each is looked up on its own.
    for (int c = 0; c < static_cast<int>(header.size()); ++c) {
        const Cell &cell = header[c];
        const Column *column =
            cell.kind == Cell::Kind::Text ? ColumnForHeader(sheet, cell.text) : nullptr;
        // Pushed before any continue, so that columns[c] stays in step with file column c even
        // where the column is left out.
        columns.push_back(column);
        // Only the first status column is taken; a second one falls through to the columns left
        // out. Its entry in columns stays null, so the row loop reads it apart from the others.
        if (!column && cell.kind == Cell::Kind::Text && IsStatusHeader(cell.text) &&
            statusColumn < 0) {
            statusColumn = c;
            plan->hasStatus = true;
            continue;
        }
        // A column without a header text is passed over silently; one with an unknown header is
        // named in the note.
        if (!column) {
            const QString text = TextOf(cell).trimmed();
            if (!text.isEmpty())
                left << QStringLiteral("%1 (%2)").arg(ColumnName(c), text);
            continue;
        }
        // Different spellings can mean one column: "HW1" and "作業1" in a weighted file both find
        // field 0, and the second is refused. Result columns are held to this too, as the test
        // comes before the role is looked at.
        if (const auto it = seen.constFind(column); it != seen.constEnd()) {
            *error = Where(fileName, headerRow + 1, c) +
                     classbook::translate("classbook", "column %1 is %2 again (first in column %3)")
                         .arg(ColumnName(c), column->header, ColumnName(*it));
            return false;
        }
        seen.insert(column, c);
        switch (column->role) {
        case ColumnRole::Seat:
            plan->hasSeat = true;
            break;
        case ColumnRole::Number:
            plan->hasNumber = true;
            break;
        case ColumnRole::Name:
            plan->hasName = true;
            break;
        case ColumnRole::Field:
            plan->hasField[column->index] = true;
            break;
        case ColumnRole::Comment:
            plan->hasComment = true;
            break;
        // With its entry null, a result column is skipped in the row loop, so a formula there
        // without a saved value does not stop the import.
        case ColumnRole::Result:
            columns.back() = nullptr; // recomputed, never read
            recomputed << QStringLiteral("%1 (%2)").arg(ColumnName(c), cell.text.trimmed());
            break;
        }
    }
    if (!recomputed.isEmpty())
        plan->recomputed =
            classbook::translate("classbook", "%1: recomputed, not read: %2")
                .arg(fileName, recomputed.join(classbook::translate("classbook", ", ")));
    if (rule == SeatRule::Required && !plan->hasSeat) {
        *error = Where(fileName, headerRow + 1) +
                 classbook::translate(
                     "classbook", "there is no 座號 (seat) column, which tells the students apart");
        return false;
    }
    if (!left.isEmpty())
        plan->note = classbook::translate("classbook", "%1: columns left out: %2")
                         .arg(fileName, left.join(classbook::translate("classbook", ", ")));

    QHash<int, int> seatRows;       // seat -> file row
    QHash<QString, int> numberRows; // 學號 -> file row
    // r counts from 0 and the file's rows from 1: with the header at r = 0, the first student is
    // at r = 1 and is reported as row 2.
    for (int r = headerRow + 1; r < static_cast<int>(table.rows.size()); ++r) {
        const Row &cells = table.rows[r];
        ImportPlan::Row row;
        row.fileRow = r + 1;
        row.fields.assign(shape.fields, QString());
        bool any = false;
        // Goes by the header's width, so cells to the right of its last column are not looked at.
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            const Column *column = columns[c];
            if (!column)
                continue;
            const Cell &cell = CellAt(cells, c);
            // A formula counts the value the spreadsheet program saved with it.
            if (cell.kind == Cell::Kind::Formula && std::isnan(cell.number)) {
                *error = Where(fileName, r + 1, c) +
                         classbook::translate(
                             "classbook",
                             "holds a formula (=%1) without a saved value; open the file in a "
                             "spreadsheet program and save it, then import it again")
                             .arg(cell.text);
                return false;
            }
            const QString text =
                cell.kind == Cell::Kind::Formula ? runtime::P(cell.number) : TextOf(cell);
            // Measured before any trimming and for every column read, the comment included: 1000
            // passes and 1001 is refused. QString counts UTF-16 units, so a character outside the
            // basic plane counts as two.
            if (text.size() > MaxFieldLength) {
                *error = Where(fileName, r + 1, c) +
                         classbook::translate(
                             "classbook",
                             "holds %1 characters; a cell of the class book holds at most %2")
                             .arg(text.size())
                             .arg(MaxFieldLength);
                return false;
            }
            // Blanks alone do not make a row count as filled.
            any = any || !text.trimmed().isEmpty();
            switch (column->role) {
            case ColumnRole::Seat:
                row.seatText = text;
                break;
            case ColumnRole::Number:
                row.number = text;
                break;
            case ColumnRole::Name:
                row.name = text;
                break;
            case ColumnRole::Field:
                // A field holds one line: stored as the sheet's field would hold it, the text
                // gives the results its sheet window shows.
                row.fields[column->index] = runtime::OneLineText(text);
                break;
            case ColumnRole::Comment:
                row.comment = text;
                break;
            case ColumnRole::Result:
                break;
            }
        }
        // Skipping comes before the seat checks, else an empty line in a roster would fail for
        // want of a seat. A row whose only text is in the status column is skipped as well.
        if (!any)
            continue;
        // Must be known before the seat is checked, because it decides whether the seat counts as
        // taken.
        if (statusColumn >= 0)
            row.transferred = TextOf(CellAt(cells, statusColumn)).trimmed() ==
                              QString::fromUtf8(TransferredStatus);
        if (plan->hasSeat) {
            // Relies on Identity in layout.cpp putting the seat first. The column is in the hash,
            // as hasSeat was set along with it.
            const int c = seen.value(&ColumnsOf(sheet)[0]);
            // Under SeatRule::Optional a blank seat passes and row.seat stays empty, but a seat
            // that is written must be valid under either rule.
            if (!row.seatText.trimmed().isEmpty() || rule == SeatRule::Required) {
                row.seat = SeatOf(row.seatText);
                if (!row.seat) {
                    *error = Where(fileName, r + 1, c) +
                             (row.seatText.trimmed().isEmpty()
                                  ? classbook::translate("classbook", "has no seat number")
                                  : classbook::translate(
                                        "classbook",
                                        "\"%1\" is not a seat number (a whole number from 1)")
                                        .arg(row.seatText));
                    return false;
                }
                // A student 轉出 holds no seat: another may have it.
                const auto it =
                    row.transferred ? seatRows.constEnd() : seatRows.constFind(*row.seat);
                if (it != seatRows.constEnd()) {
                    *error = Where(fileName, r + 1, c) +
                             classbook::translate("classbook", "seat %1 is on row %2 already")
                                 .arg(*row.seat)
                                 .arg(*it);
                    return false;
                }
                // Not recording the seat makes the order of rows irrelevant: a student 轉出 with
                // seat 5 may stand before or after the one who has seat 5 now.
                if (!row.transferred)
                    seatRows.insert(*row.seat, r + 1);
            }
        }
        // A 學號 names one student: twice in a roster is a mistake to mend in the file.
        if (plan->hasNumber && rule == SeatRule::Required && !row.number.trimmed().isEmpty()) {
            // Compared without the blanks around it, so " A12 " repeats "A12", while row.number
            // keeps the text as read. Students 轉出 are compared too, unlike with seats.
            const QString number = row.number.trimmed();
            if (const auto it = numberRows.constFind(number); it != numberRows.constEnd()) {
                *error = Where(fileName, r + 1, seen.value(&ColumnsOf(sheet)[1])) +
                         classbook::translate("classbook", "學號 %1 is on row %2 already")
                             .arg(number)
                             .arg(*it);
                return false;
            }
            numberRows.insert(number, r + 1);
        }
        plan->rows.push_back(std::move(row));
    }
    return true;
}

QString UntickedHomework(const QString &text)
{
    // An empty text gets no parentheses, so an empty box stays an empty cell in the file.
    return text.isEmpty() ? text : u'(' + text + u')';
}

// Both parentheses must be of the same width to count as a pair. "(80)" gives "80" unticked, "()"
// gives an empty text unticked, and "80" comes back unchanged and ticked.
std::pair<QString, bool> HomeworkOfCell(const QString &cell)
{
    const QString t = cell.trimmed();
    // The size is tested first because front() and back() need a text that is not empty.
    if (t.size() >= 2 &&
        ((t.front() == u'(' && t.back() == u')') || (t.front() == u'（' && t.back() == u'）')))
        return {t.mid(1, t.size() - 2), false};
    return {cell, !cell.isEmpty()};
}

// The row must come from this plan, whose sheet fixed the number of its fields.
Student StudentOf(const ImportPlan &plan, const ImportPlan::Row &row)
{
    const SheetShape shape = ShapeOf(plan.sheet);
    Student s;
    // 0 stands for no seat; it cannot clash with a real one, as SeatOf starts at 1.
    s.seat = row.seat.value_or(0);
    s.number = row.number;
    s.name = row.name;
    s.fields = row.fields;
    s.comment = row.comment;
    s.transferred = row.transferred;
    // In the quick sheet fields 0 and 1 are the exams, so homework i is field 2 + i. The field
    // loses its parentheses here and the tick keeps what they meant.
    for (int i = 0; i < shape.ticks; ++i) {
        const auto [text, ticked] = HomeworkOfCell(row.fields[2 + i]);
        s.fields[2 + i] = text;
        s.ticks.push_back(ticked);
    }
    return s;
}

} // namespace classbook
