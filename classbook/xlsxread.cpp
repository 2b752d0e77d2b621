// SPDX-License-Identifier: MIT
#include "classbook/xlsxread.h"

#include "classbook/xlsxcells.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <thread>

namespace classbook {

namespace {

QString Quoted(const QString &text)
{
    return classbook::translate("classbook", "“%1”").arg(Visible(text));
}

QString Count(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

QString Doctype()
{
    return classbook::translate(
        "classbook", "the XML declares a DOCTYPE, which an XLSX file never has; refused");
}

QString NotUtf8()
{
    return classbook::translate("classbook",
                                "the XML is not in UTF-8, the only encoding this reader takes");
}

QString Refused()
{
    return classbook::translate("classbook", "refused as a damaged or hostile file");
}

// The four characters XML counts as white space. QChar::isSpace would also match a no-break space,
// which readText has to keep as part of a cell's text.
bool IsXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Gives 0 to 15, or -1 for anything else; the escape functions test the sign.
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
        // The escape is seven characters long, so i + 6 must still be an index into the text.
        // "_x000D_" becomes a CR, while "_x00" at the end of a text stays as it is.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            int value = 0;
            for (int k = 2; k < 6 && value >= 0; ++k) {
                const int d = HexDigit(text[i + k]);
                value = d < 0 ? -1 : value * 16 + d;
            }
            if (value >= 0) {
                out += QChar(char16_t(value));
                // Steps over the whole escape, so its result is not looked at again:
                // "_x005F_x0041_" gives "_" and then the plain "x0041_", not "A".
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
        // An underscore is escaped just where DecodeEscapes would take it for the start of an
        // escape: "_x0041_" is written "_x005F_x0041_", while "a_b" passes unchanged. The two
        // tests must keep the same shape, or a text would not come back as it was written.
        const bool escapeLike = c == u'_' && i + 6 < text.size() && text[i + 1] == u'x' &&
                                text[i + 6] == u'_' && HexDigit(text[i + 2]) >= 0 &&
                                HexDigit(text[i + 3]) >= 0 && HexDigit(text[i + 4]) >= 0 &&
                                HexDigit(text[i + 5]) >= 0;
        // Tab and line feed are legal in XML and stay raw. The code is padded to four digits
        // because DecodeEscapes looks for exactly four.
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
    // The second test keeps "+-3" malformed; with the plus taken off, from_chars would accept the
    // rest.
    if (text.size() > 1 && text[0] == u'+' && text[1] != u'-')
        text = text.mid(1); // from_chars takes no plus sign
    if (text.isEmpty())
        return false;
    QVarLengthArray<char, 64> buffer(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the narrowing below, which would turn U+0135 into the byte of a "5".
        if (text[i].unicode() > 0x7F)
            return false;
        buffer[i] = char(text[i].unicode());
    }
    const char *end = buffer.constData() + buffer.size();
    const auto [ptr, ec] = std::from_chars(buffer.constData(), end, *value);
    // ptr must have reached the end, so "12abc" fails though it starts with a number, and isfinite
    // turns away the "inf" and "nan" that from_chars reads. *value may have changed even when this
    // gives false.
    return ec == std::errc() && ptr == end && std::isfinite(*value);
}

// Reads a plain decimal number without sign or spaces. Twelve digits stay far below the range of
// qint64, so the loop needs no overflow check. Leading zeros pass; callers that refuse them test
// for them first. *value is left alone on failure.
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
    // Letters are digits of base 26 counted from 1, hence the + 1 here and the c - 1 at the end:
    // "B" gives 2 and so column 1, "AB" gives 1 * 26 + 2 = 28 and so column 27. A fourth letter is
    // left for ParseIndex to refuse.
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
    // An empty part stands for the package itself and gives "_rels/.rels", the name that read()
    // looks for first.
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
        // From "xl/workbook.xml", the target "../../a.xml" takes "xl" off, finds nothing left for
        // the second step up and gives an empty name.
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

} // namespace

namespace xlsx {

// The key under which m_entries holds a part. Case, backslashes and one leading slash are evened
// out, since the zip directory and a relationship may spell the same part differently:
// "/XL\Workbook.xml" becomes "xl/workbook.xml". Lookups have to use the same key as the insertion.
QString PartKey(const QString &name)
{
    QString key = name.toLower();
    key.replace(u'\\', u'/');
    return key.startsWith(u'/') ? key.mid(1) : key;
}

// Works from the outside in: zip directory, package relationships, workbook, its relationships,
// shared texts, then the one sheet. Later steps need the names or texts found by earlier ones, and
// a failure ends the reading through finish, which copies the message into the result. The rows
// are not in that result; they go to m_sink on the way.
XlsxRead XlsxReader::read(QIODevice *device, const QString &wanted)
{
    XlsxRead result;
    const auto finish = [&] {
        result.error = m_error;
        result.readers = m_readers;
        return result;
    };

    // An old .xls and a password-protected workbook are both OLE compound files.
    if (device->peek(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        fail(Where(m_fileName) +
             classbook::translate("classbook",
                                  "is an old Excel (.xls) file or a password-protected "
                                  "workbook; save it as .xlsx without a password and try again"));
        return finish();
    }
    QString missing;
    if (!LoadMinizip(&missing)) {
        fail(Where(m_fileName) + missing);
        return finish();
    }
    const MinizipFunctions &mz = Minizip();
    zlib_filefunc64_def io;
    XlsxZipFunctions(&io, device);
    m_zip = mz.unzOpen2_64("", &io);
    if (!m_zip) {
        damaged();
        return finish();
    }
    int status = mz.unzGoToFirstFile(m_zip);
    for (; status == UNZ_OK; status = mz.unzGoToNextFile(m_zip)) {
        if (m_entries.size() >= ZipEntryLimit) {
            fail(Where(m_fileName) +
                 classbook::translate("classbook", "holds more than %1 files; %2")
                     .arg(Count(ZipEntryLimit), Refused()));
            return finish();
        }
        unz_file_info64 info;
        char name[1024];
        ZipEntry entry;
        if (mz.unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            mz.unzGetFilePos64(m_zip, &entry.position) != UNZ_OK)
            break;
        entry.size = info.uncompressed_size;
        // The directory may claim a larger packed size than the file has room for; the claim is
        // cut down to the size of the file, as it would otherwise loosen a limit set as a multiple
        // of the packed size.
        entry.packed = std::min<ZPOS64_T>(info.compressed_size, ZPOS64_T(device->size()));
        entry.encrypted = info.flag & 1;
        // minizip ends the name with a null if it fits the buffer; qstrnlen stops at the buffer's
        // end when it does not.
        const QString key =
            PartKey(QString::fromUtf8(name, qsizetype(qstrnlen(name, sizeof name))));
        // Of two entries with the same key the first one counts.
        if (!m_entries.contains(key))
            m_entries.insert(key, entry);
    }
    // The walk is complete on UNZ_END_OF_LIST_OF_FILE alone. The break above leaves status at
    // UNZ_OK, so an entry whose data cannot be read ends up here too.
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
    // readWorkbook can return false without a message, when the root element is not a workbook.
    // The general message is for that case and for a missing part; a more exact one is kept.
    if (!has(workbook) || !readWorkbook(workbook, &entries)) {
        if (m_error.isEmpty())
            fail(Where(m_fileName) +
                 classbook::translate("classbook", "has no workbook; it is not an XLSX file"));
        return finish();
    }
    QHash<QString, Relationship> rels;
    if (!has(RelsOf(workbook))) {
        fail(Where(m_fileName) +
             classbook::translate("classbook", "the list of the workbook's parts (%1) is missing")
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
        fail(Where(m_fileName) +
             classbook::translate("classbook", "the workbook has no worksheets"));
        return finish();
    }
    // Points into worksheets, which must not change from here on.
    const SheetEntry *chosen = nullptr;
    for (const SheetEntry &entry : worksheets) {
        // Without a wanted name the first visible sheet is taken. A wanted name is compared
        // exactly, case included, and finds a hidden sheet as well.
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
        QString list = quoted.join(classbook::translate("classbook", ", "));
        if (result.sheets.size() > Shown)
            list +=
                classbook::translate("classbook", " and %1 more").arg(result.sheets.size() - Shown);
        fail(Where(m_fileName) +
             classbook::translate("classbook", "has no sheet named %1; its sheets are %2")
                 .arg(Quoted(wanted), list));
        return finish();
    }
    result.sheet = chosen->name;

    // The texts have to be read before the sheet, whose cells name them by position. A workbook
    // without such a part goes on; a cell that asks for a shared text then fails in readCell.
    for (const Relationship &rel : std::as_const(rels)) {
        if (rel.type == u"sharedStrings" && has(rel.part)) {
            if (!readSharedStrings(rel.part))
                return finish();
            break;
        }
    }

    // Set after the other parts have been read, since their readers put the name of their own part
    // here.
    m_place =
        classbook::translate("classbook", "%1, sheet %2").arg(m_fileName, Quoted(chosen->name));
    const auto rel = rels.constFind(chosen->id);
    if (rel == rels.cend()) {
        fail(where() +
             classbook::translate(
                 "classbook", "the workbook does not say where the sheet is (no relationship %1)")
                 .arg(chosen->id));
    } else if (rel->part.isEmpty()) {
        fail(where() + classbook::translate(
                           "classbook", "the workbook puts the sheet at %1, outside the file; %2")
                           .arg(Quoted(rel->target), Refused()));
    } else if (!has(rel->part)) {
        fail(where() +
             classbook::translate("classbook", "the sheet's part %1 is missing").arg(rel->part));
    } else {
        readSheet(rel->part);
    }
    return finish();
}

// Runs `step` on each token of a part to the end of its document. A step returns false after
// it has set the message; an XML problem it meets it leaves for this loop to report.
template <typename Step> bool XlsxReader::parse(const QString &part, Step step)
{
    // The device is given m_budget, which the parts of one file share, so the limit on the total
    // holds across calls.
    PartDevice device(m_zip, m_entries.value(PartKey(part)), &m_budget);
    if (!device.start())
        return damaged();
    QXmlStreamReader xml(&device);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            return fail(where() + Doctype());
        // Not reported yet, as the XML may have stopped because the device did; the checks below
        // find out which.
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
    // The device's reason goes before the XML reader's error: a part cut off at a limit also looks
    // like XML that ends too soon, and a message about that would hide the cause.
    switch (device.stop()) {
    case Stop::None:
        break;
    case Stop::Damaged:
        return damaged();
    case Stop::PartLimit:
        return fail(where() + classbook::translate("classbook", "unpacks to more than %1 MiB; %2")
                                  .arg(XlsxPartLimit >> 20)
                                  .arg(Refused()));
    case Stop::Ratio:
        return fail(where() +
                    classbook::translate("classbook",
                                         "unpacks to more than %1 times its packed size, which no "
                                         "spreadsheet does; %2")
                        .arg(XlsxRatioLimit)
                        .arg(Refused()));
    case Stop::TotalLimit:
        return fail(Where(m_fileName) +
                    classbook::translate("classbook", "unpacks to more than %1 MiB in all; %2")
                        .arg(XlsxTotalLimit >> 20)
                        .arg(Refused()));
    case Stop::LongText:
        // readText leaves m_inText set when the XML fails inside a text, so the message can speak
        // of the cell's limit. Outside a text the same stop is reported as a long run of XML.
        if (m_inText)
            return fail(
                where(m_row, m_column) +
                classbook::translate(
                    "classbook", "the text is longer than %1 characters, more than a cell holds")
                    .arg(Count(XlsxTextLimit)));
        [[fallthrough]];
    case Stop::LongToken:
        return fail(where(m_row, m_column) +
                    classbook::translate("classbook", "holds a run of XML longer than %1 MiB; %2")
                        .arg(TokenLimit >> 20)
                        .arg(Refused()));
    case Stop::Doctype:
        return fail(where() + Doctype());
    case Stop::NotUtf8:
        return fail(where() + NotUtf8());
    }
    if (xml.hasError())
        return fail(where(m_row, m_column) +
                    classbook::translate("classbook", "the XML is malformed at line %1: %2")
                        .arg(xml.lineNumber())
                        .arg(xml.errorString()));
    if (!device.finish())
        return damaged();
    return true;
}

// Fills rels by id from the .rels part that belongs to part. Targets marked external are left out,
// the first of two equal ids is kept, and a target is stored both resolved and as the file spells
// it, the latter for messages.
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
                        // The last segment of the type's URI tells the kinds apart, and it is the
                        // same in the transitional and the strict form of the format, whose URIs
                        // differ before it.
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
            // Told apart by namespace and not by prefix, as a file may bind another prefix than
            // "r" to the relationships: the id wanted here has a namespace, while name and state
            // have none. Both "hidden" and "veryHidden" make the sheet not visible.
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

// A text's position in m_strings is the index by which a cell of type "s" names it. An item
// without text is therefore pushed too; leaving it out would shift those after it.
bool XlsxReader::readSharedStrings(const QString &part)
{
    m_place = QStringLiteral("%1 (%2)").arg(m_fileName, part);
    return parse(part, [&](QXmlStreamReader &xml) {
        if (!xml.isStartElement() || xml.name() != u"si")
            return true;
        if (qint64(m_strings.size()) >= XlsxCellLimit)
            return fail(where() +
                        classbook::translate("classbook", "holds more than %1 texts; refused")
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
    // True means here that no message has been set, not that the text is complete; nothing is
    // added to *out, and the error is left for the caller to find.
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
    // Decoded after the trimming, so white space written as an escape is kept: "a_x000D_" still
    // ends in a CR.
    if (run)
        text = DecodeEscapes(text);
    *out += text;
    // The limit is on *out, so the runs of a rich text count together, and after decoding, so
    // "_x000D_" is one character. The second test catches the break at TokenLimit, where the
    // current token is still Characters.
    if (out->size() > XlsxTextLimit || !xml.isEndElement())
        return fail(
            where(m_row, m_column) +
            classbook::translate("classbook",
                                 "the text is longer than %1 characters, more than a cell holds")
                .arg(Count(XlsxTextLimit)));
    return true;
}

// A string item, <si> or <is>: its <t>, or the <t> of each rich-text run <r> joined. Phonetic
// runs (<rPh>) and run properties are not part of the text.
bool XlsxReader::readItem(QXmlStreamReader &xml, QString *out)
{
    // 1 inside a run <r>, 0 outside. readText and skipCurrentElement take the end tags of what
    // they read, so an end tag met here closes a run or, at depth 0, the item. In
    // <si><r><t>a</t></r><r><t>b</t></r></si> depth goes 0, 1, 0, 1, 0, and the last end tag
    // leaves the loop with "ab".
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

// When the threads give up, this thread reads the sheet again from its start with a new
// SheetState. m_skip then holds the number of rows the sink already has, and deliver passes over
// them.
bool XlsxReader::readSheet(const QString &part)
{
    if (readSheetInParts(part))
        return true;
    SheetState state;
    return parse(part, [&](QXmlStreamReader &xml) { return sheetStep(xml, &state); });
}

// Takes one token outside a row, but a whole row once it meets one. The single reading and the
// threads' readers both use it, so the same rules hold for both; what has to outlast a call is in
// state. True says that no message was set, so the caller still has to ask xml.hasError().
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
    // A row without a number follows the one before it: row 5 after row 4, and row 1 at the start
    // of the sheet.
    qint64 number = state->lastRow + 1;
    // Cleared so that a message about this row's number does not name the cell read last.
    m_row = -1;
    m_column = -1;
    if (!r.isEmpty() && (r.startsWith(u'0') || !ParseIndex(r, &number)))
        return fail(where() + classbook::translate("classbook", "the row number %1 is malformed")
                                  .arg(Quoted(r.toString())));
    // Has to come before the casts to int below, since ParseIndex lets through twelve digits, more
    // than an int holds.
    if (number > XlsxRowLimit)
        return fail(where() + classbook::translate(
                                  "classbook", "row %1 is beyond the last row a sheet can have, %2")
                                  .arg(number)
                                  .arg(Count(XlsxRowLimit)));
    // Rules out duplicates too. The sink in ReadInto relies on rising numbers.
    if (number <= state->lastRow)
        return fail(where(int(number)) +
                    classbook::translate("classbook",
                                         "the row comes after row %1; rows must go down "
                                         "the sheet")
                        .arg(state->lastRow));
    state->lastRow = m_row = int(number);
    // 0 means that no row has been seen, as rows count from 1. readSheetInParts compares a
    // stretch's firstRow with the lastRow of the stretch before, which carries the rule on order
    // across the cuts.
    if (state->firstRow == 0)
        state->firstRow = m_row;
    return readRow(xml);
}

// Collects the cells in m_current through readCell and place. A row in which no cell was placed is
// not delivered; ReadInto makes an empty row of it when a later one follows.
bool XlsxReader::readRow(QXmlStreamReader &xml)
{
    m_lastColumn = -1;
    m_current.clear();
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
    // A row grew a cell at a time; it is kept at its size, not at twice it. The next row most
    // likely has as many cells.
    if (!m_current.empty() && !xml.hasError()) {
        // Not reached after an XML error, when the row may lack its last cells.
        const size_t width = m_current.size();
        m_current.shrink_to_fit();
        deliver(m_row, std::move(m_current));
        m_current = Row();
        m_current.reserve(width);
    }
    return true;
}

// Finds the cell's column, then reads its children, then lets its type decide what they mean.
// Returning true without a call of place leaves the cell empty; if a later cell of the row has a
// value, place fills the gap.
bool XlsxReader::readCell(QXmlStreamReader &xml)
{
    // Kept by value: ref and type are views into it, and type is still needed after the children
    // have been read, when the reader has moved on to other tokens.
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView ref = attributes.value(QLatin1String("r"));
    const QStringView type = attributes.value(QLatin1String("t"));
    int column = m_lastColumn + 1;
    if (!ref.isEmpty()) {
        qint64 row = 0;
        if (!ParseReference(ref, &row, &column))
            return fail(where(m_row) +
                        classbook::translate("classbook", "the cell reference %1 is malformed")
                            .arg(Quoted(ref.toString())));
        if (row != m_row)
            return fail(where(m_row) + classbook::translate(
                                           "classbook", "the cell reference %1 is not in this row")
                                           .arg(Quoted(ref.toString())));
    }
    // Three letters reach as far as ZZZ, which is column 18277 counted from 0, so a well-formed
    // reference can still lie beyond the sheet.
    if (column >= XlsxColumnLimit)
        return fail(
            where(m_row) +
            classbook::translate("classbook",
                                 "the cell %1 is beyond the last column a sheet can have, %2")
                .arg(ref.isEmpty() ? ColumnName(column) + QString::number(m_row) : ref.toString(),
                     ColumnName(XlsxColumnLimit - 1)));
    // place resizes the row up to the new column and would cut cells off if columns went back. A
    // duplicate fails here too.
    if (column <= m_lastColumn)
        return fail(where(m_row, column) +
                    classbook::translate("classbook",
                                         "the cell comes after column %1; cells must go "
                                         "from left to right")
                        .arg(ColumnName(m_lastColumn)));
    // Moves on even if the cell turns out to be empty, so that a next cell without a reference
    // gets the right column.
    m_column = m_lastColumn = column;

    QString formula, value, inline_;
    // An absent <v> and an empty one differ: in a cell of type "s" the first leaves the cell
    // empty, the second fails as a malformed index.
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
    // The cell may be incomplete, so it is not placed; the caller finds the error.
    if (xml.hasError())
        return true;

    const auto number = [&](double *out) {
        if (ParseNumber(value, out))
            return true;
        return fail(
            where(m_row, m_column) +
            classbook::translate("classbook", "the number %1 is malformed").arg(Quoted(value)));
    };
    const bool numeric = type.isEmpty() || type == u"n";
    // A formula whose saved result is a text, TRUE/FALSE or an error value is that result, as
    // the same cell without its formula would be.
    if (hasFormula && (numeric || !hasValue)) {
        // Scripts write a formula with an empty value, <v></v> or <v/>: it has no value yet.
        double result = std::numeric_limits<double>::quiet_NaN();
        // NaN stands for a formula without a saved value. When the type is not numeric there is no
        // <v> here, so number is not called.
        if (numeric && hasValue && !value.isEmpty() && !number(&result))
            return false;
        // The formula's text is kept if the spelling was asked for, or if there is no result to
        // stand in its place.
        return place(column, Cell{Cell::Kind::Formula,
                                  m_spelling || std::isnan(result) ? formula : QString(), result});
    }
    if (numeric) {
        double result = 0;
        // A cell without a value, such as one that has just a format, is not placed and adds
        // nothing to m_cells by itself.
        if (value.isEmpty())
            return true;
        if (!number(&result))
            return false;
        return place(column, Cell::MakeNumber(result, m_spelling ? value : QString()));
    }
    if (type == u"s") {
        qint64 index = -1;
        if (!hasValue)
            return true;
        // The index counts from 0, so of three texts the last is 2.
        if (!ParseIndex(value, &index) || index >= qint64(m_shared->size()))
            return fail(where(m_row, m_column) +
                        classbook::translate("classbook",
                                             "the shared text %1 does not exist (the file has %2)")
                            .arg(Quoted(value))
                            .arg(m_shared->size()));
        return place(column, Cell::MakeText((*m_shared)[size_t(index)]));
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
                    classbook::translate("classbook", "the TRUE/FALSE value %1 is malformed")
                        .arg(Quoted(value)));
    }
    // These are kept as text. readText does not decode escapes in a <v>, so it is done here for
    // "str", the saved text of a formula.
    if (type == u"str" || type == u"e" || type == u"d")
        return !hasValue ||
               place(column, Cell::MakeText(type == u"str" ? DecodeEscapes(value) : value));
    return fail(where(m_row, m_column) +
                classbook::translate("classbook", "the cell type %1 is unknown")
                    .arg(Quoted(type.toString())));
}

bool XlsxReader::place(int column, Cell &&cell)
{
    Row &row = m_current;
    // Counts the gap as well: with A and B in the row, a value in E (column 4) adds 4 + 1 - 2 = 3.
    // Tested before the resize, so that a far column does not take the memory first.
    m_cells += column + 1 - qint64(row.size());
    if (m_cells > XlsxCellLimit)
        return fail(where(m_row, column) +
                    classbook::translate(
                        "classbook",
                        "the sheet has more than %1 cells, counting the empty ones before each "
                        "value; refused")
                        .arg(Count(XlsxCellLimit)));
    row.resize(size_t(column));
    row.push_back(std::move(cell));
    return true;
}

// Both ways of reading come through here once for a row that holds cells, so counting m_skip down
// passes over just the rows the sink was given before the second reading.
void XlsxReader::deliver(int number, Row &&row)
{
    if (m_skip > 0)
        --m_skip;
    else
        m_sink(number, std::move(row));
}

} // namespace xlsx

using xlsx::XlsxReader;

namespace {
// 0 or less asks for as many threads as the machine runs at once; hardware_concurrency may give 0
// when it cannot tell, which becomes 1.
int ThreadsFor(int threads)
{
    return threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
}

// The rows into a table, where the gaps between them are empty rows.
XlsxRead ReadInto(const QString &fileName, QIODevice *device, const QString &sheet, int threads,
                  bool spelling)
{
    Table table;
    const auto keep = [&table](int number, Row &&row) {
        // Rows count from 1 and come in rising order, so this does not shrink the table: after row
        // 1, row 4 resizes it to 3 and is pushed at index 3, with two empty rows between.
        table.rows.resize(size_t(number - 1));
        table.rows.push_back(std::move(row));
    };
    // keep needs no lock: readSheetInParts calls the sink on the calling thread, and its workers
    // collect their rows in pieces of their own.
    XlsxRead result = XlsxReader(fileName, ThreadsFor(threads), keep, spelling).read(device, sheet);
    // After a failure the rows kept so far are dropped, and the result has no partial table.
    if (result.ok())
        result.table = std::move(table);
    return result;
}
} // namespace

XlsxRead ReadXlsx(const QString &path, const QString &sheet, int threads, bool spelling)
{
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        XlsxRead result;
        result.error =
            Where(name) +
            classbook::translate("classbook", "cannot be opened: %1").arg(file.errorString());
        return result;
    }
    return ReadInto(name, &file, sheet, threads, spelling);
}

// A closed device is opened here and left open. The spelling of numbers and the text of formulas
// are kept, as in the overload for bytes, while ReadXlsx leaves that to its caller.
XlsxRead ReadXlsxFrom(QIODevice *device, const QString &fileName, const QString &sheet, int threads)
{
    if (!device->isOpen())
        device->open(QIODevice::ReadOnly);
    return ReadInto(fileName, device, sheet, threads, true);
}

XlsxRead ReadXlsxFrom(const QByteArray &bytes, const QString &fileName, const QString &sheet,
                      int threads)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadInto(fileName, &buffer, sheet, threads, true);
}

} // namespace classbook
