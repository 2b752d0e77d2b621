// SPDX-License-Identifier: MIT
#include "classbook/csvio.h"
#include "classbook/messages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace classbook;
using namespace Qt::StringLiterals;

// Runs CSV text through ReadCsv, CsvRowReader and WriteCsv and compares tables, detected encoding
// and separator, output bytes and error messages with expected ones. A function ending in _data
// fills named columns, and the test of the same name fetches them and runs once per data row.
// TableOf turns a Grid into a Table for the writers, and Cells turns what the readers made back
// into a Grid for comparing. The language is global state: initTestCase sets English before any
// message is compared, and a test that needs Chinese sets English again before its first check.
// Tests on real files share one temporary folder. The declarations below make the types known to
// Qt's metatype system, through which test columns are stored.
Q_DECLARE_METATYPE(classbook::CsvEncoding)
Q_DECLARE_METATYPE(classbook::CsvSeparator)
Q_DECLARE_METATYPE(classbook::Table)

namespace {

// A table as its cells' texts, "" for an empty cell. Reading makes only text and empty cells,
// and a text cell is never empty; any other cell shows up as a mismatch.
using Grid = QList<QStringList>;

// Row lengths are kept, so a row without cells gives {} and a row with one empty cell gives {""};
// several tests depend on telling these apart.
Grid Cells(const Table &table)
{
    Grid grid;
    for (const Row &row : table.rows) {
        QStringList texts;
        for (const Cell &cell : row) {
            // The kind is checked along with the text: a text cell holding "" or a number cell
            // becomes "<kind N>", which matches no expected text. Comparing texts alone would let
            // both pass.
            const bool right = cell.kind == Cell::Kind::Text ? !cell.text.isEmpty()
                                                             : cell.kind == Cell::Kind::Empty;
            texts << (right ? cell.text : QStringLiteral("<kind %1>").arg(int(cell.kind)));
        }
        grid << texts;
    }
    return grid;
}

// The reverse of Cells for text and empty cells: "" becomes a default cell, anything else a text
// cell. It makes no number cells, so a test that needs one puts it into the finished table, as
// write_data does.
Table TableOf(const Grid &grid)
{
    Table table;
    for (const QStringList &texts : grid) {
        Row row;
        for (const QString &text : texts)
            row.push_back(text.isEmpty() ? Cell{} : Cell::MakeText(text));
        table.rows.push_back(row);
    }
    return table;
}

// With its byte order mark.
QByteArray Utf16(const QString &text, bool littleEndian)
{
    // The mark is U+FEFF in the chosen byte order, so its low byte 0xFF comes first for little
    // endian.
    QByteArray bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    // Goes by UTF-16 code units, not characters: one beyond U+FFFF, such as 𠀋, goes out as two
    // surrogates, each in the chosen byte order.
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        bytes += littleEndian ? lo : hi;
        bytes += littleEndian ? hi : lo;
    }
    return bytes;
}

// Cells a writer has to quote, Chinese text, empty and short rows, texts a spreadsheet would
// run as formulas, user-defined characters.
Grid Sample()
{
    // The rows {} and {""} differ in the file only because the writer quotes a lone empty cell.
    // The last row has to hold text, since reading drops empty lines at the end and a round trip
    // would then come back shorter. Each character here must also exist in code page 950 or its
    // user-defined areas, because roundTrip writes this table as Big5 too.
    return {
        {"座號", "姓名", "備註"},
        {"1", "王小明", "有,逗號"},
        {"2", "陳怡君", "說\"好\""},
        {"3", " 前有空白", "後有空白 "},
        {"4", "兩\r\n行", "一\n行\r再"},
        {},
        {""},
        {"5", "", "分;號\t定位"},
        {"6"},
        {"\"開頭引號", "碁"},
        {"7", "=1+1", "@SUM(1+1)", "-x"},
        {"8", u"林\uE000"_s, u"\uF6B0"_s},
    };
}

// Without trailing empty cells and rows: how a spreadsheet's own file compares with ours.
Grid Trimmed(Grid grid)
{
    // Rows are cut before the grid, since a row of empty cells has to become {} before the second
    // loop can see it as empty: {{"a"}, {""}} turns into {{"a"}, {}} and then {{"a"}}. Empty rows
    // between filled ones stay, so row positions still count.
    for (QStringList &row : grid)
        while (!row.isEmpty() && row.back().isEmpty())
            row.removeLast();
    while (!grid.isEmpty() && grid.back().isEmpty())
        grid.removeLast();
    return grid;
}

} // namespace

// Qt Test finds the private slots by name and calls initTestCase once before the others. A test
// and its _data function are tied together by name alone, so renaming one without the other leaves
// the test without its rows.
class TstCsvio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void read_data();
    void read();
    void bad_data();
    void bad();
    void pieceBoundaries_data();
    void pieceBoundaries();
    void rowReader_data();
    void rowReader();
    void rowReaderRefusals();
    void limits_data();
    void limits();
    void fileErrors_data();
    void fileErrors();
    void chineseMessage();
    void userDefinedNote_data();
    void userDefinedNote();
    void write_data();
    void write();
    void writeErrors_data();
    void writeErrors();
    void roundTrip_data();
    void roundTrip();
    void writeFile();
    void failedWriteLeavesTarget();
    void spreadsheetReadsOutput();

private:
    // Shared by the tests that use files and removed with the object. Each test keeps to its own
    // names in it; writeFile and failedWriteLeavesTarget use subfolders of their own because they
    // compare the folder's whole file list.
    QTemporaryDir m_dir;
};

void TstCsvio::initTestCase()
{
    SetLanguage(Language::English);
    // A failed check here keeps the other tests from running, so they can build paths in m_dir
    // without checking it again.
    QVERIFY(m_dir.isValid());
}

