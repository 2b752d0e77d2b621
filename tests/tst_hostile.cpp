// SPDX-License-Identifier: MIT
// Hostile input into every kind of field of both sheets. Each text reads as a defined number
// (the "reads" column) and every field shows what that number implies; nothing crashes or
// hangs, and one edit never nests more than three recomputations.

#include "quillmark/design.h"
#include "quillmark/form1.h"
#include "runtime/notation.h"
#include "scorvane/design.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"

#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using runtime::N;
using runtime::Q;
using runtime::T;
using testing::Hex;
using testing::Type;

namespace d = scorvane::design;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// The colour of a grade level that reads as v: that of the first band it reaches.
QString BandColour(double v)
{
    for (const d::Band &band : d::Bands)
        if (v >= band.atLeast)
            return Hex(band.colour);
    return Hex(d::BelowBands);
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsAsDefined_data() { Texts(true); }
    void readsAsDefined();
    void scoreField_data() { Texts(false); }
    void scoreField();
    void computedFields_data() { Texts(false); }
    void computedFields();
    void weightField_data() { Texts(false); }
    void weightField();
    void levelField_data() { Texts(false); }
    void levelField();
    void contributionField_data() { Texts(false); }
    void contributionField();
    void quickScoreFields_data() { Texts(false); }
    void quickScoreFields();
    void quickPercentage_data() { Texts(false); }
    void quickPercentage();
    void quickTotalField_data() { Texts(false); }
    void quickTotalField();
    void typedCaptionsShowAsTyped_data();
    void typedCaptionsShowAsTyped();

private:
    QTemporaryDir m_files;

    // The hostile texts; a field never holds a tab (a pasted one splits the text into cells),
    // so the rows with one are for the conversion alone.
    static void Texts(bool withTabs);

    scorvane::Form1 *sheet = nullptr;
    quillmark::Form1 *quick = nullptr;
};

void TestHostile::init()
{
    sheet = new scorvane::Form1;
    quick = new quillmark::Form1;
    sheet->show();
    quick->show();
}

void TestHostile::cleanup()
{
    delete sheet;
    delete quick;
}

void TestHostile::Texts(bool withTabs)
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("reads");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("a blank") << " " << 0.0;
    QTest::newRow("a lone minus") << "-" << 0.0;
    QTest::newRow("a lone plus") << "+" << 0.0;
    QTest::newRow("a lone point") << "." << 0.0;
    QTest::newRow("exponent without digits") << "1e" << 1.0;
    QTest::newRow("beyond the double range") << "1e400" << Inf;
    QTest::newRow("beyond the range, negative") << "-1e400" << -Inf;
    QTest::newRow("below the smallest double") << "1e-400" << 0.0;
    QTest::newRow("nan is no number") << "nan" << 0.0;
    QTest::newRow("inf is no number") << "inf" << 0.0;
    QTest::newRow("hex prefix reads the zero") << "0x10" << 0.0;
    QTest::newRow("full-width digits") << "８５" << 85.0;
    QTest::newRow("full-width sign and point") << "－．５" << -0.5;
    QTest::newRow("emoji") << "😀" << 0.0;
    if (withTabs)
        QTest::newRow("a tab before the number") << "\t7" << 7.0;
    QTest::newRow("30000 digits") << QString(30000, '9') << Inf;
    QTest::newRow("right-to-left mark before digits") << "\u200F85" << 0.0;
}

void TestHostile::readsAsDefined()
{
    QFETCH(QString, text);
    QFETCH(double, reads);
    QCOMPARE(runtime::NumberFromText(text.toStdString()), reads);
}

void TestHostile::scoreField()
{
    QFETCH(QString, text);
    QFETCH(double, reads);
    QSignalSpy average(sheet->Text1[7], &runtime::TextField::Change);
    QSignalSpy total(sheet->Text1[6], &runtime::TextField::Change);
    Type(sheet->Text1[4], text);
    QCOMPARE(sheet->Text1[4]->Text(), text.left(d::MaxTextLength));
    const double weight = N(sheet->Text3[4]);
    QCOMPARE(sheet->Text4[4]->Text(), T((reads * weight) / 100));
    QCOMPARE(sheet->Text1[6]->Text(), T((reads * weight) / 100));
    // Every keystroke is one edit: at most three runs of the recomputation each.
    QVERIFY(average.count() + total.count() <= 2 * qMax<qsizetype>(1, text.size()));
}

void TestHostile::computedFields()
{
    QFETCH(QString, text);
    Type(sheet->Text1[0], "80");
    Type(sheet->Text1[6], text);
    QCOMPARE(sheet->Text1[6]->Text(), QString(" 8"));
    Type(sheet->Text1[7], text);
    QCOMPARE(sheet->Text1[7]->Text(), QString("20"));
}

