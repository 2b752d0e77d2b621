// SPDX-License-Identifier: MIT
#include "classbook/scheme/compute.h"

#include <algorithm>
#include <numeric>

namespace classbook::scheme {

namespace {

// The make-up rule a mark follows: its leave's, else the scheme's.
MakeUpRule RuleOf(const Mark &mark, MakeUpRule scheme)
{
    switch (mark.leave) {
    case Leave::Official:
    case Leave::Bereavement:
        return MakeUpRule::Actual;
    case Leave::Personal:
    case Leave::Sick:
        return MakeUpRule::AboveAtEighty;
    // A leave of its own outranks the scheme's rule, so only a mark without one reaches the return
    // below.
    case Leave::None:
        break;
    }
    return scheme;
}

// The item's score from its mark alone, on the item's own scale; nullopt when left out.
std::optional<Decimal> ScoreOf(const Mark &mark, const Compiled &compiled, const FlatNode &item,
                               bool *flagged)
{
    const Scheme &scheme = *compiled.scheme;
    *flagged = mark.flagged;
    // A nullopt takes the item out of its category's weights, while a zero stays in and pulls the
    // mean down. An absence is one or the other by the scheme's rule; an unknown text counts as
    // zero and is flagged.
    switch (mark.kind) {
    case MarkKind::Empty:
    case MarkKind::Excused:
        return std::nullopt;
    case MarkKind::Absent:
        if (scheme.absent == AbsentRule::Excused)
            return std::nullopt;
        return Decimal(0);
    case MarkKind::Unknown:
        *flagged = true;
        return Decimal(0);
    // A score outside 0..full marks is flagged but not clamped: 105 of 100 goes on as 105.
    case MarkKind::Score:
        *flagged = *flagged || sgn(mark.score) < 0 || mark.score > item.fullMarks;
        return mark.score;
    case MarkKind::MakeUp:
        break;
    }
    *flagged = *flagged || sgn(mark.score) < 0 || mark.score > item.fullMarks ||
               (mark.original && (sgn(*mark.original) < 0 || *mark.original > item.fullMarks));
    // The pass line is a percentage, brought here to the item's own scale: 60 on an item of 50
    // marks is 30. A make-up without an original score is compared with 0.
    const Decimal pass = compiled.passLine * item.fullMarks / 100;
    const Decimal first = mark.original.value_or(Decimal(0));
    switch (RuleOf(mark, scheme.makeUp)) {
    // With a pass of 60, a make-up of 75 after a 40 records 60, and a make-up of 50 after a 55
    // keeps 55. An original already above the pass is not lowered.
    case MakeUpRule::RecordPass:
        if (mark.score >= pass)
            return std::max(pass, first);
        return std::max(mark.score, first);
    case MakeUpRule::KeepBetter:
        return std::max(mark.score, first);
    case MakeUpRule::Actual:
        return mark.score;
    // Only the part above the pass is cut to four fifths: 80 with a pass of 60 gives 60 + 20 × 4/5
    // = 76. The original score plays no part here.
    case MakeUpRule::AboveAtEighty:
        if (mark.score <= pass)
            return mark.score;
        return Decimal(pass + (mark.score - pass) * Decimal(4, 5));
    }
    return mark.score;
}

// Applies the adjustments in list order, each to the result of the one before, so the order
// matters: 95 plus 10 then capped at 100 is 100, but capped first it ends at 105. Nothing holds
// the value within 0..full unless a cap is listed.
Decimal Adjust(const Decimal &value, const std::vector<Adjustment> &adjustments,
               const Decimal &full, qint64 student)
{
    if (adjustments.empty())
        return value; // canonical already
    Decimal x = value;
    for (const Adjustment &adjustment : adjustments) {
        // An adjustment with no students listed applies to everyone; otherwise the student's id
        // must be in the list.
        if (!adjustment.students.empty() &&
            std::find(adjustment.students.begin(), adjustment.students.end(), student) ==
                adjustment.students.end())
            continue;
        switch (adjustment.kind) {
        // For 32 of 50: 64 on the 100-point scale, root 8, times ten 80, back to 40 of 50. A value
        // of zero or less becomes 0, as SquareRoot returns 0 for it.
        case AdjustKind::SquareRootTimesTen:
            // √(x on the 100-point scale) × 10, back on the item's own scale.
            x = SquareRoot(x * 100 / full) * 10 * full / 100;
            break;
        case AdjustKind::Linear:
            x = adjustment.a * x + adjustment.b;
            break;
        case AdjustKind::AddPoints:
            x += adjustment.b;
            break;
        case AdjustKind::CapAtFull:
            x = std::min(x, full);
            break;
        }
    }
    x.canonicalize();
    return x;
}

} // namespace

// Fills one NodeResult per compiled node, at the same index. Each item gets its raw score from its
// mark and each category from its children's finished values; both then pass through the same
// adjusting and rounding at the end of the loop.
StudentResult Evaluate(const Compiled &compiled, std::span<const Mark> marks, qint64 student)
{
    StudentResult result;
    result.nodes.resize(compiled.nodes.size());
    // Children come after their parent in depth-first order, so walking backwards finishes
    // every child before its category.
    for (size_t n = compiled.nodes.size(); n-- > 0;) {
        const FlatNode &flat = compiled.nodes[n];
        NodeResult &out = result.nodes[n];
        std::optional<Decimal> raw;
        if (!flat.node->category) {
            const Mark empty;
            // An item past the end of marks takes a default-made Mark instead of reading outside
            // the span.
            const Mark &mark = size_t(flat.item) < marks.size() ? marks[size_t(flat.item)] : empty;
            raw = ScoreOf(mark, compiled, flat, &out.flagged);
        } else {
            // The counted children, on the 100-point scale, lowest first; of equal ones the
            // later is dropped first.
            struct Counted
            {
                int node;
                Decimal percent;
            };
            std::vector<Counted> counted;
            for (int child : flat.children) {
                const NodeResult &sub = result.nodes[size_t(child)];
                if (!sub.value)
                    continue;
                const Decimal &full = compiled.nodes[size_t(child)].fullMarks;
                // 45 of 50 becomes 90, so items of different full marks can be compared and
                // averaged. A child already out of 100 skips the division.
                counted.push_back(
                    {child, cmp(full, 100) == 0 ? *sub.value : Decimal(*sub.value * 100 / full)});
            }
            std::stable_sort(
                counted.begin(), counted.end(), [](const Counted &a, const Counted &b) {
                    return a.percent < b.percent || (a.percent == b.percent && a.node > b.node);
                });
            // At least one counted child survives: with three counted and five to drop, two go. An
            // empty list drops none, which also keeps size() - 1 from wrapping round.
            const size_t drop =
                std::min(size_t(flat.node->dropLowest), counted.empty() ? 0 : counted.size() - 1);
            // A dropped child keeps its value and is only marked; the sum below starts after it.
            for (size_t d = 0; d < drop; ++d)
                result.nodes[size_t(counted[d].node)].dropped = true;
            // Dividing by the weights actually counted shares out the weight of those left out: 80
            // at share 30 and 90 at share 20, with a third child excused, give (2400 + 1800) / 50
            // = 84.
            Decimal sum = 0, weights = 0;
            for (size_t c = drop; c < counted.size(); ++c) {
                const Decimal &share = compiled.nodes[size_t(counted[c].node)].share;
                sum += share * counted[c].percent;
                weights += share;
            }
            // With nothing counted, or only shares of zero, raw stays empty and the category is
            // itself left out of its parent.
            if (sgn(weights) > 0) {
                raw = sum / weights;
                raw->canonicalize();
            }
        }
        out.raw = raw;
        // A node left out skips the adjustments too, so added points cannot turn an excused item
        // into a score.
        if (!raw)
            continue;
        Decimal value = Adjust(*raw, flat.node->adjustments, flat.fullMarks, student);
        // Items share the scheme's one rounding, and a category has only its own. The parent reads
        // the rounded value, so each level's rounding carries upwards.
        const std::optional<Rounding> &rounding =
            flat.node->category ? flat.node->rounding : compiled.scheme->itemRounding;
        if (rounding)
            value = Round(value, *rounding);
        out.value = value;
    }
    return result;
}

// Sorts the indices rather than the values, so each rank lands at its value's original place: 70,
// none, 90, 90 gives 3, 0, 1, 1.
std::vector<int> Rank(std::span<const std::optional<Decimal>> values)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i])
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return *values[a] > *values[b]; });
    std::vector<int> ranks(values.size(), 0);
    // A value equal to the one before copies its rank; any other takes its position in the order,
    // which makes the skip after a tie. The comparison is exact, so values that differ only beyond
    // the decimals shown do not tie.
    for (size_t k = 0; k < order.size(); ++k)
        ranks[order[k]] =
            k > 0 && *values[order[k]] == *values[order[k - 1]] ? ranks[order[k - 1]] : int(k) + 1;
    return ranks;
}

