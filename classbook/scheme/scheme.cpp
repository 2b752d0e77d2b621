// SPDX-License-Identifier: MIT
#include "classbook/scheme/scheme.h"

#include "classbook/messages.h"
#include "classbook/scheme/text.h"

#include <QStringList>
#include <set>

namespace classbook::scheme {

// Checks a grading scheme and flattens its tree into an array of nodes with normalised shares.
// Compile tests the pass line, the root and the item rounding, then hands the root to
// Compiler::Add, which appends a node, checks it and recurses into its children depth first.
// ParseWeight reads the weights, whether from a parent's ratio or a child's own field. The first
// fault stores its message in the Compiler, and a false result unwinds the recursion. MakeUpKey
// and NewId deal with ids: Add refuses an id that ends the way MakeUpKey's keys do.
std::optional<Decimal> ParseWeight(const QString &text)
{
    QString plain = Plain(text);
    Decimal divisor = 1;
    // "40%" becomes 40 / 100 = 2/5 while "40" stays 40, so among siblings that mix the two forms
    // they weigh 0.4 against 40.
    if (plain.endsWith(u'%')) {
        plain.chop(1);
        divisor = 100;
    } else if (plain.endsWith(u'節')) {
        plain.chop(1);
    }
    std::optional<Decimal> value = ParseDecimal(plain);
    if (!value || sgn(*value) < 0)
        return std::nullopt;
    return Decimal(*value / divisor);
}

namespace {

// The state of one compilation: out grows as Add walks the tree, ids holds the ids met so far
// across the whole tree, and error the message of the fault that stopped it.
struct Compiler
{
    const Scheme &scheme;
    Compiled out;
    std::set<QString> ids;
    QString error;

    bool Fail(const QString &path, const QString &what)
    {
        error = classbook::translate("classbook", "Grading scheme \"%1\", %2: %3")
                    .arg(scheme.name, path, what);
        return false;
    }

    bool CheckRounding(const std::optional<Rounding> &rounding, const QString &path)
    {
        if (rounding && (rounding->places < 0 || rounding->places > MaxPlaces))
            return Fail(path,
                        classbook::translate("classbook", "rounding to %1 places; give 0 to 10")
                            .arg(rounding->places));
        return true;
    }

