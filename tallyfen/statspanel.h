// SPDX-License-Identifier: MIT
#pragma once

// The class at a glance: the figures of classbook::ClassStats in a column of labels (the
// captions from tallyfen/design.h) and a chart of the totals in ten-point bands. setStats
// writes every label and the chart from one ClassStats; nothing is kept between calls but
// what is shown.

#include "classbook/stats.h"

#include <QWidget>
#include <vector>

class QLabel;

namespace tallyfen {

// Bars of the totals per band, painted with QPainter; the bands below the pass mark in their
// own colour. Its accessible description lists every band's count.
class Histogram : public QWidget
{
    Q_OBJECT

public:
    explicit Histogram(QWidget *parent = nullptr);

    void setBands(const classbook::BandCounts &bands);
    const classbook::BandCounts &bands() const { return m_bands; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    classbook::BandCounts m_bands;
};

class StatsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit StatsPanel(QWidget *parent = nullptr);

    // classSize: the students of the class (轉出 left out), of whom stats.students have a
    // score entered.
    void setStats(const classbook::ClassStats &stats, int classSize = 0);
    QString enteredText() const;
    // The text a figure's label shows, by its row in design::Figures.
    QString figureText(int row) const;
    Histogram *histogram() const { return m_histogram; }
    void focusFirstFigure();

private:
    QLabel *m_entered = nullptr;
    std::vector<QLabel *> m_captions;
    std::vector<QLabel *> m_values;
    Histogram *m_histogram = nullptr;
};

} // namespace tallyfen
