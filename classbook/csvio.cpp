// SPDX-License-Identifier: MIT
#include "classbook/csvio.h"

#include "classbook/atomicfile.h"
#include "classbook/messages.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <iconv.h>
#include <memory>
#include <optional>
#include <vector>

// Big5 and UTF-16 go through glibc's iconv rather than Qt's ICU-backed decoders: iconv stops at
// the first byte it cannot convert and says where, which a message needs, and refuses lone
// surrogates, where Qt's "Big5" decoder puts a replacement character for a bad byte without even
// reporting an error. Writing goes through iconv too, for the same reason. UTF-8, the common
// case, is read with Qt's own decoder, which is faster and is only asked whether the text is
// valid; when it is not, iconv finds the place.

namespace classbook {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *kHostUtf16 = "UTF-16LE"; // QString's code units, as iconv names them
#else
constexpr const char *kHostUtf16 = "UTF-16BE";
#endif

constexpr qsizetype kPiece = 16384; // bytes or code units decoded at a time

// The user-defined areas of code page 950, where a school's own characters are: each lead byte
// holds 157 of them (trail bytes 0x40-0x7E, then 0xA1-0xFE), and the areas follow one another
// through the Private Use Area from U+E000. iconv's CP950 refuses these three; it knows the
// fourth, 0xC6A1-0xC8FE, as U+F6B1-U+F848, which carries on right after the third.
struct UserDefinedArea
{
    uchar firstLead;
    uchar lastLead;
    char16_t first;
};
constexpr UserDefinedArea kUserDefined[] = {
    {0xFA, 0xFE, 0xE000}, // to U+E310
    {0x8E, 0xA0, 0xE311}, // to U+EEB7
    {0x81, 0x8D, 0xEEB8}, // to U+F6B0
};
constexpr int kCellsPerLead = 157;
constexpr char16_t kUserDefinedFirst = 0xE000, kUserDefinedLast = 0xF848; // iconv's area too

// The character of a lead and trail byte in one of the three areas, or 0.
char16_t FromUserDefined(uchar lead, uchar trail)
{
    const int cell = trail >= 0x40 && trail <= 0x7E   ? trail - 0x40
                     : trail >= 0xA1 && trail <= 0xFE ? trail - 0xA1 + 63
                                                      : -1;
    if (cell < 0)
        return 0;
    for (const UserDefinedArea &area : kUserDefined)
        if (lead >= area.firstLead && lead <= area.lastLead)
            return char16_t(area.first + (lead - area.firstLead) * kCellsPerLead + cell);
    return 0;
}

// The two bytes of a character in one of the three areas; false for any other character.
bool ToUserDefined(char16_t u, char *bytes)
{
    for (const UserDefinedArea &area : kUserDefined) {
        const int k = int(u) - int(area.first);
        if (k >= 0 && k < (area.lastLead - area.firstLead + 1) * kCellsPerLead) {
            const int cell = k % kCellsPerLead;
            bytes[0] = char(area.firstLead + k / kCellsPerLead);
            bytes[1] = char(cell < 63 ? 0x40 + cell : 0xA1 + cell - 63);
            return true;
        }
    }
    return false;
}

// A text of digits as a spreadsheet takes a number: "-5", "+3.5", "-.5", "1e3".
bool IsNumberText(QStringView text)
{
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

// Whether a written text gets a ' in front, so that a spreadsheet opening the file takes it for
// text and never for a formula or a command: it starts with =, +, -, @, a tab or a carriage
// return and is not a number, once the 's it starts with are set aside. Reading takes one '
// off exactly such a text, so every text, one that starts with ' too, reads back as written.
bool TakesApostrophe(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'\'')
        ++i;
    if (i == text.size())
        return false;
    const QChar c = text[i];
    return (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r') &&
           !IsNumberText(text.sliced(i));
}

const char *IconvName(CsvEncoding encoding)
{
    switch (encoding) {
    case CsvEncoding::Utf8:
    case CsvEncoding::Utf8Bom:
        return "UTF-8";
    case CsvEncoding::Utf16LE:
        return "UTF-16LE";
    case CsvEncoding::Utf16BE:
        return "UTF-16BE";
    case CsvEncoding::Big5:
        return "CP950";
    }
    return "UTF-8";
}

class Iconv
{
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (isOpen())
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool isOpen() const { return m_cd != iconv_t(-1); }
    // Converts what fits; false, with errno saying why, when it stops before the input's end.
    bool convert(const char **in, size_t *inLeft, char **out, size_t *outLeft)
    {
        return iconv(m_cd, const_cast<char **>(in), inLeft, out, outLeft) != size_t(-1);
    }

private:
    iconv_t m_cd;
};

QString Unavailable(const QString &name, CsvEncoding encoding)
{
    return Where(name) + classbook::translate("classbook", "this system cannot convert %1 text")
                             .arg(CsvEncodingName(encoding));
}

// Splits decoded text into records and fields a piece at a time: the decoded text of a whole
// file is never held, only the table so far, one piece and the cell being read.
class Tokenizer
{
public:
    // length: the text's length or an estimate, to size the cache of shared texts.
    Tokenizer(const QString &name, CsvSeparator separator, qsizetype length)
        : m_name(name), m_separator(char16_t(separator)),
          m_shared(std::bit_ceil(size_t(std::clamp<qsizetype>(length / 16, 64, 4096))))
    {
    }
    // Hands each record to sink instead of keeping it (CsvRowReader): no limit on the rows or
    // cells of the file then, but at most maxColumns fields a record.
    Tokenizer(const QString &name, int maxColumns, CsvRowReader::Sink sink)
        : m_name(name), m_separator(u','), m_sink(std::move(sink)),
          m_columns(std::min(maxColumns, kCsvColumns)), m_shared(4096)
    {
    }

    // False once the text breaks a rule; error() says which and where.
    bool feed(const char16_t *p, const char16_t *end);
    bool finish();

    // Where the next character goes: its row from 1 (a record is one row) and column from 0.
    int row() const
    {
        return int(
            std::min<qint64>(qint64(m_table.rows.size()) + m_passed + m_blankRows + 1, INT_MAX));
    }
    int column() const { return int(m_row.size()); }
    const QString &error() const { return m_error; }
    Table takeTable() { return std::move(m_table); }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    bool fail(int column, const QString &problem)
    {
        m_error = Where(m_name, row(), column) + problem;
        return false;
    }
    bool fits(qsizetype length);
    bool append(const char16_t *p, const char16_t *end);
    bool endField(QStringView text);
    bool endRecord();
    QString share(QStringView text);
    const char16_t *pastLineEnd(const char16_t *p, const char16_t *end);

    QString m_name;
    char16_t m_separator;
    State m_state = State::FieldStart;
    bool m_quoted = false;  // the current field began with a quote
    bool m_afterCR = false; // the last piece ended with the CR of a line end
    Table m_table;
    Row m_row;
    QString m_field;        // the current field so far, when it is not whole in one piece
    qint64 m_blankRows = 0; // empty records not yet added: they count only if a record follows
    qint64 m_cells = 0;
    CsvRowReader::Sink m_sink;
    int m_columns = kCsvColumns;
    qint64 m_passed = 0;           // rows handed to the sink, with the empty ones before them
    std::vector<QString> m_shared; // a power of two long
    QString m_error;
};

bool Tokenizer::feed(const char16_t *p, const char16_t *end)
{
    if (m_afterCR && p < end) {
        m_afterCR = false;
        if (*p == u'\n')
            ++p;
    }
    while (p < end) {
        switch (m_state) {
        case State::FieldStart:
            if (*p == u'"') {
                m_state = State::Quoted;
                m_quoted = true;
                ++p;
                break;
            }
            if (m_row.empty() && (*p == u'\r' || *p == u'\n')) {
                p = pastLineEnd(p, end);
                if (!endRecord())
                    return false;
                break;
            }
            m_state = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted: {
            const char16_t *q = p;
            while (q < end && *q != m_separator && *q != u'\r' && *q != u'\n')
                ++q;
            if (q == end)
                return append(p, q);
            // A field that is whole in this piece goes straight into its cell.
            const bool ended = m_field.isEmpty() ? fits(q - p) && endField(QStringView(p, q))
                                                 : append(p, q) && endField(m_field);
            if (!ended)
                return false;
            if (*q == m_separator) {
                p = q + 1;
            } else {
                p = pastLineEnd(q, end);
                if (!endRecord())
                    return false;
            }
            break;
        }
        case State::Quoted: {
            const char16_t *q = std::find(p, end, u'"');
            if (!append(p, q))
                return false;
            if (q == end)
                return true;
            p = q + 1;
            m_state = State::QuoteInQuoted;
            break;
        }
        case State::QuoteInQuoted:
            if (*p == u'"') {
                if (!append(p, p + 1))
                    return false;
                ++p;
                m_state = State::Quoted;
            } else {
                // The quote closed the field; anything up to the separator joins it.
                m_state = State::Unquoted;
            }
            break;
        }
    }
    return true;
}

bool Tokenizer::finish()
{
    m_afterCR = false;
    switch (m_state) {
    case State::Quoted:
        return fail(column(),
                    classbook::translate("classbook",
                                         "the quoted cell that starts here has no closing quote"));
    case State::FieldStart:
        if (m_row.empty())
            return true; // nothing after the last line end; the empty records before it go
        [[fallthrough]];
    case State::Unquoted:
    case State::QuoteInQuoted:
        return endField(m_field) && endRecord();
    }
    return true;
}

bool Tokenizer::fits(qsizetype length)
{
    if (length <= kCsvCellLength)
        return true;
    return fail(
        column(),
        m_quoted
            ? classbook::translate(
                  "classbook", "the quoted cell is longer than 32,767 characters; is its closing "
                               "quote missing?")
            : classbook::translate("classbook", "the cell is longer than 32,767 characters"));
}

bool Tokenizer::append(const char16_t *p, const char16_t *end)
{
    if (p == end)
        return true;
    if (!fits(m_field.size() + (end - p)))
        return false;
    m_field.append(reinterpret_cast<const QChar *>(p), end - p);
    return true;
}

bool Tokenizer::endField(QStringView text)
{
    if (m_row.size() >= size_t(m_columns))
        return fail(m_columns,
                    m_columns == kCsvColumns
                        ? classbook::translate("classbook", "the row has more than 16,384 columns")
                        : classbook::translate("classbook", "the row has more than %1 columns")
                              .arg(m_columns));
    if (!m_sink && ++m_cells > kCsvCells)
        return fail(column(),
                    classbook::translate("classbook", "the file has more than 4,194,304 cells"));
    if (const qsizetype at = ForbiddenInCellAt(text); at >= 0)
        return fail(column(),
                    classbook::translate("classbook",
                                         "the cell holds %1, which no name or score has; remove it "
                                         "and try again")
                        .arg(ForbiddenCharacterName(text, at)));
    if (text.startsWith(u'\'') && TakesApostrophe(text))
        text = text.sliced(1); // the ' that writing put before a text a spreadsheet could run
    Cell &cell = m_row.emplace_back();
    if (!text.isEmpty()) { // Cell::MakeText, without copying the string once more
        cell.kind = Cell::Kind::Text;
        cell.text = share(text);
    }
    m_field.resize(0); // keeps its capacity for the next long field
    m_quoted = false;
    m_state = State::FieldStart;
    return true;
}

bool Tokenizer::endRecord()
{
    if (m_row.empty()) {
        ++m_blankRows;
        return true;
    }
    if (m_sink) {
        const int at = row();
        m_passed += m_blankRows + 1;
        m_blankRows = 0;
        const size_t width = m_row.size();
        const bool taken = m_sink(at, std::move(m_row), &m_error);
        m_row = Row();
        m_row.reserve(width);
        return taken;
    }
    if (row() > kCsvRows)
        return fail(-1, classbook::translate("classbook", "the file has more than 1,048,576 rows"));
    m_table.rows.resize(m_table.rows.size() + size_t(m_blankRows));
    m_blankRows = 0;
    const size_t width = m_row.size();
    m_table.rows.push_back(std::move(m_row));
    m_row = Row();
    m_row.reserve(width);
    return true;
}

// Equal short texts share one string: a score sheet repeats a few hundred values thousands of
// times, and a shared string costs neither an allocation nor its memory. The cache is a table
// of recent texts by hash, one per slot, so distinct texts only replace one another.
QString Tokenizer::share(QStringView text)
{
    if (text.size() > 8)
        return text.toString();
    size_t hash = 0;
    for (const QChar c : text)
        hash = hash * 31 + c.unicode();
    QString &slot = m_shared[(hash ^ hash >> 11) & (m_shared.size() - 1)];
    if (slot.size() != text.size() || !std::equal(text.begin(), text.end(), slot.cbegin()))
        slot = text.toString();
    return slot;
}

// p is at a CR or LF outside quotes; a CR LF is one line end, even split between two pieces.
const char16_t *Tokenizer::pastLineEnd(const char16_t *p, const char16_t *end)
{
    if (*p++ == u'\r') {
        if (p == end)
            m_afterCR = true;
        else if (*p == u'\n')
            ++p;
    }
    return p;
}

// The separator seen most often outside quotes in the first record that is not empty. Works on
// code units before decoding: in UTF-8 and Big5 no byte of a multibyte character is below 0x40,
// so the separators, quotes and line ends are the same bytes whichever of the two a file is.
template <typename UnitAt> CsvSeparator FindSeparator(qsizetype count, UnitAt unitAt)
{
    qsizetype i = 0;
    while (i < count && (unitAt(i) == u'\r' || unitAt(i) == u'\n'))
        ++i;
    const qsizetype stop = std::min(count, i + (qsizetype(1) << 20));
    qsizetype commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    bool fieldStart = true; // after any of the three, since which one separates is not yet known
    for (; i < stop; ++i) {
        const char16_t c = unitAt(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < stop && unitAt(i + 1) == u'"')
                    ++i;
                else
                    quoted = false;
            }
            continue;
        }
        if (c == u'\r' || c == u'\n')
            break;
        if (c == u'"' && fieldStart)
            quoted = true;
        commas += c == u',';
        semicolons += c == u';';
        tabs += c == u'\t';
        fieldStart = c == u',' || c == u';' || c == u'\t';
    }
    if (semicolons > commas && semicolons >= tabs)
        return CsvSeparator::Semicolon;
    if (tabs > commas && tabs > semicolons)
        return CsvSeparator::Tab;
    return CsvSeparator::Comma;
}

