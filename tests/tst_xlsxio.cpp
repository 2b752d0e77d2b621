// SPDX-License-Identifier: MIT
// The XLSX reader and writer. Hand-made workbooks, zipped here with minizip, cover what the
// writer never produces; the writer's files are read back; broken and hostile files must end
// in their exact messages; and a real spreadsheet program reads what the writer wrote and
// writes what the reader reads.
#include "classbook/messages.h"
#include "classbook/xlsxio.h"
#include "classbook/xlsxstream.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <cmath>
#include <functional>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

using namespace classbook;

namespace {

using Parts = QMap<QString, QByteArray>; // part name -> its bytes

// Constants in one file are initialised in the order they are written. SheetHead further down is
// built from Main, and Rels and Workbook read these names too, so the three must stay above their
// users.
const QByteArray Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray PackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";

// The type is given as its last segment only, since RelNs and a slash go in front: "worksheet"
// becomes the full relationship type. Ids and targets go in unescaped, so a caller must pass text
// that is already valid inside an attribute.
QByteArray Rels(const QList<std::array<QByteArray, 3>> &rels) // id, type, target
{
    QByteArray xml = "<Relationships xmlns=\"" + PackageRels + "\">";
    for (const auto &[id, type, target] : rels)
        xml += "<Relationship Id=\"" + id + "\" Type=\"" + RelNs + "/" + type + "\" Target=\"" +
               target + "\"/>";
    return xml + "</Relationships>";
}

// Takes ready-made sheet elements, whose r:id attributes rely on the r prefix bound here. An empty
// argument gives a well-formed workbook with no sheet in it, which badFile_data uses as a case of
// its own.
QByteArray Workbook(const QByteArray &sheets)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + Main + "\" xmlns:r=\"" +
           RelNs + "\"><sheets>" + sheets + "</sheets></workbook>";
}

const QByteArray SheetHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + Main + "\"><sheetData>";
const QByteArray SheetTail = "</sheetData></worksheet>";

// The text between the rows tags goes in as it stands, so a test can pass malformed rows as easily
// as good ones. The declaration in SheetHead names UTF-8, and the UTF-16 case swaps that very
// word.
QByteArray Sheet(const QByteArray &sheetData)
{
    return SheetHead + sheetData + SheetTail;
}

// A one-sheet workbook as a spreadsheet would save it, with the cells and shared strings given.
Parts Book(const QByteArray &sheetData, const QByteArray &strings = {})
{
    // The targets in the workbook's relationships are relative to the xl folder, so
    // "worksheets/sheet1.xml" leads to the part xl/worksheets/sheet1.xml. The shared strings part
    // is there even when no strings are given. Many cases start from this map and replace or
    // remove single parts, so the part names here are relied on throughout.
    return {
        {"_rels/.rels", Rels({{"rId1", "officeDocument", "xl/workbook.xml"}})},
        {"xl/workbook.xml", Workbook("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>")},
        {"xl/_rels/workbook.xml.rels", Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                             {"rId2", "sharedStrings", "sharedStrings.xml"}})},
        {"xl/worksheets/sheet1.xml", Sheet(sheetData)},
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + Main + "\">" + strings + "</sst>"},
    };
}

// Two sheets, "Sheet1" and "名單", each with one inline text naming it; the first maybe hidden.
Parts TwoSheets(bool firstHidden)
{
    Parts parts = Book(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>one</t></is></c></row>)");
    parts["xl/workbook.xml"] =
        Workbook(QByteArray("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"") +
                 (firstHidden ? " state=\"hidden\"" : "") +
                 "/><sheet name=\"名單\" sheetId=\"2\" r:id=\"rId3\"/>");
    // Replaces the relationships of Book as a whole, which drops the one for shared strings. Both
    // sheets therefore hold their texts inline. The ids must match the r:id values in the workbook
    // part just above.
    parts["xl/_rels/workbook.xml.rels"] = Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                {"rId3", "worksheet", "worksheets/sheet2.xml"}});
    parts["xl/worksheets/sheet2.xml"] =
        Sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>two</t></is></c></row>)");
    return parts;
}

// A part of `head`, `count` copies of `block`, then `tail`, deflated without ever being held
// whole: after a full flush the deflater starts afresh, so each copy of the block deflates to
// the same bytes, and the checksum of the whole comes from crc32_combine.
struct Repeated
{
    // The name must not also be a key of the parts zipped with it, or the archive would hold the
    // part twice; the cases that use this pass a map from which the sheet was removed.
    QString name;
    QByteArray head, block, tail;
    // The unpacked size is head + count * block + tail. Being 64 bits wide, count keeps that
    // product in 64-bit arithmetic, as the gigabyte case wants.
    qint64 count;
};

QByteArray Deflate(z_stream *z, const QByteArray &in, int flush)
{
    QByteArray out;
    // The cast is there because zlib declares its input pointer without const; deflate only reads
    // from it.
    z->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z->avail_in = uInt(in.size());
    // A full output buffer means that more may be waiting, so deflate is called again with the
    // same flush value until it leaves room in the buffer. Stopping after one call would cut off
    // any output beyond 64 KiB.
    do {
        char buffer[65536];
        z->next_out = reinterpret_cast<Bytef *>(buffer);
        z->avail_out = sizeof buffer;
        deflate(z, flush);
        out.append(buffer, qsizetype(sizeof buffer - z->avail_out));
    } while (z->avail_out == 0);
    return out;
}

// The zip of `parts` (and `big`), deflated at the best compression.
QByteArray Zip(const Parts &parts, const Repeated *big = nullptr, int level = Z_BEST_COMPRESSION)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    // Opening was needed only to create the file and fix its unique name. It is closed again so
    // that minizip can write to it by that name, and it stays on disk until the object is
    // destroyed at the end of the function.
    file.close();
    zipFile zip = zipOpen64(QFile::encodeName(file.fileName()).constData(), APPEND_STATUS_CREATE);
    for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
        // A zeroed record gives each part the same fixed time stamp, so the archive does not
        // depend on when the test runs.
        const zip_fileinfo info = {};
        // Level 0 selects method 0, stored, which leaves the part's bytes readable in the archive.
        // The checksum case depends on that to find and change a value in place.
        zipOpenNewFileInZip64(zip, part.key().toUtf8().constData(), &info, nullptr, 0, nullptr, 0,
                              nullptr, level == 0 ? 0 : Z_DEFLATED, level, 0);
        zipWriteInFileInZip(zip, part->constData(), unsigned(part->size()));
        zipCloseFileInZip(zip);
    }
    if (big) {
        z_stream z = {};
        // The negative window size asks for raw deflate data without zlib's own header and
        // trailer, which is the form a zip entry holds.
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // The three pieces go through one stream in this order. The full flush after the head ends
        // on a byte boundary and forgets earlier input, so the block refers to nothing before it;
        // the one after the block does the same for the tail. That is why the block's output can
        // be pasted any number of times between the two. Z_FINISH on the tail ends the stream.
        QByteArray data = Deflate(&z, big->head, Z_FULL_FLUSH);
        const QByteArray block = Deflate(&z, big->block, Z_FULL_FLUSH);
        const QByteArray tail = Deflate(&z, big->tail, Z_FINISH);
        deflateEnd(&z);
        const auto crcOf = [](const QByteArray &b) {
            return crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size()));
        };
        uLong crc = crcOf(big->head);
        // Only packed copies are appended, so memory grows with the packed size. crc32_combine
        // needs the length of the second piece, here one unpacked block, to join two checksums
        // without seeing the bytes again.
        for (qint64 i = 0; i < big->count; ++i) {
            data += block;
            crc = crc32_combine(crc, crcOf(big->block), big->block.size());
        }
        data += tail;
        crc = crc32_combine(crc, crcOf(big->tail), big->tail.size());
        const zip_fileinfo info = {};
        // The 1 before the last argument opens the entry as raw: minizip stores the bytes as they
        // come instead of deflating them a second time. It then cannot know the unpacked size or
        // checksum, so the closing call has to supply both.
        zipOpenNewFileInZip2_64(zip, big->name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0,
                                nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 1, 0);
        zipWriteInFileInZip(zip, data.constData(), unsigned(data.size()));
        zipCloseFileInZipRaw64(
            zip, ZPOS64_T(big->head.size() + big->count * big->block.size() + big->tail.size()),
            crc);
    }
    zipClose(zip, nullptr);
    // Opening a second time reopens the file made above under the same name, now holding the
    // finished archive, and reading begins at its start. This must come after zipClose, which
    // writes the directory at the end of the zip.
    file.open();
    return file.readAll();
}

