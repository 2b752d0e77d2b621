// SPDX-License-Identifier: MIT
#pragma once

// A large sheet written as its rows are made, with the processor's cores: the rows are made,
// written as XML and deflated a stretch at a time on several threads, only the deflated bytes
// are kept, and the workbook around them (its styles, the bold and frozen header, the columns'
// widths) is libxlsxwriter's own, the sheet's rows joined into its sheet part as one deflate
// stream. Cells are written as WriteXlsx writes them: numbers with 16 significant digits,
// texts inline and exactly as they are; the file is written beside the target and renamed over
// it only when all went well, so a failed or cancelled write leaves nothing behind.

#include "classbook/table.h"

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>

namespace classbook {

struct RowStream
{
    Row header;
    std::size_t rows = 0; // below the header
    // Makes the row at `index` (from 0, below the header); called from several threads at once,
    // each index once.
    std::function<void(std::size_t index, Row *row)> make;
};

struct StreamControl
{
    // Called on the writing thread now and then with the rows made so far.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Set from anywhere (a signal handler too): the write stops, leaving nothing.
    const std::atomic<bool> *cancel = nullptr;
};

// Writes the header and `rows.rows` rows at `path` as a one-sheet .xlsx, the sheet named
// XlsxSheetName(sheet). A sheet larger than a spreadsheet holds is refused before any row is
// made. Returns an empty string on success, else a message naming the path (and the cell, the
// first one a single thread would meet); Cancelled() when cancelled.
QString WriteXlsxStream(const QString &path, const RowStream &rows, const QString &sheet,
                        const StreamControl &control = {}, int threads = 0);

// The message of a cancelled write.
QString Cancelled();

} // namespace classbook
