// SPDX-License-Identifier: MIT
#include "classbook/oneroster.h"

#include "classbook/atomicfile.h"
#include "classbook/csvio.h"
#include "classbook/importplan.h"
#include "classbook/layout.h"
#include "classbook/lazylibs.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/xlsxstream.h"
#include "classbook/xlsxzip.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>

namespace classbook {

namespace {

// The files and their columns, in the binding's order.
const QStringList ManifestColumns = {QStringLiteral("propertyName"), QStringLiteral("value")};
const QStringList UserColumns = {
    "sourcedId", "status",          "dateLastModified", "enabledUser", "username", "userIds",
    "givenName", "familyName",      "middleName",       "identifier",  "email",    "sms",
    "phone",     "agentSourcedIds", "grades",           "password"};
const QStringList CategoryColumns = {"sourcedId", "status", "dateLastModified", "title", "weight"};
const QStringList LineItemColumns = {"sourcedId",         "status",
                                     "dateLastModified",  "title",
                                     "description",       "assignDate",
                                     "dueDate",           "classSourcedId",
                                     "categorySourcedId", "gradingPeriodSourcedId",
                                     "resultValueMin",    "resultValueMax"};
const QStringList ResultColumns = {"sourcedId",
                                   "status",
                                   "dateLastModified",
                                   "lineItemSourcedId",
                                   "studentSourcedId",
                                   "scoreStatus",
                                   "score",
                                   "scoreDate",
                                   "comment"};

// What the package holds: bulk for ours, absent for the rest of the binding's files.
const char *const AbsentFiles[] = {
    "academicSessions",    "classes",      "classResources", "courses",
    "courseResources",     "demographics", "enrollments",    "lineItemLearningObjectiveIds",
    "lineItemScoreScales", "orgs",         "resources",      "resultLearningObjectiveIds",
    "resultScoreScales",   "roles",        "scoreScales",    "userProfiles",
    "userResources"};
const char *const BulkFiles[] = {"categories", "lineItems", "results", "users"};

constexpr qint64 PartLimit = kCsvFileSize; // bytes one file may inflate to

Row TextRow(const QStringList &texts)
{
    Row row;
    for (const QString &t : texts)
        row.push_back(t.isEmpty() ? Cell{} : Cell::MakeText(t));
    return row;
}

// The category (by its setting) of each of the sheet's inputs.
int SettingOf(SheetKind sheet, int field)
{
    return sheet == SheetKind::Weighted ? field : std::min(field, 2);
}

std::vector<const Column *> Inputs(SheetKind sheet)
{
    std::vector<const Column *> inputs;
    for (const Column &c : ColumnsOf(sheet))
        if (c.role == ColumnRole::Field)
            inputs.push_back(&c);
    return inputs;
}

// A score as OneRoster holds one: a plain number.
bool PlainNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"(^-?\d+(\.\d+)?$)"));
    return number.match(text).hasMatch();
}

} // namespace

