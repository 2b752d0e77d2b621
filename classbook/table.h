// SPDX-License-Identifier: MIT
#pragma once

// A sheet of cells as the spreadsheet readers hand it over and the writers take it: rows of
// cells, the first row usually the header. A reader keeps what the file says; deciding what a
// cell means (a seat number, a score) is the import's work, not the reader's.

#include <QString>
#include <vector>

namespace classbook {

struct Cell
{
    enum class Kind {
        Empty,   // no cell, or a cell without a value
        Text,    // text: a CSV field, an XLSX shared or inline string
        Number,  // an XLSX number cell; text holds the value as the file spells it ("82.4")
        Formula, // an XLSX cell with a formula; text holds the formula, number its cached value
    };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;

    static Cell MakeText(const QString &t) { return {Kind::Text, t, 0}; }
    static Cell MakeNumber(double v, const QString &spelled) { return {Kind::Number, spelled, v}; }
};

using Row = std::vector<Cell>; // a row may be shorter than others: missing cells are empty

struct Table
{
    std::vector<Row> rows;
};

// The spreadsheet name of a column from 0: 0 -> "A", 25 -> "Z", 26 -> "AA".
inline QString ColumnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

} // namespace classbook
