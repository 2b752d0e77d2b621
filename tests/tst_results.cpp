// SPDX-License-Identifier: MIT
// The class book's results against the real windows: the same random students (scores,
// weights, levels, percentages, ticks, hostile texts) are typed into the sheet with real
// keystrokes and clicks, and the texts the window's fields then hold are handed to the class
// book; every result text must be the same. (A field keeps what it can hold: a pasted tab
// splits the text into cells across the fields after it.) The weighted sheet's window nests
// AvrSum inside its own writes, where the class book runs it once: the two are compared on edge
// rows and on a large generated table, every result and contribution to the character.

#include "classbook/layout.h"
#include "classbook/results.h"
#include "quillmark/form1.h"
#include "scorvane/avrsum.h"
#include "scorvane/form1.h"
#include "sheet.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <array>

using classbook::SheetKind;
using classbook::Student;
using testing::Type;

namespace {

// A score or weight as teachers type them, and as they mistype them.
QString RandomText(QRandomGenerator &g, bool percent)
{
    static const QStringList hostile{"",
                                     "abc",
                                     "85分",
                                     "８５",
                                     " 85",
                                     "-",
                                     ".",
                                     "1e308",
                                     "1e400",
                                     "-1e400",
                                     "5e-324",
                                     "0x10",
                                     "百分比",
                                     "30%%",
                                     "+7",
                                     "1E+15",
                                     "\t9",
                                     "85.",
                                     ".5",
                                     "-0",
                                     "999999999999999999",
                                     "12.345678901234567",
                                     "NaN",
                                     "inf"};
    switch (g.bounded(10)) {
    case 0:
    case 1:
        return hostile[g.bounded(hostile.size())];
    case 2:
        return QString::number(g.bounded(-20, 120));
    case 3:
        return QString::number(g.bounded(0, 100000) / 1000.0, 'f', g.bounded(4));
    default: {
        const QString n = QString::number(g.bounded(0, percent ? 60 : 101));
        return percent && g.bounded(2) ? n + "%" : n;
    }
    }
}

Student RandomStudent(QRandomGenerator &g, SheetKind kind)
{
    const auto shape = classbook::ShapeOf(kind);
    Student s;
    for (int i = 0; i < shape.fields; ++i)
        s.fields.push_back(RandomText(g, false));
    for (int i = 0; i < shape.ticks; ++i)
        s.ticks.push_back(g.bounded(4) != 0);
    return s;
}

std::vector<QString> RandomSettings(QRandomGenerator &g, SheetKind kind)
{
    std::vector<QString> settings = classbook::DesignSettings(kind);
    for (QString &s : settings)
        if (g.bounded(3) == 0)
            s = RandomText(g, true);
    return settings;
}

// The weighted sheet's fields as the window's text fields behave: a write of a different text
// runs the field's Change inside the write, and Change of Text1 runs AvrSum again. The class
// book runs AvrSum once instead; this is the nesting it must agree with.
class NestedWeightedFields final : public scorvane::Fields
{
public:
    NestedWeightedFields(const std::vector<QString> &settings, const Student &student)
    {
        for (int r = 0; r < scorvane::ScoreRows; ++r) {
            m_text1[r] = student.fields[r];
            m_text3[r] = settings[r];
        }
        m_text1[scorvane::TotalField] = m_text1[scorvane::AverageField] = "0";
        m_text4.fill("0");
    }

    QString Text(Array array, int index) const override
    {
        return array == Array::Text1   ? m_text1[index]
               : array == Array::Text3 ? m_text3[index]
                                       : m_text4[index];
    }

    void SetText(Array array, int index, const QString &text) override
    {
        QString &slot = array == Array::Text1   ? m_text1[index]
                        : array == Array::Text3 ? m_text3[index]
                                                : m_text4[index];
        if (slot == text)
            return;
        slot = text;
        if (array == Array::Text1) {
            ++runs;
            scorvane::AvrSum(*this);
        }
    }

    // The results and contributions in the order ComputeResults and WeightedContributions
    // give them, after the window's nested recomputation.
    std::vector<QString> Results() const
    {
        return {m_text4[scorvane::SubtotalField], m_text1[scorvane::AverageField],
                m_text1[scorvane::TotalField]};
    }
    std::vector<QString> Contributions() const
    {
        return {m_text4.begin(), m_text4.begin() + scorvane::ScoreRows};
    }

