// SPDX-License-Identifier: MIT
#include "classbook/schemereport.h"

#include "classbook/aside.h"
#include "classbook/atomicfile.h"
#include "classbook/messages.h"
#include "classbook/report.h"
#include "classbook/schemeclass.h"
#include "classbook/subjects.h"
#include "runtime/controls.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QScopeGuard>
#include <algorithm>

namespace classbook {

namespace {

// The page's captions and faces.
constexpr const char *TitleFace = "微軟正黑體";
constexpr const char *BodyFace = "新細明體";
constexpr const char *Columns[] = {"分類", "項目", "登錄", "計分"};
constexpr const char *SubjectColumns[] = {"科目", "節數", "及格", "學期成績"};
constexpr const char *AverageCaption = "平均";
// Shares of the page width, adding up to 1, for the four cells of a table row. Both caption lists
// have four entries to match, and the row painter takes its share by cell position, so a fifth
// cell would read past the end.
constexpr double ColumnShares[] = {0.28, 0.32, 0.2, 0.2};
constexpr const char *RankCaption = "名次";
constexpr const char *PassCaption = "及格";
constexpr const char *FailCaption = "不及格";

QFont PageFont(const char *face, double points, bool bold)
{
    QFont f(QString::fromUtf8(face));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

// The card of page n belongs to student order[n]. order is in seat order, while the results and
// file.students() are both in the class's order, so everything about a student is looked up by
// that index and never by the page number.
bool PaintSchemeReportCards(QPagedPaintDevice *device, const ClassStore &file, SubjectId subject,
                            QString *error, const StreamControl &control)
{
    const bool whole = subject == AllSubjects;
    // Null in whole-class mode, where the uses of shown are skipped. Otherwise it is dereferenced
    // without a check, so the subject must be one the file has.
    const Subject *shown = whole ? nullptr : file.subject(subject);
    // The whole class's results (its ranks need every student) are worked out aside while the
    // window stays painted, before the device is begun: 取消 meanwhile, heard when they are
    // done, gives the printer nothing.
    SubjectsResults all;
    SchemeResults results;
    std::vector<size_t> order;
    // Counted before order exists because WorkAside needs the total at once. It leaves out the
    // same students as the erase below, so it equals the number of pages.
    const size_t cards = size_t(std::count_if(file.students().begin(), file.students().end(),
                                              [](const Student &s) { return !s.transferred; }));
    WorkAside(control, 0, cards, [&] {
        if (whole)
            all = ComputeSubjects(file);
        else
            results = ComputeSchemeClass(file, subject);
        // A student 轉出 gets no card.
        order = SeatOrder(file);
        // Erasing keeps the seat order and leaves indices into the full list: {2, 0, 1} with
        // student 0 transferred becomes {2, 1}, and the first card is still students()[2].
        std::erase_if(order, [&](size_t i) { return file.students()[i].transferred; });
    });
    // Freed aside too, wherever the painting ends: a large class's results take a while.
    size_t painted = 0;
    // Runs on each way out from here, with painted captured by reference so it reports how far the
    // cards got. It is declared after the results and before the painter, so on leaving, the
    // painter goes first, then this guard, and the emptied results last.
    const auto release = qScopeGuard([&] {
        WorkAside(control, painted, cards, [&] {
            all = {};
            results = {};
        });
    });
    if (control.cancel && control.cancel->load()) {
        *error = Cancelled();
        return false;
    }
    QPainter p;
    if (!p.begin(device)) {
        *error = classbook::translate("classbook",
                                      "the report cards cannot be painted on this printer or file");
        return false;
    }
    const scheme::Compiled &compiled = results.compiled;
    const int width = device->width();
    const int height = device->height();
    // Device units in a typographic point, at 72 points to the inch. pt() cuts to whole units: at
    // 600 dpi a point is 8.33 units and pt(8) is 66.
    const double point = device->logicalDpiY() / 72.0;
    const auto pt = [point](double points) { return int(points * point); };
    const QString title = ClassTitle(file.info()) + QStringLiteral(" 成績單");
    const QString school = runtime::OneLineText(file.school().school);
    for (size_t page = 0; page < order.size(); ++page) {
        if (control.cancel && control.cancel->load()) {
            *error = Cancelled();
            return false;
        }
        // The pages finished before this one, so it starts at 0 and the full count is set only
        // after the loop.
        painted = page;
        if (control.progress)
            control.progress(page, order.size());
        // A successful begin already gives the first page, so a new one is asked for from the
        // second on. page is also the number of pages done: a failure at index 3 is reported as
        // after page 3.
        if (page > 0 && !device->newPage()) {
            *error = classbook::translate("classbook",
                                          "the printer or file took no further page after page %1")
                         .arg(page);
            return false;
        }
        const size_t i = order[page];
        const Student &s = file.students()[i];
        // An empty result for r to refer to in whole-class mode, where results.students is empty
        // and indexing it would be out of range. r is read only in the single-subject parts below.
        static const scheme::StudentResult none;
        const scheme::StudentResult &r = whole ? none : results.students[i];
        p.setPen(Qt::black);
        int y = 0;
        p.setFont(PageFont(TitleFace, 18, true));
        // The height of the painter's current font, so it is read again after a change of font
        // size. y is the top of the next thing to draw and moves down by this height plus a gap.
        int line = p.fontMetrics().height();
        // The school's name heads the card where the class has one, as on a sheet's card.
        if (!school.isEmpty()) {
            p.drawText(QRect(0, y, width, line), Qt::AlignHCenter, school);
            y += line + pt(2);
        }
        p.drawText(QRect(0, y, width, line), Qt::AlignHCenter, title);
        y += line + pt(4);
        p.setFont(PageFont(BodyFace, 11, false));
        line = p.fontMetrics().height();
        p.drawText(QRect(0, y, width, line), Qt::AlignHCenter,
                   whole ? classbook::translate("classbook", "Every subject, the average %1")
                               .arg(AverageRule(all))
                         : shown->name + QStringLiteral("　") + shown->scheme.name);
        y += line + pt(8);
        p.setFont(PageFont(BodyFace, 12, false));
        line = p.fontMetrics().height();
        // Number and name go in through one two-argument call, which fills both places in a single
        // pass. A student number that itself contains "%3" is therefore printed as it is and not
        // replaced by the name.
        p.drawText(QRect(0, y, width, line), Qt::AlignLeft,
                   QStringLiteral("座號 %1　學號 %2　姓名 %3").arg(s.seat).arg(s.number, s.name));
        y += line + pt(8);

        // The table: a row per item, then per category, then the semester.
        const int rowHeight = line + pt(4);
        // Draws one row at y and moves y below it. Each width is cut to whole units and x advances
        // by that same width, so neighbouring cells share an edge: a width of 1001 gives 280, 320,
        // 200 and 200, one unit short of the page. The first two cells are aligned left, the rest
        // right.
        const auto row = [&](const QStringList &cells, bool bold) {
            QFont f = PageFont(BodyFace, 12, bold);
            p.setFont(f);
            int x = 0;
            for (int c = 0; c < cells.size(); ++c) {
                const int w = int(width * ColumnShares[c]);
                p.drawRect(x, y, w, rowHeight);
                p.drawText(QRect(x + pt(3), y, w - pt(6), rowHeight),
                           Qt::AlignVCenter | (c >= 2 ? Qt::AlignRight : Qt::AlignLeft), cells[c]);
                x += w;
            }
            y += rowHeight;
        };
        QStringList head;
        for (const char *c : whole ? SubjectColumns : Columns)
            head << QString::fromUtf8(c);
        row(head, true);
        if (whole) {
            // all.subjects and all.each run in parallel by k, and the students inside each are in
            // the class's order. The verdict uses that subject's own pass line, and a score equal
            // to it passes. Without a semester score the verdict stays blank instead of counting
            // as a fail.
            for (size_t k = 0; k < all.subjects.size(); ++k) {
                const Subject &each = *file.subject(all.subjects[k]);
                const scheme::Compiled &c = all.each[k].compiled;
                const std::optional<scheme::Decimal> &semester = all.each[k].students[i].semester();
                row({each.name, each.periods,
                     semester
                         ? QString::fromUtf8(*semester >= c.passLine ? PassCaption : FailCaption)
                         : QString(),
                     ResultText(c, 0, semester)},
                    false);
            }
            row({QString::fromUtf8(AverageCaption), QString(), QString(),
                 AverageText(all.averages[i])},
                true);
            if (all.publishRank && all.ranks[i])
                row({QString::fromUtf8(RankCaption), QString(), QString(),
                     QString::number(all.ranks[i])},
                    true);
        }
        // Empty for the whole-class card, which has no single compiled scheme to go through.
        for (int node : whole ? std::vector<int>() : compiled.items) {
            const scheme::FlatNode &flat = compiled.nodes[size_t(node)];
            const std::map<QString, QString> &marks = MarksIn(s, subject);
            const auto it = marks.find(flat.node->id);
            // The mark as the teacher typed it, empty where there is none. A make-up text that
            // already contains 補 gets no second label: "52" and "補75" give "52 補75", while no
            // first mark and "75" give "補考 75".
            QString typed = it == marks.end() ? QString() : it->second;
            // A make-up column's text follows the first score: "52 補考 75".
            if (const auto makeUp = marks.find(scheme::MakeUpKey(flat.node->id));
                flat.node->makeUpColumn && makeUp != marks.end() && !makeUp->second.isEmpty())
                typed += (typed.isEmpty() ? QString() : QStringLiteral(" ")) +
                         (makeUp->second.contains(u'補') ? QString() : QStringLiteral("補考 ")) +
                         makeUp->second;
            const scheme::NodeResult &n = r.nodes[size_t(node)];
            // Node 0 is the semester itself, so an item directly under it has parent 0 and an
            // empty category cell. Deeper items show only their nearest category. A dropped item
            // keeps its typed mark, but its score cell says so instead of giving a value.
            row({flat.parent > 0 ? compiled.nodes[size_t(flat.parent)].node->name : QString(),
                 flat.node->name, typed,
                 n.dropped ? classbook::translate("classbook", "(dropped)")
                           : ResultText(compiled, node, n.value)},
                false);
        }
        // Starts at 1 because node 0 gets its own row, with the verdict, after the categories.
        for (size_t node = 1; !whole && node < compiled.nodes.size(); ++node)
            if (compiled.nodes[node].node->category)
                row({compiled.nodes[node].node->name, QString(), QString(),
                     ResultText(compiled, int(node), r.nodes[node].value)},
                    true);
        if (!whole) {
            const std::optional<scheme::Decimal> &semester = r.semester();
            QString verdict;
            if (semester)
                verdict =
                    QString::fromUtf8(*semester >= compiled.passLine ? PassCaption : FailCaption);
            row({compiled.nodes[0].node->name, verdict, QString(),
                 ResultText(compiled, 0, semester)},
                true);
            if (shown->scheme.publishRank && results.ranks[i])
                row({QString::fromUtf8(RankCaption), QString(), QString(),
                     QString::number(results.ranks[i])},
                    true);
        }

        p.setFont(PageFont(BodyFace, 9, false));
        // Measured before the comment is painted, so that the comment's box can end above the page
        // number.
        const int footer = p.fontMetrics().height();
        // The 導師評語 below the table, as on a sheet's card, in the room left above the
        // footer.
        y += pt(12);
        // The remaining height is held at zero when the table reaches into the footer: height
        // 1000, footer 50, gap 20 and y 960 would give -30.
        PaintCardComment(p, device, QRectF(0, y, width, std::max(0, height - footer - pt(8) - y)),
                         s.comment);
        // Set again because PaintCardComment has used the same painter, and the footer must have
        // the face its height was measured with.
        p.setFont(PageFont(BodyFace, 9, false));
        p.drawText(QRect(0, height - footer, width, footer), Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("第 %1 頁，共 %2 頁").arg(page + 1).arg(order.size()));
    }
    painted = order.size();
    // Ended explicitly because the destructor would also end the painting but could not report
    // that the device failed to finish.
    if (!p.end()) {
        *error = classbook::translate("classbook", "the report cards could not be finished");
        return false;
    }
    return true;
}

bool WriteSchemeReportCardsPdf(const QString &path, const ClassStore &file, SubjectId subject,
                               QString *error, const StreamControl &control)
{
    // True for an empty class as well as for one whose students are all transferred, so both stop
    // here before an output file is opened.
    if (std::all_of(file.students().begin(), file.students().end(),
                    [](const Student &s) { return s.transferred; })) {
        *error = Where(path) +
                 classbook::translate(
                     "classbook", "the class has no students, so there is no report card to write");
        return false;
    }
    AtomicFile out(path);
    if (!out.open()) {
        *error = Where(path) + out.errorString();
        return false;
    }
    {
        // The writer lives in its own block so that it is gone, with all its output handed to the
        // device, before commit() below. A failure inside returns without committing.
        QPdfWriter pdf(out.device());
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        // Layout and resolution are set before painting because the painter takes its width,
        // height and point size from them.
        pdf.setResolution(600);
        pdf.setTitle(ClassTitle(file.info()) + QStringLiteral(" 成績單"));
        pdf.setCreator(QStringLiteral("tallyfen"));
        if (!PaintSchemeReportCards(&pdf, file, subject, error, control)) {
            // A cancellation is passed on without the path in front, so that a caller can still
            // recognise it by comparing with Cancelled().
            if (*error != Cancelled())
                *error = Where(path) + *error;
            return false;
        }
    }
    if (!out.commit()) {
        *error = Where(path) + out.errorString();
        return false;
    }
    return true;
}

} // namespace classbook
