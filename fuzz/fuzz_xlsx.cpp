// SPDX-License-Identifier: MIT
// The XLSX reader on any bytes: each input ends in a table within the reader's limits or in a
// message, never both. An input that starts with "PK" is read as the zip itself. Anything else
// is taken as a workbook's parts split at NUL bytes (the sheet, the shared strings, the
// workbook, its relationships; a missing one gets a plain default), stored in a zip made here,
// so that the fuzzer reaches the XML without first having to get through deflate.
#include "classbook/xlsxio.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <zip.h>

namespace {

QByteArray Package(const QByteArray &input)
{
    const QList<QByteArray> given = input.split('\0');
    const char *names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml",
                           "xl/_rels/workbook.xml.rels"};
    const char *defaults[] = {
        "",
        "<sst/>",
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Sheet1\" r:id=\"rId1\"/></sheets></workbook>",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/></Relationships>",
    };
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    zlib_filefunc64_def io;
    classbook::XlsxZipFunctions(&io, &out);
    zipFile zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip)
        std::abort();
    for (int i = 0; i < 4; ++i) {
        const QByteArray part = i < given.size() ? given[i] : QByteArray(defaults[i]);
        const zip_fileinfo info = {};
        zipOpenNewFileInZip64(zip, names[i], &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
        zipWriteInFileInZip(zip, part.constData(), unsigned(part.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return out.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith("PK"))
        bytes = Package(bytes);
    const classbook::XlsxRead result = classbook::ReadXlsxFrom(bytes, QStringLiteral("fuzz.xlsx"));

    const auto fault = [](const char *what) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    };
    if (!result.ok() && !result.table.rows.empty())
        fault("a table together with an error");
    if (result.table.rows.size() > size_t(classbook::XlsxRowLimit))
        fault("more rows than a sheet has");
    if (!result.table.rows.empty() && result.table.rows.back().empty())
        fault("a table that ends in an empty row");
    qint64 cells = 0;
    for (const classbook::Row &row : result.table.rows) {
        cells += qint64(row.size());
        if (row.size() > size_t(classbook::XlsxColumnLimit))
            fault("more columns than a sheet has");
        if (!row.empty() && row.back().kind == classbook::Cell::Kind::Empty)
            fault("a row that ends in an empty cell");
        for (const classbook::Cell &cell : row)
            if (cell.text.size() > classbook::XlsxTextLimit)
                fault("a text longer than a cell holds");
    }
    if (cells > classbook::XlsxCellLimit)
        fault("more cells than the limit");
    return 0;
}
