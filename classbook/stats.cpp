// SPDX-License-Identifier: MIT
#include "classbook/stats.h"

#include "classbook/results.h"
#include "runtime/numtext/numtext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace classbook {

// Expects a finite total. Totals outside 0..100 are caught first, so the division by ten sees only
// values from 0 to 100.
int BandOf(double total)
{
    if (total < 0)
        return BelowZeroBand;
    if (total > 100)
        return AboveHundredBand;
    // 100 / 10 gives 10, one past the last band, so the minimum brings 100 back into band 9. 99.5
    // floors to 9 by itself, and 100.5 has already returned above.
    return std::min(static_cast<int>(std::floor(total / 10)), BandCount - 1);
}

int BandLow(int band)
{
    return band * 10;
}

// The figure is for the label, not a bound to test totals against: band 0 gives 9, yet BandOf puts
// 9.99 there.
int BandHigh(int band)
{
    return band == BandCount - 1 ? 100 : band * 10 + 9;
}

// Checks the start of the text before parsing, so that " NaN" or "abc" is told apart from a total
// that really is 0.
std::optional<double> NumericTotal(const QString &total)
{
    int i = 0;
    const int n = static_cast<int>(total.size());
    while (i < n && (total[i] == u' ' || total[i] == u'\t'))
        ++i;
    if (i < n && (total[i] == u'+' || total[i] == u'-'))
        ++i;
    // QChar::isDigit also accepts digits of other scripts, such as full-width ones; the bound of
    // 128 leaves only ASCII 0 to 9.
    const bool digitFirst = i < n && total[i].isDigit() && total[i].unicode() < 128;
    const bool digitAfterPoint =
        i + 1 < n && total[i] == u'.' && total[i + 1].isDigit() && total[i + 1].unicode() < 128;
    if (!digitFirst && !digitAfterPoint)
        return std::nullopt;
    // A short text all in ASCII is its own UTF-8: read from a copy on the stack.
    std::array<char, 64> ascii;
    const bool inPlace =
        n <= int(ascii.size()) &&
        std::all_of(total.begin(), total.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (inPlace)
        std::transform(total.begin(), total.end(), ascii.begin(),
                       [](QChar c) { return static_cast<char>(c.unicode()); });
    const double value = inPlace
                             ? runtime::NumberFromText(std::string_view(ascii.data(), total.size()))
                             : runtime::NumberFromText(total.toStdString());
    if (!std::isfinite(value))
        return std::nullopt;
    // -0.0 compares equal to 0, so both zeros leave here as +0. Otherwise equal totals could
    // differ in sign, and which one stood first among the sorted values would depend on the order
    // of changes.
    return value == 0 ? 0.0 : value; // -0 counts as 0
}

// Goes through a temporary accumulator, so both ways of getting the figures share one calculation.
ClassStats ComputeClassStats(const std::vector<QString> &totals)
{
    return ClassStatsAccumulator(totals).stats();
}

ClassStatsAccumulator::ClassStatsAccumulator(const std::vector<QString> &totals)
{
    m_values.reserve(totals.size());
    for (const QString &t : totals) {
        if (const std::optional<double> v = NumericTotal(t)) {
            m_values.push_back(*v);
            count(*v, +1);
        } else {
            ++m_notNumeric;
        }
    }
    // Sorting once at the end is cheaper than an ordered insert per total; the counts don't depend
    // on the order. add, remove and stats all rely on it.
    std::sort(m_values.begin(), m_values.end());
}

ClassStatsAccumulator::ClassStatsAccumulator(std::vector<double> values, int notNumeric)
    : m_values(std::move(values)), m_notNumeric(notNumeric)
{
    // Walks the member, not the parameter, which has been moved from by now. The values must be
    // finite, as BandOf needs.
    for (const double v : m_values)
        count(v, +1);
    std::sort(m_values.begin(), m_values.end());
}

// delta is +1 when a total comes and -1 when it goes. Both directions take the same path, so a
// removal undoes exactly what the addition counted: -5 touches belowPass and belowZero, 72 only
// band 7.
void ClassStatsAccumulator::count(double value, int delta)
{
    if (value < PassMark)
        m_belowPass += delta;
    const int band = BandOf(value);
    // The two outside bands are -1 and 10, neither an index of the array, so they must be sorted
    // out before the subscript.
    if (band == BelowZeroBand)
        m_bands.belowZero += delta;
    else if (band == AboveHundredBand)
        m_bands.aboveHundred += delta;
    else
        m_bands.bands[band] += delta;
}

void ClassStatsAccumulator::add(const QString &total)
{
    const std::optional<double> v = NumericTotal(total);
    if (!v) {
        ++m_notNumeric;
        return;
    }
    // Inserting after any equal values keeps the order and moves the fewest: 70 added to 60, 70,
    // 70, 80 goes in at index 3, and only 80 shifts.
    m_values.insert(std::upper_bound(m_values.begin(), m_values.end(), *v), *v);
    count(*v, +1);
}

// Matches by value, not by spelling, so the text need not be the one that was added as long as it
// reads as the same number.
bool ClassStatsAccumulator::remove(const QString &total)
{
    const std::optional<double> v = NumericTotal(total);
    if (!v) {
        if (m_notNumeric == 0)
            return false;
        --m_notNumeric;
        return true;
    }
    const auto at = std::lower_bound(m_values.begin(), m_values.end(), *v);
    // lower_bound gives the first value not less than the one sought, which may be a larger one or
    // the end; both mean it isn't held.
    if (at == m_values.end() || *at != *v)
        return false;
    m_values.erase(at);
    count(*v, -1);
    return true;
}

// The removal comes first because it is the step that can refuse; nothing has been added by then,
// so there is nothing to undo.
bool ClassStatsAccumulator::replace(const QString &oldTotal, const QString &newTotal)
{
    if (!remove(oldTotal))
        return false;
    add(newTotal);
    return true;
}

void ClassStatsAccumulator::clear()
{
    *this = ClassStatsAccumulator();
}

ClassStats ClassStatsAccumulator::stats() const
{
    ClassStats s;
    s.count = static_cast<int>(m_values.size());
    s.notNumeric = m_notNumeric;
    s.students = s.count + m_notNumeric;
    s.belowPass = m_belowPass;
    s.bands = m_bands;
    // Leaves the figures at their defaults; going on would divide by zero and take the front of an
    // empty vector.
    if (s.count == 0)
        return s;
    // Summed in ascending order, so the same totals always give the same figures.
    double sum = 0;
    for (const double v : m_values)
        sum += v;
    s.mean = sum / s.count;
    const int mid = s.count / 2;
    // With 60, 70, 80, 90, mid is 2 and the median is (70 + 80) / 2 = 75; with three values mid is
    // 1, the middle one.
    s.median = s.count % 2 ? m_values[mid] : (m_values[mid - 1] + m_values[mid]) / 2;
    double squares = 0;
    for (const double v : m_values)
        squares += (v - s.mean) * (v - s.mean);
    s.populationStdDev = std::sqrt(squares / s.count);
    // One total would divide by zero here, so the sample figure stays unset. For 60 and 80 the
    // squares sum to 200: the population figure is 10, the sample one about 14.14.
    if (s.count > 1)
        s.sampleStdDev = std::sqrt(squares / (s.count - 1));
    s.lowest = m_values.front();
    s.highest = m_values.back();
    return s;
}

namespace {

// Rounds a decimal text ("-78.345") to two decimals, half away from zero, on its digits.
QString RoundDecimalText(const QString &text)
{
    // The sign is set aside and the magnitude rounded, which is what sends a half away from zero
    // on both sides.
    const bool negative = text.startsWith(u'-');
    const QString digits = negative ? text.mid(1) : text;
    const qsizetype point = digits.indexOf(u'.');
    QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Guarantees that the third decimal, read below to decide the rounding, exists.
    while (fraction.size() < 3)
        fraction += u'0';
    // Whole part and two decimals are joined without the point so that a carry can cross it:
    // "99.995" gives "9999", then "0000" with a 1 put in front, and so "100.00".
    QString kept = whole + fraction.left(2);
    if (fraction[2] >= u'5') {
        qsizetype i = kept.size() - 1;
        while (i >= 0 && kept[i] == u'9')
            kept[i--] = u'0';
        if (i < 0)
            kept.prepend(u'1');
        else
            kept[i] = QChar(kept[i].unicode() + 1);
    }
    // A negative number that rounds to nothing loses its sign: "-0.004" becomes "0.00".
    bool zero = true;
    for (const QChar c : kept)
        zero = zero && c == u'0';
    QString out = negative && !zero ? QStringLiteral("-") : QString();
    out += kept.left(kept.size() - 2);
    out += u'.';
    out += kept.right(2);
    return out;
}

} // namespace

QString TwoDecimals(double value)
{
    const QString shown = QString::fromStdString(runtime::PlainTextFromNumber(value));
    const qsizetype e = shown.indexOf(u'E');
    if (e < 0)
        return RoundDecimalText(shown);
    // Exponent form: far too large to show decimals, or too small to be anything but 0.
    if (shown.mid(e + 1, 1) == u"-")
        return QStringLiteral("0.00");
    return shown;
}

ClassStatsTexts DisplayTexts(const ClassStats &stats)
{
    ClassStatsTexts t;
    t.count = QString::number(stats.count);
    t.belowPass = QString::number(stats.belowPass);
    // The two counts above are set first, so a class without numeric totals shows "0" for them and
    // a dash for the rest.
    if (stats.count == 0) {
        const QString none = QStringLiteral("—");
        t.mean = t.median = t.stdDev = t.highest = t.lowest = none;
        return t;
    }
    t.mean = TwoDecimals(stats.mean);
    t.median = TwoDecimals(stats.median);
    t.stdDev = TwoDecimals(stats.populationStdDev);
    t.highest = WithoutSignSlot(QString::fromStdString(runtime::TextFromNumber(stats.highest)));
    t.lowest = WithoutSignSlot(QString::fromStdString(runtime::TextFromNumber(stats.lowest)));
    return t;
}

} // namespace classbook
