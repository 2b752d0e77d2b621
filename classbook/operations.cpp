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
#include "classbook/subjects.h"
#include "classbook/xlsxio.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>

namespace classbook {

// Serves both directions: PlanClassImportOf names the imported file, ExportClass the class's own.
// The callers refuse at more than MaxClassStudents, so a class of exactly that size passes. The
// English locale groups the digits in the same way on every system, as in 12,345.
QString TooManyStudents(const QString &path, qint64 students)
{
    const QLocale english(QLocale::English);
    return Where(path) +
           classbook::translate("classbook",
                                "%1 students are more than the %2 a class can hold (what an "
                                "export of it can be read back with); split the class into "
                                "smaller ones")
               .arg(english.toString(students), english.toString(MaxClassStudents));
}

namespace {

// A student as the teacher knows them: "黃柏堃（1130103）", or the one of the two held.
QString Person(const QString &name, const QString &number)
{
    // Both parts are trimmed first, so a field of blanks counts as empty and falls to one of the
    // shorter forms.
    const QString n = name.trimmed(), id = number.trimmed();
    if (id.isEmpty())
        return n.isEmpty() ? classbook::translate("classbook", "(no name)") : n;
    // Name and number go into one arg call, which replaces both places in a single pass; a name
    // that itself holds "%2" stays as typed.
    return n.isEmpty() ? classbook::translate("classbook", "(%1)").arg(id)
                       : classbook::translate("classbook", "%1 (%2)").arg(n, id);
}

QString Person(const Student &s)
{
    return Person(s.name, s.number);
}

QString SeatConflict(int seat, const QString &inClass, const QString &inFile)
{
    // The seat is filled in first, then both persons in one call, so that a percent sign in the
    // first person's name cannot take the place meant for the second.
    return classbook::translate("classbook", "seat %1: the class has %2, the file has %3")
        .arg(seat)
        .arg(inClass, inFile);
}

// Compares exactly but for blanks at the ends; case and inner spaces count. Callers test for empty
// names themselves where an empty one should not speak against a match.
bool SameName(const QString &a, const QString &b)
{
    return a.trimmed() == b.trimmed();
}

} // namespace

// Reads the table and hands it to the planner of the class's kind. The class is left as it is: the
// result is a batch for the caller to apply. leaving reaches the sheet planner alone; a scheme
// class's import takes no account of it.
bool PlanClassImport(const ClassStore &file, const QString &path, const QString &worksheet,
                     Batch *batch, ImportSummary *summary, QString *error,
                     const std::vector<StudentId> &leaving, std::optional<SubjectId> subject)
{
    *batch = Batch{};
    *summary = ImportSummary{};
    // A scheme class needs one subject to put the scores in. When SubjectOf cannot settle on one,
    // its reason gets the path of the class, not of the imported file, since the choice depends on
    // the class.
    if (file.info().sheet == SheetKind::Scheme && !subject) {
        subject = SubjectOf(file, QString(), false, error);
        if (!subject) {
            *error = Where(file.path()) + *error;
            return false;
        }
    }
    // An id the caller passed in is checked here before the file is read, so the dereference for
    // PlanSchemeImport below has a subject that exists.
    if (subject && !file.subject(*subject)) {
        *error = Where(file.path()) +
                 classbook::translate("classbook", "the subject is not in the class");
        return false;
    }
    Table table;
    QString readNote;
    if (!ReadTable(path, worksheet, &table, error, &readNote))
        return false;
    const bool planned = file.info().sheet == SheetKind::Scheme
                             ? PlanSchemeImport(file, *subject, table, path, batch, summary, error)
                             : PlanClassImportOf(file, table, path, batch, summary, error, leaving);
    // The reader's note is joined on after planning because PlanClassImportOf starts by clearing
    // the summary. The reader's comes first: "a" and "b" give "a; b".
    if (planned && !readNote.isEmpty())
        summary->note = summary->note.isEmpty()
                            ? readNote
                            : readNote + classbook::translate("classbook", "; ") + summary->note;
    return planned;
}

// Works in stages: index the class by seat and 學號, match each row to a student, check that the
// seats come out free, then turn the differences into cells. A batch is meant for use on true
// alone, as the cells for leaving are put in before the checks. After a seat conflict
// summary->holders names the students of the class who hold the disputed seats.
bool PlanClassImportOf(const ClassStore &file, const Table &table, const QString &path,
                       Batch *batch, ImportSummary *summary, QString *error,
                       const std::vector<StudentId> &leaving)
{
    *batch = Batch{};
    *summary = ImportSummary{};
    ImportPlan plan;
    // SeatRule::Required matters further down: row.seat is dereferenced there without another
    // test.
    if (!PlanImport(table, path, file.info().sheet, SeatRule::Required, &plan, error))
        return false;
    summary->note = plan.note;
    summary->recomputed = plan.recomputed;

    // The class itself must tell its students apart before a file can be matched to them.
    QHash<int, const Student *> bySeat;
    QHash<QString, const Student *> byNumber;
    // A working copy, so that leaving students can be marked without touching the class. Both
    // indexes, known and matchedRow point into this vector, so nothing may be added, removed or
    // reordered once the indexing has begun.
    std::vector<Student> students = StudentsBySeat(file);
    // A student already 轉出 is passed over, so they get no second cell and are not counted as
    // leaving again.
    for (Student &s : students)
        if (std::find(leaving.begin(), leaving.end(), s.id) != leaving.end() && !s.transferred) {
            // Marked before the indexing below, which frees the seat for this same import. If the
            // student at seat 5 leaves and the file gives seat 5 to an unknown 學號, the row finds
            // no holder and becomes a new student instead of a conflict.
            s.transferred = true;
            batch->cells.push_back({s.id, TransferredColumn(file.shape()), QStringLiteral("1")});
            ++summary->leaving;
        }
    for (const Student &s : students) {
        // A student 轉出 is gone from the class's seats, still known by 學號.
        if (const Student *other = s.transferred ? nullptr : bySeat.value(s.seat)) {
            *error = Where(path) +
                     classbook::translate(
                         "classbook",
                         "the class has two students at seat %1: %2 and %3; give one of them "
                         "another seat in the class, then import again")
                         .arg(s.seat)
                         .arg(Person(*other), Person(s));
            return false;
        }
        if (!s.transferred)
            bySeat.insert(s.seat, &s);
        // Students without a 學號 are left out of the index, so several of them are no duplicates;
        // they can still be matched by seat.
        const QString number = s.number.trimmed();
        if (number.isEmpty())
            continue;
        if (const Student *other = byNumber.value(number)) {
            *error = Where(path) +
                     classbook::translate(
                         "classbook",
                         "the class has two students with 學號 %1: seat %2 %3 and seat %4 %5; "
                         "correct one of them in the class, then import again")
                         .arg(number)
                         .arg(other->seat)
                         .arg(other->name)
                         .arg(s.seat)
                         .arg(s.name);
            return false;
        }
        byNumber.insert(number, &s);
    }

    // Each row's student of the class, if any; then where everyone ends up.
    QStringList conflicts;
    // Runs parallel to plan.rows. A null that is left after the checks means the row adds a new
    // student.
    std::vector<const Student *> known(plan.rows.size(), nullptr);
    QHash<const Student *, int> matchedRow; // student -> index of its row
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        const ImportPlan::Row &row = plan.rows[i];
        const QString number = plan.hasNumber ? row.number.trimmed() : QString();
        // Null for an empty seat and also for one whose former holder is 轉出, as those are not in
        // bySeat.
        const Student *atSeat = bySeat.value(*row.seat);
        const Student *s = nullptr;
        if (row.transferred) {
            // A student 轉出 holds no seat: known by 學號, or by seat and name among those 轉出.
            if (!number.isEmpty())
                s = byNumber.value(number);
            else
                for (const Student &t : students)
                    if (t.transferred && t.seat == *row.seat && SameName(t.name, row.name))
                        s = &t;
        } else if (!number.isEmpty()) {
            // The 學號 outranks the seat: if 1130103 sits at 3 in the class and at 7 in the file,
            // the row finds the same student, and the later stage records a move from 3 to 7.
            s = byNumber.value(number);
            // A student first imported without a 學號 gets it now.
            if (!s && atSeat && atSeat->number.trimmed().isEmpty() &&
                (!plan.hasName || row.name.trimmed().isEmpty() ||
                 atSeat->name.trimmed().isEmpty() || SameName(atSeat->name, row.name)))
                s = atSeat;
        } else if (atSeat) {
            // Without a 學號 the seat decides, and the name can only object: two non-empty,
            // different names are a conflict, while a name missing on either side lets the match
            // stand.
            if (plan.hasName && !row.name.trimmed().isEmpty() &&
                !atSeat->name.trimmed().isEmpty() && !SameName(atSeat->name, row.name)) {
                conflicts << SeatConflict(*row.seat, Person(*atSeat), Person(row.name, row.number));
                summary->holders.push_back(atSeat->id);
                continue;
            }
            s = atSeat;
        }
        // No match is no error yet; whether the row's seat is free can be told once all rows have
        // been matched.
        if (!s)
            continue;
        // One student may take edits from a single row. It can happen when a row without 學號 finds
        // the student at seat 3 and another row carries that student's 學號 at seat 7. The first row
        // keeps the match and the second is reported.
        if (const auto it = matchedRow.constFind(s); it != matchedRow.constEnd()) {
            conflicts << classbook::translate("classbook",
                                              "rows %1 and %2 are both %3 of the class")
                             .arg(plan.rows[*it].fileRow)
                             .arg(row.fileRow)
                             .arg(Person(*s));
            continue;
        }
        matchedRow.insert(s, int(i));
        known[i] = s;
    }
    // A seat the file gives someone must be free of everyone else of the class when the
    // import is done: a student the file does not move keeps the seat.
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        const ImportPlan::Row &row = plan.rows[i];
        // Needs a loop of its own, since a holder's row may come after the row that wants the seat
        // and matchedRow must be complete.
        const Student *holder = bySeat.value(*row.seat);
        // A holder with a row of their own gets their seat from that row, so a swap passes: A from
        // 1 to 2 and B from 2 to 1 are both matched. A holder the file does not mention stays put
        // and blocks the seat.
        if (!holder || holder == known[i] || matchedRow.contains(holder))
            continue;
        // Nor does one who stays 轉出.
        if (row.transferred || (known[i] && known[i]->transferred && !plan.hasStatus))
            continue;
        // A row without a 學號 that found no one at a held seat was named above.
        if (!known[i] && (!plan.hasNumber || row.number.trimmed().isEmpty()))
            continue;
        conflicts << SeatConflict(*row.seat, Person(*holder),
                                  known[i] ? Person(*known[i]) : Person(row.name, row.number));
        summary->holders.push_back(holder->id);
    }
    // Conflicts from both loops are gathered and told together, so that the teacher can correct
    // the file in one go.
    if (!conflicts.isEmpty()) {
        *error = Where(path) +
                 classbook::translate("classbook",
                                      "nothing was imported; two students would share a seat:") +
                 u'\n' + conflicts.join(u'\n') + u'\n' +
                 classbook::translate(
                     "classbook",
                     "Check the seats and 學號 in the file. If a student of the class has left, "
                     "mark them 轉出 in the window's import; if they changed seat, change it in "
                     "the class first. Then import again.");
        return false;
    }

    // Only rows whose seat is new add students; a class past its limit is refused before the
    // batch is built.
    qint64 adding = 0;
    for (const ImportPlan::Row &row : plan.rows)
        adding += bySeat.contains(*row.seat) ? 0 : 1;
    // Students 轉出 remain in the class and count toward the limit too.
    if (qint64(file.students().size()) + adding > MaxClassStudents) {
        *error = TooManyStudents(path, qint64(file.students().size()) + adding);
        return false;
    }

    const SheetShape shape = file.shape();
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        const ImportPlan::Row &row = plan.rows[i];
        const Student incoming = StudentOf(plan, row);
        const Student *s = known[i];
        // An unmatched row goes in as a whole student; a matched one yields single cells, and only
        // where the text differs.
        if (!s) {
            batch->inserts.push_back(incoming);
            ++summary->added;
            continue;
        }
        // Remembers where this student's cells begin; any growth past it means that the row
        // changed something.
        const std::size_t before = batch->cells.size();
        // Compares the class's present text with the new one, so a score of 85 that is 85 in the
        // file too makes no cell.
        auto edit = [&](int column, const QString &text) {
            if (CellText(*s, column) != text)
                batch->cells.push_back({s->id, column, text});
        };
        // Taken from the class's present name and number, so each message names the student as the
        // teacher knew them before the import.
        const QString who = Person(*s);
        const bool moves = s->seat != *row.seat;
        if (moves) {
            edit(SeatColumn, QString::number(*row.seat));
            summary->changes << classbook::translate("classbook", "%1: seat %2 → %3")
                                    .arg(who)
                                    .arg(s->seat)
                                    .arg(*row.seat);
        }
        // An empty 學號 or name in the file says nothing about the student: it is kept.
        if (plan.hasNumber && !row.number.trimmed().isEmpty() && s->number != incoming.number) {
            edit(NumberColumn, incoming.number);
            summary->changes
                << classbook::translate("classbook", "%1: 學號 %2").arg(who, incoming.number);
        }
        if (plan.hasName && !row.name.trimmed().isEmpty() && s->name != incoming.name) {
            edit(NameColumn, incoming.name);
            summary->changes << classbook::translate("classbook", "%1: name %2 → %3")
                                    .arg(who, s->name, incoming.name);
        }
        // Without a status column the file says nothing of who left, and the class's marks stay.
        if (plan.hasStatus && s->transferred != row.transferred) {
            edit(TransferredColumn(shape),
                 row.transferred ? QStringLiteral("1") : QStringLiteral("0"));
            summary->changes << (row.transferred
                                     ? classbook::translate("classbook", "%1: 轉出")
                                     : classbook::translate("classbook", "%1: back in the class"))
                                    .arg(who);
        }
        // A column missing from the file leaves its scores alone. Where it is present there is no
        // test for empty text, unlike for 學號 and name, so an empty incoming score clears the
        // class's.
        for (int f = 0; f < shape.fields; ++f) {
            if (!plan.hasField[f])
                continue;
            // The first two fields have no box; field 2 goes with tick 0, field 5 with tick 3.
            edit(FieldColumn(f), incoming.fields[f]);
            // A quick sheet's homework cell also says whether its box is ticked.
            if (file.info().sheet == SheetKind::Quick && f >= 2)
                edit(TickColumn(shape, f - 2), CellText(incoming, TickColumn(shape, f - 2)));
        }
        if (plan.hasComment)
            edit(CommentColumn(shape), incoming.comment);
        // Each matched student is counted once. A move comes first: someone who changes seat and
        // also gets new scores adds to moved, not to updated.
        if (moves)
            ++summary->moved;
        else
            ++(batch->cells.size() > before ? summary->updated : summary->same);
    }
    return true;
}