bool WriteOneRoster(const QString &path, const ClassInfo &info,
                    const std::vector<QString> &settings,
                    const std::vector<const Student *> &students, const QDate &date, QString *error,
                    const StreamControl &control)
{
    const SheetKind sheet = info.sheet;
    const QString day = date.toString(Qt::ISODate);
    const QString classId =
        QStringLiteral("class-") + (info.name.isEmpty() ? QStringLiteral("1") : info.name);
    const QString periodId = QStringLiteral("term-%1-%2").arg(info.schoolYear, info.term);
    const std::vector<const Column *> inputs = Inputs(sheet);

    if (!LoadMinizip(error)) {
        *error = Where(path) + *error;
        return false;
    }
    // The zip goes beside the target and over it at the end.
    AtomicFile temporary(path);
    if (!temporary.open()) {
        *error = Where(path) + temporary.errorString();
        return false;
    }
    const QByteArray name = QFile::encodeName(temporary.fileName());
    zipFile zip = Minizip().zipOpen64(name.constData(), APPEND_STATUS_CREATE);
    bool ok = zip != nullptr;
    bool cancelled = false;
    QString csvError; // a text the CSV cannot hold, named
    const auto stop = [&] {
        cancelled = cancelled || (control.cancel && control.cancel->load());
        return cancelled;
    };

    // The students' rows (users and results) done so far, of all there are; told as students.
    const std::size_t total = students.size() * (1 + inputs.size());
    std::size_t done = 0;

    // Each file's rows are made, written as CSV and deflated into the zip a stretch at a time,
    // so that only one stretch of rows is held, whatever the size of the class.
    const auto writeFile = [&](const QString &file, const QStringList &header, std::size_t rows,
                               const std::function<QStringList(std::size_t)> &make) {
        constexpr std::size_t Stretch = 2048;
        zip_fileinfo about{};
        if (!ok || stop() ||
            Minizip().zipOpenNewFileInZip64(zip, file.toUtf8().constData(), &about, nullptr, 0,
                                            nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                            0) != ZIP_OK) {
            ok = false;
            return;
        }
        CsvWriteOptions options;
        options.encoding = CsvEncoding::Utf8;
        Table stretch;
        stretch.rows.push_back(TextRow(header));
        QByteArray bytes;
        for (std::size_t i = 0; ok; ++i) {
            if (stretch.rows.size() >= Stretch || i == rows) {
                ok = !stop() && WriteCsv(stretch, file, &bytes, &csvError, options) &&
                     Minizip().zipWriteInFileInZip(zip, bytes.constData(),
                                                   unsigned(bytes.size())) == ZIP_OK;
                options.firstRow += qint64(stretch.rows.size());
                stretch.rows.clear();
                if (ok && control.progress && total > 0)
                    control.progress(done * students.size() / total, students.size());
            }
            if (i == rows)
                break;
            stretch.rows.push_back(TextRow(make(i)));
        }
        ok = Minizip().zipCloseFileInZip(zip) == ZIP_OK && ok;
    };

    QList<QStringList> manifest = {{"manifest.version", "1.0"}, {"oneroster.version", "1.2"}};
    for (const char *f : AbsentFiles)
        manifest.push_back({QStringLiteral("file.") + QLatin1String(f), "absent"});
    for (const char *f : BulkFiles)
        manifest.push_back({QStringLiteral("file.") + QLatin1String(f), "bulk"});
    manifest.push_back({"source.systemName", "tallyfen"});
    manifest.push_back({"source.systemCode", "tallyfen"});
    writeFile(QStringLiteral("manifest.csv"), ManifestColumns, std::size_t(manifest.size()),
              [&](std::size_t i) { return manifest[qsizetype(i)]; });

    writeFile(QStringLiteral("users.csv"), UserColumns, students.size(), [&](std::size_t i) {
        const Student &s = *students[i];
        ++done;
        return QStringList{QStringLiteral("student-%1").arg(s.id),  {},     {}, "true", s.number,
                           QStringLiteral("{seat:%1}").arg(s.seat), s.name, {}, {},     s.number};
    });

    QList<QStringList> categories;
    for (size_t k = 0; k < inputs.size(); ++k) {
        const int setting = SettingOf(sheet, int(k));
        if (k > 0 && SettingOf(sheet, int(k) - 1) == setting)
            continue;
        const QString title = sheet == SheetKind::Quick && setting == 2 ? QStringLiteral("平時作業")
                                                                        : inputs[k]->header;
        categories.push_back({QStringLiteral("category-%1").arg(setting + 1),
                              {},
                              {},
                              title,
                              settings[size_t(setting)]});
    }
    writeFile(QStringLiteral("categories.csv"), CategoryColumns, std::size_t(categories.size()),
              [&](std::size_t i) { return categories[qsizetype(i)]; });

    writeFile(QStringLiteral("lineItems.csv"), LineItemColumns, inputs.size(), [&](std::size_t k) {
        return QStringList{QStringLiteral("item-%1").arg(k + 1),
                           {},
                           {},
                           inputs[k]->header,
                           {},
                           day,
                           day,
                           classId,
                           QStringLiteral("category-%1").arg(SettingOf(sheet, int(k)) + 1),
                           periodId,
                           "0",
                           "100"};
    });

    writeFile(QStringLiteral("results.csv"), ResultColumns, students.size() * inputs.size(),
              [&](std::size_t i) {
                  const Student &s = *students[i / inputs.size()];
                  const std::size_t k = i % inputs.size();
                  const QString &text = s.fields[k];
                  const bool unticked = sheet == SheetKind::Quick && k >= 2 && !s.ticks[k - 2];
                  const QString status = unticked         ? QStringLiteral("exempt")
                                         : text.isEmpty() ? QStringLiteral("not submitted")
                                                          : QStringLiteral("fully graded");
                  const bool plain = !unticked && PlainNumber(text);
                  ++done;
                  return QStringList{QStringLiteral("result-%1-%2").arg(s.id).arg(k + 1),
                                     {},
                                     {},
                                     QStringLiteral("item-%1").arg(k + 1),
                                     QStringLiteral("student-%1").arg(s.id),
                                     status,
                                     plain ? text : QString(),
                                     day,
                                     plain || unticked ? QString() : text};
              });

    if (zip && Minizip().zipClose(zip, nullptr) != ZIP_OK)
        ok = false;
    if (cancelled) {
        *error = Cancelled();
        return false;
    }
    if (!ok || !temporary.commit()) {
        *error = !csvError.isEmpty()
                     ? csvError
                     : Where(path) + classbook::translate(
                                         "classbook", "the OneRoster package could not be written");
        return false;
    }
    return true;
}

