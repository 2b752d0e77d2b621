// SPDX-License-Identifier: MIT
#include "tallyfen/schemewindow.h"

#include "classbook/messages.h"
#include "classbook/scheme/text.h"
#include "classbook/schemereport.h"
#include "runtime/controls.h"
#include "runtime/notation.h"
#include "tallyfen/design.h"
#include "tallyfen/edits.h"
#include "tallyfen/longrun.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/schemeeditor.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

namespace tallyfen {

using namespace classbook;
using runtime::Q;

namespace {

// The window's captions.
constexpr const char *FixedHeaders[] = {"座號", "學號", "姓名"};
constexpr int FixedColumns = 3;
constexpr const char *PassHeader = "及格";
constexpr const char *Passed = "及格";
constexpr const char *Failed = "不及格";
constexpr const char *StepMark = "輸入 %1 的%2";
constexpr const char *StepQuiz = "新增%1";
constexpr const char *QuizName = "小考%1";
constexpr const char *MenuEdit = "編輯(&E)";
constexpr const char *ActionQuiz = "新增小考(&Q)";
constexpr const char *ActionUndo = "復原(&U)";
constexpr const char *ActionRedo = "重做(&R)";
constexpr const char *RawAndAdjusted = "原始分數 %1，調整後 %2";
constexpr const char *Flagged = "不是 0 到滿分的分數";
constexpr const char *ActionAdjust = "調整分數(&A)…";
constexpr const char *ActionScheme = "成績計算方式(&S)…";
constexpr const char *AdjustTitle = "調整「%1」";
constexpr const char *StepAdjust = "調整%1";
constexpr const char *AdjustKindCaption = "方式";
constexpr const char *FactorCaption = "a";
constexpr const char *PointsCaption = "b（分數）";
constexpr const char *OnlySelectedCaption = "只調整選取的學生";
constexpr const char *PreviewHeaders[] = {"座號", "姓名", "調整前", "調整後"};

struct AdjustDesign
{
    scheme::AdjustKind kind;
    const char *caption;
    bool factor; // a is read
    bool points; // b is read
};

constexpr AdjustDesign AdjustKinds[] = {
    {scheme::AdjustKind::SquareRootTimesTen, "開根號乘以十（√x × 10）", false, false},
    {scheme::AdjustKind::Linear, "線性（a·x + b）", true, true},
    {scheme::AdjustKind::AddPoints, "加分（x + b）", false, true},
    {scheme::AdjustKind::CapAtFull, "不超過滿分", false, false},
};

// The node of that id in a scheme.
scheme::Node *NodeWithId(scheme::Node &node, const QString &id)
{
    if (node.id == id)
        return &node;
    for (scheme::Node &child : node.children)
        if (scheme::Node *found = NodeWithId(child, id))
            return found;
    return nullptr;
}

constexpr const char *QuizInRatio = "「%1」的權重是比例 %2，不能自動加一項；請在成績計算方式中加入";

struct FigureDesign
{
    const char *caption;
    std::optional<scheme::Decimal> scheme::Statistics::*value;
};

constexpr FigureDesign Figures[] = {
    {"平均", &scheme::Statistics::mean},        {"中位數", &scheme::Statistics::median},
    {"標準差", &scheme::Statistics::deviation}, {"頂標", &scheme::Statistics::top12},
    {"前標", &scheme::Statistics::top25},       {"均標", &scheme::Statistics::top50},
    {"後標", &scheme::Statistics::bottom25},    {"底標", &scheme::Statistics::bottom12},
};

QVariant Brush(runtime::Colour c)
{
    return QBrush(runtime::ToQColor(c));
}

} // namespace

SchemeRosterModel::SchemeRosterModel(ClassFile &file, QUndoStack &stack, QObject *parent)
    : QAbstractTableModel(parent), m_file(file), m_stack(stack)
{
    Recompute();
    connect(&m_file, &ClassFile::Changed, this, [this](const ChangeSet &changes) {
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
        for (const auto &[id, item] : changes.marksChanged)
            touched.insert(id);
        for (const auto &[id, column] : changes.changed)
            touched.insert(id);
        std::vector<std::optional<scheme::Decimal>> totals;
        for (size_t i = 0; i < m_file.students().size(); ++i) {
            const Student &s = m_file.students()[i];
            if (touched.count(s.id))
                m_results.students[i] =
                    scheme::Evaluate(m_results.compiled, MarksOf(m_results.compiled, s), s.id);
            totals.push_back(m_results.students[i].semester());
        }
        m_results.ranks = scheme::Rank(totals);
        if (rowCount() > 0)
            // A mark moves the rank and the pass line of others too.
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

void SchemeRosterModel::Recompute()
{
    m_results = ComputeSchemeClass(m_file);
    m_columns = SchemeColumns(m_results.compiled, true);
}

int SchemeRosterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_file.students().size());
}

int SchemeRosterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FixedColumns + int(m_columns.size()) + 1;
}

const SchemeColumn *SchemeRosterModel::schemeColumn(int column) const
{
    const int c = column - FixedColumns;
    return c >= 0 && c < int(m_columns.size()) ? &m_columns[size_t(c)] : nullptr;
}

QString SchemeRosterModel::groupOf(int column) const
{
    const SchemeColumn *c = schemeColumn(column);
    if (!c || c->kind != SchemeColumn::Kind::Item)
        return {};
    int top = m_results.compiled.nodes[size_t(c->node)].parent;
    if (top <= 0)
        return {};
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
    if (const SchemeColumn *c = schemeColumn(section))
        return c->kind == SchemeColumn::Kind::Item
                   ? m_results.compiled.nodes[size_t(c->node)].node->name
                   : c->header;
    return Q(PassHeader);
}

Qt::ItemFlags SchemeRosterModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    const SchemeColumn *c = schemeColumn(index.column());
    if (index.column() < FixedColumns || (c && c->kind == SchemeColumn::Kind::Item))
        return base | Qt::ItemIsEditable;
    return base;
}

