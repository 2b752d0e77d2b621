// SPDX-License-Identifier: MIT
#include "tallyfen/statspanel.h"

#include "runtime/controls.h"
#include "runtime/notation.h"
#include "tallyfen/design.h"

#include <QAccessible>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace tallyfen {

using namespace classbook;

// Shows class statistics as a column of captioned figures with a bar chart below. setStats is the
// way in: it rewrites the labels whose text has changed and hands the band counts to the chart,
// which renews its description and asks for a repaint only when the counts differ. Painting works
// from the stored counts alone. Captions and values are parallel lists in the order of
// design::Figures, so one row number addresses all three.
Histogram::Histogram(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(Q(design::ChartName));
    setMinimumSize(design::ChartMinWidth, design::ChartMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setBands({});
}

QSize Histogram::sizeHint() const
{
    return {design::ChartMinWidth, design::ChartMinHeight + 40};
}

QSize Histogram::minimumSizeHint() const
{
    return {design::ChartMinWidth, design::ChartMinHeight};
}

void Histogram::setBands(const BandCounts &bands)
{
    // Compared before m_bands is overwritten. The empty description lets the constructor's call
    // through, whose zero counts equal the initial ones, so a new chart has a description from the
    // start.
    const bool changed = !(bands == m_bands) || accessibleDescription().isEmpty();
    m_bands = bands;
    if (!changed)
        return;
    QStringList parts;
    for (int b = 0; b < BandCount; ++b)
        parts << Q(design::ChartBandName).arg(BandLow(b)).arg(BandHigh(b)).arg(bands.bands[b]);
    // Totals outside the bands have no bar, so the description is where the chart reports them,
    // and only when there are some.
    if (bands.belowZero || bands.aboveHundred)
        parts << Q(design::ChartOutside).arg(bands.belowZero).arg(bands.aboveHundred);
    setAccessibleDescription(parts.join(QStringLiteral("；")));
    update();
}

void Histogram::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics fm = fontMetrics();
    const int labelHeight = fm.height() + 4;
    // Leaves a strip above for the title and one below for the band numbers. With a font height of
    // 16, labelHeight is 20 and the area starts 24 pixels down and ends 22 above the bottom edge.
    const QRect area = rect().adjusted(8, labelHeight + 4, -8, -labelHeight - 2);
    // Below one pixel per band the bars could not be told apart, so nothing is drawn, not even the
    // title.
    if (area.width() < BandCount || area.height() < 4)
        return;
    p.setPen(runtime::ToQColor(design::ChartAxis));
    p.drawText(rect().adjusted(8, 2, -8, 0), Qt::AlignTop | Qt::AlignHCenter,
               Q(design::ChartTitle));
    // At least 1, so that a class with no totals does not divide by zero below.
    const int most = std::max(1, *std::max_element(m_bands.bands.begin(), m_bands.bands.end()));
    const double slot = double(area.width()) / BandCount;
    for (int b = 0; b < BandCount; ++b) {
        const int n = m_bands.bands[b];
        // The tallest bar stays labelHeight short of the top, which leaves room for its count.
        // With 120 pixels of area, a labelHeight of 20 and a highest count of 10, a count of 5
        // gives 100 * 5 / 10 = 50 pixels.
        const int h = int(double(area.height() - labelHeight) * n / most);
        // Computed from the fractional slot for each band, so rounding does not add up across the
        // chart. With a slot of 30, band 2 starts 62 pixels in and is 26 wide.
        const int x = area.left() + int(slot * b) + 2;
        const int w = std::max(1, int(slot) - 4);
        const QRect bar(x, area.bottom() - h, w, h);
        // Judged by the band's upper end: with a pass mark of 60, a band ending at 59 fails and
        // one ending at 69 does not.
        const bool failing = BandHigh(b) < PassMark;
        p.fillRect(bar, runtime::ToQColor(failing ? design::BarFail : design::BarPass));
        p.setPen(runtime::ToQColor(design::ChartAxis));
        if (n > 0)
            p.drawText(QRect(x, bar.top() - labelHeight, w, labelHeight),
                       Qt::AlignHCenter | Qt::AlignBottom, QString::number(n));
        p.drawText(QRect(x - 4, area.bottom() + 2, w + 8, labelHeight),
                   Qt::AlignHCenter | Qt::AlignTop, QString::number(BandLow(b)));
    }
    // The bars end one pixel above this line, since a QRect's bottom is its top plus its height
    // minus 1.
    p.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
}

StatsPanel::StatsPanel(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(Q(design::StatsName));
    auto *layout = new QVBoxLayout(this);
    m_entered = new QLabel(this);
    layout->addWidget(m_entered);
    auto *form = new QFormLayout;
    for (const design::FigureDesign &f : design::Figures) {
        auto *caption = new QLabel(Q(f.caption), this);
        auto *value = new QLabel(this);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setAccessibleName(Q(f.caption));
        // Reachable by keyboard, so a screen reader can be taken through the figures.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        caption->setBuddy(value);
        form->addRow(caption, value);
        m_captions.push_back(caption);
        m_values.push_back(value);
    }
    layout->addLayout(form);
    m_histogram = new Histogram(this);
    layout->addWidget(m_histogram, 1);
    // Last, because it writes to the labels and the chart created above; the panel starts with the
    // texts of empty statistics.
    setStats({});
}

void StatsPanel::setStats(const ClassStats &stats, int classSize)
{
    const QString entered = Q(design::StatsEntered).arg(stats.students).arg(classSize);
    if (m_entered->text() != entered) {
        m_entered->setText(entered);
        m_entered->setAccessibleName(entered);
    }
    const ClassStatsTexts t = DisplayTexts(stats);
    for (std::size_t row = 0; row < m_values.size(); ++row) {
        // Each row of design::Figures holds a pointer to the member of ClassStatsTexts that it
        // shows, so a new figure there needs no code here.
        const QString &text = t.*design::Figures[row].text;
        // A new label is empty, so a figure whose text is empty is skipped too and keeps the bare
        // caption as its accessible name.
        if (m_values[row]->text() == text)
            continue;
        m_values[row]->setText(text);
        // A screen reader hears the figure with its value, not the caption twice.
        m_values[row]->setAccessibleName(m_captions[row]->text() + u' ' + text);
    }
    m_histogram->setBands(stats.bands);
}

void StatsPanel::focusFirstFigure()
{
    // Needs at least one entry in design::Figures.
    m_values.front()->setFocus(Qt::ShortcutFocusReason);
}

QString StatsPanel::enteredText() const
{
    return m_entered->text();
}

QString StatsPanel::figureText(int row) const
{
    // row must be from 0 up to the number of figures minus 1.
    return m_values[row]->text();
}

} // namespace tallyfen