namespace {

// What a package read may make the import do. users.csv and results.csv, which grow with the
// class, are inflated a piece at a time and their rows taken as they end, so only the table of
// the class is held; the other files are a few rows, read whole. A file's own size is bounded by
// the most the export writes for the largest class: every text at MaxFieldLength UTF-16 units,
// each at most 3 bytes of UTF-8 (a quote is 2, doubled), between quotes; the rest of a row, ids
// and dates and commas, well under 256 bytes.
constexpr qint64 TextBytes = 3 * qint64(MaxFieldLength) + 2;
constexpr qint64 UserRowBytes = 3 * TextBytes + 256;      // the number twice and the name
constexpr qint64 ResultRowBytes = TextBytes + 256;        // the score or the text as a comment
constexpr qint64 UserRows = qint64(MaxClassStudents) + 1; // with the header
constexpr qint64 UsersBytes = UserRows * UserRowBytes;
constexpr int MaxColumns = 256; // the binding's columns and some of its metadata.* extensions
// results.csv may hold one row for each student and line item (at most kCsvRows of them, read
// whole), and its bound in bytes is counted in a qint64 without overflow.
static_assert(qint64(MaxClassStudents) * kCsvRows <
                  std::numeric_limits<qint64>::max() / ResultRowBytes,
              "the bound of results.csv fits a qint64");

QString EntryWhere(const QString &path, const QString &file)
{
    return Where(path) + file + classbook::translate("classbook", ": ");
}

// Opens one file of the package as the zip's current file, refused before any of it is inflated
// when its entry owns to more than maxBytes or to a ratio no CSV reaches (a zip bomb's).
bool OpenEntry(unzFile zip, const QString &path, const QString &file, qint64 maxBytes,
               unz_file_info64 *info, QString *error)
{
    const QString where = EntryWhere(path, file);
    if (Minizip().unzLocateFile(zip, file.toUtf8().constData(), 0) != UNZ_OK) {
        *error = where + classbook::translate("classbook", "the package has no such file");
        return false;
    }
    if (Minizip().unzGetCurrentFileInfo64(zip, info, nullptr, 0, nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        (info->flag & 1)) {
        *error =
            where + classbook::translate("classbook", "it cannot be read (damaged or encrypted)");
        return false;
    }
    if (info->uncompressed_size > ZPOS64_T(maxBytes)) {
        *error =
            where +
            classbook::translate("classbook",
                                 "it says it inflates to %1 MiB, more than the %2 MiB this file of "
                                 "the largest class takes")
                .arg(QLocale(QLocale::English).toString(qint64(info->uncompressed_size >> 20)),
                     QLocale(QLocale::English).toString(maxBytes >> 20));
        return false;
    }
    if (xlsx::PastRatio(qint64(info->uncompressed_size), info->compressed_size)) {
        *error =
            where + classbook::translate(
                        "classbook", "it inflates to more than %1 times its packed size, as only a "
                                     "zip bomb does")
                        .arg(XlsxRatioLimit);
        return false;
    }
    if (Minizip().unzOpenCurrentFile(zip) != UNZ_OK) {
        *error =
            where + classbook::translate("classbook", "it cannot be read (damaged or encrypted)");
        return false;
    }
    return true;
}

// Inflates the current file a piece at a time into take; false, with *error, if take refuses a
// piece or the file is damaged (a wrong checksum, fewer bytes than its entry says).
bool Inflate(unzFile zip, const QString &where, const unz_file_info64 &info,
             const std::function<bool(QByteArrayView)> &take, QString *error)
{
    std::vector<char> buffer(1 << 18);
    ZPOS64_T count = 0;
    int n = 0;
    while ((n = Minizip().unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) {
        count += ZPOS64_T(n);
        if (!take(QByteArrayView(buffer.data(), n))) {
            Minizip().unzCloseCurrentFile(zip);
            return false;
        }
    }
    if (Minizip().unzCloseCurrentFile(zip) != UNZ_OK || n < 0 || count != info.uncompressed_size) {
        *error = where + classbook::translate("classbook", "it is damaged");
        return false;
    }
    return true;
}

// Reads one small file of the package whole, at most PartLimit bytes inflated.
bool ReadPart(unzFile zip, const QString &path, const QString &file, QByteArray *bytes,
              QString *error)
{
    const QString where = EntryWhere(path, file);
    unz_file_info64 info{};
    if (!OpenEntry(zip, path, file, PartLimit, &info, error))
        return false;
    bytes->clear();
    return Inflate(
        zip, where, info,
        [&](QByteArrayView piece) {
            bytes->append(piece);
            return true;
        },
        error);
}

// A file's columns by its header's names; a missing column is a problem named with the file.
struct Csv
{
    QString file;
    QHash<QString, int> columns;
    std::vector<Row> rows;

    int Column(const char *column) const { return columns.value(QString::fromLatin1(column), -1); }
    QString Get(const Row &row, const char *column) const { return Get(row, Column(column)); }
    static QString Get(const Row &row, int c)
    {
        return c >= 0 && c < int(row.size()) ? row[size_t(c)].text : QString();
    }
};

// Whether the cells a row gives the class fit a cell of the class book, which keeps the table of
// the largest class within what the class file itself holds.
bool Fit(const QString &where, int row, const Row &cells, std::initializer_list<int> columns,
         QString *problem)
{
    for (const int c : columns) {
        const qsizetype length = Csv::Get(cells, c).size();
        if (length > MaxFieldLength) {
            *problem =
                Where(where, row, c) +
                classbook::translate(
                    "classbook", "holds %1 characters; a cell of the class book holds at most %2")
                    .arg(length)
                    .arg(MaxFieldLength);
            return false;
        }
    }
    return true;
}

bool TakeHeader(const QString &path, const QString &file, const Row &header,
                const QStringList &required, Csv *csv, QString *error)
{
    csv->file = file;
    for (int c = 0; c < int(header.size()); ++c)
        csv->columns.insert(header[size_t(c)].text.trimmed(), c);
    for (const QString &name : required)
        if (!csv->columns.contains(name)) {
            *error = Where(path) + file +
                     classbook::translate("classbook", ": it has no %1 column").arg(name);
            return false;
        }
    return true;
}

bool ReadCsvPart(unzFile zip, const QString &path, const QString &file, const QStringList &required,
                 Csv *csv, QString *error)
{
    QByteArray bytes;
    if (!ReadPart(zip, path, file, &bytes, error))
        return false;
    CsvContent content;
    if (!ReadCsv(bytes, QFileInfo(path).fileName() + u'/' + file, &content, error))
        return false;
    if (content.table.rows.empty()) {
        *error = Where(path) + file + classbook::translate("classbook", ": it is empty");
        return false;
    }
    if (!TakeHeader(path, file, content.table.rows.front(), required, csv, error))
        return false;
    csv->rows.assign(content.table.rows.begin() + 1, content.table.rows.end());
    return true;
}

// Reads a file that grows with the class as it inflates: its header into *csv and each row after
// it, with its row from 1, to take, which may refuse it with *error set. At most maxBytes.
bool StreamCsvPart(unzFile zip, const QString &path, const QString &file, qint64 maxBytes,
                   const QStringList &required, Csv *csv,
                   const std::function<bool(int, const Row &, QString *)> &take, QString *error)
{
    const QString where = EntryWhere(path, file);
    unz_file_info64 info{};
    if (!OpenEntry(zip, path, file, maxBytes, &info, error))
        return false;
    bool header = false;
    CsvRowReader reader(QFileInfo(path).fileName() + u'/' + file, MaxColumns,
                        [&](int row, Row &&cells, QString *problem) {
                            if (header)
                                return take(row, cells, problem);
                            header = true;
                            return TakeHeader(path, file, cells, required, csv, problem);
                        });
    if (!Inflate(
            zip, where, info, [&](QByteArrayView piece) { return reader.feed(piece); }, error) ||
        !reader.finish()) {
        if (error->isEmpty())
            *error = reader.error();
        return false;
    }
    if (!header) {
        *error = Where(path) + file + classbook::translate("classbook", ": it is empty");
        return false;
    }
    return true;
}

} // namespace

bool ReadOneRoster(const QString &path, SheetKind sheet, Table *table,
                   std::vector<std::pair<int, QString>> *weights, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        *error = Where(path) + classbook::translate("classbook", "there is no such file");
        return false;
    }
    if (!LoadMinizip(error)) {
        *error = Where(path) + *error;
        return false;
    }
    unzFile zip = Minizip().unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        *error = Where(path) +
                 classbook::translate("classbook", "it is not a zip file (a OneRoster package)");
        return false;
    }
    struct Closer
    {
        unzFile zip;
        ~Closer() { Minizip().unzClose(zip); }
    } closer{zip};
    const QString name = QFileInfo(path).fileName();
    error->clear();
    Csv manifest, users, categories, lineItems, results;
    if (!ReadCsvPart(zip, path, QStringLiteral("manifest.csv"), ManifestColumns, &manifest,
                     error) ||
        !ReadCsvPart(zip, path, QStringLiteral("categories.csv"), {"sourcedId", "weight"},
                     &categories, error) ||
        !ReadCsvPart(zip, path, QStringLiteral("lineItems.csv"),
                     {"sourcedId", "title", "categorySourcedId"}, &lineItems, error))
        return false;