QVariant SchemeRosterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const size_t row = size_t(index.row());
    const Student &s = m_file.students()[row];
    const scheme::StudentResult &r = m_results.students[row];
    const std::optional<scheme::Decimal> &semester = r.semester();
    const bool failing = semester && *semester < m_results.compiled.passLine;
    if (index.column() < FixedColumns) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return CellText(s, index.column());
        return {};
    }
    const SchemeColumn *c = schemeColumn(index.column());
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
        const QString id = m_results.compiled.nodes[size_t(c->node)].node->id;
        const auto it = s.marks.find(id);
        const QString text = it == s.marks.end() ? QString() : it->second;
        const scheme::NodeResult &n = r.nodes[size_t(c->node)];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return text;
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole: {
            QStringList parts;
            if (const QString mark = scheme::DescribeMark(scheme::ParseMark(text)); !mark.isEmpty())
                parts << mark;
            else if (n.flagged)
                parts << Q(Flagged);
            if (n.raw && n.value && *n.raw != *n.value)
                parts << Q(RawAndAdjusted)
                             .arg(scheme::ShortDecimal(*n.raw),
                                  ResultText(m_results.compiled, c->node, n.value));
            return parts.isEmpty() ? QVariant() : QVariant(parts.join(u'\n'));
        }
        case Qt::ForegroundRole:
            return n.flagged ? Brush(design::FailingFore) : QVariant();
        }
        return {};
    }
    if (role == Qt::BackgroundRole)
        return Brush(design::ResultBack);
    if (c->kind == SchemeColumn::Kind::Rank)
        return role == Qt::DisplayRole && m_results.ranks[row]
                   ? QVariant(QString::number(m_results.ranks[row]))
                   : QVariant();
    if (role == Qt::DisplayRole)
        return ResultText(m_results.compiled, c->node, r.nodes[size_t(c->node)].value);
    if (role == Qt::ForegroundRole && c->kind == SchemeColumn::Kind::Semester && failing)
        return Brush(design::FailingFore);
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
    if (text == data(index, Qt::EditRole).toString())
        return true;
    Batch batch;
    QString name;
    if (index.column() < FixedColumns) {
        batch.cells.push_back({s.id, index.column(), text});
        name = Q(StepMark).arg(s.name, Q(FixedHeaders[index.column()]));
    } else {
        const scheme::Node &item =
            *m_results.compiled.nodes[size_t(schemeColumn(index.column())->node)].node;
        batch.marks.push_back({s.id, item.id, text});
        name = Q(StepMark).arg(s.name, item.name);
    }
    const ReportError report = [this](const QString &message) { m_error = message; };
    m_error.clear();
    return PushBatch(m_stack, m_file, batch, name, report, &m_error);
}

