// SPDX-License-Identifier: MIT
#include "classbook/atomicfile.h"
#include "classbook/lazylibs.h"
#include "classbook/messages.h"
#include "classbook/xlsxcells.h"
#include "classbook/xlsxio.h"

#include <QFile>
#include <QLocale>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace classbook {

namespace {

// The English locale groups digits, so 1234567 becomes "1,234,567" in a message whatever the
// user's locale.
QString Count(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

// libxlsxwriter prints numbers with the C library, which follows LC_NUMERIC: under a locale
// with a decimal comma it would write "82,4" into the XML. The writing thread uses the "C"
// numeric locale while a workbook exists.
class CNumericLocale
{
public:
    // Starts from a copy of the global locale so that only LC_NUMERIC changes. A successful
    // newlocale takes over the copy, so it is freed here only on failure. uselocale switches the
    // calling thread alone; other threads keep their locale.
    CNumericLocale()
    {
        const locale_t base = duplocale(LC_GLOBAL_LOCALE);
        m_locale = base ? newlocale(LC_NUMERIC_MASK, "C", base) : locale_t(nullptr);
        if (!m_locale && base)
            freelocale(base);
        if (m_locale)
            m_old = uselocale(m_locale);
    }
    // The thread gets its old locale back before the new one is freed, since a locale still in use
    // must not be freed.
    ~CNumericLocale()
    {
        if (m_locale) {
            uselocale(m_old);
            freelocale(m_locale);
        }
    }
    bool ok() const { return m_locale != locale_t(nullptr); }
    // A copy would restore and free the same locale twice.
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    locale_t m_locale = nullptr;
    locale_t m_old = nullptr;
};

} // namespace

// Columns are as wide as their widest line, an East Asian wide character counting two.
int DisplayWidth(const QString &text)
{
    int widest = 0, width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is one character, so both halves are read together. An unpaired half is
        // in none of the wide ranges and counts one.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // Each line is measured afresh: "ab", a newline and two Chinese characters give 2 and 4,
        // so the result is 4.
        if (c == u'\n') {
            width = 0;
            continue;
        }
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
        widest = std::max(widest, width);
    }
    return widest;
}

// The text a cell is measured by for its column's width. A number's own text wins over its value;
// a formula is measured by its value, and one that is not finite measures as empty.
QString ShownText(const Cell &cell)
{
    if (cell.kind == Cell::Kind::Text)
        return cell.text;
    if (cell.kind == Cell::Kind::Number && !cell.text.isEmpty())
        return cell.text;
    return std::isfinite(cell.number) ? QString::number(cell.number, 'g', 15) : QString();
}

QString XlsxSheetName(const QString &name)
{
    // Replacement comes first and keeps the length, one unit for one. Apostrophes are then
    // stripped at both ends, because a sheet name may hold them only inside.
    QString out;
    for (QChar c : name)
        out += QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F
                   ? QChar(u'_')
                   : c;
    while (out.startsWith(u'\''))
        out.remove(0, 1);
    while (out.endsWith(u'\''))
        out.chop(1);
    // The limit is 31 UTF-16 units. When unit 31 is the first half of a surrogate pair, the cut
    // falls at 30 so that no half is left behind.
    if (out.size() > 31)
        out.truncate(out[30].isHighSurrogate() ? 30 : 31);
    // The cut can bring an inner apostrophe to the end: 30 letters, an apostrophe and an "x" are
    // cut to 31 units, then to the 30 letters.
    while (out.endsWith(u'\''))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("Sheet1") : out;
}

QString WriteXlsx(const QString &path, const Table &table, const QString &sheet)
{
    // The table is borrowed for the length of the call, and its first row is the only heading.
    return WriteXlsxSheets(path, {{sheet, &table, 1}});
}

QString WriteXlsxSheets(const QString &path, const std::vector<XlsxSheet> &sheets,
                        const StreamControl &control)
{
    AtomicFile file(path);
    if (!file.open())
        return Where(path) +
               classbook::translate("classbook", "cannot be written: %1").arg(file.errorString());
    // Messages name `path`, the file the user asked for, while the bytes go to the name AtomicFile
    // gives. Any message returns before commit(), so the target is replaced only by a complete
    // workbook.
    if (const QString error = WriteXlsxWorkbook(path, file.fileName(), sheets, control);
        !error.isEmpty())
        return error;
    if (!file.commit())
        return Where(path) +
               classbook::translate("classbook", "cannot be written: %1").arg(file.errorString());
    return {};
}

