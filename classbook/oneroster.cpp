// SPDX-License-Identifier: MIT
#include "classbook/oneroster.h"

#include "classbook/atomicfile.h"
#include "classbook/csvio.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/xlsxstream.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <cstdio>
#include <functional>
#include <unzip.h>
#include <zip.h>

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

    // The zip goes beside the target and over it at the end.
    AtomicFile temporary(path);
    if (!temporary.open()) {
        *error = Where(path) + temporary.errorString();
        return false;
    }
    const QByteArray name = QFile::encodeName(temporary.fileName());
    zipFile zip = zipOpen64(name.constData(), APPEND_STATUS_CREATE);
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
            zipOpenNewFileInZip64(zip, file.toUtf8().constData(), &about, nullptr, 0, nullptr, 0,
                                  nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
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
                     zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())) == ZIP_OK;
                options.firstRow += qint64(stretch.rows.size());
                stretch.rows.clear();
                if (ok && control.progress && total > 0)
                    control.progress(done * students.size() / total, students.size());
            }
            if (i == rows)
                break;
            stretch.rows.push_back(TextRow(make(i)));
        }
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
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

    if (zip && zipClose(zip, nullptr) != ZIP_OK)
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

// Reads one file of the package, at most PartLimit bytes inflated.
bool ReadPart(unzFile zip, const QString &path, const QString &file, QByteArray *bytes,
              QString *error)
{
    const QString where = Where(path) + file + classbook::translate("classbook", ": ");
    if (unzLocateFile(zip, file.toUtf8().constData(), 0) != UNZ_OK) {
        *error = where + classbook::translate("classbook", "the package has no such file");
        return false;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        (info.flag & 1) || unzOpenCurrentFile(zip) != UNZ_OK) {
        *error =
            where + classbook::translate("classbook", "it cannot be read (damaged or encrypted)");
        return false;
    }
    bytes->clear();
    char buffer[65536];
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
        if (bytes->size() + n > PartLimit) {
            unzCloseCurrentFile(zip);
            *error = where + classbook::translate("classbook", "it inflates to more than %1 MiB")
                                 .arg(PartLimit >> 20);
            return false;
        }
        bytes->append(buffer, n);
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK || n < 0) {
        *error = where + classbook::translate("classbook", "it is damaged");
        return false;
    }
    return true;
}

// A file's rows by its header's names; a missing column is a problem named with the file.
struct Csv
{
    QString file;
    QHash<QString, int> columns;
    std::vector<Row> rows;

    QString Get(const Row &row, const char *column) const
    {
        const int c = columns.value(QString::fromLatin1(column), -1);
        return c >= 0 && c < int(row.size()) ? row[size_t(c)].text : QString();
    }
};

bool ReadCsvPart(unzFile zip, const QString &path, const QString &file, const QStringList &required,
                 Csv *csv, QString *error)
{
    QByteArray bytes;
    if (!ReadPart(zip, path, file, &bytes, error))
        return false;
    CsvContent content;
    if (!ReadCsv(bytes, QFileInfo(path).fileName() + u'/' + file, &content, error))
        return false;
    csv->file = file;
    if (content.table.rows.empty()) {
        *error = Where(path) + file + classbook::translate("classbook", ": it is empty");
        return false;
    }
    const Row &header = content.table.rows.front();
    for (int c = 0; c < int(header.size()); ++c)
        csv->columns.insert(header[size_t(c)].text.trimmed(), c);
    for (const QString &name : required)
        if (!csv->columns.contains(name)) {
            *error = Where(path) + file +
                     classbook::translate("classbook", ": it has no %1 column").arg(name);
            return false;
        }
    csv->rows.assign(content.table.rows.begin() + 1, content.table.rows.end());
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
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        *error = Where(path) +
                 classbook::translate("classbook", "it is not a zip file (a OneRoster package)");
        return false;
    }
    struct Closer
    {
        unzFile zip;
        ~Closer() { unzClose(zip); }
    } closer{zip};
    Csv manifest, users, categories, lineItems, results;
    if (!ReadCsvPart(zip, path, QStringLiteral("manifest.csv"), ManifestColumns, &manifest,
                     error) ||
        !ReadCsvPart(zip, path, QStringLiteral("users.csv"),
                     {"sourcedId", "userIds", "givenName", "identifier"}, &users, error) ||
        !ReadCsvPart(zip, path, QStringLiteral("categories.csv"), {"sourcedId", "weight"},
                     &categories, error) ||
        !ReadCsvPart(zip, path, QStringLiteral("lineItems.csv"),
                     {"sourcedId", "title", "categorySourcedId"}, &lineItems, error) ||
        !ReadCsvPart(zip, path, QStringLiteral("results.csv"),
                     {"lineItemSourcedId", "studentSourcedId", "scoreStatus", "score", "comment"},
                     &results, error))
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
    for (const Row &r : users.rows) {
        const QRegularExpressionMatch m = seat.match(users.Get(r, "userIds"));
        const QString name = users.Get(r, "familyName") + users.Get(r, "givenName");
        Row row =
            TextRow({m.hasMatch() ? m.captured(1) : QString(), users.Get(r, "identifier"), name});
        row.resize(3 + inputs.size());
        rowOf.insert(users.Get(r, "sourcedId"), table->rows.size());
        table->rows.push_back(row);
    }
    for (const Row &r : results.rows) {
        const auto student = rowOf.find(results.Get(r, "studentSourcedId"));
        const auto field = fieldOf.find(results.Get(r, "lineItemSourcedId"));
        if (student == rowOf.end() || field == fieldOf.end())
            continue;
        const QString status = results.Get(r, "scoreStatus");
        QString text;
        if (status == u"exempt")
            text = QString(); // an unticked homework box in the quick sheet
        else if (const QString score = results.Get(r, "score"); !score.isEmpty())
            text = score;
        else
            text = results.Get(r, "comment");
        // A quick sheet's ticked, empty homework is a 0, as in a spreadsheet of the class.
        if (sheet == SheetKind::Quick && *field >= 2 && status != u"exempt" && text.isEmpty())
            text = QStringLiteral("0");
        table->rows[*student][size_t(3 + *field)] = text.isEmpty() ? Cell{} : Cell::MakeText(text);
    }
    return true;
}

} // namespace classbook
