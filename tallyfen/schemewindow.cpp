// SPDX-License-Identifier: MIT
#include "tallyfen/schemewindow.h"

#include "classbook/messages.h"
#include "classbook/scheme/text.h"
#include "classbook/schemereport.h"
#include "classbook/subjects.h"
#include "runtime/controls.h"
#include "runtime/notation.h"
#include "school/sectionstore.h"
#include "tallyfen/commenteditor.h"
#include "tallyfen/design.h"
#include "tallyfen/edits.h"
#include "tallyfen/longrun.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/schemedesign.h"
#include "tallyfen/schemeeditor.h"
#include "tallyfen/schoolconnect.h"
#include "tallyfen/subjectsmodel.h"
#include "tallyfen/takehome.h"
#include "tallyfen/uploaddialog.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

namespace tallyfen {

using namespace classbook;

namespace {

// The window's captions.
constexpr const auto &FixedHeaders = design::SchemeFixedHeaders;
// Table columns below this index are the fixed roster fields; a scheme column's place in m_columns
// is its table column minus this number. schemeColumn() does that subtraction, and code that walks
// m_columns by table column has to do the same.
constexpr int FixedColumns = design::SchemeFixedColumns;
constexpr const char *PassHeader = QT_TRANSLATE_NOOP("tallyfen", "Passed");
constexpr const char *Passed = QT_TRANSLATE_NOOP("tallyfen", "Passed");
constexpr const char *Failed = QT_TRANSLATE_NOOP("tallyfen", "Failing");
constexpr const char *StepMark = QT_TRANSLATE_NOOP("tallyfen", "Typing %1's %2");
constexpr const char *StepQuiz = QT_TRANSLATE_NOOP("tallyfen", "Add %1");
// Serves as a pattern and as a prefix: with a number it makes a new name (小考3), and with an empty
// argument it leaves 小考, which addQuiz() uses to recognise the quizzes a scheme already has.
// Changing the text changes both.
constexpr const char *QuizName = "小考%1";
constexpr const char *MenuEdit = QT_TRANSLATE_NOOP("tallyfen", "&Edit");
constexpr const char *ActionQuiz = QT_TRANSLATE_NOOP("tallyfen", "Add a &Quiz");
constexpr const char *ActionUndo = QT_TRANSLATE_NOOP("tallyfen", "&Undo");
constexpr const char *ActionRedo = QT_TRANSLATE_NOOP("tallyfen", "&Redo");
constexpr const char *RawAndAdjusted = QT_TRANSLATE_NOOP("tallyfen", "raw score %1, adjusted %2");
constexpr const char *Flagged = QT_TRANSLATE_NOOP("tallyfen", "not a score from 0 to full marks");
constexpr const char *ActionAdjust = QT_TRANSLATE_NOOP("tallyfen", "&Adjust Scores…");
constexpr const char *ActionScheme = QT_TRANSLATE_NOOP("tallyfen", "Grading &Scheme…");
constexpr const char *AdjustTitle = QT_TRANSLATE_NOOP("tallyfen", "Adjust “%1”");
constexpr const char *StepAdjust = QT_TRANSLATE_NOOP("tallyfen", "Adjust %1");
constexpr const char *AdjustKindCaption = QT_TRANSLATE_NOOP("tallyfen", "Method");
constexpr const char *FactorCaption = "a";
constexpr const char *PointsCaption = QT_TRANSLATE_NOOP("tallyfen", "b (points)");
constexpr const char *OnlySelectedCaption =
    QT_TRANSLATE_NOOP("tallyfen", "Adjust only the chosen students");
// The number of captions sets the preview's column count, and AdjustDialog::Preview() fills each
// row in this same order, so a column added here needs its text added there.
constexpr const char *PreviewHeaders[] = {QT_TRANSLATE_NOOP("tallyfen", "Seat"),
                                          QT_TRANSLATE_NOOP("tallyfen", "Name"),
                                          QT_TRANSLATE_NOOP("tallyfen", "Before adjusting"),
                                          QT_TRANSLATE_NOOP("tallyfen", "After adjusting")};

// One method the adjustment dialog offers. The two flags decide which input fields are enabled and
// which must hold a number before the dialog can be accepted; a field the method does not read may
// hold anything.
struct AdjustDesign
{
    scheme::AdjustKind kind;
    const char *caption;
    bool factor; // a is read
    bool points; // b is read
};

// The dialog fills its combo box from this table in order and later uses the box's current index
// to find the row again, so the order here is the order on screen and the two must stay the same.
constexpr AdjustDesign AdjustKinds[] = {
    {scheme::AdjustKind::SquareRootTimesTen,
     QT_TRANSLATE_NOOP("tallyfen", "Square root times ten (√x × 10)"), false, false},
    {scheme::AdjustKind::Linear, QT_TRANSLATE_NOOP("tallyfen", "Linear (a·x + b)"), true, true},
    {scheme::AdjustKind::AddPoints, QT_TRANSLATE_NOOP("tallyfen", "Add points (x + b)"), false,
     true},
    {scheme::AdjustKind::CapAtFull, QT_TRANSLATE_NOOP("tallyfen", "No more than full marks"), false,
     false},
};

// The node of that id in a scheme.
scheme::Node *NodeWithId(scheme::Node &node, const QString &id)
{
    // The search is depth first, the node itself before its children. The pointer returned leads
    // into the tree passed in, so it is good only while that tree lives and no children are added
    // or removed around it; callers pass a copy of the scheme they own.
    if (node.id == id)
        return &node;
    for (scheme::Node &child : node.children)
        if (scheme::Node *found = NodeWithId(child, id))
            return found;
    return nullptr;
}

constexpr const char *QuizInRatio =
    QT_TRANSLATE_NOOP("tallyfen", "“%1” is weighted by the ratio %2, so no item can be added by "
                                  "itself; add it in the grading scheme");

// Returns a QVariant rather than a QBrush so that data() can hand it back directly or pair it with
// an empty QVariant in one conditional expression.
QVariant Brush(runtime::Colour c)
{
    return QBrush(runtime::ToQColor(c));
}

} // namespace

// The results are computed once here and then kept up by the store's Changed signal. setData()
// touches no result itself: it pushes a batch, and the refresh is left to the handler below. File
// and stack are held by reference and must outlive the model.
SchemeRosterModel::SchemeRosterModel(ClassStore &file, SubjectId subject, QUndoStack &stack,
                                     QObject *parent)
    : QAbstractTableModel(parent), m_file(file), m_subject(subject), m_stack(stack)
{
    Recompute();
    connect(&m_file, &ClassStore::Changed, this, [this](const ChangeSet &changes) {
        // The subject shown may go (its removal, or the undo of its adding): the first then.
        if (!m_file.subject(m_subject))
            m_subject = m_file.subjects().front().id;
        // A changed scheme can alter the columns, and students coming or going alter the rows.
        // Both m_columns (node indices) and m_results.students (by row) would then point at the
        // wrong things, so the model is rebuilt within a reset instead of being patched.
        const bool reshaped =
            changes.schemeChanged || !changes.inserted.empty() || !changes.removed.empty();
        if (reshaped) {
            beginResetModel();
            Recompute();
            endResetModel();
            return;
        }
        // Only the students whose marks or cells changed are evaluated again; the rank is
        // the whole class's.
        std::set<StudentId> touched;
        // Marks count only for the subject shown, while the cell changes added further down belong
        // to the student and count whatever the subject. A batch that touches neither returns
        // early and leaves the view alone.
        for (const ChangeSet::MarkChange &mark : changes.marksChanged)
            if (mark.subject == m_subject)
                touched.insert(mark.student);
        if (touched.empty() && changes.changed.empty())
            return; // another subject's marks
        for (const auto &[id, column] : changes.changed)
            touched.insert(id);
        // m_results.students runs parallel to the store's student list, so one index serves both.
        // That holds here because insertions and removals have already taken the reset path above.
        // The compiled scheme is reused, since it has not changed either.
        for (size_t i = 0; i < m_file.students().size(); ++i) {
            const Student &s = m_file.students()[i];
            if (touched.count(s.id))
                m_results.students[i] = scheme::Evaluate(
                    m_results.compiled, MarksOf(m_results.compiled, s, m_subject), s.id);
        }
        // Ranks are worked out after the loop because they compare students with each other: one
        // changed mark can move the rank of students who were not evaluated again, so the whole
        // list goes in.
        m_results.ranks = RankInClass(m_file.students(), m_results.students);
        if (rowCount() == 0)
            return;
        // The cells that changed, and every result: a mark moves the rank and the pass line of
        // others too. Only these, so a cell being typed elsewhere (while another login's change
        // arrives) keeps its typing.
        int results = FixedColumns; // the first column after the items
        // Counts the item columns standing at the front. With three item columns followed by a
        // category column, results ends at FixedColumns + 3. Columns from there on are announced
        // as a block at the end, whichever students were touched.
        while (results - FixedColumns < int(m_columns.size()) &&
               m_columns[size_t(results - FixedColumns)].kind == SchemeColumn::Kind::Item)
            ++results;
        for (const auto &[subject, id, item] : changes.marksChanged) {
            if (subject != m_subject)
                continue;
            const int row = m_file.indexOf(id);
            for (int c = FixedColumns; row >= 0 && c < results; ++c)
                if (m_results.compiled.nodes[size_t(m_columns[size_t(c - FixedColumns)].node)]
                        .node->id == item)
                    emit dataChanged(index(row, c), index(row, c));
        }
        // The store and the model number the comment column differently: the store's number
        // follows from the file's shape, the model's from how many scheme columns there are. So a
        // changed comment is recognised by the first and announced by the second. Fixed columns
        // have the same number in both.
        for (const auto &[id, column] : changes.changed)
            if (const int row = m_file.indexOf(id); row >= 0 && column < FixedColumns)
                emit dataChanged(index(row, column), index(row, column));
            else if (row >= 0 && column == CommentColumn(m_file.shape()))
                emit dataChanged(index(row, commentColumn()), index(row, commentColumn()));
        // Covers every row from the first result column to the last column. The early return for
        // an empty class matters here, because with no rows the bottom right index would be row
        // -1.
        emit dataChanged(index(0, results), index(rowCount() - 1, columnCount() - 1));
    });
}

void SchemeRosterModel::setSubject(SubjectId subject)
{
    // Asking for the subject already shown does nothing, so the view keeps its selection and any
    // open editor; an id the file does not hold is ignored, so m_subject keeps naming a subject
    // that exists.
    if (subject == m_subject || !m_file.subject(subject))
        return;
    beginResetModel();
    m_subject = subject;
    Recompute();
    endResetModel();
}

// The two members are renewed together and in this order: the columns hold indices into the nodes
// of the compiled scheme. Once a view is attached, the call must stand between beginResetModel()
// and endResetModel(), as it does in both places outside the constructor.
void SchemeRosterModel::Recompute()
{
    m_results = ComputeSchemeClass(m_file, m_subject);
    m_columns = SchemeColumns(m_results.compiled, true);
}

int SchemeRosterModel::rowCount(const QModelIndex &parent) const
{
    // A table has no rows below a cell, so a valid parent gets 0, as Qt expects of a flat model;
    // the same goes for the columns.
    return parent.isValid() ? 0 : int(m_file.students().size());
}

int SchemeRosterModel::columnCount(const QModelIndex &parent) const
{
    // The two extra columns are the pass mark and the comment. A scheme giving five columns thus
    // makes FixedColumns + 7 in all.
    return parent.isValid() ? 0 : FixedColumns + int(m_columns.size()) + 2;
}

const SchemeColumn *SchemeRosterModel::schemeColumn(int column) const
{
    // For the first column after the fixed ones c is 0. Fixed columns, and the -1 of an invalid
    // index, give a negative c; the pass and comment columns give a c past the end. All of these
    // return null, which callers take as "not a scheme column". The pointer leads into m_columns
    // and is stale after the next Recompute().
    const int c = column - FixedColumns;
    return c >= 0 && c < int(m_columns.size()) ? &m_columns[size_t(c)] : nullptr;
}

QString SchemeRosterModel::groupOf(int column) const
{
    const SchemeColumn *c = schemeColumn(column);
    if (!c || c->kind != SchemeColumn::Kind::Item)
        return {};
    // Node 0 is the root, so an item whose parent is 0 stands directly under it and gets no band
    // in the header.
    int top = m_results.compiled.nodes[size_t(c->node)].parent;
    if (top <= 0)
        return {};
    // Climbs to the category just below the root. With root 0, category 1, its subcategory 2 and
    // an item under 2, top starts at 2, moves to 1 and stops there because the parent of 1 is 0;
    // the band then carries the name of node 1, not of node 2.
    while (m_results.compiled.nodes[size_t(top)].parent > 0)
        top = m_results.compiled.nodes[size_t(top)].parent;
    return m_results.compiled.nodes[size_t(top)].node->name;
}

QVariant SchemeRosterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < FixedColumns)
        return Q(FixedHeaders[section]);
    if (const SchemeColumn *c = schemeColumn(section)) {
        if (c->kind != SchemeColumn::Kind::Item)
            return c->header;
        // An item with a make-up exam has two columns that share one node, so the name alone would
        // give both the same title; the suffix tells them apart.
        const QString &name = m_results.compiled.nodes[size_t(c->node)].node->name;
        return c->makeUp ? name + QStringLiteral("補考") : name;
    }
    if (section == commentColumn())
        return classbook::translate("tallyfen", "Comment");
    return Q(PassHeader);
}