void TstCsvio::read_data()
{
    // rowReader_data calls this function as well, so a row added here is also run through
    // CsvRowReader if it is UTF-8 with commas. The column names must match those that read and
    // rowReader fetch.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<CsvEncoding>("encoding");
    QTest::addColumn<CsvSeparator>("separator");
    QTest::addColumn<Grid>("cells");
    const auto U8 = CsvEncoding::Utf8;
    const auto Comma = CsvSeparator::Comma;
    const auto Semicolon = CsvSeparator::Semicolon;

    QTest::newRow("utf-8 without BOM") << QByteArray("座號,姓名\n1,王小明\n") << U8 << Comma
                                       << Grid{{"座號", "姓名"}, {"1", "王小明"}};
    // The mark has to show up in the encoding and not in the first cell, which would otherwise be
    // U+FEFF followed by 座號.
    QTest::newRow("utf-8 with BOM")
        << QByteArray("\xEF\xBB\xBF座號,姓名\r\n1,王小明\r\n") << CsvEncoding::Utf8Bom << Comma
        << Grid{{"座號", "姓名"}, {"1", "王小明"}};
    // The second byte of a Big5 character can equal an ASCII letter: 小 is a4 70, and 70 alone is
    // "p". Decoding has to take bytes in pairs before it looks for separators. fromHex skips the
    // blanks, which just set cells and line ends apart.
    QTest::newRow("big5 names, trail bytes in the ASCII range")
        << QByteArray::fromHex("ae79b8b9 2c a96da657 0d0a 31 2c a4fda470a9fa 0d0a"
                               "32 2c b3afa9c9a767 0d0a")
        << CsvEncoding::Big5 << Comma << Grid{{"座號", "姓名"}, {"1", "王小明"}, {"2", "陳怡君"}};
    // Code page 950's user-defined areas, one row for the start or end of each, and a standard
    // character beside them.
    QTest::newRow("big5 user-defined characters")
        << QByteArray::fromHex("fa40 2c fefe 2c 8e40 2c a0fe 2c 8140 2c 8dfe 2c c6a1 2c a4fd")
        << CsvEncoding::Big5 << Comma
        << Grid{{u"\uE000"_s, u"\uE310"_s, u"\uE311"_s, u"\uEEB7"_s, u"\uEEB8"_s, u"\uF6B0"_s,
                 u"\uF6B1"_s, "王"}};
    QTest::newRow("big5 windows extensions")
        << QByteArray::fromHex("f9d6 2c a3e1") << CsvEncoding::Big5 << Comma << Grid{{"碁", "€"}};
    // 𠀋 lies beyond U+FFFF, so it takes two code units and both have to arrive in the same cell.
    QTest::newRow("utf-16le unicode text with tabs")
        << Utf16(u"座號\t姓名\r\n1\t王小明\r\n2\t林𠀋\r\n"_s, true) << CsvEncoding::Utf16LE
        << CsvSeparator::Tab << Grid{{"座號", "姓名"}, {"1", "王小明"}, {"2", "林𠀋"}};
    QTest::newRow("utf-16be") << Utf16(u"a,陳怡君\n"_s, false) << CsvEncoding::Utf16BE << Comma
                              << Grid{{"a", "陳怡君"}};
    // One mark is taken off and the next stays in the cell. The literal is split before "a"
    // because a hex escape takes in as many hex digits as follow, so \xBFa would be one escape;
    // other literals in these tests are split for the same reason.
    QTest::newRow("a second BOM is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                        "a")
                                          << CsvEncoding::Utf8Bom << Comma << Grid{{u"\uFEFFa"_s}};

    QTest::newRow("semicolon") << QByteArray("a;b;c\r\n1;2;3") << U8 << Semicolon
                               << Grid{{"a", "b", "c"}, {"1", "2", "3"}};
    QTest::newRow("tab") << QByteArray("a\tb\n1\t2") << U8 << CsvSeparator::Tab
                         << Grid{{"a", "b"}, {"1", "2"}};
    // The first record has two semicolons and one comma, so the semicolon separates and "c,d"
    // stays one cell.
    QTest::newRow("most frequent wins") << QByteArray("a;b;c,d\n1;2;3,4") << U8 << Semicolon
                                        << Grid{{"a", "b", "c,d"}, {"1", "2", "3,4"}};
    QTest::newRow("a tie goes to the comma")
        << QByteArray("a,b;c\n") << U8 << Comma << Grid{{"a", "b;c"}};
    // Outside quotes there is one comma and no semicolon. Counting the two semicolons inside the
    // quotes would choose the wrong separator.
    QTest::newRow("separators in quotes do not count")
        << QByteArray("\"a;b;c\",d\n") << U8 << Comma << Grid{{"a;b;c", "d"}};
    // The three semicolons of the second record do not outvote the single comma of the first, so
    // "1;2;3;4" is one cell.
    QTest::newRow("only the first record counts")
        << QByteArray("a,b\n1;2;3;4\n") << U8 << Comma << Grid{{"a", "b"}, {"1;2;3;4"}};
    // Empty lines do not settle the separator, yet they stay as rows, so "a" is still in row 3.
    QTest::newRow("first record after empty lines")
        << QByteArray("\n\na;b\n") << U8 << Semicolon << Grid{{}, {}, {"a", "b"}};
    QTest::newRow("no separator means comma")
        << QByteArray("王小明\n陳怡君") << U8 << Comma << Grid{{"王小明"}, {"陳怡君"}};

    QTest::newRow("embedded separator")
        << QByteArray("\"a,b\",c") << U8 << Comma << Grid{{"a,b", "c"}};
    // Of the three quotes before the comma, the first two stand for one quote in the text and the
    // third closes the cell.
    QTest::newRow("doubled quotes")
        << QByteArray("\"say \"\"hi\"\"\",x") << U8 << Comma << Grid{{"say \"hi\"", "x"}};
    QTest::newRow("embedded CRLF, one row")
        << QByteArray("\"line 1\r\nline 2\",x\r\nnext,y") << U8 << Comma
        << Grid{{"line 1\r\nline 2", "x"}, {"next", "y"}};
    QTest::newRow("embedded LF") << QByteArray("\"1\n2\",x\n") << U8 << Comma
                                 << Grid{{"1\n2", "x"}};
    QTest::newRow("empty quoted fields")
        << QByteArray("\"\",x,\"\"") << U8 << Comma << Grid{{"", "x", ""}};
    // Quotes make the difference between one empty cell and an empty line, which is a row without
    // cells. The writer depends on this for a row with a single empty cell.
    QTest::newRow("a lone empty quoted field keeps its cell")
        << QByteArray("\"\"\na") << U8 << Comma << Grid{{""}, {"a"}};
    // A quote opens a quoted cell only as the cell's first character. In ab"c,d" the comma
    // therefore still separates, and both quotes are text.
    QTest::newRow("quote inside an unquoted field is literal")
        << QByteArray("ab\"c,d\"\n5\" tall,x") << U8 << Comma
        << Grid{{"ab\"c", "d\""}, {"5\" tall", "x"}};
    QTest::newRow("text after a closing quote joins the field")
        << QByteArray("\"ab\"cd,e") << U8 << Comma << Grid{{"abcd", "e"}};
    QTest::newRow("blanks are kept")
        << QByteArray(" a , b ") << U8 << Comma << Grid{{" a ", " b "}};

    QTest::newRow("CR alone ends records")
        << QByteArray("a\rb\r") << U8 << Comma << Grid{{"a"}, {"b"}};
    QTest::newRow("mixed line ends")
        << QByteArray("a\r\nb\nc\rd") << U8 << Comma << Grid{{"a"}, {"b"}, {"c"}, {"d"}};
    // The first line end closes the record "a"; the LF, CR LF and CR after it make three empty
    // lines, none of which becomes a row.
    QTest::newRow("trailing empty lines are dropped")
        << QByteArray("a\n\n\r\n\r") << U8 << Comma << Grid{{"a"}};
    QTest::newRow("an empty line inside is an empty row")
        << QByteArray("a\n\nb") << U8 << Comma << Grid{{"a"}, {}, {"b"}};
    // The last line holds a comma and so has two empty cells. It is not an empty line and is kept,
    // though it is at the end.
    QTest::newRow("rows keep their own length")
        << QByteArray("a,b,c\n1\n,\n") << U8 << Comma << Grid{{"a", "b", "c"}, {"1"}, {"", ""}};
    // Empty input is no error: it gives no rows and falls back to UTF-8 and the comma.
    QTest::newRow("empty file") << QByteArray() << U8 << Comma << Grid{};
    // Only the byte order mark at the very start of the file is skipped.
    QTest::newRow("U+FEFF starting an unquoted cell") << QByteArray("a,\xEF\xBB\xBF"
                                                                    "b\n")
                                                      << U8 << Comma << Grid{{"a", u"\uFEFFb"_s}};
    QTest::newRow("U+FEFF starting a quoted cell") << QByteArray("a,\"\xEF\xBB\xBF"
                                                                 "b\"\n")
                                                   << U8 << Comma << Grid{{"a", u"\uFEFFb"_s}};
    QTest::newRow("U+FEFF alone in a cell, after the BOM")
        << QByteArray("\xEF\xBB\xBF"
                      "a\n\xEF\xBB\xBF,b\n")
        << CsvEncoding::Utf8Bom << Comma << Grid{{"a"}, {u"\uFEFF"_s, "b"}};
    // Undoes the ' that the writer puts before such texts, so a table survives writing and
    // reading. The last cell shows that it also works inside quotes.
    QTest::newRow("the ' before a text a spreadsheet could run is taken off")
        << QByteArray("'=SUM(1+1),'+cmd|' /C calc'!A0,'@x,'-x,\"'\tx\"\n") << U8 << Comma
        << Grid{{"=SUM(1+1)", "+cmd|' /C calc'!A0", "@x", "-x", "\tx"}};
    // '-5 keeps its ' because -5 is a number, and the writer adds none before numbers. Taking it
    // off would change what the cell says.
    QTest::newRow("any other ' is text")
        << QByteArray("'-5,'abc,',''x\n") << U8 << Comma << Grid{{"'-5", "'abc", "'", "''x"}};
    QTest::newRow("a second BOM is text, utf-16")
        << Utf16(u"\uFEFF,b"_s, true) << CsvEncoding::Utf16LE << Comma << Grid{{u"\uFEFF"_s, "b"}};
    QTest::newRow("U+FEFF alone in a utf-16 cell")
        << Utf16(u"a,\uFEFF\n\uFEFF"_s, true) << CsvEncoding::Utf16LE << Comma
        << Grid{{"a", u"\uFEFF"_s}, {u"\uFEFF"_s}};
}

void TstCsvio::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(CsvEncoding, encoding);
    QFETCH(CsvSeparator, separator);
    QFETCH(Grid, cells);
    CsvContent content;
    QString error;
    // The bytes come from memory; "t.csv" is just the name that error messages begin with.
    QVERIFY2(ReadCsv(bytes, "t.csv", &content, &error), qPrintable(error));
    QCOMPARE(Cells(content.table), cells);
    QCOMPARE(content.encoding, encoding);
    QCOMPARE(content.separator, separator);
}

