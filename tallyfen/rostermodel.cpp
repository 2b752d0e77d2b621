// SPDX-License-Identifier: MIT
#include "tallyfen/rostermodel.h"

#include "classbook/parallel.h"
#include "classbook/results.h"
#include "runtime/controls.h"
#include "runtime/notation.h"
#include "tallyfen/design.h"
#include "tallyfen/edits.h"

#include <QBrush>
#include <QUndoStack>
#include <algorithm>
#include <numeric>

namespace tallyfen {

using namespace classbook;

RosterModel::RosterModel(ClassFile &file, QUndoStack &stack, QObject *parent)
    : QAbstractTableModel(parent), m_file(file), m_stack(stack),
      m_columns(ColumnsOf(file.info().sheet))
{
    // The teacher's comment, after the results.
    m_columns.push_back(CommentOf());
    m_ids.reserve(file.students().size());
    for (const Student &s : file.students())
        m_ids.push_back(s.id);
    m_fetched = std::min<int>(FetchBlock, int(m_ids.size()));
    recomputeAll();
    connect(&file, &ClassFile::Changed, this, &RosterModel::onChanged);
}

int RosterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fetched;
}

int RosterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

bool RosterModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_fetched < int(m_ids.size());
}

void RosterModel::fetchMore(const QModelIndex &parent)
{
    // A view may ask for more while it hears of the rows just fetched; it asks again later.
    if (!canFetchMore(parent) || m_fetching)
        return;
    const int more = std::min<int>(FetchBlock, int(m_ids.size()) - m_fetched);
    m_fetching = true;
    beginInsertRows({}, m_fetched, m_fetched + more - 1);
    m_fetched += more;
    endInsertRows();
    m_fetching = false;
}

void RosterModel::fetchAll()
{
    if (!canFetchMore({}) || m_fetching)
        return;
    beginInsertRows({}, m_fetched, int(m_ids.size()) - 1);
    m_fetched = int(m_ids.size());
    endInsertRows();
}

int RosterModel::fileColumn(int section) const
{
    const Column &c = m_columns[section];
    switch (c.role) {
    case ColumnRole::Seat:
        return SeatColumn;
    case ColumnRole::Number:
        return NumberColumn;
    case ColumnRole::Name:
        return NameColumn;
    case ColumnRole::Field:
        return FieldColumn(c.index);
    case ColumnRole::Comment:
        return CommentColumn(m_file.shape());
    case ColumnRole::Result:
        break;
    }
    return -1;
}

bool RosterModel::isResult(int section) const
{
    return m_columns[section].role == ColumnRole::Result;
}

int RosterModel::tickOf(int section) const
{
    const Column &c = m_columns[section];
    if (m_file.info().sheet != SheetKind::Quick || c.role != ColumnRole::Field || c.index < 2)
        return -1;
    return c.index - 2;
}

int RosterModel::rowOf(StudentId id) const
{
    const auto at = std::lower_bound(m_ids.begin(), m_ids.begin() + m_fetched, id);
    return at != m_ids.begin() + m_fetched && *at == id ? int(at - m_ids.begin()) : -1;
}

const std::vector<QString> &RosterModel::resultsOf(int row) const
{
    return m_results[row];
}

namespace {

// The homework field whose cell carries a tick, or -1.
int TickOf(SheetKind kind, const Column &c)
{
    if (kind != SheetKind::Quick || c.role != ColumnRole::Field || c.index < 2)
        return -1;
    return c.index - 2;
}

// One past the last result column: the comment follows the results.
int ResultsEnd(SheetKind kind)
{
    return int(ColumnsOf(kind).size());
}

bool IsTotal(SheetKind kind, const Column &c)
{
    return c.role == ColumnRole::Result && c.index == ResultCount(kind) - 1;
}

QVariant Brush(runtime::Colour c)
{
    return QBrush(runtime::ToQColor(c));
}

} // namespace