QString WriteXlsxWorkbook(const QString &path, const QString &name,
                          const std::vector<XlsxSheet> &sheets, const StreamControl &control)
{
    const auto cannot = [&](const QString &where, const QString &why) {
        return where + classbook::translate("classbook", "cannot be written: %1").arg(why);
    };
    QString missing;
    const XlsxwriterFunctions *lxw = LoadXlsxwriter(&missing);
    if (!lxw)
        return Where(path) + missing;
    const auto cannotLxw = [&](const QString &where, lxw_error error) {
        return cannot(where, QString::fromUtf8(lxw->lxw_strerror(error)));
    };

    // What a sheet cannot hold is said before anything is written; the columns' widths are
    // found on the way, because libxlsxwriter takes them before the rows.
    std::vector<std::vector<int>> sheetWidths;
    for (const XlsxSheet &sheet : sheets) {
        const Table &table = *sheet.table;
        if (table.rows.size() > size_t(XlsxRowLimit))
            return Where(path, XlsxRowLimit + 1) +
                   classbook::translate("classbook", "a sheet holds at most %1 rows")
                       .arg(Count(XlsxRowLimit));
        // One list of widths for each sheet, in the order of `sheets`, so that index k below finds
        // both. The reference holds only until the next emplace_back.
        std::vector<int> &widths = sheetWidths.emplace_back();
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const Row &row = table.rows[r];
            if (row.size() > size_t(XlsxColumnLimit))
                return Where(path, int(r) + 1, XlsxColumnLimit) +
                       classbook::translate("classbook", "a sheet holds at most %1 columns")
                           .arg(Count(XlsxColumnLimit));
            // Rows may differ in length; the list grows to the longest, and new columns start at
            // 0.
            if (widths.size() < row.size())
                widths.resize(row.size());
            for (size_t c = 0; c < row.size(); ++c) {
                const Cell &cell = row[c];
                if (cell.kind == Cell::Kind::Text && cell.text.size() > XlsxTextLimit)
                    return Where(path, int(r) + 1, int(c)) +
                           classbook::translate(
                               "classbook",
                               "the text is longer than %1 characters, more than a cell holds")
                               .arg(Count(XlsxTextLimit));
                // Only plain numbers are refused. A formula whose value is not finite passes, and
                // is written below without the value.
                if (cell.kind == Cell::Kind::Number && !std::isfinite(cell.number))
                    return Where(path, int(r) + 1, int(c)) +
                           classbook::translate("classbook",
                                                "the number is not finite; a sheet cannot hold it");
                // A title row above the headings spans the sheet: it sets no width.
                if (int(r) + 1 < sheet.headingRows)
                    continue;
                // Two units of padding, three in the heading row because bold is wider: a 10-wide
                // text asks for 12, or 13 as a heading. With two heading rows, row 0 was skipped
                // above and row 1 counts.
                widths[c] = std::max(widths[c], DisplayWidth(ShownText(cell)) +
                                                    (int(r) < sheet.headingRows ? 3 : 2));
            }
        }
    }

    std::size_t rows = 0, written = 0; // of all the sheets
    for (const XlsxSheet &sheet : sheets)
        rows += sheet.table->rows.size();
    bool cancelled = false;

    const QByteArray tempName = QFile::encodeName(name);

    // Declared before the workbook exists, so that every return below, after closing or freeing
    // it, still runs under the "C" numeric locale and restores the thread's own last.
    CNumericLocale numeric;
    if (!numeric.ok())
        return cannot(Where(path), QString::fromLocal8Bit(std::strerror(errno)));
    // Rows go to disk as they are written, in order, with their strings inline.
    lxw_workbook_options options = {};
    // In this mode a row is flushed once a later one begins, so rows must come in increasing order
    // and column widths before them.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = lxw->workbook_new_opt(tempName.constData(), &options);
    if (!workbook)
        return cannotLxw(Where(path), LXW_ERROR_MEMORY_MALLOC_FAILED);
    lxw_format *bold = lxw->workbook_add_format(workbook);
    if (!bold) {
        lxw->lxw_workbook_free(workbook);
        return cannotLxw(Where(path), LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    lxw->format_set_bold(bold);
    // Shared by all the loops below: the first error ends each of them, and `where` still names
    // the cell, or the path when no cell was at fault.
    lxw_error status = LXW_NO_ERROR;
    QString where = Where(path);
    QStringList names;
    for (size_t k = 0; k < sheets.size() && status == LXW_NO_ERROR && !cancelled; ++k) {
        const Table &table = *sheets[k].table;
        const std::vector<int> &widths = sheetWidths[k];
        const int headings = sheets[k].headingRows;
        const QString base = XlsxSheetName(sheets[k].name);
        QString unique = base;
        // Names must differ by more than case. A second "data" after "Data" becomes "data (2)";
        // for that suffix of 4 units the base keeps at most 27, so the whole stays within 31.
        for (int n = 2; names.contains(unique, Qt::CaseInsensitive); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            unique = XlsxSheetName(base.left(31 - suffix.size()) + suffix);
        }
        names << unique;
        const QByteArray name = unique.toUtf8();
        status = lxw->workbook_validate_sheet_name(workbook, name.constData());
        lxw_worksheet *worksheet = status == LXW_NO_ERROR
                                       ? lxw->workbook_add_worksheet(workbook, name.constData())
                                       : nullptr;
        // A null worksheet with no error from the name check means the library could not make it,
        // so a status is set here for the common exit below to report.
        if (!worksheet) {
            if (status == LXW_NO_ERROR)
                status = LXW_ERROR_MEMORY_MALLOC_FAILED;
            break;
        }
        // Widths stay between 8 and 60: an empty column's 0 becomes 8, and a long text's 75
        // becomes 60.
        for (size_t c = 0; c < widths.size() && status == LXW_NO_ERROR; ++c)
            status = lxw->worksheet_set_column(worksheet, lxw_col_t(c), lxw_col_t(c),
                                               std::clamp(widths[c], 8, 60), nullptr);
        // The split is above row `headings`, counted from 0, so exactly the heading rows stay in
        // view. A table shorter than its headings is not frozen.
        if (table.rows.size() >= size_t(headings))
            lxw->worksheet_freeze_panes(worksheet, lxw_row_t(headings), 0);
        for (size_t r = 0; r < table.rows.size() && status == LXW_NO_ERROR; ++r, ++written) {
            // `written` runs on across sheets, so 2500 rows in all report 0, 1024 and 2048. The
            // test at 0 lets a cancel set beforehand stop the write before its first row.
            if (written % 1024 == 0) {
                if (control.cancel && control.cancel->load()) {
                    cancelled = true;
                    break;
                }
                if (control.progress)
                    control.progress(written, rows);
            }
            const Row &row = table.rows[r];
            lxw_format *format = int(r) < headings ? bold : nullptr;
            for (size_t c = 0; c < row.size() && status == LXW_NO_ERROR; ++c) {
                const Cell &cell = row[c];
                const auto at = lxw_row_t(r);
                const auto col = lxw_col_t(c);
                const bool finite = std::isfinite(cell.number);
                switch (cell.kind) {
                case Cell::Kind::Empty:
                    break;
                case Cell::Kind::Text:
                    // An empty text leaves no cell. The UTF-8 temporary lives until the call
                    // returns.
                    if (!cell.text.isEmpty())
                        status = lxw->worksheet_write_string(
                            worksheet, at, col, EncodeEscapes(cell.text).toUtf8().constData(),
                            format);
                    break;
                case Cell::Kind::Number:
                    status = lxw->worksheet_write_number(worksheet, at, col, cell.number, format);
                    break;
                case Cell::Kind::Formula:
                    // A formula goes with its value when that is finite, otherwise alone.
                    if (!cell.text.isEmpty() && finite)
                        status = lxw->worksheet_write_formula_num(worksheet, at, col,
                                                                  cell.text.toUtf8().constData(),
                                                                  format, cell.number);
                    else if (!cell.text.isEmpty())
                        status = lxw->worksheet_write_formula(
                            worksheet, at, col, cell.text.toUtf8().constData(), format);
                    else if (finite) // a shared formula's follower: its value is all there is
                        status =
                            lxw->worksheet_write_number(worksheet, at, col, cell.number, format);
                    break;
                }
                if (status != LXW_NO_ERROR)
                    where = Where(path, int(r) + 1, int(c));
            }
        }
    }
    // Freed without workbook_close, so the package is never put together.
    if (cancelled) {
        lxw->lxw_workbook_free(workbook);
        return Cancelled();
    }
    if (status != LXW_NO_ERROR) {
        lxw->lxw_workbook_free(workbook);
        return cannotLxw(where, status);
    }
    // Closing assembles the package and frees the workbook even when it fails, so it must not be
    // freed again here.
    status = lxw->workbook_close(workbook);
    if (status != LXW_NO_ERROR)
        return cannotLxw(Where(path), status);

    return {};
}

} // namespace classbook
