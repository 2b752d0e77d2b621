// SPDX-License-Identifier: MIT
#pragma once

// The engine: one student's scores down a compiled scheme, the class's rank and statistics.
// An item's score is its mark under the scheme's rules, then its adjustments, then the
// scheme's item rounding; it counts on the 100-point scale (score × 100 / 滿分). A category's
// result is the weighted mean of its counted children (excused and empty ones left out, their
// weight shared among the rest; then its lowest dropped), then its adjustments and rounding. A
// category with nothing counted is left out of its parent the same way. The root's result is
// the semester score.

#include "classbook/scheme/marks.h"
#include "classbook/scheme/scheme.h"

#include <optional>
#include <span>
#include <vector>

namespace classbook::scheme {

struct NodeResult
{
    std::optional<Decimal> value; // item: its score (its own scale); category: 0..100 result;
                                  // nullopt: left out (excused, empty, nothing counted)
    std::optional<Decimal> raw;   // before the adjustments and the rounding
    bool dropped = false;         // left out of its category as one of its lowest
    bool flagged = false;         // an unknown text, or a score outside 0..滿分
};

struct StudentResult
{
    std::vector<NodeResult> nodes; // as Compiled::nodes
    const std::optional<Decimal> &semester() const { return nodes.front().value; }
};

// marks: one per item, in Compiled::items order; student: for the adjustments that list
// students.
StudentResult Evaluate(const Compiled &scheme, std::span<const Mark> marks, qint64 student = 0);

// Standard competition ranking, highest first: ties share a rank and the next rank skips
// (1, 2, 2, 4). A value left out gets rank 0.
std::vector<int> Rank(std::span<const std::optional<Decimal>> values);

// The average over a student's subjects (國文, 數學, …): each subject's semester score weighted
// by its weekly periods (節數) when every subject has them set, otherwise every subject alike.
// A subject with no score (nothing counted) is left out and its weight shared among the rest;
// nullopt when no subject counts. periods: one per score, nullopt where not set.
std::optional<Decimal> SubjectAverage(std::span<const std::optional<Decimal>> scores,
                                      std::span<const std::optional<Decimal>> periods);

struct Statistics
{
    int count = 0;   // values present
    int passing = 0; // values at or above the pass line
    std::optional<Decimal> mean, median, deviation, highest, lowest, passRate;
    // 頂標, 前標, 均標, 後標, 底標: the means of the top 12%, 25%, 50%, the bottom 25% and 12%
    // of the values, each taking ceil(count × share) values and at least one.
    std::optional<Decimal> top12, top25, top50, bottom25, bottom12;
};

// deviation is the population standard deviation (STDEV.P), to 20 decimals.
Statistics Describe(std::span<const std::optional<Decimal>> values, const Decimal &passLine);

} // namespace classbook::scheme