enum class Outcome {
    Done,
    Stopped,     // the tokenizer refused the text
    Invalid,     // the bytes are not text in the encoding
    Unavailable, // iconv cannot convert from the encoding
};

// UTF-8 through Qt's decoder, each piece cut where a character starts. When the tokenizer stops,
// the rest is still checked, so that bytes that are not UTF-8 anywhere in the file give Invalid
// and the file is read again as Big5.
Outcome DecodeUtf8(QByteArrayView bytes, Tokenizer &tokenizer)
{
    // Stateless: a character cut off by the end of the file is an error. ConvertInitialBom keeps
    // a U+FEFF that starts a piece; the file's own byte order mark is gone before this.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const auto buffer =
        std::make_unique_for_overwrite<char16_t[]>(size_t(decoder.requiredSpace(kPiece)));
    bool stopped = false;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype cut = std::min(bytes.size(), at + kPiece);
        for (int back = 0; back < 3 && cut < bytes.size() && (uchar(bytes[cut]) & 0xC0) == 0x80;
             ++back)
            --cut;
        const QChar *end = decoder.appendToBuffer(reinterpret_cast<QChar *>(buffer.get()),
                                                  bytes.sliced(at, cut - at));
        if (decoder.hasError())
            return Outcome::Invalid;
        if (!stopped)
            stopped = !tokenizer.feed(buffer.get(), reinterpret_cast<const char16_t *>(end));
        at = cut;
    }
    return stopped ? Outcome::Stopped : Outcome::Done;
}