namespace {

bool NeedsMark(int role)
{
    return role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::ToolTipRole ||
           role == Qt::AccessibleDescriptionRole;
}

} // namespace

std::optional<RosterModel::CellFacts> RosterModel::factsOf(const QModelIndex &index,
                                                           bool withMark) const
{
    if (!index.isValid() || index.row() >= m_fetched || index.column() >= int(m_columns.size()))
        return std::nullopt;
    const Student *s = m_file.student(m_ids[index.row()]);
    if (!s)
        return std::nullopt;
    CellFacts facts{s, index.row(), index.column(), {}, false};
    const Column &c = m_columns[index.column()];
    const SheetKind kind = m_file.info().sheet;
    if (withMark && c.role == ColumnRole::Field)
        facts.mark = ScoreMark(s->fields[c.index]);
    facts.failing = IsTotal(kind, c) && [&] {
        const auto v = NumericTotal(TotalOf(kind, m_results[index.row()]));
        return v && *v < PassMark;
    }();
    return facts;
}

QVariant RosterModel::data(const QModelIndex &index, int role) const
{
    const std::optional<CellFacts> facts = factsOf(index, NeedsMark(role));
    return facts ? roleOf(*facts, role) : QVariant();
}

void RosterModel::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    const bool withMark = std::any_of(roleDataSpan.begin(), roleDataSpan.end(),
                                      [](const QModelRoleData &r) { return NeedsMark(r.role()); });
    const std::optional<CellFacts> facts = factsOf(index, withMark);
    for (QModelRoleData &r : roleDataSpan)
        r.setData(facts ? roleOf(*facts, r.role()) : QVariant());
}

QVariant RosterModel::roleOf(const CellFacts &facts, int role) const
{
    const Student *s = facts.student;
    const Column &c = m_columns[facts.section];
    const SheetKind kind = m_file.info().sheet;
    const QString &mark = facts.mark;
    const bool failing = facts.failing;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (c.role == ColumnRole::Result)
            return WithoutSignSlot(m_results[facts.row][c.index]);
        return CellText(*s, fileColumn(facts.section));
    case SortRole: {
        const SortKey &key = m_keys[facts.row].columns[facts.section];
        if (key.rank == SortKey::Number)
            return key.number;
        return key.rank == SortKey::Text ? key.text : QString();
    }
    case IdRole:
        return s->id;
    case Qt::CheckStateRole:
        if (const int tick = TickOf(kind, c); tick >= 0)
            return s->ticks[tick] ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (c.role == ColumnRole::Name || c.role == ColumnRole::Number ||
            c.role == ColumnRole::Comment)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (s->transferred)
            return Brush(design::TransferredBack);
        if (!mark.isEmpty())
            return Brush(design::MarkedBack);
        if (failing)
            return Brush(design::FailingBack);
        if (c.role == ColumnRole::Result)
            return Brush(design::ResultBack);
        return {};
    case Qt::ForegroundRole:
        if (s->transferred)
            return Brush(design::TransferredFore);
        if (!mark.isEmpty())
            return Brush(design::MarkedFore);
        if (failing)
            return Brush(design::FailingFore);
        return {};
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        if (s->transferred)
            return Q(design::TransferredMark);
        if (!mark.isEmpty())
            return mark;
        if (failing)
            return Q(design::FailingMark);
        return {};
    default:
        return {};
    }
}

QVariant RosterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= int(m_columns.size()))
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_columns[section].header;
        return {};
    }
    if (section < 0 || section >= m_fetched)
        return {};
    // A row's header is its student, so a screen reader moving down a column says whose
    // score it is; the header itself shows the seat.
    const Student *s = m_file.student(m_ids[section]);
    if (!s)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return s->seat;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return Q(design::RowHeader).arg(s->seat).arg(s->name).trimmed();
    default:
        return {};
    }
}

