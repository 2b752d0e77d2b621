// SPDX-License-Identifier: MIT
#include "classbook/operations.h"

#include "classbook/exporttable.h"
#include "classbook/importplan.h"
#include "classbook/messages.h"
#include "classbook/report.h"
#include "classbook/spreadsheet.h"

#include <QHash>
#include <algorithm>

namespace classbook {

bool PlanClassImport(const ClassFile &file, const QString &path, const QString &worksheet,
                     Batch *batch, ImportSummary *summary, QString *error)
{
    *batch = Batch{};
    *summary = ImportSummary{};
    Table table;
    QString readNote;
    if (!ReadTable(path, worksheet, &table, error, &readNote))
        return false;
    ImportPlan plan;
    if (!PlanImport(table, path, file.info().sheet, SeatRule::Required, &plan, error))
        return false;
    summary->note = readNote.isEmpty() || plan.note.isEmpty()
                        ? readNote + plan.note
                        : readNote + Say("; ", "；") + plan.note;

    QHash<int, const Student *> bySeat;
    QHash<int, int> holders; // students of the class at each seat
    for (const Student &s : file.students()) {
        if (!bySeat.contains(s.seat))
            bySeat.insert(s.seat, &s);
        ++holders[s.seat];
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
        // Either student could be the row's: the teacher tells them apart first.
        if (const int n = holders.value(*row.seat); n > 1) {
            *batch = Batch{};
            *summary = ImportSummary{};
            *error =
                Where(path, row.fileRow) +
                Say("seat %1 is held by %2 students of the class, so the row could be "
                    "either's; nothing was imported. Give each of them a seat of their own, "
                    "then import again",
                    "班上有 %2 位學生的座號都是 %1，這一列不知是哪一位的，所以沒有匯入任何資料。"
                    "請先讓他們各有自己的座號，再匯入")
                    .arg(*row.seat)
                    .arg(n);
            return false;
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
        ++(batch->cells.size() > before ? summary->updated : summary->same);
    }
    return true;
}

bool ImportIntoClass(ClassFile &file, const QString &path, const QString &worksheet,
                     ImportSummary *summary, QString *error)
{
    Batch batch;
    if (!PlanClassImport(file, path, worksheet, &batch, summary, error))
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

bool ExportClass(const ClassFile &file, const QString &path, bool big5, QString *error)
{
    const std::vector<Student> students = StudentsBySeat(file);
    if (FormatOfPath(path) == FileFormat::Pdf)
        return WriteReportCardsPdf(path, file.info(), file.settings(), students, error);
    const QString title = file.info().name.isEmpty() ? Say("Scores", "成績") : file.info().name;
    return WriteTable(path, TableOf(file.info().sheet, file.settings(), students), big5, title,
                      error, NameColumnOf(file.info().sheet));
}

} // namespace classbook
