// SPDX-License-Identifier: MIT
// Arbitrary bytes as a CSV file: reading gives a table or a message, never a crash or a hang. A
// table read is written back as UTF-8 and read again: the same cells, and the same separator. The
// separator written is the one read when the first row that is not empty has two cells, so that
// it shows; otherwise the comma, which reading assumes when it sees none. A table read from Big5
// can be written as Big5 again.
#include "classbook/csvio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace classbook;

namespace {

bool Same(const Table &a, const Table &b)
{
    if (a.rows.size() != b.rows.size())
        return false;
    for (size_t r = 0; r < a.rows.size(); ++r) {
        if (a.rows[r].size() != b.rows[r].size())
            return false;
        for (size_t c = 0; c < a.rows[r].size(); ++c) {
            const Cell &x = a.rows[r][c], &y = b.rows[r][c];
            if (x.kind != y.kind || x.text != y.text)
                return false;
        }
    }
    return true;
}

bool SeparatorShows(const Table &table)
{
    for (const Row &row : table.rows)
        if (!row.empty())
            return row.size() > 1;
    return false;
}

[[noreturn]] void Fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    CsvContent first;
    QString error;
    if (!ReadCsv(bytes, QStringLiteral("fuzz.csv"), &first, &error)) {
        if (error.isEmpty())
            Fail("refused without a message", {});
        return 0;
    }

    const CsvSeparator separator =
        SeparatorShows(first.table) ? first.separator : CsvSeparator::Comma;
    QByteArray written;
    if (!WriteCsv(first.table, QStringLiteral("fuzz.csv"), &written, &error,
                  {CsvEncoding::Utf8Bom, separator}))
        Fail("what was read cannot be written", error);
    CsvContent second;
    if (!ReadCsv(written, QStringLiteral("fuzz.csv"), &second, &error))
        Fail("what was written cannot be read", error);
    if (!Same(first.table, second.table))
        Fail("read back differently", QString::fromUtf8(written.left(200)));
    if (second.separator != separator)
        Fail("read back with another separator", QString::fromUtf8(written.left(200)));

    if (first.encoding == CsvEncoding::Big5 &&
        !WriteCsv(first.table, QStringLiteral("fuzz.csv"), &written, &error,
                  {CsvEncoding::Big5, first.separator}))
        Fail("what was read as Big5 cannot be written as Big5", error);
    return 0;
}
