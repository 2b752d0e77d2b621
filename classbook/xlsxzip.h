// SPDX-License-Identifier: MIT
#pragma once

// The zip under the XLSX reader (xlsxread.cpp, xlsxparallel.cpp): the entries minizip lists,
// and each part inflated as a bounded device for QXmlStreamReader. minizip reads the package
// through the callbacks of XlsxZipFunctions (xlsxzip.cpp).

#include "classbook/lazylibs.h"
#include "classbook/xlsxio.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace classbook::xlsx {

// The longest run of bytes the XML reader may have to hold as one token (a text, a tag, a
// comment). A cell's text at its limit takes well under this, even written as character
// references.
constexpr qint64 TokenLimit = qint64(1) << 20;

// A workbook has a few dozen files; the list is kept in memory.
constexpr int ZipEntryLimit = 100000;

// A file in the zip, found once when the reader lists them.
struct ZipEntry
{
    unz64_file_pos position;
    ZPOS64_T size;   // what the entry says it inflates to
    ZPOS64_T packed; // what it says it takes in the zip, at most the whole file
    bool encrypted;
};

// Whether a part of `size` bytes packed into `packed` passes the bound on the ratio.
inline bool PastRatio(qint64 size, ZPOS64_T packed)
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
            Minizip().unzCloseCurrentFile(m_zip);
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
        m_current = !m_entry.encrypted &&
                    Minizip().unzGoToFilePos64(m_zip, &m_entry.position) == UNZ_OK &&
                    Minizip().unzOpenCurrentFile(m_zip) == UNZ_OK;
        return m_current && open(ReadOnly | Unbuffered);
    }

    // Closes the part after its last byte; false if it is damaged: a wrong checksum, or fewer
    // bytes than its entry says.
    bool finish()
    {
        m_current = false;
        return Minizip().unzCloseCurrentFile(m_zip) == UNZ_OK && ZPOS64_T(m_count) == m_entry.size;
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
            const int n = Minizip().unzReadCurrentFile(
                m_zip, data + got, unsigned(std::min<qint64>(maxSize - got, 1 << 20)));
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

} // namespace classbook::xlsx