// Any encoding through iconv; on Invalid, *bad is the offset of the first byte it refused.
Outcome DecodeIconv(CsvEncoding encoding, QByteArrayView bytes, Tokenizer &tokenizer,
                    qsizetype *bad)
{
    Iconv cd(kHostUtf16, IconvName(encoding));
    if (!cd.isOpen())
        return Outcome::Unavailable;
    const auto buffer = std::make_unique_for_overwrite<char16_t[]>(kPiece);
    const char *in = bytes.data();
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char *out = reinterpret_cast<char *>(buffer.get());
        size_t outLeft = kPiece * sizeof(char16_t);
        const bool whole = cd.convert(&in, &inLeft, &out, &outLeft);
        const int why = errno;
        // The text before a bad byte comes first: its own problem is the one to report.
        if (!tokenizer.feed(buffer.get(), reinterpret_cast<const char16_t *>(out)))
            return Outcome::Stopped;
        if (!whole && why != E2BIG) { // EILSEQ, or EINVAL for a character cut off at the end
            *bad = in - bytes.data();
            return Outcome::Invalid;
        }
    }
    return Outcome::Done;
}

// Big5 through iconv, but for the user-defined characters iconv refuses, which are decoded here;
// on Invalid, *bad is the offset of the first byte that is neither.
Outcome DecodeBig5(QByteArrayView bytes, Tokenizer &tokenizer, qsizetype *bad)
{
    Iconv cd(kHostUtf16, IconvName(CsvEncoding::Big5));
    if (!cd.isOpen())
        return Outcome::Unavailable;
    const auto buffer = std::make_unique_for_overwrite<char16_t[]>(kPiece);
    const auto byte = [&](qsizetype i) { return uchar(bytes[i]); };
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        // A run of whole characters up to the next user-defined one: n bytes never decode to
        // more than n code units, so the run and that character fit in the buffer.
        qsizetype end = at;
        char16_t own = 0;
        while (end < size && end - at < kPiece - 2) {
            if (byte(end) < 0x81 || byte(end) == 0xFF || end + 1 == size) {
                ++end;
            } else if ((own = FromUserDefined(byte(end), byte(end + 1))) != 0) {
                break;
            } else {
                end += 2;
            }
        }
        char *out = reinterpret_cast<char *>(buffer.get());
        if (end > at) {
            const char *in = bytes.data() + at;
            size_t inLeft = size_t(end - at);
            size_t outLeft = kPiece * sizeof(char16_t);
            if (!cd.convert(&in, &inLeft, &out, &outLeft)) { // EILSEQ, or EINVAL at the end
                if (!tokenizer.feed(buffer.get(), reinterpret_cast<const char16_t *>(out)))
                    return Outcome::Stopped;
                *bad = in - bytes.data();
                return Outcome::Invalid;
            }
        }
        char16_t *units = reinterpret_cast<char16_t *>(out);
        if (own != 0) {
            *units++ = own;
            end += 2;
        }
        if (!tokenizer.feed(buffer.get(), units))
            return Outcome::Stopped;
        at = end;
    }
    return Outcome::Done;
}