Qt::ItemFlags SchemeRosterModel::flags(const QModelIndex &index) const
{
    // A cell can be edited when its column belongs to a part of the file and the store lets this
    // user write that part. setData() asks these same flags, so what the view offers and what the
    // model accepts cannot drift apart.
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    const std::optional<ClassStore::Part> part = PartOf(index.column());
    return part && m_file.mayWrite(*part) ? base | Qt::ItemIsEditable : base;
}

std::optional<ClassStore::Part> SchemeRosterModel::PartOf(int column) const
{
    if (column >= 0 && column < FixedColumns)
        return ClassStore::Part::Class;
    if (column == commentColumn())
        return ClassStore::Part::Comments;
    if (const SchemeColumn *c = schemeColumn(column); c && c->kind == SchemeColumn::Kind::Item)
        return ClassStore::Part::Marks;
    // What is left is computed: categories, the semester score, the rank and the pass mark. Having
    // no part, these columns are neither editable nor given a reason for being read only.
    return std::nullopt;
}

QString SchemeRosterModel::WhyReadOnly(int column) const
{
    // An empty answer means either that the column can be written or that it is computed and
    // nobody types there; data() treats the two alike. Use PartOf() where the difference matters.
    const std::optional<ClassStore::Part> part = PartOf(column);
    if (!part || m_file.mayWrite(*part))
        return {};
    // Asked before the parts, because a file opened to read only refuses them all, and naming the
    // teacher or the school as the reason would then mislead.
    if (!m_file.writable())
        return classbook::translate("tallyfen", "The class is open to read only");
    switch (*part) {
    case ClassStore::Part::Marks:
        return classbook::translate("tallyfen", "This subject's scores are typed by its teacher");
    case ClassStore::Part::Comments:
        return classbook::translate("tallyfen",
                                    "The comments are written by the class's homeroom teacher");
    case ClassStore::Part::Class:
        break;
    }
    return classbook::translate(
        "tallyfen", "The school keeps the roster; only scores and comments are typed here");
}

