// SPDX-License-Identifier: MIT
#include "classbook/operations.h"

#include "classbook/exporttable.h"
#include "classbook/importplan.h"
#include "classbook/messages.h"
#include "classbook/oneroster.h"
#include "classbook/report.h"
#include "classbook/schemeclass.h"
#include "classbook/schemereport.h"
#include "classbook/spreadsheet.h"
#include "classbook/xlsxio.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>

namespace classbook {

QString TooManyStudents(const QString &path, qint64 students)
{
    const QLocale english(QLocale::English);
    return Where(path) + Say("%1 students are more than the %2 a class can hold (the rows of one "
                             "sheet); split the class into smaller ones",
                             "%1 位學生超過一個班級的上限 %2 位（一個工作表的列數）；"
                             "請把班級分成較小的班級")
                             .arg(english.toString(students), english.toString(MaxClassStudents));
}

bool PlanClassImport(const ClassFile &file, const QString &path, const QString &worksheet,
                     Batch *batch, ImportSummary *summary, QString *error)
{
    *batch = Batch{};
    *summary = ImportSummary{};
    Table table;
    QString readNote;
    if (!ReadTable(path, worksheet, &table, error, &readNote))
        return false;
    const bool planned = file.info().sheet == SheetKind::Scheme
                             ? PlanSchemeImport(file, table, path, batch, summary, error)
                             : PlanClassImportOf(file, table, path, batch, summary, error);
    if (planned && !readNote.isEmpty())
        summary->note =
            summary->note.isEmpty() ? readNote : readNote + Say("; ", "；") + summary->note;
    return planned;
}

bool PlanClassImportOf(const ClassFile &file, const Table &table, const QString &path, Batch *batch,
                       ImportSummary *summary, QString *error)
{
    *batch = Batch{};
    *summary = ImportSummary{};
    ImportPlan plan;
    if (!PlanImport(table, path, file.info().sheet, SeatRule::Required, &plan, error))
        return false;
    summary->note = plan.note;

    QHash<int, const Student *> bySeat;
    for (const Student &s : file.students())
        if (!bySeat.contains(s.seat))
            bySeat.insert(s.seat, &s);

    // Only rows whose seat is new add students; a class past its limit is refused before the
    // batch is built.
    qint64 adding = 0;
    for (const ImportPlan::Row &row : plan.rows)
        adding += bySeat.contains(*row.seat) ? 0 : 1;
    if (qint64(file.students().size()) + adding > MaxClassStudents) {
        *error = TooManyStudents(path, qint64(file.students().size()) + adding);
        return false;
    }

    const SheetShape shape = file.shape();
    for (const ImportPlan::Row &row : plan.rows) {
        const Student incoming = StudentOf(plan, row);
        const Student *known = bySeat.value(*row.seat);
        if (!known) {
            batch->inserts.push_back(incoming);
            ++summary->added;
            continue;
        }
        const std::size_t before = batch->cells.size();
        auto edit = [&](int column, const QString &text) {
            if (CellText(*known, column) != text)
                batch->cells.push_back({known->id, column, text});
        };
        if (plan.hasNumber)
            edit(NumberColumn, incoming.number);
        if (plan.hasName)
            edit(NameColumn, incoming.name);
        for (int f = 0; f < shape.fields; ++f) {
            if (!plan.hasField[f])
                continue;
            edit(FieldColumn(f), incoming.fields[f]);
            // A quick sheet's homework cell also says whether its box is ticked.
            if (file.info().sheet == SheetKind::Quick && f >= 2)
                edit(TickColumn(shape, f - 2), CellText(incoming, TickColumn(shape, f - 2)));
        }
        if (plan.hasComment)
            edit(CommentColumn(shape), incoming.comment);
        ++(batch->cells.size() > before ? summary->updated : summary->same);
    }
    return true;
}

bool ImportIntoClass(ClassFile &file, const QString &path, const QString &worksheet,
                     ImportSummary *summary, QString *error)
{
    Batch batch;
    if (IsOneRoster(path) ? !PlanOneRosterImport(file, path, &batch, summary, error)
                          : !PlanClassImport(file, path, worksheet, &batch, summary, error))
        return false;
    return file.apply(batch, nullptr, error);
}

std::vector<Student> StudentsBySeat(const ClassFile &file)
{
    std::vector<Student> students = file.students(); // ascending ids
    std::stable_sort(students.begin(), students.end(),
                     [](const Student &a, const Student &b) { return a.seat < b.seat; });
    return students;
}

bool ExportClass(const ClassFile &file, const QString &path, bool big5, QString *error,
                 const StreamControl &control)
{
    if (file.students().size() > std::size_t(MaxClassStudents)) {
        *error = TooManyStudents(file.path(), qint64(file.students().size()));
        return false;
    }
    if (file.info().sheet == SheetKind::Scheme) {
        if (FormatOfPath(path) == FileFormat::Pdf)
            return WriteSchemeReportCardsPdf(path, file, error);
        const QString title = file.info().name.isEmpty() ? Say("Scores", "成績") : file.info().name;
        return WriteTable(path, SchemeTableOf(file, FormatOfPath(path) == FileFormat::Xlsx), big5,
                          title, error);
    }
    const std::vector<Student> students = StudentsBySeat(file);
    if (FormatOfPath(path) == FileFormat::Pdf)
        return ExportReportCards(file, path, ReportOptions{}, error);
    if (IsOneRoster(path))
        return ExportOneRoster(file, path, error);
    const QString title = file.info().name.isEmpty() ? Say("Scores", "成績") : file.info().name;
    return WriteClassTable(path, file.info().sheet, file.settings(), students, big5, title, error,
                           control);
}

bool ExportClasses(const std::vector<const ClassFile *> &files, const QString &path, QString *error)
{
    std::vector<Table> tables;
    tables.reserve(files.size());
    std::vector<XlsxSheet> sheets;
    for (const ClassFile *file : files) {
        Table table = file->info().sheet == SheetKind::Scheme
                          ? SchemeTableOf(*file)
                          : TableOf(file->info().sheet, file->settings(), StudentsBySeat(*file));
        table.rows.insert(table.rows.begin(), Row{Cell::MakeText(ClassTitle(file->info()))});
        tables.push_back(std::move(table));
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        const ClassInfo &info = files[k]->info();
        sheets.push_back(
            {info.name.isEmpty() ? QFileInfo(files[k]->path()).completeBaseName() : info.name,
             &tables[k], 2});
    }
    *error = WriteXlsxSheets(path, sheets);
    return error->isEmpty();
}

bool IsOneRoster(const QString &path)
{
    return path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}

bool ExportOneRoster(const ClassFile &file, const QString &path, QString *error)
{
    return WriteOneRoster(path, file.info(), file.settings(), StudentsBySeat(file),
                          QDate::currentDate(), error);
}

bool PlanOneRosterImport(const ClassFile &file, const QString &path, Batch *batch,
                         ImportSummary *summary, QString *error)
{
    Table table;
    std::vector<std::pair<int, QString>> weights;
    if (!ReadOneRoster(path, file.info().sheet, &table, &weights, error) ||
        !PlanClassImportOf(file, table, path, batch, summary, error))
        return false;
    for (const auto &[index, text] : weights)
        if (index >= 0 && index < int(file.settings().size()) &&
            file.settings()[size_t(index)] != text)
            batch->settings.emplace_back(index, text);
    return true;
}

bool ExportOverview(const ClassFile &file, const QString &path, QString *error)
{
    return WriteOverviewPdf(path, file.info(), file.school(), file.settings(), StudentsBySeat(file),
                            error);
}

bool ExportReportCards(const ClassFile &file, const QString &path, const ReportOptions &options,
                       QString *error)
{
    ReportOptions withSchool = options;
    withSchool.school = file.school();
    return WriteReportCardsPdf(path, file.info(), file.settings(), StudentsBySeat(file), withSchool,
                               error);
}

} // namespace classbook