// Plans first and applies the batch in one call, so a file refused in planning leaves the class
// untouched. No one is marked as leaving on this way.
bool ImportIntoClass(ClassFile &file, const QString &path, const QString &worksheet,
                     ImportSummary *summary, QString *error, std::optional<SubjectId> subject)
{
    Batch batch;
    // For a OneRoster package, worksheet and subject are not used.
    if (IsOneRoster(path)
            ? !PlanOneRosterImport(file, path, &batch, summary, error)
            : !PlanClassImport(file, path, worksheet, &batch, summary, error, {}, subject))
        return false;
    return file.apply(batch, nullptr, error);
}

std::vector<Student> StudentsBySeat(const ClassStore &file)
{
    std::vector<Student> students = file.students(); // ascending ids
    // Stable, so students with equal seats stay in order of id. That occurs when a student 轉出 and
    // a later one share a seat number.
    std::stable_sort(students.begin(), students.end(),
                     [](const Student &a, const Student &b) { return a.seat < b.seat; });
    return students;
}

// Filters after sorting, so the order is that of StudentsBySeat; the exports that call it leave
// out those 轉出.
std::vector<Student> StudentsOnReportCards(const ClassStore &file)
{
    std::vector<Student> students = StudentsBySeat(file);
    std::erase_if(students, [](const Student &s) { return s.transferred; });
    return students;
}