QString SchemeRosterModel::statisticsText(int column) const
{
    const SchemeColumn *c = schemeColumn(column);
    const int node = c && c->node >= 0 ? c->node : 0;
    const scheme::FlatNode &flat = m_results.compiled.nodes[size_t(node)];
    std::vector<std::optional<scheme::Decimal>> values;
    for (const scheme::StudentResult &r : m_results.students)
        values.push_back(r.nodes[size_t(node)].value);
    // An item's pass line is on its own scale.
    const scheme::Statistics stats =
        scheme::Describe(values, m_results.compiled.passLine * flat.fullMarks / 100);
    QStringList parts{flat.node->name, QStringLiteral("人數 %1").arg(stats.count)};
    for (const FigureDesign &f : Figures)
        if (const std::optional<scheme::Decimal> &v = stats.*(f.value))
            parts << QStringLiteral("%1 %2").arg(Q(f.caption), scheme::FormatDecimal(*v, 2));
    if (stats.passRate)
        parts << QStringLiteral("%1 %2（%3%）")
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
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() * 2);
    return size;
}

void GroupedHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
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
    while (first > 0 && roster->groupOf(first - 1) == group)
        --first;
    while (last + 1 < count() && roster->groupOf(last + 1) == group)
        ++last;
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    const QRect band(left, rect.top(), right - left, rect.height() / 2);
    below.setTop(band.bottom() + 1);

    painter->save();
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

SchemeWindow::SchemeWindow(std::unique_ptr<ClassFile> file, QWidget *parent)
    : QMainWindow(parent), m_file(std::move(file))
{
    setWindowTitle(
        QStringLiteral("%1 %2 — tallyfen").arg(m_file->info().name, m_file->scheme()->name));
    m_model = new SchemeRosterModel(*m_file, m_stack, this);
    m_view = new QTableView;
    m_header = new GroupedHeader(m_view);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed);
    m_view->verticalHeader()->hide();
    m_stats = new QLabel(m_model->statisticsText(-1));
    m_stats->setAccessibleName(QStringLiteral("全班統計"));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(m_view);
    layout->addWidget(m_stats);
    setCentralWidget(central);

    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("檔案(&F)"));
    const struct
    {
        const char *caption;
        QKeySequence keys;
        void (SchemeWindow::*handler)();
    } fileActions[] = {
        {"匯入試算表(&I)…", QKeySequence(Qt::CTRL | Qt::Key_I), &SchemeWindow::importClass},
        {"匯出(&E)…", QKeySequence(Qt::CTRL | Qt::Key_E), &SchemeWindow::exportClass},
        {"列印成績單(&P)…", QKeySequence::Print, &SchemeWindow::printReportCards},
    };
    for (const auto &a : fileActions) {
        QAction *action = fileMenu->addAction(Q(a.caption));
        action->setShortcut(a.keys);
        addAction(action);
        connect(action, &QAction::triggered, this, a.handler);
    }
    QMenu *edit = menuBar()->addMenu(Q(MenuEdit));
    // The stack's own actions keep their names and states; their trigger goes through Undo()
    // and Redo(), which take a step the file refused back.
    QAction *undo = m_stack.createUndoAction(this, Q(ActionUndo));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_stack.createRedoAction(this, Q(ActionRedo));
    redo->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction *a : {undo, redo}) {
        disconnect(a, &QAction::triggered, &m_stack, nullptr);
        connect(a, &QAction::triggered, this,
                [this, forward = a == redo] { forward ? Redo(m_stack) : Undo(m_stack); });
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
    connect(editScheme, &QAction::triggered, this, &SchemeWindow::editScheme);
    connect(quiz, &QAction::triggered, this, &SchemeWindow::addQuiz);
    // The figures follow the current column: an item, a category or (elsewhere) the semester.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                m_stats->setText(m_model->statisticsText(current.column()));
            });
    connect(adjust, &QAction::triggered, this, &SchemeWindow::adjustCurrentColumn);
    connect(m_file.get(), &ClassFile::Changed, this, [this](const ChangeSet &) {
        m_stats->setText(m_model->statisticsText(m_view->currentIndex().column()));
        if (!m_model->lastError().isEmpty())
            statusBar()->showMessage(m_model->lastError());
    });
}

