// SPDX-License-Identifier: MIT
#include "tallyfen/schemeeditor.h"

#include "classbook/messages.h"
#include "classbook/scheme/text.h"
#include "classbook/subjects.h"
#include "runtime/notation.h"
#include "tallyfen/design.h"
#include "tallyfen/edits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tallyfen {

using namespace classbook;

namespace {

// The editor's captions.
constexpr const char *Title = QT_TRANSLATE_NOOP("tallyfen", "Grading scheme: %1");
// Captions of the first five columns from the left; the constructor appends the make-up column and
// the date. Their order has to agree with the Column values that ItemFor fills and Edited reads,
// or text would land under the wrong heading.
constexpr const char *TreeHeaders[] = {
    QT_TRANSLATE_NOOP("tallyfen", "Item or category"), QT_TRANSLATE_NOOP("tallyfen", "Weight"),
    QT_TRANSLATE_NOOP("tallyfen", "Full marks"), QT_TRANSLATE_NOOP("tallyfen", "Drop lowest"),
    QT_TRANSLATE_NOOP("tallyfen", "Rounding")};
constexpr const char *PassLineCaption = QT_TRANSLATE_NOOP("tallyfen", "Pass mark");
constexpr const char *MakeUpCaption = QT_TRANSLATE_NOOP("tallyfen", "Make-up exam");
constexpr const char *AbsentCaption = QT_TRANSLATE_NOOP("tallyfen", "Absent");
constexpr const char *RankCaption = QT_TRANSLATE_NOOP("tallyfen", "Rank on the report cards");
// The new names are not marked for translation, because they become part of the scheme's own data
// rather than the dialog's wording.
constexpr const char *NewItemName = "新項目%1";
constexpr const char *NewCategoryName = "新分類%1";
constexpr const char *StepEdit = QT_TRANSLATE_NOOP("tallyfen", "Change the grading scheme: %1");
constexpr const char *ClearHiddenCaption =
    QT_TRANSLATE_NOOP("tallyfen", "Clear the scores of deleted items (%1)");
constexpr const char *StepClearHidden =
    QT_TRANSLATE_NOOP("tallyfen", "Clear the scores of deleted items");

// One button of the row under the tree: its caption is translated when the button is made, and its
// handler takes no arguments. The move buttons need a direction, so they are connected separately.
struct ButtonDesign
{
    const char *caption;
    void (SchemeEditor::*handler)();
};

// Shown in the combo box in this order; the position chosen there is the index into MakeUpRules,
// so the two arrays must change together.
constexpr const char *MakeUpCaptions[] = {
    QT_TRANSLATE_NOOP("tallyfen", "A pass counts as the pass mark"),
    QT_TRANSLATE_NOOP("tallyfen", "The better score"),
    QT_TRANSLATE_NOOP("tallyfen", "The make-up score"),
    QT_TRANSLATE_NOOP("tallyfen", "80% of the part above the pass mark")};
constexpr scheme::MakeUpRule MakeUpRules[] = {
    scheme::MakeUpRule::RecordPass, scheme::MakeUpRule::KeepBetter, scheme::MakeUpRule::Actual,
    scheme::MakeUpRule::AboveAtEighty};
// Position 0 stands for AbsentRule::Zero and position 1 for AbsentRule::Excused; Load and the
// rules handler both rely on that.
constexpr const char *AbsentCaptions[] = {QT_TRANSLATE_NOOP("tallyfen", "Counted as 0"),
                                          QT_TRANSLATE_NOOP("tallyfen", "Left out")};

// Pairs a rounding mode with the word that is both shown and typed, so RoundingText and
// RoundingFromText share one table and what one writes the other reads back.
struct RoundingName
{
    scheme::RoundMode mode;
    const char *name;
};
constexpr RoundingName RoundingNames[] = {{scheme::RoundMode::HalfUp, "四捨五入"},
                                          {scheme::RoundMode::Down, "無條件捨去"},
                                          {scheme::RoundMode::Up, "無條件進位"}};

// "四捨五入 1" for one place half up; empty for none.
QString RoundingText(const std::optional<scheme::Rounding> &rounding)
{
    if (!rounding)
        return {};
    for (const RoundingName &r : RoundingNames)
        if (r.mode == rounding->mode)
            return QStringLiteral("%1 %2").arg(Q(r.name)).arg(rounding->places);
    return {};
}

// The text back: a mode's name (or 捨去, 進位 alone) and the places; false if it is neither.
bool RoundingFromText(const QString &text, std::optional<scheme::Rounding> *out)
{
    // Blank text is a valid answer meaning no rounding, so it resets the result and succeeds.
    QString plain = scheme::Plain(text);
    if (plain.isEmpty()) {
        out->reset();
        return true;
    }
    scheme::Rounding rounding;
    bool named = false;
    for (const RoundingName &r : RoundingNames) {
        const QString name = Q(r.name);
        // Each mode is tried by its full name, then by its last two characters. "無條件捨去 2" matches
        // the full name and leaves 2 for the places; "捨去2" matches the short form with the same
        // result. Once a form has matched, named stops later ones from cutting the text again.
        for (const QString &form : {name, name.right(2)})
            if (!named && plain.startsWith(form)) {
                rounding.mode = r.mode;
                plain = plain.mid(form.size());
                named = true;
            }
    }
    bool ok = false;
    // A mode without a number means zero places. The number's range is not checked here: "捨去 -1"
    // parses, and whether it is acceptable is decided when the scheme is applied.
    rounding.places = plain.isEmpty() ? 0 : plain.toInt(&ok);
    // On failure *out keeps its old value, so a caller that wants the bad text refused has to
    // store an invalid rounding itself.
    if (!named || (!plain.isEmpty() && !ok))
        return false;
    *out = rounding;
    return true;
}

// Searches depth first and returns a pointer into the given tree, valid until the vector holding
// the node changes. The caller sets *parent to null beforehand; it is filled at the level where
// the match is a direct child and left alone further up. For the root it stays null, which is how
// the callers recognise a node that cannot be moved or deleted.
scheme::Node *NodeWithId(scheme::Node &node, const QString &id, scheme::Node **parent = nullptr)
{
    if (node.id == id)
        return &node;
    for (scheme::Node &child : node.children)
        if (scheme::Node *found = NodeWithId(child, id, parent)) {
            if (parent && !*parent && found == &child)
                *parent = &node;
            return found;
        }
    return nullptr;
}

// Counts the node itself as well as everything below it; moveCurrentTo needs that to rule out a
// category as its own destination.
bool HasId(const scheme::Node &node, const QString &id)
{
    return node.id == id || std::any_of(node.children.begin(), node.children.end(),
                                        [&](const scheme::Node &c) { return HasId(c, id); });
}

// Whether a mark's key is shown: an item's, or the make-up column of an item that has one.
bool Shown(const scheme::Node &root, const QString &key)
{
    // The make-up key of an empty id is the bare suffix, which tells make-up marks from ordinary
    // ones and is then cut off to get the item's id.
    const QString suffix = scheme::MakeUpKey(QString());
    if (!key.endsWith(suffix))
        return HasId(root, key);
    const QString id = key.chopped(suffix.size());
    // An explicit stack walks the tree to the node itself, since its flags are needed and not just
    // its presence.
    std::vector<const scheme::Node *> todo{&root};
    while (!todo.empty()) {
        const scheme::Node *node = todo.back();
        todo.pop_back();
        // Unticking an item's make-up column hides the make-up marks already entered for it, while
        // its ordinary marks stay shown. Load then counts the former among those that can be
        // cleared.
        if (node->id == id)
            return !node->category && node->makeUpColumn;
        for (const scheme::Node &child : node->children)
            todo.push_back(&child);
    }
    return false;
}

// Compares categories and items alike, the root included, so a generated name differs from both
// kinds.
bool HasName(const scheme::Node &node, const QString &name)
{
    return node.name == name ||
           std::any_of(node.children.begin(), node.children.end(),
                       [&](const scheme::Node &c) { return HasName(c, name); });
}

// Builds the row for a node and, through recursion, the rows of its whole subtree. The caller owns
// the result until a tree or a parent row takes it.
QTreeWidgetItem *ItemFor(const scheme::Node &node)
{
    auto *item = new QTreeWidgetItem;
    // The id travels with the row, on the name column. CurrentId, Edited and Load find the node by
    // it, so renaming a node or giving two the same name does no harm.
    item->setData(SchemeEditor::NameColumn, Qt::UserRole, node.id);
    item->setText(SchemeEditor::NameColumn, node.name);
    item->setText(SchemeEditor::WeightColumn, node.weight);
    if (node.category) {
        // Zero is shown as a blank cell, and Edited reads a blank cell back as zero.
        item->setText(SchemeEditor::DropColumn,
                      node.dropLowest ? QString::number(node.dropLowest) : QString());
        item->setText(SchemeEditor::RoundingColumn, RoundingText(node.rounding));
        for (const scheme::Node &child : node.children)
            item->addChild(ItemFor(child));
    } else {
        item->setText(SchemeEditor::FullColumn, node.fullMarks);
        // Setting a check state is what gives the cell its box, so categories, which skip this
        // branch, have none.
        item->setCheckState(SchemeEditor::MakeUpColumn,
                            node.makeUpColumn ? Qt::Checked : Qt::Unchecked);
        item->setText(SchemeEditor::DateColumn, node.date);
    }
    // The flag covers the whole row, including columns that mean nothing for this kind of node;
    // Edited therefore tests the kind before it stores a value.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

} // namespace

// Builds the widgets, fills them once through Load, and connects the editing signals last. From
// then on an edit goes into a copy of the scheme, through Apply to the undo stack and the store,
// and comes back through ClassStore::Changed, which calls Load. The widgets thus show the store's
// state, also after an undo or a change made elsewhere.
SchemeEditor::SchemeEditor(ClassStore &file, SubjectId subject, QUndoStack &stack, QWidget *parent)
    : QDialog(parent), m_file(file), m_subject(subject), m_stack(stack)
{
    m_tree = new QTreeWidget;
    QStringList headers;
    for (const char *h : TreeHeaders)
        headers << Q(h);
    headers << classbook::translate("tallyfen", "Make-up column")
            << classbook::translate("tallyfen", "Date");
    m_tree->setHeaderLabels(headers);
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::AnyKeyPressed);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_problem = new QLabel;
    m_problem->setWordWrap(true);
    m_passLine = new QLineEdit;
    m_itemRounding = new QLineEdit;
    m_itemRounding->setPlaceholderText(
        classbook::translate("tallyfen", "empty: as entered; e.g. 四捨五入 1"));
    m_makeUp = new QComboBox;
    for (const char *c : MakeUpCaptions)
        m_makeUp->addItem(Q(c));
    m_absent = new QComboBox;
    for (const char *c : AbsentCaptions)
        m_absent->addItem(Q(c));
    m_publishRank = new QCheckBox(Q(RankCaption));