// One part of a zip on disk.
QByteArray Unzip(const QString &path, const char *part)
{
    // A zip that cannot be opened, a part that is not there and an empty part all come back as an
    // empty array, so a test has to look for expected content and not for an error. The read loop
    // ends on 0 at the end of the part and on a negative error code alike.
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    QByteArray data;
    if (zip && unzLocateFile(zip, part, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[65536];
        for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;)
            data.append(buffer, n);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return data;
}

// Every part of a zip but the one that holds the time it was made.
Parts PartsOf(const QString &path)
{
    Parts parts;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    // Walks the archive's directory with one handle while Unzip opens its own for each part, so
    // reading a part does not disturb the position of the walk. A zip that fails to open skips the
    // loop and gives an empty map.
    for (int r = zip ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE; r == UNZ_OK;
         r = unzGoToNextFile(zip)) {
        char name[256];
        unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        if (QByteArray(name) != "docProps/core.xml")
            parts.insert(QString::fromUtf8(name), Unzip(path, name));
    }
    unzClose(zip);
    return parts;
}

// Writes characters below 0x20 as \x and two hex digits, so a carriage return shows as \x0d. An
// expected table can then be written on one line, and a stray control character is visible in a
// failure message. A backslash in the text itself is left alone.
QString Visible(const QString &text)
{
    QString out;
    for (QChar c : text)
        out += c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'))
                                  : QString(c);
    return out;
}

// A table as one line: rows split by " / ", an empty row "-"; cells by spaces: _ empty,
// 'text', #spelling=value for a number (#value alone without `spelling`), {formula}=value.
QString Show(const Table &table, bool spelling = true)
{
    QStringList rows;
    for (const Row &row : table.rows) {
        QStringList cells;
        for (const Cell &cell : row) {
            // Seventeen significant digits tell any two different doubles apart, so equal output
            // means equal values. This is why 82.4 appears as 82.400000000000006 in the expected
            // strings.
            const QString value = std::isnan(cell.number) ? QStringLiteral("nan")
                                                          : QString::number(cell.number, 'g', 17);
            switch (cell.kind) {
            case Cell::Kind::Empty:
                cells << QStringLiteral("_");
                break;
            case Cell::Kind::Text:
                cells << u'\'' + Visible(cell.text) + u'\'';
                break;
            case Cell::Kind::Number:
                // The spelling is left out when the two sides may write one value differently, as
                // after a trip through the writer, where only the value has to survive.
                cells << (spelling ? u'#' + cell.text + u'=' : QStringLiteral("#")) + value;
                break;
            case Cell::Kind::Formula:
                cells << QStringLiteral("{%1}=%2").arg(cell.text, value);
                break;
            }
        }
        // A row without cells shows as "-", while a row holding one empty cell shows as "_". The
        // reader's treatment of trailing empty cells can thus be tested exactly.
        rows << (cells.isEmpty() ? QStringLiteral("-") : cells.join(u' '));
    }
    return rows.join(QStringLiteral(" / "));
}

Cell Text(const QString &t)
{
    return Cell::MakeText(t);
}
Cell Number(double v)
{
    // Fifteen digits give the short spelling a person would type: 82.4 stays "82.4", where
    // seventeen digits would give "82.400000000000006".
    return Cell::MakeNumber(v, QString::number(v, 'g', 15));
}

// A table to write and read back: a header, numbers, texts that only look like numbers, formulas,
// escapes or values, Chinese, control characters, a gap, and a formula read from someone's file.
Table Roster()
{
    Table table;
    // The text _x0041_ would come back as "A" if the writer did not escape its first underscore.
    // The formula's saved result fits its cells: D2 is 82.4 and D3 is 90, together 172.4. The
    // Cell() in the row of student 4 is the gap, and one name contains a character that takes two
    // UTF-16 units.
    table.rows = {
        {Text("座號"), Text("學號"), Text("姓名"), Text("國文"), Text("備註")},
        {Number(1), Text("007"), Text("王小明"), Number(82.4), Text("=1+2")},
        {Number(2), Text("1e3"), Text("Lee, Ann"), Number(90), Text(" 請假 ")},
        {Number(3), Text("0.50"), Text("陳𠮷"), Number(-3.25), Text("a\r\nb\tc")},
        {Number(4), Text("_x0041_"), Cell(), Number(1e-7), Text(QStringLiteral("\x01ok"))},
        {Number(5), Text("TRUE"), Text("#N/A"), {Cell::Kind::Formula, "SUM(D2:D3)", 172.4}},
    };
    return table;
}

} // namespace

// Makes the type known to Qt's metatype system so that failedWrite_data can have a column of
// tables. The macro has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(classbook::Table)

class TestXlsxIo : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void badFile_data();
    void badFile();
    void messagesInChinese();
    void roundTrip_data();
    void roundTrip();
    void writerLayout();
    void sheetName_data();
    void sheetName();
    void failedWrite_data();
    void failedWrite();
    void spreadsheetProgramReadsWritten();
    void readsSpreadsheetProgramFile();
    void largeSheetInParts_data();
    void largeSheetInParts();
    void numbersWithoutSpelling();
    void streamedAsWritten_data();
    void streamedAsWritten();
    void streamFailure_data();
    void streamFailure();
};

