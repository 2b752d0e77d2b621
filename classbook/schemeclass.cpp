// SPDX-License-Identifier: MIT
#include "classbook/schemeclass.h"

#include "classbook/exporttable.h"
#include "classbook/importplan.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/parallel.h"
#include "classbook/scheme/schemefile.h"
#include "classbook/subjects.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <map>

namespace classbook {

namespace {

// Rows above the header that a school's sheet may spend on a title.
constexpr int HeaderSearchRows = 10;

// A class's students evaluated on several threads: at least this many to each, on at most so
// many threads (a thread's start costs about what a few students do).
constexpr size_t StudentsPerThread = 8;
constexpr size_t MostThreads = 8;

struct FixedColumn
{
    int column; // SeatColumn, NumberColumn, NameColumn
    // Up to four spellings, with nullptr in an unused slot, which PlanSchemeImport skips. They
    // pass through HeaderKey before they are compared.
    const char *headers[4];
};

constexpr FixedColumn FixedColumns[] = {
    {SeatColumn, {"座號", "seat", "seatno", "no"}},
    {NumberColumn, {"學號", "id", "number", "studentid"}},
    {NameColumn, {"姓名", "name", "studentname", nullptr}},
};

// Reduces a header to the form in which headers are compared: "Seat No." and "seat_no" both become
// "seatno", and full-width letters match plain ones. Two headers with the same key count as the
// same column.
QString HeaderKey(const QString &text)
{
    QString key = text.normalized(QString::NormalizationForm_KC).toLower();
    key.removeIf([](QChar c) { return c.isSpace() || c == u'_' || c == u'.'; });
    return key;
}

// A number becomes the shortest text that reads back as the same value, so 85.0 gives "85" and not
// a row of decimals. A formula gives its own text, which is why PlanSchemeImport refuses formulas
// before it reads a mark through this.
QString TextOf(const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::Number:
        return QString::number(cell.number, 'g', QLocale::FloatingPointShortest);
    case Cell::Kind::Text:
    case Cell::Kind::Formula:
        break;
    }
    return cell.text;
}

} // namespace

// Puts the items first, each followed by its make-up column where it has one, then the categories,
// the semester and, if asked for, the rank. Export and import both take their columns from here,
// so a header written by one is recognised by the other.
std::vector<SchemeColumn> SchemeColumns(const scheme::Compiled &compiled, bool withRank)
{
    std::vector<SchemeColumn> columns;
    for (int node : compiled.items) {
        const scheme::Node &item = *compiled.nodes[size_t(node)].node;
        columns.push_back({SchemeColumn::Kind::Item, node, item.name, item.id, false});
        if (item.makeUpColumn)
            columns.push_back({SchemeColumn::Kind::Item, node, item.name + QStringLiteral("補考"),
                               scheme::MakeUpKey(item.id), true});
    }
    // Node 0 is the semester, which gets its own column below, so the categories are searched from
    // 1.
    for (size_t n = 1; n < compiled.nodes.size(); ++n)
        if (compiled.nodes[n].node->category)
            columns.push_back(
                {SchemeColumn::Kind::Category, int(n), compiled.nodes[n].node->name, {}});
    columns.push_back({SchemeColumn::Kind::Semester, 0, compiled.nodes[0].node->name, {}});
    // A header two columns share gains its categories, nearest first, until it is unique or
    // there is none left below the semester: 第一段/平時/小考.
    std::vector<int> reached(columns.size());
    // The node whose name was last put in front of each header; the next prefix is that node's
    // parent.
    for (size_t c = 0; c < columns.size(); ++c)
        reached[c] = columns[c].node;
    // Each round counts the headers afresh and lengthens every shared one by a single category.
    // With three terms, 小考 becomes 平時/小考, still shared by all three, and in the next round
    // 第一段/平時/小考. Each change climbs one level and the climb stops below node 0, so the loop ends
    // even when two items of one category share a name; those stay equal.
    for (bool changed = true; changed;) {
        changed = false;
        std::map<QString, int> uses;
        for (const SchemeColumn &c : columns)
            ++uses[c.header];
        for (size_t c = 0; c < columns.size(); ++c) {
            const int parent = reached[c] > 0 ? compiled.nodes[size_t(reached[c])].parent : -1;
            if (uses[columns[c].header] > 1 && parent > 0) {
                reached[c] = parent;
                columns[c].header =
                    compiled.nodes[size_t(parent)].node->name + u'/' + columns[c].header;
                changed = true;
            }
        }
    }
    // Added after the headers are made unique, since it stands for no node: its -1 must not be
    // used as an index into the nodes.
    if (withRank)
        columns.push_back({SchemeColumn::Kind::Rank, -1, QStringLiteral("名次"), {}});
    return columns;
}