    const ButtonDesign buttons[] = {
        {QT_TRANSLATE_NOOP("tallyfen", "Add Item"), &SchemeEditor::addItem},
        {QT_TRANSLATE_NOOP("tallyfen", "Add Category"), &SchemeEditor::addCategory},
        {QT_TRANSLATE_NOOP("tallyfen", "Delete"), &SchemeEditor::removeCurrent},
    };
    auto *row = new QHBoxLayout;
    for (const ButtonDesign &b : buttons) {
        auto *button = new QPushButton(Q(b.caption));
        connect(button, &QPushButton::clicked, this, b.handler);
        row->addWidget(button);
    }
    auto *up = new QPushButton(Q(QT_TRANSLATE_NOOP("tallyfen", "Move Up")));
    auto *down = new QPushButton(Q(QT_TRANSLATE_NOOP("tallyfen", "Move Down")));
    connect(up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    row->addWidget(up);
    row->addWidget(down);
    m_moveTo = new QPushButton(classbook::translate("tallyfen", "Move to"));
    m_moveTo->setMenu(new QMenu(m_moveTo));
    // Filled each time it opens, because the destinations depend on the current row and on the
    // scheme at that moment.
    connect(m_moveTo->menu(), &QMenu::aboutToShow, this, &SchemeEditor::FillMoveMenu);
    row->addWidget(m_moveTo);
    m_clearHidden = new QPushButton;
    connect(m_clearHidden, &QPushButton::clicked, this, &SchemeEditor::clearHiddenMarks);
    auto *form = new QFormLayout;
    form->addRow(Q(PassLineCaption), m_passLine);
    form->addRow(classbook::translate("tallyfen", "Rounding of items"), m_itemRounding);
    form->addRow(Q(MakeUpCaption), m_makeUp);
    form->addRow(Q(AbsentCaption), m_absent);
    form->addRow(m_publishRank);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addLayout(row);
    layout->addLayout(form);
    layout->addWidget(m_clearHidden);
    layout->addWidget(m_problem);
    resize(640, 520);
    // Enter in a field finishes that field; no button of the dialog is its default.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    // Runs before the connections below, so the first filling triggers no handler; later calls
    // rely on m_loading for that.
    Load();
    connect(m_tree, &QTreeWidget::itemChanged, this, &SchemeEditor::Edited);
    // The subject can disappear while the dialog is open, and Scheme() dereferences it, so this is
    // checked before anything is reloaded.
    connect(&m_file, &ClassStore::Changed, this, [this](const ChangeSet &changes) {
        if (!m_file.subject(m_subject)) {
            close();
            return;
        }
        // Marks and students matter here as well as the scheme, since the count on the clearing
        // button is taken from them.
        if (changes.schemeChanged || !changes.marksChanged.empty() || !changes.removed.empty() ||
            !changes.inserted.empty())
            Load();
    });
    // One handler serves all five fields: it reads them all into a copy of the scheme, whichever
    // one changed.
    const auto rules = [this] {
        if (m_loading)
            return;
        scheme::Scheme changed = Scheme();
        changed.passLine = m_passLine->text();
        // A combo box reports -1 when nothing is chosen; that is taken as the first rule instead
        // of indexing before the array.
        changed.makeUp = MakeUpRules[std::max(0, m_makeUp->currentIndex())];
        changed.absent =
            m_absent->currentIndex() == 1 ? scheme::AbsentRule::Excused : scheme::AbsentRule::Zero;
        changed.publishRank = m_publishRank->isChecked();
        if (!RoundingFromText(m_itemRounding->text(), &changed.itemRounding))
            changed.itemRounding = scheme::Rounding{scheme::RoundMode::HalfUp, -1}; // refused
        Apply(changed, changed.name);
    };
    // This signal also comes when a field merely loses focus. The scheme is then equal to the
    // stored one and Apply returns early, so no empty undo step appears.
    connect(m_itemRounding, &QLineEdit::editingFinished, this, rules);
    connect(m_passLine, &QLineEdit::editingFinished, this, rules);
    connect(m_makeUp, &QComboBox::currentIndexChanged, this, rules);
    connect(m_absent, &QComboBox::currentIndexChanged, this, rules);
    connect(m_publishRank, &QCheckBox::toggled, this, rules);
}

// A reference into the store, valid only while the subject exists. Code that edits takes a copy
// first, so the store changes only through a batch.
const scheme::Scheme &SchemeEditor::Scheme() const
{
    return m_file.subject(m_subject)->scheme;
}

// Empty when no row is current. The adding methods fall back to the root when the id finds no
// node.
QString SchemeEditor::CurrentId() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(NameColumn, Qt::UserRole).toString() : QString();
}