void TstCsvio::bad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // The missing quote is noticed at the end of the input, but the message gives the cell where
    // the quote opened, which is where the user has to look.
    QTest::newRow("unterminated quote, where it began")
        << QByteArray("a,b\n1,\"open\nstill open,\n")
        << "t.csv: row 2, column B: the quoted "
           "cell that starts here has no closing "
           "quote";
    QTest::newRow("neither utf-8 nor big5") << QByteArray("a,b\n1,x\xFF")
                                            << "t.csv: row 2, column B: the text is neither UTF-8 "
                                               "nor Big5 (byte 0xFF); save the file as CSV in "
                                               "UTF-8 and try again";
    // a4 starts a two-byte character and the input ends before its second byte. The complete
    // characters in row 1 are good Big5, so the position has to be that of the cut one.
    QTest::newRow("big5 cut off in a character")
        << QByteArray::fromHex("a4fda470a9fa 0a 31 2c a4")
        << "t.csv: row 2, column B: the text is neither UTF-8 nor Big5 (byte 0xA4); save the file "
           "as CSV in UTF-8 and try again";
    // a4 fd is 王 in Big5, but the mark has settled the encoding as UTF-8, so there is no falling
    // back to Big5 and the message does not mention it.
    QTest::newRow("not utf-8 after a utf-8 BOM")
        << QByteArray("\xEF\xBB\xBF"
                      "a,\xA4\xFD")
        << "t.csv: row 1, column B: the text is not valid UTF-8 (byte 0xA4); save the file as CSV "
           "in UTF-8 and try again";
    // The units are "a", a tab, D800 and "b". D800 needs a low surrogate after it and gets "b". In
    // little endian its first byte is 00, hence the byte named in the message.
    QTest::newRow("lone surrogate in utf-16")
        << QByteArray::fromHex("fffe 6100 0900 00d8 6200")
        << "t.csv: row 1, column B: the text is not valid UTF-16 (byte 0x00); save the file as CSV "
           "in UTF-8 and try again";
    // 62 is half a code unit. It follows "a" without a separator, so it counts to column A.
    QTest::newRow("odd byte count in utf-16") << QByteArray::fromHex("fffe 6100 62")
                                              << "t.csv: row 1, column A: the text is not valid "
                                                 "UTF-16 (byte 0x62); save the file as CSV in "
                                                 "UTF-8 and try again";
    QTest::newRow("bad byte in utf-8, where it is")
        << QByteArray("座號,姓名,分數\n1,王小明,\xFF\n")
        << "t.csv: row 2, column C: the text is neither UTF-8 nor Big5 (byte 0xFF); save the file "
           "as CSV in UTF-8 and try again";
    // The message spells the character out as \x1b instead of holding it, so showing the error
    // cannot send the control character on to a terminal. The cell has a second one, \x07, but the
    // first is reported.
    QTest::newRow("escape, shown as an escape")
        << QByteArray("a\n1,\"b\x1b]0;x\x07\"\n")
        << "t.csv: row 2, column B: the cell holds the control character \\x1b, which no name or "
           "score has; remove it and try again";
    QTest::newRow("DEL") << QByteArray("a\x7f")
                         << "t.csv: row 1, column A: the cell holds the control character \\x7f, "
                            "which no name or score has; remove it and try again";
    // The byte 80 is read as the character U+0080, so the file passes as Big5 and is refused for
    // the control character, not for its encoding.
    QTest::newRow("C1 control from a big5 file")
        << QByteArray::fromHex("a4fd 2c 80")
        << "t.csv: row 1, column B: the cell holds the control character \\x80, which no name or "
           "score has; remove it and try again";
    // This character makes the text after it display from right to left, so "gnp.exe" would look
    // like "exe.png" while the cell holds something else.
    QTest::newRow("right-to-left override")
        << QByteArray("a,\xE2\x80\xAE"
                      "gnp.exe")
        << "t.csv: row 1, column B: the cell holds the direction control \\u202e, which no name "
           "or score has; remove it and try again";
    QTest::newRow("isolate") << QByteArray("\xE2\x81\xA6"
                                           "a")
                             << "t.csv: row 1, column A: the cell holds the direction control "
                                "\\u2066, which no name or score has; remove it and try again";
    QTest::newRow("50 MB cell") << QByteArray(50'000'000, 'x')
                                << "t.csv: row 1, column A: the cell is longer than 32,767 "
                                   "characters";
    // The input has both faults, too long and never closed. The length is reported, in the quoted
    // form of the message that asks about the missing quote.
    QTest::newRow("long quoted cell")
        << QByteArray("a,\"") + QByteArray(40'000, 'x')
        << "t.csv: row 1, column B: the quoted cell is longer than 32,767 characters; is its "
           "closing quote missing?";
}