bool ExportClass(const ClassStore &file, const QString &path, bool big5, QString *error,
                 const StreamControl &control, std::optional<SubjectId> subject)
{
    // Checked before any writing, for all formats, since an import would refuse a file with more
    // students.
    if (file.students().size() > std::size_t(MaxClassStudents)) {
        *error = TooManyStudents(file.path(), qint64(file.students().size()));
        return false;
    }
    if (file.info().sheet == SheetKind::Scheme) {
        if (!subject)
            subject = SubjectOf(file, QString(), true, error);
        // SubjectOf has filled in *error when it found none; the text here is for a subject the
        // caller chose. AllSubjects stands for no single subject, so it is let through without a
        // lookup.
        if (!subject || (*subject != AllSubjects && !file.subject(*subject))) {
            if (subject)
                *error = classbook::translate("classbook", "the subject is not in the class");
            *error = Where(file.path()) + *error;
            return false;
        }
        if (FormatOfPath(path) == FileFormat::Pdf)
            return WriteSchemeReportCardsPdf(path, file, *subject, error, control);
        const QString title = file.info().name.isEmpty()
                                  ? classbook::translate("classbook", "Scores")
                                  : file.info().name;
        Table table = *subject == AllSubjects
                          ? SubjectsTableOf(file)
                          : SchemeTableOf(file, *subject, FormatOfPath(path) == FileFormat::Xlsx);
        // The status and the comments after the last column, as a sheet's class writes them,
        // so that an import of the file gives them back; the students' rows are the table's
        // last ones.
        std::vector<bool> transferred;
        std::vector<QString> comments;
        // SeatOrder gives indexes into the class's students. The values must be gathered in the
        // same order as the table's rows, or a status or comment would land beside another
        // student.
        for (size_t i : SeatOrder(file)) {
            transferred.push_back(file.students()[i].transferred);
            comments.push_back(file.students()[i].comment);
        }
        // Counted from the end, so the number of rows above the header does not matter: 33 rows
        // with 30 students give 33 - 1 - 30 = 2, and rows 3 to 32 are the students.
        const std::size_t headerRow = table.rows.size() - 1 - comments.size();
        AppendStatusColumn(&table, headerRow, transferred);
        AppendCommentColumn(&table, headerRow, comments);
        // Building the table does not look at control, so a cancel during that time is caught here
        // before the file is written.
        if (control.cancel && control.cancel->load()) {
            *error = Cancelled();
            return false;
        }
        return WriteTable(path, table, big5, title, error, -1, control);
    }
    const std::vector<Student> students = StudentsBySeat(file);
    // The report cards choose their own students and leave out those 轉出; the table at the end is
    // given all of them.
    if (FormatOfPath(path) == FileFormat::Pdf) {
        ReportOptions options;
        options.control = control;
        return ExportReportCards(file, path, options, error);
    }
    if (IsOneRoster(path))
        return ExportOneRoster(file, path, error, control);
    const QString title =
        file.info().name.isEmpty() ? classbook::translate("classbook", "Scores") : file.info().name;
    return WriteClassTable(path, file.info().sheet, file.settings(), students, big5, title, error,
                           control);
}

