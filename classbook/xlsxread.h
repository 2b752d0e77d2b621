// SPDX-License-Identifier: MIT
#pragma once

// The XLSX reader's own class, shared by the reading of one sheet on one thread (xlsxread.cpp)
// and in stretches on several (xlsxparallel.cpp). The sheet's rows go to a RowSink as they are
// read, in order, each row that holds a value once; the reader keeps none of them.

#include "classbook/messages.h"
#include "classbook/xlsxzip.h"

#include <QHash>
#include <QXmlStreamReader>
#include <functional>
#include <vector>

namespace classbook::xlsx {

// Part names are case-insensitive; some zip tools write backslashes.
QString PartKey(const QString &name);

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

// A row of the sheet, its number from 1, with its cells to the last one that holds a value. Rows
// handed over before the reading fails go with it: the sheet is read whole or not at all.
using RowSink = std::function<void(int number, Row &&row)>;

class XlsxReader
{
public:
    // `spelling`: a Number cell keeps the file's spelling of it as its text, and a Formula cell
    // with a saved value its formula; without, their texts are empty, one string a cell fewer
    // where only the value counts.
    XlsxReader(const QString &fileName, int threads, RowSink sink, bool spelling = true)
        : m_fileName(fileName), m_place(fileName), m_threads(threads), m_sink(std::move(sink)),
          m_spelling(spelling)
    {
    }
    ~XlsxReader()
    {
        if (m_zip)
            Minizip().unzClose(m_zip);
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
                    classbook::translate("classbook", "is not an XLSX file or is damaged"));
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
    void deliver(int number, Row &&row);

    QString m_fileName;
    QString m_place; // the file, then the part or the sheet being read, for messages
    QString m_error;
    unzFile m_zip = nullptr;
    QHash<QString, ZipEntry> m_entries; // by PartKey
    qint64 m_budget = XlsxTotalLimit;
    std::vector<QString> m_strings;
    const std::vector<QString> *m_shared = &m_strings; // a stretch's reader reads its parent's
    Row m_current;                                     // the row being read
    qint64 m_cells = 0;
    bool m_inText = false; // reading the text of a cell or string, for a too-long message
    int m_row = -1;        // where the sheet's reading is, for messages: row from 1
    int m_column = -1;     // column from 0
    int m_lastColumn = -1;
    int m_threads = 1;
    int m_readers = 1;
    RowSink m_sink;
    bool m_spelling = true;
    qint64 m_skip = 0; // rows already handed over, passed over when the sheet is read again
};

} // namespace classbook::xlsx
