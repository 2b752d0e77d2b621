// SPDX-License-Identifier: MIT
#include "classbook/xlsxstream.h"

#include "classbook/atomicfile.h"
#include "classbook/lazylibs.h"
#include "classbook/messages.h"
#include "classbook/xlsxcells.h"
#include "classbook/xlsxio.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace classbook {

namespace {

// Rows a thread makes, writes and deflates at a time: large enough that the deflate of one
// stretch loses little against one stream, small enough that a stretch's XML stays in cache.
constexpr std::size_t RowsPerStretch = 2048;

// The part libxlsxwriter writes the first sheet to.
constexpr const char *SheetPart = "xl/worksheets/sheet1.xml";

// Groups digits in the English way whatever the user's locale, so 16384 reads as "16,384" in a
// message.
QString Count(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

// `where` is a prefix made by Where, and the message is joined straight onto it.
QString CannotWrite(const QString &where, const QString &why)
{
    return where + classbook::translate("classbook", "cannot be written: %1").arg(why);
}

// One stretch of rows, deflated, with what the whole sheet needs to know of it.
struct Stretch
{
    std::string deflated;
    // Of the XML before deflating, as a zip entry records it. Assemble joins it to the other
    // pieces' with crc32_combine, which also needs `length`.
    uLong crc = 0;
    std::uint64_t length = 0; // of the XML before deflating
    // By column from 0, as long as the stretch's longest row; a column where no cell was written
    // stays 0.
    std::vector<int> widths;
    std::size_t lastRow = 0; // the last sheet row (from 1) with a cell, 0 for none
    // From 0, counting only cells that were written; -1 for none.
    int lastColumn = -1;
    // When not empty, the stretch is unfinished and its other fields must not be used.
    QString error;
};

// Column letters have no zero digit, hence the c - 1 at each step. Column 27 starts as c = 28: 27
// % 26 gives B, then c = 27 / 26 = 1 gives A, and the name is "AB". `column` counts from 0; a
// negative one appends nothing.
void AppendColumnName(std::string &out, int column)
{
    char name[4];
    int n = 0;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name[n++] = char('A' + (c - 1) % 26);
    // The loop above finds the last letter first, so the letters are copied out backwards.
    while (n > 0)
        out += name[--n];
}

void AppendUnsigned(std::string &out, std::size_t value)
{
    // Room for the 20 digits of the largest 64-bit number.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// As libxlsxwriter prints a number: 16 significant digits, an exponent in capitals.
void AppendNumber(std::string &out, double value)
{
    char digits[40];
    // to_chars ignores the locale, so the decimal sign is always a point. 0.1 + 0.2 comes out as
    // 0.3 at 16 digits, and 1e20 as 1E+20 after the loop below. Infinity and NaN would come out as
    // words, so callers must pass finite values only.
    char *const end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 16).ptr;
    for (char *p = digits; p != end; ++p)
        if (*p == 'e')
            *p = 'E';
    out.append(digits, end);
}

// XML character data: &, < and > as entities, everything else as UTF-8.
void AppendEscaped(std::string &out, const QString &text)
{
    // EncodeEscapes runs first, so what it puts in passes through the entity step too. Going byte
    // by byte is sound because every byte of a multi-byte UTF-8 character is above the ASCII range
    // and cannot match a case. Quotes stay as they are: the result is fit for element content, not
    // for an attribute.
    const QByteArray bytes = EncodeEscapes(text).toUtf8();
    for (const char c : bytes) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

// Such a character at either end of a text makes MakeStretch ask for xml:space="preserve", without
// which a program reading the sheet may drop it.
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Raw deflate of `data`, ending byte-aligned (a sync flush) so that the next stretch's deflate
// can follow it, or with the final block.
bool Deflate(const char *data, std::size_t size, bool last, std::string *out)
{
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or checksum, the form a zip entry
    // holds. Each call starts a new stream, so a piece never refers back to bytes of an earlier
    // one and can be made on any thread.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The whole input goes through one deflate call, so the buffer must hold the full result; the
    // extra bytes leave room for the flush marker.
    out->resize(deflateBound(&z, uLong(size)) + 64);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef *>(out->data());
    z.avail_out = uInt(out->size());
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // A final piece is complete only at Z_STREAM_END. A flushed one never gets there, so it is
    // judged by Z_OK with all its input taken.
    const bool ok = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0);
    out->resize(out->size() - z.avail_out);
    deflateEnd(&z);
    return ok;
}

// Makes, writes and deflates the rows of stretch `k`.
void MakeStretch(const QString &path, const RowStream &rows, std::size_t k, Stretch *out)
{
    // Stretch 1 of 3000 rows covers rows 2048 to 2999, which are sheet rows 2050 to 3001. Several
    // threads run this at once, each writing only its own `out`, so rows.make must bear being
    // called at the same time for different rows.
    const std::size_t from = k * RowsPerStretch;
    const std::size_t to = std::min(rows.rows, from + RowsPerStretch);
    std::string xml;
    // Only a first guess at the size; the string grows when rows need more.
    xml.reserve((to - from) * 400);
    Row row;
    for (std::size_t i = from; i < to; ++i) {
        // One Row serves the whole stretch, so the cells of the row before must go first.
        row.clear();
        rows.make(i, &row);
        const std::size_t sheetRow = i + 2; // the header is row 1
        // Columns count from 0 in Where, so XlsxColumnLimit itself names the first column too
        // many.
        if (row.size() > std::size_t(XlsxColumnLimit)) {
            out->error = Where(path, int(sheetRow), XlsxColumnLimit) +
                         classbook::translate("classbook", "a sheet holds at most %1 columns")
                             .arg(Count(XlsxColumnLimit));
            return;
        }
        // Sized by the row's length before any cell is skipped, so trailing empty cells still get
        // a column width though they don't move lastColumn.
        if (out->widths.size() < row.size())
            out->widths.resize(row.size());
        bool open = false;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const Cell &cell = row[c];
            // These cells leave no trace in the XML. A formula is skipped only when it has neither
            // text nor a finite number; with just one of them it is still written.
            if (cell.kind == Cell::Kind::Empty ||
                (cell.kind == Cell::Kind::Text && cell.text.isEmpty()) ||
                (cell.kind == Cell::Kind::Formula && cell.text.isEmpty() &&
                 !std::isfinite(cell.number)))
                continue;
            // Counted in QString's UTF-16 units, so a character outside the basic plane counts as
            // two.
            if (cell.kind == Cell::Kind::Text && cell.text.size() > XlsxTextLimit) {
                out->error = Where(path, int(sheetRow), int(c)) +
                             classbook::translate(
                                 "classbook",
                                 "the text is longer than %1 characters, more than a cell holds")
                                 .arg(Count(XlsxTextLimit));
                return;
            }
            // Only plain numbers are refused here. A formula whose number is not finite goes on
            // and is written with the value 0.
            if (cell.kind == Cell::Kind::Number && !std::isfinite(cell.number)) {
                out->error = Where(path, int(sheetRow), int(c)) +
                             classbook::translate(
                                 "classbook", "the number is not finite; a sheet cannot hold it");
                return;
            }
            out->widths[c] = std::max(out->widths[c], DisplayWidth(ShownText(cell)) + 2);
            // The row element is opened at its first written cell, so a row with none has no
            // element at all. The later rows keep their places because each carries its own
            // number.
            if (!open) {
                xml += "<row r=\"";
                AppendUnsigned(xml, sheetRow);
                xml += "\">";
                open = true;
            }
            xml += "<c r=\"";
            AppendColumnName(xml, int(c));
            AppendUnsigned(xml, sheetRow);
            switch (cell.kind) {
            case Cell::Kind::Text:
                // front and back need a text that is not empty, which the skip above ensures. Both
                // strings begin by closing the quote of the cell's r attribute.
                xml += IsBlank(cell.text.front()) || IsBlank(cell.text.back())
                           ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                           : "\" t=\"inlineStr\"><is><t>";
                AppendEscaped(xml, cell.text);
                xml += "</t></is></c>";
                break;
            case Cell::Kind::Number:
                xml += "\"><v>";
                AppendNumber(xml, cell.number);
                xml += "</v></c>";
                break;
            case Cell::Kind::Formula:
                xml += "\">";
                // Without a formula text the cell is written as a plain value.
                if (!cell.text.isEmpty()) {
                    xml += "<f>";
                    AppendEscaped(xml, cell.text);
                    xml += "</f>";
                }
                xml += "<v>";
                AppendNumber(xml, std::isfinite(cell.number) ? cell.number : 0);
                xml += "</v></c>";
                break;
            case Cell::Kind::Empty:
                break;
            }
            out->lastColumn = std::max(out->lastColumn, int(c));
        }
        if (open) {
            xml += "</row>";
            out->lastRow = sheetRow;
        }
    }
    // Length and checksum are taken from the XML, not the deflated bytes, because the zip entry
    // records those of the unpacked sheet.
    out->length = xml.size();
    out->crc = crc32(0, reinterpret_cast<const Bytef *>(xml.data()), uInt(xml.size()));
    // Never the final block, not even for the last stretch: the sheet's tail still follows, and
    // Assemble ends the stream with it.
    if (!Deflate(xml.data(), xml.size(), false, &out->deflated))
        out->error = CannotWrite(Where(path), classbook::translate("classbook", "out of memory"));
}

// The sheet part libxlsxwriter wrote for the header alone, made the whole sheet's: its
// dimension and columns, and the point where the rows go.
bool SplitSheet(const std::string &xml, const std::string &dimension, const std::string &cols,
                std::string *head, std::string *tail)
{
    // The parts are found by plain text search, so this relies on the exact spelling of these tags
    // in the header-only sheet.
    const std::size_t data = xml.find("</sheetData>");
    const std::size_t dimAt = xml.find("<dimension ref=\"");
    const std::size_t dimEnd = dimAt == std::string::npos ? dimAt : xml.find("\"/>", dimAt);
    const std::size_t colsAt = xml.find("<cols>");
    const std::size_t colsEnd = colsAt == std::string::npos ? colsAt : xml.find("</cols>", colsAt);
    // All three must be there and in this order, or the substr lengths below would wrap around.
    // The head keeps the old closing quote of the dimension and skips the 7 characters of
    // "</cols>". It ends just after the header row; the tail starts at "</sheetData>", so rows put
    // between the two fall inside the sheet data.
    if (data == std::string::npos || dimEnd == std::string::npos || colsEnd == std::string::npos ||
        !(dimEnd < colsAt && colsEnd < data))
        return false;
    *head = xml.substr(0, dimAt) + "<dimension ref=\"" + dimension +
            xml.substr(dimEnd, colsAt - dimEnd) + cols +
            xml.substr(colsEnd + 7, data - colsEnd - 7);
    *tail = xml.substr(data);
    return true;
}

// Reads the entry that `in` stands on. With `raw` the bytes come still compressed and `size` must
// be the compressed size; without, they are inflated and it must be the uncompressed one.
bool ReadEntry(unzFile in, bool raw, std::uint64_t size, std::string *bytes)
{
    const MinizipFunctions &mz = Minizip();
    int method = 0, level = 0;
    if (mz.unzOpenCurrentFile2(in, &method, &level, raw ? 1 : 0) != UNZ_OK)
        return false;
    bytes->resize(size);
    const int got = size ? mz.unzReadCurrentFile(in, bytes->data(), unsigned(size)) : 0;
    // Closing matters to the result: after a full inflated read, minizip reports a checksum
    // mismatch there.
    return mz.unzCloseCurrentFile(in) == UNZ_OK && got == int(size);
}

// Copies the workbook at `from` to `to`, every part as it is except the sheet, whose rows are
// the stretches'.
QString Assemble(const QString &path, const QByteArray &from, const QByteArray &to,
                 const std::vector<Stretch> &stretches, const std::string &dimension,
                 const std::string &cols)
{
    // Every failure in here gives this one message.
    const QString failed = CannotWrite(
        Where(path), classbook::translate("classbook", "the workbook could not be assembled"));
    const MinizipFunctions &mz = Minizip();
    unzFile in = mz.unzOpen64(from.constData());
    if (!in)
        return failed;
    zipFile out = mz.zipOpen64(to.constData(), APPEND_STATUS_CREATE);
    if (!out) {
        mz.unzClose(in);
        return failed;
    }
    bool ok = true;
    for (int r = mz.unzGoToFirstFile(in); ok && r == UNZ_OK; r = mz.unzGoToNextFile(in)) {
        unz_file_info64 info{};
        char name[256];
        if (mz.unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            ok = false;
            break;
        }
        // Date and attributes are carried over so that the copied entries keep them.
        zip_fileinfo zi{};
        zi.dosDate = info.dosDate;
        zi.internal_fa = info.internal_fa;
        zi.external_fa = info.external_fa;
        std::string bytes;
        if (std::strcmp(name, SheetPart) != 0) {
            // Opened raw on both sides, so the compressed bytes are copied untouched. minizip then
            // cannot work out the uncompressed size and checksum itself, and they are given at the
            // close.
            ok = ReadEntry(in, true, info.compressed_size, &bytes) &&
                 mz.zipOpenNewFileInZip2_64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr,
                                            int(info.compression_method), Z_DEFAULT_COMPRESSION, 1,
                                            0) == ZIP_OK &&
                 mz.zipWriteInFileInZip(out, bytes.data(), unsigned(bytes.size())) == ZIP_OK &&
                 mz.zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) == ZIP_OK;
            continue;
        }
        std::string head, tail, deflated;
        ok = ReadEntry(in, false, info.uncompressed_size, &bytes) &&
             SplitSheet(bytes, dimension, cols, &head, &tail);
        if (!ok)
            break;
        // The unpacked length of head, rows and tail together. It must be known before the entry
        // is opened, where it decides whether the entry uses zip64, and is recorded again at the
        // close.
        std::uint64_t length = head.size() + tail.size();
        for (const Stretch &s : stretches)
            length += s.length;
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(head.data()), uInt(head.size()));
        ok = mz.zipOpenNewFileInZip2_64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 1,
                                        length >= 0xffffffffu ? 1 : 0) == ZIP_OK &&
             Deflate(head.data(), head.size(), false, &deflated) &&
             mz.zipWriteInFileInZip(out, deflated.data(), unsigned(deflated.size())) == ZIP_OK;
        for (const Stretch &s : stretches) {
            if (!ok)
                break;
            // Gives the checksum of the joined XML from those of its two sides and the length of
            // the second, without reading the rows again. It depends on order, so the stretches
            // must be joined as they stand in the sheet.
            crc = crc32_combine(crc, s.crc, z_off_t(s.length));
            ok = s.deflated.empty() ||
                 mz.zipWriteInFileInZip(out, s.deflated.data(), unsigned(s.deflated.size())) ==
                     ZIP_OK;
        }
        crc = crc32_combine(
            crc, crc32(0, reinterpret_cast<const Bytef *>(tail.data()), uInt(tail.size())),
            z_off_t(tail.size()));
        // The tail carries the final block, so it has to be written last; only then is the deflate
        // stream complete.
        ok = ok && Deflate(tail.data(), tail.size(), true, &deflated) &&
             mz.zipWriteInFileInZip(out, deflated.data(), unsigned(deflated.size())) == ZIP_OK &&
             mz.zipCloseFileInZipRaw64(out, length, crc) == ZIP_OK;
    }
    mz.unzClose(in);
    // zipClose writes the archive's directory, so its failure spoils the file as well. It is
    // called after an earlier failure too, to release `out`.
    if (mz.zipClose(out, nullptr) != ZIP_OK)
        ok = false;
    return ok ? QString() : failed;
}

} // namespace

