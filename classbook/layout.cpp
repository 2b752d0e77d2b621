// SPDX-License-Identifier: MIT
#include "classbook/layout.h"

#include "classbook/classfile.h"
#include "classbook/messages.h"
#include "quillmark/design.h"
#include "scorvane/design.h"

namespace classbook {

namespace {

QString H(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The order matters: PlanImport takes the seat as element 0 of ColumnsOf and the number as element
// 1.
std::vector<Column> Identity()
{
    return {{ColumnRole::Seat, 0, H("座號")},
            {ColumnRole::Number, 0, H("學號")},
            {ColumnRole::Name, 0, H("姓名")}};
}

// The index starts again from 0 for each role, so a column is found by role and index together.
// ColumnForHeader has these indexes written into it and must change along with them.
std::vector<Column> Build(SheetKind kind)
{
    std::vector<Column> columns = Identity();
    if (kind == SheetKind::Weighted) {
        // Homework takes fields 0 to 3, the midterm 4 and the final 5.
        const char *inputs[] = {"作業1", "作業2", "作業3", "作業4", "期中考", "期末考"};
        for (int i = 0; i < 6; ++i)
            columns.push_back({ColumnRole::Field, i, H(inputs[i])});
        const char *results[] = {"作業小計", "作業平均", "學期總分"};
        for (int i = 0; i < 3; ++i)
            columns.push_back({ColumnRole::Result, i, H(results[i])});
    } else {
        // The quick sheet has the final before the midterm, and homework starts at field 2: 平時作業10
        // is field 11.
        columns.push_back({ColumnRole::Field, 0, H("期末考")});
        columns.push_back({ColumnRole::Field, 1, H("期中考")});
        for (int i = 0; i < quillmark::HomeworkRows; ++i)
            columns.push_back({ColumnRole::Field, 2 + i, H("平時作業%1").arg(i + 1)});
        columns.push_back({ColumnRole::Result, 0, H("總成績")});
    }
    return columns;
}

} // namespace

// Names a column of the roster, which has more columns than ColumnsOf: ticks, 轉出 and the comment
// come on top. Those last two are tested first, since they have no entry in the vector indexed
// below.
QString CellHeader(SheetKind kind, int column)
{
    const std::vector<Column> &columns = ColumnsOf(kind);
    const SheetShape shape = ShapeOf(kind);
    if (column == CommentColumn(shape))
        return CommentOf().header;
    if (column == TransferredColumn(shape))
        return QString::fromUtf8("轉出");
    // Keeps a column outside the roster from indexing the vector; it is named by its number from
    // 1, so -1 gives "column 0".
    if (column < 0 || column > CommentColumn(shape))
        return classbook::translate("classbook", "column %1").arg(column + 1);
    if (column < TickColumn(shape, 0))
        return columns[std::size_t(column)].header;
    // The first tick column belongs to field 2, which is 平時作業1, and the rest follow in order.
    const int homework = FieldColumn(2 + column - TickColumn(shape, 0));
    return classbook::translate("classbook", "the tick of %1")
        .arg(columns[std::size_t(homework)].header);
}

namespace {

// Folds what a header may vary in: case, full-width forms, blanks and joining marks.
QString Fold(const QString &header)
{
    // Normalising comes first, so that full-width marks become the plain ones dropped below. "Ｓｅａｔ
    // Ｎｏ．" and "seat_no" both end as "seatno".
    QString folded;
    for (const QChar c : header.normalized(QString::NormalizationForm_KC).toCaseFolded()) {
        if (c.isSpace() || c == u'_' || c == u'-' || c == u'.' || c == u'#')
            continue;
        folded += c;
    }
    return folded;
}

// The text is compared as it stands with a folded header, so an entry with a capital, a blank or a
// hyphen would never match.
struct Alias
{
    const char *folded; // already folded
    ColumnRole role;
    int index;
};

// English and short names a school's spreadsheet may use; the Chinese titles match as they are.
constexpr Alias IdentityAliases[] = {
    {"seat", ColumnRole::Seat, 0},        {"seatno", ColumnRole::Seat, 0},
    {"seatnumber", ColumnRole::Seat, 0},  {"座號", ColumnRole::Seat, 0},
    {"id", ColumnRole::Number, 0},        {"studentid", ColumnRole::Number, 0},
    {"number", ColumnRole::Number, 0},    {"studentnumber", ColumnRole::Number, 0},
    {"studentno", ColumnRole::Number, 0}, {"學號", ColumnRole::Number, 0},
    {"name", ColumnRole::Name, 0},        {"studentname", ColumnRole::Name, 0},
    {"姓名", ColumnRole::Name, 0},
};

// The pointer leads into the vector passed in, so that vector must outlive it; ColumnForHeader
// passes a static one.
const Column *Find(const std::vector<Column> &columns, ColumnRole role, int index)
{
    for (const Column &c : columns)
        if (c.role == role && c.index == index)
            return &c;
    return nullptr;
}

// "hw3", "homework3", "assignment3" and the like: the number after an English prefix.
int NumberAfter(const QString &folded, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        const QString p = QString::fromLatin1(prefix);
        if (!folded.startsWith(p) || folded.size() == p.size())
            continue;
        bool ok = false;
        const int n = folded.mid(p.size()).toInt(&ok);
        // toInt would also accept a sign, so "hw+3" is turned away by asking for a digit first.
        // "HW-3" still gives 3, because Fold has already dropped the hyphen.
        if (ok && folded.mid(p.size()).front().isDigit())
            return n;
    }
    // 0 means no number was found; the callers accept numbers from 1 only.
    return 0;
}

} // namespace

// Built once and never changed, so pointers to its columns stay valid and can be compared, which
// PlanImport relies on to notice a column named twice.
const std::vector<Column> &ColumnsOf(SheetKind kind)
{
    static const std::vector<Column> weighted = Build(SheetKind::Weighted);
    static const std::vector<Column> quick = Build(SheetKind::Quick);
    return kind == SheetKind::Weighted ? weighted : quick;
}

const Column &CommentOf()
{
    static const Column comment{ColumnRole::Comment, 0, H("導師評語")};
    return comment;
}

int ResultCount(SheetKind kind)
{
    // Must agree with the number of result columns Build adds.
    return kind == SheetKind::Weighted ? 3 : 1;
}

bool IsStatusHeader(const QString &header)
{
    // StatusHeader is compared unfolded, so it must be a text that Fold leaves as it is.
    const QString folded = Fold(header);
    return folded == QString::fromUtf8(StatusHeader) || folded == u"status";
}

// The sheet's own titles are tried first, then the short names, the exams, the homework, the
// results and last the comment; the first match wins.
const Column *ColumnForHeader(SheetKind kind, const QString &header)
{
    const std::vector<Column> &columns = ColumnsOf(kind);
    const QString folded = Fold(header);
    // A header of blanks or marks alone, such as "#", folds to nothing and names no column.
    if (folded.isEmpty())
        return nullptr;
    for (const Column &c : columns)
        if (Fold(c.header) == folded)
            return &c;
    for (const Alias &a : IdentityAliases)
        if (folded == QString::fromUtf8(a.folded))
            return Find(columns, a.role, a.index);
    const bool weighted = kind == SheetKind::Weighted;
    if (folded == u"midterm" || folded == u"midtermexam")
        return Find(columns, ColumnRole::Field, weighted ? 4 : 1);
    if (folded == u"final" || folded == u"finalexam")
        return Find(columns, ColumnRole::Field, weighted ? 5 : 0);
    // "hw3" is field 2 in the weighted sheet and field 4 in the quick one, where two exams come
    // first. A number beyond the sheet's homework rows matches nothing.
    const int n = NumberAfter(folded, {"homework", "hw", "assignment"});
    if (weighted && n >= 1 && n <= scorvane::HomeworkRows)
        return Find(columns, ColumnRole::Field, n - 1);
    if (!weighted && n >= 1 && n <= quillmark::HomeworkRows)
        return Find(columns, ColumnRole::Field, 1 + n);
    if (weighted && (folded == u"subtotal" || folded == u"homeworksubtotal"))
        return Find(columns, ColumnRole::Result, 0);
    if (weighted && (folded == u"average" || folded == u"homeworkaverage"))
        return Find(columns, ColumnRole::Result, 1);
    if (folded == u"total")
        return Find(columns, ColumnRole::Result, weighted ? 2 : 0);
    // Passes the header as it came, since IsCommentHeader folds it itself.
    if (IsCommentHeader(header))
        return &CommentOf();
    return nullptr;
}

bool IsCommentHeader(const QString &header)
{
    const QString folded = Fold(header);
    return folded == Fold(CommentOf().header) || folded == u"評語" || folded == u"comment" ||
           folded == u"comments" || folded == u"teachercomment";
}

// The order is part of the result: the weights come first, then the level captions, each in the
// design's own order.
std::vector<QString> DesignSettings(SheetKind kind)
{
    std::vector<QString> settings;
    if (kind == SheetKind::Weighted) {
        for (const auto &row : scorvane::design::Rows)
            settings.push_back(H(row.weight));
        for (const auto &level : scorvane::design::LevelTable)
            settings.push_back(H(level.caption));
    } else if (kind == SheetKind::Quick) {
        for (const auto &combo : quillmark::design::Combos)
            settings.push_back(H(combo.accessibleName));
    }
    return settings;
}

QString SheetName(SheetKind kind)
{
    return kind == SheetKind::Weighted ? QStringLiteral("weighted") : QStringLiteral("quick");
}

} // namespace classbook
