// SPDX-License-Identifier: MIT
// The frame cache changes no pixel. Each sheet goes through the same edits twice, once with the
// programs' style (Fusion behind the frame cache) and once with Fusion alone, and the whole
// window is compared exactly after every step: as it stands in the backing store, repainted
// piece by piece as the edits went, and grabbed afresh.

#include "quillmark/form1.h"
#include "runtime/application.h"
#include "runtime/framecache.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"
#include "tests/window_shots.h"

#include <QBackingStore>
#include <QImage>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTest>
#include <functional>
#include <vector>

using testing::RunsDiffer;
using testing::Shot;
using testing::Steps;
using testing::Take;
using testing::Type;
using testing::Uncover;

namespace {

Steps<scorvane::Form1> WeightedSheet()
{
    return {
        {"typed score", [](auto &f) { Type(f.Text1[0], QStringLiteral("85")); }},
        {"pick", [](auto &f) { QTest::mouseClick(f.Options[1][4], Qt::LeftButton); }},
        {"second pick in the row",
         [](auto &f) { QTest::mouseClick(f.Options[1][7], Qt::LeftButton); }},
        {"weight edit", [](auto &f) { Type(f.Text3[0], QStringLiteral("20%")); }},
        {"zero weight greys the score", [](auto &f) { Type(f.Text3[2], QStringLiteral("0")); }},
        {"level edit", [](auto &f) { Type(f.Text2[1], QStringLiteral("87")); }},
        {"typed over the pick", [](auto &f) { Type(f.Text1[1], QStringLiteral("77")); }},
        {"reset", [](auto &f) { QTest::mouseClick(f.Command1, Qt::LeftButton); }},
        {"parts of the window uncovered", Uncover<scorvane::Form1>},
    };
}

Steps<quillmark::Form1> QuickSheet()
{
    return {
        {"typed final exam", [](auto &f) { Type(f.Text1, QStringLiteral("77")); }},
        {"typed percentage", [](auto &f) { Type(f.Combo1->lineEdit(), QStringLiteral("40%")); }},
        {"typed midterm", [](auto &f) { Type(f.Text2, QStringLiteral("68")); }},
        {"untick homework", [](auto &f) { QTest::mouseClick(f.Check1[2], Qt::LeftButton); }},
        {"typed homework", [](auto &f) { Type(f.Text3[0], QStringLiteral("90")); }},
        {"clear", [](auto &f) { QTest::mouseClick(f.Command1, Qt::LeftButton); }},
        {"parts of the window uncovered", Uncover<quillmark::Form1>},
    };
}

void UseStyle(bool cached)
{
    if (cached) {
        runtime::InstallStyle();
    } else {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
}

// The window after each step, and how many pieces came from the cache.
template <class Form>
std::vector<Shot> Run(const Steps<Form> &steps, bool cached, quint64 *hits = nullptr)
{
    UseStyle(cached);
    Form form;
    form.show();
    std::vector<Shot> shots;
    if (!QTest::qWaitForWindowActive(&form))
        return shots;
    shots.push_back(Take("opening", form));
    for (const auto &[name, step] : steps) {
        step(form);
        shots.push_back(Take(name, form));
    }
    if (hits)
        *hits = qobject_cast<const runtime::FrameCache *>(QApplication::style())->Hits();
    return shots;
}

} // namespace

class TestFrameCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void samePixels_data();
    void samePixels();
};

void TestFrameCache::initTestCase()
{
    runtime::InstallFontSubstitutions();
    // A blinking cursor would make two runs differ by when they were grabbed.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void TestFrameCache::cleanupTestCase()
{
    runtime::InstallStyle();
}

void TestFrameCache::samePixels_data()
{
    QTest::addColumn<bool>("quick");
    QTest::newRow("weighted sheet") << false;
    QTest::newRow("quick sheet") << true;
}

void TestFrameCache::samePixels()
{
    QFETCH(bool, quick);
    quint64 hits = 0;
    std::vector<Shot> cached, plain;
    if (quick) {
        cached = Run(QuickSheet(), true, &hits);
        plain = Run(QuickSheet(), false);
    } else {
        cached = Run(WeightedSheet(), true, &hits);
        plain = Run(WeightedSheet(), false);
    }
    QVERIFY2(!cached.empty() && cached.size() == plain.size(), "the window never became active");
    // Repaints must have come from the cache, or the comparison proves nothing.
    QVERIFY(hits > 0);
    const QString differ = RunsDiffer(cached, plain);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

QTEST_MAIN(TestFrameCache)
#include "tst_framecache.moc"