Qt::ItemFlags RosterModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column &c = m_columns[index.column()];
    if (c.role != ColumnRole::Result)
        f |= Qt::ItemIsEditable;
    if (TickOf(m_file.info().sheet, c) >= 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool RosterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_fetched || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const Student *s = m_file.student(m_ids[index.row()]);
    if (!s)
        return false;
    const Column &c = m_columns[index.column()];
    const auto reporter = [this](const QString &m) { report(m); };
    QString error;
    bool ok = false;
    if (role == Qt::CheckStateRole) {
        const int tick = TickOf(m_file.info().sheet, c);
        if (tick < 0)
            return false;
        const bool on = value.toInt() == Qt::Checked;
        Batch b;
        b.cells.push_back({s->id, TickColumn(m_file.shape(), tick),
                           on ? QStringLiteral("1") : QStringLiteral("0")});
        if (s->ticks[tick] == on)
            return true;
        ok = PushBatch(m_stack, m_file, b, Q(design::StepTick).arg(s->name, c.header), reporter,
                       &error);
    } else if (role == Qt::EditRole) {
        // A score typed into a quick sheet's homework cell counts: its box is ticked with it.
        std::vector<Batch::CellEdit> also;
        const int tick = TickOf(m_file.info().sheet, c);
        if (tick >= 0 && !s->ticks[tick] && !value.toString().trimmed().isEmpty())
            also.push_back({s->id, TickColumn(m_file.shape(), tick), QStringLiteral("1")});
        ok = PushTyping(m_stack, m_file, s->id, fileColumn(index.column()), value.toString(),
                        m_session, Q(design::StepTyping).arg(s->name, c.header), reporter, &error,
                        also);
    } else {
        return false;
    }
    if (!ok)
        emit editFailed(error);
    return ok;
}

bool RosterModel::revertTyping(const QModelIndex &index)
{
    if (!index.isValid() || index.model() != this || index.row() >= int(m_ids.size()))
        return false;
    return RevertTyping(m_stack, idAt(index.row()), fileColumn(index.column()), m_session);
}

namespace {

// Whether a student's total counts in the class's figures: a student 轉出 and one with no
// score entered yet are left out of every one.
bool Counted(const Student &s)
{
    return !s.transferred && std::any_of(s.fields.begin(), s.fields.end(),
                                         [](const QString &f) { return !f.trimmed().isEmpty(); });
}

// Why a score's text is marked, without the words.
enum class Mark { None, NotNumber, Above, Below };

Mark MarkOf(const QString &trimmed)
{
    if (trimmed.isEmpty())
        return Mark::None;
    if (!NumericTotal(trimmed))
        return Mark::NotNumber;
    const double v = runtime::NumberOf(trimmed);
    return v > 100 ? Mark::Above : v < 0 ? Mark::Below : Mark::None;
}

std::pair<int, int> MarksOf(const Student &s)
{
    std::pair<int, int> marks;
    for (const QString &f : s.fields) {
        if (MarkOf(f.trimmed()) == Mark::None)
            continue;
        ++(NumericTotal(f) ? marks.first : marks.second);
    }
    return marks;
}

} // namespace

QString RosterModel::ScoreMark(const QString &text)
{
    const QString t = text.trimmed();
    switch (MarkOf(t)) {
    case Mark::None:
        break;
    case Mark::NotNumber:
        return Q(design::ScoreNotNumber).arg(t);
    case Mark::Above:
        return Q(design::ScoreAbove).arg(t);
    case Mark::Below:
        return Q(design::ScoreBelow).arg(t);
    }
    return {};
}

double RosterModel::weightSum() const
{
    const int weights = m_file.info().sheet == SheetKind::Weighted ? 6 : 3;
    double sum = 0;
    for (int k = 0; k < weights; ++k)
        sum += runtime::NumberOf(m_file.settings()[k]);
    return sum;
}

void RosterModel::setMarks(int row, const Student &s)
{
    m_outOfRange -= m_marks[row].first;
    m_notNumbers -= m_marks[row].second;
    m_marks[row] = MarksOf(s);
    m_outOfRange += m_marks[row].first;
    m_notNumbers += m_marks[row].second;
}