    // Line items by their titles, as a spreadsheet's headers name the sheet's inputs.
    QHash<QString, int> fieldOf;
    QHash<QString, QString> categoryOf;
    for (const Row &r : lineItems.rows) {
        const Column *c = ColumnForHeader(sheet, lineItems.Get(r, "title"));
        if (c && c->role == ColumnRole::Field) {
            fieldOf.insert(lineItems.Get(r, "sourcedId"), c->index);
            categoryOf.insert(lineItems.Get(r, "categorySourcedId"), QString::number(c->index));
        }
    }
    for (const Row &r : categories.rows) {
        const QString field = categoryOf.value(categories.Get(r, "sourcedId"));
        if (!field.isEmpty())
            weights->emplace_back(SettingOf(sheet, field.toInt()), categories.Get(r, "weight"));
    }

    const std::vector<const Column *> inputs = Inputs(sheet);
    table->rows.clear();
    QStringList header = {QStringLiteral("座號"), QStringLiteral("學號"), QStringLiteral("姓名")};
    for (const Column *c : inputs)
        header << c->header;
    table->rows.push_back(TextRow(header));
    QHash<QString, size_t> rowOf;
    static const QRegularExpression seat(QStringLiteral(R"(\{seat:(\d+)\})"));
    const QLocale english(QLocale::English);
    int userIds = -1, givenName = -1, familyName = -1, identifier = -1, sourcedId = -1;
    const auto user = [&](int row, const Row &r, QString *problem) {
        if (row > UserRows) {
            *problem =
                Where(name + u'/' + users.file, row) +
                classbook::translate("classbook",
                                     "the package has more students than the %1 a class can hold")
                    .arg(english.toString(MaxClassStudents));
            return false;
        }
        if (sourcedId < 0) {
            userIds = users.Column("userIds");
            givenName = users.Column("givenName");
            familyName = users.Column("familyName");
            identifier = users.Column("identifier");
            sourcedId = users.Column("sourcedId");
        }
        if (!Fit(name + u'/' + users.file, row, r, {userIds, givenName, familyName, identifier},
                 problem))
            return false;
        const QRegularExpressionMatch m = seat.match(Csv::Get(r, userIds));
        Row out = TextRow({m.hasMatch() ? m.captured(1) : QString(), Csv::Get(r, identifier),
                           Csv::Get(r, familyName) + Csv::Get(r, givenName)});
        out.resize(3 + inputs.size());
        rowOf.insert(Csv::Get(r, sourcedId), table->rows.size());
        table->rows.push_back(std::move(out));
        return true;
    };
    if (!StreamCsvPart(zip, path, QStringLiteral("users.csv"), UsersBytes,
                       {"sourcedId", "userIds", "givenName", "identifier"}, &users, user, error))
        return false;