void SchemeEditor::Load()
{
    // Clearing the tree deletes its rows, so the current node is remembered by id and looked up
    // again among the new ones. If it is gone from the scheme, no row is made current here.
    const QString current = CurrentId();
    // Filling the widgets emits the same signals as typing does. While this is set, Edited and the
    // rules handler ignore them; it has to be cleared on every way out.
    m_loading = true;
    const scheme::Scheme &s = Scheme();
    setWindowTitle(Q(Title).arg(m_file.subject(m_subject)->name +
                                classbook::translate("tallyfen", ": ") + s.name));
    m_tree->clear();
    m_tree->addTopLevelItem(ItemFor(s.root));
    m_tree->expandAll();
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(NameColumn, Qt::UserRole).toString() == current)
            m_tree->setCurrentItem(*it);
    m_passLine->setText(s.passLine);
    m_itemRounding->setText(RoundingText(s.itemRounding));
    for (int i = 0; i < int(std::size(MakeUpRules)); ++i)
        if (MakeUpRules[i] == s.makeUp)
            m_makeUp->setCurrentIndex(i);
    m_absent->setCurrentIndex(s.absent == scheme::AbsentRule::Excused ? 1 : 0);
    m_publishRank->setChecked(s.publishRank);
    // Counts marks, not items: a deleted item with scores for 30 students adds 30. The test is the
    // one clearHiddenMarks uses, so the number shown is the number it would clear.
    int hidden = 0;
    for (const Student &student : m_file.students())
        for (const auto &[item, text] : MarksIn(student, m_subject))
            hidden += Shown(s.root, item) ? 0 : 1;
    m_clearHidden->setText(Q(ClearHiddenCaption).arg(hidden));
    m_clearHidden->setEnabled(hidden > 0);
    m_loading = false;
}

