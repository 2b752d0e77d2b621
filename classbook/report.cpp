// SPDX-License-Identifier: MIT
#include "classbook/report.h"

#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/results.h"
#include "classbook/sheetwindows.h"
#include "quillmark/form1.h"
#include "scorvane/form1.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <memory>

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

class Page
{
public:
    Page(QPainter &painter, QPagedPaintDevice *device)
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

bool PaintReportCards(QPagedPaintDevice *device, const ClassInfo &info,
                      const std::vector<QString> &settings, const std::vector<Student> &students,
                      QString *error)
{
    QPainter painter;
    if (!painter.begin(device)) {
        *error = Say("the report cards cannot be painted on this printer or file",
                     "無法在這台印表機或這個檔案上繪製成績單");
        return false;
    }
    // One window serves every page; each student's texts go in through its own field writes.
    std::unique_ptr<QWidget> window;
    if (info.sheet == SheetKind::Weighted)
        window = std::make_unique<scorvane::Form1>();
    else
        window = std::make_unique<quillmark::Form1>();
    Page page(painter, device);
    const int pages = static_cast<int>(students.size());
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !device->newPage()) {
            *error = Say("the printer or file took no further page after page %1",
                         "印表機或檔案在第 %1 頁之後無法再加頁")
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
    if (!painter.end()) {
        *error = Say("the report cards could not be finished", "成績單無法完成");
        return false;
    }
    return true;
}

bool WriteReportCardsPdf(const QString &path, const ClassInfo &info,
                         const std::vector<QString> &settings, const std::vector<Student> &students,
                         QString *error)
{
    if (students.empty()) {
        *error = Where(path) + Say("the class has no students, so there is no report card to write",
                                   "班級沒有學生，沒有成績單可寫");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = Where(path) + file.errorString();
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        pdf.setResolution(600);
        pdf.setTitle(ClassTitle(info) + QStringLiteral(" 成績單"));
        pdf.setCreator(QStringLiteral("tallyfen"));
        if (!PaintReportCards(&pdf, info, settings, students, error)) {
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

} // namespace classbook