QVariant SchemeRosterModel::data(const QModelIndex &index, int role) const
{
    // What follows is a chain in which the earlier answer wins: colours of a transferred student,
    // then the look of a cell that cannot be written, then the column's own content. A role that
    // one step does not answer falls through to the next, so moving a step changes which colour or
    // tip is shown.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const size_t row = size_t(index.row());
    const Student &s = m_file.students()[row];
    const scheme::StudentResult &r = m_results.students[row];
    const std::optional<scheme::Decimal> &semester = r.semester();
    // Without a semester score a student is neither passing nor failing: failing stays false, and
    // the pass column shows nothing for them.
    const bool failing = semester && *semester < m_results.compiled.passLine;
    const SchemeColumn *c = schemeColumn(index.column());
    // A student 轉出 keeps every score, greyed, and is in no figure or rank of the class.
    if (s.transferred) {
        if (role == Qt::ForegroundRole)
            return Brush(design::TransferredFore);
        if (role == Qt::BackgroundRole)
            return Brush(design::TransferredBack);
        // Item cells are left out because their tip is put together further down from several
        // parts, the transferred mark among them; answering here would hide the rest of it.
        if ((role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) &&
            !(c && c->kind == SchemeColumn::Kind::Item))
            return Q(design::TransferredMark);
    }
    // A cell this login may not write looks like the other cells nobody types, and says why.
    if (const QString why = WhyReadOnly(index.column()); !why.isEmpty()) {
        if (role == Qt::BackgroundRole)
            return Brush(design::ResultBack);
        // The status tip gives the reason for every read-only column, but the tooltip leaves out
        // the marks: an item's tooltip also explains its score, and the item branch adds the
        // reason as its last line.
        if (role == Qt::StatusTipRole ||
            (role == Qt::ToolTipRole && PartOf(index.column()) != ClassStore::Part::Marks))
            return why;
    }
    if (index.column() < FixedColumns) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return CellText(s, index.column());
        return {};
    }
    if (index.column() == commentColumn()) {
        // The tooltip repeats the comment because one of several lines may not fit its cell. An
        // empty comment becomes an empty QVariant, so no blank tip pops up, and it still reads as
        // an empty string when setData() compares it with the new text.
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
            return s.comment.isEmpty() ? QVariant() : QVariant(s.comment);
        return {};
    }
    // The fixed and comment columns have already returned, so a column without a scheme column can
    // only be the pass mark here.
    if (!c) { // 及格
        if (role == Qt::DisplayRole && semester)
            return Q(failing ? Failed : Passed);
        if (role == Qt::ForegroundRole && failing)
            return Brush(design::FailingFore);
        if (role == Qt::BackgroundRole)
            return Brush(design::ResultBack);
        return {};
    }
    if (c->kind == SchemeColumn::Kind::Item) {
        // The text is looked up by the column's key and the result by its node. The first score
        // and the make-up of one item therefore show their own texts but share one result, and a
        // flagged result colours both cells.
        const std::map<QString, QString> &marks = MarksIn(s, m_subject);
        const auto it = marks.find(c->key);
        const QString text = it == marks.end() ? QString() : it->second;
        const scheme::NodeResult &n = r.nodes[size_t(c->node)];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return text;
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole: {
            // The mark the item counts, its make-up column taken in.
            const scheme::FlatNode &item = m_results.compiled.nodes[size_t(c->node)];
            const scheme::Mark mark = MarksOf(m_results.compiled, s, m_subject)[size_t(item.item)];
            // The end iterator stands for both "this item has no make-up column" and "this student
            // has no make-up entry", so one comparison covers the two cases below.
            const auto makeUp = item.node->makeUpColumn
                                    ? marks.find(scheme::MakeUpKey(item.node->id))
                                    : marks.end();
            // The make-up text is tried against an empty first mark, so a flag on the first score
            // is not mistaken for a fault of the make-up.
            const bool badMakeUp =
                makeUp != marks.end() && scheme::WithMakeUp(scheme::Mark{}, makeUp->second).flagged;
            QStringList parts;
            if (s.transferred)
                parts << Q(design::TransferredMark);
            if (badMakeUp)
                parts << classbook::translate(
                    "tallyfen",
                    "The make-up column holds no make-up score; the first score counts");
            // The mark's own description comes first. The general message about the range is a
            // fallback for a flagged result that has no description and that the make-up line has
            // not already explained.
            if (const QString described = scheme::DescribeMark(mark); !described.isEmpty())
                parts << described;
            else if (n.flagged && !badMakeUp)
                parts << Q(Flagged);
            // Shown only when adjusting has made a difference: a raw 49 under the square root
            // method gives √49 × 10 = 70, so the tip names both, while a score the adjustment
            // leaves as it was gets no line.
            if (n.raw && n.value && *n.raw != *n.value)
                parts << Q(RawAndAdjusted)
                             .arg(scheme::ShortDecimal(*n.raw),
                                  ResultText(m_results.compiled, c->node, n.value));
            if (const QString why = WhyReadOnly(index.column()); !why.isEmpty())
                parts << why;
            return parts.isEmpty() ? QVariant() : QVariant(parts.join(u'\n'));
        }
        case Qt::ForegroundRole:
            return n.flagged ? Brush(design::FailingFore) : QVariant();
        }
        return {};
    }
    // From here on the column is a category, the semester score or the rank, all computed, so they
    // share the background of cells nobody types in.
    if (role == Qt::BackgroundRole)
        return Brush(design::ResultBack);
    // The rank is answered before anything looks up a result by c->node, since a column's node may
    // be negative, as statisticsText() and adjustCurrentColumn() allow for. A rank of 0 means the
    // student has none and leaves the cell blank.
    if (c->kind == SchemeColumn::Kind::Rank)
        return role == Qt::DisplayRole && m_results.ranks[row]
                   ? QVariant(QString::number(m_results.ranks[row]))
                   : QVariant();
    if (role == Qt::DisplayRole)
        return ResultText(m_results.compiled, c->node, r.nodes[size_t(c->node)].value);
    if (role == Qt::ForegroundRole && c->kind == SchemeColumn::Kind::Semester && failing)
        return Brush(design::FailingFore);
    // Says in words what the line above says by colour alone, for a screen reader.
    if (role == Qt::AccessibleDescriptionRole && c->kind == SchemeColumn::Kind::Semester && failing)
        return Q(Failed);
    return {};
}