// The common way out for every scheme edit: compares, pushes one undo step, and shows the reason
// if it is refused. The step argument is the name that appears in the undo text after the
// subject's.
bool SchemeEditor::Apply(const scheme::Scheme &changed, const QString &step)
{
    // Nothing to do counts as success and leaves the undo stack as it is.
    if (changed == Scheme())
        return true;
    QString error;
    const ReportError report = [this](const QString &m) { m_problem->setText(m); };
    const Batch batch = SchemeChange(m_file, m_subject, changed);
    const bool ok = PushBatch(m_stack, m_file, batch,
                              Q(StepEdit).arg(m_file.subject(m_subject)->name +
                                              classbook::translate("tallyfen", ": ") + step),
                              report, &error);
    m_problem->setText(ok ? QString() : error);
    if (!ok)
        Load(); // the tree shows the scheme as it is
    return ok;
}

// Called for a changed text or check box. Copies the scheme, alters the one field the column
// stands for, and leaves judging the value to Apply.
void SchemeEditor::Edited(QTreeWidgetItem *item, int column)
{
    if (m_loading)
        return;
    scheme::Scheme changed = Scheme();
    scheme::Node *node = NodeWithId(changed.root, item->data(NameColumn, Qt::UserRole).toString());
    if (!node)
        return;
    const QString text = item->text(column);
    switch (Column(column)) {
    case NameColumn:
        node->name = text;
        break;
    case WeightColumn:
        node->weight = text;
        break;
    case FullColumn:
        if (!node->category)
            node->fullMarks = text;
        break;
    case DropColumn: {
        bool ok = true;
        // A blank cell gives 0, "2" gives 2, and "x" fails to parse and becomes -1 below.
        const int drop = scheme::Plain(text).isEmpty() ? 0 : scheme::Plain(text).toInt(&ok);
        if (node->category)
            node->dropLowest = ok ? drop : -1; // refused below, with the reason
        break;
    }
    case RoundingColumn:
        if (node->category && !RoundingFromText(text, &node->rounding))
            node->rounding = scheme::Rounding{scheme::RoundMode::HalfUp, -1}; // refused below
        break;
    case MakeUpColumn:
        if (!node->category)
            node->makeUpColumn = item->checkState(MakeUpColumn) == Qt::Checked;
        break;
    case DateColumn:
        if (!node->category)
            node->date = text;
        break;
    }
    // Applying may call Load, which deletes the tree's rows, and the tree is still in the middle
    // of reporting this one. Waiting for the event loop lets it finish first. The scheme and the
    // name are captured by value, as node points into a local copy; with this as context, the call
    // is dropped if the dialog is destroyed before then.
    QTimer::singleShot(0, this, [this, changed, name = node->name] { Apply(changed, name); });
}