void RosterModel::recompute(int row)
{
    const Student *s = m_file.student(m_ids[row]);
    if (!s)
        return;
    const SheetKind kind = m_file.info().sheet;
    std::vector<QString> results = ComputeResults(kind, m_file.settings(), *s);
    const bool was = m_counted[row], is = Counted(*s);
    if (was && is)
        m_stats.replace(TotalOf(kind, m_results[row]), TotalOf(kind, results));
    else if (was)
        m_stats.remove(TotalOf(kind, m_results[row]));
    else if (is)
        m_stats.add(TotalOf(kind, results));
    m_counted[row] = is;
    m_results[row] = std::move(results);
    m_keys[row] = keysOf(*s, m_results[row]);
    setMarks(row, *s);
}

RosterModel::RowKeys RosterModel::keysOf(const Student &s,
                                         const std::vector<QString> &results) const
{
    RowKeys keys;
    keys.columns.resize(m_columns.size());
    for (std::size_t section = 0; section < m_columns.size(); ++section) {
        const Column &c = m_columns[section];
        SortKey &key = keys.columns[section];
        if (c.role == ColumnRole::Seat) {
            key.rank = SortKey::Number;
            key.number = s.seat;
            continue;
        }
        QString text =
            c.role == ColumnRole::Result ? results[c.index] : CellText(s, fileColumn(int(section)));
        if (text.isEmpty())
            continue;
        // The name is a text whatever it holds; other cells are numbers where they read as one.
        // A score typed in full-width digits is a number.
        if (c.role != ColumnRole::Name) {
            const auto wide = [](QChar ch) { return runtime::AsciiFormOf(ch.unicode()) != 0; };
            QString ascii = text;
            if (std::any_of(text.begin(), text.end(), wide))
                for (QChar &ch : ascii)
                    if (const char a = runtime::AsciiFormOf(ch.unicode()))
                        ch = QLatin1Char(a);
            if (const auto v = NumericTotal(ascii)) {
                key.rank = SortKey::Number;
                key.number = *v;
                continue;
            }
        }
        key.rank = SortKey::Text;
        key.text = std::move(text);
    }
    keys.number = Folded(s.number);
    keys.name = Folded(s.name);
    keys.seat = s.seat;
    keys.transferred = s.transferred;
    return keys;
}

bool RosterModel::finds(int row, const QString &folded, std::optional<int> seat) const
{
    const RowKeys &keys = m_keys[row];
    return (seat && keys.seat == *seat) || keys.number.contains(folded) ||
           keys.name.contains(folded);
}

QString RosterModel::Folded(const QString &text)
{
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded().trimmed();
}

void RosterModel::recomputeAll()
{
    const SheetKind kind = m_file.info().sheet;
    const std::vector<Student> &students = m_file.students();
    const std::size_t n = m_ids.size();
    m_results.assign(n, {});
    m_keys.assign(n, {});
    m_counted.assign(n, false);
    m_marks.assign(n, {});
    // The total as a number, for the rows whose total counts.
    std::vector<std::optional<double>> totals(n);
    // Each row's results, keys and marks depend on its student alone: a large class is worked
    // out on every core, each student read while it is in the cache. The rows are the file's
    // students in the same order (both ascending ids).
    ParallelFor(n, 512, 8, [&](std::size_t from, std::size_t to) {
        for (std::size_t row = from; row < to; ++row) {
            const Student &s = students.size() == n ? students[row] : *m_file.student(m_ids[row]);
            m_results[row] = ComputeResults(kind, m_file.settings(), s);
            m_keys[row] = keysOf(s, m_results[row]);
            m_counted[row] = Counted(s);
            m_marks[row] = MarksOf(s);
            if (m_counted[row])
                totals[row] = NumericTotal(TotalOf(kind, m_results[row]));
        }
    });
    m_outOfRange = m_notNumbers = 0;
    std::vector<double> values;
    values.reserve(n);
    int notNumeric = 0;
    for (std::size_t row = 0; row < n; ++row) {
        m_outOfRange += m_marks[row].first;
        m_notNumbers += m_marks[row].second;
        if (!m_counted[row])
            continue;
        if (totals[row])
            values.push_back(*totals[row]);
        else
            ++notNumeric;
    }
    m_stats = ClassStatsAccumulator(std::move(values), notNumeric);
}

