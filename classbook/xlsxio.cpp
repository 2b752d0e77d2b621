// SPDX-License-Identifier: MIT
#include "classbook/xlsxio.h"

#include "classbook/messages.h"
#include "classbook/xlsxcells.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryFile>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unzip.h>
#include <xlsxwriter.h>

namespace classbook {

namespace {

// The longest run of bytes the XML reader may have to hold as one token (a text, a tag, a
// comment). A cell's text at its limit takes well under this, even written as character
// references.
constexpr qint64 TokenLimit = qint64(1) << 20;

// A workbook has a few dozen files; the list is kept in memory.
constexpr int ZipEntryLimit = 100000;

QString Quoted(const QString &text)
{
    return Say("“%1”", "「%1」").arg(Visible(text));
}

QString Count(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

QString Doctype()
{
    return Say("the XML declares a DOCTYPE, which an XLSX file never has; refused",
               "XML 中宣告了 DOCTYPE，XLSX 檔不會有這種內容，拒絕讀取");
}

QString NotUtf8()
{
    return Say("the XML is not in UTF-8, the only encoding this reader takes",
               "XML 不是 UTF-8 編碼，無法讀取");
}

QString Refused()
{
    return Say("refused as a damaged or hostile file", "視為損壞或惡意的檔案，拒絕讀取");
}

// minizip reads the zip from the caller's device through these (see XlsxZipFunctions).
voidpf ZipOpen(voidpf opaque, const void *, int)
{
    return opaque;
}
uLong ZipRead(voidpf, voidpf stream, void *buffer, uLong size)
{
    const qint64 n =
        static_cast<QIODevice *>(stream)->read(static_cast<char *>(buffer), qint64(size));
    return n < 0 ? 0 : uLong(n);
}
uLong ZipWrite(voidpf, voidpf stream, const void *buffer, uLong size)
{
    const qint64 n =
        static_cast<QIODevice *>(stream)->write(static_cast<const char *>(buffer), qint64(size));
    return n < 0 ? 0 : uLong(n);
}
ZPOS64_T ZipTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QIODevice *>(stream)->pos());
}
long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *device = static_cast<QIODevice *>(stream);
    const qint64 base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                        : origin == ZLIB_FILEFUNC_SEEK_CUR ? device->pos()
                                                           : device->size();
    if (offset > ZPOS64_T(std::numeric_limits<qint64>::max() - base))
        return -1;
    return device->seek(base + qint64(offset)) ? 0 : -1;
}
int ZipClose(voidpf, voidpf)
{
    return 0;
}
int ZipError(voidpf, voidpf)
{
    return 0;
}

// A file in the zip, found once when the reader lists them.
struct ZipEntry
{
    unz64_file_pos position;
    ZPOS64_T size;   // what the entry says it inflates to
    ZPOS64_T packed; // what it says it takes in the zip, at most the whole file
    bool encrypted;
};

// Whether a part of `size` bytes packed into `packed` passes the bound on the ratio.
bool PastRatio(qint64 size, ZPOS64_T packed)
{
    return size > XlsxRatioFloor && ZPOS64_T(size) / XlsxRatioLimit > packed;
}

// Why a part's stream stopped before its end.
enum class Stop {
    None,
    Damaged,
    PartLimit,
    TotalLimit,
    Ratio,
    LongText,
    LongToken,
    Doctype,
    NotUtf8
};

// One part of the zip as a sequential device for QXmlStreamReader: the bytes as they are
// inflated, counted against the part's limit and the read's budget, and followed through a
// minimal XML lexer that knows where each token starts and ends. QXmlStreamReader holds a whole
// token in memory before it reports it, so the lexer bounds every token at TokenLimit; it also
// stops at "<!D", a DOCTYPE, before the reader could parse any declaration. The lexer reads
// bytes as ASCII, which is true of UTF-8 only: a NUL byte, which UTF-16 and UTF-32 are full of
// and UTF-8 XML never has, stops the part.
class PartDevice final : public QIODevice
{
public:
    PartDevice(unzFile zip, const ZipEntry &entry, qint64 *budget)
        : m_zip(zip), m_entry(entry), m_budget(budget)
    {
    }
    ~PartDevice() override
    {
        if (m_current)
            unzCloseCurrentFile(m_zip);
    }

    // A part whose entry owns to a size or a ratio past the bounds is refused here, before any of
    // it is inflated. minizip inflates no more than the entry's size, so an entry that
    // understates it is cut short there, and fails as damaged.
    bool start()
    {
        if (m_entry.size > ZPOS64_T(XlsxPartLimit))
            m_stop = Stop::PartLimit;
        else if (PastRatio(qint64(m_entry.size), m_entry.packed))
            m_stop = Stop::Ratio;
        m_current = !m_entry.encrypted && unzGoToFilePos64(m_zip, &m_entry.position) == UNZ_OK &&
                    unzOpenCurrentFile(m_zip) == UNZ_OK;
        return m_current && open(ReadOnly | Unbuffered);
    }

    // Closes the part after its last byte; false if it is damaged: a wrong checksum, or fewer
    // bytes than its entry says.
    bool finish()
    {
        m_current = false;
        return unzCloseCurrentFile(m_zip) == UNZ_OK && ZPOS64_T(m_count) == m_entry.size;
    }

    // Reads what the XML reader left after the end of its document, so that finish() can check
    // the whole part.
    void drain()
    {
        char buffer[16384];
        while (!m_eof && m_stop == Stop::None)
            readData(buffer, sizeof buffer);
    }

    Stop stop() const { return m_stop; }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_eof || m_stop != Stop::None; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // A short read looks like the end of the document to the XML reader, so fill the buffer.
        qint64 got = 0;
        while (got < maxSize && !m_eof && m_stop == Stop::None) {
            const int n = unzReadCurrentFile(m_zip, data + got,
                                             unsigned(std::min<qint64>(maxSize - got, 1 << 20)));
            if (n < 0) {
                m_stop = Stop::Damaged;
            } else if (n == 0) {
                m_eof = true;
            } else {
                m_count += n;
                *m_budget -= n;
                if (m_count > XlsxPartLimit)
                    m_stop = Stop::PartLimit;
                else if (*m_budget < 0)
                    m_stop = Stop::TotalLimit;
                else if (std::memchr(data + got, 0, size_t(n)))
                    m_stop = Stop::NotUtf8;
                else
                    scan(data + got, n);
                got += n;
            }
        }
        return m_stop == Stop::None ? got : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    enum class Lex { Text, Open, Bang, CommentOpen, Comment, CData, Pi, Tag, Quote };