void TestXlsxIo::read_data()
{
    QTest::addColumn<Parts>("parts");
    // A null string here means that no sheet is asked for, which leaves the choice to the reader;
    // the "sheet" column then says which one it must have taken.
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("cells");

    // Shared string indexes start at 0. The second entry is two runs joined to "Lee Ann", its
    // space kept by the preserve mark. The third has a reading aid in rPh whose text must not be
    // added to 山田.
    QTest::newRow("shared strings, rich runs joined, phonetic runs left out")
        << Book(
               R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
               R"(<c r="C1" t="s"><v>2</v></c></row>)",
               R"(<si><t>王小明</t></si><si><r><rPr><b/></rPr><t>Lee</t></r>)"
               R"(<r><t xml:space="preserve"> Ann</t></r></si>)"
               R"(<si><t>山田</t><rPh sb="0" eb="2"><t>やまだ</t></rPh><phoneticPr fontId="1"/></si>)")
        << QString() << "Sheet1"
        << "'王小明' 'Lee Ann' '山田'";
    // The last shared string has a run that is a single space without a preserve mark. It must
    // survive, or "x y" would become "xy", whereas the spaces around "a" and "c" are trimmed for
    // lack of the same mark.
    QTest::newRow("white space trimmed unless preserved, a run of spaces kept")
        << Book(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
                R"(<c r="C1" t="inlineStr"><is><t> c </t></is></c>)"
                R"(<c r="D1" t="s"><v>2</v></c></row>)",
                "<si><t>\n  a  </t></si><si><t xml:space=\"preserve\">  b  </t></si>"
                "<si><r><t>x</t></r><r><t> </t></r><r><t>y</t></r></si>")
        << QString() << "Sheet1"
        << "'a' '  b  ' 'c' 'x y'";
    QTest::newRow("inline strings, plain and rich, entities and CDATA")
        << Book(
               R"(<row r="1"><c r="A1" t="inlineStr"><is><t>301班</t></is></c>)"
               R"(<c r="B1" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c>)"
               R"(<c r="C1" t="inlineStr"><is><t>A&amp;B &lt;&#x4E2D;&gt;<![CDATA[<x>]]></t></is></c>)"
               R"(</row>)")
        << QString() << "Sheet1"
        << "'301班' 'ab' 'A&B <中><x>'";
    // Decoding goes over the text once. In the second string _x005F_ turns into an underscore, and
    // the result _x0041_ is not decoded again into "A".
    QTest::newRow("escaped characters decoded, an escaped underscore kept")
        << Book(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)",
                "<si><t>a_x000D_\nb_x0001_</t></si><si><t>_x005F_x0041_</t></si>")
        << QString() << "Sheet1"
        << "'a\\x0d\\x0ab\\x01' '_x0041_'";
    QTest::newRow("numbers keep their spelling")
        << Book(R"(<row r="1"><c r="A1"><v>82.4</v></c><c r="B1" t="n"><v>1E+300</v></c>)"
                R"(<c r="C1"><v>-0.5e-3</v></c><c r="D1"><v>007</v></c><c r="E1"><v>+2</v></c>)"
                R"(</row>)")
        << QString() << "Sheet1"
        << "#82.4=82.400000000000006 #1E+300=1.0000000000000001e+300 "
           "#-0.5e-3=-0.00050000000000000001 "
           "#007=7 #+2=2";
    QTest::newRow("TRUE and FALSE are texts, and so are error values and dates")
        << Book(R"(<row r="1"><c r="A1" t="b"><v>1</v></c><c r="B1" t="b"><v>0</v></c>)"
                R"(<c r="C1" t="e"><v>#DIV/0!</v></c><c r="D1" t="d"><v>2026-09-01</v></c>)"
                R"(<c r="E1" t="str"><v>plain</v></c></row>)")
        << QString() << "Sheet1"
        << "'TRUE' 'FALSE' '#DIV/0!' '2026-09-01' 'plain'";
    // B1 has a formula with a text result, so it comes back as the plain text. C1 refers to a
    // shared formula and carries no formula text of its own, which gives an empty formula with the
    // value 4. D1 has no saved result and gets nan.
    QTest::newRow("formulas with their cached results")
        << Book(R"(<row r="1"><c r="A1"><f>SUM(B1:C1)</f><v>3</v></c>)"
                R"(<c r="B1" t="str"><f>A1&amp;"x"</f><v>3x</v></c>)"
                R"(<c r="C1"><f t="shared" si="0"/><v>4</v></c><c r="D1"><f>1/0</f></c></row>)")
        << QString() << "Sheet1"
        << "{SUM(B1:C1)}=3 '3x' {}=4 {1/0}=nan";
    // A saved result that is not a number replaces the formula. D1 is typed as text but has no
    // value, so it stays a formula with nan and does not turn into an empty text.
    QTest::newRow("formulas whose saved result is a text, TRUE/FALSE or an error")
        << Book(R"(<row r="1"><c r="A1" t="str"><f>IF(B2="","缺考",B2)</f><v>缺考</v></c>)"
                R"(<c r="B1" t="b"><f>B2&gt;0</f><v>1</v></c><c r="C1" t="e"><f>1/0</f>)"
                R"(<v>#DIV/0!</v></c><c r="D1" t="str"><f>B2</f></c></row>)")
        << QString() << "Sheet1"
        << "'缺考' 'TRUE' '#DIV/0!' {B2}=nan";
    QTest::newRow("formulas without a value, as scripts write them")
        << Book(R"(<row r="1"><c r="A1"><f>SUM(B1:C1)</f><v></v></c>)"
                R"(<c r="B1"><f>B2*2</f><v/></c><c r="C1"><f>AVERAGE(D2:E2)</f></c>)"
                R"(<c r="D1" t="n"><f>1+1</f><v></v></c></row>)")
        << QString() << "Sheet1"
        << "{SUM(B1:C1)}=nan {B2*2}=nan {AVERAGE(D2:E2)}=nan {1+1}=nan";
    // The styled C1 and the empty D1 come after the last value in row 1 and are dropped, while A1
    // is kept because B1 follows it. Row 2 holds nothing but a styled cell and disappears
    // altogether.
    QTest::newRow("cells without a value are empty, and end no row")
        << Book(R"(<row r="1"><c r="A1" s="1"/><c r="B1"><v>1</v></c><c r="C1" s="2"/>)"
                R"(<c r="D1"><v></v></c></row><row r="2" s="3"><c r="A2" s="3"/></row>)")
        << QString() << "Sheet1"
        << "_ #1=1";
    // A row without a number is the one after the previous, and a cell without a reference is one
    // column to the right. Row 5 after two unnumbered rows therefore leaves rows 3 and 4 empty,
    // and the cell after C5 is D5.
    QTest::newRow("rows and cells without references follow on")
        << Book(R"(<row><c><v>1</v></c><c><v>2</v></c></row>)"
                R"(<row><c t="inlineStr"><is><t>x</t></is></c></row>)"
                R"(<row r="5"><c r="C5"><v>3</v></c><c><v>4</v></c></row>)")
        << QString() << "Sheet1"
        << "#1=1 #2=2 / 'x' / - / - / _ _ #3=3 #4=4";
    QTest::newRow("gaps filled with empty cells")
        << Book(R"(<row r="2"><c r="B2"><v>1</v></c><c r="D2"><v>2</v></c></row>)"
                R"(<row r="4"><c r="A4"><v>3</v></c></row>)")
        << QString() << "Sheet1"
        << "- / _ #1=1 _ #2=2 / - / #3=3";
    // 32,767 characters is the last length accepted; badFile_data has the same kind of text one
    // character longer, which is refused. The two cases fix the limit from both sides.
    QTest::newRow("the longest text a cell holds")
        << Book("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(32767, 'x') +
                "</t></is></c></row>")
        << QString() << "Sheet1" << u'\'' + QString(32767, u'x') + u'\'';
    {
        Parts parts = Book({});
        parts["xl/worksheets/sheet1.xml"] =
            "<x:worksheet xmlns:x=\"" + Main +
            "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>ok</x:t>"
            "</x:is></x:c></x:row></x:sheetData></x:worksheet>";
        QTest::newRow("elements with a namespace prefix") << parts << QString() << "Sheet1"
                                                          << "'ok'";
    }
    {
        // Absolute and climbing targets, parts in another case, no package relationships.
        Parts parts =
            Book(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)", "<si><t>found</t></si>");
        // The part is stored as XL/Data/Grades.XML while its target, taken from the xl folder,
        // resolves to xl/data/grades.xml, so the lookup has to ignore case. The strings target
        // begins with a slash and is resolved from the root of the package.
        parts["XL/Data/Grades.XML"] = parts.take("xl/worksheets/sheet1.xml");
        parts["xl/strings/all.xml"] = parts.take("xl/sharedStrings.xml");
        parts["xl/_rels/workbook.xml.rels"] =
            Rels({{"rId1", "worksheet", "../xl/data/grades.xml"},
                  {"rId2", "sharedStrings", "/xl/strings/all.xml"}});
        parts.remove("_rels/.rels");
        QTest::newRow("parts found through their relationships") << parts << QString() << "Sheet1"
                                                                 << "'found'";
    }
    QTest::newRow("the sheet asked for by name") << TwoSheets(false) << "名單"
                                                 << "名單"
                                                 << "'two'";
    QTest::newRow("the first visible sheet when none is named")
        << TwoSheets(true) << QString() << "名單"
        << "'two'";
}