// With a category current, or no row at all, the item goes to the end of that category or of the
// root; with an item current, it goes right after it.
void SchemeEditor::addItem()
{
    scheme::Scheme changed = Scheme();
    scheme::Node *parent = nullptr;
    scheme::Node *node = NodeWithId(changed.root, CurrentId(), &parent);
    scheme::Node item;
    item.id = scheme::NewId(changed);
    // Takes the first free number: with 新項目1 and 新項目2 present the new item is 新項目3.
    int n = 1;
    while (HasName(changed.root, Q(NewItemName).arg(n)))
        ++n;
    item.name = Q(NewItemName).arg(n);
    if (!node || node->category) {
        scheme::Node &into = node ? *node : changed.root;
        // A new item starts with the weight of the last sibling, so it joins a weighted or an
        // unweighted group in kind.
        if (!into.children.empty())
            item.weight = into.children.back().weight;
        into.children.push_back(item);
    } else {
        item.weight = node->weight;
        // The position is found by id because insertion needs an iterator, while node is a plain
        // pointer. The insertion can move the siblings in memory, so node is not used after it.
        const auto at = std::find_if(parent->children.begin(), parent->children.end(),
                                     [&](const scheme::Node &c) { return c.id == node->id; });
        parent->children.insert(at + 1, item);
    }
    Apply(changed, item.name);
}