    void scan(const char *p, qint64 n)
    {
        qint64 i = 0;
        while (i < n) {
            if (m_lex == Lex::Text) {
                const auto *lt = static_cast<const char *>(std::memchr(p + i, '<', size_t(n - i)));
                const qint64 end = lt ? lt - p : n;
                m_run += end - i;
                i = end;
                if (m_run > TokenLimit) {
                    m_stop = Stop::LongText;
                    return;
                }
                if (lt) {
                    m_lex = Lex::Open;
                    m_run = 1;
                    ++i;
                }
                continue;
            }
            if (m_lex == Lex::Comment || m_lex == Lex::CData || m_lex == Lex::Pi) {
                // Skip to the next '>', keeping count of the marks just before it.
                const char mark = m_lex == Lex::Comment ? '-' : m_lex == Lex::CData ? ']' : '?';
                const auto *gt = static_cast<const char *>(std::memchr(p + i, '>', size_t(n - i)));
                const qint64 end = gt ? gt - p : n;
                qint64 k = end;
                while (k > i && p[k - 1] == mark)
                    --k;
                m_marks = int(end - k) + (k == i ? m_marks : 0);
                m_run += end - i;
                i = end;
                if (!gt) {
                    if (m_run > TokenLimit) {
                        m_stop = Stop::LongToken;
                        return;
                    }
                    continue;
                }
            }
            if (m_lex == Lex::Quote) {
                const auto *q =
                    static_cast<const char *>(std::memchr(p + i, m_quote, size_t(n - i)));
                const qint64 end = q ? q - p + 1 : n;
                m_run += end - i;
                i = end;
                if (q)
                    m_lex = Lex::Tag;
            } else {
                const char c = p[i];
                switch (m_lex) {
                case Lex::Open: // just after '<'
                    if (c == '!') {
                        m_lex = Lex::Bang;
                    } else if (c == '?') {
                        m_lex = Lex::Pi;
                        m_marks = 0; // the '?' of "<?" does not end it
                    } else {
                        m_lex = Lex::Tag;
                        continue; // this byte belongs to the tag
                    }
                    break;
                case Lex::Bang: // just after "<!"
                    if (c == 'D') {
                        m_stop = Stop::Doctype;
                        return;
                    }
                    m_marks = 0;
                    m_lex = c == '-' ? Lex::CommentOpen : c == '[' ? Lex::CData : Lex::Tag;
                    if (m_lex == Lex::Tag)
                        continue;
                    break;
                case Lex::CommentOpen: // the second '-' of "<!--"; the reader rejects another
                    m_lex = Lex::Comment;
                    break;
                case Lex::Comment:
                case Lex::CData:
                case Lex::Pi: {
                    const char mark = m_lex == Lex::Comment ? '-' : m_lex == Lex::CData ? ']' : '?';
                    if (c == '>' && m_marks >= (m_lex == Lex::Pi ? 1 : 2)) {
                        m_lex = Lex::Text;
                        m_run = -1;
                    } else {
                        m_marks = c == mark ? m_marks + 1 : 0;
                    }
                    break;
                }
                case Lex::Tag:
                    if (c == '>') {
                        m_lex = Lex::Text;
                        m_run = -1;
                    } else if (c == '"' || c == '\'') {
                        m_quote = c;
                        m_lex = Lex::Quote;
                    }
                    break;
                case Lex::Text:
                case Lex::Quote:
                    break;
                }
                ++i;
                ++m_run;
            }
            if (m_run > TokenLimit) {
                m_stop = Stop::LongToken;
                return;
            }
        }
    }

    unzFile m_zip;
    ZipEntry m_entry;
    bool m_current = false; // the zip's current file is open
    qint64 *m_budget;
    qint64 m_count = 0;
    bool m_eof = false;
    Stop m_stop = Stop::None;
    Lex m_lex = Lex::Text;
    qint64 m_run = 0; // bytes of the current token so far
    int m_marks = 0;  // '-', ']' or '?' just before, to find the end of a comment, CDATA or PI
    char m_quote = 0;
};

bool IsXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

int HexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

// A spreadsheet writes a character XML cannot carry (a control character, a lone CR) as
// "_xHHHH_", and a literal "_x" that would read as one as "_x005F_x".
QString DecodeEscapes(const QString &text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            int value = 0;
            for (int k = 2; k < 6 && value >= 0; ++k) {
                const int d = HexDigit(text[i + k]);
                value = d < 0 ? -1 : value * 16 + d;
            }
            if (value >= 0) {
                out += QChar(char16_t(value));
                i += 7;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

} // namespace

// The opposite, for the writer: libxlsxwriter escapes control characters itself but passes a
// literal "_xHHHH_" through, and a CR or U+FFFE/U+FFFF would not survive as raw XML.
QString EncodeEscapes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool escapeLike = c == u'_' && i + 6 < text.size() && text[i + 1] == u'x' &&
                                text[i + 6] == u'_' && HexDigit(text[i + 2]) >= 0 &&
                                HexDigit(text[i + 3]) >= 0 && HexDigit(text[i + 4]) >= 0 &&
                                HexDigit(text[i + 5]) >= 0;
        if (escapeLike || (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF)
            out += QStringLiteral("_x%1_").arg(
                QString::number(c, 16).toUpper().rightJustified(4, u'0'));
        else
            out += QChar(c);
    }
    return out;
}

namespace {

// A number as a spreadsheet writes it in a <v>: "82.4", "-3", "1.5E-3"; never "INF" or "NaN".
bool ParseNumber(QStringView text, double *value)
{
    if (text.size() > 1 && text[0] == u'+' && text[1] != u'-')
        text = text.mid(1); // from_chars takes no plus sign
    if (text.isEmpty())
        return false;
    QVarLengthArray<char, 64> buffer(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() > 0x7F)
            return false;
        buffer[i] = char(text[i].unicode());
    }
    const char *end = buffer.constData() + buffer.size();
    const auto [ptr, ec] = std::from_chars(buffer.constData(), end, *value);
    return ec == std::errc() && ptr == end && std::isfinite(*value);
}

bool ParseIndex(QStringView text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 12)
        return false;
    qint64 n = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c.unicode() - u'0');
    }
    *value = n;
    return true;
}

// A cell reference as "B7": one to three capital letters, then a row number from 1 without a
// leading zero. The bounds of the sheet are the caller's to check, for a message of their own.
bool ParseReference(QStringView text, qint64 *row, int *column)
{
    qsizetype i = 0;
    int c = 0;
    while (i < text.size() && text[i] >= u'A' && text[i] <= u'Z' && i < 3)
        c = c * 26 + (text[i++].unicode() - u'A' + 1);
    const QStringView digits = text.mid(i);
    if (i == 0 || digits.startsWith(u'0') || digits.size() > 7 || !ParseIndex(digits, row))
        return false;
    *column = c - 1;
    return true;
}

QString PartFolder(const QString &part)
{
    return part.left(part.lastIndexOf(u'/') + 1);
}

