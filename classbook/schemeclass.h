// SPDX-License-Identifier: MIT
#pragma once

// A class with its own grading scheme, as the command line and the window both see it: its
// columns (the items by name, the categories' results, the semester score, rank), each
// student's results from the scheme engine, and import and export by item names. A column's
// header is its item's or category's name, with its categories before it where names are
// shared ("第一段/平時/小考").

#include "classbook/classfile.h"
#include "classbook/operations.h"
#include "classbook/scheme/compute.h"
#include "classbook/table.h"

#include <QString>
#include <optional>
#include <vector>

namespace classbook {

struct SchemeColumn
{
    enum class Kind { Item, Category, Semester, Rank };
    Kind kind = Kind::Item;
    int node = -1; // in the compiled scheme; -1 for rank
    QString header;
    // An item's column: the key of its marks, the item's id or, in the column of its make-up
    // exam (makeUp, right after the item's own), scheme::MakeUpKey of it.
    QString key;
    bool makeUp = false;
};

// The results of every student of a scheme class, in the class's order.
struct SchemeResults
{
    scheme::Compiled compiled;
    std::vector<scheme::StudentResult> students;
    std::vector<int> ranks; // competition ranking of the semester scores; 0 for none or 轉出
};

// The scheme's columns in order: the items (each followed by its make-up column where it has
// one, headed "期中考補考"), then each category's result, the semester score,
// and rank last where the scheme publishes it (or always, for the teacher's own view).
std::vector<SchemeColumn> SchemeColumns(const scheme::Compiled &compiled, bool withRank);

// The marks of a student in a subject, one per item of the subject's compiled scheme; an
// item's make-up column is taken into its mark (scheme::WithMakeUp).
std::vector<scheme::Mark> MarksOf(const scheme::Compiled &compiled, const Student &student,
                                  SubjectId subject);

// values, one per student of the class in its order, with a student 轉出's left out (nullopt):
// they keep their scores, yet hold no rank and count in no figure of the class.
std::vector<std::optional<scheme::Decimal>>
InClass(const std::vector<Student> &students, std::vector<std::optional<scheme::Decimal>> values);

// The ranks of the class's semester scores (SchemeResults::ranks), students 轉出 left out.
std::vector<int> RankInClass(const std::vector<Student> &students,
                             const std::vector<scheme::StudentResult> &results);

// subject must be one of the file's subjects; the file must outlive the results and keep
// the subject while they are used.
SchemeResults ComputeSchemeClass(const ClassStore &file, SubjectId subject);

// A result as the class book shows it: to the node's rounding places where it rounds, else as
// short as it is exact up to two places, half up; empty when there is none.
QString ResultText(const scheme::Compiled &compiled, int node,
                   const std::optional<scheme::Decimal> &value);

// The indices of the file's students in seat order, equal seats in the file's order.
std::vector<size_t> SeatOrder(const ClassStore &file);

// A table's first three cells: the header's 座號, 學號 and 姓名, or a student's seat, number and
// name.
Row FixedHeaderCells();
Row FixedCells(const Student &student);

// The class as a table, in seat order: seat, number, name, each item's mark as typed, the
// results, rank where the scheme publishes it. categoryRow: a row above the header naming each
// item's category under the semester, over the first of its items (XLSX's grouped header).
Table SchemeTableOf(const ClassStore &file, SubjectId subject, bool categoryRow = false);

// Plans a roster or score list against a scheme class: the row whose seat a student has
// updates that student's number, name and the marks of the columns the file has; any other row
// is a new student. Result columns are recomputed, never read; other columns are named in the
// note.
bool PlanSchemeImport(const ClassStore &file, SubjectId subject, const Table &table,
                      const QString &fileName, Batch *batch, ImportSummary *summary,
                      QString *error);

// The scheme a new class can copy from a file: another class file's (.tallyfen), that of its
// subject named subject or of its only one, or a scheme file's (.tallyfen-scheme). On failure
// nullopt and *error names the file and why.
std::optional<scheme::Scheme> SchemeOfFile(const QString &path, QString *error,
                                           const QString &subject = {});

} // namespace classbook
