// SPDX-License-Identifier: MIT
#pragma once

// Spreadsheet files by their extension, for the command line and the window alike: .xlsx and
// .csv are read and written, .pdf is written as report cards. "-" stands for standard input or
// output, as CSV.

#include "classbook/classdata.h"
#include "classbook/table.h"
#include "classbook/xlsxstream.h"

#include <QString>
#include <optional>
#include <vector>

namespace classbook {

enum class FileFormat { Csv, Xlsx, Pdf };

// The format a file name's extension names, whatever its case; "-" is CSV.
std::optional<FileFormat> FormatOfPath(const QString &path);

// Reads the table of a .csv or .xlsx file (worksheet: the sheet's name, empty for the first);
// "-" reads standard input as CSV. On failure *error names the file and where in it. A cell with
// a control character or a direction control (IsForbiddenInCell) is refused, named. *note, when
// given, says what a teacher should know of a file that was read (a Big5 file's own characters).
// Without `spelling`, an XLSX number cell's text is left empty, and a formula's where it has a
// saved value: the value is what an import reads.
bool ReadTable(const QString &path, const QString &worksheet, Table *table, QString *error,
               QString *note = nullptr, bool spelling = true);

// Writes a .csv or .xlsx file whole or not at all; "-" writes standard output as CSV. big5
// writes a CSV in Big5 instead of UTF-8 with a byte order mark. title names the XLSX sheet.
// labelColumn, if any, names a row in a message (the students' names). `control` hears of the
// rows written and may cancel between them (Cancelled(), nothing written).
bool WriteTable(const QString &path, const Table &table, bool big5, const QString &title,
                QString *error, int labelColumn = -1, const StreamControl &control = {});

// Writes a class's students as TableOf lays them out, whole or not at all. An XLSX is streamed
// (WriteXlsxStream: the rows made and written on every core, the row limit checked first, the
// write cancellable through `control`); a CSV is written from the whole table.
bool WriteClassTable(const QString &path, SheetKind sheet, const std::vector<QString> &settings,
                     const std::vector<Student> &students, bool big5, const QString &title,
                     QString *error, const StreamControl &control = {});

} // namespace classbook