void TstCsvio::bad()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    CsvContent content;
    // One row is put in beforehand so that a read which cleared or filled the table before failing
    // would show up as a different size.
    content.table.rows.resize(1);
    QString error;
    QVERIFY(!ReadCsv(bytes, "t.csv", &content, &error));
    QCOMPARE(error, message);
    QCOMPARE(content.table.rows.size(), size_t(1)); // left as it was
}

// Reading decodes 16 KiB at a time: a line end, a quote or a character cut by the end of a piece
// reads as if whole. Each row goes over the boundary at every offset near it: head, then n
// letters x, then tail; "X" in the cells stands for the letters.
void TstCsvio::pieceBoundaries_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<Grid>("cells");
    // With no head, CR is at offset n and LF at n + 1. At n = 16383 CR is the last byte of the
    // first 16,384 and LF the first of the next; taking them for two line ends would add an empty
    // row.
    QTest::newRow("CR LF") << QByteArray() << QByteArray("\r\nb") << Grid{{"X"}, {"b"}};
    QTest::newRow("CR LF, then an empty line")
        << QByteArray() << QByteArray("\r\n\r\nb") << Grid{{"X"}, {}, {"b"}};
    // A quote at the end of a piece may close the cell or be the first half of a doubled quote,
    // which cannot be known before the next piece. The next row is the case where it does close.
    QTest::newRow("doubled quote")
        << QByteArray("\"") << QByteArray("\"\"y\",z") << Grid{{"X\"y", "z"}};
    QTest::newRow("closing quote") << QByteArray("\"") << QByteArray("\",z") << Grid{{"X", "z"}};
    // 王 has three bytes from offset n on, so n = 16382 cuts it after two and n = 16383 after one.
    QTest::newRow("utf-8 character") << QByteArray() << QByteArray("王,z") << Grid{{"X王", "z"}};
    QTest::newRow("U+FEFF in the next piece") << QByteArray()
                                              << QByteArray(",\xEF\xBB\xBF"
                                                            "b")
                                              << Grid{{"X", u"\uFEFFb"_s}};
    // The three bytes of the head move CR to offset n + 3, so here n = 16380 puts the boundary
    // between CR and LF. The range of n in the test has to reach low enough for that.
    QTest::newRow("big5 CR LF") << QByteArray::fromHex("a4fd 2c") << QByteArray("\r\nb")
                                << Grid{{"王", "X"}, {"b"}};
}

