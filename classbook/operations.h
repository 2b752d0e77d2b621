// SPDX-License-Identifier: MIT
#pragma once

// What the command line and the window both do with a class file and a spreadsheet: plan an
// import as one batch (the window pushes it as one undo step, the command line applies it),
// and export the class as a spreadsheet or report cards.

#include "classbook/classfile.h"
#include "classbook/report.h"
#include "classbook/table.h"

#include <QString>
#include <vector>

namespace classbook {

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
// .pdf report cards, by the path's extension, whole or not at all.
bool ExportClass(const ClassFile &file, const QString &path, bool big5, QString *error);

// Writes the class overview (成績一覽表) as a PDF file, students by seat.
bool ExportOverview(const ClassFile &file, const QString &path, QString *error);

// Writes the class's report cards as a PDF file, students by seat, with the school's details
// the file holds, whole or not at all.
bool ExportReportCards(const ClassFile &file, const QString &path, const ReportOptions &options,
                       QString *error);

} // namespace classbook
