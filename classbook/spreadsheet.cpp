// SPDX-License-Identifier: MIT
#include "classbook/spreadsheet.h"

#include "classbook/csvio.h"
#include "classbook/exporttable.h"
#include "classbook/messages.h"
#include "classbook/xlsxio.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace classbook {

namespace {

// Sends a table to or from CSV, XLSX or the standard streams according to the path's ending, and
// turns failures into messages. FormatOfPath decides first, and ReadTable and WriteTable branch on
// its answer, telling "-" apart once more because it has no file to open. ReadTable fills a local
// result and moves it out at the end, so a failed read leaves the caller's table as it was.
// WriteClassTable streams an XLSX itself and gives the rest to WriteTable.
QString StandardInput()
{
    return classbook::translate("classbook", "standard input");
}

// Standard input to its end, however many writes a pipe brings it in, refused beyond the size a
// file may have.
bool ReadStandardInput(QByteArray *bytes, QString *error)
{
    bytes->clear();
    char chunk[1 << 16];
    for (;;) {
        // A pipe may deliver less than a full chunk, so a short read is not the end; only 0 is.
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // A signal interrupted the call before any data came, so it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = Where(StandardInput()) + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (got == 0)
            return true;
        // Checked before appending, so the buffer never grows past the limit; input of exactly
        // that size is accepted. The shift turns bytes into MiB for the message.
        if (bytes->size() + got > kCsvFileSize) {
            *error =
                Where(StandardInput()) +
                classbook::translate("classbook", "is larger than %1 MiB").arg(kCsvFileSize >> 20);
            return false;
        }
        bytes->append(chunk, got);
    }
}

// A producer that stopped in the middle of a row leaves it shorter than the rows before it,
// with no line end: that is an error, never a student.
bool CheckLastRow(const QByteArray &bytes, const Table &table, QString *error)
{
    // A last row without a line end is normal when it is complete, so it is compared with the
    // widest row before it: after rows of 5 cells, a last row of 5 passes and one of 3 is refused.
    // A single row has nothing to be compared with and passes.
    if (bytes.isEmpty() || bytes.endsWith('\n') || bytes.endsWith('\r') || table.rows.size() < 2)
        return true;
    std::size_t widest = 0;
    for (std::size_t r = 0; r + 1 < table.rows.size(); ++r)
        widest = std::max(widest, table.rows[r].size());
    if (table.rows.back().size() >= widest)
        return true;
    *error = Where(StandardInput(), int(table.rows.size())) +
             classbook::translate(
                 "classbook",
                 "the row ends after %1 of %2 cells, without a line end: the input was cut short")
                 .arg(table.rows.back().size())
                 .arg(widest);
    return false;
}

} // namespace

std::optional<FileFormat> FormatOfPath(const QString &path)
{
    if (path == u"-")
        return FileFormat::Csv;
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return FileFormat::Csv;
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return FileFormat::Xlsx;
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return FileFormat::Pdf;
    return std::nullopt;
}

bool ReadTable(const QString &path, const QString &worksheet, Table *table, QString *error,
               QString *note, bool spelling)
{
    const auto format = FormatOfPath(path);
    // Cleared at the start so that no return, failed or not, leaves the note of an earlier file.
    if (note)
        note->clear();
    if (format == FileFormat::Xlsx) {
        XlsxRead read = ReadXlsx(path, worksheet, 0, spelling);
        if (!read.ok()) {
            *error = read.error;
            return false;
        }
        // The CSV reader refuses these as it reads; an XLSX file's strings can hold them too.
        for (size_t r = 0; r < read.table.rows.size(); ++r) {
            for (size_t c = 0; c < read.table.rows[r].size(); ++c) {
                const Cell &cell = read.table.rows[r][c];
                const qsizetype at = ForbiddenInCellAt(cell.text);
                // A formula cell's text is passed over, since an import reads its value. In any
                // other cell the first forbidden character ends the read, with the row counted
                // from 1 in the message.
                if (at < 0 || cell.kind == Cell::Kind::Formula)
                    continue;
                *error = Where(classbook::translate("classbook", "%1, sheet “%2”")
                                   .arg(QFileInfo(path).fileName(), read.sheet),
                               int(std::min<size_t>(r + 1, INT_MAX)), int(c)) +
                         classbook::translate(
                             "classbook",
                             "the cell holds %1, which no name or score has; remove it and try "
                             "again")
                             .arg(ForbiddenCharacterName(cell.text, at));
                return false;
            }
        }
        *table = std::move(read.table);
        return true;
    }
    // A .pdf path is refused here too: that format is only written.
    if (format != FileFormat::Csv) {
        *error =
            Where(path) + classbook::translate("classbook", "is neither a .xlsx nor a .csv file");
        return false;
    }
    CsvContent content;
    if (path == u"-") {
        QByteArray bytes;
        if (!ReadStandardInput(&bytes, error) || !ReadCsv(bytes, StandardInput(), &content, error))
            return false;
        // Done after parsing because it needs both the raw bytes, for the line end, and the parsed
        // rows, for their widths. Only standard input is checked this way.
        if (!CheckLastRow(bytes, content.table, error))
            return false;
    } else if (!ReadCsvFile(path, &content, error)) {
        return false;
    }
    *table = std::move(content.table);
    if (note)
        *note = content.note;
    return true;
}

bool WriteTable(const QString &path, const Table &table, bool big5, const QString &title,
                QString *error, int labelColumn, const StreamControl &control)
{
    const auto format = FormatOfPath(path);
    if (format == FileFormat::Xlsx) {
        *error = WriteXlsxSheets(path, {{title, &table, 1}}, control);
        return error->isEmpty();
    }
    // Whatever is not XLSX is written as CSV from here on.
    CsvWriteOptions options;
    options.labelColumn = labelColumn;
    options.control = control;
    if (big5)
        options.encoding = CsvEncoding::Big5;
    if (path != u"-")
        return WriteCsvFile(table, path, error, options);
    // Standard output goes to another program, not to a spreadsheet: no byte order mark.
    if (!big5)
        options.encoding = CsvEncoding::Utf8;
    // The whole output is built in memory before standard output is opened, so a failed or
    // cancelled conversion sends nothing to the program reading it.
    QByteArray bytes;
    const QString name = classbook::translate("classbook", "standard output");
    if (!WriteCsv(table, name, &bytes, error, options))
        return false;
    QFile out;
    // The written count and the flush are both checked because a buffered write can seem to
    // succeed and fail only when the data goes out, as on a full disk.
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
        !out.flush()) {
        *error = Where(name) + out.errorString();
        return false;
    }
    return true;
}

bool WriteClassTable(const QString &path, SheetKind sheet, const std::vector<QString> &settings,
                     const std::vector<Student> &students, bool big5, const QString &title,
                     QString *error, const StreamControl &control)
{
    if (FormatOfPath(path) == FileFormat::Xlsx) {
        *error = WriteXlsxStream(path, RowsOf(sheet, settings, students), title, control);
        return error->isEmpty();
    }
    // Heard before ClassTableOf builds the whole table in memory; after that WriteTable listens
    // through the same control.
    if (control.cancel && control.cancel->load()) {
        *error = Cancelled();
        return false;
    }
    return WriteTable(path, ClassTableOf(sheet, settings, students), big5, title, error,
                      NameColumnOf(sheet), control);
}

} // namespace classbook