// Gives one mark for each of the compiled items, in their order, whether or not the student holds
// one. A make-up mark is combined with the main mark here, also when the main mark is missing and
// stands as a default Mark.
std::vector<scheme::Mark> MarksOf(const scheme::Compiled &compiled, const Student &student,
                                  SubjectId subject)
{
    const std::map<QString, QString> &held = MarksIn(student, subject);
    std::vector<scheme::Mark> marks;
    marks.reserve(compiled.items.size());
    for (int node : compiled.items) {
        const scheme::Node &item = *compiled.nodes[size_t(node)].node;
        const auto it = held.find(item.id);
        marks.push_back(it == held.end() ? scheme::Mark{} : scheme::ParseMark(it->second));
        if (item.makeUpColumn)
            if (const auto makeUp = held.find(scheme::MakeUpKey(item.id)); makeUp != held.end())
                marks.back() = scheme::WithMakeUp(marks.back(), makeUp->second);
    }
    return marks;
}

SchemeResults ComputeSchemeClass(const ClassStore &file, SubjectId subject)
{
    SchemeResults results;
    // The file holds only schemes that compile.
    results.compiled = *scheme::Compile(file.subject(subject)->scheme, nullptr);
    // The students share out among the cores: an exact rational's every step allocates, and
    // a class of 45 takes milliseconds on one.
    const std::vector<Student> &students = file.students();
    // Sized before the threads start, so each writes only its own students' slots and the vector
    // never moves under them. With at least 8 students to a thread, a class of 45 uses at most
    // five.
    results.students.resize(students.size());
    ParallelFor(students.size(), StudentsPerThread, MostThreads, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            results.students[i] = scheme::Evaluate(
                results.compiled, MarksOf(results.compiled, students[i], subject), students[i].id);
    });
    // Ranking needs every student's total, so it waits until all of them are evaluated.
    results.ranks = RankInClass(students, results.students);
    return results;
}

// Clears the values of students who are 轉出 but keeps their places, so that index i still means the
// same student in the caller's lists.
std::vector<std::optional<scheme::Decimal>>
InClass(const std::vector<Student> &students, std::vector<std::optional<scheme::Decimal>> values)
{
    for (size_t i = 0; i < values.size() && i < students.size(); ++i)
        if (students[i].transferred)
            values[i].reset();
    return values;
}

// The results must be in the order of the students, as ComputeSchemeClass leaves them; the totals
// are matched to students by index alone.
std::vector<int> RankInClass(const std::vector<Student> &students,
                             const std::vector<scheme::StudentResult> &results)
{
    std::vector<std::optional<scheme::Decimal>> totals;
    totals.reserve(results.size());
    for (const scheme::StudentResult &r : results)
        totals.push_back(r.semester());
    return scheme::Rank(InClass(students, std::move(totals)));
}

// A missing value gives empty text, which keeps "no result" apart from a zero. A category is shown
// to the places of its own rounding, an item to those of the scheme's itemRounding; without a
// rounding the text is made with a limit of 2 places.
QString ResultText(const scheme::Compiled &compiled, int node,
                   const std::optional<scheme::Decimal> &value)
{
    if (!value)
        return {};
    const scheme::Node &n = *compiled.nodes[size_t(node)].node;
    const std::optional<scheme::Rounding> &rounding =
        n.category ? n.rounding : compiled.scheme->itemRounding;
    return rounding ? scheme::FormatDecimal(*value, rounding->places)
                    : scheme::ShortDecimal(*value, 2);
}