bool SchemeRosterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::EditRole ||
        !(flags(index) & Qt::ItemIsEditable))
        return false;
    const Student &s = m_file.students()[size_t(index.row())];
    const QString text = value.toString();
    // Leaving an editor without changing the text succeeds but pushes nothing, so the undo stack
    // gets no step that does nothing.
    if (text == data(index, Qt::EditRole).toString())
        return true;
    // The batch carries exactly one cell or one mark, so each typed entry is an undo step of its
    // own.
    Batch batch;
    QString name;
    if (index.column() < FixedColumns) {
        batch.cells.push_back({s.id, index.column(), text});
        name = Q(StepMark).arg(s.name, Q(FixedHeaders[index.column()]));
    } else if (index.column() == commentColumn()) {
        // The batch speaks the store's column numbers, so the comment's comes from the file's
        // shape and not from the index that was edited.
        batch.cells.push_back({s.id, CommentColumn(m_file.shape()), text});
        name = Q(StepMark).arg(
            s.name, headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
    } else {
        // The pointer cannot be null here: the flags checked at the top let through only fixed
        // columns, the comment and items, and the first two have been dealt with.
        const SchemeColumn &column = *schemeColumn(index.column());
        batch.marks.push_back({m_subject, s.id, column.key, text});
        name = Q(StepMark).arg(
            s.name, m_file.subject(m_subject)->name + classbook::translate("tallyfen", ": ") +
                        headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
    }
    // An undo or redo the store refuses later is said as a typed mark's refusal is.
    const ReportError report = [this](const QString &message) {
        m_error = message;
        emit refused(message);
    };
    // Cleared before the push, because the window reads lastError() whenever the store reports a
    // change; an old message left here would be shown again beside a change that went well.
    m_error.clear();
    // A refusal of this push comes back through m_error and is signalled below. The report
    // function is for the step's later life on the stack, when an undo or redo is refused long
    // after this call has returned.
    if (PushBatch(m_stack, m_file, batch, name, report, &m_error))
        return true;
    emit refused(m_error);
    return false;
}

QString SchemeRosterModel::statisticsText(int column) const
{
    const SchemeColumn *c = schemeColumn(column);
    // A column without a node of its own (fixed, pass, comment, rank, or -1 for no column at all)
    // falls back to node 0, the root, whose figures are those of the whole scheme.
    const int node = c && c->node >= 0 ? c->node : 0;
    const scheme::FlatNode &flat = m_results.compiled.nodes[size_t(node)];
    std::vector<std::optional<scheme::Decimal>> values;
    for (const scheme::StudentResult &r : m_results.students)
        values.push_back(r.nodes[size_t(node)].value);
    // An item's pass line is on its own scale.
    const scheme::Statistics stats =
        scheme::Describe(InClass(m_file.students(), std::move(values)),
                         m_results.compiled.passLine * flat.fullMarks / 100);
    QStringList parts{flat.node->name,
                      Q(QT_TRANSLATE_NOOP("tallyfen", "students %1")).arg(stats.count)};
    // The table holds pointers to members of Statistics, so a figure added there appears here
    // without further code. A figure that has no value, as may happen when nobody has a score, is
    // left out rather than shown as zero.
    for (const design::SchemeFigure &f : design::SchemeFigures)
        if (const std::optional<scheme::Decimal> &v = stats.*(f.value))
            parts << QStringLiteral("%1 %2").arg(Q(f.caption), scheme::FormatDecimal(*v, 2));
    // The rate is a fraction and is shown as a percentage: 0.875 becomes 87.5. Without a rate the
    // whole part is dropped.
    if (stats.passRate)
        parts << Q(QT_TRANSLATE_NOOP("tallyfen", "%1 %2 (%3%)"))
                     .arg(Q(Passed))
                     .arg(stats.passing)
                     .arg(scheme::ShortDecimal(*stats.passRate * 100, 1));
    return parts.join(QStringLiteral("　"));
}

GroupedHeader::GroupedHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QSize GroupedHeader::sizeHint() const
{
    // Every title is one line, so one section tells the height; QHeaderView's own hint lays
    // out the text of every section, a fifth of the window's start-up.
    if (count() == 0 || !model())
        return QHeaderView::sizeHint() * 2;
    // Twice the height of one title, because paintSection() gives the upper half to the category
    // band and the lower half to the section's own title.
    QSize size = sectionSizeFromContents(0);
    size.setHeight(size.height() * 2);
    return size;
}

void GroupedHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The view also shows the model of all subjects, which has no groups. The cast is then null,
    // the group stays empty and the section is painted as an ordinary one over the full height.
    const auto *roster = qobject_cast<const SchemeRosterModel *>(model());
    const QString group = roster ? roster->groupOf(logicalIndex) : QString();
    QRect below = rect;
    if (group.isEmpty()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The band spans every neighbouring section of the same group; each section paints its own
    // slice of the one centred caption.
    int first = logicalIndex, last = logicalIndex;
    // Walks outwards by logical index for as long as the group's name stays the same. This matches
    // the order on screen because the sections are not moved; were they made movable, it would
    // have to go by visual index.
    while (first > 0 && roster->groupOf(first - 1) == group)
        --first;
    while (last + 1 < count() && roster->groupOf(last + 1) == group)
        ++last;
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    // With a section 41 pixels high starting at 0, the band takes 20 (0 to 19) and the title
    // starts at 20 with the remaining 21, so an odd height leaves no gap between the two.
    const QRect band(left, rect.top(), right - left, rect.height() / 2);
    below.setTop(band.bottom() + 1);

    painter->save();
    // The band's rectangle is wider than this section when the group has several, so drawing is
    // cut to the section; otherwise each section would paint over its neighbours. Since all of
    // them centre the caption on the same full band, the slices join into one text.
    painter->setClipRect(rect);
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = band;
    option.section = logicalIndex;
    option.text = group;
    option.textAlignment = Qt::AlignCenter;
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();

    painter->save();
    painter->setClipRect(below);
    QStyleOptionHeader lower;
    initStyleOption(&lower);
    lower.rect = below;
    lower.section = logicalIndex;
    lower.text = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    lower.textAlignment = Qt::AlignCenter;
    style()->drawControl(QStyle::CE_Header, &lower, painter, this);
    painter->restore();
}

SchemeWindow::SchemeWindow(std::unique_ptr<ClassStore> file, QWidget *parent)
    : QMainWindow(parent), m_file(std::move(file))
{
    setWindowTitle(QStringLiteral("%1 — tallyfen").arg(m_file->info().name));
    // The class window's own size, as far as the screen allows: a roster of a class's items
    // wants the width, and without a window manager the layout's minimum is all it would get.
    const QScreen *screen = QGuiApplication::primaryScreen();
    resize(FitToScreen({design::WindowWidth, design::WindowHeight},
                       screen ? screen->availableGeometry() : QRect()));
    // Starts on the file's first subject, so the file must hold at least one. The models get the
    // window as parent, but the destructor deletes them itself, before the file.
    m_model = new SchemeRosterModel(*m_file, m_file->subjects().front().id, m_stack, this);
    // A long write of a class file (an import, an adjustment of many) shows its progress and
    // may be cancelled, as in a sheet's class window.
    if (auto *classFile = dynamic_cast<ClassFile *>(m_file.get()))
        SetWriteRunner(m_stack, ProgressRunner(this, *classFile, &m_writeCancelled));
    m_overall = new SubjectsModel(*m_file, this);
    m_subjectBox = new QComboBox;
    m_subjectBox->setAccessibleName(classbook::translate("tallyfen", "Subject"));
    auto *subjectLabel = new QLabel(classbook::translate("tallyfen", "Sub&ject"));
    subjectLabel->setBuddy(m_subjectBox);
    // This runs before the view is made; FillSubjectBox() allows for that and asks the model for
    // the subject when there is no view yet.
    FillSubjectBox();
    m_view = new QTableView;
    m_header = new GroupedHeader(m_view);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_model);
    // The comment's editor is the sheets' class window's: several lines, Shift+Enter.
    m_view->setItemDelegate(new CommentDelegate(
        [model = m_model](const QModelIndex &index) {
            // The view changes between two models, so the column number alone is not enough: the
            // same number in the model of all subjects is some other column.
            return index.model() == model && index.column() == model->commentColumn();
        },
        m_view));
    m_view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed);
    m_view->verticalHeader()->hide();
    // No cell is current yet, so the label starts with the figures of the whole scheme.
    m_stats = new QLabel(m_model->statisticsText(-1));
    m_stats->setAccessibleName(Q(QT_TRANSLATE_NOOP("tallyfen", "Class statistics")));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *subjectRow = new QHBoxLayout;
    subjectRow->addWidget(subjectLabel);
    subjectRow->addWidget(m_subjectBox);
    subjectRow->addStretch();
    layout->addLayout(subjectRow);
    layout->addWidget(m_view);
    layout->addWidget(m_stats);
    setCentralWidget(central);

    QMenu *fileMenu = menuBar()->addMenu(Q(QT_TRANSLATE_NOOP("tallyfen", "&File")));
    const struct
    {
        const char *caption;
        QKeySequence keys;
        void (SchemeWindow::*handler)();
    } fileActions[] = {
        {QT_TRANSLATE_NOOP("tallyfen", "&Import a Spreadsheet…"),
         QKeySequence(Qt::CTRL | Qt::Key_I), &SchemeWindow::importClass},
        {QT_TRANSLATE_NOOP("tallyfen", "&Export…"), QKeySequence(Qt::CTRL | Qt::Key_E),
         &SchemeWindow::exportClass},
        {QT_TRANSLATE_NOOP("tallyfen", "&Print Report Cards…"), QKeySequence::Print,
         &SchemeWindow::printReportCards},
    };
    for (const auto &a : fileActions) {
        QAction *action = fileMenu->addAction(Q(a.caption));
        action->setShortcut(a.keys);
        addAction(action);
        connect(action, &QAction::triggered, this, a.handler);
        // Of these three only the import writes the roster, so only it joins the actions that are
        // disabled when the class part cannot be written. Exporting and printing just read.
        if (a.handler == &SchemeWindow::importClass)
            m_classActions.push_back(action);
    }
    // A copy taken home from the school's server is sent back from here.
    if (auto *classFile = dynamic_cast<ClassFile *>(m_file.get());
        classFile && !classFile->schoolCopy().isEmpty()) {
        QAction *upload =
            fileMenu->addAction(classbook::translate("tallyfen", "&Upload to the school…"));
        connect(upload, &QAction::triggered, this,
                [this, classFile] { UploadFromWindow(this, *classFile); });
    }
    QAction *toSchool =
        fileMenu->addAction(classbook::translate("tallyfen", "Connect to the &school…"));
    connect(toSchool, &QAction::triggered, this, &SchemeWindow::connectToSchool);
    if (auto *section = dynamic_cast<school::SectionStore *>(m_file.get()))
        AddSchoolActions(*this, *fileMenu, *section);
    // A change the store refused is not in the store, so not in the roster either: the cell
    // shows what the store holds again, and no step was pushed; the reason is said.
    connect(m_model, &SchemeRosterModel::refused, this, [this](const QString &message) {
        statusBar()->showMessage(message);
        auto *box =
            new QMessageBox(QMessageBox::Warning, classbook::translate("tallyfen", "Not saved"),
                            message, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    if (auto *section = dynamic_cast<school::SectionStore *>(m_file.get())) {
        connect(section, &school::SectionStore::connection, this, [this](bool online) {
            statusBar()->showMessage(
                online
                    ? classbook::translate(
                          "tallyfen", "connected again: everything typed is on the school's server")
                    : classbook::translate(
                          "tallyfen",
                          "the connection to the school's server was lost: typing goes on, "
                          "kept on this computer, and is sent when it is back"));
        });
        // Typing kept offline that the server then refused: the cells show the server's texts,
        // and the steps would undo and redo them to texts the server refused, so they leave
        // every step; the cells that landed keep theirs.
        connect(section, &school::SectionStore::refusedLater, this,
                [this](const QString &message, const ChangeSet &cells) {
                    ForgetCells(m_stack, cells);
                    emit m_model->refused(message);
                });
        // Must come after the refusedLater connection, since a signal sent before it would reach
        // nobody.
        section->sayRefused();
        m_view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            // A click outside the cells gives an invalid index, whose column is -1; schemeColumn()
            // answers null for that, so looking the column up before the validity check does no
            // harm.
            const QModelIndex index = m_view->indexAt(at);
            const SchemeColumn *c = m_model->schemeColumn(index.column());
            if (!index.isValid() || !c || c->kind != SchemeColumn::Kind::Item)
                return;
            QMenu menu;
            QAction *history = menu.addAction(classbook::translate("tallyfen", "Change &history…"));
            if (menu.exec(m_view->viewport()->mapToGlobal(at)) == history)
                showHistory(index);
        });
    }
    QMenu *edit = menuBar()->addMenu(Q(MenuEdit));
    // The stack's own actions keep their names and states; their trigger goes through Undo()
    // and Redo(), which take a step the file refused back.
    QAction *undo = m_stack.createUndoAction(this, Q(ActionUndo));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_stack.createRedoAction(this, Q(ActionRedo));
    // Ctrl+Y everywhere, once: where it is the platform's own redo key too, a second binding
    // of it would make the key ambiguous, and it would redo nothing.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
    redo->setShortcuts(redoKeys);
    for (QAction *a : {undo, redo}) {
        // Takes off the stack's own handler. If it stayed, one trigger would run twice, once by
        // the stack and once by the handler below, and go two steps back.
        disconnect(a, &QAction::triggered, &m_stack, nullptr);
        connect(a, &QAction::triggered, this, [this, forward = a == redo] {
            // The progress runner set up for a class file was given this flag's address, so it is
            // cleared first; a cancel left from an earlier write would otherwise be reported for
            // this step.
            m_writeCancelled = false;
            if (!(forward ? Redo(m_stack) : Undo(m_stack)) && m_writeCancelled)
                statusBar()->showMessage(
                    StepCancelled(forward ? WriteKind::Redo : WriteKind::Undo));
        });
    }
    QAction *quiz = new QAction(Q(ActionQuiz), this);
    quiz->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    QAction *adjust = new QAction(Q(ActionAdjust), this);
    adjust->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    QAction *editScheme = new QAction(Q(ActionScheme), this);
    editScheme->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    edit->addActions({undo, redo, quiz, adjust, editScheme});
    for (QAction *a : {undo, redo, quiz, adjust, editScheme})
        addAction(a);
    // Two lists with different rules: m_subjectActions work on the one subject shown and are
    // switched by showSubject() each time the view changes, while m_classActions need the right to
    // write the class part and are disabled once, below, when it is missing. The three actions
    // here are in both.
    m_subjectActions = {quiz, adjust, editScheme};
    m_classActions.insert(m_classActions.end(), {quiz, adjust, editScheme});
    QMenu *subjectMenu = menuBar()->addMenu(classbook::translate("tallyfen", "Su&bject"));
    const struct
    {
        QString caption;
        void (SchemeWindow::*handler)();
        bool oneSubject; // acts on the subject shown
    } subjectActions[] = {
        {classbook::translate("tallyfen", "&Add a subject…"), &SchemeWindow::AskAddSubject, false},
        {classbook::translate("tallyfen", "&Rename the subject…"), &SchemeWindow::AskRenameSubject,
         true},
        {classbook::translate("tallyfen", "Weekly &periods…"), &SchemeWindow::AskSubjectPeriods,
         true},
        {classbook::translate("tallyfen", "Re&move the subject…"), &SchemeWindow::AskRemoveSubject,
         true},
    };
    for (const auto &a : subjectActions) {
        QAction *action = subjectMenu->addAction(a.caption);
        connect(action, &QAction::triggered, this, a.handler);
        if (a.oneSubject)
            m_subjectActions.push_back(action);
        m_classActions.push_back(action);
    }
    // What the store always refuses is not offered: a section's scheme, roster and subjects
    // are the school's, a class opened to read keeps all.
    if (!m_file->mayWrite(ClassStore::Part::Class))
        for (QAction *a : m_classActions) {
            a->setEnabled(false);
            a->setStatusTip(
                m_file->writable()
                    ? classbook::translate("tallyfen",
                                           "The school keeps the scheme, the roster and the "
                                           "subjects; only scores and comments are typed here")
                    : classbook::translate("tallyfen", "The class is open to read only"));
        }
    // The activated signal comes from the user's choice and not from setCurrentIndex(), so
    // showSubject() can set the box itself without being called again. The id travels in the
    // item's data because positions in the box are not subject ids.
    connect(m_subjectBox, &QComboBox::activated, this,
            [this](int index) { showSubject(m_subjectBox->itemData(index).toInt()); });
    connect(editScheme, &QAction::triggered, this, &SchemeWindow::editScheme);
    connect(quiz, &QAction::triggered, this, &SchemeWindow::addQuiz);
    // The figures follow the current column: an item, a category or (elsewhere) the semester.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { m_stats->setText(ShownStatistics()); });
    connect(adjust, &QAction::triggered, this, &SchemeWindow::adjustCurrentColumn);
    // The model connected to this signal in its own constructor, which ran earlier, and Qt calls
    // slots in the order they were connected. By now the model has recomputed and, if its subject
    // went, moved to another, so both the box and the figures read fresh values.
    connect(m_file.get(), &ClassStore::Changed, this, [this](const ChangeSet &changes) {
        if (changes.schemeChanged)
            FillSubjectBox();
        m_stats->setText(ShownStatistics());
        if (!m_model->lastError().isEmpty())
            statusBar()->showMessage(m_model->lastError());
    });
}