void SchemeEditor::addCategory()
{
    scheme::Scheme changed = Scheme();
    scheme::Node *node = NodeWithId(changed.root, CurrentId());
    // Only a current category takes the new one inside it. With an item current the category goes
    // to the end of the root, not next to the item.
    scheme::Node &into = node && node->category ? *node : changed.root;
    scheme::Node category;
    category.category = true;
    int n = 1;
    while (HasName(changed.root, Q(NewCategoryName).arg(n)))
        ++n;
    category.name = Q(NewCategoryName).arg(n);
    if (!into.children.empty())
        category.weight = into.children.back().weight;
    // The category is created with one item already in it, so both arrive as a single undo step.
    category.children.emplace_back();
    category.children.back().name = Q(NewItemName).arg(1);
    into.children.push_back(category);
    // Ids once both are in the tree, so NewId sees each.
    into.children.back().id = scheme::NewId(changed);
    // The category's id is already set here, so this second call can take it into account. Both
    // ids are written to the copies inside the tree, not to the local category.
    into.children.back().children.back().id = scheme::NewId(changed);
    Apply(changed, category.name);
}

void SchemeEditor::removeCurrent()
{
    scheme::Scheme changed = Scheme();
    scheme::Node *parent = nullptr;
    scheme::Node *node = NodeWithId(changed.root, CurrentId(), &parent);
    // The root has no parent, so it cannot be deleted.
    if (!node || !parent)
        return;
    // Copied before the erasure, which leaves node pointing at a removed or shifted element.
    // CurrentId() stays the same throughout, as it reads the tree widget and not the copy being
    // changed.
    const QString name = node->name;
    std::erase_if(parent->children, [&](const scheme::Node &c) { return c.id == CurrentId(); });
    Apply(changed, name);
}

// Gathers every mark that Shown rejects, for all students, and empties them in one undo step by
// giving each an empty text.
void SchemeEditor::clearHiddenMarks()
{
    Batch batch;
    for (const Student &student : m_file.students())
        for (const auto &[item, text] : MarksIn(student, m_subject))
            if (!Shown(Scheme().root, item))
                batch.marks.push_back({m_subject, student.id, item, QString()});
    QString error;
    const ReportError report = [this](const QString &m) { m_problem->setText(m); };
    if (!PushBatch(m_stack, m_file, batch, Q(StepClearHidden), report, &error))
        m_problem->setText(error);
}