// Makes one workbook with a sheet for each class. All tables are built in memory first and then
// written together, with cancel looked at before each class and passed on to the writer.
bool ExportClasses(const std::vector<const ClassFile *> &files, const QString &path, QString *error,
                   const StreamControl &control)
{
    std::vector<Table> tables;
    tables.reserve(files.size());
    std::vector<XlsxSheet> sheets;
    // The students of every class make the progress: first as each class's table is made, then
    // as its rows are written.
    std::size_t students = 0, made = 0;
    for (const ClassFile *file : files)
        students += file->students().size();
    for (const ClassFile *file : files) {
        if (control.cancel && *control.cancel) {
            *error = Cancelled();
            return false;
        }
        // Reported before the class's table is made, so made holds finished classes. With classes
        // of 30 and 20 the total is 100, and this half reports 0 and then 30.
        if (control.progress)
            control.progress(made, 2 * students);
        made += file->students().size();
        // A scheme class with a single subject gets that subject's own table; with any other
        // number it gets the table across subjects.
        Table table =
            file->info().sheet == SheetKind::Scheme
                ? (file->subjects().size() == 1 ? SchemeTableOf(*file, file->subjects().front().id)
                                                : SubjectsTableOf(*file))
                : TableOf(file->info().sheet, file->settings(), StudentsBySeat(*file));
        table.rows.insert(table.rows.begin(), Row{Cell::MakeText(ClassTitle(file->info()))});
        tables.push_back(std::move(table));
    }
    // A loop of its own because the sheets hold pointers into tables, which must have reached its
    // final size.
    for (std::size_t k = 0; k < files.size(); ++k) {
        const ClassInfo &info = files[k]->info();
        sheets.push_back(
            {info.name.isEmpty() ? QFileInfo(files[k]->path()).completeBaseName() : info.name,
             &tables[k], 2});
    }
    StreamControl writing;
    writing.cancel = control.cancel;
    // Set only if the caller listens, so the writer is not given a callback that would call an
    // empty function.
    if (control.progress)
        writing.progress = [&](std::size_t rows, std::size_t all) {
            // Maps the writer's rows onto the second half. With 50 students, row 26 of 52 gives 50
            // + 26 * 50 / 52 = 75 of 100. Multiplying before dividing keeps the whole-number
            // result from dropping to 0, and max guards against a total of 0.
            control.progress(students + rows * students / std::max<std::size_t>(all, 1),
                             2 * students);
        };
    *error = WriteXlsxSheets(path, sheets, writing);
    // The writer returns its error as text; empty means success.
    return error->isEmpty();
}