void TstCsvio::pieceBoundaries()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    QFETCH(Grid, cells);
    // The range reaches to both sides of 16384, with room for heads of up to three bytes. It stays
    // well below 32,767, so the limit on a cell's length does not get in the way.
    for (int n = 16376; n <= 16390; ++n) {
        Grid expected = cells;
        for (QStringList &row : expected)
            row.replaceInStrings(u"X"_s, QString(n, u'x'));
        CsvContent content;
        QString error;
        QVERIFY2(ReadCsv(head + QByteArray(n, 'x') + tail, "t.csv", &content, &error),
                 qPrintable(error));
        QVERIFY2(Cells(content.table) == expected, qPrintable(QString::number(n)));
    }
}

// The row reader, fed the bytes whole and then one at a time (every character, line end and
// byte order mark cut), hands on the rows a whole read gives, each at its row.
void TstCsvio::rowReader_data()
{
    // The rows are shared with read(), which holds both readers to the same results.
    read_data();
}

void TstCsvio::rowReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(CsvEncoding, encoding);
    QFETCH(CsvSeparator, separator);
    QFETCH(Grid, cells);
    // QSKIP leaves out just the current data row; the others still run.
    if ((encoding != CsvEncoding::Utf8 && encoding != CsvEncoding::Utf8Bom) ||
        separator != CsvSeparator::Comma)
        QSKIP("the row reader reads UTF-8 with commas only");
    // For the empty input the first step is 0. The feeding loop then does not run at all, so it
    // cannot hang, and finish() alone has to give an empty table.
    for (const qsizetype step : {bytes.size(), qsizetype(1)}) {
        Table table;
        // Row numbers start at 1. If they jump, resize fills the gap with empty rows: row 3 after
        // row 1 grows the table to two rows, and the new one lands at index 2. A row handed on for
        // an empty line at the end would make the table too long and fail the comparison.
        CsvRowReader reader("t.csv", kCsvColumns, [&](int row, Row &&r, QString *) {
            table.rows.resize(size_t(row - 1));
            table.rows.push_back(std::move(r));
            return true;
        });
        // The last piece is cut to what is left, because sliced() must not reach past the end.
        for (qsizetype at = 0; at < bytes.size(); at += step)
            QVERIFY2(
                reader.feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at))),
                qPrintable(reader.error()));
        // Needed for the result and not just for errors: a last record without a line end is known
        // to be complete only when the input is over.
        QVERIFY2(reader.finish(), qPrintable(reader.error()));
        QCOMPARE(Cells(table), cells);
    }
}

// What the row reader refuses, named by file, row and column: bytes that are no UTF-8, also
// when a character is cut off at the end, a row wider than it takes, and what its sink refuses.
void TstCsvio::rowReaderRefusals()
{
    // Returns the first error from feed() or finish(), or an empty string if the bytes are
    // accepted. The sink takes rows 1 and 2 and refuses the rest with a text of its own.
    const auto read = [](const QByteArray &bytes, int columns) {
        CsvRowReader reader("t.csv", columns, [](int row, Row &&, QString *error) {
            if (row < 3)
                return true;
            *error = u"row %1 refused"_s.arg(row);
            return false;
        });
        for (const char c : bytes)
            if (!reader.feed(QByteArrayView(&c, 1)))
                return reader.error();
        return reader.finish() ? QString() : reader.error();
    };
    QCOMPARE(read("a,b\n\xFF,c\n", 8),
             u"t.csv: row 2, column A: the text is not valid UTF-8 (byte 0xFF); save the file as "
             "CSV in UTF-8 and try again"_s);
    // e7 8e is a good start of a three-byte character, so nothing is wrong until finish() finds
    // the third byte missing. The message names the character's first byte.
    QCOMPARE(read("a,\xE7\x8E", 8),
             u"t.csv: row 1, column B: the text is not valid UTF-8 (byte 0xE7); save the file as "
             "CSV in UTF-8 and try again"_s);
    QCOMPARE(read("a,b,c\n", 2), u"t.csv: row 1, column C: the row has more than 2 columns"_s);
    // The empty line counts, so "b" is row 3. The sink's text arrives as it is, without the file
    // name in front.
    QCOMPARE(read("a\n\nb\n\nc\n", 8), u"row 3 refused"_s);
}