void TestXlsxIo::read()
{
    QFETCH(Parts, parts);
    QFETCH(QString, wanted);
    // The name handed over with the bytes is used for messages only; no such file exists on disk.
    // The error is compared before anything else, so a failed read shows its message and not just
    // an empty table.
    const XlsxRead result = ReadXlsxFrom(Zip(parts), QStringLiteral("book.xlsx"), wanted);
    QCOMPARE(result.error, QString());
    QTEST(result.sheet, "sheet");
    QTEST(Show(result.table), "cells");
}

void TestXlsxIo::badFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("message");

    // Messages about one sheet begin with the file and the sheet's name, while those about the
    // workbook or the shared strings name the file or the part. Cases that expect the first kind
    // build on this prefix.
    const QString sheet = QStringLiteral("x.xlsx, sheet “Sheet1”: ");
    // Used as it is for the missing part, and together with a Repeated that supplies the same part
    // in the cases about size. Removing the small sheet first keeps the archive from holding two
    // parts of one name.
    Parts noSheet = Book({});
    noSheet.remove("xl/worksheets/sheet1.xml");
    const auto cells = [](const QByteArray &sheetData) { return Zip(Book(sheetData)); };

    QTest::newRow("not a zip") << QByteArray("座號,姓名\n1,王小明\n") << QString()
                               << "x.xlsx: is not an XLSX file or is damaged";
    {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("whole.xlsx"));
        // QCOMPARE returns from this function when it fails, so the rows added further down would
        // then not exist and their tests would not run.
        QCOMPARE(WriteXlsx(path, Roster(), QStringLiteral("301")), QString());
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray whole = file.readAll();
        // A zip keeps its directory at the end, so the first half has the start of the parts but
        // no list of them.
        QTest::newRow("a valid file cut in half") << whole.left(whole.size() / 2) << QString()
                                                  << "x.xlsx: is not an XLSX file or is damaged";
    }
    {
        // Stored without compression, the cell's XML can be found in the archive as plain text.
        // The replacement has the same length, so offsets and sizes still hold and only the
        // recorded checksum no longer fits.
        QByteArray stored = Zip(Book(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"), nullptr, 0);
        stored.replace("<v>1</v>", "<v>2</v>");
        QTest::newRow("a part that fails its checksum")
            << stored << QString() << "x.xlsx: is not an XLSX file or is damaged";
    }
    QTest::newRow("an old .xls file")
        << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0') << QString()
        << "x.xlsx: is an old Excel (.xls) file or a password-protected workbook; save it as .xlsx "
           "without a password and try again";
    QTest::newRow("a zip without a workbook") << Zip({{"notes.txt", "hello"}}) << QString()
                                              << "x.xlsx: has no workbook; it is not an XLSX file";
    {
        Parts parts = Book({});
        parts["xl/workbook.xml"] = Workbook({});
        QTest::newRow("a workbook without worksheets")
            << Zip(parts) << QString() << "x.xlsx: the workbook has no worksheets";
    }
    QTest::newRow("a sheet name the file lacks")
        << Zip(TwoSheets(false)) << "Grades"
        << "x.xlsx: has no sheet named “Grades”; its sheets are “Sheet1”, “名單”";
    QTest::newRow("the sheet's part missing")
        << Zip(noSheet) << QString()
        << sheet + "the sheet's part xl/worksheets/sheet1.xml is missing";
    // The mismatch lies inside cell B1, which the reader had already entered, so the message names
    // column B and not the last cell that was complete.
    QTest::newRow("malformed XML")
        << cells(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</c></row>)") << QString()
        << sheet +
               "row 1, column B: the XML is malformed at line 1: Opening and ending tag mismatch.";
    {
        Parts parts = Book({});
        parts["xl/worksheets/sheet1.xml"] =
            R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY e "x">]>)"
            "<worksheet xmlns=\"" +
            Main + "\"><sheetData/></worksheet>";
        QTest::newRow("a DOCTYPE")
            << Zip(parts) << QString()
            << sheet + "the XML declares a DOCTYPE, which an XLSX file never has; refused";
    }
    {
        Parts utf16 = Book({});
        const QString xml = QString::fromUtf8(Sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"))
                                .replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
        // The text is converted to UTF-16 units and written with its byte order mark in front. The
        // size is doubled because QString counts units of two bytes. The declaration was changed
        // to match, so the file agrees with itself and is refused for its encoding alone.
        utf16["xl/worksheets/sheet1.xml"] =
            QByteArray("\xFF\xFE", 2) +
            QByteArray(reinterpret_cast<const char *>(xml.utf16()), xml.size() * 2);
        QTest::newRow("XML in UTF-16")
            << Zip(utf16) << QString()
            << sheet + "the XML is not in UTF-8, the only encoding this reader takes";
        Parts latin1 = Book({});
        latin1["xl/sharedStrings.xml"] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst/>";
        QTest::newRow("XML declared in another encoding")
            << Zip(latin1) << QString()
            << "x.xlsx (xl/sharedStrings.xml): the XML is not in UTF-8, the only encoding this "
               "reader takes";
    }
    {
        // Two copies of 1 MiB give a text of 2,097,152 characters in cell B2. The head leaves the
        // text element open and the tail closes it, so the XML is well-formed and only the length
        // is wrong.
        const Repeated cell = {"xl/worksheets/sheet1.xml",
                               SheetHead + R"(<row r="2"><c r="B2" t="inlineStr"><is><t>)",
                               QByteArray(1 << 20, 'x'), "</t></is></c></row>" + SheetTail, 2};
        QTest::newRow("a 2 MB cell") << Zip(noSheet, &cell) << QString()
                                     << sheet + "row 2, column B: the text is longer than 32,767 "
                                                "characters, more than a cell holds";
    }
    {
        // Well-formed, and outside any cell: only the bound on a token stops it.
        const Repeated comment = {"xl/worksheets/sheet1.xml", SheetHead + "<!--",
                                  QByteArray(1 << 20, 'c'), "-->" + SheetTail, 2};
        QTest::newRow("a 2 MB comment")
            << Zip(noSheet, &comment) << QString()
            << sheet + "holds a run of XML longer than 1 MiB; refused as a damaged or hostile file";
    }
    QTest::newRow("a shared text one character too long")
        << Zip(Book({}, "<si><t>" + QByteArray(32768, 'x') + "</t></si>")) << QString()
        << "x.xlsx (xl/sharedStrings.xml): the text is longer than 32,767 characters, more than a "
           "cell holds";
    {
        // A gigabyte of well-formed comments: nothing but counting the bytes stops it.
        QByteArray comments;
        // Each comment is 4 + 65,529 + 3 = 65,536 bytes long, well under the bound of 1 MiB on a
        // single run of XML. Sixteen of them fill a block of 1 MiB, and 1024 blocks make the
        // gigabyte, so the limit on the unpacked size has to answer.
        for (int i = 0; i < 16; ++i)
            comments += "<!--" + QByteArray(65536 - 7, 'c') + "-->";
        const Repeated bomb = {"xl/worksheets/sheet1.xml", SheetHead, comments, SheetTail, 1024};
        QTest::newRow("a zip bomb") << Zip(noSheet, &bomb) << QString()
                                    << sheet + "unpacks to more than 256 MiB; refused as a damaged "
                                               "or hostile file";
    }
    {
        // Under the part's limit, but deflated a thousand times: refused before inflating.
        QByteArray elements;
        // One element is 10 bytes long and there are 8,192 of them, so a block is 81,920 bytes.
        // With 3,200 copies the part unpacks to 262,144,000 bytes, which is 250 MiB and just under
        // the limit of 256 MiB. To exceed a ratio of 250 the packed data must stay below about 1
        // MiB, or some 327 bytes a block; changing either number can turn this into a different
        // case.
        for (int i = 0; i < 65536 / 8; ++i)
            elements += "<x a=\"1\"/>";
        const QByteArray head = "<?xml version=\"1.0\"?><worksheet xmlns=\"" + Main + "\">";
        const Repeated bomb = {"xl/worksheets/sheet1.xml", head, elements, "</worksheet>", 3200};
        const QString refused = sheet + "unpacks to more than 250 times its packed size, which no "
                                        "spreadsheet does; refused as a damaged or hostile file";
        QTest::newRow("a zip bomb under the part's limit")
            << Zip(noSheet, &bomb) << QString() << refused;
    }
    {
        Parts parts = Book({});
        // From the xl folder one step up is the root of the package, and the next two would leave
        // it. The good case with "../xl/data/grades.xml" shows that climbing as such is allowed as
        // long as the target stays inside.
        parts["xl/_rels/workbook.xml.rels"] = Rels({{"rId1", "worksheet", "../../../etc/passwd"}});
        QTest::newRow("a sheet outside the file")
            << Zip(parts) << QString()
            << sheet + "the workbook puts the sheet at “../../../etc/passwd”, outside the file; "
                       "refused as a damaged or hostile file";
    }
    QTest::newRow("a malformed reference")
        << cells(R"(<row r="1"><c r="1A"><v>1</v></c></row>)") << QString()
        << sheet + "row 1: the cell reference “1A” is malformed";
    QTest::newRow("a reference outside its row")
        << cells(R"(<row r="2"><c r="A3"><v>1</v></c></row>)") << QString()
        << sheet + "row 2: the cell reference “A3” is not in this row";
    QTest::newRow("a cell going backwards")
        << cells(R"(<row r="1"><c r="B1"><v>1</v></c><c r="A1"><v>2</v></c></row>)") << QString()
        << sheet +
               "row 1, column A: the cell comes after column B; cells must go from left to right";
    QTest::newRow("a row going backwards")
        << cells(R"(<row r="3"><c><v>1</v></c></row><row r="2"><c><v>2</v></c></row>)") << QString()
        << sheet + "row 2: the row comes after row 3; rows must go down the sheet";
    // The cell has no reference of its own, so the row number alone must be checked: 1,048,577 is
    // one more than a sheet can have.
    QTest::newRow("a row beyond the last")
        << cells(R"(<row r="1048577"><c><v>1</v></c></row>)") << QString()
        << sheet + "row 1048577 is beyond the last row a sheet can have, 1,048,576";
    // XFD is column 24 * 676 + 6 * 26 + 4 = 16,384, the last one, and XFE is the next.
    QTest::newRow("a column beyond the last")
        << cells(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)") << QString()
        << sheet + "row 1: the cell XFE1 is beyond the last column a sheet can have, XFD";
    QTest::newRow("a malformed number")
        << cells(R"(<row r="1"><c r="A1"><v>8O</v></c></row>)") << QString()
        << sheet + "row 1, column A: the number “8O” is malformed";
    // With two strings the valid indexes are 0 and 1, so index 2 is the first that fails.
    QTest::newRow("a shared text that does not exist")
        << Zip(Book(R"(<row r="1"><c r="A1" t="s"><v>2</v></c></row>)",
                    "<si><t>a</t></si><si><t>b</t></si>"))
        << QString()
        << sheet + "row 1, column A: the shared text “2” does not exist (the file has 2)";
    {
        // A value in column XFD makes a row 16,384 cells wide, the empty ones included. 256 such
        // rows hold exactly 4,194,304 cells and are still accepted, so the refusal falls on row
        // 257. The file itself has only 257 values, which is why the limit counts the gaps.
        QByteArray rows;
        for (int r = 1; r <= 257; ++r)
            rows += "<row><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
        QTest::newRow("more cells than a table may hold")
            << cells(rows) << QString()
            << sheet + "row 257, column XFD: the sheet has more than 4,194,304 cells, counting the "
                       "empty ones before each value; refused";
    }
}

