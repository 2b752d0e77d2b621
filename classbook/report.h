// SPDX-License-Identifier: MIT
#pragma once

// Report cards (成績通知單) to hand to parents: one A4 portrait page per student, or two A5
// pages side by side on one A4 landscape sheet with the cut line marked. A page is laid out
// as a document: the school and the class as the heading, the student's seat, number and
// name, a table of the items grouped by category with each score and result, the semester
// score against the pass mark, the teacher's comment, the teacher's name and the date, and
// signature lines for the teacher and a parent. Every text is real text in the CJK faces,
// embedded; a text too long for its box is set smaller, then wrapped, and never leaves it.
//
// The table is a list of rows (group, item, score, weight, result), made here for the two
// sheets from their inputs and results; anything else that grades a class fills the same
// rows. The pages' contents are made on every core a run of students at a time, each run
// painted in order on one painter as soon as it is made.
//
// The picture of the sheet window, as it shows the student, remains as a layout of its own.
// One paginating painter serves the printer, the preview and PDF.

#include "classbook/classdata.h"
#include "classbook/xlsxstream.h"

#include <QDate>
#include <QString>
#include <map>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QRectF;

namespace classbook {

enum class CardLayout {
    Page,   // one A4 portrait page a student
    Pair,   // two A5 pages a sheet of A4 landscape, a dashed cut line between them
    Window, // the sheet window as it shows the student, one A4 page each
};

struct ReportOptions
{
    CardLayout layout = CardLayout::Page;
    SchoolDetails school;
    QDate date; // the date printed; today when null
    // Each item's class mean, printed beside the student's score; none when empty.
    std::map<QString, QString> means;
    // Told of the cards painted so far; a cancel stops the painting at the next page, failing
    // with Cancelled().
    StreamControl control = {};
};

// One row of a report card's table.
struct ReportRow
{
    QString group;            // 類別; consecutive rows of one group share its cell
    QString item;             // 項目
    QString score;            // the score as typed, or a mark (缺, 免, 補)
    QString weight;           // "10%", empty where the item has none of its own
    QString result;           // what the row adds to the semester score, or a group's result
    bool summary = false;     // a group's result row, set in bold
    QString mean = QString(); // the item's class mean, when the card shows it
};

// What one student's page shows.
struct ReportCard
{
    int seat = 0;
    QString number;
    QString name;
    QString comment;
    std::vector<ReportRow> rows;
    QString semester; // the semester score as the sheet shows it, without the sign slot
    // Whether it reaches the pass mark; unknown for a score that holds no number.
    enum class Verdict { Passed, Failed, Unknown } verdict = Verdict::Unknown;
};

// The report card of a student of one of the two sheets: its inputs and the sheet's own
// results, worked out by the sheet's recomputation.
ReportCard CardOf(SheetKind kind, const std::vector<QString> &settings, const Student &student);

// The comment box of a card (導師評語 over the comment, wrapped and set smaller to fit), as
// a sheet's card has it, in room on the painter's device: the card's width across the room
// where the room is tall enough, else smaller. Returns the height it takes there.
double PaintCardComment(QPainter &painter, QPaintDevice *device, const QRectF &room,
                        const QString &comment);

// The class mean of each item (by its caption) over the scores that hold a number, as
// "78.35": for ReportOptions::means.
std::map<QString, QString> ClassMeans(SheetKind kind, const std::vector<QString> &settings,
                                      const std::vector<Student> &students);

// Paints the report cards on the device (a QPrinter, a QPdfWriter) in the order given: one
// page a student, or two a sheet for CardLayout::Pair (the device should then be landscape).
// Needs a GUI application (offscreen will do). False with the reason if the device cannot be
// painted on.
bool PaintReportCards(QPagedPaintDevice *device, const ClassInfo &info,
                      const std::vector<QString> &settings, const std::vector<Student> &students,
                      const ReportOptions &options, QString *error);
bool PaintReportCards(QPagedPaintDevice *device, const ClassInfo &info,
                      const std::vector<QString> &settings, const std::vector<Student> &students,
                      QString *error);

// Writes the report cards as an A4 PDF file, whole or not at all.
bool WriteReportCardsPdf(const QString &path, const ClassInfo &info,
                         const std::vector<QString> &settings, const std::vector<Student> &students,
                         const ReportOptions &options, QString *error);
bool WriteReportCardsPdf(const QString &path, const ClassInfo &info,
                         const std::vector<QString> &settings, const std::vector<Student> &students,
                         QString *error);

// The class overview (成績一覽表): the whole class on A4 landscape pages, a row a student in
// the order given, with every input and result and the rank by the total; the header row on
// every page; the class's statistics after the last row; the class and the page number in
// each page's footer. control hears of the students painted; a cancel stops at the next page,
// failing with Cancelled().
bool PaintOverview(QPagedPaintDevice *device, const ClassInfo &info, const SchoolDetails &school,
                   const std::vector<QString> &settings, const std::vector<Student> &students,
                   QString *error, const StreamControl &control = {});
bool WriteOverviewPdf(const QString &path, const ClassInfo &info, const SchoolDetails &school,
                      const std::vector<QString> &settings, const std::vector<Student> &students,
                      QString *error, const StreamControl &control = {});

// Each total's rank, 1 the highest: equal totals share a rank and the next rank skips
// (1, 2, 2, 4); a total that holds no number has none (0).
std::vector<int> RanksOf(const std::vector<QString> &totals);

// "115 學年度上學期 301 班": the parts the class has, no separator for a part it lacks.
QString ClassTitle(const ClassInfo &info);

// A term as it reads: 上, 1 (or 一) "上學期"; 下, 2 "下學期"; another number "第 3 學期"; a
// text ending in 學期 as it is; any other text with 學期 after it; empty for none.
QString TermText(const QString &term);

// "中華民國 115 年 1 月 20 日" or "2026 年 1 月 20 日".
QString DateText(const QDate &date, DateStyle style);

} // namespace classbook