// The first cell holding a character of the user-defined areas, and how many cells do.
QString UserDefinedNote(const Table &table, const QString &name)
{
    qint64 cells = 0;
    int firstRow = -1, firstColumn = -1;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        for (size_t c = 0; c < table.rows[r].size(); ++c) {
            const QString &text = table.rows[r][c].text;
            if (std::none_of(text.begin(), text.end(), [](QChar u) {
                    return u >= QChar(kUserDefinedFirst) && u <= QChar(kUserDefinedLast);
                }))
                continue;
            if (cells++ == 0) {
                firstRow = int(std::min<size_t>(r + 1, INT_MAX));
                firstColumn = int(c);
            }
        }
    }
    if (cells == 0)
        return {};
    const QString where = Where(name, firstRow, firstColumn);
    return cells == 1
               ? where + classbook::translate(
                             "classbook",
                             "holds the school's own characters (user-defined in Big5); kept")
               : where + classbook::translate(
                             "classbook", "this cell and %1 more hold the school's own characters "
                                          "(user-defined in Big5); kept")
                             .arg(cells - 1);
}

QString InvalidText(CsvEncoding encoding, uchar byte)
{
    const QString hex = QStringLiteral("%1").arg(byte, 2, 16, QChar(u'0')).toUpper();
    QString text;
    switch (encoding) {
    case CsvEncoding::Big5:
        text = classbook::translate("classbook", "the text is neither UTF-8 nor Big5 (byte 0x%1)");
        break;
    case CsvEncoding::Utf16LE:
    case CsvEncoding::Utf16BE:
        text = classbook::translate("classbook", "the text is not valid UTF-16 (byte 0x%1)");
        break;
    case CsvEncoding::Utf8:
    case CsvEncoding::Utf8Bom:
        text = classbook::translate("classbook", "the text is not valid UTF-8 (byte 0x%1)");
        break;
    }
    return text.arg(hex) +
           classbook::translate("classbook", "; save the file as CSV in UTF-8 and try again");
}

