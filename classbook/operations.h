// SPDX-License-Identifier: MIT
#pragma once

// What the command line and the window both do with a class file and a spreadsheet: plan an
// import as one batch (the window pushes it as one undo step, the command line applies it),
// and export the class as a spreadsheet or report cards.

#include "classbook/classfile.h"
#include "classbook/report.h"
#include "classbook/table.h"
#include "classbook/xlsxio.h"
#include "classbook/xlsxstream.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace classbook {

// The most students a class holds, so that every class exported to a spreadsheet is read back
// by an import: its rows of the widest sheet (the quick sheet's 16 columns, 導師評語 and 狀態)
// and the header stay within the cells a table read holds. A class file holding more is
// refused at open, after counting its students and before reading one; an import that would
// grow a class past it is refused before anything is built.
inline constexpr int MaxClassStudents = 200000;
inline constexpr int WidestClassRow = 18; // cells
static_assert(qint64(MaxClassStudents + 1) * WidestClassRow <= XlsxCellLimit);
static_assert(MaxClassStudents < XlsxRowLimit);

// The refusal of a class of `students` students, larger than MaxClassStudents.
QString TooManyStudents(const QString &path, qint64 students);

struct ImportSummary
{
    int added = 0;       // rows that became new students
    int updated = 0;     // rows whose student changed, in the same seat
    int moved = 0;       // rows whose student changed seat
    int same = 0;        // rows whose student already held every text
    QStringList changes; // each changed seat, name or 學號, by the student's name
    QString note;        // columns left out, for the teacher to see; empty when none
    QString recomputed;  // result columns of the file, recomputed; empty when none
    // On a conflict: the class's students who keep a seat the file gives another, whom the
    // teacher may mark 轉出 (leaving) to let the import through.
    std::vector<StudentId> holders;
    int leaving = 0; // students the plan marks 轉出
};

// Reads a roster or score list and plans it against the class. A student is who the 學號
// says: a row whose 學號 a student of the class has updates that student (a changed seat or
// name included); a row with a new 學號 is a new student, unless the student at its seat has
// no 學號 yet and the same name (the 學號 is then filled in). Without a 學號, seat and name
// together tell the student. Two students that would end at one seat (a new 學號 at a seat
// another student still holds, a name that differs from the class's at that seat) are a
// conflict: the whole import is refused, naming both. So is a class holding one seat or one
// 學號 twice. Students the file leaves out are kept. Nothing is written; a bad file gives
// false and a message naming file, row and column.
// A student 轉出 holds no seat, and is never matched by seat. leaving: students of the class
// the plan marks 轉出, in the same batch.
// A scheme class's file goes into one subject: subject, or the class's only one when nullopt
// (refused, naming the subjects, when it holds several).
bool PlanClassImport(const ClassStore &file, const QString &path, const QString &worksheet,
                     Batch *batch, ImportSummary *summary, QString *error,
                     const std::vector<StudentId> &leaving = {},
                     std::optional<SubjectId> subject = std::nullopt);

// The same for a table already read (path: what messages call it).
bool PlanClassImportOf(const ClassStore &file, const Table &table, const QString &path,
                       Batch *batch, ImportSummary *summary, QString *error,
                       const std::vector<StudentId> &leaving = {});

// The same for a OneRoster package (.zip): its students and scores, and its categories'
// weights as the class's settings.
bool PlanOneRosterImport(const ClassStore &file, const QString &path, Batch *batch,
                         ImportSummary *summary, QString *error);

// Whether a path names a OneRoster package: a .zip file.
bool IsOneRoster(const QString &path);

// Writes the class as a OneRoster 1.2 CSV package (.zip), students by seat, whole or not at
// all; cancellable through `control` as it goes.
bool ExportOneRoster(const ClassStore &file, const QString &path, QString *error,
                     const StreamControl &control = {});

// Plans and applies the import in one transaction.
bool ImportIntoClass(ClassFile &file, const QString &path, const QString &worksheet,
                     ImportSummary *summary, QString *error,
                     std::optional<SubjectId> subject = std::nullopt);

// The class's students by seat (and, for equal seats, in the order they joined).
std::vector<Student> StudentsBySeat(const ClassStore &file);

// The students whose report cards print when all are asked for: by seat, without those 轉出.
std::vector<Student> StudentsOnReportCards(const ClassStore &file);

// Writes the class as .xlsx, .csv (big5: in Big5 instead of UTF-8 with a byte order mark) or
// .pdf report cards (StudentsOnReportCards), by the path's extension, whole or not at all. A
// spreadsheet's or the report cards' writing reports its progress and can be cancelled through
// `control`.
// A scheme class's export is of one subject, or of AllSubjects: the subjects side by side with
// their average (.xlsx, .csv) or the whole-class report cards (.pdf). nullopt: the class's only
// subject; refused, naming the subjects, when it holds several.
bool ExportClass(const ClassStore &file, const QString &path, bool big5, QString *error,
                 const StreamControl &control = {},
                 std::optional<SubjectId> subject = std::nullopt);

// Writes several classes into one .xlsx, a sheet each in the order given, named by its class,
// each headed by a title row (school year, term, class) above the columns' headings.
// `control` hears of the students done and may cancel at any class or row: nothing is then
// written.
bool ExportClasses(const std::vector<const ClassFile *> &files, const QString &path, QString *error,
                   const StreamControl &control = {});

// Writes the class overview (成績一覽表) as a PDF file, students by seat.
bool ExportOverview(const ClassStore &file, const QString &path, QString *error,
                    const StreamControl &control = {});

// Writes the class's report cards as a PDF file, students by seat, with the school's details
// the file holds, whole or not at all.
bool ExportReportCards(const ClassStore &file, const QString &path, const ReportOptions &options,
                       QString *error);

} // namespace classbook