// Moves the node among its siblings by delta places; it does not leave its category. FillMoveMenu
// and moveCurrentTo handle that.
void SchemeEditor::moveCurrent(int delta)
{
    scheme::Scheme changed = Scheme();
    scheme::Node *parent = nullptr;
    scheme::Node *node = NodeWithId(changed.root, CurrentId(), &parent);
    if (!node || !parent)
        return;
    const auto at = std::find_if(parent->children.begin(), parent->children.end(),
                                 [&](const scheme::Node &c) { return c.id == node->id; });
    const auto to = at + delta;
    if (to < parent->children.begin() || to >= parent->children.end())
        return;
    // Taken before the swap: afterwards node points at the slot that holds the neighbour, and the
    // undo step would carry the wrong name.
    const QString name = node->name;
    std::iter_swap(at, to);
    Apply(changed, name);
}

void SchemeEditor::FillMoveMenu()
{
    QMenu &menu = *m_moveTo->menu();
    menu.clear();
    // A copy because NodeWithId needs a tree it could modify. The walk below compares addresses,
    // so it has to run over this same copy.
    scheme::Scheme copy = Scheme();
    scheme::Node *parent = nullptr;
    const scheme::Node *node = NodeWithId(copy.root, CurrentId(), &parent);
    if (!node || !parent)
        return;
    // Every category but the node's own parent and the node itself with what it holds.
    const auto add = [&](const auto &self, const scheme::Node &category,
                         const QString &path) -> void {
        // Returning here also skips everything below the node, so a category is not offered a
        // place inside itself.
        if (&category == node)
            return;
        const QString here =
            path.isEmpty() ? category.name : path + QStringLiteral(" › ") + category.name;
        // The present parent is left out as a destination, but its subcategories are still visited
        // and offered.
        if (&category != parent) {
            QAction *action = menu.addAction(here);
            // The id is captured, not the node: the copied tree is gone by the time an entry is
            // chosen.
            connect(action, &QAction::triggered, this,
                    [this, id = category.id] { moveCurrentTo(id); });
        }
        for (const scheme::Node &child : category.children)
            if (child.category)
                self(self, child, here);
    };
    // A lambda has no name to call itself by, so it is passed to itself as an argument.
    add(add, copy.root, QString());
}

void SchemeEditor::moveCurrentTo(const QString &categoryId)
{
    scheme::Scheme changed = Scheme();
    scheme::Node *parent = nullptr;
    const QString id = CurrentId();
    scheme::Node *node = NodeWithId(changed.root, id, &parent);
    // Repeats the menu's conditions against the present scheme, since it may have changed after
    // the menu was filled.
    if (!node || !parent || parent->id == categoryId || HasId(*node, categoryId))
        return;
    // The node is copied out with its whole subtree before the erasure destroys the original.
    scheme::Node moved = *node;
    const QString name = moved.name;
    std::erase_if(parent->children, [&](const scheme::Node &c) { return c.id == id; });
    // Looked up only after the erasure, which shifts later siblings in their vector; a pointer
    // taken earlier could end up at a different node.
    scheme::Node *into = NodeWithId(changed.root, categoryId);
    if (!into || !into->category)
        return;
    // Among siblings that all have weights it weighs as the last of them; among unweighted
    // ones (equal, or a ratio the teacher extends) it has none.
    const bool weighted = std::any_of(into->children.begin(), into->children.end(),
                                      [](const scheme::Node &c) { return !c.weight.isEmpty(); });
    // One weighted sibling is enough to count the group as weighted. Moved among weights 20 and
    // 50, a node without a weight gets 50, while one that has 30 keeps it. In an empty category,
    // or one without weights, its own is cleared. The last sibling exists in the second case, as
    // some sibling had a weight.
    if (!weighted)
        moved.weight.clear();
    else if (moved.weight.isEmpty())
        moved.weight = into->children.back().weight;
    into->children.push_back(std::move(moved));
    Apply(changed, name);
}

} // namespace tallyfen