QString CellText(const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::Text:
    case Cell::Kind::Number:
        return cell.text;
    case Cell::Kind::Formula:
        return QString::number(cell.number, 'g', 15);
    }
    return {};
}

void AppendField(QString &line, const QString &cellText, bool alone)
{
    const QString text = TakesApostrophe(cellText) ? u'\'' + cellText : cellText;
    bool quote = text.isEmpty() ? alone
                                : text.front().isSpace() || text.back().isSpace() ||
                                      text.front() == QChar(0xFEFF); // not taken for a BOM
    for (qsizetype i = 0; !quote && i < text.size(); ++i) {
        const QChar c = text[i];
        quote = c == u'"' || c == u',' || c == u';' || c == u'\t' || c == u'\r' || c == u'\n';
    }
    if (!quote) {
        line += text;
        return;
    }
    line += u'"';
    for (const QChar c : text) {
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += u'"';
}

// The character at line[at] for a message: itself and its code point, or only the code point
// for a lone surrogate.
QString Describe(const QString &line, qsizetype at)
{
    char32_t u = line[at].unicode();
    QString shown;
    if (line[at].isHighSurrogate() && at + 1 < line.size() && line[at + 1].isLowSurrogate()) {
        u = QChar::surrogateToUcs4(line[at], line[at + 1]);
        shown = line.mid(at, 2);
    } else if (!line[at].isSurrogate() && Visible(line.mid(at, 1)) == line.mid(at, 1)) {
        shown = line[at];
    }
    const QString code = QStringLiteral("U+%1").arg(uint(u), 4, 16, QChar(u'0')).toUpper();
    return shown.isEmpty() ? code : classbook::translate("classbook", "“%1” (%2)").arg(shown, code);
}

} // namespace

QString CsvEncodingName(CsvEncoding encoding)
{
    switch (encoding) {
    case CsvEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case CsvEncoding::Utf8Bom:
        return classbook::translate("classbook", "UTF-8 with BOM");
    case CsvEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case CsvEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case CsvEncoding::Big5:
        return classbook::translate("classbook", "Big5 (CP950)");
    }
    return {};
}

QString CsvSeparatorName(CsvSeparator separator)
{
    switch (separator) {
    case CsvSeparator::Comma:
        return classbook::translate("classbook", "comma");
    case CsvSeparator::Semicolon:
        return classbook::translate("classbook", "semicolon");
    case CsvSeparator::Tab:
        return classbook::translate("classbook", "tab");
    }
    return {};
}

