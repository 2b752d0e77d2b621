// SPDX-License-Identifier: MIT
#pragma once

// XLSX files in and out of a Table. The reader takes one worksheet of a workbook: it follows the
// package's relationships from the workbook to the sheet's part, reads the shared strings, then
// streams the sheet's XML straight out of the zip (minizip), cell by cell (QXmlStreamReader). A
// file from someone else is not trusted: every part is counted as it is inflated (the sizes the
// zip declares are never relied on), no single XML token may grow past a bound, a DOCTYPE is
// refused before the XML reader sees it, XML must be UTF-8, and the sheet's size is capped, so a
// damaged or hostile file ends in one clear message with memory bounded. The writer
// (libxlsxwriter) puts a Table on one sheet: the first row as a bold, frozen header, number
// cells as numbers, every text as a string exactly as typed, columns as wide as their content;
// it writes beside the target and renames over it only when all went well.
//
// What a cell becomes on reading:
//   shared, inline and rich strings (runs joined)      Text
//   a number                                           Number: text as the file spells it
//   TRUE/FALSE (t="b")                                 Text "TRUE" or "FALSE", never a number,
//                                                      so an import cannot take one for a score
//   an error value (t="e")                             Text, as "#DIV/0!" or "#N/A"
//   a text (t="str")                                   Text
//   a cell with a formula                              Formula: text the formula (without "=";
//                                                      empty for the followers of a shared
//                                                      formula), number its cached result, NaN
//                                                      when the file holds none (<v></v>,
//                                                      <v/>, no <v>); a saved text, TRUE/FALSE
//                                                      or error result is a Text cell, as above
//   a cell without a value                             Empty
// Rows and cells that the file leaves out become Empty cells where a later cell needs the place;
// a row ends at its last cell with a value, and the table at its last row with one. A number's
// spelling is the file's, which is often its 17 digits ("82.400000000000006" for 82.4, as most
// spreadsheets save it); what it means is `number`.

#include "classbook/table.h"
#include "classbook/xlsxstream.h"

#include <QString>
#include <QStringList>

class QByteArray;
class QIODevice;
struct zlib_filefunc64_def_s; // minizip's zlib_filefunc64_def

namespace classbook {

struct XlsxRead
{
    Table table;
    QString sheet;      // the sheet that was read
    QStringList sheets; // the workbook's worksheets in order, once the workbook has been read
    QString error;      // empty on success; else one message, in the current language
    int readers = 1;    // how many threads read the sheet's rows

    bool ok() const { return error.isEmpty(); }
};

// What a file may make the reader do.
inline constexpr qint64 XlsxPartLimit = qint64(256) << 20;  // bytes inflated from one part
inline constexpr qint64 XlsxTotalLimit = qint64(512) << 20; // bytes inflated in one read
// A part past XlsxRatioFloor bytes may inflate to XlsxRatioLimit times its packed size: a
// spreadsheet's parts stay under 30 times, one of identical cells without references reaches
// some 230, and a zip bomb about 1,000, deflate's most.
inline constexpr qint64 XlsxRatioFloor = qint64(4) << 20;
inline constexpr qint64 XlsxRatioLimit = 250;
inline constexpr int XlsxTextLimit = 32767; // characters in one cell
inline constexpr int XlsxRowLimit = 1048576;
inline constexpr int XlsxColumnLimit = 16384;
inline constexpr int XlsxCellLimit = 1 << 22; // cells in the table, the Empty ones included

// Reads the worksheet called `sheet`, or the first visible worksheet when `sheet` is empty.
// Messages name the file by its name without the folder. A large sheet is read by up to
// `threads` threads (0: as many as the processor runs at once; 1: this one alone); the result,
// message included, is the same however many read it. Without `spelling`, a Number cell's text,
// and a Formula cell's when it has a saved value, is left empty: a string a cell fewer for a
// reader that takes the value alone.
XlsxRead ReadXlsx(const QString &path, const QString &sheet = {}, int threads = 0,
                  bool spelling = true);
// The same from a random-access device open for reading, or from bytes; `fileName` names the
// file in messages.
XlsxRead ReadXlsxFrom(QIODevice *device, const QString &fileName, const QString &sheet = {},
                      int threads = 0);
XlsxRead ReadXlsxFrom(const QByteArray &bytes, const QString &fileName, const QString &sheet = {},
                      int threads = 0);

// `name` made into a sheet name a spreadsheet accepts: at most 31 characters, none of
// [ ] : * ? / \ or a control character (each becomes "_"), no apostrophe at either end, and
// "Sheet1" for an empty name.
QString XlsxSheetName(const QString &name);

// Writes `table` as a one-sheet .xlsx at `path`, the sheet named XlsxSheetName(sheet). Empty
// cells and empty texts are left out; a Formula cell is written as its formula with its cached
// result. Numbers keep 16 significant digits, libxlsxwriter's printing. Returns an empty string
// on success, else a message naming the path (and the cell); then an existing file at `path` is
// as it was and nothing else is left behind.
QString WriteXlsx(const QString &path, const Table &table, const QString &sheet);

// One sheet of a workbook: its name (made a sheet name as above, and told apart from the
// sheets before it by " (2)", " (3)", …), its table, and how many of its first rows are
// headings (bold, frozen above the rest).
struct XlsxSheet
{
    QString name;
    const Table *table = nullptr;
    int headingRows = 1;
};

// Writes the sheets, in order, as one .xlsx at `path`, as WriteXlsx writes one. `control`
// hears of the rows written, of all the sheets', and may cancel between rows: Cancelled(),
// with nothing written.
QString WriteXlsxSheets(const QString &path, const std::vector<XlsxSheet> &sheets,
                        const StreamControl &control = {});

// Fills *io with the callbacks through which the reader's minizip reads a zip from `device`;
// they write to it as well, for a zip made with minizip in memory (the fuzzer makes its inputs
// so).
void XlsxZipFunctions(zlib_filefunc64_def_s *io, QIODevice *device);

} // namespace classbook