void TestXlsxIo::badFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, wanted);
    const XlsxRead result = ReadXlsxFrom(bytes, QStringLiteral("x.xlsx"), wanted);
    QTEST(result.error, "message");
    // Several of the cases fail only after good rows or cells were read. A caller must not be
    // handed that partial table along with the error.
    QVERIFY(result.table.rows.empty());
}

void TestXlsxIo::messagesInChinese()
{
    // The language holds for the whole process. Both reads are done and English is set again
    // before the first comparison, because a failing QCOMPARE returns at once and would leave the
    // tests that follow in Chinese.
    SetLanguage(Language::Chinese);
    const XlsxRead missing =
        ReadXlsxFrom(Zip(TwoSheets(false)), QStringLiteral("x.xlsx"), QStringLiteral("成績"));
    const XlsxRead backwards =
        ReadXlsxFrom(Zip(Book(R"(<row r="1"><c r="B1"><v>1</v></c><c r="A1"><v>2</v></c></row>)")),
                     QStringLiteral("x.xlsx"));
    SetLanguage(Language::English);
    QCOMPARE(
        missing.error,
        QStringLiteral("x.xlsx：沒有名為「成績」的工作表；檔內的工作表有「Sheet1」、「名單」"));
    QCOMPARE(backwards.error,
             QStringLiteral(
                 "x.xlsx 工作表「Sheet1」：第 1 列 A 欄：這一格排在 B 欄之後；儲存格必須由左而右"));
}

void TestXlsxIo::roundTrip_data()
{
    QTest::addColumn<QByteArray>("numericLocale");
    QTest::newRow("in the C locale") << QByteArray("C.UTF-8");
    QTest::newRow("under a locale with a decimal comma") << QByteArray("de_DE.UTF-8");
}

void TestXlsxIo::roundTrip()
{
    QFETCH(QByteArray, numericLocale);
    // The string setlocale returns may be overwritten by the next call, so it is copied here
    // before the locale is changed.
    const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
    // A null result means the locale is not available and nothing was changed, so the skip has
    // nothing to restore.
    if (!std::setlocale(LC_NUMERIC, numericLocale.constData()))
        QSKIP("the locale is not installed");
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("301.xlsx"));
    // A file already stands at the target, so the write must replace it and not just create a new
    // one.
    QFile old(path);
    old.open(QIODevice::WriteOnly);
    old.write("an older export");
    old.close();

    const QString error = WriteXlsx(path, Roster(), QStringLiteral("301/302 成績"));
    const XlsxRead back = ReadXlsx(path);
    // Restored before the first comparison, since a failed one returns immediately and would carry
    // the decimal comma into other tests. Both writing and reading have happened under the test's
    // locale by then.
    std::setlocale(LC_NUMERIC, previous.constData());
    QCOMPARE(error, QString());
    QCOMPARE(back.error, QString());
    // A sheet name may not contain a slash, so the writer turned it into an underscore;
    // sheetName_data lists such changes one by one.
    QCOMPARE(back.sheet, QStringLiteral("301_302 成績"));
    QCOMPARE(Show(back.table, false), Show(Roster(), false));
    // Hidden files are listed too, so a temporary file left beside the result would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"301.xlsx"});
}