void TstCsvio::limits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: the file reads
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lastRowColumns");

    QTest::newRow("32,767 characters read") << QByteArray(32767, 'x') << QString() << 1 << 1;
    QTest::newRow("32,768 characters")
        << QByteArray(32768, 'x')
        << "t.csv: row 1, column A: the cell is longer than 32,767 characters" << 0 << 0;
    // 16,383 separators make 16,384 empty cells, the most a row may have.
    QTest::newRow("16,384 columns read") << QByteArray(16383, ',') << QString() << 1 << 16384;
    // Columns are named as in a spreadsheet: XFD is 24 × 676 + 6 × 26 + 4 = 16,384, so the first
    // cell too many is in XFE.
    QTest::newRow("16,385 columns") << QByteArray(16384, ',')
                                    << "t.csv: row 1, column XFE: the row has more than 16,384 "
                                       "columns"
                                    << 0 << 0;
    // 1,048,575 line ends put "a" in the last allowed row, and the empty rows before it count.
    QTest::newRow("1,048,576 rows read")
        << QByteArray(1048575, '\n') + "a" << QString() << 1048576 << 1;
    QTest::newRow("1,048,577 rows") << QByteArray(1048576, '\n') + "a"
                                    << "t.csv: row 1048577: the file has more than 1,048,576 "
                                       "rows"
                                    << 0 << 0;
    // Two million lines are more than the row limit, but no cell follows the empty ones, so they
    // are dropped without an error.
    QTest::newRow("empty lines at the end do not count")
        << QByteArray("a") + QByteArray(2'000'000, '\n') << QString() << 1 << 1;
    // 256 rows of 16,384 cells are exactly 4,194,304, the most a file may have. The first cell of
    // row 257 is one too many, though neither the row limit nor the column limit is reached.
    QByteArray full;
    for (int r = 0; r < 257; ++r)
        full += QByteArray(16383, ',') + '\n';
    QTest::newRow("4,194,305 cells")
        << full << "t.csv: row 257, column A: the file has more than 4,194,304 cells" << 0 << 0;
}

void TstCsvio::limits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(int, rows);
    QFETCH(int, lastRowColumns);
    CsvContent content;
    QString error;
    QCOMPARE(ReadCsv(bytes, "t.csv", &content, &error), message.isEmpty());
    QCOMPARE(error, message);
    // The expected sizes mean something only for a file that reads; the refused ones have 0 as a
    // filler, and back() needs at least one row.
    if (message.isEmpty()) {
        QCOMPARE(content.table.rows.size(), size_t(rows));
        QCOMPARE(content.table.rows.back().size(), size_t(lastRowColumns));
    }
}

void TstCsvio::fileErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("problem");

    const QString big = m_dir.filePath("big.csv");
    QFile file(big);
    // One byte over the limit is enough. resize() sets the length without writing the content.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(kCsvFileSize + 1)); // sparse
    file.close();

    QTest::newRow("missing") << m_dir.filePath("none.csv") << "the file does not exist";
    QTest::newRow("folder") << m_dir.path() << "this is a folder, not a file";
    QTest::newRow("over 64 MiB") << big << "the file is larger than 64 MiB";
    // Reading this device never comes to an end, so the reader has to go by the kind of file and
    // not by how much it gets.
    QTest::newRow("a device") << "/dev/zero"
                              << "this is not an ordinary file";
}

void TstCsvio::fileErrors()
{
    QFETCH(QString, path);
    QFETCH(QString, problem);
    CsvContent content;
    QString error;
    QVERIFY(!ReadCsvFile(path, &content, &error));
    QCOMPARE(error, path + ": " + problem);
}

void TstCsvio::chineseMessage()
{
    SetLanguage(Language::Chinese);
    CsvContent content;
    QString error;
    // The result is kept and checked after English is set again: a failing QVERIFY returns at once
    // and would leave Chinese messages to the tests that follow.
    const bool read = ReadCsv("a,b\n1,\"open", "t.csv", &content, &error);
    SetLanguage(Language::English);
    QVERIFY(!read);
    QCOMPARE(error, u"t.csv：第 2 列 B 欄：從這裡開始的引號儲存格沒有結尾的引號"_s);
}

void TstCsvio::userDefinedNote_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note");
    // The lines are 王, then a lone comma, then two commas and 81 40, which puts the user-defined
    // character in row 3, column C.
    QTest::newRow("one cell") << QByteArray::fromHex("a4fd 0a 2c 0a 2c 2c 8140")
                              << u"t.csv：第 3 列 C 欄：有學校自造字，已保留"_s;
    // Three cells have such characters. The note gives the place of the first and counts the other
    // two.
    QTest::newRow("several cells")
        << QByteArray::fromHex("fa40 2c fefe 0a c6a1")
        << u"t.csv：第 1 列 A 欄：這一格與另外 2 格有學校自造字，已保留"_s;
    QTest::newRow("none") << QByteArray::fromHex("a4fd 2c a470") << QString();
}

// A Big5 file's user-defined characters are read, and the teacher told where they are.
void TstCsvio::userDefinedNote()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    SetLanguage(Language::Chinese);
    CsvContent content;
    QString error;
    const bool read = ReadCsv(bytes, "t.csv", &content, &error);
    SetLanguage(Language::English);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(content.encoding, CsvEncoding::Big5);
    QCOMPARE(content.note, note);
}

