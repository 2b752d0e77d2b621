// SPDX-License-Identifier: MIT
// A large sheet is read by several threads, since reading its rows is most of the time a
// class's import takes (about 450 instructions a byte for QXmlStreamReader); the result, message
// included, is the one a single reading gives, or the sheet is read again in one go.

#include "classbook/xlsxread.h"

#include <QByteArrayView>
#include <QVarLengthArray>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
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

// A large sheet is read by several threads while it is inflated, each stretch of whole rows by an
// XML reader of its own, so that neither the inflated part nor its rows are ever held whole. This
// thread inflates the part a window at a time (through the same device, so the same limits
// hold), cuts it before a <row element that names its number once a stretch is long enough, and
// hands the rows of each stretch, once read, to the sink in order; a few stretches wait at most.
// Each stretch is wrapped in the sheet's own root element, so that the namespaces it declares
// hold. The rest of the document is read too, with the rows taken out, so that it is as
// well-formed as a single reading would require. Anything out of the ordinary (a comment, CDATA or
// a processing instruction among the rows, a row whose number must be counted across a cut, any
// problem at all) gives false, and the sheet is read again in one go, which then gives the exact
// message; the rows already handed over are passed over then, being the ones it reads first.
bool XlsxReader::readSheetInParts(const QString &part)
{
    constexpr qint64 SmallestSheet = qint64(1) << 20;
    constexpr qsizetype Stretch = qsizetype(256) << 10;      // rows a thread reads at a time
    constexpr qsizetype LongestStretch = qsizetype(8) << 20; // rows without a number to cut at
    constexpr qsizetype FrameLimit = qsizetype(4) << 20;     // the document around the rows
    constexpr int MostThreads = 8;
    const ZipEntry entry = m_entries.value(PartKey(part));
    if (m_threads < 2 || qint64(entry.size) < SmallestSheet)
        return false;

    // A stretch of rows and what its reading made of it.
    struct Piece
    {
        QByteArray xml;
        std::vector<std::pair<int, Row>> rows;
        SheetState state;
        qint64 cells = 0;
        bool good = false;
        bool done = false;
    };
    std::mutex mutex;
    std::condition_variable work, ready;
    std::deque<Piece *> jobs;                 // waiting for a thread
    std::deque<std::unique_ptr<Piece>> order; // handed out, not yet delivered, in order
    bool quit = false;
    QByteArray open; // the root element and <sheetData>, around each stretch
    const QByteArray close = "</sheetData></worksheet>";

    const auto readPiece = [&](Piece *piece) {
        XlsxReader reader(
            m_fileName, 1,
            [piece](int number, Row &&row) { piece->rows.emplace_back(number, std::move(row)); },
            m_spelling);
        reader.m_shared = m_shared;
        reader.m_place = m_place;
        PiecesDevice device({open, piece->xml, close});
        QXmlStreamReader x(&device);
        bool good = true;
        while (good && !x.atEnd()) {
            const QXmlStreamReader::TokenType token = x.readNext();
            good = token != QXmlStreamReader::DTD && token != QXmlStreamReader::Invalid &&
                   reader.sheetStep(x, &piece->state);
        }
        piece->good = good && !x.hasError();
        piece->cells = reader.m_cells;
        piece->xml = QByteArray();
    };
    const auto worker = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return quit || !jobs.empty(); });
            if (jobs.empty())
                return;
            Piece *piece = jobs.front();
            jobs.pop_front();
            lock.unlock();
            readPiece(piece);
            lock.lock();
            piece->done = true;
            ready.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < std::min(m_threads, MostThreads); ++k) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error &) {
            break;
        }
    }
    const auto stop = [&] {
        {
            const std::lock_guard lock(mutex);
            quit = true;
            jobs.clear();
        }
        work.notify_all();
        for (std::thread &thread : threads)
            thread.join();
        threads.clear();
    };
    const int readers = int(threads.size());
    if (readers < 2) {
        stop();
        return false;
    }

    const qint64 budget = m_budget;
    qint64 delivered = 0; // rows handed to the sink
    bool ok = false;
    {
        PartDevice device(m_zip, entry, &m_budget);
        QByteArray pending; // inflated, not yet cut
        const auto more = [&] {
            char buffer[1 << 16];
            const qint64 n = device.atEnd() ? -1 : device.read(buffer, sizeof buffer);
            if (n > 0)
                pending.append(buffer, qsizetype(n));
            return n > 0;
        };
        const auto tagEnd = [&](qsizetype at) {
            const qsizetype end = pending.indexOf('>', at);
            return end < 0 ? end : end + 1;
        };
        const auto isTag = [&](qsizetype at, QByteArrayView name) {
            if (at < 0 || at + name.size() >= pending.size())
                return false;
            const char next = pending[at + name.size()];
            return next == ' ' || next == '>' || next == '\t' || next == '\n' || next == '\r';
        };

        // The document up to the rows, held for the check of the whole at the end.
        QByteArray head;
        ok = device.start();
        for (;;) {
            const qsizetype at = pending.indexOf("<sheetData");
            if (at >= 0 && pending.indexOf('>', at) >= 0)
                break;
            if (!ok || pending.size() > FrameLimit || !more()) {
                ok = false;
                break;
            }
        }
        if (ok) {
            const qsizetype rootAt = pending.indexOf("<worksheet");
            const qsizetype rootEnd = isTag(rootAt, "<worksheet") ? tagEnd(rootAt) : -1;
            const qsizetype dataAt = rootEnd < 0 ? -1 : pending.indexOf("<sheetData", rootEnd);
            const qsizetype body = isTag(dataAt, "<sheetData") ? tagEnd(dataAt) : -1;
            ok = body > 0 && pending[body - 2] != '/';
            if (ok) {
                open = pending.mid(rootAt, rootEnd - rootAt) + "<sheetData>";
                head = pending.left(body);
                pending.remove(0, body);
            }
        }

        // Where the next stretch ends: before a row that names its number, at least a stretch
        // on, and before `limit`; -1 when the rows inflated so far hold none.
        const auto cut = [&](qsizetype limit) {
            qsizetype at = Stretch;
            for (;;) {
                at = pending.indexOf("<row", at);
                if (at < 0 || at >= limit || at + 4 >= pending.size())
                    return qsizetype(-1);
                if (!isTag(at, "<row")) {
                    at += 4;
                    continue;
                }
                const qsizetype end = tagEnd(at);
                if (end < 0)
                    return qsizetype(-1);
                if (QByteArrayView(pending.constData() + at, end - at).contains(" r=\""))
                    return at;
                at = end;
            }
        };
        // The next stretch, or false when the rows have ended (or cannot be cut); then `tail`
        // holds the document after them.
        QByteArray tail;
        qsizetype rowsEnd = -1, searched = 0;
        bool ended = false;
        const auto next = [&](QByteArray *xml) {
            for (;;) {
                if (rowsEnd < 0) {
                    rowsEnd =
                        pending.indexOf("</sheetData>", std::max<qsizetype>(0, searched - 11));
                    searched = pending.size();
                }
                const qsizetype at = cut(rowsEnd < 0 ? pending.size() : rowsEnd);
                if (at > 0) {
                    *xml = pending.left(at);
                    pending.remove(0, at);
                    searched -= at;
                    if (rowsEnd >= 0)
                        rowsEnd -= at;
                    return true;
                }
                if (rowsEnd >= 0) {
                    *xml = pending.left(rowsEnd);
                    tail = pending.mid(rowsEnd);
                    pending.clear();
                    rowsEnd = -1;
                    ended = true;
                    return !xml->trimmed().isEmpty();
                }
                if (pending.size() > LongestStretch || !more()) {
                    ok = false;
                    return false;
                }
            }
        };

        // Stretches out to the threads and their rows in, a few waiting at most.
        const size_t mostWaiting = 2 * threads.size();
        int lastRow = 0;
        qint64 cells = 0;
        bool first = true;
        std::unique_lock lock(mutex);
        while (ok) {
            if (!order.empty() && order.front()->done) {
                std::unique_ptr<Piece> piece = std::move(order.front());
                order.pop_front();
                lock.unlock();
                cells += piece->cells;
                ok = piece->good && piece->state.firstRow > 0 &&
                     (first || piece->state.firstRow > lastRow) && cells <= XlsxCellLimit;
                first = false;
                lastRow = piece->state.lastRow;
                for (auto &[number, row] : piece->rows) {
                    if (!ok)
                        break;
                    m_sink(number, std::move(row));
                    ++delivered;
                }
                piece.reset();
                lock.lock();
            } else if (!ended && order.size() < mostWaiting) {
                lock.unlock();
                auto piece = std::make_unique<Piece>();
                const bool got = next(&piece->xml);
                if (got && (piece->xml.contains("<!") || piece->xml.contains("<?")))
                    ok = false;
                lock.lock();
                if (got && ok) {
                    jobs.push_back(piece.get());
                    order.push_back(std::move(piece));
                    work.notify_one();
                }
            } else if (order.empty()) {
                break; // every stretch delivered
            } else {
                ready.wait(lock, [&] { return order.front()->done; });
            }
        }
        lock.unlock();
        stop();
        order.clear();

        // The document after the rows, to its end, and the whole without its rows.
        while (ok && !device.atEnd()) {
            ok = more() || device.atEnd();
            tail += pending;
            pending.clear();
            ok = ok && tail.size() <= FrameLimit;
        }
        ok = ok && device.stop() == Stop::None && device.finish() && !tail.contains("<sheetData");
        if (ok) {
            XlsxReader frame(m_fileName, 1, [](int, Row &&) {});
            PiecesDevice document({head, tail});
            QXmlStreamReader x(&document);
            SheetState state;
            while (ok && !x.atEnd()) {
                const QXmlStreamReader::TokenType token = x.readNext();
                ok = token != QXmlStreamReader::DTD && token != QXmlStreamReader::Invalid &&
                     (token != QXmlStreamReader::StartDocument || x.documentEncoding().isEmpty() ||
                      x.documentEncoding().compare(u"UTF-8", Qt::CaseInsensitive) == 0) &&
                     frame.sheetStep(x, &state);
            }
            ok = ok && !x.hasError() && state.lastRow == 0;
        }
    }
    if (!ok) {
        m_skip = delivered;
        m_cells = 0;
        m_budget = budget;
        return false;
    }
    m_readers = readers;
    return true;
}

} // namespace classbook::xlsx