// Returns indices and not students, because the same index also finds a student's results and
// rank. The sort is stable: students with the same seat, such as one 轉出 and one who took the seat
// over, keep the order of the roster.
std::vector<size_t> SeatOrder(const ClassStore &file)
{
    std::vector<size_t> order(file.students().size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return file.students()[a].seat < file.students()[b].seat;
    });
    return order;
}

Row FixedHeaderCells()
{
    return {Cell::MakeText(QStringLiteral("座號")), Cell::MakeText(QStringLiteral("學號")),
            Cell::MakeText(QStringLiteral("姓名"))};
}

// The cells must stay in the order of FixedHeaderCells. The student number is made as text, so one
// like 00123 keeps its zeros.
Row FixedCells(const Student &student)
{
    return {CellFor(QString::number(student.seat)), Cell::MakeText(student.number),
            Cell::MakeText(student.name)};
}

// Shows items as the text that is held and categories as computed results. The rank column is
// there only if the scheme publishes ranks, though the ranks are computed either way.
Table SchemeTableOf(const ClassStore &file, SubjectId subject, bool categoryRow)
{
    const SchemeResults results = ComputeSchemeClass(file, subject);
    const std::vector<SchemeColumn> columns =
        SchemeColumns(results.compiled, file.subject(subject)->scheme.publishRank);
    Table table;
    if (categoryRow) {
        // Blank cells above the three fixed columns; the count has to match FixedHeaderCells, or
        // each category name would stand over the wrong item.
        Row groups(3);
        int shown = -1; // the category named last
        for (const SchemeColumn &c : columns) {
            // Climbs from an item to its ancestor directly below the semester. In the three-term
            // template, the items of 第一段 all end at 第一段, including 小考, which lies one level deeper
            // in 平時.
            int top = c.kind == SchemeColumn::Kind::Item ? c.node : -1;
            while (top > 0 && results.compiled.nodes[size_t(top)].parent > 0)
                top = results.compiled.nodes[size_t(top)].parent;
            // Only the first of neighbouring items under one category carries its name. An item
            // directly below the semester has no category to show, so its cell stays blank.
            const bool named = top > 0 && top != c.node && top != shown;
            groups.push_back(named ? Cell::MakeText(results.compiled.nodes[size_t(top)].node->name)
                                   : Cell{});
            shown = top;
        }
        table.rows.push_back(std::move(groups));
    }
    Row header = FixedHeaderCells();
    for (const SchemeColumn &c : columns)
        header.push_back(Cell::MakeText(c.header));
    table.rows.push_back(header);
    for (size_t i : SeatOrder(file)) {
        const Student &s = file.students()[i];
        Row row = FixedCells(s);
        for (const SchemeColumn &c : columns) {
            switch (c.kind) {
            case SchemeColumn::Kind::Item: {
                const std::map<QString, QString> &marks = MarksIn(s, subject);
                const auto it = marks.find(c.key);
                row.push_back(CellFor(it == marks.end() ? QString() : it->second));
                break;
            }
            case SchemeColumn::Kind::Category:
            case SchemeColumn::Kind::Semester:
                row.push_back(CellFor(ResultText(results.compiled, c.node,
                                                 results.students[i].nodes[size_t(c.node)].value)));
                break;
            case SchemeColumn::Kind::Rank:
                // A rank of 0 means none, and is written as a blank cell.
                row.push_back(
                    CellFor(results.ranks[i] ? QString::number(results.ranks[i]) : QString()));
                break;
            }
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Reads the header row first, then matches each row to a student and records an insert or only the
// differences; the class itself is not changed here. When it returns false the batch may already
// hold the rows before the bad one, so it must not be applied.
bool PlanSchemeImport(const ClassStore &file, SubjectId subject, const Table &table,
                      const QString &fileName, Batch *batch, ImportSummary *summary, QString *error)
{
    *batch = Batch{};
    *summary = ImportSummary{};
    const scheme::Compiled compiled = *scheme::Compile(file.subject(subject)->scheme, nullptr);
    // The rank is asked for even if the scheme does not publish it, so that a 名次 column in the
    // file is known as a result.
    const std::vector<SchemeColumn> columns = SchemeColumns(compiled, true);

    // What each header means: a fixed column, an item (by its id), a result, or nothing.
    QHash<QString, int> fixed;
    for (const FixedColumn &f : FixedColumns)
        for (const char *h : f.headers)
            if (h)
                fixed.insert(HeaderKey(QString::fromUtf8(h)), f.column);
    QHash<QString, QString> items;
    // Used as a set: the headers of computed columns, which are passed over without being listed
    // among the columns left out.
    QHash<QString, bool> results;
    for (const SchemeColumn &c : columns) {
        if (c.kind == SchemeColumn::Kind::Item)
            items.insert(HeaderKey(c.header), c.key);
        else
            results.insert(HeaderKey(c.header), true);
    }
    results.insert(HeaderKey(QStringLiteral("及格")), true);

    int headerRow = -1;
    // The first row with a seat header wins, so title rows or the category row of SchemeTableOf
    // may stand above it.
    for (int r = 0; r < int(table.rows.size()) && r < HeaderSearchRows && headerRow < 0; ++r)
        for (const Cell &cell : table.rows[size_t(r)])
            if (fixed.value(HeaderKey(TextOf(cell)), -1) == SeatColumn)
                headerRow = r;
    if (headerRow < 0) {
        *error = Where(fileName) +
                 classbook::translate("classbook",
                                      "there is no 座號 (seat) column, which tells the students "
                                      "apart");
        return false;
    }
    struct Meaning
    {
        int fixedColumn = -1;
        QString item;
        bool comment = false;
    };
    const Row &head = table.rows[size_t(headerRow)];
    std::vector<Meaning> meanings(head.size());
    QStringList left;
    QHash<QString, int> seen;
    int seatColumn = -1;
    int commentColumn = -1; // the file's 導師評語, if any
    int statusColumn = -1;  // the file's 狀態, if any: its rows 轉出 are marked
    for (int c = 0; c < int(head.size()); ++c) {
        const QString text = TextOf(head[size_t(c)]);
        const QString key = HeaderKey(text);
        if (key.isEmpty())
            continue;
        // The check comes before the column's meaning is known, so even a column that would be
        // ignored may not appear twice. Columns with an empty header are exempt.
        if (seen.contains(key)) {
            *error =
                Where(fileName, headerRow + 1, c) +
                classbook::translate("classbook", "the column \"%1\" is there twice").arg(text);
            return false;
        }
        seen.insert(key, c);
        // The order of these tests decides when a header fits several: an item that is named 姓名 is
        // read as the name column, not as marks.
        if (fixed.contains(key)) {
            meanings[size_t(c)].fixedColumn = fixed.value(key);
            if (meanings[size_t(c)].fixedColumn == SeatColumn)
                seatColumn = c;
        } else if (items.contains(key)) {
            meanings[size_t(c)].item = items.value(key);
        } else if (IsCommentHeader(text) && file.mayWrite(ClassStore::Part::Comments)) {
            // As a sheet's class reads it: a file without the column leaves the comments be.
            if (commentColumn >= 0) {
                *error =
                    Where(fileName, headerRow + 1, c) +
                    classbook::translate("classbook", "column %1 is %2 again (first in column %3)")
                        .arg(ColumnName(c), CommentOf().header, ColumnName(commentColumn));
                return false;
            }
            meanings[size_t(c)].comment = true;
            commentColumn = c;
        } else if (IsStatusHeader(text) && statusColumn < 0 &&
                   file.mayWrite(ClassStore::Part::Class)) {
            // As a sheet's class reads it: a file without the column leaves each student's
            // state be. Where the roster is not the login's to change, it is left out.
            statusColumn = c;
        } else if (!results.contains(key)) {
            // Unknown headers end here, and so do comment and status columns that the login may
            // not write. They are reported in the note and do not stop the import.
            left << QStringLiteral("%1 (%2)").arg(ColumnName(c), text);
        }
    }
    if (!left.isEmpty())
        summary->note = classbook::translate("classbook", "%1: columns left out: %2")
                            .arg(fileName, left.join(classbook::translate("classbook", ", ")));

    // A student 轉出 holds no seat: the seat is known by one in the class where there is one.
    QHash<int, const Student *> bySeat;
    for (const Student &s : file.students())
        if (const Student *held = bySeat.value(s.seat);
            !held || (held->transferred && !s.transferred))
            bySeat.insert(s.seat, &s);
    // Each student may be taken by one row only. seatRows keeps the sheet row on which a seat was
    // first used, for the message about a repeated seat.
    QSet<const Student *> matched;
    QHash<int, int> seatRows;
    for (int r = headerRow + 1; r < int(table.rows.size()); ++r) {
        const Row &cells = table.rows[size_t(r)];
        Student incoming;
        QString seatText;
        bool any = false;
        std::vector<std::pair<int, QString>> fixedTexts;
        std::vector<std::pair<QString, QString>> marks;
        for (int c = 0; c < int(meanings.size()); ++c) {
            const Meaning &m = meanings[size_t(c)];
            // Columns without a meaning are skipped before the checks below, so a formula in a
            // total or other ignored column does not refuse the file.
            if (m.fixedColumn < 0 && m.item.isEmpty() && !m.comment)
                continue;
            const Cell empty;
            // A row may be shorter than the header; its missing cells are read as empty ones.
            const Cell &cell = c < int(cells.size()) ? cells[size_t(c)] : empty;
            if (cell.kind == Cell::Kind::Formula) {
                *error =
                    Where(fileName, r + 1, c) +
                    classbook::translate(
                        "classbook", "holds a formula (%1); save the sheet with values instead of "
                                     "formulas")
                        .arg(cell.text);
                return false;
            }
            const QString text = TextOf(cell);
            if (text.size() > MaxTextLength) {
                *error = Where(fileName, r + 1, c) +
                         classbook::translate(
                             "classbook",
                             "holds %1 characters; a cell of the class book holds at most %2")
                             .arg(text.size())
                             .arg(MaxTextLength);
                return false;
            }
            // A row whose cells in the columns read here are all blank is skipped. A seat number
            // alone is enough to make it count, and then it must be valid.
            any = any || !text.trimmed().isEmpty();
            if (m.comment)
                incoming.comment = text; // as typed, line breaks kept
            else if (m.fixedColumn == SeatColumn)
                seatText = text;
            else if (m.fixedColumn >= 0)
                fixedTexts.emplace_back(m.fixedColumn, text);
            else
                marks.emplace_back(m.item, text);
        }
        if (!any)
            continue;
        // Only the exact status text, apart from spaces around it, marks a row 轉出; anything else,
        // a blank included, counts as being in the class.
        const bool transferred =
            statusColumn >= 0 && statusColumn < int(cells.size()) &&
            TextOf(cells[size_t(statusColumn)]).trimmed() == QString::fromUtf8(TransferredStatus);
        const std::optional<int> seat = SeatOf(seatText);
        if (!seat) {
            *error = Where(fileName, r + 1, seatColumn) +
                     (seatText.trimmed().isEmpty()
                          ? classbook::translate("classbook", "has no seat number")
                          : classbook::translate(
                                "classbook", "\"%1\" is not a seat number (a whole number from 1)")
                                .arg(seatText));
            return false;
        }
        // A row 轉出 holds no seat either: another may have it.
        if (const auto it = transferred ? seatRows.constEnd() : seatRows.constFind(*seat);
            it != seatRows.constEnd()) {
            *error = Where(fileName, r + 1, seatColumn) +
                     classbook::translate("classbook", "seat %1 is on row %2 already")
                         .arg(*seat)
                         .arg(it.value());
            return false;
        }
        const Student *known = nullptr;
        if (!transferred) {
            seatRows.insert(*seat, r + 1);
            known = bySeat.value(*seat);
        } else {
            // One 轉出 is known by seat and name, first among those 轉出.
            QString name;
            for (const auto &[column, text] : fixedTexts)
                if (column == NameColumn)
                    name = text.trimmed();
            // A match still in the class is accepted when there is none 轉出. That is how a row
            // newly marked 轉出 finds its student, whose state is then changed below.
            for (const Student &s : file.students())
                if (s.seat == *seat && s.name.trimmed() == name && !matched.contains(&s) &&
                    (!known || (s.transferred && !known->transferred)))
                    known = &s;
        }
        // This happens when a row 轉出 has already taken the student in seat 5 and a later row puts
        // someone else in that seat: the later row then becomes a new student.
        if (known && matched.contains(known))
            known = nullptr;
        if (known)
            matched.insert(known);
        if (!known) {
            incoming.seat = *seat;
            incoming.transferred = transferred;
            // Only number and name can be in this list, since the seat went to seatText, so
            // whatever is not the number is the name.
            for (const auto &[column, text] : fixedTexts)
                (column == NumberColumn ? incoming.number : incoming.name) = text;
            // A new student gets no entry for a blank mark, which reads the same as a missing one
            // in the comparison for known students.
            for (const auto &[item, text] : marks)
                if (!text.isEmpty())
                    incoming.marks[subject][item] = text;
            batch->inserts.push_back(std::move(incoming));
            ++summary->added;
            continue;
        }
        // The sizes before this student's changes; if neither list grows, the student is counted
        // as the same.
        const size_t before = batch->cells.size() + batch->marks.size();
        for (const auto &[column, text] : fixedTexts)
            if (CellText(*known, column) != text)
                batch->cells.push_back({known->id, column, text});
        // Without a status column nobody's state is touched. With one, a blank status brings a
        // student who was 轉出 back into the class.
        if (statusColumn >= 0 && known->transferred != transferred)
            batch->cells.push_back({known->id, TransferredColumn(file.shape()),
                                    transferred ? QStringLiteral("1") : QStringLiteral("0")});
        if (commentColumn >= 0 && known->comment != incoming.comment)
            batch->cells.push_back({known->id, CommentColumn(file.shape()), incoming.comment});
        const std::map<QString, QString> &held = MarksIn(*known, subject);
        for (const auto &[item, text] : marks) {
            const auto it = held.find(item);
            // Marks are compared as text, so "85" against "85.0" is a change. A blank cell in an
            // item's column against a held "80" records an empty text for that mark; a column that
            // is not in the file leaves its marks alone.
            if ((it == held.end() ? QString() : it->second) != text)
                batch->marks.push_back({subject, known->id, item, text});
        }
        ++(batch->cells.size() + batch->marks.size() > before ? summary->updated : summary->same);
    }
    return true;
}

// The suffix decides how the path is read. A name ending in .tallyfen-scheme does not end in
// .tallyfen, so it goes to ReadSchemeFile, as does every other name.
std::optional<scheme::Scheme> SchemeOfFile(const QString &path, QString *error,
                                           const QString &subject)
{
    if (!path.endsWith(QStringLiteral(".tallyfen"), Qt::CaseInsensitive))
        return scheme::ReadSchemeFile(path, error);
    std::unique_ptr<ClassFile> other = ClassFile::Open(path, error, ClassFile::Access::Read);
    if (!other)
        return std::nullopt;
    if (other->subjects().empty()) {
        *error = classbook::translate("classbook",
                                      "%1 is a sheet's class; it has no grading scheme to copy")
                     .arg(path);
        return std::nullopt;
    }
    // The subject of the same name is preferred. If the file holds just one subject, that one is
    // used even under another name; with several, nothing is chosen silently.
    const Subject *same = other->subjectNamed(subject);
    if (!same && other->subjects().size() == 1)
        same = &other->subjects().front();
    if (!same) {
        *error = classbook::translate(
                     "classbook",
                     "%1 holds several subjects (%2); the one to copy is the one --subject names")
                     .arg(path, SubjectNames(*other));
        return std::nullopt;
    }
    // The scheme is copied into the result before the opened class file is released, so the caller
    // does not depend on that file.
    return same->scheme;
}

} // namespace classbook
