// SPDX-License-Identifier: MIT
#pragma once

// A class's statistics from its students' total texts, as the sheets write them (" 82.9",
// "-3", " NaN", " 1E+309"): how many have a numeric total, their mean, median, standard
// deviation, highest and lowest, how many are below the pass mark, and the grade chart's
// ten-point bands. A total holding no number (" NaN", "", "abc") or an infinite one is not a
// number for any of these figures; it is counted apart, in notNumeric, and nowhere else.
// ComputeClassStats works from scratch; ClassStatsAccumulator keeps a class's statistics
// while single totals change, and gives the same figures, bit for bit. Qt Core only.

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace classbook {

constexpr double PassMark = 60; // a total below it, strictly, fails (不及格)

// The grade chart's bands: 0–9, 10–19, …, 80–89, 90–100. A band holds the totals from its
// lower edge up to but not including the next band's (9.99 is in 0–9, 10 in 10–19); the top
// band takes 100 too. Totals outside 0..100 are counted beside the bands.
constexpr int BandCount = 10;
constexpr int BelowZeroBand = -1;
constexpr int AboveHundredBand = BandCount;

// The band of a finite total: 0..9, BelowZeroBand or AboveHundredBand.
int BandOf(double total);

// The first total a band holds and the last it shows in its label: 0 and 9, …, 90 and 100.
int BandLow(int band);
int BandHigh(int band);

struct BandCounts
{
    std::array<int, BandCount> bands{};
    int belowZero = 0;
    int aboveHundred = 0;

    friend bool operator==(const BandCounts &, const BandCounts &) = default;
};

struct ClassStats
{
    int students = 0;   // every total given
    int count = 0;      // those with a numeric total; the figures below are over these alone
    int notNumeric = 0; // students - count
    // mean, median, highest, lowest and the standard deviations are 0 when count is 0.
    double mean = 0;
    double median = 0; // of an even count, the mean of the middle two
    // The class is the whole group the figures describe, not a sample of a larger one: the
    // population standard deviation (a spreadsheet's STDEV.P) is the one shown. The sample
    // one (STDEV.S) is here for a teacher who asks for it; it needs two totals.
    double populationStdDev = 0;
    std::optional<double> sampleStdDev;
    double highest = 0;
    double lowest = 0;
    int belowPass = 0; // numeric totals below PassMark, the negative ones included
    BandCounts bands;

    friend bool operator==(const ClassStats &, const ClassStats &) = default;
};

// The value a total stands for in the statistics, or nothing for a text that holds no number
// (after blanks and a sign, no digit before the point or just after it) or an infinite one.
// -0 counts as 0.
std::optional<double> NumericTotal(const QString &total);

ClassStats ComputeClassStats(const std::vector<QString> &totals);

// A class's statistics kept up to date as totals come, go and change. The numeric totals are
// held sorted, so the median, highest and lowest are read off in place; each change moves at
// most one block of them (a few microseconds for 10,000) and updates the counts. stats()
// sums the held totals afresh: a running sum would keep the rounding of totals long gone
// (add 1.5E+20 and 82.9, remove 1.5E+20, and it says 0), while a pass over 10,000 sorted
// totals takes some tens of microseconds.
class ClassStatsAccumulator
{
public:
    ClassStatsAccumulator() = default;
    explicit ClassStatsAccumulator(const std::vector<QString> &totals);
    // The same from the totals already read: the values NumericTotal gives for those that hold
    // a number, in any order, and how many hold none.
    ClassStatsAccumulator(std::vector<double> values, int notNumeric);

    void add(const QString &total);
    // False, and nothing changes, when no total of that value is held (any text holding no
    // number matches any other).
    bool remove(const QString &total);
    // remove(oldTotal) then add(newTotal); false, and nothing changes, when remove fails.
    bool replace(const QString &oldTotal, const QString &newTotal);
    void clear();

    int students() const { return static_cast<int>(m_values.size()) + m_notNumeric; }
    ClassStats stats() const;

private:
    void count(double value, int delta);

    std::vector<double> m_values; // the numeric totals, ascending
    int m_notNumeric = 0;
    int m_belowPass = 0;
    BandCounts m_bands;
};

// The figures as the class panel shows them. The mean, median and standard deviation have two
// decimals, rounded half away from zero from the 15 significant digits a spreadsheet shows
// (78.345 -> "78.35"); the highest and lowest are written as the sheet writes a total, without
// its sign slot ("98.5", "-3", "1.5E+20"). Figures of a class without a numeric total are
// "—".
struct ClassStatsTexts
{
    QString count;
    QString mean;
    QString median;
    QString stdDev; // the population standard deviation
    QString highest;
    QString lowest;
    QString belowPass;

    friend bool operator==(const ClassStatsTexts &, const ClassStatsTexts &) = default;
};

ClassStatsTexts DisplayTexts(const ClassStats &stats);

// "78.35", "-0.50", "0.00"; beyond 15 whole digits the sheet's exponent form ("1.5E+20").
QString TwoDecimals(double value);

} // namespace classbook