bool ReadCsv(const QByteArray &bytes, const QString &name, CsvContent *out, QString *error)
{
    QByteArrayView body(bytes);
    CsvEncoding encoding = CsvEncoding::Utf8;
    if (body.startsWith("\xEF\xBB\xBF")) {
        encoding = CsvEncoding::Utf8Bom;
        body = body.sliced(3);
    } else if (body.startsWith("\xFF\xFE")) {
        encoding = CsvEncoding::Utf16LE;
        body = body.sliced(2);
    } else if (body.startsWith("\xFE\xFF")) {
        encoding = CsvEncoding::Utf16BE;
        body = body.sliced(2);
    }

    CsvSeparator separator;
    if (encoding == CsvEncoding::Utf16LE || encoding == CsvEncoding::Utf16BE) {
        const bool le = encoding == CsvEncoding::Utf16LE;
        separator = FindSeparator(body.size() / 2, [&](qsizetype i) {
            const uchar a = uchar(body[2 * i]), b = uchar(body[2 * i + 1]);
            return char16_t(le ? a | b << 8 : a << 8 | b);
        });
    } else {
        separator =
            FindSeparator(body.size(), [&](qsizetype i) { return char16_t(uchar(body[i])); });
    }

    std::optional<Tokenizer> tokenizer;
    tokenizer.emplace(name, separator, body.size());
    qsizetype bad = 0;
    Outcome outcome;
    if (encoding == CsvEncoding::Utf8 || encoding == CsvEncoding::Utf8Bom) {
        outcome = DecodeUtf8(body, *tokenizer);
        if (outcome == Outcome::Invalid && encoding == CsvEncoding::Utf8Bom) {
            // The same again, to find the bad byte.
            tokenizer.emplace(name, separator, body.size());
            outcome = DecodeIconv(encoding, body, *tokenizer, &bad);
        } else if (outcome == Outcome::Invalid) {
            encoding = CsvEncoding::Big5;
            tokenizer.emplace(name, separator, body.size());
            outcome = DecodeBig5(body, *tokenizer, &bad);
            if (outcome == Outcome::Invalid) {
                // Neither: the bad byte is the one of the reading that got farther, most often
                // a UTF-8 file's, where Big5 stops at the first Chinese character.
                std::optional<Tokenizer> utf8;
                utf8.emplace(name, separator, body.size());
                qsizetype badUtf8 = 0;
                if (DecodeIconv(CsvEncoding::Utf8, body, *utf8, &badUtf8) == Outcome::Invalid &&
                    badUtf8 > bad) {
                    tokenizer = std::move(utf8);
                    bad = badUtf8;
                }
            }
        }
    } else {
        outcome = DecodeIconv(encoding, body, *tokenizer, &bad);
    }

    switch (outcome) {
    case Outcome::Done:
        if (tokenizer->finish())
            break;
        [[fallthrough]];
    case Outcome::Stopped:
        *error = tokenizer->error();
        return false;
    case Outcome::Invalid:
        *error = Where(name, tokenizer->row(), tokenizer->column()) +
                 InvalidText(encoding, uchar(body[bad]));
        return false;
    case Outcome::Unavailable:
        *error = Unavailable(name, encoding);
        return false;
    }
    out->table = tokenizer->takeTable();
    out->note = encoding == CsvEncoding::Big5 ? UserDefinedNote(out->table, name) : QString();
    out->encoding = encoding;
    out->separator = separator;
    return true;
}

namespace {

// Where the first byte that cannot start or continue a UTF-8 character is, or 0.
qsizetype FirstBadUtf8(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        const int length = lead < 0x80                   ? 1
                           : lead >= 0xC2 && lead < 0xE0 ? 2
                           : lead >= 0xE0 && lead < 0xF0 ? 3
                           : lead >= 0xF0 && lead < 0xF5 ? 4
                                                         : 0;
        if (length == 0)
            return i;
        for (int k = 1; k < length; ++k)
            if (i + k >= bytes.size() || (uchar(bytes[i + k]) & 0xC0) != 0x80)
                return i + k < bytes.size() ? i + k : i;
        i += length;
    }
    return 0;
}

} // namespace