std::optional<Decimal> SubjectAverage(std::span<const std::optional<Decimal>> scores,
                                      std::span<const std::optional<Decimal>> periods)
{
    // One period count missing or not above zero, even for a subject without a score, makes all
    // subjects weigh alike. 80 with 4 periods and 90 with 2 average 500 / 6; with either count
    // unset, 85.
    const bool byPeriods = !periods.empty() && periods.size() == scores.size() &&
                           std::all_of(periods.begin(), periods.end(),
                                       [](const std::optional<Decimal> &p) { return p && *p > 0; });
    Decimal sum = 0, weights = 0;
    for (size_t i = 0; i < scores.size(); ++i) {
        if (!scores[i])
            continue;
        const Decimal weight = byPeriods ? *periods[i] : Decimal(1);
        sum += *scores[i] * weight;
        weights += weight;
    }
    if (weights == 0)
        return std::nullopt;
    return Decimal(sum / weights);
}

Statistics Describe(std::span<const std::optional<Decimal>> values, const Decimal &passLine)
{
    Statistics stats;
    std::vector<Decimal> sorted; // highest first
    for (const std::optional<Decimal> &value : values)
        if (value)
            sorted.push_back(*value);
    // The highest-first order is what lets the median and the five group means below be taken as
    // runs of this list.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    const int n = int(sorted.size());
    stats.count = n;
    // Leaves every optional figure empty, and keeps the code below from dividing by zero or
    // reading the ends of an empty list.
    if (n == 0)
        return stats;
    const auto meanOf = [&](int from, int count) {
        Decimal sum = 0;
        for (int i = from; i < from + count; ++i)
            sum += sorted[size_t(i)];
        Decimal mean = sum / count;
        mean.canonicalize();
        return mean;
    };
    stats.mean = meanOf(0, n);
    stats.highest = sorted.front();
    stats.lowest = sorted.back();
    // For four values the median is the mean of indices 1 and 2; for five it is index 2.
    stats.median = n % 2 ? sorted[size_t(n / 2)] : meanOf(n / 2 - 1, 2);
    Decimal squares = 0;
    for (const Decimal &v : sorted)
        squares += (v - *stats.mean) * (v - *stats.mean);
    stats.deviation = SquareRoot(squares / n, 20);
    stats.passing = int(std::count_if(sorted.begin(), sorted.end(),
                                      [&](const Decimal &v) { return v >= passLine; }));
    // A fraction from 0 to 1, not a percentage. Building it from two integers does not reduce it,
    // and GMP needs the lowest terms for comparisons: 24 of 30 becomes 4/5.
    stats.passRate = Decimal(stats.passing, n);
    stats.passRate->canonicalize();
    // Adding 99 before the integer division rounds up: 12% of 30 is (360 + 99) / 100 = 4. The
    // result never exceeds n, so the runs below stay inside the list; in a small class they
    // overlap, and a single value fills all five.
    const auto take = [n](int percent) {
        // ceil(n × percent / 100), at least one
        return std::max(1, (n * percent + 99) / 100);
    };
    stats.top12 = meanOf(0, take(12));
    stats.top25 = meanOf(0, take(25));
    stats.top50 = meanOf(0, take(50));
    stats.bottom25 = meanOf(n - take(25), take(25));
    stats.bottom12 = meanOf(n - take(12), take(12));
    return stats;
}

} // namespace classbook::scheme
