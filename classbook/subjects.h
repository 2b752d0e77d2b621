// SPDX-License-Identifier: MIT
#pragma once

// A class's subjects together (全科): each student's semester score in every subject, the
// average over them (weighted by 節數 when every subject has them set, else alike; see
// scheme::SubjectAverage) and its rank, as the window's 全科 view, the export and the
// whole-class report card show them.

#include "classbook/classfile.h"
#include "classbook/schemeclass.h"
#include "classbook/table.h"

#include <optional>
#include <vector>

namespace classbook {

struct SubjectsResults
{
    std::vector<SubjectId> subjects; // the file's, in order
    std::vector<SchemeResults> each; // per subject, as subjects
    bool byPeriods = false;          // the average is weighted by 節數
    bool publishRank = true;         // every subject's scheme publishes its rank
    std::vector<std::optional<scheme::Decimal>> averages; // per student, in the file's order
    std::vector<int> ranks;                               // of the averages; 0 for none or 轉出
};

// The subject a name picks in a scheme class: an empty name the class's only subject,
// AllSubjectsName() every subject (AllSubjects) where allowAll, else the subject of that name.
// nullopt when there is no such subject or the class holds several and none is named;
// *error says so and names the subjects.
std::optional<SubjectId> SubjectOf(const ClassStore &file, const QString &name, bool allowAll,
                                   QString *error);

// The batch that gives a subject of the file a new scheme, its name and 節數 kept.
Batch SchemeChange(const ClassStore &file, SubjectId subject, scheme::Scheme scheme);

// The subjects' names in order, "國文、數學".
QString SubjectNames(const ClassStore &file);

// file must be a scheme class and outlive the results.
SubjectsResults ComputeSubjects(const ClassStore &file);

// An average as the class book shows it: as short as it is exact up to two places, half up.
QString AverageText(const std::optional<scheme::Decimal> &value);

// How the average weighs the subjects, for a caption: "依節數加權" or "各科等權".
QString AverageRule(const SubjectsResults &results);

// The whole class in seat order: seat, number, name, each subject's semester score under its
// name, 平均, and 名次 where every subject publishes rank (withRank: always).
Table SubjectsTableOf(const ClassStore &file, bool withRank = false);

} // namespace classbook