SubjectId SchemeWindow::shownSubject() const
{
    // The model in the view is what decides; there is no separate flag to keep in step. The roster
    // model keeps its subject while all subjects are shown, which is why code that needs one
    // subject has to ask here first.
    return m_view && m_view->model() == m_overall ? AllSubjects : m_model->subject();
}

QString SchemeWindow::ShownStatistics() const
{
    // The destructor deletes both models and sets them to null before the window is gone; a late
    // call then gives an empty text.
    if (!m_model || !m_overall)
        return {};
    const int column = m_view->currentIndex().column();
    return shownSubject() == AllSubjects ? m_overall->statisticsText(column)
                                         : m_model->statisticsText(column);
}

void SchemeWindow::FillSubjectBox()
{
    const SubjectId shown = m_view ? shownSubject() : m_model->subject();
    const QSignalBlocker quiet(m_subjectBox);
    m_subjectBox->clear();
    // Each entry carries the subject's id as its data. The weekly periods are appended when set,
    // so the visible text is not a subject's name and must not be used to find one.
    for (const Subject &subject : m_file->subjects())
        m_subjectBox->addItem(subject.periods.isEmpty()
                                  ? subject.name
                                  : QStringLiteral("%1（%2）").arg(subject.name, subject.periods),
                              subject.id);
    m_subjectBox->addItem(
        classbook::translate("tallyfen", "Every subject (each semester score and the average)"),
        AllSubjects);
    // Looked up again by id after refilling, because adding or removing a subject shifts the
    // positions. An id that is not found gives -1, which becomes the first entry.
    const int at = m_subjectBox->findData(shown == AllSubjects ? AllSubjects : m_model->subject());
    m_subjectBox->setCurrentIndex(std::max(0, at));
}

void SchemeWindow::showSubject(SubjectId subject)
{
    if (subject != AllSubjects && !m_file->subject(subject))
        return;
    // Remembered before the models are exchanged, so that the user stays in the same column on
    // going from one subject to another.
    const int column = m_view->currentIndex().column();
    QItemSelectionModel *old = m_view->selectionModel();
    m_overall->setLive(subject == AllSubjects);
    if (subject == AllSubjects) {
        m_view->setModel(m_overall);
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    } else {
        // The subject is set before the view takes the model, so the view lays itself out once, on
        // the right columns. Editing is turned on again here because the overview of all subjects
        // turned it off.
        m_model->setSubject(subject);
        m_view->setModel(m_model);
        m_view->setEditTriggers(QAbstractItemView::AnyKeyPressed |
                                QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed);
    }
    // A new model brings a new selection model; the view leaves the old one to its maker.
    if (m_view->selectionModel() != old) {
        delete old;
        // Going from one subject to another keeps the same model and with it the same selection
        // model, and this block is skipped; connecting regardless would update the figures twice
        // for each move. A new selection model has no connection yet and needs this one.
        connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { m_stats->setText(ShownStatistics()); });
    }
    // Both conditions are needed: going back to a single subject must not enable actions that the
    // constructor disabled because the class part cannot be written.
    for (QAction *a : m_subjectActions)
        a->setEnabled(subject != AllSubjects && m_file->mayWrite(ClassStore::Part::Class));
    if (m_view->model()->rowCount() > 0)
        m_view->setCurrentIndex(m_view->model()->index(0, std::max(0, column)));
    m_subjectBox->setCurrentIndex(std::max(0, m_subjectBox->findData(subject)));
    m_stats->setText(ShownStatistics());
}