// Comes back the same way as an error message, so a caller sees a cancelled write as a string that
// is not empty. It is only returned before the target is replaced.
QString Cancelled()
{
    return classbook::translate("classbook", "cancelled; nothing was written");
}

// Returns an empty string on success and a message otherwise. Worker threads turn the rows into
// deflated stretches, their widths and extents are merged, a workbook with only the header is
// written, and Assemble splices the stretches into its sheet. The header takes sheet row 1, so the
// rows may number at most XlsxRowLimit - 1.
QString WriteXlsxStream(const QString &path, const RowStream &rows, const QString &sheet,
                        const StreamControl &control, int threads)
{
    // What a sheet cannot hold is said before any row is made.
    if (rows.rows >= std::size_t(XlsxRowLimit))
        return Where(path, XlsxRowLimit + 1) +
               classbook::translate("classbook", "a sheet holds at most %1 rows")
                   .arg(Count(XlsxRowLimit));
    if (rows.header.size() > std::size_t(XlsxColumnLimit))
        return Where(path, 1, XlsxColumnLimit) +
               classbook::translate("classbook", "a sheet holds at most %1 columns")
                   .arg(Count(XlsxColumnLimit));
    // Without a cancel flag the write can't be cancelled. The workers ask this too, once for each
    // stretch they take.
    const auto cancelled = [&] { return control.cancel && control.cancel->load(); };
    // The libraries that write the workbook around the rows, before any row is made.
    if (QString missing; !LoadXlsxwriter(&missing) || !LoadMinizip(&missing))
        return Where(path) + missing;

    // The rows, a stretch at a time on every thread; stretches are taken in order, so every
    // stretch before a failing one is made, and the first failure is the one a single thread
    // meets.
    const std::size_t count = (rows.rows + RowsPerStretch - 1) / RowsPerStretch;
    // Sized before the threads start and not resized while they run, so each worker can fill its
    // own element without a lock. 5000 rows make 3 stretches, no rows make none.
    std::vector<Stretch> stretches(count);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> made{0};
    std::atomic<bool> failed{false};
    std::atomic<std::size_t> finished{0}; // threads done
    std::mutex mutex;
    std::condition_variable wake;
    const auto work = [&] {
        for (;;) {
            // The atomic increment hands each stretch to exactly one worker.
            const std::size_t k = next++;
            if (k >= count || failed || cancelled())
                break;
            MakeStretch(path, rows, k, &stretches[k]);
            if (!stretches[k].error.isEmpty())
                failed = true;
            // The last stretch may be short: of 3000 rows, stretch 1 adds 952.
            made += std::min(RowsPerStretch, rows.rows - k * RowsPerStretch);
            const std::lock_guard<std::mutex> lock(mutex);
            wake.notify_one();
        }
        // Counted before the lock is taken, so the waiting thread either sees the new count or is
        // already waiting when the notice comes.
        ++finished;
        const std::lock_guard<std::mutex> lock(mutex);
        wake.notify_one();
    };
    // hardware_concurrency may return 0 when it can't tell, hence at least 1.
    const std::size_t wanted =
        threads > 0 ? std::size_t(threads) : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < std::min(wanted, count); ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // the threads there are do the work
        }
    }
    // With no thread started, the calling thread does the work. With no rows it finds no stretch
    // and returns at once.
    if (workers.empty())
        work();
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < workers.size()) {
            // Wakes after a stretch or after 100 ms, whichever is first, so progress is called
            // regularly even while stretches are slow.
            wake.wait_for(lock, std::chrono::milliseconds(100));
            if (control.progress) {
                // Progress runs on the calling thread with the lock released, so a slow callback
                // doesn't hold up workers that want to give notice.
                lock.unlock();
                control.progress(made, rows.rows);
                lock.lock();
            }
        }
    }
    // The workers use this function's locals by reference, so they must end before any return
    // below.
    for (std::thread &t : workers)
        t.join();
    // Has to come before the stretches are used: a cancelled run leaves some unmade with no error
    // set, and their rows would be missing from the sheet unnoticed.
    if (cancelled())
        return Cancelled();
    // Searched in sheet order, so the message is for the earliest failed stretch, not the one that
    // failed first in time.
    for (const Stretch &s : stretches)
        if (!s.error.isEmpty())
            return s.error;
    if (control.progress)
        control.progress(rows.rows, rows.rows);

    // The whole sheet's columns and extent.
    std::vector<int> widths(rows.header.size());
    std::size_t lastRow = 1;
    int lastColumn = -1;
    for (std::size_t c = 0; c < rows.header.size(); ++c) {
        // The header gets one character more of room than the cells below it.
        widths[c] = DisplayWidth(ShownText(rows.header[c])) + 3;
        if (rows.header[c].kind != Cell::Kind::Empty)
            lastColumn = int(c);
    }
    for (const Stretch &s : stretches) {
        // Rows may be wider than the header.
        if (widths.size() < s.widths.size())
            widths.resize(s.widths.size());
        for (std::size_t c = 0; c < s.widths.size(); ++c)
            widths[c] = std::max(widths[c], s.widths[c]);
        lastRow = std::max(lastRow, s.lastRow);
        lastColumn = std::max(lastColumn, s.lastColumn);
    }
    // One cell is given as "A1" alone; a last column of 2 and a last row of 10 give "A1:C10".
    std::string dimension = "A1";
    if (lastRow > 1 || lastColumn > 0) {
        dimension += ':';
        AppendColumnName(dimension, std::max(lastColumn, 0));
        AppendUnsigned(dimension, lastRow);
    }
    // libxlsxwriter's width of w characters, w a whole number: w + 5/7 rounded down to 1/256.
    std::string cols = "<cols>";
    for (std::size_t c = 0; c < widths.size(); ++c) {
        cols += "<col min=\"";
        AppendUnsigned(cols, c + 1);
        cols += "\" max=\"";
        AppendUnsigned(cols, c + 1);
        cols += "\" width=\"";
        // Held between 8 and 60, so a column without cells stays visible and a long text doesn't
        // stretch its own. A width of 12 is written as 12.7109375, since 5/7 rounded down to 1/256
        // is 182/256.
        AppendUnsigned(cols, std::size_t(std::clamp(widths[c], 8, 60)));
        cols += ".7109375\" customWidth=\"1\"/>";
    }
    cols += "</cols>";

    // The workbook around the rows, as WriteXlsx writes the header alone; then the two joined
    // into a file beside the target.
    // The frame is scratch, never put in place; the whole file goes beside the target and over
    // it at the end.
    AtomicFile frame(path), whole(path);
    if (!frame.open() || !whole.open())
        return CannotWrite(Where(path), frame.errorString().isEmpty() ? whole.errorString()
                                                                      : frame.errorString());
    Table headerOnly;
    headerOnly.rows.push_back(rows.header);
    // Given `path` besides the scratch file's name, so that messages can name the file the user
    // asked for.
    if (const QString error = WriteXlsxWorkbook(path, frame.fileName(), {{sheet, &headerOnly, 1}});
        !error.isEmpty())
        return error;
    if (cancelled())
        return Cancelled();
    if (const QString error =
            Assemble(path, QFile::encodeName(frame.fileName()), QFile::encodeName(whole.fileName()),
                     stretches, dimension, cols);
        !error.isEmpty())
        return error;
    // Frees the deflated rows, which are in the file by now.
    stretches.clear();
    // The last chance to cancel; the commit below replaces the target.
    if (cancelled())
        return Cancelled();
    if (!whole.commit())
        return CannotWrite(Where(path), whole.errorString());
    return {};
}

} // namespace classbook