void TstCsvio::write_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<CsvEncoding>("encoding");
    QTest::addColumn<CsvSeparator>("separator");
    QTest::addColumn<QByteArray>("bytes");

    Table plain = TableOf({{"a", "b c", " x", "y ", "q\"t"}, {"", "", "l1\nl2", "x;y"}});
    // TableOf makes no numbers, so this one is set afterwards. It carries its own text, and the
    // file must show 82.40 as given, not 82.4 worked out from the value.
    plain.rows[1][0] = Cell::MakeNumber(82.4, "82.40");
    // Blanks at either end, quotes, line ends and separators call for quotes; a blank inside "b c"
    // does not. "x;y" is quoted although the comma separates here, and the empty cell between two
    // separators stays bare.
    QTest::newRow("quoted only where needed, CRLF, BOM")
        << plain << CsvEncoding::Utf8Bom << CsvSeparator::Comma
        << QByteArray("\xEF\xBB\xBF"
                      "a,b c,\" x\",\"y \",\"q\"\"t\"\r\n"
                      "82.40,,\"l1\nl2\",\"x;y\"\r\n");
    QTest::newRow("big5") << TableOf({{"王小明", "陳怡君"}}) << CsvEncoding::Big5
                          << CsvSeparator::Comma
                          << QByteArray::fromHex("a4fda470a9fa 2c b3afa9c9a767 0d0a");
    // Left bare, the line would hold one comma and one tab, and a reader that counts separators
    // could not tell which one was meant. Characters that could be separators are therefore quoted
    // whichever is in use.
    QTest::newRow("tab separated, comma quoted")
        << TableOf({{"a,b", "c"}}) << CsvEncoding::Utf8 << CsvSeparator::Tab
        << QByteArray("\"a,b\"\tc\r\n");
    QTest::newRow("a separator or quote as the last character is quoted")
        << TableOf({{"a,", "b;", "c\"", "d\n"}}) << CsvEncoding::Utf8 << CsvSeparator::Comma
        << QByteArray("\"a,\",\"b;\",\"c\"\"\",\"d\n\"\r\n");
    // Left bare, a lone empty cell would be an empty line and read back as a row without cells.
    QTest::newRow("a lone empty cell is quoted, an empty row is not")
        << TableOf({{""}, {}, {"a"}}) << CsvEncoding::Utf8 << CsvSeparator::Comma
        << QByteArray("\"\"\r\n\r\na\r\n");
    // This file is written without a mark, so a bare cell would make EF BB BF its first bytes and
    // reading would take them off as one. With the quote in front they stay in the cell.
    QTest::newRow("a leading U+FEFF is quoted, not taken for a BOM")
        << TableOf({{u"\uFEFFa"_s}}) << CsvEncoding::Utf8 << CsvSeparator::Comma
        << QByteArray("\"\xEF\xBB\xBF"
                      "a\"\r\n");
    // The last cell, '=x, has a ' of its own and gets a second one: reading takes the ' off '=x,
    // so without it the cell would come back as =x.
    QTest::newRow("a text a spreadsheet could run gets a '")
        << TableOf({{"=HYPERLINK(\"http://x\"&A1,\"click\")", "+cmd|' /C calc'!A0", "@SUM(1+1)",
                     "-x", "\tx", "\rx", "'=x"}})
        << CsvEncoding::Utf8 << CsvSeparator::Comma
        << QByteArray("\"'=HYPERLINK(\"\"http://x\"\"&A1,\"\"click\"\")\",'+cmd|' /C calc'!A0,"
                      "'@SUM(1+1),'-x,\"'\tx\",\"'\rx\",''=x\r\n");
    // A leading + or - gets no ' when the whole text is a number, so scores stay numbers in a
    // spreadsheet. " =x" is quoted for its leading blank, not for the =.
    QTest::newRow("numbers and other texts do not")
        << TableOf({{"-5", "+3.5", "-.5", "1e3", "'x", "a=b", " =x"}}) << CsvEncoding::Utf8
        << CsvSeparator::Comma << QByteArray("-5,+3.5,-.5,1e3,'x,a=b,\" =x\"\r\n");
    // First and last character of each area. A lead byte has 157 second bytes (40 to 7e and a1 to
    // fe), so fa to fe hold 5 × 157 = 785 characters, U+E000 to U+E310, and the area starting at
    // 8e40 goes on at U+E311.
    QTest::newRow("big5 user-defined characters")
        << TableOf({{u"\uE000\uE310"_s, u"\uE311\uEEB7"_s, u"\uEEB8\uF6B0"_s, u"\uF6B1王"_s}})
        << CsvEncoding::Big5 << CsvSeparator::Comma
        << QByteArray::fromHex("fa40fefe 2c 8e40a0fe 2c 81408dfe 2c c6a1a4fd 0d0a");
    // The line end is encoded like the text, two bytes for each character: 0d00 0a00.
    QTest::newRow("utf-16le") << TableOf({{"王"}}) << CsvEncoding::Utf16LE << CsvSeparator::Comma
                              << QByteArray::fromHex("fffe 8b73 0d00 0a00");
}

void TstCsvio::write()
{
    QFETCH(Table, table);
    QFETCH(CsvEncoding, encoding);
    QFETCH(CsvSeparator, separator);
    QFETCH(QByteArray, bytes);
    QByteArray written;
    QString error;
    QVERIFY2(WriteCsv(table, "out.csv", &written, &error, {encoding, separator}),
             qPrintable(error));
    QCOMPARE(written, bytes);
}

void TstCsvio::writeErrors_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<CsvEncoding>("encoding");
    QTest::addColumn<QString>("message");

    // Rows count from the header, so 陳喆 is in row 4. 峯 stands twice in its cell and is named once.
    // The name in brackets belongs to the student of that row, also when the character is in
    // another column.
    QTest::newRow("names outside big5, each student named")
        << TableOf({{"座號", "姓名"}, {"1", "林堃", "峯峯"}, {"2", "王小明"}, {"3", "陳喆"}})
        << CsvEncoding::Big5
        << u"out.csv: Big5 (CP950) cannot hold these characters, so nothing was written: row 2, "
           "column B (林堃): “堃” (U+5803); row 2, column C (林堃): “峯” (U+5CEF); row 4, "
           "column B (陳喆): “喆” (U+5586). Export in UTF-8 instead, which holds every "
           "character"_s;
    // The emoji is reported as one character, U+1F600, not as its two surrogates. A cell with
    // several such characters lists them in order.
    QTest::newRow("hangul and emoji in big5")
        << TableOf({{"好😀", "김민준"}}) << CsvEncoding::Big5
        << u"out.csv: Big5 (CP950) cannot hold these characters, so nothing was written: row 1, "
           "column A (김민준): “😀” (U+1F600); row 1, column B (김민준): “김” (U+AE40), “민” "
           "(U+BBFC), “준” (U+C900). Export in UTF-8 instead, which holds every character"_s;
    // Half a surrogate pair is no character, so the message gives the number alone. It also leaves
    // out the advice to export in UTF-8, which is what was being tried.
    QTest::newRow("lone surrogate in utf-8")
        << TableOf({{QString(QChar(0xD800)), "a"}}) << CsvEncoding::Utf8Bom
        << u"out.csv: UTF-8 with BOM cannot hold these characters, so nothing was written: row 1, "
           "column A (a): U+D800"_s;
}

