// SPDX-License-Identifier: MIT
#pragma once

// A class as an IMS OneRoster 1.2 CSV package, the exchange format of learning systems'
// gradebooks: a zip of manifest.csv, users.csv (the students), categories.csv (each with its
// weight), lineItems.csv (the sheet's inputs, each in its category) and results.csv (a score
// a student and line item). Bulk files: status and dateLastModified are left blank.
//
// A student's sourcedId is "student-" and the file's id; the seat travels in userIds as
// {seat:3}, the student number as identifier, the name as givenName. A result's scoreStatus:
// "fully graded" with the score (a text that is no plain number goes in the result's comment,
// so it comes back as typed), "not submitted" for an empty field, and "exempt" for a quick
// sheet's unticked homework. Reading takes the students, their scores and the weights back
// into a table the import plans like a spreadsheet's.

#include "classbook/classdata.h"
#include "classbook/table.h"
#include "classbook/xlsxstream.h"

#include <QDate>
#include <QString>
#include <vector>

namespace classbook {

// Writes the package, whole or not at all. date: the assign, due and score dates. The rows
// are made and deflated a stretch at a time, so memory does not grow with the class; control
// hears of the students written (each counted over its user and result rows) and may cancel
// between stretches (Cancelled(), nothing left behind).
bool WriteOneRoster(const QString &path, const ClassInfo &info,
                    const std::vector<QString> &settings,
                    const std::vector<const Student *> &students, const QDate &date, QString *error,
                    const StreamControl &control = {});

// Reads a package into a table of seat, number, name and the sheet's inputs (as a spreadsheet
// of the class would hold them) and the weights by setting index. On failure *error names the
// file and the part.
bool ReadOneRoster(const QString &path, SheetKind sheet, Table *table,
                   std::vector<std::pair<int, QString>> *weights, QString *error);

} // namespace classbook
