// SPDX-License-Identifier: MIT
#pragma once

// A school's grading scheme (成績計算方式) as data: a tree of categories whose leaves are the
// items a teacher enters a score for. Every node carries its weight within its parent as the
// school writes it ("40%", "0.4", "4節", or the parent's "4:6"); a category may drop its
// lowest items and round its result; the scheme names its rules for absence, make-up exams
// and rank. Compile() checks a scheme and turns it into the flat form the engine evaluates
// (compute.h); its message names the node at fault.

#include "classbook/scheme/decimal.h"

#include <QString>
#include <optional>
#include <vector>

namespace classbook::scheme {

// How a passed make-up exam (補考) counts.
enum class MakeUpRule {
    RecordPass,    // 及格以及格分數計: a passed make-up counts the pass line; a failed one
                   // the better of the two scores
    KeepBetter,    // 擇優: the better of the first score and the make-up
    Actual,        // 以補考分數計: the make-up score as it is
    AboveAtEighty, // 超過及格分數部分八折: the part above the pass line counts at 80%
};

// How 缺 (absent) counts.
enum class AbsentRule {
    Zero,    // 0 points
    Excused, // as 免: left out, the weights shared among the rest
};

enum class AdjustKind {
    SquareRootTimesTen, // 開根號乘以十, on the 100-point scale
    Linear,             // a·x + b
    AddPoints,          // x + b
    CapAtFull,          // at most 滿分
};

// An adjustment of a node's score for the whole class or the listed students. The score
// before it is kept; adjustments apply in order.
struct Adjustment
{
    AdjustKind kind = AdjustKind::AddPoints;
    Decimal a = 1;                // Linear's factor
    Decimal b = 0;                // Linear's and AddPoints' points
    std::vector<qint64> students; // empty: everyone
    bool operator==(const Adjustment &) const = default;
};

struct Node
{
    QString id;     // the node's identity: kept through renames and moves, never shown
    QString name;   // 小考1, 平時成績
    QString weight; // within the parent, as written; empty: as the parent's ratio says, or equal
    std::vector<Adjustment> adjustments;

    bool category = false;
    // A category's:
    std::vector<Node> children;
    QString ratio;      // "4:6": the children's weights in order, instead of their own
    int dropLowest = 0; // the lowest N counted children are left out (at least one stays)
    std::optional<Rounding> rounding; // of the category's result
    // An item's:
    QString fullMarks = QStringLiteral("100"); // 滿分
    QString date;                              // as written, optional
    bool makeUpColumn = false;                 // its make-up exam (補考) has a column of its own

    bool operator==(const Node &) const = default;
};

struct Scheme
{
    QString name;
    Node root;                            // a category: the semester score
    std::optional<Rounding> itemRounding; // of every item's score, after its mark and adjustments
    QString passLine = QStringLiteral("60");
    MakeUpRule makeUp = MakeUpRule::RecordPass;
    AbsentRule absent = AbsentRule::Zero;
    bool publishRank = true; // 國中 schemes: rank shown to the teacher, not printed
    bool operator==(const Scheme &) const = default;
};

// A weight as written: "40%" is 0.4, "0.4" and "40" are themselves, "4節" is 4; full-width
// forms and spaces are accepted. No number, or a negative one, is nullopt.
std::optional<Decimal> ParseWeight(const QString &text);

// The flat form of a checked scheme: nodes in depth-first order (the root first), each with
// its parent, children and its weight among its siblings normalised to sum 1.
struct FlatNode
{
    const Node *node = nullptr;
    int parent = -1;
    std::vector<int> children;
    Decimal share;     // weight within the parent, the siblings' shares summing to 1
    Decimal fullMarks; // an item's 滿分; 100 for a category
    int item = -1;     // an item's position among the items, in tree order
    QString path;      // "平時成績 › 小考1", for messages
};

struct Compiled
{
    const Scheme *scheme = nullptr; // must outlive this
    std::vector<FlatNode> nodes;
    std::vector<int> items; // node index of each item, in tree order
    Decimal passLine;
};

// Checks the scheme (a category at the root, names and unique ids on every node, weights all
// given or all empty among siblings, a ratio with one number per child, weights not all zero,
// 滿分 above 0, a pass line within 0..100, rounding within 0..MaxPlaces places). On a fault
// returns nullopt and *error names the node and what to do.
std::optional<Compiled> Compile(const Scheme &scheme, QString *error);

// A new id unused in the scheme ("n12").
QString NewId(const Scheme &scheme);

// The key under which a class keeps the marks of an item's make-up column: the item's id with
// a suffix no id has ("n12/補考"), so it follows the item through renames and moves.
QString MakeUpKey(const QString &itemId);

} // namespace classbook::scheme