// The relationships of a part live beside it: xl/workbook.xml -> xl/_rels/workbook.xml.rels.
QString RelsOf(const QString &part)
{
    return QStringLiteral("%1_rels/%2.rels")
        .arg(PartFolder(part), part.mid(part.lastIndexOf(u'/') + 1));
}

// A relationship's target as a part name: absolute ("/xl/worksheets/sheet1.xml") or relative to
// the folder of the part that names it ("worksheets/sheet1.xml", "../xl/..."). Empty when it
// climbs above the package.
QString ResolveTarget(const QString &source, const QString &target)
{
    const QString path = target.startsWith(u'/') ? target : PartFolder(source) + target;
    QStringList parts;
    for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"..") {
            if (parts.isEmpty())
                return {};
            parts.removeLast();
        } else if (segment != u".") {
            parts.append(segment);
        }
    }
    return parts.join(u'/');
}

// Part names are case-insensitive; some zip tools write backslashes.
QString PartKey(const QString &name)
{
    QString key = name.toLower();
    key.replace(u'\\', u'/');
    return key.startsWith(u'/') ? key.mid(1) : key;
}

struct Relationship
{
    QString type;   // its last path segment: "worksheet", "sharedStrings", "officeDocument"
    QString part;   // empty when the target climbs above the package
    QString target; // as the file writes it, for a message
};

struct SheetEntry
{
    QString name;
    QString id; // r:id
    bool visible = true;
};

class XlsxReader
{
public:
    XlsxReader(const QString &fileName, int threads)
        : m_fileName(fileName), m_place(fileName), m_threads(threads)
    {
    }
    ~XlsxReader()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    XlsxReader(const XlsxReader &) = delete;
    XlsxReader &operator=(const XlsxReader &) = delete;

    XlsxRead read(QIODevice *device, const QString &wanted);

private:
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    QString where(int row = -1, int column = -1) const { return Where(m_place, row, column); }
    bool damaged()
    {
        return fail(Where(m_fileName) +
                    Say("is not an XLSX file or is damaged", "不是 XLSX 檔，或檔案已損壞"));
    }

    bool has(const QString &part) const { return m_entries.contains(PartKey(part)); }
    template <typename Step> bool parse(const QString &part, Step step);
    bool readRelationships(const QString &part, QHash<QString, Relationship> *rels);
    bool readWorkbook(const QString &part, std::vector<SheetEntry> *sheets);
    bool readSharedStrings(const QString &part);
    // Where the reading of a sheet's XML is.
    struct SheetState
    {
        bool inData = false;
        int lastRow = 0;  // the last row element's number
        int firstRow = 0; // the first's
    };
    bool readSheet(const QString &part);
    bool readSheetInParts(const QString &part);
    bool sheetStep(QXmlStreamReader &xml, SheetState *state);
    bool readText(QXmlStreamReader &xml, QString *out, bool run);
    bool readItem(QXmlStreamReader &xml, QString *out);
    bool readRow(QXmlStreamReader &xml);
    bool readCell(QXmlStreamReader &xml);
    bool place(int column, Cell &&cell);

    QString m_fileName;
    QString m_place; // the file, then the part or the sheet being read, for messages
    QString m_error;
    unzFile m_zip = nullptr;
    QHash<QString, ZipEntry> m_entries; // by PartKey
    qint64 m_budget = XlsxTotalLimit;
    std::vector<QString> m_strings;
    Table m_table;
    qint64 m_cells = 0;
    bool m_inText = false; // reading the text of a cell or string, for a too-long message
    int m_row = -1;        // where the sheet's reading is, for messages: row from 1
    int m_column = -1;     // column from 0
    int m_lastColumn = -1;
    int m_threads = 1;
    int m_readers = 1;
};

XlsxRead XlsxReader::read(QIODevice *device, const QString &wanted)
{
    XlsxRead result;
    const auto finish = [&] {
        result.error = m_error;
        if (result.ok())
            result.table = std::move(m_table);
        result.readers = m_readers;
        return result;
    };

    // An old .xls and a password-protected workbook are both OLE compound files.
    if (device->peek(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        fail(Where(m_fileName) + Say("is an old Excel (.xls) file or a password-protected "
                                     "workbook; save it as .xlsx without a password and try again",
                                     "是舊版 Excel（.xls）檔或設有密碼的活頁簿；請另存為沒有密碼的 "
                                     ".xlsx 檔再試一次"));
        return finish();
    }
    zlib_filefunc64_def io;
    XlsxZipFunctions(&io, device);
    m_zip = unzOpen2_64("", &io);
    if (!m_zip) {
        damaged();
        return finish();
    }
    int status = unzGoToFirstFile(m_zip);
    for (; status == UNZ_OK; status = unzGoToNextFile(m_zip)) {
        if (m_entries.size() >= ZipEntryLimit) {
            fail(Where(m_fileName) + Say("holds more than %1 files; %2", "含有超過 %1 個檔案，%2")
                                         .arg(Count(ZipEntryLimit), Refused()));
            return finish();
        }
        unz_file_info64 info;
        char name[1024];
        ZipEntry entry;
        if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos64(m_zip, &entry.position) != UNZ_OK)
            break;
        entry.size = info.uncompressed_size;
        entry.packed = std::min<ZPOS64_T>(info.compressed_size, ZPOS64_T(device->size()));
        entry.encrypted = info.flag & 1;
        const QString key =
            PartKey(QString::fromUtf8(name, qsizetype(qstrnlen(name, sizeof name))));
        if (!m_entries.contains(key))
            m_entries.insert(key, entry);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        damaged();
        return finish();
    }

    // The package's own relationships say where the workbook is; xl/workbook.xml where they
    // are missing.
    QString workbook = QStringLiteral("xl/workbook.xml");
    QHash<QString, Relationship> rootRels;
    if (has(QStringLiteral("_rels/.rels"))) {
        if (!readRelationships(QString(), &rootRels))
            return finish();
        for (const Relationship &rel : std::as_const(rootRels))
            if (rel.type == u"officeDocument")
                workbook = rel.part;
    }
    std::vector<SheetEntry> entries;
    if (!has(workbook) || !readWorkbook(workbook, &entries)) {
        if (m_error.isEmpty())
            fail(Where(m_fileName) +
                 Say("has no workbook; it is not an XLSX file", "沒有活頁簿，不是 XLSX 檔"));
        return finish();
    }
    QHash<QString, Relationship> rels;
    if (!has(RelsOf(workbook))) {
        fail(Where(m_fileName) +
             Say("the list of the workbook's parts (%1) is missing", "缺少活頁簿的組件清單（%1）")
                 .arg(RelsOf(workbook)));
        return finish();
    }
    if (!readRelationships(workbook, &rels))
        return finish();

    // Worksheets only: a chart sheet holds no cells. A sheet whose relationship is missing
    // stays in the list and fails when it is the one read.
    std::vector<SheetEntry> worksheets;
    for (const SheetEntry &entry : entries) {
        const auto rel = rels.constFind(entry.id);
        if (rel == rels.cend() || rel->type == u"worksheet") {
            worksheets.push_back(entry);
            result.sheets.append(entry.name);
        }
    }
    if (worksheets.empty()) {
        fail(Where(m_fileName) + Say("the workbook has no worksheets", "活頁簿中沒有工作表"));
        return finish();
    }
    const SheetEntry *chosen = nullptr;
    for (const SheetEntry &entry : worksheets) {
        if (wanted.isEmpty() ? entry.visible : entry.name == wanted) {
            chosen = &entry;
            break;
        }
    }
    if (!chosen && wanted.isEmpty())
        chosen = &worksheets.front(); // every one hidden
    if (!chosen) {
        constexpr int Shown = 20;
        QStringList quoted;
        for (const QString &name : result.sheets.mid(0, Shown))
            quoted.append(Quoted(name));
        QString list = quoted.join(Say(", ", "、"));
        if (result.sheets.size() > Shown)
            list += Say(" and %1 more", "，另有 %1 個").arg(result.sheets.size() - Shown);
        fail(Where(m_fileName) +
             Say("has no sheet named %1; its sheets are %2", "沒有名為%1的工作表；檔內的工作表有%2")
                 .arg(Quoted(wanted), list));
        return finish();
    }
    result.sheet = chosen->name;

    for (const Relationship &rel : std::as_const(rels)) {
        if (rel.type == u"sharedStrings" && has(rel.part)) {
            if (!readSharedStrings(rel.part))
                return finish();
            break;
        }
    }

    m_place = Say("%1, sheet %2", "%1 工作表%2").arg(m_fileName, Quoted(chosen->name));
    const auto rel = rels.constFind(chosen->id);
    if (rel == rels.cend()) {
        fail(where() + Say("the workbook does not say where the sheet is (no relationship %1)",
                           "活頁簿沒有指出工作表的位置（缺少關聯 %1）")
                           .arg(chosen->id));
    } else if (rel->part.isEmpty()) {
        fail(where() + Say("the workbook puts the sheet at %1, outside the file; %2",
                           "活頁簿指出工作表位於 %1，在檔案之外，%2")
                           .arg(Quoted(rel->target), Refused()));
    } else if (!has(rel->part)) {
        fail(where() + Say("the sheet's part %1 is missing", "缺少工作表的內容 %1").arg(rel->part));
    } else {
        readSheet(rel->part);
    }
    return finish();
}

