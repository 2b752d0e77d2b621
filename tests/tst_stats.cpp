// SPDX-License-Identifier: MIT
// A class's statistics from its totals as the sheets write them: which texts count as
// numbers, the figures and their texts, the bands' edges, and the running statistics giving
// the figures a fresh count gives, whatever order the totals came and went in.

#include "classbook/stats.h"

#include <QRandomGenerator>
#include <QTest>

using namespace classbook;

// Runs tables of totals' texts through NumericTotal, ComputeClassStats, DisplayTexts and BandOf,
// then drives one ClassStatsAccumulator through 2000 random changes. Each slot ending in _data
// fills the rows that QtTest feeds to the slot of the same name, one call per row. The same
// figures are reached by two ways, a count from texts and an accumulator over values, and the two
// must compare equal. ClassStatsTexts is declared a metatype because a whole set of expected texts
// travels through a test column.
Q_DECLARE_METATYPE(ClassStatsTexts)

class TestStats : public QObject
{
    Q_OBJECT

private slots:
    void numericTotal_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<double>("value");
        QTest::newRow("a total with its sign slot") << " 82.9" << true << 82.9;
        QTest::newRow("a negative total") << "-3" << true << -3.0;
        QTest::newRow("a point before the digits") << " .5" << true << 0.5;
        QTest::newRow("minus zero is zero") << "-0" << true << 0.0;
        QTest::newRow("NaN holds no number") << " NaN" << false << 0.0;
        // 1E+309 is past the largest double, about 1.8E+308, so the text is well formed and still
        // yields no value.
        QTest::newRow("an infinite total is left out") << " 1E+309" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("a word") << "缺考" << false << 0.0;
        QTest::newRow("a lone point") << "." << false << 0.0;
        QTest::newRow("full-width digits are no number") << "８５" << false << 0.0;
        QTest::newRow("a word after the number") << " 82.9分" << true << 82.9;
        QTest::newRow("a total longer than a short text")
            << " 1" + QString(80, u'0') << true << 1e80;
    }

    void numericTotal()
    {
        QFETCH(QString, total);
        QFETCH(bool, numeric);
        QFETCH(double, value);
        const std::optional<double> v = NumericTotal(total);
        QCOMPARE(v.has_value(), numeric);
        if (numeric) {
            QCOMPARE(*v, value);
            // QCOMPARE takes -0.0 and 0.0 as equal, so the sign bit is checked apart: "-0" must
            // come out as plain zero.
            QVERIFY(*v != 0 || !std::signbit(*v));
        }
    }

    void figures_data()
    {
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<ClassStatsTexts>("texts");
        QTest::addColumn<int>("notNumeric");
        // The deviation divides by the count, not the count less one: deviations 0, -20 and 20
        // give sqrt(800 / 3) = 16.33.
        QTest::newRow("an odd count: the middle one")
            << QStringList{" 70", " 50", " 90"}
            << ClassStatsTexts{"3", "70.00", "70.00", "16.33", "90", "50", "1"} << 0;
        // Sorted, the middle two are 60 and 80, hence 70.00; the mean is 299.5 / 4 = 74.875, shown
        // as 74.88. Only 59.5 is below the pass, since 60 itself passes.
        QTest::newRow("an even count: the mean of the middle two")
            << QStringList{" 60", " 59.5", " 80", " 100"}
            << ClassStatsTexts{"4", "74.88", "70.00", "16.70", "100", "59.5", "1"} << 0;
        QTest::newRow("texts holding no number are counted apart")
            << QStringList{" NaN", "", " 45"}
            << ClassStatsTexts{"1", "45.00", "45.00", "0.00", "45", "45", "1"} << 2;
        QTest::newRow("no numeric total: dashes")
            << QStringList{" NaN"} << ClassStatsTexts{"0", "—", "—", "—", "—", "—", "0"} << 1;
        QTest::newRow("half a hundredth rounds away from zero")
            << QStringList{" 78.345", " 78.345"}
            << ClassStatsTexts{"2", "78.35", "78.35", "0.00", "78.345", "78.345", "0"} << 0;
    }

    void figures()
    {
        QFETCH(QStringList, totals);
        QFETCH(ClassStatsTexts, texts);
        QFETCH(int, notNumeric);
        const ClassStats stats = ComputeClassStats({totals.begin(), totals.end()});
        // The same from the values already read, in another order.
        std::vector<double> values;
        // Walking backwards makes the order differ from the first count. Texts without a number
        // drop out here, so the accumulator has to be told their number separately.
        for (auto t = totals.crbegin(); t != totals.crend(); ++t)
            if (const std::optional<double> v = NumericTotal(*t))
                values.push_back(*v);
        QVERIFY(ClassStatsAccumulator(values, notNumeric).stats() == stats);
        QCOMPARE(stats.notNumeric, notNumeric);
        // Students counts every text, numeric or not: " NaN", "" and " 45" are three students,
        // though the count shown is 1.
        QCOMPARE(stats.students, int(totals.size()));
        const ClassStatsTexts shown = DisplayTexts(stats);
        QCOMPARE(shown.count, texts.count);
        QCOMPARE(shown.mean, texts.mean);
        QCOMPARE(shown.median, texts.median);
        QCOMPARE(shown.stdDev, texts.stdDev);
        QCOMPARE(shown.highest, texts.highest);
        QCOMPARE(shown.lowest, texts.lowest);
        QCOMPARE(shown.belowPass, texts.belowPass);
    }

    void bands_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("band");
        QTest::newRow("0 opens the first band") << 0.0 << 0;
        QTest::newRow("9.99 is still in 0-9") << 9.99 << 0;
        QTest::newRow("10 opens 10-19") << 10.0 << 1;
        // 59.9 must not be rounded up to 60 on its way to a band.
        QTest::newRow("59.9 fails in 50-59") << 59.9 << 5;
        // Tens alone would put 100 in band 10; the top band, 9, takes it in as well.
        QTest::newRow("100 is in the top band") << 100.0 << 9;
        QTest::newRow("beyond 100") << 100.5 << int(AboveHundredBand);
        QTest::newRow("below 0") << -0.5 << int(BelowZeroBand);
    }

    void bands()
    {
        QFETCH(double, total);
        QFETCH(int, band);
        QCOMPARE(BandOf(total), band);
    }

    void runningStatisticsMatchAFreshCount()
    {
        // The fixed seed repeats the same steps on each run, so a step number in a failure can be
        // reached again.
        QRandomGenerator g(60);
        // 1.5E+20 is there to upset a plain running sum: doubles of that size lie 32768 apart, so
        // 60 added to it vanishes and taking the large total away again would leave 0.
        const QStringList pool{" NaN", "", " 1.5E+20", "-3", " 100", " 59.99", " 60"};
        std::vector<QString> held;
        ClassStatsAccumulator running;
        for (int step = 0; step < 2000; ++step) {
            // One total in four comes from the pool; the others are tenths from 0.0 to 100.0, as
            // the upper bound 1001 is excluded.
            const QString total = g.bounded(4) == 0 ? pool[g.bounded(pool.size())]
                                                    : QString::number(g.bounded(0, 1001) / 10.0);
            // With totals held, a step replaces one in three times, removes one in six and adds in
            // the remaining half, so the list tends to grow while still shrinking at times.
            if (!held.empty() && g.bounded(3) == 0) {
                const std::size_t i = g.bounded(int(held.size()));
                // The accumulator is given the old text, so held[i] may be overwritten only after
                // this call.
                QVERIFY(running.replace(held[i], total));
                held[i] = total;
            } else if (!held.empty() && g.bounded(4) == 0) {
                const std::size_t i = g.bounded(int(held.size()));
                QVERIFY(running.remove(held[i]));
                held.erase(held.begin() + i);
            } else {
                running.add(total);
                held.push_back(total);
            }
            // Compared after each step and by equality of the whole statistics, so an error is
            // caught at the step that made it, before a later one can hide it.
            if (!(running.stats() == ComputeClassStats(held)))
                QFAIL(qPrintable(QStringLiteral("the figures part after step %1").arg(step)));
        }
        // A total never held cannot be taken away, and nothing changes.
        const ClassStats before = running.stats();
        QVERIFY(!running.remove(QStringLiteral("123456")));
        QVERIFY(running.stats() == before);
    }
};

QTEST_GUILESS_MAIN(TestStats)
#include "tst_stats.moc"