    int runs = 1; // AvrSum's runs, the first one included

private:
    std::array<QString, 8> m_text1;
    std::array<QString, scorvane::ScoreRows> m_text3;
    std::array<QString, 7> m_text4;
};

// Null when the class book's texts for these weights and scores are the window's, to the
// character; otherwise what differs. Counts the nested runs the window needed in `runs`.
QString OneRunAgainstNesting(const std::vector<QString> &settings, const Student &s, int *runs)
{
    NestedWeightedFields nested(settings, s);
    scorvane::AvrSum(nested);
    *runs = nested.runs;
    const std::vector<QString> results =
        classbook::ComputeResults(SheetKind::Weighted, settings, s);
    const std::vector<QString> parts = classbook::WeightedContributions(settings, s);
    if (results == nested.Results() && parts == nested.Contributions())
        return {};
    QStringList inputs(settings.begin(), settings.begin() + 6);
    inputs << "|" << QStringList(s.fields.begin(), s.fields.end());
    auto join = [](const std::vector<QString> &texts) {
        return QStringList(texts.begin(), texts.end()).join(" / ");
    };
    return QString("weights | scores %1: nested %2 (%3), one run %4 (%5)")
        .arg(inputs.join(' '), join(nested.Results()), join(nested.Contributions()), join(results),
             join(parts));
}

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

private slots:
    void weightedSheetAgreesWithItsWindow();
    void weightedOneRunAgreesWithNesting_data();
    void weightedOneRunAgreesWithNesting();
    void weightedOneRunAgreesWithNestingOnGeneratedTable();
    void quickSheetAgreesWithItsWindow();
};

void TestResults::weightedSheetAgreesWithItsWindow()
{
    QRandomGenerator g(0x7A11F3);
    scorvane::Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int round = 0; round < 400; ++round) {
        std::vector<QString> settings = RandomSettings(g, SheetKind::Weighted);
        Student s = RandomStudent(g, SheetKind::Weighted);
        for (int i = 0; i < 6; ++i)
            Type(form.Text3[i], settings[i]);
        for (int i = 0; i < 11; ++i)
            Type(form.Text2[i], settings[6 + i]);
        for (int r = 0; r < 6; ++r)
            Type(form.Text1[r], s.fields[r]);
        for (int i = 0; i < 6; ++i)
            settings[i] = form.Text3[i]->Text();
        for (int i = 0; i < 11; ++i)
            settings[6 + i] = form.Text2[i]->Text();
        for (int r = 0; r < 6; ++r)
            s.fields[r] = form.Text1[r]->Text();
        const std::vector<QString> shown{form.Text4[6]->Text(), form.Text1[7]->Text(),
                                         form.Text1[6]->Text()};
        const std::vector<QString> computed =
            classbook::ComputeResults(SheetKind::Weighted, settings, s);
        if (computed != shown) {
            QStringList inputs(settings.begin(), settings.begin() + 6);
            inputs << "|" << QStringList(s.fields.begin(), s.fields.end());
            QFAIL(qPrintable(QString("round %1, weights | scores %2: window %3, class book %4")
                                 .arg(round)
                                 .arg(inputs.join(' '))
                                 .arg(QStringList(shown.begin(), shown.end()).join(" / "))
                                 .arg(QStringList(computed.begin(), computed.end()).join(" / "))));
        }
    }
}

void TestResults::weightedOneRunAgreesWithNesting_data()
{
    QTest::addColumn<QStringList>("weights");
    QTest::addColumn<QStringList>("scores");
    const QStringList design{"10", "10", "10", "10", "30", "30"};
    QTest::newRow("the design's weights")
        << design << QStringList{"85", "90", "77", "60", "88", "92"};
    QTest::newRow("empty fields") << design << QStringList{"", "", "", "", "", ""};
    QTest::newRow("empty weights")
        << QStringList{"", "", "", "", "", ""} << QStringList{"85", "90", "77", "60", "88", "92"};
    QTest::newRow("texts that are not numbers")
        << QStringList{"百分比", "abc", "10", "-", "30", "."}
        << QStringList{"abc", "85分", "８５", "NaN", "inf", "0x10"};
    QTest::newRow("every weight zero: homework greyed out, no average")
        << QStringList{"0", "0", "0", "0", "0", "0"}
        << QStringList{"85", "90", "77", "60", "88", "92"};
    QTest::newRow("homework weights zero or below, exams counted")
        << QStringList{"0", "-10", "0", "abc", "50", "50"}
        << QStringList{"85", "90", "77", "60", "88", "92"};
    QTest::newRow("one homework row counted") << QStringList{"0", "0", "25", "0", "30", "30"}
                                              << QStringList{"1", "2", "85.5", "4", "5", "6"};
    QTest::newRow("negative scores")
        << design << QStringList{"-85", "-0", "-.5", "-1e3", "-7", "-100"};
    QTest::newRow("fractional scores and weights")
        << QStringList{"12.5", "7.25", "0.1", "33.333", "30.5", "16.3"}
        << QStringList{"85.5", ".5", "12.345678901234567", "0.1", "99.99", "77.7"};
    QTest::newRow("scores out of range")
        << design << QStringList{"150", "999", "-20", "100000", "101", "1E+15"};
    QTest::newRow("scores beyond the double range")
        << design << QStringList{"1e400", "1e308", "1e308", "1e308", "1e308", "1e308"};
    QTest::newRow("one score infinite up, one down: NaN")
        << design << QStringList{"1e400", "-1e400", "85", "90", "1e400", "-1e400"};
    QTest::newRow("huge weights") << QStringList{"1e300", "1e300", "-1e300", "1e308", "1e400", "5"}
                                  << QStringList{"1e10", "1e10", "1e10", "1e10", "3", "1e300"};
    QTest::newRow("tiny scores and weights")
        << QStringList{"5e-324", "1e-300", "10", "1e-5", "30", "30"}
        << QStringList{"5e-324", "1e-200", "0.00001", "1e-4", "3e-6", "1e-10"};
    QTest::newRow("average of many digits") << QStringList{"10", "10", "10", "0", "30", "30"}
                                            << QStringList{"1", "1", "2", "0", "0", "0"};
    QTest::newRow("percent signs and blanks")
        << QStringList{"10%", " 10", "\t10", "10%%", "30％", "+30"}
        << QStringList{" 85", "\t9", "85.", "+7", "1E+15", "999999999999999999"};
}