// Runs `step` on each token of a part to the end of its document. A step returns false after
// it has set the message; an XML problem it meets it leaves for this loop to report.
template <typename Step> bool XlsxReader::parse(const QString &part, Step step)
{
    PartDevice device(m_zip, m_entries.value(PartKey(part)), &m_budget);
    if (!device.start())
        return damaged();
    QXmlStreamReader xml(&device);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            return fail(where() + Doctype());
        if (token == QXmlStreamReader::Invalid)
            break;
        if (token == QXmlStreamReader::StartDocument && !xml.documentEncoding().isEmpty() &&
            xml.documentEncoding().compare(u"UTF-8", Qt::CaseInsensitive) != 0)
            return fail(where() + NotUtf8());
        if (!step(xml))
            return false;
    }
    if (!xml.hasError())
        device.drain();
    switch (device.stop()) {
    case Stop::None:
        break;
    case Stop::Damaged:
        return damaged();
    case Stop::PartLimit:
        return fail(where() + Say("unpacks to more than %1 MiB; %2", "解壓縮後超過 %1 MiB，%2")
                                  .arg(XlsxPartLimit >> 20)
                                  .arg(Refused()));
    case Stop::Ratio:
        return fail(where() + Say("unpacks to more than %1 times its packed size, which no "
                                  "spreadsheet does; %2",
                                  "解壓縮後超過壓縮大小的 %1 倍，試算表不會如此，%2")
                                  .arg(XlsxRatioLimit)
                                  .arg(Refused()));
    case Stop::TotalLimit:
        return fail(Where(m_fileName) +
                    Say("unpacks to more than %1 MiB in all; %2", "全部解壓縮後超過 %1 MiB，%2")
                        .arg(XlsxTotalLimit >> 20)
                        .arg(Refused()));
    case Stop::LongText:
        if (m_inText)
            return fail(where(m_row, m_column) +
                        Say("the text is longer than %1 characters, more than a cell holds",
                            "文字超過 %1 個字元，超出儲存格的上限")
                            .arg(Count(XlsxTextLimit)));
        [[fallthrough]];
    case Stop::LongToken:
        return fail(where(m_row, m_column) + Say("holds a run of XML longer than %1 MiB; %2",
                                                 "含有超過 %1 MiB 的一段 XML，%2")
                                                 .arg(TokenLimit >> 20)
                                                 .arg(Refused()));
    case Stop::Doctype:
        return fail(where() + Doctype());
    case Stop::NotUtf8:
        return fail(where() + NotUtf8());
    }
    if (xml.hasError())
        return fail(where(m_row, m_column) +
                    Say("the XML is malformed at line %1: %2", "XML 格式錯誤（第 %1 行）：%2")
                        .arg(xml.lineNumber())
                        .arg(xml.errorString()));
    if (!device.finish())
        return damaged();
    return true;
}

bool XlsxReader::readRelationships(const QString &part, QHash<QString, Relationship> *rels)
{
    const QString relsPart = RelsOf(part);
    m_place = QStringLiteral("%1 (%2)").arg(m_fileName, relsPart);
    return parse(relsPart, [&](QXmlStreamReader &xml) {
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (attributes.value(QLatin1String("TargetMode")) == u"External")
                return true;
            const QStringView type = attributes.value(QLatin1String("Type"));
            const QString id = attributes.value(QLatin1String("Id")).toString();
            if (!rels->contains(id))
                rels->insert(
                    id,
                    Relationship{
                        type.mid(type.lastIndexOf(u'/') + 1).toString(),
                        ResolveTarget(part, attributes.value(QLatin1String("Target")).toString()),
                        attributes.value(QLatin1String("Target")).toString()});
        }
        return true;
    });
}