void TestXlsxIo::writerLayout()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.xlsx"));
    Table table;
    table.rows = {{Text("姓名"), Text("Name")}, {Text("王小明的國文成績"), Text("abcdefgh")}};
    QCOMPARE(WriteXlsx(path, table, QStringLiteral("layout")), QString());
    const QString sheet = QString::fromUtf8(Unzip(path, "xl/worksheets/sheet1.xml"));

    // The first row is frozen: the split comes after one row, and the part that scrolls starts at
    // A2.
    QVERIFY2(sheet.contains(QStringLiteral(R"(<pane ySplit="1" topLeftCell="A2")")),
             qPrintable(sheet));
    // The raw string has its own delimiter, re, because the pattern contains a closing bracket
    // followed by a quote, which would end a plain raw string too early.
    const QRegularExpression widthOf(
        QStringLiteral(R"re(<col min="(\d)" max="\d" width="([\d.]+)")re"));
    QMap<QString, double> widths;
    for (const QRegularExpressionMatch &m : widthOf.globalMatch(sheet))
        widths[m.captured(1)] = m.captured(2).toDouble();
    // Both texts have eight characters, but each Chinese one counts as two columns wide. The
    // margin of 6 leaves room for padding and rounding around the expected difference of 8.
    QVERIFY2(widths.value("1") > widths.value("2") + 6, qPrintable(sheet)); // 16 wide against 8

    // The header's cells carry a style whose font is bold; the others none.
    const QRegularExpression styleOf(QStringLiteral(R"re(<c r="([A-Z]+\d+)"(?: s="(\d+)")?)re"));
    QStringList styled;
    for (const QRegularExpressionMatch &m : styleOf.globalMatch(sheet))
        if (!m.captured(2).isEmpty())
            styled << m.captured(1);
    QCOMPARE(styled, (QStringList{"A1", "B1"}));
    QVERIFY(Unzip(path, "xl/styles.xml").contains("<b/>"));
}

void TestXlsxIo::sheetName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("kept as it is") << "301 班 成績"
                                   << "301 班 成績";
    // Each forbidden character becomes one underscore, so the neighbouring "]:" gives two in a
    // row. The tab near the end is replaced as well.
    QTest::newRow("forbidden characters become underscores") << "a[b]:c*d?e/f\\g\th"
                                                             << "a_b__c_d_e_f_g_h";
    QTest::newRow("no apostrophe at either end") << "'quoted'"
                                                 << "quoted";
    QTest::newRow("cut at 31 characters") << QString(40, u'甲') << QString(31, u'甲');
    // The limit of 31 counts UTF-16 units. Thirty letters and one character of two units make 32,
    // and a plain cut at 31 would leave half a character, so the whole character goes and 30
    // letters remain.
    QTest::newRow("never through a surrogate pair")
        << QString(30, u'a') + "𠮷" << QString(30, u'a');
    QTest::newRow("an empty name") << ""
                                   << "Sheet1";
}

void TestXlsxIo::sheetName()
{
    QFETCH(QString, name);
    QTEST(XlsxSheetName(name), "sheet");
}

void TestXlsxIo::failedWrite_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    // The text one character over the limit stands in the second column of the second row, while
    // the rows differ in length. The message must still count rows and columns from 1, giving row
    // 2, column B.
    Table tooLong;
    tooLong.rows = {{Text("姓名")}, {Text("x"), Text(QString(32768, u'x'))}};
    QTest::newRow("a text longer than a cell holds")
        << tooLong << "out.xlsx"
        << "out.xlsx: row 2, column B: the text is longer than 32,767 characters, more than a cell "
           "holds";
    Table infinite;
    infinite.rows = {{Cell::MakeNumber(INFINITY, "inf")}};
    QTest::newRow("a number that is not finite")
        << infinite << "out.xlsx"
        << "out.xlsx: row 1, column A: the number is not finite; a sheet cannot hold it";
    // The table is a good one, so only the path can fail. The end of the message is the system's
    // own text for a missing folder.
    QTest::newRow("a folder that does not exist")
        << Roster() << "missing/out.xlsx"
        << "missing/out.xlsx: cannot be written: No such file or directory";
}

void TestXlsxIo::failedWrite()
{
    QFETCH(Table, table);
    QFETCH(QString, file);
    const QTemporaryDir dir;
    // The earlier export is put in place for each case, also for the one that writes to another
    // folder, since in none of them may it change.
    const QString target = dir.filePath(QStringLiteral("out.xlsx"));
    QFile old(target);
    old.open(QIODevice::WriteOnly);
    old.write("the last good export");
    old.close();

    const QString error = WriteXlsx(dir.filePath(file), table, QStringLiteral("301"));
    // The message begins with the full path, and the temporary folder differs on each run. Its
    // length and one slash are cut off so that the rest can be compared with a fixed text.
    QTEST(error.mid(dir.path().size() + 1), "message");
    // A failed write must leave neither a half-written target nor a temporary file beside it; the
    // old content is compared right after.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xlsx"});
    old.open(QIODevice::ReadOnly);
    QCOMPARE(old.readAll(), QByteArray("the last good export"));
}