int RosterModel::classSize() const
{
    return int(std::count_if(m_file.students().begin(), m_file.students().end(),
                             [](const Student &s) { return !s.transferred; }));
}

void RosterModel::onChanged(const ChangeSet &changes)
{
    const SheetKind kind = m_file.info().sheet;
    // The rows removed go a run of neighbours at a time, from the last: one removal for the
    // views each (an import undone is one run). When many go, the figures are counted afresh
    // from the rows left, once, instead of a total taken out of them for each.
    std::vector<int> rows; // ascending, as the ids are
    for (const StudentId id : changes.removed)
        if (const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
            at != m_ids.end() && *at == id)
            rows.push_back(int(at - m_ids.begin()));
    const bool many = rows.size() > 256;
    const auto recount = [&] {
        std::vector<double> values;
        int notNumeric = 0;
        for (std::size_t row = 0; row < m_ids.size(); ++row) {
            if (!m_counted[row])
                continue;
            if (const std::optional<double> v = NumericTotal(TotalOf(kind, m_results[row])))
                values.push_back(*v);
            else
                ++notNumeric;
        }
        m_stats = ClassStatsAccumulator(std::move(values), notNumeric);
    };
    // Works the rows out again on every core, as at open; the figures are left to recount().
    const auto workOut = [&](const std::vector<int> &which) {
        for (const int row : which) {
            m_outOfRange -= m_marks[std::size_t(row)].first;
            m_notNumbers -= m_marks[std::size_t(row)].second;
        }
        ParallelFor(which.size(), 512, 8, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const std::size_t at = std::size_t(which[i]);
                const Student &st = *m_file.student(m_ids[at]);
                m_results[at] = ComputeResults(kind, m_file.settings(), st);
                m_keys[at] = keysOf(st, m_results[at]);
                m_counted[at] = Counted(st);
                m_marks[at] = MarksOf(st);
            }
        });
        for (const int row : which) {
            m_outOfRange += m_marks[std::size_t(row)].first;
            m_notNumbers += m_marks[std::size_t(row)].second;
        }
    };
    for (std::size_t end = rows.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        const int first = rows[begin], last = rows[end - 1];
        end = begin;
        const bool shown = first < m_fetched;
        if (shown)
            beginRemoveRows({}, first, std::min(last, m_fetched - 1));
        for (int row = first; row <= last; ++row) {
            if (m_counted[row] && !many)
                m_stats.remove(TotalOf(kind, m_results[row]));
            m_outOfRange -= m_marks[row].first;
            m_notNumbers -= m_marks[row].second;
        }
        const auto cut = [&](auto &rowsOf) {
            rowsOf.erase(rowsOf.begin() + first, rowsOf.begin() + last + 1);
        };
        cut(m_ids);
        cut(m_results);
        cut(m_keys);
        cut(m_counted);
        cut(m_marks);
        if (shown) {
            m_fetched -= std::min(last, m_fetched - 1) - first + 1;
            endRemoveRows();
        }
    }
    // The students inserted, likewise a block of those that join at the same row at a time;
    // many are worked out on every core, as at open, and counted afresh once.
    const std::vector<StudentId> &in = changes.inserted; // ascending
    const bool manyIn = in.size() > 256;
    for (std::size_t end = in.size(); end > 0;) {
        const auto rowFor = [&](StudentId id) {
            return int(std::lower_bound(m_ids.begin(), m_ids.end(), id) - m_ids.begin());
        };
        const int row = rowFor(in[end - 1]);
        std::size_t begin = end - 1;
        while (begin > 0 && rowFor(in[begin - 1]) == row)
            --begin;
        const int k = int(end - begin);
        // A student joins the rows the view has unless it lies beyond them.
        const bool shown = row <= m_fetched;
        if (shown)
            beginInsertRows({}, row, row + k - 1);
        m_ids.insert(m_ids.begin() + row, in.begin() + begin, in.begin() + end);
        m_results.insert(m_results.begin() + row, k, std::vector<QString>());
        m_keys.insert(m_keys.begin() + row, k, RowKeys());
        m_counted.insert(m_counted.begin() + row, k, false);
        m_marks.insert(m_marks.begin() + row, k, std::pair<int, int>());
        end = begin;
        if (manyIn) {
            std::vector<int> joined(static_cast<std::size_t>(k));
            std::iota(joined.begin(), joined.end(), row);
            workOut(joined);
        } else {
            for (int r = row; r < row + k; ++r)
                recompute(r);
        }
        if (shown) {
            m_fetched += k;
            endInsertRows();
        }
    }
    // Many students changed in one step (a column emptied, every student 轉出) are worked out
    // on every core before the views hear of them, the figures counted afresh once.
    const bool manyChanged = !changes.settingsChanged && changes.changed.size() > 256;
    if (manyChanged) {
        std::vector<int> changed;
        for (const auto &[id, column] : changes.changed)
            if (const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
                at != m_ids.end() && *at == id)
                changed.push_back(int(at - m_ids.begin()));
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        workOut(changed);
    }
    if (many || manyIn || manyChanged)
        recount();
    if (changes.settingsChanged) {
        recomputeAll();
        if (m_fetched > 0)
            emit dataChanged(index(0, 0), index(m_fetched - 1, columnCount() - 1));
    } else {
        StudentId last = 0;
        for (const auto &[id, column] : changes.changed) {
            const int row = rowOf(id);
            if (row < 0) {
                // Not shown yet: its results still count in the statistics.
                const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
                if (at != m_ids.end() && *at == id && !manyChanged)
                    recompute(int(at - m_ids.begin()));
                continue;
            }
            if (column == SeatColumn || column == NameColumn)
                emit headerDataChanged(Qt::Vertical, row, row);
            // 轉出 greys the whole row.
            if (column == TransferredColumn(m_file.shape()))
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            for (int section = 0; section < columnCount(); ++section) {
                const int fc = fileColumn(section);
                const int tick = TickOf(kind, m_columns[section]);
                if (fc == column || (tick >= 0 && TickColumn(m_file.shape(), tick) == column))
                    emit dataChanged(index(row, section), index(row, section));
            }
            if (id == last)
                continue;
            last = id;
            if (!manyChanged)
                recompute(row);
            const int first = ResultsEnd(kind) - ResultCount(kind);
            emit dataChanged(index(row, first), index(row, ResultsEnd(kind) - 1));
        }
    }
    emit statsChanged();
}