SchemeWindow::~SchemeWindow()
{
    // The steps hold the file's batches; the model goes before the file it watches.
    m_stack.clear();
    delete m_model;
    m_model = nullptr;
}

void SchemeWindow::addQuiz()
{
    // The current column's category, else the first category that has a 小考, else the first.
    scheme::Scheme changed = *m_file->scheme();
    const scheme::Compiled &compiled = m_model->results().compiled;
    int category = -1;
    if (const SchemeColumn *c = m_model->schemeColumn(m_view->currentIndex().column());
        c && c->kind == SchemeColumn::Kind::Item)
        category = compiled.nodes[size_t(c->node)].parent;
    for (size_t n = 0; category < 0 && n < compiled.nodes.size(); ++n)
        if (!compiled.nodes[n].node->category &&
            compiled.nodes[n].node->name.startsWith(Q(QuizName).arg(QString())))
            category = compiled.nodes[n].parent;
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
    Batch batch;
    batch.scheme = changed;
    QString error;
    const ReportError report = [this](const QString &m) { statusBar()->showMessage(m); };
    if (!PushBatch(m_stack, *m_file, batch, Q(StepQuiz).arg(quiz.name), report, &error)) {
        statusBar()->showMessage(error);
        return;
    }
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
    Batch batch;
    ImportSummary counts;
    const ClassFile &file = *m_file;
    const LongRun planned =
        RunLong(this, Say("Reading %1…", "正在讀取 %1…").arg(QFileInfo(path).fileName()),
                [&](const StreamControl &control) {
                    return PlanClassImport(file, path, QString(), &batch, &counts, error) &&
                           !*control.cancel;
                });
    if (planned == LongRun::Cancelled)
        *error = ImportCancelled();
    if (planned != LongRun::Done)
        return false;
    const ReportError report = [this](const QString &m) { statusBar()->showMessage(m); };
    if (!PushBatch(m_stack, *m_file, batch, Q(design::StepImport).arg(QFileInfo(path).fileName()),
                   report, error))
        return false;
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
    if (!importFile(path, &summary, &error)) {
        if (error == ImportCancelled())
            statusBar()->showMessage(error);
        else
            QMessageBox::warning(this, Q(design::ImportTitle), error);
        return;
    }
    statusBar()->showMessage(summary.section(u'\n', 0, 0));
    QMessageBox::information(this, Q(design::ImportTitle), summary);
}

void SchemeWindow::exportClass()
{
    const QString path = ChooseExport(this, m_file->path());
    if (path.isEmpty())
        return;
    QString error;
    const ClassFile &file = *m_file;
    const LongRun run =
        RunLong(this, Say("Exporting %1…", "正在匯出 %1…").arg(QFileInfo(path).fileName()),
                [&](const StreamControl &control) {
                    return ExportClass(file, path, false, &error, control);
                });
    if (run == LongRun::Cancelled) {
        statusBar()->showMessage(ExportCancelled());
        return;
    }
    if (run == LongRun::Failed) {
        QMessageBox::warning(this, Q(design::ExportTitle), error);
        return;
    }
    statusBar()->showMessage(Q(design::ExportDone).arg(QDir::toNativeSeparators(path)));
}

void SchemeWindow::printReportCards()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(Q(design::PrintTitle));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) {
        QString error;
        if (!PaintSchemeReportCards(p, *m_file, &error))
            statusBar()->showMessage(error);
    });
    preview.exec();
}

