// SPDX-License-Identifier: MIT
// A large sheet is read by several threads, since reading its rows is most of the time a
// class's import takes (about 450 instructions a byte for QXmlStreamReader); the result, message
// included, is the one a single reading gives, or the sheet is read again in one go.

#include "classbook/xlsxread.h"

#include <QByteArrayView>
#include <QVarLengthArray>
#include <memory>
#include <system_error>
#include <thread>

namespace classbook::xlsx {

namespace {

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

} // namespace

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

} // namespace classbook::xlsx