// Goes by the ending alone, in either case; the content is not opened here.
bool IsOneRoster(const QString &path)
{
    return path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}

namespace {

// A OneRoster package carries a sheet's inputs and weights; a scheme class's items are not
// written into one yet.
bool RefuseSchemeOneRoster(const ClassStore &file, const QString &path, QString *error)
{
    // The result is the reverse of the other functions': true means refused, with *error set, and
    // the caller then returns false.
    if (file.info().sheet != SheetKind::Scheme)
        return false;
    *error = Where(path) +
             classbook::translate(
                 "classbook",
                 "a class with its own grading scheme is not exchanged as OneRoster yet; export "
                 "it as .xlsx or .csv instead");
    return true;
}

} // namespace

bool ExportOneRoster(const ClassStore &file, const QString &path, QString *error,
                     const StreamControl &control)
{
    if (RefuseSchemeOneRoster(file, path, error))
        return false;
    // The class's own students, by seat: no copy of them.
    std::vector<const Student *> students;
    students.reserve(file.students().size());
    // The pointers lead into the class's own list, so it must not change until WriteOneRoster has
    // returned.
    for (const Student &s : file.students())
        students.push_back(&s);
    // Same order as StudentsBySeat, with ties left in the order of the class's list.
    std::stable_sort(students.begin(), students.end(),
                     [](const Student *a, const Student *b) { return a->seat < b->seat; });
    return WriteOneRoster(path, file.info(), file.settings(), students, QDate::currentDate(), error,
                          control);
}