struct CsvRowReader::Impl
{
    Impl(const QString &name, int maxColumns, Sink sink)
        : name(name), tokenizer(name, maxColumns, std::move(sink))
    {
    }
    QString name;
    Tokenizer tokenizer;
    QStringDecoder decoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom};
    QByteArray carry; // the start of a character the last bytes cut off
    bool started = false;
    bool failed = false;
    QString error;

    bool decode(QByteArrayView bytes)
    {
        const auto buffer =
            std::make_unique_for_overwrite<char16_t[]>(size_t(decoder.requiredSpace(kPiece)));
        for (qsizetype at = 0; at < bytes.size();) {
            qsizetype cut = std::min(bytes.size(), at + kPiece);
            for (int back = 0; back < 3 && cut < bytes.size() && (uchar(bytes[cut]) & 0xC0) == 0x80;
                 ++back)
                --cut;
            const QByteArrayView piece = bytes.sliced(at, cut - at);
            const QChar *end =
                decoder.appendToBuffer(reinterpret_cast<QChar *>(buffer.get()), piece);
            if (decoder.hasError()) {
                error = Where(name, tokenizer.row(), tokenizer.column()) +
                        InvalidText(CsvEncoding::Utf8, uchar(piece[FirstBadUtf8(piece)]));
                return false;
            }
            if (!tokenizer.feed(buffer.get(), reinterpret_cast<const char16_t *>(end))) {
                error = tokenizer.error();
                return false;
            }
            at += piece.size();
        }
        return true;
    }
};

CsvRowReader::CsvRowReader(const QString &name, int maxColumns, Sink sink)
    : d(std::make_unique<Impl>(name, maxColumns, std::move(sink)))
{
}

CsvRowReader::~CsvRowReader() = default;

bool CsvRowReader::feed(QByteArrayView bytes)
{
    if (d->failed)
        return false;
    QByteArray joined;
    if (!d->carry.isEmpty()) {
        joined = d->carry;
        joined.append(bytes);
        bytes = joined;
        d->carry.clear();
    }
    if (!d->started && bytes.size() < 3 && QByteArrayView("\xEF\xBB\xBF").startsWith(bytes)) {
        d->carry = bytes.toByteArray(); // too few bytes yet to tell a byte order mark
        return true;
    }
    if (!d->started) {
        d->started = true;
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
    }
    // Pieces are decoded whole, so a character cut off at the end waits for the next bytes.
    qsizetype cut = bytes.size();
    qsizetype last = bytes.size() - 1; // where the last character starts
    while (last > 0 && last > bytes.size() - 4 && (uchar(bytes[last]) & 0xC0) == 0x80)
        --last;
    if (last >= 0) {
        const uchar c = uchar(bytes[last]);
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (bytes.size() - last < length)
            cut = last;
    }
    d->carry = bytes.sliced(cut).toByteArray();
    d->failed = !d->decode(bytes.first(cut));
    return !d->failed;
}

bool CsvRowReader::finish()
{
    if (d->failed)
        return false;
    d->failed = !d->decode(d->carry) || !d->tokenizer.finish();
    if (d->failed && d->error.isEmpty())
        d->error = d->tokenizer.error();
    return !d->failed;
}

const QString &CsvRowReader::error() const
{
    return d->error;
}

