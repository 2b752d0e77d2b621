// SPDX-License-Identifier: MIT
#include "classbook/subjects.h"

#include "classbook/exporttable.h"
#include "classbook/messages.h"

#include <QStringList>
#include <algorithm>

namespace classbook {

// Works on a copy, and the file itself stays as it is until the batch is applied. The id must name
// a subject of the file, since the lookup is dereferenced at once.
Batch SchemeChange(const ClassStore &file, SubjectId subject, scheme::Scheme scheme)
{
    Subject changed = *file.subject(subject);
    changed.scheme = std::move(scheme);
    Batch batch;
    batch.subjects.push_back({subject, std::move(changed)});
    return batch;
}

QString SubjectNames(const ClassStore &file)
{
    QStringList names;
    for (const Subject &subject : file.subjects())
        names << subject.name;
    return names.join(QStringLiteral("、"));
}

// error must point to a string; it is written only when nullopt is returned.
std::optional<SubjectId> SubjectOf(const ClassStore &file, const QString &name, bool allowAll,
                                   QString *error)
{
    if (name.isEmpty()) {
        // Applies with allowAll too: an empty name in a class of one subject gives that subject,
        // not AllSubjects.
        if (file.subjects().size() == 1)
            return file.subjects().front().id;
        *error =
            allowAll
                ? classbook::translate("classbook",
                                       "the class holds several subjects (%1): name one, or %2 for "
                                       "all of them")
                      .arg(SubjectNames(file), AllSubjectsName())
                : classbook::translate("classbook",
                                       "the class holds several subjects (%1): name one")
                      .arg(SubjectNames(file));
        return std::nullopt;
    }
    // Tested before the lookup, so with allowAll this name means all subjects even if one bears
    // it. Without allowAll it is looked up like any other name.
    if (allowAll && name == AllSubjectsName())
        return AllSubjects;
    if (const Subject *subject = file.subjectNamed(name))
        return subject->id;
    *error = classbook::translate("classbook", "the class has no subject %1; its subjects are %2")
                 .arg(name, SubjectNames(file));
    return std::nullopt;
}

// Computes each subject for the whole class first, then goes student by student across the
// subjects. The vectors filled in the first loop run parallel to the file's subjects, averages to
// its students.
SubjectsResults ComputeSubjects(const ClassStore &file)
{
    SubjectsResults results;
    std::vector<std::optional<scheme::Decimal>> periods;
    for (const Subject &subject : file.subjects()) {
        results.subjects.push_back(subject.id);
        results.each.push_back(ComputeSchemeClass(file, subject.id));
        // An unset value still takes a place, so that periods[k] and scores[k] belong to the same
        // subject.
        periods.push_back(subject.periods.isEmpty() ? std::nullopt
                                                    : scheme::ParseWeight(subject.periods));
        results.publishRank = results.publishRank && subject.scheme.publishRank;
    }
    // all_of is true of an empty list, hence the first test. One subject with periods unset or
    // zero is enough to make this false: 4, 3 and unset gives false.
    results.byPeriods = !periods.empty() && std::all_of(periods.begin(), periods.end(),
                                                        [](const auto &p) { return p && *p > 0; });
    std::vector<std::optional<scheme::Decimal>> scores(results.subjects.size());
    for (size_t s = 0; s < file.students().size(); ++s) {
        // The buffer is reused, but every entry is overwritten for each student, so no score
        // carries over to the next. Index s must mean the same student in each subject's results
        // and in the file.
        for (size_t k = 0; k < results.each.size(); ++k)
            scores[k] = results.each[k].students[s].semester();
        results.averages.push_back(scheme::SubjectAverage(scores, periods));
    }
    results.ranks = scheme::Rank(InClass(file.students(), results.averages));
    return results;
}

QString AverageText(const std::optional<scheme::Decimal> &value)
{
    return value ? scheme::ShortDecimal(*value, 2) : QString();
}

QString AverageRule(const SubjectsResults &results)
{
    return results.byPeriods ? classbook::translate("classbook", "weighted by weekly periods")
                             : classbook::translate("classbook", "every subject alike");
}

Table SubjectsTableOf(const ClassStore &file, bool withRank)
{
    const SubjectsResults results = ComputeSubjects(file);
    // Decided once for the heading and the rows, so both have the same number of columns.
    const bool rank = withRank || results.publishRank;
    Table table;
    Row header = FixedHeaderCells();
    for (const Subject &subject : file.subjects())
        header.push_back(Cell::MakeText(subject.name));
    header.push_back(Cell::MakeText(QStringLiteral("平均")));
    if (rank)
        header.push_back(Cell::MakeText(QStringLiteral("名次")));
    table.rows.push_back(header);
    // i is a position in the file's student order, not the row's place in the table; scores,
    // averages and ranks are all looked up by it.
    for (size_t i : SeatOrder(file)) {
        Row row = FixedCells(file.students()[i]);
        // These follow the order of results.each, which was filled from file.subjects(), so each
        // score falls under its subject's heading.
        for (const SchemeResults &each : results.each)
            row.push_back(CellFor(ResultText(each.compiled, 0, each.students[i].semester())));
        row.push_back(CellFor(AverageText(results.averages[i])));
        // Rank 0 means no rank and becomes an empty text; the cell is still added.
        if (rank)
            row.push_back(
                CellFor(results.ranks[i] ? QString::number(results.ranks[i]) : QString()));
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace classbook