bool SchemeWindow::PushSubjects(const Batch &batch, const QString &step, QString *error)
{
    // Refusals take two ways: one of this push goes into error for the caller to show, while one
    // from a later undo or redo, when no caller is waiting, goes to the status bar.
    const ReportError report = [this](const QString &m) { statusBar()->showMessage(m); };
    return PushBatch(m_stack, *m_file, batch, step, report, error);
}

bool SchemeWindow::addSubject(const QString &name, const QString &periods, QString *error)
{
    // The new subject starts with a copy of the shown subject's scheme, or of the first subject's
    // when all are shown. AskAddSubject() makes the same choice to name that scheme in its
    // question, so the two must change together.
    const SubjectId from =
        shownSubject() == AllSubjects ? m_file->subjects().front().id : m_model->subject();
    const SubjectId id = m_file->newSubjectId();
    Batch batch;
    batch.subjects.push_back(
        {id, Subject{id, name.trimmed(), periods.trimmed(), m_file->subject(from)->scheme}});
    if (!PushSubjects(batch,
                      classbook::translate("tallyfen", "add the subject %1").arg(name.trimmed()),
                      error))
        return false;
    // Only after the push has gone through, as showSubject() ignores an id the file does not hold.
    showSubject(id);
    return true;
}

bool SchemeWindow::renameSubject(SubjectId subject, const QString &name, QString *error)
{
    const Subject *was = m_file->subject(subject);
    if (!was)
        return false;
    // The batch replaces the subject as a whole, so the change is made on a full copy; the scheme
    // and the periods go back as they were. setSubjectPeriods() works the same way with the name.
    Subject renamed = *was;
    renamed.name = name.trimmed();
    Batch batch;
    batch.subjects.push_back({subject, renamed});
    return PushSubjects(batch,
                        classbook::translate("tallyfen", "rename the subject %1 to %2")
                            .arg(was->name, renamed.name),
                        error);
}

bool SchemeWindow::setSubjectPeriods(SubjectId subject, const QString &periods, QString *error)
{
    const Subject *was = m_file->subject(subject);
    if (!was)
        return false;
    Subject changed = *was;
    changed.periods = periods.trimmed();
    Batch batch;
    batch.subjects.push_back({subject, changed});
    return PushSubjects(
        batch, classbook::translate("tallyfen", "set the weekly periods of %1").arg(was->name),
        error);
}

bool SchemeWindow::removeSubject(SubjectId subject, bool clearScores, QString *error)
{
    const Subject *was = m_file->subject(subject);
    if (!was)
        return false;
    Batch batch;
    // Emptying the marks and removing the subject share one batch, so a single undo brings back
    // both. Without clearScores no mark is added to the batch, even where students still have
    // some.
    if (clearScores)
        for (const Student &s : m_file->students())
            for (const auto &[item, text] : MarksIn(s, subject))
                batch.marks.push_back({subject, s.id, item, QString()});
    // A subject entry without a value stands for removal; the same field with a value adds or
    // replaces.
    batch.subjects.push_back({subject, std::nullopt});
    return PushSubjects(
        batch, classbook::translate("tallyfen", "remove the subject %1").arg(was->name), error);
}

void SchemeWindow::AskAddSubject()
{
    const SubjectId from =
        shownSubject() == AllSubjects ? m_file->subjects().front().id : m_model->subject();
    bool ok = false;
    const QString name = QInputDialog::getText(
        this, classbook::translate("tallyfen", "Add a subject"),
        classbook::translate("tallyfen",
                             "The new subject's name (it starts with the grading scheme of %1):")
            .arg(m_file->subject(from)->name),
        QLineEdit::Normal, QString(), &ok);
    QString error;
    if (ok && !addSubject(name, QString(), &error))
        QMessageBox::warning(this, classbook::translate("tallyfen", "Subject"), error);
}

void SchemeWindow::AskRenameSubject()
{
    // Takes the roster model's subject, not the one from shownSubject(): the menu entry is
    // disabled while all subjects are shown, so there is no "every subject" case to handle. The
    // same holds for the two questions below.
    const Subject &subject = *m_file->subject(m_model->subject());
    bool ok = false;
    const QString name = QInputDialog::getText(
        this, classbook::translate("tallyfen", "Rename the subject"),
        classbook::translate("tallyfen", "The new name of %1:").arg(subject.name),
        QLineEdit::Normal, subject.name, &ok);
    QString error;
    if (ok && !renameSubject(subject.id, name, &error))
        QMessageBox::warning(this, classbook::translate("tallyfen", "Subject"), error);
}

void SchemeWindow::AskSubjectPeriods()
{
    const Subject &subject = *m_file->subject(m_model->subject());
    bool ok = false;
    const QString periods = QInputDialog::getText(
        this, classbook::translate("tallyfen", "Weekly periods"),
        classbook::translate("tallyfen", "Weekly periods of %1 (empty: not set):")
            .arg(subject.name),
        QLineEdit::Normal, subject.periods, &ok);
    QString error;
    if (ok && !setSubjectPeriods(subject.id, periods, &error))
        QMessageBox::warning(this, classbook::translate("tallyfen", "Subject"), error);
}

void SchemeWindow::AskRemoveSubject()
{
    const Subject &subject = *m_file->subject(m_model->subject());
    // Counts entries and not items, over every student, transferred ones included: a first score
    // and a make-up for the same item are stored under two keys and count as two.
    int scores = 0;
    for (const Student &s : m_file->students())
        scores += int(MarksIn(s, subject.id).size());
    if (scores > 0 &&
        QMessageBox::question(
            this, classbook::translate("tallyfen", "Remove the subject"),
            classbook::translate("tallyfen",
                                 "%1 still holds %2 scores. Removing the subject empties them too "
                                 "(Ctrl+Z brings them back). Remove it?")
                .arg(subject.name)
                .arg(scores)) != QMessageBox::Yes)
        return;
    QString error;
    // The flag follows the count, so the marks are emptied exactly when the user was asked about
    // them and said yes; a subject without scores goes without a question.
    if (!removeSubject(subject.id, scores > 0, &error))
        QMessageBox::warning(this, classbook::translate("tallyfen", "Subject"), error);
}

SchemeWindow::~SchemeWindow()
{
    // The steps hold the file's batches; the models go before the file they watch, and the
    // view, which outlives them here, follows neither.
    m_stack.clear();
    // Cut before the view loses its model, since the change of current cell would otherwise call
    // back into a window that is being taken apart.
    if (m_view->selectionModel())
        disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    m_view->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    delete m_overall;
    m_overall = nullptr;
}

