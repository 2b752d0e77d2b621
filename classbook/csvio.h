// SPDX-License-Identifier: MIT
#pragma once

// Comma-separated files as spreadsheets in Taiwan save them, read into a Table and written back.
// Reading keeps what the file says: every field is a text cell, and an empty field (quoted or
// not) is a Cell::Kind::Empty cell, like a cell missing from a short row; deciding what a cell
// means is the import's work. The encoding is found from the bytes: a UTF-8 byte order mark
// means UTF-8, a UTF-16 one UTF-16 (little or big endian); without a mark, bytes that are valid
// UTF-8 are UTF-8 and anything else is Big5 as Windows extends it (code page 950), its
// user-defined characters (a school's own, 造字) in the Private Use Area as Windows puts them,
// from U+E000 for 0xFA40, and back again on writing. The separator
// is the comma, semicolon or tab seen most often outside quotes in the first record that is not
// empty (in its first million characters); a tie goes to the one earlier in that list, and a
// record without any means the comma. Quoting follows RFC 4180 and is as lenient as a
// spreadsheet: a quote inside an unquoted field is an ordinary character, and characters after a
// closing quote join the field. CR LF, LF and CR all end a record outside quotes. A record is one
// row however many lines it spans, so a message's row is the record's number from 1, as a
// spreadsheet shows it, and its column is the field's letter. Empty lines are empty rows, except
// at the end of the file, where they are dropped; every row keeps its own length. A text cell
// that starts with ' before what a spreadsheet would run (see WriteCsv) loses that one '. A cell
// with a control character or a direction control (IsForbiddenInCell) is refused, named. Only
// the byte order mark at the very start of the file is skipped; a U+FEFF anywhere else is text.
// Nothing here throws: each function says whether it worked and, if not, why, in the current
// language.

#include "classbook/table.h"
#include "classbook/xlsxstream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace classbook {

enum class CsvEncoding {
    Utf8,    // no byte order mark
    Utf8Bom, // what writing uses unless told otherwise
    Utf16LE, // with its byte order mark, as "Unicode text" is saved
    Utf16BE, // with its byte order mark
    Big5,    // code page 950: Big5 with the Windows extensions (碁, €, ...)
};

enum class CsvSeparator : char16_t { Comma = u',', Semicolon = u';', Tab = u'\t' };

// "UTF-8 with BOM", "Big5 (CP950)", ...; "comma", "tab", ... (in the current language).
QString CsvEncodingName(CsvEncoding encoding);
QString CsvSeparatorName(CsvSeparator separator);

// A spreadsheet's own limits; a file beyond them is refused, not cut. A cell's length counts
// UTF-16 code units, as a spreadsheet counts its characters. The count of cells in all bounds
// the memory a hostile file can make a reader take (each cell costs about 40 bytes, even empty).
inline constexpr int kCsvCellLength = 32767;
inline constexpr int kCsvRows = 1048576;
inline constexpr int kCsvColumns = 16384;
inline constexpr qint64 kCsvCells = 4194304;
inline constexpr qint64 kCsvFileSize = qint64(64) << 20; // for ReadCsvFile

struct CsvContent
{
    Table table;
    CsvEncoding encoding = CsvEncoding::Utf8;
    CsvSeparator separator = CsvSeparator::Comma;
    QString note; // what a teacher should know of a file that was read, such as the one below
};

// Reads the bytes of a file; name is what messages call it ("roster.csv", "standard input").
// On failure *out is left as it was and *error says what is wrong and where.
bool ReadCsv(const QByteArray &bytes, const QString &name, CsvContent *out, QString *error);

// The same for the file at path, which messages name as given. Refuses a missing file, a folder,
// a file that cannot be read and one larger than kCsvFileSize.
bool ReadCsvFile(const QString &path, CsvContent *out, QString *error);

// Reads UTF-8 text with commas between fields (a byte order mark at its start is skipped) as
// its bytes arrive, cut anywhere, by the rules of ReadCsv, and hands each record that is not
// empty to sink as it ends, with its row from 1: only the record being read is held, so memory
// does not grow with the file. A record of more than maxColumns fields is refused. sink may
// refuse a record by returning false with *error set; the reading stops there. Once feed or
// finish has returned false, error() says what is wrong and where (name, as for ReadCsv).
class CsvRowReader
{
public:
    using Sink = std::function<bool(int row, Row &&cells, QString *error)>;
    CsvRowReader(const QString &name, int maxColumns, Sink sink);
    ~CsvRowReader();
    bool feed(QByteArrayView bytes);
    bool finish();
    const QString &error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

struct CsvWriteOptions
{
    CsvEncoding encoding = CsvEncoding::Utf8Bom;
    CsvSeparator separator = CsvSeparator::Comma;
    int labelColumn = -1; // the column that names a row in a message (a student's name), if any
    qint64 firstRow = 0;  // rows of the file before the table's, when it is written in stretches
    // Hears of the rows written and may cancel between them: Cancelled(), nothing written.
    StreamControl control = {};
};

// RFC 4180 with CR LF after every record, and a byte order mark for Utf8Bom and UTF-16. A field
// is quoted when it holds a quote, CR, LF or any of the three separators, when it starts or ends
// with a blank (so a spreadsheet keeps it), or when it is the only field of its row and empty (so
// the row keeps its one cell). Reading the bytes back gives the same cells; it finds a semicolon
// or tab separator again when the first row that is not empty has two cells or more, since only
// the separator is ever left outside quotes. A text that starts with =, +, -, @, a tab or a
// carriage return and is not a number (once any 's it starts with are set aside) is written with
// a ' before it, so that a spreadsheet opening the file shows it and never runs it. Number cells
// are written as their text, formula cells as their cached value. A character the encoding
// cannot hold is an error naming every cell with one, and the labelColumn's text of its row,
// never a substitute (name is for that message); on failure *out is left as it was.
bool WriteCsv(const Table &table, const QString &name, QByteArray *out, QString *error,
              const CsvWriteOptions &options = {});

// Writes the file at path whole or not at all: a failure leaves an existing file as it was and
// no temporary file behind.
bool WriteCsvFile(const Table &table, const QString &path, QString *error,
                  const CsvWriteOptions &options = {});

} // namespace classbook