// Turns the package into a table and sends it through the same matching as a spreadsheet, so seats
// and 學號 follow the same rules. The weights become settings of the same batch.
bool PlanOneRosterImport(const ClassStore &file, const QString &path, Batch *batch,
                         ImportSummary *summary, QString *error)
{
    if (RefuseSchemeOneRoster(file, path, error))
        return false;
    Table table;
    std::vector<std::pair<int, QString>> weights;
    if (!ReadOneRoster(path, file.info().sheet, &table, &weights, error) ||
        !PlanClassImportOf(file, table, path, batch, summary, error))
        return false;
    // Comes after PlanClassImportOf, which clears the batch and would drop settings added earlier.
    // An index outside the class's settings is skipped; the test for below zero must come before
    // the cast to size_t, where -1 would turn into a huge number. Weights with unchanged text add
    // nothing.
    for (const auto &[index, text] : weights)
        if (index >= 0 && index < int(file.settings().size()) &&
            file.settings()[size_t(index)] != text)
            batch->settings.emplace_back(index, text);
    return true;
}

bool ExportOverview(const ClassStore &file, const QString &path, QString *error,
                    const StreamControl &control)
{
    return WriteOverviewPdf(path, file.info(), file.school(), file.settings(),
                            StudentsOnReportCards(file), error, control);
}

bool ExportReportCards(const ClassStore &file, const QString &path, const ReportOptions &options,
                       QString *error)
{
    // The options are const, so a copy takes the school; the class's own replaces whatever the
    // caller had set there.
    ReportOptions withSchool = options;
    withSchool.school = file.school();
    return WriteReportCardsPdf(path, file.info(), file.settings(), StudentsOnReportCards(file),
                               withSchool, error);
}

} // namespace classbook
