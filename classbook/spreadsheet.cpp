// SPDX-License-Identifier: MIT
#include "classbook/spreadsheet.h"

#include "classbook/csvio.h"
#include "classbook/exporttable.h"
#include "classbook/messages.h"
#include "classbook/xlsxio.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>

namespace classbook {

namespace {

QString StandardInput()
{
    return Say("standard input", "標準輸入");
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
               QString *note)
{
    const auto format = FormatOfPath(path);
    if (note)
        note->clear();
    if (format == FileFormat::Xlsx) {
        XlsxRead read = ReadXlsx(path, worksheet);
        if (!read.ok()) {
            *error = read.error;
            return false;
        }
        // The CSV reader refuses these as it reads; an XLSX file's strings can hold them too.
        for (size_t r = 0; r < read.table.rows.size(); ++r) {
            for (size_t c = 0; c < read.table.rows[r].size(); ++c) {
                const Cell &cell = read.table.rows[r][c];
                const qsizetype at = ForbiddenInCellAt(cell.text);
                if (at < 0 || cell.kind == Cell::Kind::Formula)
                    continue;
                *error = Where(Say("%1, sheet “%2”", "%1 工作表「%2」")
                                   .arg(QFileInfo(path).fileName(), read.sheet),
                               int(std::min<size_t>(r + 1, INT_MAX)), int(c)) +
                         Say("the cell holds %1, which no name or score has; remove it and try "
                             "again",
                             "儲存格含有%1，名字和成績都不會有這種字元；請刪除後再試一次")
                             .arg(ForbiddenCharacterName(cell.text, at));
                return false;
            }
        }
        *table = std::move(read.table);
        return true;
    }
    if (format != FileFormat::Csv) {
        *error = Where(path) + Say("is neither a .xlsx nor a .csv file", "不是 .xlsx 或 .csv 檔");
        return false;
    }
    CsvContent content;
    if (path == u"-") {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = Where(StandardInput()) + in.errorString();
            return false;
        }
        const QByteArray bytes = in.read(kCsvFileSize + 1);
        if (bytes.size() > kCsvFileSize) {
            *error = Where(StandardInput()) +
                     Say("is larger than %1 MiB", "大於 %1 MiB").arg(kCsvFileSize >> 20);
            return false;
        }
        if (!ReadCsv(bytes, StandardInput(), &content, error))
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
                QString *error, int labelColumn)
{
    const auto format = FormatOfPath(path);
    if (format == FileFormat::Xlsx) {
        *error = WriteXlsx(path, table, title);
        return error->isEmpty();
    }
    CsvWriteOptions options;
    options.labelColumn = labelColumn;
    if (big5)
        options.encoding = CsvEncoding::Big5;
    if (path != u"-")
        return WriteCsvFile(table, path, error, options);
    // Standard output goes to another program, not to a spreadsheet: no byte order mark.
    if (!big5)
        options.encoding = CsvEncoding::Utf8;
    QByteArray bytes;
    const QString name = Say("standard output", "標準輸出");
    if (!WriteCsv(table, name, &bytes, error, options))
        return false;
    QFile out;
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
    if (control.cancel && control.cancel->load()) {
        *error = Cancelled();
        return false;
    }
    return WriteTable(path, ClassTableOf(sheet, settings, students), big5, title, error,
                      NameColumnOf(sheet));
}

} // namespace classbook