    bool Add(const Node &node, int parent, const QString &path)
    {
        if (node.name.trimmed().isEmpty())
            return Fail(path,
                        classbook::translate("classbook", "a node without a name; give it one"));
        // insert gives false in second when the id is already in the set, so one call both records
        // the id and finds a duplicate anywhere in the tree.
        if (node.id.isEmpty() || !ids.insert(node.id).second)
            return Fail(path, classbook::translate(
                                  "classbook",
                                  "its id \"%1\" is empty or used twice; every node needs its own")
                                  .arg(node.id));
        // MakeUpKey of an empty id is the bare suffix. Without this check an item "n1/補考" would
        // share its key with the make-up column of item "n1".
        if (node.id.endsWith(MakeUpKey(QString())))
            return Fail(path, classbook::translate(
                                  "classbook",
                                  "its id \"%1\" ends as a make-up column's key; give it another")
                                  .arg(node.id));
        const int index = int(out.nodes.size());
        // The share of 1 stays for the root; a child's is overwritten by its parent's call. 100
        // stays as a category's full marks and -1 as its item position.
        out.nodes.push_back({&node, parent, {}, 1, 100, -1, path});
        if (!node.category) {
            const std::optional<Decimal> full = ParseDecimal(Plain(node.fullMarks));
            if (!full || sgn(*full) <= 0)
                return Fail(path, classbook::translate("classbook",
                                                       "full marks \"%1\" is not a number above 0")
                                      .arg(node.fullMarks));
            out.nodes[size_t(index)].fullMarks = *full;
            out.nodes[size_t(index)].item = int(out.items.size());
            out.items.push_back(index);
            return true;
        }
        if (!CheckRounding(node.rounding, path))
            return false;
        if (node.children.empty())
            return Fail(
                path, classbook::translate(
                          "classbook", "a category without items; add one or remove the category"));
        if (node.dropLowest < 0 || node.dropLowest >= int(node.children.size()))
            return Fail(path,
                        classbook::translate("classbook", "drops the lowest %1 of %2; give 0 to %3")
                            .arg(node.dropLowest)
                            .arg(node.children.size())
                            .arg(node.children.size() - 1));
        std::vector<Decimal> weights;
        // A ratio takes precedence: the children's own weight fields are then neither read nor
        // checked.
        if (!Plain(node.ratio).isEmpty()) {
            const QStringList parts = Plain(node.ratio).split(u':');
            if (parts.size() != qsizetype(node.children.size()))
                return Fail(path, classbook::translate(
                                      "classbook", "the ratio \"%1\" has %2 numbers for %3 items")
                                      .arg(node.ratio)
                                      .arg(parts.size())
                                      .arg(node.children.size()));
            for (const QString &part : parts) {
                const std::optional<Decimal> w = ParseWeight(part);
                if (!w)
                    return Fail(
                        path, classbook::translate(
                                  "classbook", "the ratio \"%1\" holds \"%2\", which is no weight")
                                  .arg(node.ratio, part));
                weights.push_back(*w);
            }
        } else {
            int given = 0;
            for (const Node &child : node.children)
                given += Plain(child.weight).isEmpty() ? 0 : 1;
            if (given != 0 && given != int(node.children.size()))
                return Fail(path, classbook::translate(
                                      "classbook",
                                      "some items have a weight and some none; give every one a "
                                      "weight, or none for equal weights"));
            for (const Node &child : node.children) {
                if (given == 0) {
                    weights.push_back(1);
                    continue;
                }
                const std::optional<Decimal> w = ParseWeight(child.weight);
                if (!w)
                    return Fail(
                        path + QStringLiteral(" › ") + child.name,
                        classbook::translate("classbook",
                                             "the weight \"%1\" is not a number (40%, 0.4 or 4節)")
                            .arg(child.weight));
                weights.push_back(*w);
            }
        }
        Decimal sum = 0;
        for (const Decimal &w : weights)
            sum += w;
        // ParseWeight refuses negatives, so a zero sum means each weight is 0; going on would
        // divide by zero below.
        if (sgn(sum) == 0)
            return Fail(path, classbook::translate(
                                  "classbook", "every weight is 0; give at least one a weight"));
        for (size_t c = 0; c < node.children.size(); ++c) {
            // Add appends its node before it recurses, so the child's index is the current size.
            // out.nodes is indexed afresh each time because the recursion appends to the vector,
            // which may move its elements and leave a held reference dangling.
            const int child = int(out.nodes.size());
            out.nodes[size_t(index)].children.push_back(child);
            const Node &sub = node.children[c];
            if (!Add(sub, index,
                     path.isEmpty() ? sub.name : path + QStringLiteral(" › ") + sub.name))
                return false;
            // The child's entry exists only after Add returns. For "4:6" the sum is 10 and the
            // shares are 2/5 and 3/5.
            out.nodes[size_t(child)].share = weights[c] / sum;
        }
        return true;
    }
};

} // namespace

// The result points at the caller's scheme and its nodes, so changing the scheme's child vectors
// can invalidate it just as destroying the scheme does. error is written only on failure and may
// be null.
std::optional<Compiled> Compile(const Scheme &scheme, QString *error)
{
    Compiler compiler{scheme, {}, {}, {}};
    compiler.out.scheme = &scheme;
    const std::optional<Decimal> pass = ParseDecimal(Plain(scheme.passLine));
    bool ok = true;
    if (!pass || sgn(*pass) < 0 || *pass > 100)
        ok = compiler.Fail(
            scheme.root.name,
            classbook::translate("classbook", "the pass line \"%1\" is not a number from 0 to 100")
                .arg(scheme.passLine));
    else if (!scheme.root.category)
        ok = compiler.Fail(
            scheme.root.name,
            classbook::translate("classbook", "the semester score must be a category"));
    else if (!compiler.CheckRounding(scheme.itemRounding, scheme.root.name))
        ok = false;
    else
        ok = compiler.Add(scheme.root, -1, scheme.root.name);
    if (!ok) {
        if (error)
            *error = compiler.error;
        return std::nullopt;
    }
    // pass holds a value here, since a pass line that did not parse has already made ok false.
    compiler.out.passLine = *pass;
    return std::move(compiler.out);
}

QString MakeUpKey(const QString &itemId)
{
    return itemId + QStringLiteral("/補考");
}

QString NewId(const Scheme &scheme)
{
    std::set<QString> used;
    std::vector<const Node *> todo{&scheme.root};
    while (!todo.empty()) {
        const Node *node = todo.back();
        todo.pop_back();
        used.insert(node->id);
        for (const Node &child : node->children)
            todo.push_back(&child);
    }
    // The taken ids can block at most used.size() candidates, so the loop ends. With ids "root",
    // "n1" and "n3" it starts at 3, finds "n3" taken and returns "n4".
    for (qsizetype n = qsizetype(used.size());; ++n) {
        const QString id = QStringLiteral("n%1").arg(n);
        if (!used.count(id))
            return id;
    }
}

} // namespace classbook::scheme