bool XlsxReader::readWorkbook(const QString &part, std::vector<SheetEntry> *sheets)
{
    m_place = QStringLiteral("%1 (%2)").arg(m_fileName, part);
    bool root = true;
    return parse(part, [&](QXmlStreamReader &xml) {
        if (!xml.isStartElement())
            return true;
        if (root) {
            root = false;
            return xml.name() == u"workbook"; // not a workbook: the caller says so
        }
        if (xml.name() == u"sheet") {
            SheetEntry entry;
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                if (attribute.name() == u"name" && attribute.namespaceUri().isEmpty())
                    entry.name = attribute.value().toString();
                else if (attribute.name() == u"state" && attribute.namespaceUri().isEmpty())
                    entry.visible = attribute.value() == u"visible";
                else if (attribute.name() == u"id" && !attribute.namespaceUri().isEmpty())
                    entry.id = attribute.value().toString();
            }
            sheets->push_back(std::move(entry));
        }
        return true;
    });
}

bool XlsxReader::readSharedStrings(const QString &part)
{
    m_place = QStringLiteral("%1 (%2)").arg(m_fileName, part);
    return parse(part, [&](QXmlStreamReader &xml) {
        if (!xml.isStartElement() || xml.name() != u"si")
            return true;
        if (qint64(m_strings.size()) >= XlsxCellLimit)
            return fail(where() +
                        Say("holds more than %1 texts; refused", "含有超過 %1 個文字，拒絕讀取")
                            .arg(Count(XlsxCellLimit)));
        QString text;
        if (!readItem(xml, &text))
            return false;
        m_strings.push_back(std::move(text));
        return true;
    });
}

// The text of the element just started, to its end. In a string's <t> (`run`), leading and
// trailing white space goes unless xml:space="preserve" says to keep it, as a spreadsheet shows
// it, but a <t> of white space alone is kept: it is a run's space between two words.
bool XlsxReader::readText(QXmlStreamReader &xml, QString *out, bool run)
{
    const bool preserve = run && xml.attributes().value(QLatin1String("xml:space")) == u"preserve";
    QString text;
    m_inText = true;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            if (text.size() + xml.text().size() > TokenLimit)
                break; // far past the limit in any spelling; the check below says so
            text += xml.text();
        } else if (token == QXmlStreamReader::StartElement) {
            xml.skipCurrentElement();
        } else if (token == QXmlStreamReader::EndElement) {
            break;
        }
    }
    if (xml.hasError())
        return true; // m_inText stays, for the message about why the XML stopped
    m_inText = false;
    if (run && !preserve) {
        qsizetype first = 0, last = text.size();
        while (first < last && IsXmlSpace(text[first]))
            ++first;
        while (last > first && IsXmlSpace(text[last - 1]))
            --last;
        if (first < last)
            text = text.sliced(first, last - first);
    }
    if (run)
        text = DecodeEscapes(text);
    *out += text;
    if (out->size() > XlsxTextLimit || !xml.isEndElement())
        return fail(where(m_row, m_column) +
                    Say("the text is longer than %1 characters, more than a cell holds",
                        "文字超過 %1 個字元，超出儲存格的上限")
                        .arg(Count(XlsxTextLimit)));
    return true;
}

// A string item, <si> or <is>: its <t>, or the <t> of each rich-text run <r> joined. Phonetic
// runs (<rPh>) and run properties are not part of the text.
bool XlsxReader::readItem(QXmlStreamReader &xml, QString *out)
{
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"t") {
                if (!readText(xml, out, true))
                    return false;
            } else if (xml.name() == u"r" && depth == 0) {
                ++depth;
            } else {
                xml.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth-- == 0)
                break;
        }
    }
    return true;
}

bool XlsxReader::readSheet(const QString &part)
{
    if (readSheetInParts(part))
        return true;
    SheetState state;
    return parse(part, [&](QXmlStreamReader &xml) { return sheetStep(xml, &state); });
}

bool XlsxReader::sheetStep(QXmlStreamReader &xml, SheetState *state)
{
    if (xml.isEndElement() && xml.name() == u"sheetData")
        state->inData = false;
    if (!xml.isStartElement())
        return true;
    if (!state->inData) {
        state->inData = xml.name() == u"sheetData";
        return true;
    }
    if (xml.name() != u"row") {
        xml.skipCurrentElement();
        return true;
    }
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView r = attributes.value(QLatin1String("r"));
    qint64 number = state->lastRow + 1;
    m_row = -1;
    m_column = -1;
    if (!r.isEmpty() && (r.startsWith(u'0') || !ParseIndex(r, &number)))
        return fail(
            where() +
            Say("the row number %1 is malformed", "列號%1格式錯誤").arg(Quoted(r.toString())));
    if (number > XlsxRowLimit)
        return fail(where() + Say("row %1 is beyond the last row a sheet can have, %2",
                                  "第 %1 列超出工作表的最後一列（%2）")
                                  .arg(number)
                                  .arg(Count(XlsxRowLimit)));
    if (number <= state->lastRow)
        return fail(where(int(number)) + Say("the row comes after row %1; rows must go down "
                                             "the sheet",
                                             "這一列排在第 %1 列之後；列必須由上而下")
                                             .arg(state->lastRow));
    state->lastRow = m_row = int(number);
    if (state->firstRow == 0)
        state->firstRow = m_row;
    return readRow(xml);
}

