// SPDX-License-Identifier: MIT
#include "classbook/scheme/templates.h"

namespace classbook::scheme {

namespace {

// The design of each template: a category's items, or its sub-categories, by name and weight.
struct ItemDesign
{
    const char *name;
    const char *weight;
};

// The items list only refers to an array that lives until the statement with the Make call ends,
// so a design must not be kept past that call.
struct CategoryDesign
{
    const char *name;
    const char *weight;
    int dropLowest;
    std::initializer_list<ItemDesign> items; // none: an item itself (高中's exams)
};

// Builds the nodes of one scheme and numbers them from a single counter, which keeps ids unique
// within it. Each scheme starts a fresh Builder, so its numbering begins at t0.
struct Builder
{
    int next = 0;

    Node Item(const char *name, const char *weight = "")
    {
        Node node;
        // Ids follow the order of the calls, and children are built before their category: in
        // JuniorHigh the four items of 平時成績 are t0 to t3, the category is t4 and the root is t9. A
        // student's marks are held by item id, so reordering these calls changes which item a mark
        // belongs to.
        node.id = QStringLiteral("t%1").arg(next++);
        node.name = QString::fromUtf8(name);
        node.weight = QString::fromUtf8(weight);
        return node;
    }

    Node Category(const char *name, const char *weight, std::vector<Node> children,
                  int dropLowest = 0)
    {
        Node node = Item(name, weight);
        node.category = true;
        node.children = std::move(children);
        node.dropLowest = dropLowest;
        return node;
    }

    Node Category(const CategoryDesign &design)
    {
        std::vector<Node> items;
        for (const ItemDesign &item : design.items)
            items.push_back(Item(item.name, item.weight));
        return Category(design.name, design.weight, std::move(items), design.dropLowest);
    }

    Scheme Make(const char *name, std::initializer_list<CategoryDesign> categories,
                bool publishRank)
    {
        Scheme scheme;
        scheme.name = QString::fromUtf8(name);
        std::vector<Node> children;
        // A design with no items becomes an item directly under the semester; its dropLowest is
        // then not used.
        for (const CategoryDesign &category : categories)
            children.push_back(category.items.size() == 0 ? Item(category.name, category.weight)
                                                          : Category(category));
        scheme.root = Category("學期成績", "", std::move(children));
        scheme.root.rounding = Rounding{RoundMode::HalfUp, 0};
        scheme.publishRank = publishRank;
        return scheme;
    }
};

Scheme JuniorHigh()
{
    return Builder().Make(
        "國中-平時40定期60",
        {{"平時成績", "40%", 0, {{"小考1", ""}, {"小考2", ""}, {"作業1", ""}, {"作業2", ""}}},
         {"定期評量", "60%", 0, {{"第一次段考", ""}, {"第二次段考", ""}, {"第三次段考", ""}}}},
        false);
}

// Make builds only one level of categories, so this deeper tree is put together by hand. One
// Builder serves all three terms: 段考, 小考, 作業, 平時 and 第一段 take t0 to t4, and the next term goes on
// from t5.
Scheme JuniorHighTerms()
{
    Builder b;
    Scheme scheme;
    scheme.name = QStringLiteral("國中-段考定期50平時50");
    std::vector<Node> terms;
    for (const char *term : {"第一段", "第二段", "第三段"}) {
        std::vector<Node> parts;
        parts.push_back(b.Item("段考", "50%"));
        parts.push_back(b.Category("平時", "50%", {b.Item("小考"), b.Item("作業")}));
        terms.push_back(b.Category(term, "", std::move(parts)));
    }
    scheme.root = b.Category("學期成績", "", std::move(terms));
    scheme.root.rounding = Rounding{RoundMode::HalfUp, 0};
    scheme.publishRank = false;
    return scheme;
}

Scheme SeniorHigh()
{
    return Builder().Make(
        "高中-期中20期中20期末30平時30",
        {{"第一次期中考", "20%", 0, {}},
         {"第二次期中考", "20%", 0, {}},
         {"期末考", "30%", 0, {}},
         {"平時成績", "30%", 1, {{"小考1", ""}, {"小考2", ""}, {"小考3", ""}, {"作業", ""}}}},
        true);
}

Scheme SeniorHighOutcomes()
{
    Scheme scheme = Builder().Make(
        "高中-定期60學習成果30學習精神10",
        {{"定期評量", "", 0, {{"第一次期中考", ""}, {"第二次期中考", ""}, {"期末考", ""}}},
         {"學習成果", "", 0, {{"作業", ""}, {"報告", ""}}},
         {"學習精神", "", 0, {{"上課表現", ""}}}},
        true);
    // The categories above carry no weight of their own. The ratio has one part for each of the
    // root's three children, so a category added or removed needs its part changed too.
    scheme.root.ratio = QStringLiteral("60:30:10");
    return scheme;
}

struct TemplateEntry
{
    Scheme (*make)();
};

constexpr TemplateEntry Templates[] = {
    {JuniorHigh}, {JuniorHighTerms}, {SeniorHigh}, {SeniorHighOutcomes}};

} // namespace

// Each name is read from the scheme as built, so a name listed here is exactly one that Template
// finds.
QStringList TemplateNames()
{
    QStringList names;
    for (const TemplateEntry &entry : Templates)
        names << entry.make().name;
    return names;
}

std::optional<Scheme> Template(const QString &name)
{
    for (const TemplateEntry &entry : Templates) {
        Scheme scheme = entry.make();
        if (scheme.name == name)
            return scheme;
    }
    return std::nullopt;
}

} // namespace classbook::scheme