void SchemeWindow::addQuiz()
{
    // The current column's category, else the first category that has a 小考, else the first.
    const SubjectId subject = m_model->subject();
    // The new item goes into a copy, and the store sees it only through the batch. The compiled
    // scheme used for the search belongs to the model's results, so the category found there has
    // to be found again in the copy.
    scheme::Scheme changed = m_file->subject(subject)->scheme;
    const scheme::Compiled &compiled = m_model->results().compiled;
    int category = -1;
    if (const SchemeColumn *c = m_model->schemeColumn(m_view->currentIndex().column());
        c && c->kind == SchemeColumn::Kind::Item)
        category = compiled.nodes[size_t(c->node)].parent;
    for (size_t n = 0; category < 0 && n < compiled.nodes.size(); ++n)
        if (!compiled.nodes[n].node->category &&
            compiled.nodes[n].node->name.startsWith(Q(QuizName).arg(QString())))
            category = compiled.nodes[n].parent;
    // Starts at 1 to pass over the root, which is left as the last resort below: a scheme with
    // neither a quiz nor a category gets its quiz at the top level.
    for (size_t n = 1; category < 0 && n < compiled.nodes.size(); ++n)
        if (compiled.nodes[n].node->category)
            category = int(n);
    if (category < 0)
        category = 0;
    // The same category in the copy, found by its id.
    const QString categoryId = compiled.nodes[size_t(category)].node->id;
    std::vector<scheme::Node *> todo{&changed.root};
    scheme::Node *target = nullptr;
    while (!todo.empty() && !target) {
        scheme::Node *n = todo.back();
        todo.pop_back();
        if (n->id == categoryId)
            target = n;
        for (scheme::Node &child : n->children)
            todo.push_back(&child);
    }
    if (!scheme::Plain(target->ratio).isEmpty()) {
        // A ratio names every child's weight; which weight a new one takes is the teacher's.
        statusBar()->showMessage(Q(QuizInRatio).arg(target->name, target->ratio));
        return;
    }
    // Takes the lowest number not used anywhere in the subject, not just in this category: with
    // 小考1 and 小考3 present the new one is 小考2.
    int number = 1;
    while (
        std::any_of(compiled.nodes.begin(), compiled.nodes.end(), [&](const scheme::FlatNode &f) {
            return f.node->name == Q(QuizName).arg(number);
        }))
        ++number;
    scheme::Node quiz;
    quiz.id = scheme::NewId(changed);
    quiz.name = Q(QuizName).arg(number);
    // After the category's last 小考, else at its end; among weighted siblings it weighs as the
    // one before it.
    auto at = target->children.end();
    for (auto it = target->children.begin(); it != target->children.end(); ++it)
        if (!it->category && it->name.startsWith(Q(QuizName).arg(QString())))
            at = it + 1;
    quiz.weight = (at - 1)->weight;
    target->children.insert(at, quiz);
    const Batch batch = SchemeChange(*m_file, subject, changed);
    QString error;
    const ReportError report = [this](const QString &m) { statusBar()->showMessage(m); };
    if (!PushBatch(m_stack, *m_file, batch,
                   Q(StepQuiz).arg(m_file->subject(subject)->name +
                                   classbook::translate("tallyfen", ": ") + quiz.name),
                   report, &error)) {
        statusBar()->showMessage(error);
        return;
    }
    // After the push the model has been rebuilt from the changed scheme, so indices from before
    // are of no use; the new column is found by the item's id and made current, ready for typing
    // from the first student on.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (const SchemeColumn *col = m_model->schemeColumn(c);
            col && col->kind == SchemeColumn::Kind::Item &&
            m_model->results().compiled.nodes[size_t(col->node)].node->id == quiz.id) {
            m_view->setCurrentIndex(m_model->index(0, c));
            m_view->setFocus();
        }
}

bool SchemeWindow::importFile(const QString &path, QString *summary, QString *error)
{
    // The overview of all subjects does not say which subject the scores are for, so the import
    // refuses here before reading anything.
    if (shownSubject() == AllSubjects) {
        *error = classbook::translate("tallyfen",
                                      "Choose the subject to import into first (科目, Alt+J)");
        return false;
    }
    Batch batch;
    ImportSummary counts;
    const ClassStore &file = *m_file;
    const SubjectId subject = m_model->subject();
    // Reading and writing are separate stages. This one only fills the batch from the spreadsheet
    // and the class as it stands, so cancelling it leaves the class untouched; the write follows
    // as one undo step.
    const LongRun planned = RunLong(
        this, classbook::translate("tallyfen", "Reading %1…").arg(QFileInfo(path).fileName()),
        [&](const StreamControl &control) {
            return PlanClassImport(file, path, QString(), &batch, &counts, error, {}, subject) &&
                   !*control.cancel;
        });
    if (planned == LongRun::Cancelled)
        *error = ImportCancelled();
    if (planned != LongRun::Done)
        return false;
    const ReportError report = [this](const QString &m) { statusBar()->showMessage(m); };
    m_writeCancelled = false;
    if (!PushBatch(m_stack, *m_file, batch, Q(design::StepImport).arg(QFileInfo(path).fileName()),
                   report, error)) {
        // Cancelling during the write gets the same words as cancelling during the reading, in
        // place of whatever the failed push reported.
        if (m_writeCancelled)
            *error = ImportCancelled();
        return false;
    }
    *summary = Q(design::ImportSummary).arg(counts.added).arg(counts.updated).arg(counts.same);
    if (!counts.note.isEmpty())
        *summary += u'\n' + counts.note;
    return true;
}

void SchemeWindow::importClass()
{
    const QString path =
        ChooseFile(this, Q(design::ImportTitle), QFileInfo(m_file->path()).absolutePath(),
                   Q(design::FileFilterImport), false);
    if (path.isEmpty())
        return;
    QString summary, error;
    const bool imported = importFile(path, &summary, &error);
    ReportImport(this, imported, summary, error);
}

void SchemeWindow::exportClass()
{
    const QString path = ChooseExport(this, m_file->path());
    if (path.isEmpty())
        return;
    // Passes on what is in view: one subject, or all of them when the overview is shown.
    ExportWithProgress(this, *m_file, path, shownSubject());
}

void SchemeWindow::printReportCards()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(Q(design::PrintTitle));
    // The preview emits this whenever it needs the pages, which can be several times while it is
    // open, so the painting must not rely on running once. Capturing by reference works because
    // exec() keeps this function's variables alive until the dialog closes.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter *p) {
        QString error;
        const LongRun run = PrintWithProgress(
            this, p, Q(design::PrintTitle),
            [&](QPagedPaintDevice *device, const StreamControl &control, QString *why) {
                return PaintSchemeReportCards(device, *m_file, shownSubject(), why, control);
            },
            &error);
        if (run == LongRun::Cancelled) {
            // A preview left half-painted shows nothing worth keeping.
            statusBar()->showMessage(PrintCancelled());
            // Queued, so that the dialog closes after this handler has returned to it and not in
            // the middle of its own painting.
            QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
        } else if (run == LongRun::Failed) {
            statusBar()->showMessage(error);
        }
    });
    preview.exec();
}

SchemeEditor *SchemeWindow::editScheme()
{
    if (auto *open = findChild<SchemeEditor *>()) {
        if (open->subject() == m_model->subject()) {
            open->raise();
            open->activateWindow();
            return open;
        }
        // Another subject's editor gives way to the shown subject's.
        open->setAttribute(Qt::WA_DeleteOnClose, false);
        // The old editor is deleted on the spot instead of through its close attribute, so it is
        // already gone when the new one is made and findChild() cannot come upon it on a later
        // call.
        open->close();
        delete open;
    }
    auto *editor = new SchemeEditor(*m_file, m_model->subject(), m_stack, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
    return editor;
}

AdjustDialog *SchemeWindow::adjustCurrentColumn()
{
    // Null means there is nothing to adjust: no current cell, a fixed, pass or comment column, or
    // a scheme column without a node.
    const SchemeColumn *c = m_model->schemeColumn(m_view->currentIndex().column());
    if (!c || c->node < 0)
        return nullptr;
    // The selection is made of cells, so a student with several cells selected turns up several
    // times; each id is kept once, in the order of first appearance.
    std::vector<StudentId> selected;
    for (const QModelIndex &row : m_view->selectionModel()->selectedIndexes())
        if (std::find(selected.begin(), selected.end(), m_file->students()[size_t(row.row())].id) ==
            selected.end())
            selected.push_back(m_file->students()[size_t(row.row())].id);
    const scheme::Node &node = *m_model->results().compiled.nodes[size_t(c->node)].node;
    const SubjectId subject = m_model->subject();
    auto *dialog = new AdjustDialog(*m_file, subject, node.id, std::move(selected), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Subject and name are captured by value: the dialog stays open while the program goes on, and
    // the node they came from may be gone after the model's next recompute.
    connect(dialog, &QDialog::accepted, this, [this, dialog, subject, name = node.name] {
        const std::optional<scheme::Scheme> adjusted = dialog->adjusted();
        // Checked again on acceptance, as the subject or the node can have been removed while the
        // dialog was open; there is then nothing to write.
        if (!adjusted || !m_file->subject(subject))
            return;
        const Batch batch = SchemeChange(*m_file, subject, *adjusted);
        QString error;
        const ReportError report = [this](const QString &m) { statusBar()->showMessage(m); };
        if (!PushBatch(m_stack, *m_file, batch,
                       Q(StepAdjust)
                           .arg(m_file->subject(subject)->name +
                                classbook::translate("tallyfen", ": ") + name),
                       report, &error))
            statusBar()->showMessage(error);
    });
    dialog->open();
    return dialog;
}

AdjustDialog::AdjustDialog(const ClassStore &file, SubjectId subject, const QString &nodeId,
                           std::vector<StudentId> selected, QWidget *parent)
    : QDialog(parent), m_file(file), m_subject(subject), m_nodeId(nodeId),
      m_selected(std::move(selected))
{
    // The id must name a node of this subject's scheme, because the title reads its name at once.
    // A copy is used since NodeWithId() takes a tree it could change.
    scheme::Scheme copy = file.subject(subject)->scheme;
    setWindowTitle(Q(AdjustTitle).arg(NodeWithId(copy.root, nodeId)->name));
    m_kind = new QComboBox;
    for (const AdjustDesign &d : AdjustKinds)
        m_kind->addItem(Q(d.caption));
    // With the starting values the linear method gives 1·x + 0 = x, so the preview shows no
    // difference until the user types something.
    m_factor = new QLineEdit(QStringLiteral("1"));
    m_points = new QLineEdit(QStringLiteral("0"));
    m_onlySelected = new QCheckBox(Q(OnlySelectedCaption));
    m_onlySelected->setEnabled(!m_selected.empty());
    m_preview = new QTableWidget(0, int(std::size(PreviewHeaders)));
    QStringList headers;
    for (const char *h : PreviewHeaders)
        headers << Q(h);
    m_preview->setHorizontalHeaderLabels(headers);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *form = new QFormLayout;
    form->addRow(Q(AdjustKindCaption), m_kind);
    form->addRow(Q(FactorCaption), m_factor);
    form->addRow(Q(PointsCaption), m_points);
    form->addRow(m_onlySelected);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_preview);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &AdjustDialog::Preview);
    connect(m_factor, &QLineEdit::textChanged, this, &AdjustDialog::Preview);
    connect(m_points, &QLineEdit::textChanged, this, &AdjustDialog::Preview);
    connect(m_onlySelected, &QCheckBox::toggled, this, &AdjustDialog::Preview);
    // Called once by hand, because no signal has fired yet; it fills the table and sets which
    // fields and buttons are enabled.
    Preview();
}

