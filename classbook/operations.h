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
#include <vector>

namespace classbook {

// The most students a class holds: what one sheet holds below its header, so that every class
// can be exported to a spreadsheet and read back. An import that would grow a class past it is
// refused, and so is the export of a larger class (made some other way), before anything is
// built.
inline constexpr int MaxClassStudents = XlsxRowLimit - 1;

// The refusal of a class of `students` students, larger than MaxClassStudents.
QString TooManyStudents(const QString &path, qint64 students);

struct ImportSummary
{
    int added = 0;   // rows that became new students
    int updated = 0; // rows whose student changed
    int same = 0;    // rows whose student already held every text
    QString note;    // columns left out, for the teacher to see; empty when none
};

// Reads a roster or score list and plans it against the class: a row whose seat a student of
// the class has updates that student's texts in the columns the file has; any other row is a
// new student. Nothing is written; a bad file gives false and a message naming file, row and
// column.
bool PlanClassImport(const ClassFile &file, const QString &path, const QString &worksheet,
                     Batch *batch, ImportSummary *summary, QString *error);

// The same for a table already read (path: what messages call it).
bool PlanClassImportOf(const ClassFile &file, const Table &table, const QString &path, Batch *batch,
                       ImportSummary *summary, QString *error);

// The same for a OneRoster package (.zip): its students and scores, and its categories'
// weights as the class's settings.
bool PlanOneRosterImport(const ClassFile &file, const QString &path, Batch *batch,
                         ImportSummary *summary, QString *error);

// Whether a path names a OneRoster package: a .zip file.
bool IsOneRoster(const QString &path);

// Writes the class as a OneRoster 1.2 CSV package (.zip), students by seat.
bool ExportOneRoster(const ClassFile &file, const QString &path, QString *error);

// Plans and applies the import in one transaction.
bool ImportIntoClass(ClassFile &file, const QString &path, const QString &worksheet,
                     ImportSummary *summary, QString *error);

// The class's students by seat (and, for equal seats, in the order they joined).
std::vector<Student> StudentsBySeat(const ClassFile &file);

// Writes the class as .xlsx, .csv (big5: in Big5 instead of UTF-8 with a byte order mark) or
// .pdf report cards, by the path's extension, whole or not at all. A spreadsheet's writing
// reports its progress and can be cancelled through `control`.
bool ExportClass(const ClassFile &file, const QString &path, bool big5, QString *error,
                 const StreamControl &control = {});

// Writes several classes into one .xlsx, a sheet each in the order given, named by its class,
// each headed by a title row (school year, term, class) above the columns' headings.
bool ExportClasses(const std::vector<const ClassFile *> &files, const QString &path,
                   QString *error);

// Writes the class overview (成績一覽表) as a PDF file, students by seat.
bool ExportOverview(const ClassFile &file, const QString &path, QString *error);

// Writes the class's report cards as a PDF file, students by seat, with the school's details
// the file holds, whole or not at all.
bool ExportReportCards(const ClassFile &file, const QString &path, const ReportOptions &options,
                       QString *error);

} // namespace classbook