// Pieces of memory read one after the other as one document, copied nowhere: the XML reader
// takes them a buffer at a time, so it never holds its whole stretch as UTF-16 either.
class PiecesDevice final : public QIODevice
{
public:
    explicit PiecesDevice(std::initializer_list<QByteArrayView> pieces) : m_pieces(pieces)
    {
        open(ReadOnly | Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_at == m_pieces.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 got = 0;
        while (got < maxSize && m_at < m_pieces.size()) {
            const QByteArrayView piece = m_pieces[m_at];
            const qint64 n = std::min<qint64>(maxSize - got, piece.size() - m_offset);
            std::memcpy(data + got, piece.data() + m_offset, size_t(n));
            got += n;
            m_offset += n;
            if (m_offset == piece.size()) {
                ++m_at;
                m_offset = 0;
            }
        }
        return got > 0 || m_at < m_pieces.size() ? got : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QVarLengthArray<QByteArrayView, 3> m_pieces;
    qsizetype m_at = 0;
    qint64 m_offset = 0;
};

// A large sheet is read by several threads, each with an XML reader of its own over a stretch
// of whole rows, which is most of the time a class's import takes. The part is inflated into
// memory first (through the same device, so the same limits hold), then cut before a <row
// element. Each stretch is wrapped in the sheet's own root element, so that the namespaces it
// declares hold. The rest of the document is read too, with the rows taken out, so that it is
// as well-formed as a single reading would require. Anything out of the ordinary (a comment,
// CDATA or a processing instruction among the rows, a row whose number must be counted across a
// cut, any problem at all) gives false with nothing changed, and the sheet is read again in one
// go, which then gives the exact message.
bool XlsxReader::readSheetInParts(const QString &part)
{
    constexpr qint64 SmallestSheet = qint64(1) << 20;
    constexpr qint64 LargestSheet = qint64(64) << 20; // held in memory at once
    constexpr int MostThreads = 8;
    const ZipEntry entry = m_entries.value(PartKey(part));
    if (m_threads < 2 || qint64(entry.size) < SmallestSheet || qint64(entry.size) > LargestSheet)
        return false;

    const qint64 budget = m_budget;
    QByteArray xml;
    {
        PartDevice device(m_zip, entry, &m_budget);
        bool ok = device.start();
        xml.reserve(qsizetype(entry.size));
        char buffer[1 << 16];
        while (ok && !device.atEnd()) {
            const qint64 n = device.read(buffer, sizeof buffer);
            ok = n >= 0 && xml.size() + n <= LargestSheet;
            if (ok)
                xml.append(buffer, qsizetype(n));
        }
        ok = ok && device.stop() == Stop::None && device.finish();
        if (!ok) {
            m_budget = budget;
            return false;
        }
    }
    const auto tagEnd = [&](qsizetype at) {
        const qsizetype end = xml.indexOf('>', at);
        return end < 0 ? end : end + 1;
    };
    const auto isTag = [&](qsizetype at, QByteArrayView name) {
        if (at < 0 || at + name.size() >= xml.size())
            return false;
        const char next = xml[at + name.size()];
        return next == ' ' || next == '>' || next == '\t' || next == '\n' || next == '\r';
    };
    const qsizetype rootAt = xml.indexOf("<worksheet");
    const qsizetype rootEnd = isTag(rootAt, "<worksheet") ? tagEnd(rootAt) : -1;
    qsizetype dataAt = rootEnd < 0 ? -1 : xml.indexOf("<sheetData", rootEnd);
    const qsizetype body = isTag(dataAt, "<sheetData") ? tagEnd(dataAt) : -1;
    const qsizetype bodyEnd = body < 0 ? -1 : xml.indexOf("</sheetData>", body);
    if (bodyEnd < 0 || xml[body - 2] == '/' || xml.indexOf("<sheetData", bodyEnd) >= 0)
        return false;
    const QByteArrayView rows(xml.constData() + body, bodyEnd - body);
    if (rows.contains("<!") || rows.contains("<?"))
        return false;

    // Cuts before a row that names its number, near each equal share.
    const int parts = int(std::min<qint64>(std::min(m_threads, MostThreads),
                                           std::max<qint64>(1, rows.size() / (SmallestSheet / 4))));
    std::vector<qsizetype> cuts{0};
    for (int k = 1; k < parts; ++k) {
        qsizetype at = std::max(cuts.back() + 1, rows.size() * k / parts);
        for (;;) {
            at = rows.indexOf("<row", at);
            if (at < 0 || !isTag(body + at, "<row"))
                break;
            const qsizetype end = tagEnd(body + at) - body;
            if (end > 0 && QByteArrayView(rows.data() + at, end - at).contains(" r=\""))
                break;
            at = end;
        }
        if (at < 0 || !isTag(body + at, "<row"))
            break;
        cuts.push_back(at);
    }
    cuts.push_back(rows.size());
    if (cuts.size() < 3)
        return false;

    const QByteArray open = xml.mid(rootAt, rootEnd - rootAt) + "<sheetData>";
    const QByteArray close = "</sheetData></worksheet>";
    const auto read = [](XlsxReader *reader, std::initializer_list<QByteArrayView> document,
                         SheetState *state) {
        PiecesDevice device(document);
        QXmlStreamReader x(&device);
        while (!x.atEnd()) {
            const QXmlStreamReader::TokenType token = x.readNext();
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::Invalid ||
                !reader->sheetStep(x, state))
                return false;
        }
        return !x.hasError();
    };

    // The document without its rows, on this thread, while the others read the rows.
    const size_t count = cuts.size() - 1;
    std::vector<std::unique_ptr<XlsxReader>> readers(count);
    std::vector<SheetState> states(count);
    std::vector<char> good(count, 0);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < count; ++k) {
        readers[k] = std::make_unique<XlsxReader>(m_fileName, 1);
        readers[k]->m_strings = m_strings;
        readers[k]->m_place = m_place;
        const auto job = [&, k] {
            good[k] = read(readers[k].get(),
                           {open, rows.sliced(cuts[k], cuts[k + 1] - cuts[k]), close}, &states[k]);
        };
        try {
            threads.emplace_back(job);
        } catch (const std::system_error &) {
            job();
        }
    }
    XlsxReader frame(m_fileName, 1);
    SheetState frameState;
    const bool frameGood = read(&frame,
                                {QByteArrayView(xml.constData(), body),
                                 QByteArrayView(xml.constData() + bodyEnd, xml.size() - bodyEnd)},
                                &frameState) &&
                           frameState.lastRow == 0;
    for (std::thread &thread : threads)
        thread.join();

    qint64 cells = 0;
    size_t height = 0;
    bool ok = frameGood;
    for (size_t k = 0; k < count && ok; ++k) {
        ok = good[k] && states[k].firstRow > 0 &&
             (k == 0 || states[k].firstRow > states[k - 1].lastRow);
        cells += readers[k]->m_cells;
        height = std::max(height, readers[k]->m_table.rows.size());
    }
    if (!ok || cells > XlsxCellLimit) {
        m_budget = budget;
        return false;
    }
    m_table.rows.resize(height);
    for (size_t k = 0; k < count; ++k) {
        std::vector<Row> &own = readers[k]->m_table.rows;
        for (size_t r = size_t(states[k].firstRow - 1); r < own.size(); ++r)
            m_table.rows[r] = std::move(own[r]);
    }
    m_cells = cells;
    m_budget = budget - xml.size();
    m_readers = int(count);
    return true;
}

bool XlsxReader::readRow(QXmlStreamReader &xml)
{
    m_lastColumn = -1;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() != u"c")
            xml.skipCurrentElement();
        else if (!readCell(xml))
            return false;
    }
    // A row grew a cell at a time; it is kept at its size, not at twice it.
    if (m_row > 0 && size_t(m_row) <= m_table.rows.size())
        m_table.rows[size_t(m_row - 1)].shrink_to_fit();
    return true;
}

