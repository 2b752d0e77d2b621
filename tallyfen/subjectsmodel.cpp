// SPDX-License-Identifier: MIT
#include "tallyfen/subjectsmodel.h"

#include "classbook/messages.h"
#include "runtime/controls.h"
#include "runtime/notation.h"
#include "tallyfen/design.h"
#include "tallyfen/schemedesign.h"

#include <QBrush>

namespace tallyfen {

using namespace classbook;

namespace {

// Presents computed subject results as a read-only table: the fixed student columns, one column
// per subject, then average and rank. ComputeSubjects fills m_results in one go, and the table's
// row and column counts come from it, so its shape changes only inside a model reset. A change of
// the file marks the results stale; they are computed again at once while the model is live,
// otherwise at the next setLive(true). Student texts and subject names are read from the file when
// a cell or header is asked for.
constexpr const auto &FixedHeaders = design::SchemeFixedHeaders;
constexpr int FixedColumns = design::SchemeFixedColumns;

} // namespace

// Starts stale because nothing has been computed; the table is empty until the first
// setLive(true).
SubjectsModel::SubjectsModel(ClassStore &file, QObject *parent)
    : QAbstractTableModel(parent), m_file(file), m_stale(true)
{
    // What changed is not looked at: a single score can move an average and with it the ranks of
    // other students.
    connect(&m_file, &ClassStore::Changed, this, [this](const ChangeSet &) {
        m_stale = true;
        if (m_live)
            setLive(true);
    });
}

void SubjectsModel::setLive(bool live)
{
    m_live = live;
    // Going off keeps the old results. If the file has not changed by the time the model is live
    // again, there is no reset, and views keep their selection and scroll position.
    if (!live || !m_stale)
        return;
    beginResetModel();
    // Assigned between begin and end of the reset, since the new results can have other numbers of
    // rows and columns.
    m_results = ComputeSubjects(m_file);
    m_stale = false;
    endResetModel();
}

int SubjectsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_results.averages.size());
}

int SubjectsModel::columnCount(const QModelIndex &parent) const
{
    // The 2 are average and rank. With 3 fixed columns and 5 subjects there are 10 columns, the
    // average at 8 and the rank at 9.
    return parent.isValid() ? 0 : FixedColumns + int(m_results.subjects.size()) + 2;
}

QVariant SubjectsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < FixedColumns)
        return Q(FixedHeaders[section]);
    const int k = section - FixedColumns;
    if (k < int(m_results.subjects.size()))
        return m_file.subject(m_results.subjects[size_t(k)])->name;
    return k == int(m_results.subjects.size()) ? classbook::translate("tallyfen", "Average")
                                               : classbook::translate("tallyfen", "Rank");
}

QVariant SubjectsModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the file as well as the results, because a model that is not live
    // may hold results for more students than the file now has.
    if (!index.isValid() || index.row() >= rowCount() ||
        size_t(index.row()) >= m_file.students().size())
        return {};
    const size_t row = size_t(index.row());
    const Student &s = m_file.students()[row];
    // The transferred colours are tested before the column is, so they cover the whole row and win
    // over the result background below.
    if (s.transferred && role == Qt::ForegroundRole)
        return QBrush(runtime::ToQColor(design::TransferredFore));
    if (s.transferred && role == Qt::BackgroundRole)
        return QBrush(runtime::ToQColor(design::TransferredBack));
    if (index.column() < FixedColumns)
        return role == Qt::DisplayRole ? QVariant(CellText(s, index.column())) : QVariant();
    if (role == Qt::BackgroundRole)
        return QBrush(runtime::ToQColor(design::ResultBack));
    if (role != Qt::DisplayRole)
        return {};
    const size_t k = size_t(index.column() - FixedColumns);
    // each runs parallel to subjects, and its students follow the order of the file's students, so
    // row serves for both.
    if (k < m_results.subjects.size())
        return ResultText(m_results.each[k].compiled, 0,
                          m_results.each[k].students[row].semester());
    if (k == m_results.subjects.size())
        return AverageText(m_results.averages[row]);
    // Rank 0 means the student has none; the cell stays empty.
    return m_results.ranks[row] ? QVariant(QString::number(m_results.ranks[row])) : QVariant();
}

QString SubjectsModel::statisticsText(int column) const
{
    // Negative for a fixed column. With 3 fixed columns and 5 subjects, column 4 is subject 1,
    // while columns 0, 8 and 9 all describe the average.
    const int k = column - FixedColumns;
    std::vector<std::optional<scheme::Decimal>> values;
    QString title;
    // Applies to the average; a subject brings its own pass line.
    scheme::Decimal passLine = 60;
    if (k >= 0 && k < int(m_results.subjects.size())) {
        const SchemeResults &each = m_results.each[size_t(k)];
        // One entry per student, a missing score included, so that positions still match the
        // student list passed to InClass.
        for (const scheme::StudentResult &r : each.students)
            values.push_back(r.semester());
        title = m_file.subject(m_results.subjects[size_t(k)])->name;
        passLine = each.compiled.passLine;
    } else {
        values = m_results.averages;
        title = classbook::translate("tallyfen", "Average (%1)").arg(AverageRule(m_results));
    }
    const scheme::Statistics stats =
        scheme::Describe(InClass(m_file.students(), std::move(values)), passLine);
    QStringList parts{title, Q(QT_TRANSLATE_NOOP("tallyfen", "students: %1")).arg(stats.count)};
    // The condition tests whether the optional holds a value, so a figure that could not be
    // computed is left out of the line.
    for (const design::SchemeFigure &f : design::SchemeFigures)
        if (const std::optional<scheme::Decimal> &v = stats.*(f.value))
            parts << QStringLiteral("%1 %2").arg(Q(f.caption), scheme::FormatDecimal(*v, 2));
    return parts.join(QStringLiteral("　"));
}

} // namespace tallyfen