void TestResults::weightedOneRunAgreesWithNesting()
{
    QFETCH(QStringList, weights);
    QFETCH(QStringList, scores);
    std::vector<QString> settings = classbook::DesignSettings(SheetKind::Weighted);
    std::copy(weights.begin(), weights.end(), settings.begin());
    Student s;
    s.fields.assign(scores.begin(), scores.end());
    int runs = 0;
    const QString differs = OneRunAgainstNesting(settings, s, &runs);
    QVERIFY2(differs.isNull(), qPrintable(differs));
}

void TestResults::weightedOneRunAgreesWithNestingOnGeneratedTable()
{
    // Weights and scores drawn from every kind of text the sheet accepts, often the same one in
    // several fields, so that zero, infinite and NaN sums meet.
    QRandomGenerator g(0x1A5E7);
    int nestedDeepest = 0;
    for (int round = 0; round < 100000; ++round) {
        std::vector<QString> settings = RandomSettings(g, SheetKind::Weighted);
        for (int i = 0; i < 6; ++i)
            if (g.bounded(8) == 0)
                settings[i] = QString::number(g.bounded(-2, 3) * 10);
        Student s = RandomStudent(g, SheetKind::Weighted);
        if (g.bounded(8) == 0)
            std::fill(s.fields.begin(), s.fields.end(), s.fields[g.bounded(6)]);
        int runs = 0;
        const QString differs = OneRunAgainstNesting(settings, s, &runs);
        if (!differs.isNull())
            QFAIL(qPrintable(QString("round %1, %2").arg(round).arg(differs)));
        nestedDeepest = std::max(nestedDeepest, runs);
    }
    // The table reached the window's deepest nesting.
    QCOMPARE(nestedDeepest, 3);
}

void TestResults::quickSheetAgreesWithItsWindow()
{
    QRandomGenerator g(0x0C1CC);
    quillmark::Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    runtime::ComboBox *combos[] = {form.Combo1, form.Combo2, form.Combo3};
    runtime::TextField *scores[] = {form.Text1, form.Text2};
    for (int round = 0; round < 400; ++round) {
        std::vector<QString> settings = RandomSettings(g, SheetKind::Quick);
        Student s = RandomStudent(g, SheetKind::Quick);
        for (int k = 0; k < 3; ++k)
            Type(combos[k]->lineEdit(), settings[k]);
        for (int i = 0; i < 10; ++i)
            if ((form.Check1[i]->Value() == 1) != s.ticks[i])
                QTest::mouseClick(form.Check1[i], Qt::LeftButton);
        // The scores come last, so their keystrokes compute the total from everything.
        for (int i = 0; i < 12; ++i)
            Type(i < 2 ? scores[i] : form.Text3[i - 2], s.fields[i]);
        for (int k = 0; k < 3; ++k)
            settings[k] = combos[k]->Text();
        for (int i = 0; i < 12; ++i)
            s.fields[i] = (i < 2 ? scores[i] : form.Text3[i - 2])->Text();
        form.Calc();
        const QString computed = classbook::ComputeResults(SheetKind::Quick, settings, s)[0];
        if (computed != form.Text8->Text()) {
            QStringList inputs(settings.begin(), settings.end());
            inputs << "|" << QStringList(s.fields.begin(), s.fields.end());
            QFAIL(qPrintable(QString("round %1, percentages | scores %2: window %3, class book %4")
                                 .arg(round)
                                 .arg(inputs.join(' '), form.Text8->Text(), computed)));
        }
    }
}

QTEST_MAIN(TestResults)
#include "tst_results.moc"