// The spreadsheet program's own reading of the writer's file, as CSV.
void TestXlsxIo::spreadsheetProgramReadsWritten()
{
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty())
        QSKIP("ssconvert (gnumeric) is not installed");
    const QTemporaryDir dir;
    Table table;
    table.rows = {
        {Text("座號"), Text("學號"), Text("姓名"), Text("國文")},
        {Number(1), Text("007"), Text("王小明"), Number(82.5)},
        {Number(2), Text("=1+2"), Text("Lee, Ann"), Number(-3.25)},
    };
    QCOMPARE(WriteXlsx(dir.filePath(QStringLiteral("in.xlsx")), table, QStringLiteral("301")),
             QString());
    QProcess convert;
    convert.start(ssconvert, {QStringLiteral("--export-type=Gnumeric_stf:stf_csv"),
                              dir.filePath(QStringLiteral("in.xlsx")),
                              dir.filePath(QStringLiteral("out.csv"))});
    // A limit of one minute keeps a hanging converter from blocking the run. The wait also fails
    // if the program could not be started, and the exit code is looked at only after that.
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 0);
    QFile csv(dir.filePath(QStringLiteral("out.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The number 007 keeps its zeros and =1+2 is not calculated to 3, which shows that the other
    // program took both as texts. The scores 82.5 and -3.25 are exact in binary, so no rounding
    // can creep into the CSV.
    QCOMPARE(QString::fromUtf8(csv.readAll()),
             QStringLiteral("座號,學號,姓名,國文\n1,007,王小明,82.5\n2,=1+2,\"Lee, Ann\",-3.25\n"));
}

// A file the spreadsheet program wrote from CSV, read back: its numbers are numbers, its texts
// texts.
void TestXlsxIo::readsSpreadsheetProgramFile()
{
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty())
        QSKIP("ssconvert (gnumeric) is not installed");
    const QTemporaryDir dir;
    QFile csv(dir.filePath(QStringLiteral("in.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("座號,姓名,國文,備註\n1,王小明,82.4,請假\n2,\"Lee, Ann\",90,\n");
    csv.close();
    QProcess convert;
    convert.start(ssconvert, {QStringLiteral("--export-type=Gnumeric_Excel:xlsx2"), csv.fileName(),
                              dir.filePath(QStringLiteral("out.xlsx"))});
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 0);
    const XlsxRead result = ReadXlsx(dir.filePath(QStringLiteral("out.xlsx")));
    QCOMPARE(result.error, QString());
    // The note in the last row was empty, so that row ends after three cells. The reader drops
    // empty cells at the end of a row here as well.
    QCOMPARE(
        Show(result.table, false),
        QStringLiteral("'座號' '姓名' '國文' '備註' / #1 '王小明' #82.400000000000006 '請假' / "
                       "#2 'Lee, Ann' #90"));
}

// A sheet of a few MB is read in parts by several threads; the table, or the message, is the one
// a single reading gives.
void TestXlsxIo::largeSheetInParts_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QByteArray>("rows");
    // Says whether the result with four threads must come from more than one reader. Cases with an
    // error, and the one with a comment among the rows, expect false: there a single reader gives
    // the result, so that the table or the message is the same as without threads.
    QTest::addColumn<bool>("inParts");
    QTest::addColumn<QString>("error");

    const auto rows = [](int count, const std::function<QByteArray(int)> &row) {
        QByteArray xml;
        for (int r = 1; r <= count; ++r)
            xml += row(r);
        return xml;
    };
    const QByteArray plain = "<worksheet xmlns=\"" + Main + "\">";
    // The x14ac prefix is bound on the root element alone and used on each row. A reader that
    // starts in the middle of the sheet must still know the root's namespaces, or such rows would
    // not parse.
    const QByteArray marked = "<worksheet xmlns=\"" + Main +
                              "\" xmlns:x14ac=\"http://schemas.microsoft.com/office/"
                              "spreadsheetml/2009/9/ac\">";
    // Column C is left out on purpose, so each row has a gap to fill. The remainder by 3 points at
    // one of the three shared strings, and the formula's saved value is twice the row number, so a
    // row that ends up in the wrong place is noticed.
    const auto student = [](int r) {
        const QByteArray n = QByteArray::number(r);
        return "<row r=\"" + n + "\" spans=\"1:5\"><c r=\"A" + n + "\"><v>" + n +
               "</v></c><c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number(r % 3) +
               "</v></c><c r=\"D" + n + "\" t=\"inlineStr\"><is><t>學生 &amp; " + n +
               "</t></is></c><c r=\"E" + n + "\"><f>A" + n + "*2</f><v>" +
               QByteArray::number(2 * r) + "</v></c></row>";
    };
    QTest::newRow("numbers, shared and inline texts, formulas")
        << plain << rows(40000, student) << true << QString();
    QTest::newRow("a namespace of the root on every row") << marked << rows(40000, [&](int r) {
        QByteArray row = student(r);
        return row.replace("spans=", "x14ac:dyDescent=\"0.25\" spans=");
    }) << true << QString();
    // Only each seventh row names its number and the rest follow on from it. A part that starts at
    // a numbered row can place the rows after it without knowing what came before.
    QTest::newRow("rows and cells that leave out their numbers") << plain << rows(40000, [](int r) {
        return QByteArray(r % 7 ? "<row>" : "<row r=\"" + QByteArray::number(r) + "\">") +
               "<c><v>" + QByteArray::number(r) + "</v></c><c t=\"s\"><v>1</v></c></row>";
    }) << true << QString();
    // Row numbers go up in threes, which leaves two missing rows between neighbours, and each
    // fifth row is there but has no cells. The gaps also fall between two parts and must be filled
    // when the parts are put together.
    QTest::newRow("gaps between rows, empty rows") << plain << rows(30000, [](int r) {
        const QByteArray n = QByteArray::number(3 * r);
        return r % 5 ? "<row r=\"" + n + "\"><c r=\"C" + n + "\"><v>1</v></c></row>"
                     : "<row r=\"" + n + "\"/>";
    }) << true << QString();
    QTest::newRow("a comment among the rows") << plain << rows(40000, [&](int r) {
        return r == 20000 ? "<!-- here -->" + student(r) : student(r);
    }) << false << QString();
    // The replacement touches only the cell in column B, the one typed "s". The message must still
    // give row 33333 as counted from the top of the sheet and not from the start of a part.
    QTest::newRow("a bad cell deep in the sheet") << plain << rows(40000, [&](int r) {
        QByteArray row = student(r);
        return r == 33333 ? row.replace("t=\"s\"", "t=\"q\"") : row;
    }) << false << "book.xlsx, sheet “Sheet1”: row 33333, column B: the cell type “q” is unknown";
    // Row 20001 is written as row 5, with references that agree with it. Within that row nothing
    // is wrong; only the comparison with row 20000 shows the fault.
    QTest::newRow("rows out of order across the middle")
        << plain << rows(40000, [&](int r) { return student(r == 20001 ? 5 : r); }) << false
        << "book.xlsx, sheet “Sheet1”: row 5: the row comes after row 20000; rows must go down "
           "the sheet";
    // Only one row names its number, so the reader cuts there and nowhere else.
    QTest::newRow("a row number going back exactly at a cut")
        << plain
        << rows(40000,
                [](int r) {
                    return QByteArray(r == 20001 ? "<row r=\"5\">" : "<row>") +
                           "<c><v>1</v></c><c t=\"s\"><v>1</v></c></row>";
                })
        << false
        << "book.xlsx, sheet “Sheet1”: row 5: the row comes after row 20000; rows must go down "
           "the sheet";
    {
        // The rows text closes sheetData itself here, and largeSheetInParts looks for that tag so
        // as not to add it a second time.
        QByteArray merged = "</sheetData><mergeCells>";
        for (int r = 1; r <= 20000; ++r)
            merged += "<mergeCell ref=\"E" + QByteArray::number(r) + ":F" + QByteArray::number(r) +
                      "\"/>";
        QTest::newRow("more after the rows than one window inflates")
            << plain << rows(40000, student) + merged + "</mergeCells>" << true << QString();
    }
    // The root text brings its own XML declaration, so the test leaves out the UTF-8 one it would
    // otherwise put in front. A declaration may stand only once, at the very start.
    QTest::newRow("an encoding other than UTF-8")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + plain << rows(40000, student)
        << false
        << "book.xlsx, sheet “Sheet1”: the XML is not in UTF-8, the only encoding this reader "
           "takes";
    // The fault comes after the last row, yet the message names row 40000, column E, because that
    // is the last cell the reader had reached.
    QTest::newRow("malformed XML after the rows")
        << plain << rows(40000, student) + "</sheetData><mergeCells><x></mergeCells>" << false
        << "book.xlsx, sheet “Sheet1”: row 40000, column E: the XML is malformed at line 1: "
           "Opening and ending tag mismatch.";
}

void TestXlsxIo::largeSheetInParts()
{
    QFETCH(QByteArray, root);
    QFETCH(QByteArray, rows);
    QFETCH(bool, inParts);
    QFETCH(QString, error);
    Parts parts = Book({}, "<si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si>");
    parts["xl/worksheets/sheet1.xml"] =
        (root.startsWith("<?xml") ? QByteArray() : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
        root + "<sheetData>" + rows +
        (rows.contains("</sheetData>") ? "</worksheet>" : "</sheetData></worksheet>");
    // Confirms that the sheet is above 1 MiB, so that a case whose rows are later made shorter
    // does not quietly stop testing a large sheet.
    QVERIFY(parts["xl/worksheets/sheet1.xml"].size() > 1 << 20);
    const QByteArray zip = Zip(parts);
    // The same bytes are read with one thread and then with four. The single reading is checked
    // against the expected message, and the other is checked against the single one, for the
    // message as well as the table.
    const XlsxRead one = ReadXlsxFrom(zip, QStringLiteral("book.xlsx"), {}, 1);
    const XlsxRead many = ReadXlsxFrom(zip, QStringLiteral("book.xlsx"), {}, 4);
    QCOMPARE(one.error, error);
    QCOMPARE(many.error, one.error);
    QCOMPARE(one.readers, 1);
    QCOMPARE(many.readers > 1, inParts);
    QCOMPARE(many.table.rows.size(), one.table.rows.size());
    // Compared row by row, so a failure shows the one row that differs instead of 40,000. The
    // sizes must have been found equal first, since the loop indexes both tables.
    for (size_t r = 0; r < one.table.rows.size(); ++r)
        QCOMPARE(Show(Table{{many.table.rows[r]}}), Show(Table{{one.table.rows[r]}}));
}

// A reader that takes a number's value alone gets the table without the spellings (and without
// the formulas of saved values), on one thread and on several.
void TestXlsxIo::numbersWithoutSpelling()
{
    QByteArray rows;
    for (int r = 1; r <= 30000; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>82.400000000000006</v></c><c r=\"B" +
                n + "\" t=\"s\"><v>0</v></c><c r=\"C" + n + "\"><f>A" + n +
                "*2</f><v>1E-3</v></c></row>";
    }
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Zip(Book(rows, "<si><t>王小明</t></si>")));
    file.close();
    // Zip gives back an empty array when it cannot create its temporary file; this stops the test
    // here with a clear cause.
    QVERIFY(file.size() > 0);
    for (int threads : {1, 4}) {
        // The last argument asks for values alone. The expected row then has nothing between # and
        // =, and empty braces for the formula, while the numbers 82.4 and 0.001 and the shared
        // text are still complete.
        const XlsxRead read = ReadXlsx(path, {}, threads, false);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.readers > 1, threads > 1);
        QCOMPARE(read.table.rows.size(), size_t(30000));
        for (const Row &row : read.table.rows)
            QCOMPARE(Show(Table{{row}}), QStringLiteral("#=82.400000000000006 '王小明' {}=0.001"));
    }
}