void TestHostile::weightField()
{
    QFETCH(QString, text);
    QFETCH(double, reads);
    Type(sheet->Text1[4], "80");
    Type(sheet->Text3[4], text);
    QCOMPARE(sheet->Label2[4]->Caption(), text.left(d::MaxTextLength) + Q(d::WeightSuffix));
    QCOMPARE(Hex(sheet->Text1[4]->BackColor()), Hex(reads != 0 ? d::Rows[4].colour : d::Grey));
    QCOMPARE(sheet->Text4[4]->Text(), T((80 * reads) / 100));
    // Every row's weight, added up in row order.
    double weights = 0;
    for (int r = 0; r < d::ScoreRows; ++r)
        weights = weights + (r == 4 ? reads : N(sheet->Text3[r]));
    QCOMPARE(sheet->Label2[7]->Caption(), T(weights) + Q(d::PercentSign));
}

void TestHostile::levelField()
{
    QFETCH(QString, text);
    QFETCH(double, reads);
    Type(sheet->Text2[5], text);
    QCOMPARE(Hex(sheet->Text2[5]->ForeColor()), BandColour(reads));
    QCOMPARE(sheet->Options[2][5]->Caption(), text.left(d::MaxTextLength));
    // A pick takes the level's text as it stands.
    QTest::mouseClick(sheet->Options[2][5], Qt::LeftButton);
    QCOMPARE(sheet->Text1[2]->Text(), text.left(d::MaxTextLength));
    QCOMPARE(sheet->Text4[2]->Text(), T((reads * N(sheet->Text3[2])) / 100));
}

void TestHostile::contributionField()
{
    QFETCH(QString, text);
    Type(sheet->Text4[3], text);
    QCOMPARE(sheet->Text4[3]->Text(), text.left(d::MaxTextLength));
    QCOMPARE(sheet->Text1[6]->Text(), QString("0"));
}

void TestHostile::quickScoreFields()
{
    QFETCH(QString, text);
    QFETCH(double, reads);
    Type(quick->Combo1->lineEdit(), "100%");
    Type(quick->Combo3->lineEdit(), "50%");
    Type(quick->Text1, "5");
    Type(quick->Text1, text);
    QCOMPARE(quick->Text8->Text(), T(runtime::FloorNumber(10 * reads) / 10));
    Type(quick->Text3[9], text);
    // Ten ticked rows: the one score over ten, half of it counting.
    const double c = 0.5 * (reads / 10);
    QCOMPARE(quick->Text8->Text(), T(runtime::FloorNumber(10 * (reads + c)) / 10));
}

void TestHostile::quickPercentage()
{
    QFETCH(QString, text);
    QFETCH(double, reads);
    Type(quick->Combo2->lineEdit(), text);
    QCOMPARE(quick->Combo2->count(), static_cast<int>(quillmark::design::Percentages.size()));
    Type(quick->Text2, "80");
    QCOMPARE(quick->Text8->Text(), T(runtime::FloorNumber(10 * ((reads / 100) * 80)) / 10));
}

void TestHostile::quickTotalField()
{
    QFETCH(QString, text);
    Type(quick->Text8, text);
    QCOMPARE(quick->Text8->Text(), text.left(d::MaxTextLength));
    QTest::mouseClick(quick->Command1, Qt::LeftButton);
    QCOMPARE(quick->Text8->Text(), QString("0"));
}

void TestHostile::typedCaptionsShowAsTyped_data()
{
    QTest::addColumn<QString>("text");
    // A picture a rich-text caption would read and show.
    const QString picture = m_files.filePath(QStringLiteral("picture.png"));
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    QTest::newRow("markup") << "<s>20</s>%";
    QTest::newRow("an image tag naming a file") << QString("<img src=\"%1\">").arg(picture);
    QTest::newRow("twenty nested tables") << QString("<table><tr><td>").repeated(20) + "85";
    QTest::newRow("an ampersand") << "8&7";
    QTest::newRow("a very long caption") << QString(d::MaxTextLength, u'9');
}

void TestHostile::typedCaptionsShowAsTyped()
{
    QFETCH(QString, text);
    // A weight's caption and a level's pick buttons copy what the teacher typed.
    Type(sheet->Text3[0], text);
    Type(sheet->Text2[3], text);
    const runtime::Label *caption = sheet->Label2[0];
    QCOMPARE(caption->Caption(), text + Q(d::WeightSuffix));
    // Every typed character takes its room, on one line: nothing is read as markup.
    const QFontMetrics fm(caption->font());
    QVERIFY(caption->sizeHint().width() >= fm.horizontalAdvance(caption->Caption()));
    QVERIFY(caption->sizeHint().height() < 2 * fm.height());
    for (const auto &row : sheet->Options) {
        const runtime::OptionButton *b = row[3];
        QCOMPARE(b->Caption(), text);
        // What the button draws is the caption; an "&" is no Alt shortcut.
        const QFontMetrics pick(b->font());
        QCOMPARE(pick.size(Qt::TextShowMnemonic, b->text()), pick.size(0, text));
        QVERIFY(b->shortcut().isEmpty());
    }
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