std::optional<scheme::Scheme> AdjustDialog::adjusted() const
{
    const AdjustDesign &design = AdjustKinds[size_t(std::max(0, m_kind->currentIndex()))];
    scheme::Adjustment adjustment;
    adjustment.kind = design.kind;
    const std::optional<scheme::Decimal> a = scheme::ParseDecimal(scheme::Plain(m_factor->text()));
    const std::optional<scheme::Decimal> b = scheme::ParseDecimal(scheme::Plain(m_points->text()));
    // Only a field the chosen method reads can spoil the result: text that is no number in the
    // factor field blocks the linear method but not adding points.
    if ((design.factor && !a) || (design.points && !b))
        return std::nullopt;
    if (design.factor)
        adjustment.a = *a;
    if (design.points)
        adjustment.b = *b;
    if (m_onlySelected->isChecked())
        adjustment.students = m_selected;
    const Subject *subject = m_file.subject(m_subject);
    if (!subject) // removed meanwhile
        return std::nullopt;
    // Starts from the scheme the file holds now and not from one kept since the dialog opened, so
    // changes made elsewhere in the meantime are not lost on acceptance.
    scheme::Scheme changed = subject->scheme;
    scheme::Node *node = NodeWithId(changed.root, m_nodeId);
    if (!node) // removed in the scheme editor meanwhile
        return std::nullopt;
    // Added behind the node's earlier adjustments, none of which is replaced.
    node->adjustments.push_back(adjustment);
    return changed;
}

void AdjustDialog::Preview()
{
    const AdjustDesign &design = AdjustKinds[size_t(std::max(0, m_kind->currentIndex()))];
    m_factor->setEnabled(design.factor);
    m_points->setEnabled(design.points);
    const std::optional<scheme::Scheme> changed = adjusted();
    // OK depends on adjusted() giving a scheme, so whatever that function turns down cannot be
    // accepted with the button either.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(changed.has_value());
    const Subject *subject = m_file.subject(m_subject);
    const std::optional<scheme::Compiled> before =
        subject ? scheme::Compile(subject->scheme, nullptr) : std::nullopt;
    if (!before) {
        m_preview->setRowCount(0);
        return;
    }
    const std::optional<scheme::Compiled> after =
        changed ? scheme::Compile(*changed, nullptr) : std::nullopt;
    // The index found in the present scheme is used for the adjusted one too. That works because
    // adjusted() appends an adjustment to a node and leaves the tree's shape alone.
    int node = 0;
    while (node < int(before->nodes.size()) && before->nodes[size_t(node)].node->id != m_nodeId)
        ++node;
    if (node == int(before->nodes.size())) {
        m_preview->setRowCount(0);
        return;
    }
    m_preview->setRowCount(int(m_file.students().size()));
    int row = 0;
    for (const Student &s : m_file.students()) {
        const auto result = [&](const scheme::Compiled &c) {
            return ResultText(
                c, node,
                scheme::Evaluate(c, MarksOf(c, s, m_subject), s.id).nodes[size_t(node)].value);
        };
        // Before and after are both evaluated in full from the same marks, so the rows show what
        // accepting would give. If the input cannot be read or the adjusted scheme does not
        // compile, the last column stays empty and the others still help.
        const QStringList texts{QString::number(s.seat), s.name, result(*before),
                                after ? result(*after) : QString()};
        for (int c = 0; c < texts.size(); ++c)
            m_preview->setItem(row, c, new QTableWidgetItem(texts[c]));
        ++row;
    }
}

void SchemeWindow::connectToSchool()
{
    if (QMainWindow *window = ConnectToSchool(this)) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The new window manages itself: it deletes itself on closing. Without a window returned,
        // nothing happens here.
        window->show();
    }
}

QDialog *SchemeWindow::showHistory(const QModelIndex &index)
{
    auto *section = dynamic_cast<school::SectionStore *>(m_file.get());
    const SchemeColumn *c = m_model->schemeColumn(index.column());
    if (!section || !index.isValid() || !c || c->kind != SchemeColumn::Kind::Item)
        return nullptr;
    const Student &s = m_file->students()[size_t(index.row())];
    const scheme::Node &item = *m_model->results().compiled.nodes[size_t(c->node)].node;
    std::vector<school::CellChange> changes;
    // The history is fetched before the dialog is built, so the call waits for the answer. A
    // failed read still opens the dialog, with the message below whatever rows came.
    const school::Result read =
        section->server().cellHistory(section->itemOf(item.id), s.id, &changes);
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(
        classbook::translate("tallyfen", "Changes of %1's %2").arg(s.name, item.name));
    auto *layout = new QVBoxLayout(dialog);
    auto *table = new QTableWidget(int(changes.size()), 4);
    table->setObjectName(QStringLiteral("history"));
    table->setHorizontalHeaderLabels(
        {classbook::translate("tallyfen", "Who"), classbook::translate("tallyfen", "When"),
         classbook::translate("tallyfen", "Before"), classbook::translate("tallyfen", "After")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (size_t i = 0; i < changes.size(); ++i) {
        const school::CellChange &ch = changes[i];
        const QString texts[] = {
            ch.who, ch.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), ch.before,
            ch.after};
        for (int col = 0; col < 4; ++col)
            table->setItem(int(i), col, new QTableWidgetItem(texts[col]));
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    if (!read)
        layout->addWidget(new QLabel(read.message));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->open();
    return dialog;
}

QMainWindow *OpenClassWindow(const QString &path, QString *error)
{
    // A class already open in this program comes to the front: a second claim on it would be
    // refused as another writer's.
    QMainWindow *open = MainWindow::WindowOf(path);
    // The canonical path resolves links and relative parts, so two spellings of one file match. It
    // is empty for a file that does not exist, and then the search is skipped; otherwise it would
    // match a window whose own file has gone, since that path is empty too.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (!open && !wanted.isEmpty())
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<SchemeWindow *>(w);
                window && QFileInfo(window->file().path()).canonicalFilePath() == wanted)
                open = window;
    if (open) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    std::unique_ptr<ClassFile> file = OpenWithProgress(QApplication::activeWindow(), path, error);
    if (!file)
        return nullptr;
    // The kind of sheet written in the file decides which window takes it over. A new window is
    // returned without being shown, unlike one that was already open, which has been raised above.
    if (file->info().sheet == SheetKind::Scheme)
        return new SchemeWindow(std::move(file));
    return new MainWindow(std::move(file));
}

} // namespace tallyfen