bool ReadCsvFile(const QString &path, CsvContent *out, QString *error)
{
    const QFileInfo info(path);
    const auto refuse = [&](const QString &problem) {
        *error = Where(path) + problem;
        return false;
    };
    const auto tooLarge = [&] {
        return refuse(classbook::translate("classbook", "the file is larger than %1 MiB")
                          .arg(kCsvFileSize >> 20));
    };
    if (!info.exists())
        return refuse(classbook::translate("classbook", "the file does not exist"));
    if (info.isDir())
        return refuse(classbook::translate("classbook", "this is a folder, not a file"));
    // Not a pipe or a device, which could block or never end.
    if (!info.isFile())
        return refuse(classbook::translate("classbook", "this is not an ordinary file"));
    if (info.size() > kCsvFileSize)
        return tooLarge();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(classbook::translate("classbook", "the file cannot be read: %1")
                          .arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refuse(classbook::translate("classbook", "the file cannot be read: %1")
                          .arg(file.errorString()));
    if (bytes.size() > kCsvFileSize) // it grew after the check
        return tooLarge();
    return ReadCsv(bytes, path, out, error);
}

bool WriteCsv(const Table &table, const QString &name, QByteArray *out, QString *error,
              const CsvWriteOptions &options)
{
    Iconv cd(IconvName(options.encoding), kHostUtf16);
    if (!cd.isOpen()) {
        *error = Unavailable(name, options.encoding);
        return false;
    }
    QByteArray bytes;
    switch (options.encoding) {
    case CsvEncoding::Utf8Bom:
        bytes = "\xEF\xBB\xBF";
        break;
    case CsvEncoding::Utf16LE:
        bytes = "\xFF\xFE";
        break;
    case CsvEncoding::Utf16BE:
        bytes = "\xFE\xFF";
        break;
    case CsvEncoding::Utf8:
    case CsvEncoding::Big5:
        break;
    }

    const QChar separator(char16_t(options.separator));
    const bool big5 = options.encoding == CsvEncoding::Big5;
    QString line;
    std::vector<qsizetype> starts;  // where each field of the line begins, for a message
    std::vector<qsizetype> refused; // code units of the line that could not be written
    QStringList listed;             // the first of them for the message, with their places
    qint64 unwritable = 0;          // cells with such characters
    constexpr int Listed = 10;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        if (r % 1024 == 0) {
            if (options.control.cancel && options.control.cancel->load()) {
                *error = Cancelled();
                return false;
            }
            if (options.control.progress)
                options.control.progress(r, table.rows.size());
        }
        const Row &row = table.rows[r];
        line.resize(0);
        starts.clear();
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += separator;
            starts.push_back(line.size());
            AppendField(line, CellText(row[c]), row.size() == 1);
        }
        line += u"\r\n";

        // Each UTF-16 code unit takes at most three bytes, in any of the encodings. A character
        // that cannot be written is noted and passed over, so that one message lists them all.
        const qsizetype at = bytes.size();
        bytes.resize(at + 3 * line.size());
        char *o = bytes.data() + at;
        size_t outLeft = size_t(3 * line.size());
        refused.clear();
        for (qsizetype unit = 0; unit < line.size();) {
            qsizetype end = unit;
            while (end < line.size() && !(big5 && ToUserDefined(line[end].unicode(), o)))
                ++end;
            const char *in = reinterpret_cast<const char *>(line.utf16() + unit);
            size_t inLeft = size_t(end - unit) * sizeof(char16_t);
            while (!cd.convert(&in, &inLeft, &o, &outLeft)) {
                const qsizetype bad = (in - reinterpret_cast<const char *>(line.utf16())) /
                                      qsizetype(sizeof(char16_t));
                refused.push_back(bad);
                const size_t skip =
                    line[bad].isHighSurrogate() && bad + 1 < end && line[bad + 1].isLowSurrogate()
                        ? 2
                        : 1;
                in += skip * sizeof(char16_t);
                inLeft -= skip * sizeof(char16_t);
            }
            if (end < line.size()) { // a user-defined character
                ToUserDefined(line[end].unicode(), o);
                o += 2;
                outLeft -= 2;
                ++end;
            }
            unit = end;
        }
        // One entry for each cell, with its characters.
        for (size_t k = 0; k < refused.size();) {
            const auto columnOf = [&](qsizetype unit) {
                return int(std::upper_bound(starts.begin(), starts.end(), unit) - starts.begin() -
                           1);
            };
            const int column = columnOf(refused[k]);
            QStringList characters;
            for (; k < refused.size() && columnOf(refused[k]) == column; ++k)
                if (characters.size() < Listed)
                    characters.append(Describe(line, refused[k]));
            characters.removeDuplicates();
            if (++unwritable > Listed)
                continue;
            const QString place =
                Place(int(std::min<qint64>(qint64(r) + 1 + options.firstRow, INT_MAX)), column);
            const QString label =
                options.labelColumn >= 0 && size_t(options.labelColumn) < row.size()
                    ? Visible(CellText(row[size_t(options.labelColumn)]))
                    : QString();
            const QString shown = characters.join(classbook::translate("classbook", ", "));
            listed.append(
                label.isEmpty()
                    ? classbook::translate("classbook", "%1: %2").arg(place, shown)
                    : classbook::translate("classbook", "%1 (%3): %2").arg(place, shown, label));
        }
        bytes.resize(o - bytes.constData());
    }
    if (unwritable > 0) {
        QString list = listed.join(classbook::translate("classbook", "; "));
        if (unwritable > Listed)
            list +=
                classbook::translate("classbook", "; and %1 more cells").arg(unwritable - Listed);
        *error = Where(name) +
                 classbook::translate("classbook",
                                      "%1 cannot hold these characters, so nothing was written: %2")
                     .arg(CsvEncodingName(options.encoding), list);
        if (big5)
            *error += classbook::translate(
                "classbook", ". Export in UTF-8 instead, which holds every character");
        return false;
    }
    *out = std::move(bytes);
    return true;
}

bool WriteCsvFile(const Table &table, const QString &path, QString *error,
                  const CsvWriteOptions &options)
{
    QByteArray bytes;
    if (!WriteCsv(table, path, &bytes, error, options))
        return false;
    // Without commit() the new file goes with the object, and the target stays as it was.
    AtomicFile file(path);
    if (!file.open() || file.device()->write(bytes) != bytes.size() || !file.commit()) {
        const QString why =
            file.errorString().isEmpty() ? file.device()->errorString() : file.errorString();
        *error = Where(path) +
                 classbook::translate("classbook", "the file cannot be written: %1").arg(why);
        return false;
    }
    return true;
}

} // namespace classbook
