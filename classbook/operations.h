// SPDX-License-Identifier: MIT
#pragma once

// What the command line and the window both do with a class file and a spreadsheet: plan an
// import as one batch (the window pushes it as one undo step, the command line applies it),
// and export the class as a spreadsheet or report cards.

#include "classbook/classfile.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace classbook {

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
bool PlanClassImport(const ClassFile &file, const QString &path, const QString &worksheet,
                     Batch *batch, ImportSummary *summary, QString *error,
                     const std::vector<StudentId> &leaving = {});

// Plans and applies the import in one transaction.
bool ImportIntoClass(ClassFile &file, const QString &path, const QString &worksheet,
                     ImportSummary *summary, QString *error);

// The class's students by seat (and, for equal seats, in the order they joined).
std::vector<Student> StudentsBySeat(const ClassFile &file);

// The students whose report cards print when all are asked for: by seat, without those 轉出.
std::vector<Student> StudentsOnReportCards(const ClassFile &file);

// Writes the class as .xlsx, .csv (big5: in Big5 instead of UTF-8 with a byte order mark) or
// .pdf report cards (StudentsOnReportCards), by the path's extension, whole or not at all.
bool ExportClass(const ClassFile &file, const QString &path, bool big5, QString *error);

} // namespace classbook
