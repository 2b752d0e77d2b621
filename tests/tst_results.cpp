// SPDX-License-Identifier: MIT
// The class book's results against the real windows: the same random students (scores,
// weights, levels, percentages, ticks, hostile texts) are typed into the sheet with real
// keystrokes and clicks, and the texts the window's fields then hold are handed to the class
// book; every result text must be the same. (A field keeps what it can hold: a pasted tab
// splits the text into cells across the fields after it.)

#include "classbook/layout.h"
#include "classbook/results.h"
#include "quillmark/form1.h"
#include "scorvane/form1.h"
#include "sheet.h"

#include <QRandomGenerator>
#include <QTest>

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

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

private slots:
    void weightedSheetAgreesWithItsWindow();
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