// A table as WriteXlsxStream takes it.
RowStream StreamOf(const Table &table)
{
    RowStream stream;
    stream.header = table.rows.front();
    stream.rows = table.rows.size() - 1;
    // The callback holds a reference, so the table must outlive the stream. Index 0 is the first
    // row after the header, hence the + 1, and the row count leaves the header out. The table
    // needs at least a header row: for an empty one the subtraction above would wrap round.
    stream.make = [&table](std::size_t i, Row *row) { *row = table.rows[i + 1]; };
    return stream;
}

// The roster's rows again and again, with numbers of every kind, across several of the
// writer's stretches.
Table ManyRows(int rows)
{
    const Table roster = Roster();
    Table table;
    table.rows.push_back(roster.rows.front());
    // These values are hard to write consistently: 0.1 + 0.2 is not the double nearest to 0.3, the
    // long integer is beyond what a double holds exactly, and the others need exponents or none at
    // all.
    const double numbers[] = {82.4, 0.1 + 0.2, 1e300, -2.5e-12, 123456789012345678.0, 60, 0};
    for (int i = 0; i < rows; ++i) {
        // The remainder runs over the five rows below the roster's header, and the 1 steps over
        // the header itself. Row 1 follows again after row 5.
        Row row = roster.rows[std::size_t(1 + i % (int(roster.rows.size()) - 1))];
        row[0] = Number(i + 1);
        row.push_back(Number(numbers[i % 7]));
        // The text becomes a seventh cell, past the header's five. Its length varies from 40 to 69
        // characters, and the longest first comes at i = 1649, so the width of that column is not
        // known from the first rows.
        if (i % 97 == 0)
            row.push_back(Text(QString(40 + i % 30, u'寬'))); // a wider last column
        // Replaces whatever was built above, for i = 7, 507, 1007 and so on, so that such empty
        // rows turn up in different places of the table.
        if (i % 500 == 7)
            row = {Cell(), Text("")}; // a row with no value at all
        table.rows.push_back(row);
    }
    return table;
}

// The streamed writer's file is the whole-table writer's file, byte for byte in every part,
// whatever the number of threads.
void TestXlsxIo::streamedAsWritten_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("threads");
    QTest::newRow("the header alone") << 0 << 4;
    QTest::newRow("one row") << 1 << 4;
    QTest::newRow("several stretches, one thread") << 5000 << 1;
    QTest::newRow("several stretches, four threads") << 5000 << 4;
}

void TestXlsxIo::streamedAsWritten()
{
    QFETCH(int, rows);
    QFETCH(int, threads);
    const QTemporaryDir dir;
    const Table table = ManyRows(rows);
    const QString whole = dir.filePath(QStringLiteral("whole.xlsx"));
    const QString streamed = dir.filePath(QStringLiteral("streamed.xlsx"));
    QCOMPARE(WriteXlsx(whole, table, QStringLiteral("301 成績")), QString());
    std::size_t reported = 0;
    StreamControl control;
    // A failing check inside the callback marks the test as failed but returns only from the
    // callback. The last reported number must equal the row count at the end; the header is not
    // counted, so a table with a header alone ends at 0.
    control.progress = [&](std::size_t done, std::size_t total) {
        QVERIFY(done <= total && total == std::size_t(rows));
        reported = done;
    };
    QCOMPARE(
        WriteXlsxStream(streamed, StreamOf(table), QStringLiteral("301 成績"), control, threads),
        QString());
    QCOMPARE(reported, std::size_t(rows));
    const Parts expected = PartsOf(whole);
    const Parts written = PartsOf(streamed);
    // The names are compared first, so a part that only one file has fails here. The loop below
    // then compares the bytes and names the first part that differs.
    QCOMPARE(written.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(written.value(it.key()) == it.value(), qPrintable(it.key()));
    const XlsxRead back = ReadXlsx(streamed);
    QCOMPARE(back.error, QString());
    // The spellings are compared too, because both tables come from the reader and were written
    // from the same cells.
    QCOMPARE(Show(back.table), Show(ReadXlsx(whole).table));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"streamed.xlsx", "whole.xlsx"}));
}

// A stream that fails or is cancelled leaves the last good file as it was and nothing else;
// the message is the one a single thread gives, and a sheet too large is refused before any
// row is made.
void TestXlsxIo::streamFailure_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cancelAt"); // the row whose making cancels, -1 none, 0 from the start
    QTest::addColumn<QString>("message");
    // The callback's index 3000 is row 3002 of the sheet: one more for the header and one because
    // sheet rows count from 1. The other bad row, index 8000, would be row 8002.
    QTest::newRow("the first bad cell, though a later one fails first")
        << 9000 << -1
        << "out.xlsx: row 3002, column B: the text is longer than 32,767 characters, more than a "
           "cell holds";
    // The header takes row 1, so as many data rows as the sheet has rows end one row too far, at
    // 1,048,577.
    QTest::newRow("more rows than a sheet holds")
        << XlsxRowLimit << -1 << "out.xlsx: row 1048577: a sheet holds at most 1,048,576 rows";
    QTest::newRow("cancelled before it starts") << 9000 << 0 << Cancelled();
    QTest::newRow("cancelled on the way") << 9000 << 4000 << Cancelled();
}

void TestXlsxIo::streamFailure()
{
    QFETCH(int, rows);
    QFETCH(int, cancelAt);
    const QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.xlsx"));
    QFile old(target);
    old.open(QIODevice::WriteOnly);
    old.write("the last good export");
    old.close();

    // Both are atomic because the row callback may run on several threads at once, while the
    // writer watches the cancel flag from outside.
    std::atomic<bool> cancel{cancelAt == 0};
    std::atomic<std::size_t> made{0};
    RowStream stream;
    stream.header = {Text("座號"), Text("姓名")};
    stream.rows = std::size_t(rows);
    stream.make = [&](std::size_t i, Row *row) {
        ++made;
        // With cancelAt at -1 this is never true, as the index does not go below 0. With 0 the
        // flag was already set before the writer started, and no row is expected to be made.
        if (int(i) == cancelAt)
            cancel = true;
        // Row 3000's stretch is slow, so the later bad row's stretch fails first.
        const bool bad = cancelAt < 0 && (i == 3000 || i == 8000);
        if (bad && i == 3000)
            QThread::msleep(200);
        *row = {Number(double(i + 1)), Text(bad ? QString(32768, u'x') : QStringLiteral("王"))};
    };
    StreamControl control;
    control.cancel = &cancel;
    const QString error = WriteXlsxStream(target, stream, QStringLiteral("301"), control, 4);
    // The message for a cancelled write has no path in it, so the folder is cut off only where the
    // text begins with it.
    QTEST(error.startsWith(dir.path()) ? error.mid(dir.path().size() + 1) : error, "message");
    // A refusal for size or an early cancel must come before any work is done, so the callback
    // must not have run even once.
    if (rows == XlsxRowLimit || cancelAt == 0)
        QCOMPARE(made.load(), std::size_t(0));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xlsx"});
    old.open(QIODevice::ReadOnly);
    QCOMPARE(old.readAll(), QByteArray("the last good export"));
}

// Runs the tests with a core application and no window system, so they work without a display. The
// include after it is needed because the class with Q_OBJECT stands in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestXlsxIo)
#include "tst_xlsxio.moc"
