// SPDX-License-Identifier: MIT
#include "classbook/report.h"

#include "classbook/aside.h"
#include "classbook/atomicfile.h"
#include "classbook/exporttable.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/parallel.h"
#include "classbook/pdfjoin.h"
#include "classbook/results.h"
#include "classbook/sheetwindows.h"
#include "classbook/stats.h"
#include "quillmark/design.h"
#include "quillmark/form1.h"
#include "scorvane/form1.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#define POINTERHOLDER_TRANSITION 4 // std::shared_ptr throughout, no PointerHolder
#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace classbook {

namespace {

// The faces of the sheets: the title in the sans face, the rest in the Ming face.
QFont PageFont(const char *face, double points, bool bold)
{
    QFont f(QString::fromUtf8(face));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The document's design, in points on an A4 portrait page. A card on half an A4 landscape
// sheet is the same page at 1/√2, which is A5.
namespace card {
constexpr double PageWidth = 595.28;
constexpr double PageHeight = 841.89;
constexpr double Margin = 42.52; // 15 mm
constexpr double Width = PageWidth - 2 * Margin;

// Faces, each a list: a character the first lacks is taken from the next that has it (the
// HK cut of the Ming face holds the school characters of the Private Use Area). The heading
// is in the Ming face too: the sans face draws 立 and the radical ⽴ with one glyph, and a PDF
// reader would then copy the radical.
const QStringList MingFaces = {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing HK"),
                               QStringLiteral("Noto Serif CJK TC"),
                               QStringLiteral("Noto Sans CJK TC")};

struct Box
{
    double y, height, points;
};
constexpr Box School{0, 30, 20};
constexpr Box Title{30, 26, 15};
constexpr Box Identity{70, 28, 12};
constexpr double TableTop = 112;
constexpr double TableRowMost = 22; // a row's height, smaller when a table has many rows
constexpr double TablePoints = 12;
constexpr Box Semester{423, 28, 13};
constexpr Box Comment{465, 200, 12}; // with its caption row
constexpr double CommentCaption = 22;
constexpr double CommentLeast = 6.5; // the smallest size a long comment is set in
constexpr Box Dated{681, 22, 12};
constexpr Box Signatures{729, 28, 12};
constexpr double LeastScale = 0.6; // a one-line text is set down to this size, then wrapped

struct TableColumn
{
    const char *caption;
    double width;
};
// 類別, 項目, 分數, 比重, 成績; a column no row fills is left out and the rest widen.
constexpr TableColumn TableColumns[] = {{"類別", 80},     {"項目", 150}, {"分數", 80},
                                        {"全班平均", 80}, {"比重", 80},  {"成績", 120}};
constexpr double Rule = 0.6;    // line width of the table and boxes
constexpr double CutRule = 0.5; // the dashed cut line
const QColor Shade(0xEE, 0xEE, 0xEE);
} // namespace card

// A text on one line: a line break is a blank.
QString OneLine(QString text)
{
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// The faces at each size a run of pages uses, each made once for the run and for its device:
// a font made for another resolution (the screen's) is copied and looked up in the font
// database again on every measure and every draw. (Qt still takes the font database's one
// lock for each run of text it shapes, so the threads writing the parts of a long run wait on
// each other there.)
class FontCache
{
public:
    explicit FontCache(const QPaintDevice *device) : m_device(device) {}

    const QFont &Get(const QStringList &faces, double devicePoints, bool bold)
    {
        const auto key = std::make_tuple(faces.front(), qRound(devicePoints * 100), bold);
        auto it = m_fonts.find(key);
        if (it == m_fonts.end()) {
            QFont f;
            f.setFamilies(faces);
            f.setPointSizeF(devicePoints);
            f.setBold(bold);
            f.setStyleStrategy(QFont::PreferOutline);
            it = m_fonts.emplace(key, QFont(f, m_device)).first;
        }
        return it->second;
    }

private:
    const QPaintDevice *m_device;
    std::map<std::tuple<QString, int, bool>, QFont> m_fonts;
};

// Sets texts, boxes and lines on a page laid out in points, placed at an origin on the
// device at a number of device pixels a point.
class Typesetter
{
public:
    Typesetter(QPainter &painter, QPaintDevice *device, FontCache &fonts, QPointF origin,
               double unit)
        : m_painter(painter), m_device(device), m_fonts(fonts), m_origin(origin), m_unit(unit),
          m_fontScale(unit * 72.0 / device->logicalDpiY())
    {
    }

protected:
    // A rectangle given in points on the card, on the device.
    QRectF R(double x, double y, double w, double h) const
    {
        return {m_origin.x() + x * m_unit, m_origin.y() + y * m_unit, w * m_unit, h * m_unit};
    }
    QFont Ming(double points, bool bold = false) const
    {
        return m_fonts.Get(card::MingFaces, points * m_fontScale, bold);
    }
    QFont Sized(const QFont &font, double devicePoints) const
    {
        return m_fonts.Get(font.families(), devicePoints, font.bold());
    }

    void Line(double x1, double y1, double x2, double y2, double width,
              Qt::PenStyle style = Qt::SolidLine)
    {
        m_painter.setPen(QPen(Qt::black, width * m_unit, style, Qt::FlatCap));
        m_painter.drawLine(QPointF(m_origin.x() + x1 * m_unit, m_origin.y() + y1 * m_unit),
                           QPointF(m_origin.x() + x2 * m_unit, m_origin.y() + y2 * m_unit));
    }
    void Frame(const QRectF &box, bool shaded = false)
    {
        m_painter.setPen(QPen(Qt::black, card::Rule * m_unit));
        m_painter.setBrush(shaded ? QBrush(card::Shade) : QBrush(Qt::NoBrush));
        m_painter.drawRect(box);
        m_painter.setBrush(Qt::NoBrush);
    }

    // A text in a box: on one line at its size if it fits, else smaller down to LeastScale,
    // else wrapped (at word boundaries or anywhere, as Chinese wraps) at the size where it
    // fits, down to `least` points; whatever is left over is clipped, never drawn outside.
    void Fit(const QRectF &box, const QString &text, QFont font, int align, double least = 0)
    {
        if (text.isEmpty())
            return;
        const double base = font.pointSizeF();
        const int sizes = 9;
        for (int i = 0; i < sizes; ++i) {
            font = Sized(font, base * (1.0 - (1.0 - card::LeastScale) * i / (sizes - 1)));
            const QFontMetricsF m(font, m_device);
            if (m.horizontalAdvance(text) <= box.width() && m.height() <= box.height() * 1.05) {
                m_painter.setPen(Qt::black);
                m_painter.setFont(font);
                m_painter.drawText(box, align | Qt::TextSingleLine, text);
                return;
            }
        }
        Wrap(box, text, base, least > 0 ? least * m_fontScale : base * card::LeastScale * 0.75,
             font, align);
    }

    // A text wrapped into a box, at the largest size from `points` down to `least` (both in
    // the device's points) at which every line fits; lines beyond the box are clipped.
    void Wrap(const QRectF &box, QString text, double points, double least, QFont font, int align)
    {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\n', QChar::LineSeparator);
        QTextOption option(Qt::Alignment(align & Qt::AlignHorizontal_Mask));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (double size = points;; size = std::max(least, size * 0.92)) {
            font = Sized(font, size);
            QTextLayout layout(text, font, m_device);
            layout.setTextOption(option);
            layout.beginLayout();
            double height = 0;
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(box.width());
                line.setPosition(QPointF(0, height));
                height += line.height();
            }
            layout.endLayout();
            if (height <= box.height() || size <= least) {
                double y = box.top();
                if (align & Qt::AlignVCenter)
                    y += std::max(0.0, (box.height() - height) / 2);
                m_painter.save();
                m_painter.setClipRect(box, Qt::IntersectClip);
                m_painter.setPen(Qt::black);
                layout.draw(&m_painter, QPointF(box.left(), y));
                m_painter.restore();
                return;
            }
        }
    }

    QPainter &m_painter;
    QPaintDevice *m_device;
    FontCache &m_fonts;
    QPointF m_origin; // the card's content box, past the margins
    double m_unit;    // device pixels a point
    double m_fontScale;
};

// Paints one card into a frame: the A4 page, its contents past the margins.
class CardPainter : public Typesetter
{
public:
    using Typesetter::Typesetter;

    void Paint(const ReportCard &c, const ClassInfo &info, const SchoolDetails &school,
               const QString &date)
    {
        using namespace card;
        QPainter &p = m_painter;
        p.save();
        p.setClipRect(R(-Margin, -Margin, PageWidth, PageHeight));
        p.setPen(Qt::black);

        double top = 0;
        if (!school.school.isEmpty()) {
            Fit(R(0, School.y, Width, School.height), OneLine(school.school),
                Ming(School.points, true), Qt::AlignCenter);
        } else {
            top = School.height / 2; // the heading closes up a little
        }
        const QString title = ClassTitle(info);
        Fit(R(0, Title.y - top, Width, Title.height),
            (title.isEmpty() ? QString() : title + QStringLiteral("　")) +
                QStringLiteral("成績通知單"),
            Ming(Title.points, true), Qt::AlignCenter);

        PaintIdentity(c);
        PaintTable(c.rows);
        PaintSemester(c);
        PaintComment(c.comment);

        const double half = Width / 2;
        const QString teacher = OneLine(school.teacher);
        Fit(R(0, Dated.y, half - 10, Dated.height),
            QStringLiteral("導師：") +
                (teacher.isEmpty() ? QStringLiteral("＿＿＿＿＿＿") : teacher),
            Ming(Dated.points), Qt::AlignLeft | Qt::AlignVCenter);
        Fit(R(half, Dated.y, half, Dated.height), QStringLiteral("日期：") + date,
            Ming(Dated.points), Qt::AlignRight | Qt::AlignVCenter);

        for (int i = 0; i < 2; ++i) {
            const double x = i * half;
            const QString caption =
                i == 0 ? QStringLiteral("導師簽章") : QStringLiteral("家長簽章");
            const QRectF label = R(x, Signatures.y, 70, Signatures.height);
            Fit(label, caption, Ming(Signatures.points), Qt::AlignLeft | Qt::AlignBottom);
            Line(x + 72, Signatures.y + Signatures.height - 2, x + half - 16,
                 Signatures.y + Signatures.height - 2, Rule);
        }
        p.restore();
    }

private:
    void PaintIdentity(const ReportCard &c)
    {
        using namespace card;
        struct Cell
        {
            const char *label;
            double labelWidth, valueWidth;
            QString value;
        };
        const Cell cells[] = {
            {"座號", 50, 50, c.seat > 0 ? QString::number(c.seat) : QString()},
            {"學號", 50, 110, OneLine(c.number)},
            {"姓名", 50, Width - 310, OneLine(c.name)},
        };
        double x = 0;
        const double pad = 4;
        for (const Cell &cell : cells) {
            const QRectF label = R(x, Identity.y, cell.labelWidth, Identity.height);
            const QRectF value =
                R(x + cell.labelWidth, Identity.y, cell.valueWidth, Identity.height);
            Frame(label, true);
            Frame(value);
            Fit(label, QString::fromUtf8(cell.label), Ming(Identity.points, true), Qt::AlignCenter);
            Fit(R(x + cell.labelWidth + pad, Identity.y + 1, cell.valueWidth - 2 * pad,
                  Identity.height - 2),
                cell.value, Ming(Identity.points), Qt::AlignLeft | Qt::AlignVCenter);
            x += cell.labelWidth + cell.valueWidth;
        }
    }

    void PaintTable(const std::vector<ReportRow> &rows)
    {
        using namespace card;
        // The columns some row fills; the first two always.
        constexpr int Columns = int(std::size(TableColumns));
        bool used[Columns] = {true, true, false, false, false, false};
        for (const ReportRow &r : rows) {
            used[2] = used[2] || !r.score.isEmpty();
            used[3] = used[3] || !r.mean.isEmpty();
            used[4] = used[4] || !r.weight.isEmpty();
            used[5] = used[5] || !r.result.isEmpty();
        }
        double total = 0;
        for (int i = 0; i < Columns; ++i)
            total += used[i] ? TableColumns[i].width : 0;
        double widths[Columns];
        for (int i = 0; i < Columns; ++i)
            widths[i] = used[i] ? TableColumns[i].width * Width / total : 0;

        const double room = Semester.y - 8 - TableTop;
        const double rowHeight = std::min(TableRowMost, room / double(rows.size() + 1));
        const double points = std::min(TablePoints, rowHeight * 0.55);
        const double pad = 4;
        const auto cellText = [&](const ReportRow &r, int column) -> const QString & {
            switch (column) {
            case 1:
                return r.item;
            case 2:
                return r.score;
            case 3:
                return r.mean;
            case 4:
                return r.weight;
            case 5:
                break;
            }
            return r.result;
        };

        double x = 0;
        for (int i = 0; i < Columns; ++i) {
            if (!used[i])
                continue;
            const QRectF head = R(x, TableTop, widths[i], rowHeight);
            Frame(head, true);
            Fit(head, QString::fromUtf8(TableColumns[i].caption), Ming(points, true),
                Qt::AlignCenter);
            x += widths[i];
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            const double y = TableTop + rowHeight * double(r + 1);
            x = widths[0];
            for (int i = 1; i < Columns; ++i) {
                if (!used[i])
                    continue;
                const QRectF cell = R(x, y, widths[i], rowHeight);
                Frame(cell, rows[r].summary);
                const int align = i == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
                Fit(R(x + pad, y, widths[i] - 2 * pad, rowHeight), OneLine(cellText(rows[r], i)),
                    Ming(points, rows[r].summary), align);
                x += widths[i];
            }
        }
        // The group cells, each over its run of rows.
        for (size_t r = 0; r < rows.size();) {
            size_t end = r + 1;
            while (end < rows.size() && rows[end].group == rows[r].group)
                ++end;
            const double y = TableTop + rowHeight * double(r + 1);
            const QRectF cell = R(0, y, widths[0], rowHeight * double(end - r));
            Frame(cell);
            Fit(R(pad, y, widths[0] - 2 * pad, rowHeight * double(end - r)), OneLine(rows[r].group),
                Ming(points, true), Qt::AlignCenter);
            r = end;
        }
    }

    void PaintSemester(const ReportCard &c)
    {
        using namespace card;
        QString verdict;
        switch (c.verdict) {
        case ReportCard::Verdict::Passed:
            verdict = QStringLiteral("　及格");
            break;
        case ReportCard::Verdict::Failed:
            verdict = QStringLiteral("　不及格");
            break;
        case ReportCard::Verdict::Unknown:
            break;
        }
        const QRectF box = R(0, Semester.y, Width, Semester.height);
        Frame(box);
        Fit(R(8, Semester.y, Width * 0.6 - 8, Semester.height),
            QStringLiteral("學期成績：") + OneLine(c.semester) + verdict,
            Ming(Semester.points, true), Qt::AlignLeft | Qt::AlignVCenter);
        Fit(R(Width * 0.6, Semester.y, Width * 0.4 - 8, Semester.height),
            QStringLiteral("及格標準：%1 分").arg(PassMark), Ming(Semester.points - 1),
            Qt::AlignRight | Qt::AlignVCenter);
    }

public:
    void PaintComment(const QString &comment)
    {
        using namespace card;
        const QRectF caption = R(0, Comment.y, Width, CommentCaption);
        Frame(caption, true);
        Fit(R(8, Comment.y, Width - 16, CommentCaption), QStringLiteral("導師評語"),
            Ming(Comment.points, true), Qt::AlignLeft | Qt::AlignVCenter);
        Frame(R(0, Comment.y + CommentCaption, Width, Comment.height - CommentCaption));
        if (!comment.trimmed().isEmpty())
            Wrap(R(10, Comment.y + CommentCaption + 8, Width - 20,
                   Comment.height - CommentCaption - 16),
                 comment.trimmed(), Comment.points * m_fontScale, CommentLeast * m_fontScale,
                 Ming(Comment.points), Qt::AlignLeft | Qt::AlignTop);
    }
};

// The overview's design, in points on an A4 landscape page.
namespace overview {
constexpr double PageWidth = 841.89;
constexpr double PageHeight = 595.28;
constexpr double Margin = 28.35; // 10 mm
constexpr double Width = PageWidth - 2 * Margin;
constexpr double Height = PageHeight - 2 * Margin;
constexpr double TitleHeight = 22;
constexpr double TitlePoints = 13;
constexpr double TableTop = 28;
constexpr double HeaderHeight = 26; // a caption may take two lines
constexpr double RowHeight = 15.5;
constexpr double Points = 8.5;
constexpr double FooterHeight = 14;
constexpr double FooterPoints = 8;
constexpr double TableBottom = Height - FooterHeight - 6;
constexpr double StatsHeight = 2 * 16 + 8; // its caption row, its figures, the gap above
// Widths of the identity columns; the inputs, results and rank share what is left.
constexpr double SeatWidth = 30, NumberWidth = 58, NameWidth = 72;
} // namespace overview

class OverviewPainter : public Typesetter
{
public:
    using Typesetter::Typesetter;

    // One page: the title, the header row, the rows from..to of the table, the statistics
    // if given, the footer.
    void Paint(const QString &title, const QString &footer, const Table &table, size_t from,
               size_t to, const ClassStatsTexts *stats)
    {
        using namespace overview;
        Fit(R(0, 0, Width, TitleHeight), title, Ming(TitlePoints, true), Qt::AlignCenter);
        const std::vector<double> widths = Widths(table.rows[0].size());
        Row(table.rows[0], TableTop, HeaderHeight, widths, true);
        double y = TableTop + HeaderHeight;
        for (size_t r = from; r < to; ++r, y += RowHeight)
            Row(table.rows[r], y, RowHeight, widths, false);
        if (stats) {
            y += 8;
            const std::pair<const char *, QString> figures[] = {
                {"人數", stats->count},          {"平均", stats->mean},
                {"中位數", stats->median},       {"標準差", stats->stdDev},
                {"最高", stats->highest},        {"最低", stats->lowest},
                {"不及格人數", stats->belowPass}};
            const double w = Width / double(std::size(figures));
            for (size_t i = 0; i < std::size(figures); ++i) {
                const QRectF head = R(w * double(i), y, w, 16);
                const QRectF value = R(w * double(i), y + 16, w, 16);
                Frame(head, true);
                Frame(value);
                Fit(head, QString::fromUtf8(figures[i].first), Ming(Points + 0.5, true),
                    Qt::AlignCenter);
                Fit(value, figures[i].second, Ming(Points + 0.5), Qt::AlignCenter);
            }
        }
        Fit(R(0, Height - FooterHeight, Width / 2, FooterHeight), footer, Ming(FooterPoints),
            Qt::AlignLeft | Qt::AlignVCenter);
    }

    void PageNumber(int page, int pages)
    {
        using namespace overview;
        Fit(R(Width / 2, Height - FooterHeight, Width / 2, FooterHeight),
            QStringLiteral("第 %1 頁，共 %2 頁").arg(page).arg(pages), Ming(FooterPoints),
            Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    static std::vector<double> Widths(size_t columns)
    {
        using namespace overview;
        std::vector<double> widths = {SeatWidth, NumberWidth, NameWidth};
        const double rest = (Width - SeatWidth - NumberWidth - NameWidth) / double(columns - 3);
        widths.resize(columns, rest);
        return widths;
    }

    void Row(const classbook::Row &row, double y, double height, const std::vector<double> &widths,
             bool header)
    {
        double x = 0;
        for (size_t c = 0; c < widths.size(); ++c) {
            const QRectF cell = R(x, y, widths[c], height);
            Frame(cell, header);
            const QString text = c < row.size() ? OneLine(row[c].text) : QString();
            const int align =
                header ? Qt::AlignCenter
                       : (c == 1 || c == 2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
            Fit(R(x + 2, y, widths[c] - 4, height), text, Ming(overview::Points, header), align);
            x += widths[c];
        }
    }
};

QString Percent(const QString &weight)
{
    const QString w = weight.trimmed();
    if (w.isEmpty() || w.endsWith(u'%') || w.endsWith(u'％'))
        return w;
    return w + u'%';
}

class WindowPage
{
public:
    WindowPage(QPainter &painter, QPagedPaintDevice *device)
        : m_painter(painter), m_width(device->width()), m_height(device->height()),
          m_point(device->logicalDpiY() / 72.0), m_dpi(device->logicalDpiX())
    {
    }

    // Paints one student's page; the window already shows the student.
    void Paint(const ClassInfo &info, const Student &s, QWidget &window,
               const std::vector<QString> &results, int page, int pages)
    {
        QPainter &p = m_painter;
        p.setPen(Qt::black);
        int y = 0;

        p.setFont(PageFont("微軟正黑體", 18, true));
        const QString title = ClassTitle(info) + QStringLiteral("　成績單");
        const int titleHeight = p.fontMetrics().height();
        p.drawText(QRect(0, y, m_width, titleHeight), Qt::AlignHCenter | Qt::AlignTop, title);
        y += titleHeight + Pt(10);

        p.setFont(PageFont("新細明體", 12, false));
        const int line = p.fontMetrics().height();
        const QString who =
            QStringLiteral("座號：%1　　學號：%2　　姓名：%3")
                .arg(s.seat > 0 ? QString::number(s.seat) : QString(), s.number, s.name);
        p.drawText(QRect(0, y, m_width, line), Qt::AlignLeft | Qt::AlignTop, who);
        y += line + Pt(8);

        // The window at its screen size, or smaller to fit the page's width.
        const double scale = std::min(static_cast<double>(m_width) / window.width(), m_dpi / 96.0);
        const int sheetWidth = static_cast<int>(window.width() * scale);
        const int sheetHeight = static_cast<int>(window.height() * scale);
        p.save();
        p.translate((m_width - sheetWidth) / 2.0, y);
        p.scale(scale, scale);
        window.render(&p, QPoint(), QRegion(),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
        p.restore();
        p.setPen(QPen(Qt::black, Pt(0.5)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect((m_width - sheetWidth) / 2, y, sheetWidth, sheetHeight));
        y += sheetHeight + Pt(16);

        // The results, as a small table of titles over values.
        const std::vector<Column> &columns = ColumnsOf(info.sheet);
        QStringList titles;
        for (const Column &c : columns)
            if (c.role == ColumnRole::Result)
                titles << c.header;
        const int cellWidth = Pt(110);
        const int cellHeight = line + Pt(8);
        const int left = (m_width - cellWidth * static_cast<int>(titles.size())) / 2;
        for (int i = 0; i < titles.size(); ++i) {
            const QRect head(left + i * cellWidth, y, cellWidth, cellHeight);
            const QRect value = head.translated(0, cellHeight);
            p.fillRect(head, QColor(0xEE, 0xEE, 0xEE));
            p.drawRect(head);
            p.drawRect(value);
            p.setFont(PageFont("新細明體", 12, true));
            p.drawText(head, Qt::AlignCenter, titles[i]);
            p.setFont(PageFont("新細明體", 12, false));
            p.drawText(value, Qt::AlignCenter, WithoutSignSlot(results[i]));
        }

        p.setFont(PageFont("新細明體", 9, false));
        const int footer = p.fontMetrics().height();
        p.drawText(QRect(0, m_height - footer, m_width, footer), Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("第 %1 頁，共 %2 頁").arg(page).arg(pages));
    }

private:
    int Pt(double points) const { return static_cast<int>(points * m_point); }

    QPainter &m_painter;
    int m_width;
    int m_height;
    double m_point;
    double m_dpi;
};

} // namespace

QString TermText(const QString &term)
{
    const QString t = term.trimmed();
    if (t.isEmpty())
        return {};
    // 上 and 1 are the same term, as a school writes either.
    if (t == u"上" || t == u"1" || t == u"一" || t == u"１")
        return QStringLiteral("上學期");
    if (t == u"下" || t == u"2" || t == u"二" || t == u"２")
        return QStringLiteral("下學期");
    if (t.endsWith(u"學期"))
        return t;
    bool number = false;
    t.toInt(&number);
    return number ? QStringLiteral("第 %1 學期").arg(t) : t + QStringLiteral("學期");
}

QString ClassTitle(const ClassInfo &info)
{
    QString when;
    if (!info.schoolYear.trimmed().isEmpty())
        when = QStringLiteral("%1 學年度").arg(info.schoolYear.trimmed());
    when += TermText(info.term);
    QStringList parts;
    if (!when.isEmpty())
        parts << when;
    if (!info.name.trimmed().isEmpty())
        parts << QStringLiteral("%1 班").arg(info.name.trimmed());
    return parts.join(u' ');
}

QString DateText(const QDate &date, DateStyle style)
{
    if (style == DateStyle::Roc)
        return QStringLiteral("中華民國 %1 年 %2 月 %3 日")
            .arg(date.year() - 1911)
            .arg(date.month())
            .arg(date.day());
    return QStringLiteral("%1 年 %2 月 %3 日").arg(date.year()).arg(date.month()).arg(date.day());
}

double PaintCardComment(QPainter &painter, QPaintDevice *device, const QRectF &room,
                        const QString &comment)
{
    using namespace card;
    FontCache fonts(device);
    const double unit = std::min(room.width() / Width, room.height() / Comment.height);
    if (!(unit > 0))
        return 0;
    // The card's origin where the box's top falls at the room's.
    CardPainter box(painter, device, fonts, room.topLeft() - QPointF(0, Comment.y * unit), unit);
    painter.save();
    box.PaintComment(comment);
    painter.restore();
    return Comment.height * unit;
}

namespace {

// The rows of a student's card, in order. Without results and parts (the weighted sheet's
// contributions) the rows hold the items and their scores alone, the results left empty.
std::vector<ReportRow> CardRows(SheetKind kind, const std::vector<QString> &settings,
                                const Student &student, const std::vector<QString> *results,
                                const std::vector<QString> *parts)
{
    std::vector<ReportRow> rows;
    const auto shown = [](const std::vector<QString> *texts, int i) {
        return texts ? WithoutSignSlot((*texts)[size_t(i)]) : QString();
    };
    const QString homework = QStringLiteral("作業");
    const QString exams = QStringLiteral("考試");
    if (kind == SheetKind::Weighted) {
        const auto row = [&](const QString &group, const QString &item, int r) {
            rows.push_back({group, item, student.fields[r], Percent(settings[r]), shown(parts, r)});
        };
        for (int r = 0; r < scorvane::HomeworkRows; ++r)
            row(homework, QStringLiteral("作業%1").arg(r + 1), r);
        rows.push_back({homework, QStringLiteral("作業平均"), {}, {}, shown(results, 1), true});
        rows.push_back({homework, QStringLiteral("作業小計"), {}, {}, shown(results, 0), true});
        row(exams, QStringLiteral("期中考"), 4);
        row(exams, QStringLiteral("期末考"), 5);
    } else {
        rows.push_back(
            {exams, QStringLiteral("期末考"), student.fields[0], Percent(settings[0]), {}});
        rows.push_back(
            {exams, QStringLiteral("期中考"), student.fields[1], Percent(settings[1]), {}});
        const QString group = QStringLiteral("平時作業");
        // A homework row counts when ticked (empty then counts 0); an unticked one is shown
        // as not counted, and left out when it is empty too.
        for (int i = 0; i < quillmark::HomeworkRows; ++i) {
            const QString &score = student.fields[2 + i];
            if (!student.ticks[i] && score.isEmpty())
                continue;
            rows.push_back({group,
                            QStringLiteral("平時作業%1").arg(i + 1),
                            student.ticks[i] ? score : QStringLiteral("不計"),
                            {},
                            {}});
        }
        rows.push_back(
            {group, QStringLiteral("平時作業（計分者平均）"), {}, Percent(settings[2]), {}, true});
    }
    return rows;
}

} // namespace

ReportCard CardOf(SheetKind kind, const std::vector<QString> &settings, const Student &student)
{
    ReportCard c;
    c.seat = student.seat;
    c.number = student.number;
    c.name = student.name;
    c.comment = student.comment;
    const std::vector<QString> results = ComputeResults(kind, settings, student);
    if (kind == SheetKind::Weighted) {
        const std::vector<QString> parts = WeightedContributions(settings, student);
        c.rows = CardRows(kind, settings, student, &results, &parts);
    } else {
        c.rows = CardRows(kind, settings, student, &results, nullptr);
    }
    c.semester = WithoutSignSlot(TotalOf(kind, results));
    if (const std::optional<double> total = NumericTotal(c.semester))
        c.verdict = *total < PassMark ? ReportCard::Verdict::Failed : ReportCard::Verdict::Passed;
    return c;
}

std::map<QString, QString> ClassMeans(SheetKind kind, const std::vector<QString> &settings,
                                      const std::vector<Student> &students)
{
    // A run of students' scores is read on every core, then summed in the class's order, so
    // that the sums are the same to the last bit as one pass gives.
    constexpr size_t Run = 8192;
    std::map<QString, std::pair<double, int>> sums;
    std::vector<std::vector<ReportRow>> rows;
    for (size_t first = 0; first < students.size(); first += Run) {
        rows.assign(std::min(Run, students.size() - first), {});
        ParallelFor(rows.size(), 1024, 8, [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                rows[i] = CardRows(kind, settings, students[first + i], nullptr, nullptr);
        });
        for (const std::vector<ReportRow> &card : rows)
            for (const ReportRow &r : card)
                if (const std::optional<double> v =
                        r.summary ? std::nullopt : NumericTotal(r.score)) {
                    sums[r.item].first += *v;
                    ++sums[r.item].second;
                }
    }
    std::map<QString, QString> means;
    for (const auto &[item, sum] : sums)
        means[item] = TwoDecimals(sum.first / sum.second);
    return means;
}

namespace {

// Tells control of the pages done; true, with the reason, when it asks to stop.
bool Stopped(const StreamControl &control, size_t done, size_t total, QString *error)
{
    if (control.cancel && control.cancel->load()) {
        *error = Cancelled();
        return true;
    }
    if (control.progress)
        control.progress(done, total);
    return false;
}

bool PaintWindowPictures(QPainter &painter, QPagedPaintDevice *device, const ClassInfo &info,
                         const std::vector<QString> &settings, const std::vector<Student> &students,
                         const StreamControl &control, QString *error)
{
    // One window serves every page; each student's texts go in through its own field writes.
    std::unique_ptr<QWidget> window;
    if (info.sheet == SheetKind::Weighted)
        window = std::make_unique<scorvane::Form1>();
    else
        window = std::make_unique<quillmark::Form1>();
    WindowPage page(painter, device);
    const int pages = static_cast<int>(students.size());
    for (int i = 0; i < pages; ++i) {
        if (Stopped(control, size_t(i), size_t(pages), error))
            return false;
        if (i > 0 && !device->newPage()) {
            *error = classbook::translate("classbook",
                                          "the printer or file took no further page after page %1")
                         .arg(i);
            return false;
        }
        const Student &s = students[i];
        if (info.sheet == SheetKind::Weighted)
            ShowInWindow(static_cast<scorvane::Form1 &>(*window), settings, s);
        else
            ShowInWindow(static_cast<quillmark::Form1 &>(*window), settings, s);
        page.Paint(info, s, *window, ComputeResults(info.sheet, settings, s), i + 1, pages);
    }
    return true;
}

// Cards are worked out a run at a time, just before they are painted: the first page follows
// at once, progress is told and 取消 heard from the start, and no more than a run of cards is
// held. A run is small enough to take milliseconds on the window's thread, large enough to
// share out among the cores.
constexpr size_t CardsARun = 512;

bool PaintDocuments(QPainter &painter, QPagedPaintDevice *device, const ClassInfo &info,
                    const std::vector<QString> &settings, const std::vector<Student> &students,
                    const ReportOptions &options, QString *error)
{
    // Each run's results and rows are worked out on every core, unless this already runs on
    // one part of them (a thread of the pool waiting on the pool could wait for ever); the
    // painting, which goes to one device, follows in order.
    const bool inPool = QThreadPool::globalInstance()->contains(QThread::currentThread());
    const auto card = [&](const Student &s) {
        ReportCard c = CardOf(info.sheet, settings, s);
        for (ReportRow &r : c.rows)
            if (const auto it = options.means.find(r.item); !r.summary && it != options.means.end())
                r.mean = it->second;
        return c;
    };
    std::vector<ReportCard> cards; // students[first, first + cards.size())
    size_t first = 0;
    const auto cardAt = [&](size_t i) -> const ReportCard & {
        if (i >= first + cards.size()) {
            first = i;
            const auto from = students.begin() + qsizetype(i);
            const auto to = students.begin() + qsizetype(std::min(students.size(), i + CardsARun));
            cards.clear();
            if (inPool)
                std::transform(from, to, std::back_inserter(cards), card);
            else
                cards = QtConcurrent::blockingMapped<std::vector<ReportCard>>(from, to, card);
        }
        return cards[i - first];
    };
    const QString date = DateText(options.date.isValid() ? options.date : QDate::currentDate(),
                                  options.school.dateStyle);
    const bool pair = options.layout == CardLayout::Pair;
    FontCache fonts(device);
    const int perSheet = pair ? 2 : 1;
    const double width = device->width();
    const double height = device->height();
    const double slot = width / perSheet;
    const double unit = std::min(slot / card::PageWidth, height / card::PageHeight);
    const double top = (height - card::PageHeight * unit) / 2 + card::Margin * unit;
    const int sheets = int((students.size() + perSheet - 1) / perSheet);
    for (int sheet = 0; sheet < sheets; ++sheet) {
        if (Stopped(options.control, std::min(students.size(), size_t(sheet * perSheet)),
                    students.size(), error))
            return false;
        if (sheet > 0 && !device->newPage()) {
            *error = classbook::translate("classbook",
                                          "the printer or file took no further page after page %1")
                         .arg(sheet);
            return false;
        }
        for (int k = 0; k < perSheet; ++k) {
            const size_t i = size_t(sheet * perSheet + k);
            if (i >= students.size())
                break;
            const double left =
                k * slot + (slot - card::PageWidth * unit) / 2 + card::Margin * unit;
            CardPainter(painter, device, fonts, QPointF(left, top), unit)
                .Paint(cardAt(i), info, options.school, date);
        }
        if (pair) {
            // The cut line, dashed, down the middle, and what it is for in the top margin.
            painter.setPen(QPen(Qt::black, card::CutRule * unit, Qt::DashLine, Qt::FlatCap));
            painter.drawLine(QPointF(slot, 0), QPointF(slot, height));
            painter.setFont(
                fonts.Get(card::MingFaces, 7 * unit * 72.0 / device->logicalDpiY(), false));
            const QRectF note(slot + 3 * unit, 4 * unit, 120 * unit, 12 * unit);
            painter.drawText(note, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("✂ 沿虛線剪開"));
        }
    }
    return true;
}

} // namespace

bool PaintReportCards(QPagedPaintDevice *device, const ClassInfo &info,
                      const std::vector<QString> &settings, const std::vector<Student> &students,
                      const ReportOptions &options, QString *error)
{
    if (options.control.cancel && options.control.cancel->load()) {
        *error = Cancelled(); // before the device is begun: the printer is given nothing
        return false;
    }
    QPainter painter;
    if (!painter.begin(device)) {
        *error = classbook::translate("classbook",
                                      "the report cards cannot be painted on this printer or file");
        return false;
    }
    const bool painted =
        options.layout == CardLayout::Window
            ? PaintWindowPictures(painter, device, info, settings, students, options.control, error)
            : PaintDocuments(painter, device, info, settings, students, options, error);
    if (!painted)
        return false;
    if (!painter.end()) {
        *error = classbook::translate("classbook", "the report cards could not be finished");
        return false;
    }
    return true;
}

std::vector<int> RanksOf(const std::vector<QString> &totals)
{
    std::vector<double> values;
    for (const QString &t : totals)
        if (const std::optional<double> v = NumericTotal(t))
            values.push_back(*v);
    std::sort(values.begin(), values.end(), std::greater<>());
    std::vector<int> ranks;
    for (const QString &t : totals) {
        const std::optional<double> v = NumericTotal(t);
        ranks.push_back(
            v ? int(std::lower_bound(values.begin(), values.end(), *v, std::greater<>()) -
                    values.begin()) +
                    1
              : 0);
    }
    return ranks;
}

bool PaintOverview(QPagedPaintDevice *device, const ClassInfo &info, const SchoolDetails &school,
                   const std::vector<QString> &settings, const std::vector<Student> &students,
                   QString *error, const StreamControl &control)
{
    using namespace overview;
    // The table, the ranks and the statistics need the whole class: worked out aside (the
    // students on every core) while the window stays painted, before the device is begun:
    // 取消 meanwhile, heard when they are done, gives the printer nothing.
    Table table;
    ClassStatsTexts stats;
    WorkAside(control, 0, students.size(), [&] {
        // The totals first, each stretch of them listening for a cancel; the table after.
        std::vector<QString> totals(students.size());
        ParallelFor(students.size(), 1024, 8, [&](size_t from, size_t to) {
            for (size_t i = from; i < to && !(control.cancel && control.cancel->load()); ++i)
                totals[i] = TotalOf(info.sheet, ComputeResults(info.sheet, settings, students[i]));
        });
        if (control.cancel && control.cancel->load())
            return;
        table = TableOf(info.sheet, settings, students);
        const std::vector<int> ranks = RanksOf(totals);
        table.rows[0].push_back(Cell::MakeText(QStringLiteral("名次")));
        for (size_t i = 0; i < students.size(); ++i)
            table.rows[i + 1].push_back(
                Cell::MakeText(ranks[i] > 0 ? QString::number(ranks[i]) : QString()));
        stats = DisplayTexts(ComputeClassStats(totals));
    });
    size_t painted = 0;
    const auto release =
        qScopeGuard([&] { WorkAside(control, painted, students.size(), [&] { table = {}; }); });

    // Rows a page, and whether the statistics fit under the last page's rows.
    const size_t perPage = size_t((TableBottom - TableTop - HeaderHeight) / RowHeight);
    const size_t rows = students.size();
    int pages = int(std::max<size_t>(1, (rows + perPage - 1) / perPage));
    const size_t onLast = rows - size_t(pages - 1) * perPage;
    const bool statsApart =
        TableTop + HeaderHeight + double(onLast) * RowHeight + StatsHeight > TableBottom;
    if (statsApart)
        ++pages;

    if (Stopped(control, 0, rows, error))
        return false;
    QPainter painter;
    if (!painter.begin(device)) {
        *error = classbook::translate(
            "classbook", "the class overview cannot be painted on this printer or file");
        return false;
    }
    const double unit = std::min(device->width() / PageWidth, device->height() / PageHeight);
    const QPointF origin((device->width() - PageWidth * unit) / 2 + Margin * unit,
                         (device->height() - PageHeight * unit) / 2 + Margin * unit);
    FontCache fonts(device);
    const QString klass = ClassTitle(info);
    const QString title = (school.school.isEmpty() ? QString() : school.school + u'　') +
                          (klass.isEmpty() ? QString() : klass + u'　') +
                          QStringLiteral("成績一覽表");
    const QString footer = (info.name.isEmpty() ? QString() : info.name + QStringLiteral(" 班　")) +
                           QStringLiteral("成績一覽表");
    for (int page = 0; page < pages; ++page) {
        painted = std::min(rows, size_t(page) * perPage);
        if (Stopped(control, painted, rows, error))
            return false;
        if (page > 0 && !device->newPage()) {
            *error = classbook::translate("classbook",
                                          "the printer or file took no further page after page %1")
                         .arg(page);
            return false;
        }
        const size_t from = 1 + std::min(rows, size_t(page) * perPage);
        const size_t to = 1 + std::min(rows, size_t(page + 1) * perPage);
        const bool last = page == pages - 1;
        OverviewPainter p(painter, device, fonts, origin, unit);
        p.Paint(title, footer, table, from, to, last ? &stats : nullptr);
        p.PageNumber(page + 1, pages);
    }
    painted = rows;
    if (!painter.end()) {
        *error = classbook::translate("classbook", "the class overview could not be finished");
        return false;
    }
    return true;
}

bool WriteOverviewPdf(const QString &path, const ClassInfo &info, const SchoolDetails &school,
                      const std::vector<QString> &settings, const std::vector<Student> &students,
                      QString *error, const StreamControl &control)
{
    AtomicFile file(path);
    if (!file.open()) {
        *error = Where(path) + file.errorString();
        return false;
    }
    {
        QPdfWriter pdf(file.device());
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(),
                                      QPageLayout::Millimeter));
        pdf.setResolution(600);
        pdf.setTitle(ClassTitle(info) + QStringLiteral(" 成績一覽表"));
        pdf.setCreator(QStringLiteral("tallyfen"));
        if (!PaintOverview(&pdf, info, school, settings, students, error, control)) {
            if (*error != Cancelled())
                *error = Where(path) + *error;
            return false;
        }
    }
    if (!file.commit()) {
        *error = Where(path) + file.errorString();
        return false;
    }
    return true;
}

bool PaintReportCards(QPagedPaintDevice *device, const ClassInfo &info,
                      const std::vector<QString> &settings, const std::vector<Student> &students,
                      QString *error)
{
    return PaintReportCards(device, info, settings, students, ReportOptions{}, error);
}

namespace {

// A long run of cards is written in parts, one a core, each a PDF of its own, which qpdf
// then joins into one file; a class's cards are one part. Past eight parts the threads spend
// more time waiting on the font database's lock than they save (1,000 cards: 0.55-0.65 s in
// eight parts, 0.7-0.9 s in fifteen, 0.8-1.0 s in one).
constexpr int PartLeast = 32; // sheets
constexpr int PartsMost = 8;

bool WritePdf(QIODevice *out, const ClassInfo &info, const std::vector<QString> &settings,
              const std::vector<Student> &students, const ReportOptions &options, QString *error)
{
    QPdfWriter pdf(out);
    // A document card keeps its own margins, so a pair of them can share a sheet.
    const bool window = options.layout == CardLayout::Window;
    pdf.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4),
        options.layout == CardLayout::Pair ? QPageLayout::Landscape : QPageLayout::Portrait,
        window ? QMarginsF(15, 15, 15, 15) : QMarginsF(), QPageLayout::Millimeter));
    pdf.setResolution(600);
    pdf.setTitle(ClassTitle(info) +
                 (window ? QStringLiteral(" 成績單") : QStringLiteral(" 成績通知單")));
    pdf.setCreator(QStringLiteral("tallyfen"));
    return PaintReportCards(&pdf, info, settings, students, options, error);
}

} // namespace

bool WriteReportCardsPdf(const QString &path, const ClassInfo &info,
                         const std::vector<QString> &settings, const std::vector<Student> &students,
                         const ReportOptions &options, QString *error)
{
    if (students.empty()) {
        *error = Where(path) +
                 classbook::translate(
                     "classbook", "the class has no students, so there is no report card to write");
        return false;
    }
    AtomicFile file(path);
    if (!file.open()) {
        *error = Where(path) + file.errorString();
        return false;
    }
    // The window's picture is painted by the one window there is; documents on every core.
    const int perSheet = options.layout == CardLayout::Pair ? 2 : 1;
    const int sheets = int((students.size() + perSheet - 1) / perSheet);
    const int parts =
        options.layout == CardLayout::Window
            ? 1
            : std::clamp(sheets / PartLeast, 1, std::min(PartsMost, QThread::idealThreadCount()));
    if (parts == 1) {
        if (!WritePdf(file.device(), info, settings, students, options, error)) {
            if (*error != Cancelled())
                *error = Where(path) + *error;
            return false;
        }
    } else {
        if (!CanJoinPdfs(error)) {
            *error = Where(path) + *error;
            return false;
        }
        struct Part
        {
            std::vector<Student> students;
            QByteArray pdf;
            QString error;
        };
        std::vector<Part> split(static_cast<size_t>(parts));
        for (int k = 0; k < parts; ++k) {
            const size_t from = size_t(sheets * k / parts * perSheet);
            const size_t to =
                std::min(students.size(), size_t(sheets * (k + 1) / parts * perSheet));
            split[size_t(k)].students.assign(students.begin() + qsizetype(from),
                                             students.begin() + qsizetype(to));
        }
        // The parts' progress adds up to the whole's, told from whichever part paints.
        std::vector<std::atomic<size_t>> done(split.size());
        QtConcurrent::blockingMap(split, [&](Part &part) {
            QBuffer buffer(&part.pdf);
            buffer.open(QIODevice::WriteOnly);
            ReportOptions partOptions = options;
            if (options.control.progress) {
                const size_t k = size_t(&part - split.data());
                partOptions.control.progress = [&, k](size_t partDone, size_t) {
                    done[k] = partDone;
                    size_t all = 0;
                    for (const std::atomic<size_t> &d : done)
                        all += d;
                    options.control.progress(all, students.size());
                };
            }
            if (!WritePdf(&buffer, info, settings, part.students, partOptions, &part.error) &&
                part.error.isEmpty())
                part.error = classbook::translate("classbook", "a part of the report cards failed");
        });
        if (options.control.cancel && options.control.cancel->load()) {
            *error = Cancelled();
            return false;
        }
        std::vector<QByteArray> pdfs;
        for (const Part &part : split) {
            if (!part.error.isEmpty()) {
                *error = Where(path) + part.error;
                return false;
            }
            pdfs.push_back(part.pdf);
        }
        QByteArray joined;
        if (!JoinPdfs(pdfs, &joined, error)) {
            *error = Where(path) + *error;
            return false;
        }
        if (file.device()->write(joined) != joined.size()) {
            *error = Where(path) + file.device()->errorString();
            return false;
        }
    }
    if (!file.commit()) {
        *error = Where(path) + file.errorString();
        return false;
    }
    return true;
}

bool WriteReportCardsPdf(const QString &path, const ClassInfo &info,
                         const std::vector<QString> &settings, const std::vector<Student> &students,
                         QString *error)
{
    return WriteReportCardsPdf(path, info, settings, students, ReportOptions{}, error);
}

} // namespace classbook