SchemeEditor *SchemeWindow::editScheme()
{
    if (auto *open = findChild<SchemeEditor *>()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto *editor = new SchemeEditor(*m_file, m_stack, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
    return editor;
}

AdjustDialog *SchemeWindow::adjustCurrentColumn()
{
    const SchemeColumn *c = m_model->schemeColumn(m_view->currentIndex().column());
    if (!c || c->node < 0)
        return nullptr;
    std::vector<StudentId> selected;
    for (const QModelIndex &row : m_view->selectionModel()->selectedIndexes())
        if (std::find(selected.begin(), selected.end(), m_file->students()[size_t(row.row())].id) ==
            selected.end())
            selected.push_back(m_file->students()[size_t(row.row())].id);
    const scheme::Node &node = *m_model->results().compiled.nodes[size_t(c->node)].node;
    auto *dialog = new AdjustDialog(*m_file, node.id, std::move(selected), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, name = node.name] {
        const std::optional<scheme::Scheme> adjusted = dialog->adjusted();
        if (!adjusted)
            return;
        Batch batch;
        batch.scheme = *adjusted;
        QString error;
        const ReportError report = [this](const QString &m) { statusBar()->showMessage(m); };
        if (!PushBatch(m_stack, *m_file, batch, Q(StepAdjust).arg(name), report, &error))
            statusBar()->showMessage(error);
    });
    dialog->open();
    return dialog;
}

AdjustDialog::AdjustDialog(const ClassFile &file, const QString &nodeId,
                           std::vector<StudentId> selected, QWidget *parent)
    : QDialog(parent), m_file(file), m_nodeId(nodeId), m_selected(std::move(selected))
{
    scheme::Scheme copy = *file.scheme();
    setWindowTitle(Q(AdjustTitle).arg(NodeWithId(copy.root, nodeId)->name));
    m_kind = new QComboBox;
    for (const AdjustDesign &d : AdjustKinds)
        m_kind->addItem(Q(d.caption));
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
    Preview();
}

std::optional<scheme::Scheme> AdjustDialog::adjusted() const
{
    const AdjustDesign &design = AdjustKinds[size_t(std::max(0, m_kind->currentIndex()))];
    scheme::Adjustment adjustment;
    adjustment.kind = design.kind;
    const std::optional<scheme::Decimal> a = scheme::ParseDecimal(scheme::Plain(m_factor->text()));
    const std::optional<scheme::Decimal> b = scheme::ParseDecimal(scheme::Plain(m_points->text()));
    if ((design.factor && !a) || (design.points && !b))
        return std::nullopt;
    if (design.factor)
        adjustment.a = *a;
    if (design.points)
        adjustment.b = *b;
    if (m_onlySelected->isChecked())
        adjustment.students = m_selected;
    scheme::Scheme changed = *m_file.scheme();
    scheme::Node *node = NodeWithId(changed.root, m_nodeId);
    if (!node) // removed in the scheme editor meanwhile
        return std::nullopt;
    node->adjustments.push_back(adjustment);
    return changed;
}

void AdjustDialog::Preview()
{
    const AdjustDesign &design = AdjustKinds[size_t(std::max(0, m_kind->currentIndex()))];
    m_factor->setEnabled(design.factor);
    m_points->setEnabled(design.points);
    const std::optional<scheme::Scheme> changed = adjusted();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(changed.has_value());
    const std::optional<scheme::Compiled> before = scheme::Compile(*m_file.scheme(), nullptr);
    const std::optional<scheme::Compiled> after =
        changed ? scheme::Compile(*changed, nullptr) : std::nullopt;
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
            return ResultText(c, node,
                              scheme::Evaluate(c, MarksOf(c, s), s.id).nodes[size_t(node)].value);
        };
        const QStringList texts{QString::number(s.seat), s.name, result(*before),
                                after ? result(*after) : QString()};
        for (int c = 0; c < texts.size(); ++c)
            m_preview->setItem(row, c, new QTableWidgetItem(texts[c]));
        ++row;
    }
}

QMainWindow *OpenClassWindow(const QString &path, QString *error)
{
    // A class already open in this program comes to the front: a second claim on it would be
    // refused as another writer's.
    QMainWindow *open = MainWindow::WindowOf(path);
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
    if (file->info().sheet == SheetKind::Scheme)
        return new SchemeWindow(std::move(file));
    return new MainWindow(std::move(file));
}

} // namespace tallyfen
