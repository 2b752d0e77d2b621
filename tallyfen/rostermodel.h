// SPDX-License-Identifier: MIT
#pragma once

// The roster: one row per student of a class file, its columns those of classbook/layout.h
// (seat, number, name, the sheet's inputs, its results). The file is the model's only source.
// setData writes nothing itself: a different text becomes a typing step on the undo stack
// (tallyfen/edits.h), the file applies it and emits Changed, and only then does the model
// tell its views, with one dataChanged for the edited cell and one for the student's results.
// A quick sheet's homework cells carry the student's tick as their check state; a score typed
// into one ticks it in the same step.
//
// The cells' colours and marks come from the window's design tables (tallyfen/design.h).
//
// Rows are the students in the file's order (ascending ids). The view is handed them a block
// at a time (canFetchMore, fetchMore), so a large class opens at once. Results are computed
// from the file's texts, never stored: each student's are worked out once, kept, and worked out
// again when one of the student's texts or the class's settings change. The class's statistics
// are kept up to date from the same totals as they change, over the students with a score
// entered and not 轉出. A student 轉出 is greyed; a score that looks like a typo is marked.
// With a row's results the model keeps its keys: each column's value to sort on, and the folded
// texts the find box reads, so that neither a sort nor a find looks a student up or parses.

#include "classbook/classfile.h"
#include "classbook/layout.h"
#include "classbook/stats.h"
#include "tallyfen/edits.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QUndoStack;

namespace tallyfen {

class RosterModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // A role for the student's id, on any cell of the row.
    static constexpr int IdRole = Qt::UserRole + 1;
    // A role for a cell's value to sort on: seats and numbers as numbers where they are.
    static constexpr int SortRole = Qt::UserRole + 2;
    // The block of rows the view is handed at a time.
    static constexpr int FetchBlock = 1024;

    // A cell's value to sort on: numbers (full-width digits too) by value, then texts, then
    // empty cells.
    struct SortKey
    {
        enum Rank : unsigned char { Number, Text, Empty };
        double number = 0;
        QString text; // a Text's own text
        Rank rank = Empty;
    };

    RosterModel(classbook::ClassFile &file, QUndoStack &stack, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The roles a view asks of a cell at once, with the student looked up and the cell's mark
    // worked out once for all of them.
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    void fetchAll();

    classbook::ClassFile &file() const { return m_file; }
    QUndoStack &undoStack() const { return m_stack; }
    const classbook::Column &column(int section) const { return m_columns[section]; }
    // The file column a roster column edits, or -1 for a result.
    int fileColumn(int section) const;
    bool isResult(int section) const;
    // The tick a quick sheet's homework column carries, or -1.
    int tickOf(int section) const;

    // Every student's row, fetched or not.
    int studentCount() const { return int(m_ids.size()); }
    classbook::StudentId idAt(int row) const { return m_ids[row]; }
    int rowOf(classbook::StudentId id) const; // -1 if the row is not fetched or not held
    const std::vector<QString> &resultsOf(int row) const;
    const SortKey &sortKey(int row, int section) const { return m_keys[row].columns[section]; }
    bool transferredAt(int row) const { return m_keys[row].transferred; }
    // Whether the row's seat is seat, or its number or name holds folded (case and width
    // folded, as Folded gives it).
    bool finds(int row, const QString &folded, std::optional<int> seat) const;
    static QString Folded(const QString &text);
    // The figures of the students with a score entered, 轉出 left out; classSize() counts
    // every student not 轉出.
    classbook::ClassStats stats() const { return m_stats.stats(); }
    int classSize() const;
    // Scores marked in the roster, over the whole class: below 0 or above 100, and texts the
    // sheet counts as 0.
    int outOfRange() const { return m_outOfRange; }
    int notNumbers() const { return m_notNumbers; }
    // Why a score's text is marked ("555 超過 100"), or empty when it is not.
    static QString ScoreMark(const QString &text);
    // The class's weights or percentages added up, as the sheet reads them.
    double weightSum() const;

    // The editor that opens starts a new typing run.
    void startTypingSession() { m_session.next(); }
    // Takes back the current typing run in the cell at index, if it is the last step.
    bool revertTyping(const QModelIndex &index);

signals:
    // A step the file refused, with the file's reason, for the window to show.
    void editFailed(const QString &message);
    void statsChanged();

private:
    struct RowKeys
    {
        std::vector<SortKey> columns;
        QString number, name; // folded
        int seat = 0;
        bool transferred = false;
    };
    RowKeys keysOf(const classbook::Student &s, const std::vector<QString> &results) const;
    // What every role of a cell is worked out from.
    struct CellFacts
    {
        const classbook::Student *student = nullptr;
        int row = 0, section = 0;
        QString mark; // the score's mark, where a role asked needs it
        bool failing = false;
    };
    std::optional<CellFacts> factsOf(const QModelIndex &index, bool withMark) const;
    QVariant roleOf(const CellFacts &facts, int role) const;

    void onChanged(const classbook::ChangeSet &changes);
    void recompute(int row);
    void recomputeAll();
    void setMarks(int row, const classbook::Student &s);
    void report(const QString &message) { emit editFailed(message); }

    classbook::ClassFile &m_file;
    QUndoStack &m_stack;
    std::vector<classbook::Column> m_columns;
    std::vector<classbook::StudentId> m_ids;     // every student, ascending
    std::vector<std::vector<QString>> m_results; // by row, as ComputeResults gives them
    std::vector<RowKeys> m_keys;                 // by row, from its texts and results
    std::vector<char> m_counted;                 // by row: its total is in m_stats
    std::vector<std::pair<int, int>> m_marks;    // by row: scores out of range, texts as 0
    int m_outOfRange = 0;
    int m_notNumbers = 0;
    classbook::ClassStatsAccumulator m_stats;
    int m_fetched = 0;
    bool m_fetching = false;
    TypingSession m_session{TypingSession::Source::Roster};
};

// Sorts the roster on RosterModel::SortRole and keeps the students whose name, seat or number
// holds the find text (case and width folded). Rows stay where they are while they are typed
// into; a click on a header sorts again.
class RosterFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit RosterFilter(RosterModel &model, QObject *parent = nullptr);

    void setFindText(const QString &text);
    QString findText() const { return m_find; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The roster's cell's roles at once, as the roster gives them.
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    // Students 轉出 come after the others in either order.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // The order lessThan gives, row against row, for the column and direction asked.
    bool before(int left, int right, int column, Qt::SortOrder order) const;

    RosterModel &m_model;
    // While a sort runs: each source row's place in it, worked out over the keys alone.
    std::vector<int> m_place;
    // While a new find text filters the rows: whether it finds each source row.
    std::vector<char> m_found;
    QString m_find;                // folded
    std::optional<int> m_findSeat; // the seat the find text names, if it names one
};

} // namespace tallyfen
