// SPDX-License-Identifier: MIT
#include "classbook/exporttable.h"

#include "classbook/layout.h"
#include "classbook/results.h"
#include "runtime/notation.h"

#include <cmath>

namespace classbook {

Cell CellFor(const QString &text)
{
    const double v = runtime::NumberOf(text);
    if (!text.isEmpty() && std::isfinite(v) && runtime::P(v) == text)
        return Cell::MakeNumber(v, text);
    return text.isEmpty() ? Cell{} : Cell::MakeText(text);
}

Table TableOf(SheetKind sheet, const std::vector<QString> &settings,
              const std::vector<Student> &students)
{
    const std::vector<Column> &columns = ColumnsOf(sheet);
    Table table;
    table.rows.reserve(students.size() + 1);
    Row header;
    for (const Column &c : columns)
        header.push_back(Cell::MakeText(c.header));
    table.rows.push_back(std::move(header));

    for (const Student &s : students) {
        const std::vector<QString> results = ComputeResults(sheet, settings, s);
        Row row;
        row.reserve(columns.size());
        for (const Column &c : columns) {
            switch (c.role) {
            case ColumnRole::Seat:
                row.push_back(s.seat > 0 ? Cell::MakeNumber(s.seat, QString::number(s.seat))
                                         : Cell{});
                break;
            case ColumnRole::Number:
                row.push_back(s.number.isEmpty() ? Cell{} : Cell::MakeText(s.number));
                break;
            case ColumnRole::Name:
                row.push_back(s.name.isEmpty() ? Cell{} : Cell::MakeText(s.name));
                break;
            case ColumnRole::Field: {
                QString text = s.fields[c.index];
                if (sheet == SheetKind::Quick && c.index >= 2) {
                    const bool ticked = s.ticks[c.index - 2];
                    text = !ticked ? QString() : (text.isEmpty() ? QStringLiteral("0") : text);
                }
                row.push_back(CellFor(text));
                break;
            }
            case ColumnRole::Result:
                row.push_back(CellFor(WithoutSignSlot(results[c.index])));
                break;
            }
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace classbook