RosterFilter::RosterFilter(RosterModel &model, QObject *parent)
    : QSortFilterProxyModel(parent), m_model(model)
{
    setSourceModel(&model);
    setSortRole(RosterModel::SortRole);
    setDynamicSortFilter(false);
}

void RosterFilter::setFindText(const QString &text)
{
    const QString folded = RosterModel::Folded(text);
    if (folded == m_find)
        return;
    // A find text that is a seat's number as the header shows it ("7", not "07").
    bool ok = false;
    const int seat = folded.toInt(&ok);
    const std::optional<int> findSeat =
        ok && QString::number(seat) == folded ? std::optional<int>(seat) : std::nullopt;
    m_find = folded;
    m_findSeat = findSeat;
    // Which students the find text finds, worked out on every core over the model's keys; the
    // proxy then only reads the answers.
    if (!m_find.isEmpty()) {
        m_found.assign(std::size_t(m_model.studentCount()), 0);
        ParallelFor(m_found.size(), 1024, 8, [this](std::size_t from, std::size_t to) {
            for (std::size_t row = from; row < to; ++row)
                m_found[row] = m_model.finds(int(row), m_find, m_findSeat);
        });
        // Every student is a candidate, not only the rows the view has fetched so far. The rows
        // fetched now are filtered as they come, and only those found are handed to the views.
        m_model.fetchAll();
    }
    // One new layout, not a removal for each run of rows the find leaves out: the views would
    // walk all their rows for every run.
    invalidate();
    m_found.clear();
    // The rows the filter lets back in take their places in the sort the header shows.
    if (sortColumn() >= 0)
        sort(sortColumn(), sortOrder());
}