void TstCsvio::writeErrors()
{
    QFETCH(Table, table);
    QFETCH(CsvEncoding, encoding);
    QFETCH(QString, message);
    QByteArray written = "untouched";
    QString error;
    // The 1 is the index of the column with the names, counted from 0, so column B supplies the
    // text in brackets.
    QVERIFY(!WriteCsv(table, "out.csv", &written, &error, {encoding, CsvSeparator::Comma, 1}));
    QCOMPARE(error, message);
    QCOMPARE(written, QByteArray("untouched"));
}

// Every pair has to be found again from the bytes alone, since ReadCsv is not told how they were
// written. The first record of Sample() has two separators and no other candidate, which makes the
// choice clear.
void TstCsvio::roundTrip_data()
{
    QTest::addColumn<CsvEncoding>("encoding");
    QTest::addColumn<CsvSeparator>("separator");
    QTest::newRow("utf-8 BOM, comma") << CsvEncoding::Utf8Bom << CsvSeparator::Comma;
    QTest::newRow("utf-8 BOM, semicolon") << CsvEncoding::Utf8Bom << CsvSeparator::Semicolon;
    QTest::newRow("utf-8, tab") << CsvEncoding::Utf8 << CsvSeparator::Tab;
    QTest::newRow("big5, comma") << CsvEncoding::Big5 << CsvSeparator::Comma;
    QTest::newRow("big5, tab") << CsvEncoding::Big5 << CsvSeparator::Tab;
    QTest::newRow("utf-16le, tab") << CsvEncoding::Utf16LE << CsvSeparator::Tab;
}

void TstCsvio::roundTrip()
{
    QFETCH(CsvEncoding, encoding);
    QFETCH(CsvSeparator, separator);
    QByteArray bytes;
    QString error;
    QVERIFY2(WriteCsv(TableOf(Sample()), "out.csv", &bytes, &error, {encoding, separator}),
             qPrintable(error));
    CsvContent content;
    QVERIFY2(ReadCsv(bytes, "out.csv", &content, &error), qPrintable(error));
    QCOMPARE(Cells(content.table), Sample());
    QCOMPARE(content.encoding, encoding);
    QCOMPARE(content.separator, separator);
}

void TstCsvio::writeFile()
{
    const QString path = m_dir.filePath("write/roster.csv");
    QVERIFY(QDir().mkpath(m_dir.filePath("write")));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();

    QString error;
    QVERIFY2(WriteCsvFile(TableOf(Sample()), path, &error), qPrintable(error));
    CsvContent content;
    QVERIFY2(ReadCsvFile(path, &content, &error), qPrintable(error));
    QCOMPARE(Cells(content.table), Sample());
    // Nothing but the target may be left in the folder, so a helper file with a visible name would
    // fail here.
    QCOMPARE(QDir(m_dir.filePath("write")).entryList(QDir::Files), QStringList{"roster.csv"});

    // A missing folder is an error and is not created. The reason after the last colon is not
    // compared, just that the message starts with the path and the problem.
    const QString nowhere = m_dir.filePath("no such folder/roster.csv");
    QVERIFY(!WriteCsvFile(TableOf(Sample()), nowhere, &error));
    QVERIFY2(error.startsWith(nowhere + ": the file cannot be written: "), qPrintable(error));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("no such folder")));
}

void TstCsvio::failedWriteLeavesTarget()
{
    const QString folder = m_dir.filePath("failed");
    const QString path = folder + "/roster.csv";
    QVERIFY(QDir().mkpath(folder));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();

    QString error;
    // The first row fits Big5 and the second does not. A writer that put rows into the target as
    // it went would have replaced "old" before it noticed.
    QVERIFY(!WriteCsvFile(TableOf({{"王小明"}, {"김민준"}}), path, &error,
                          {CsvEncoding::Big5, CsvSeparator::Comma}));
    QVERIFY2(error.startsWith(path + ": Big5 (CP950) cannot hold these characters, so nothing was "
                                     "written: row 2, column A: "),
             qPrintable(error));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    // Hidden files are listed too, so a temporary file left behind by the failed write would be
    // found under a dotted name as well.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"roster.csv"});
}

void TstCsvio::spreadsheetReadsOutput()
{
    const QString ssconvert = QStandardPaths::findExecutable("ssconvert");
    // A missing program fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    QVERIFY2(!ssconvert.isEmpty(), "ssconvert (gnumeric, in scripts/common.sh) is missing");
    const QString ours = m_dir.filePath("ours.csv"), theirs = m_dir.filePath("theirs.csv");
    QString error;
    QVERIFY2(WriteCsvFile(TableOf(Sample()), ours, &error), qPrintable(error));

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(ssconvert, {ours, theirs});
    // False if the program did not start or ran for more than 60 seconds. Exit status and code are
    // looked at only after that, when they are final.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    CsvContent content;
    QVERIFY2(ReadCsvFile(theirs, &content, &error), qPrintable(error));
    // A spreadsheet saves a sheet and not our rows, so cells and rows that are empty at the end
    // may come or go: "6" and "6,,," have to compare equal. Both sides are trimmed because
    // Sample() has the row {""} itself.
    QCOMPARE(Trimmed(Cells(content.table)), Trimmed(Sample()));
}

// Makes a main() with a QCoreApplication, so the tests need no display. The include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstCsvio)
#include "tst_csvio.moc"