bool XlsxReader::readCell(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView ref = attributes.value(QLatin1String("r"));
    const QStringView type = attributes.value(QLatin1String("t"));
    int column = m_lastColumn + 1;
    if (!ref.isEmpty()) {
        qint64 row = 0;
        if (!ParseReference(ref, &row, &column))
            return fail(where(m_row) +
                        Say("the cell reference %1 is malformed", "儲存格位置%1格式錯誤")
                            .arg(Quoted(ref.toString())));
        if (row != m_row)
            return fail(where(m_row) +
                        Say("the cell reference %1 is not in this row", "儲存格位置%1不在這一列")
                            .arg(Quoted(ref.toString())));
    }
    if (column >= XlsxColumnLimit)
        return fail(where(m_row) + Say("the cell %1 is beyond the last column a sheet can have, %2",
                                       "儲存格 %1 超出工作表的最後一欄（%2）")
                                       .arg(ref.isEmpty()
                                                ? ColumnName(column) + QString::number(m_row)
                                                : ref.toString(),
                                            ColumnName(XlsxColumnLimit - 1)));
    if (column <= m_lastColumn)
        return fail(where(m_row, column) + Say("the cell comes after column %1; cells must go "
                                               "from left to right",
                                               "這一格排在 %1 欄之後；儲存格必須由左而右")
                                               .arg(ColumnName(m_lastColumn)));
    m_column = m_lastColumn = column;

    QString formula, value, inline_;
    bool hasFormula = false, hasValue = false, hasInline = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"v") {
            hasValue = true;
            if (!readText(xml, &value, false))
                return false;
        } else if (xml.name() == u"f") {
            hasFormula = true;
            if (!readText(xml, &formula, false))
                return false;
        } else if (xml.name() == u"is") {
            hasInline = true;
            if (!readItem(xml, &inline_))
                return false;
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        return true;

    const auto number = [&](double *out) {
        if (ParseNumber(value, out))
            return true;
        return fail(where(m_row, m_column) +
                    Say("the number %1 is malformed", "數字%1格式錯誤").arg(Quoted(value)));
    };
    const bool numeric = type.isEmpty() || type == u"n";
    // A formula whose saved result is a text, TRUE/FALSE or an error value is that result, as
    // the same cell without its formula would be.
    if (hasFormula && (numeric || !hasValue)) {
        // Scripts write a formula with an empty value, <v></v> or <v/>: it has no value yet.
        double result = std::numeric_limits<double>::quiet_NaN();
        if (numeric && hasValue && !value.isEmpty() && !number(&result))
            return false;
        return place(column, Cell{Cell::Kind::Formula, formula, result});
    }
    if (numeric) {
        double result = 0;
        if (value.isEmpty())
            return true;
        if (!number(&result))
            return false;
        return place(column, Cell::MakeNumber(result, value));
    }
    if (type == u"s") {
        qint64 index = -1;
        if (!hasValue)
            return true;
        if (!ParseIndex(value, &index) || index >= qint64(m_strings.size()))
            return fail(where(m_row, m_column) +
                        Say("the shared text %1 does not exist (the file has %2)",
                            "共用文字%1不存在（檔內共有 %2 個）")
                            .arg(Quoted(value))
                            .arg(m_strings.size()));
        return place(column, Cell::MakeText(m_strings[size_t(index)]));
    }
    if (type == u"inlineStr")
        return !hasInline || place(column, Cell::MakeText(inline_));
    if (type == u"b") {
        if (!hasValue)
            return true;
        if (value == u"1" || value == u"true")
            return place(column, Cell::MakeText(QStringLiteral("TRUE")));
        if (value == u"0" || value == u"false")
            return place(column, Cell::MakeText(QStringLiteral("FALSE")));
        return fail(where(m_row, m_column) +
                    Say("the TRUE/FALSE value %1 is malformed", "TRUE/FALSE 值%1格式錯誤")
                        .arg(Quoted(value)));
    }
    if (type == u"str" || type == u"e" || type == u"d")
        return !hasValue ||
               place(column, Cell::MakeText(type == u"str" ? DecodeEscapes(value) : value));
    return fail(
        where(m_row, m_column) +
        Say("the cell type %1 is unknown", "不明的儲存格類型%1").arg(Quoted(type.toString())));
}

bool XlsxReader::place(int column, Cell &&cell)
{
    if (m_table.rows.size() < size_t(m_row))
        m_table.rows.resize(size_t(m_row));
    Row &row = m_table.rows[size_t(m_row - 1)];
    m_cells += column + 1 - qint64(row.size());
    if (m_cells > XlsxCellLimit)
        return fail(where(m_row, column) +
                    Say("the sheet has more than %1 cells, counting the empty ones before each "
                        "value; refused",
                        "工作表超過 %1 格（含每個值之前的空格），拒絕讀取")
                        .arg(Count(XlsxCellLimit)));
    row.resize(size_t(column));
    row.push_back(std::move(cell));
    return true;
}

// libxlsxwriter prints numbers with the C library, which follows LC_NUMERIC: under a locale
// with a decimal comma it would write "82,4" into the XML. The writing thread uses the "C"
// numeric locale while a workbook exists.
class CNumericLocale
{
public:
    CNumericLocale()
    {
        const locale_t base = duplocale(LC_GLOBAL_LOCALE);
        m_locale = base ? newlocale(LC_NUMERIC_MASK, "C", base) : locale_t(nullptr);
        if (!m_locale && base)
            freelocale(base);
        if (m_locale)
            m_old = uselocale(m_locale);
    }
    ~CNumericLocale()
    {
        if (m_locale) {
            uselocale(m_old);
            freelocale(m_locale);
        }
    }
    bool ok() const { return m_locale != locale_t(nullptr); }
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
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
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

namespace {

QString ShownText(const Cell &cell)
{
    if (cell.kind == Cell::Kind::Text)
        return cell.text;
    if (cell.kind == Cell::Kind::Number && !cell.text.isEmpty())
        return cell.text;
    return std::isfinite(cell.number) ? QString::number(cell.number, 'g', 15) : QString();
}

} // namespace

namespace {
int ThreadsFor(int threads)
{
    return threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
}
} // namespace

void XlsxZipFunctions(zlib_filefunc64_def *io, QIODevice *device)
{
    *io = {ZipOpen, ZipRead, ZipWrite, ZipTell, ZipSeek, ZipClose, ZipError, device};
}

XlsxRead ReadXlsx(const QString &path, const QString &sheet, int threads)
{
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        XlsxRead result;
        result.error =
            Where(name) + Say("cannot be opened: %1", "無法開啟：%1").arg(file.errorString());
        return result;
    }
    return XlsxReader(name, ThreadsFor(threads)).read(&file, sheet);
}

XlsxRead ReadXlsxFrom(QIODevice *device, const QString &fileName, const QString &sheet, int threads)
{
    if (!device->isOpen())
        device->open(QIODevice::ReadOnly);
    return XlsxReader(fileName, ThreadsFor(threads)).read(device, sheet);
}

XlsxRead ReadXlsxFrom(const QByteArray &bytes, const QString &fileName, const QString &sheet,
                      int threads)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return XlsxReader(fileName, ThreadsFor(threads)).read(&buffer, sheet);
}