namespace {

// One row's key to sort on, with what decides before it.
struct SortEntry
{
    double number;
    const QString *text;
    int row;
    bool transferred;
    RosterModel::SortKey::Rank rank;
};

SortEntry EntryOf(const RosterModel &model, int row, int column)
{
    const RosterModel::SortKey &key = model.sortKey(row, column);
    return {key.number, &key.text, row, model.transferredAt(row), key.rank};
}

bool Before(const SortEntry &a, const SortEntry &b, bool up)
{
    // Students 轉出 come after the others in either order.
    if (a.transferred != b.transferred)
        return up ? b.transferred : a.transferred;
    // Numbers by value, then texts, then empty cells; equal keys in the file's order, in
    // either direction (a descending sort asks lessThan(right, left)), whatever order the rows
    // had before.
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.rank == RosterModel::SortKey::Number && a.number != b.number)
        return a.number < b.number;
    if (a.rank == RosterModel::SortKey::Text)
        if (const int o = QString::compare(*a.text, *b.text); o != 0)
            return o < 0;
    return up ? a.row < b.row : a.row > b.row;
}

} // namespace

void RosterFilter::sort(int column, Qt::SortOrder order)
{
    // The rows are put in order once here, over the model's keys; the proxy's own sort then
    // only compares places.
    if (column >= 0 && column < m_model.columnCount()) {
        // A sort is over every student. The rows not fetched yet come in first, in the order
        // the proxy has now: into a sorted proxy each would be placed by comparisons of its own.
        m_model.fetchAll();
        // The keys side by side, so the comparisons stay in the cache.
        std::vector<SortEntry> entries(std::size_t(m_model.rowCount()));
        for (std::size_t row = 0; row < entries.size(); ++row)
            entries[row] = EntryOf(m_model, int(row), column);
        const bool up = order == Qt::AscendingOrder;
        std::sort(entries.begin(), entries.end(),
                  [up](const SortEntry &a, const SortEntry &b) { return Before(a, b, up); });
        m_place.assign(entries.size(), 0);
        for (std::size_t at = 0; at < entries.size(); ++at)
            m_place[std::size_t(entries[at].row)] = int(at);
    }
    QSortFilterProxyModel::sort(column, order);
    m_place.clear();
}

bool RosterFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (!m_place.empty() && std::size_t(left.row()) < m_place.size() &&
        std::size_t(right.row()) < m_place.size())
        return m_place[std::size_t(left.row())] < m_place[std::size_t(right.row())];
    return before(left.row(), right.row(), left.column(), sortOrder());
}

bool RosterFilter::before(int lr, int rr, int column, Qt::SortOrder order) const
{
    return Before(EntryOf(m_model, lr, column), EntryOf(m_model, rr, column),
                  order == Qt::AscendingOrder);
}

void RosterFilter::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    m_model.multiData(mapToSource(index), roleDataSpan);
}

bool RosterFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (m_find.isEmpty())
        return true;
    if (std::size_t(sourceRow) < m_found.size())
        return m_found[std::size_t(sourceRow)] != 0;
    return m_model.finds(sourceRow, m_find, m_findSeat);
}

} // namespace tallyfen
