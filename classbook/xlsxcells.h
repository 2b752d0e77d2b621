// SPDX-License-Identifier: MIT
#pragma once

// What the XLSX writers share (xlsxwrite.cpp, xlsxstream.cpp): a text made safe for a cell
// (EncodeEscapes lives in xlsxread.cpp, beside the decoding it undoes), a cell's shown text and
// a column's width for it, and the workbook written into a file already made.

#include "classbook/table.h"
#include "classbook/xlsxio.h"

#include <QString>
#include <vector>

namespace classbook {

// A literal "_xHHHH_", a control character other than tab and line feed, U+FFFE and U+FFFF
// written as "_xHHHH_" escapes, which a reader turns back into the characters.
QString EncodeEscapes(const QString &text);

// The widest line of `text` in columns, an East Asian wide character counting two.
int DisplayWidth(const QString &text);

// A cell's text as a spreadsheet shows it, for the width of its column.
QString ShownText(const Cell &cell);

// Writes the sheets as a workbook into `name`, a file already made (an AtomicFile's), as
// WriteXlsxSheets writes them at `path`; messages name `path`.
QString WriteXlsxWorkbook(const QString &path, const QString &name,
                          const std::vector<XlsxSheet> &sheets, const StreamControl &control = {});

} // namespace classbook