    // At most one result for each student and line item, each row as long as the export's.
    const qint64 students = qint64(table->rows.size()) - 1;
    const qint64 items = std::max<qint64>(1, qint64(lineItems.rows.size()));
    const qint64 resultRows = students * items + 1;
    int lineItem = -1, student = -1, scoreStatus = -1, score = -1, comment = -1;
    const auto result = [&](int row, const Row &r, QString *problem) {
        if (row > resultRows) {
            *problem = Where(name + u'/' + results.file, row) +
                       classbook::translate(
                           "classbook",
                           "the package has more results than one for each of its %1 students "
                           "and %2 line items")
                           .arg(english.toString(students), english.toString(items));
            return false;
        }
        if (student < 0) {
            lineItem = results.Column("lineItemSourcedId");
            student = results.Column("studentSourcedId");
            scoreStatus = results.Column("scoreStatus");
            score = results.Column("score");
            comment = results.Column("comment");
        }
        if (!Fit(name + u'/' + results.file, row, r, {score, comment}, problem))
            return false;
        const auto who = rowOf.constFind(Csv::Get(r, student));
        const auto field = fieldOf.constFind(Csv::Get(r, lineItem));
        if (who == rowOf.cend() || field == fieldOf.cend())
            return true;
        const QString status = Csv::Get(r, scoreStatus);
        QString text;
        if (status == u"exempt")
            text = QString(); // an unticked homework box in the quick sheet
        else if (const QString s = Csv::Get(r, score); !s.isEmpty())
            text = s;
        else
            text = Csv::Get(r, comment);
        // A quick sheet's ticked, empty homework is a 0, as in a spreadsheet of the class.
        if (sheet == SheetKind::Quick && *field >= 2 && status != u"exempt" && text.isEmpty())
            text = QStringLiteral("0");
        table->rows[*who][size_t(3 + *field)] = text.isEmpty() ? Cell{} : Cell::MakeText(text);
        return true;
    };
    return StreamCsvPart(
        zip, path, QStringLiteral("results.csv"), resultRows * ResultRowBytes,
        {"lineItemSourcedId", "studentSourcedId", "scoreStatus", "score", "comment"}, &results,
        result, error);
}

} // namespace classbook