QString XlsxSheetName(const QString &name)
{
    QString out;
    for (QChar c : name)
        out += QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F
                   ? QChar(u'_')
                   : c;
    while (out.startsWith(u'\''))
        out.remove(0, 1);
    while (out.endsWith(u'\''))
        out.chop(1);
    if (out.size() > 31)
        out.truncate(out[30].isHighSurrogate() ? 30 : 31);
    while (out.endsWith(u'\''))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("Sheet1") : out;
}

QString WriteXlsx(const QString &path, const Table &table, const QString &sheet)
{
    return WriteXlsxSheets(path, {{sheet, &table, 1}});
}

QString WriteXlsxSheets(const QString &path, const std::vector<XlsxSheet> &sheets)
{
    const auto cannot = [&](const QString &where, const QString &why) {
        return where + Say("cannot be written: %1", "無法寫入：%1").arg(why);
    };
    const auto cannotLxw = [&](const QString &where, lxw_error error) {
        return cannot(where, QString::fromUtf8(lxw_strerror(error)));
    };

    // What a sheet cannot hold is said before anything is written; the columns' widths are
    // found on the way, because libxlsxwriter takes them before the rows.
    std::vector<std::vector<int>> sheetWidths;
    for (const XlsxSheet &sheet : sheets) {
        const Table &table = *sheet.table;
        if (table.rows.size() > size_t(XlsxRowLimit))
            return Where(path, XlsxRowLimit + 1) +
                   Say("a sheet holds at most %1 rows", "工作表最多只能有 %1 列")
                       .arg(Count(XlsxRowLimit));
        std::vector<int> &widths = sheetWidths.emplace_back();
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const Row &row = table.rows[r];
            if (row.size() > size_t(XlsxColumnLimit))
                return Where(path, int(r) + 1, XlsxColumnLimit) +
                       Say("a sheet holds at most %1 columns", "工作表最多只能有 %1 欄")
                           .arg(Count(XlsxColumnLimit));
            if (widths.size() < row.size())
                widths.resize(row.size());
            for (size_t c = 0; c < row.size(); ++c) {
                const Cell &cell = row[c];
                if (cell.kind == Cell::Kind::Text && cell.text.size() > XlsxTextLimit)
                    return Where(path, int(r) + 1, int(c)) +
                           Say("the text is longer than %1 characters, more than a cell holds",
                               "文字超過 %1 個字元，超出儲存格的上限")
                               .arg(Count(XlsxTextLimit));
                if (cell.kind == Cell::Kind::Number && !std::isfinite(cell.number))
                    return Where(path, int(r) + 1, int(c)) +
                           Say("the number is not finite; a sheet cannot hold it",
                               "這個數字不是有限值，工作表無法存放");
                // A title row above the headings spans the sheet: it sets no width.
                if (int(r) + 1 < sheet.headingRows)
                    continue;
                widths[c] = std::max(widths[c], DisplayWidth(ShownText(cell)) +
                                                    (int(r) < sheet.headingRows ? 3 : 2));
            }
        }
    }

    const QFileInfo info(path);
    QTemporaryFile temp(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!temp.open())
        return cannot(Where(path), temp.errorString());
    temp.close(); // libxlsxwriter writes it by name; `temp` still removes it unless it is kept
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    CNumericLocale numeric;
    if (!numeric.ok())
        return cannot(Where(path), QString::fromLocal8Bit(std::strerror(errno)));
    // Rows go to disk as they are written, in order, with their strings inline.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(tempName.constData(), &options);
    if (!workbook)
        return cannotLxw(Where(path), LXW_ERROR_MEMORY_MALLOC_FAILED);
    lxw_format *bold = workbook_add_format(workbook);
    if (!bold) {
        lxw_workbook_free(workbook);
        return cannotLxw(Where(path), LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    format_set_bold(bold);
    lxw_error status = LXW_NO_ERROR;
    QString where = Where(path);
    QStringList names;
    for (size_t k = 0; k < sheets.size() && status == LXW_NO_ERROR; ++k) {
        const Table &table = *sheets[k].table;
        const std::vector<int> &widths = sheetWidths[k];
        const int headings = sheets[k].headingRows;
        const QString base = XlsxSheetName(sheets[k].name);
        QString unique = base;
        for (int n = 2; names.contains(unique, Qt::CaseInsensitive); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            unique = XlsxSheetName(base.left(31 - suffix.size()) + suffix);
        }
        names << unique;
        const QByteArray name = unique.toUtf8();
        status = workbook_validate_sheet_name(workbook, name.constData());
        lxw_worksheet *worksheet =
            status == LXW_NO_ERROR ? workbook_add_worksheet(workbook, name.constData()) : nullptr;
        if (!worksheet) {
            if (status == LXW_NO_ERROR)
                status = LXW_ERROR_MEMORY_MALLOC_FAILED;
            break;
        }
        for (size_t c = 0; c < widths.size() && status == LXW_NO_ERROR; ++c)
            status = worksheet_set_column(worksheet, lxw_col_t(c), lxw_col_t(c),
                                          std::clamp(widths[c], 8, 60), nullptr);
        if (table.rows.size() >= size_t(headings))
            worksheet_freeze_panes(worksheet, lxw_row_t(headings), 0);
        for (size_t r = 0; r < table.rows.size() && status == LXW_NO_ERROR; ++r) {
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
                    if (!cell.text.isEmpty())
                        status = worksheet_write_string(
                            worksheet, at, col, EncodeEscapes(cell.text).toUtf8().constData(),
                            format);
                    break;
                case Cell::Kind::Number:
                    status = worksheet_write_number(worksheet, at, col, cell.number, format);
                    break;
                case Cell::Kind::Formula:
                    if (!cell.text.isEmpty() && finite)
                        status = worksheet_write_formula_num(worksheet, at, col,
                                                             cell.text.toUtf8().constData(), format,
                                                             cell.number);
                    else if (!cell.text.isEmpty())
                        status = worksheet_write_formula(worksheet, at, col,
                                                         cell.text.toUtf8().constData(), format);
                    else if (finite) // a shared formula's follower: its value is all there is
                        status = worksheet_write_number(worksheet, at, col, cell.number, format);
                    break;
                }
                if (status != LXW_NO_ERROR)
                    where = Where(path, int(r) + 1, int(c));
            }
        }
    }
    if (status != LXW_NO_ERROR) {
        lxw_workbook_free(workbook);
        return cannotLxw(where, status);
    }
    status = workbook_close(workbook);
    if (status != LXW_NO_ERROR)
        return cannotLxw(Where(path), status);

    // On the disk before it takes the target's name, with the target's permissions or a plain
    // file's.
    QFile written(temp.fileName());
    if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0)
        return cannot(Where(path), written.errorString());
    written.close();
    written.setPermissions(info.exists() ? QFile::permissions(path)
                                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadOther);
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0)
        return cannot(Where(path), QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return {};
}

} // namespace classbook
