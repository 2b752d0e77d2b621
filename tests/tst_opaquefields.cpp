// SPDX-License-Identifier: MIT
// A text field on a sheet paints its whole box itself, what lies beneath its rounded corners
// first, so that Qt repaints neither the window's surface nor the labels beneath it. Each sheet
// goes through the same edits twice, once so and once with every field left to Qt to paint
// over what lies beneath, and the whole window is compared exactly after every step: as it
// stands in the backing store, repainted piece by piece as the edits went, and grabbed afresh.

#include "quillmark/form1.h"
#include "runtime/application.h"
#include "runtime/framecache.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"
#include "tests/window_shots.h"

#include <QBackingStore>
#include <QImage>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTest>
#include <algorithm>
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
        {"weight edit", [](auto &f) { Type(f.Text3[0], QStringLiteral("20%")); }},
        // The homework weight's caption then reaches under the subtotal field.
        {"long weight", [](auto &f) { Type(f.Text3[1], QStringLiteral("1234567890123")); }},
        {"subtotal over the long caption", [](auto &f) { Type(f.Text1[1], QStringLiteral("77")); }},
        {"zero weight greys the score", [](auto &f) { Type(f.Text3[2], QStringLiteral("0")); }},
        {"level edit", [](auto &f) { Type(f.Text2[1], QStringLiteral("87")); }},
        {"reset", [](auto &f) { QTest::mouseClick(f.Command1, Qt::LeftButton); }},
        {"parts of the window uncovered", Uncover<scorvane::Form1>},
    };
}

Steps<quillmark::Form1> QuickSheet()
{
    return {
        {"typed final exam", [](auto &f) { Type(f.Text1, QStringLiteral("77")); }},
        {"typed midterm", [](auto &f) { Type(f.Text2, QStringLiteral("68")); }},
        {"typed homework", [](auto &f) { Type(f.Text3[0], QStringLiteral("90")); }},
        {"clear", [](auto &f) { QTest::mouseClick(f.Command1, Qt::LeftButton); }},
        {"parts of the window uncovered", Uncover<quillmark::Form1>},
    };
}

// The window after each step; opaque false leaves every field to Qt to paint over the window,
// before each repaint. fields: the most fields that painted their own box at one step.
template <class Form> std::vector<Shot> Run(const Steps<Form> &steps, bool opaque, int *fields)
{
    Form form;
    *fields = 0;
    auto settle = [&form, opaque, fields] {
        int count = 0;
        for (runtime::TextField *f : form.template findChildren<runtime::TextField *>()) {
            count += f->testAttribute(Qt::WA_OpaquePaintEvent) ? 1 : 0;
            if (!opaque)
                f->setAttribute(Qt::WA_OpaquePaintEvent, false);
        }
        *fields = std::max(*fields, count);
    };
    form.show();
    settle();
    std::vector<Shot> shots;
    if (!QTest::qWaitForWindowActive(&form))
        return shots;
    shots.push_back(Take("opening", form));
    for (const auto &[name, step] : steps) {
        step(form);
        settle();
        shots.push_back(Take(name, form));
    }
    return shots;
}

} // namespace

class TestOpaqueFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void samePixels_data();
    void samePixels();
};

void TestOpaqueFields::initTestCase()
{
    runtime::InstallStyle();
    runtime::InstallFontSubstitutions();
    // A blinking cursor would make two runs differ by when they were grabbed.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void TestOpaqueFields::samePixels_data()
{
    QTest::addColumn<bool>("quick");
    // Under the programs' style the surface goes beneath a field with the panel's painter;
    // under another, with the field's own.
    QTest::addColumn<bool>("cached");
    QTest::newRow("weighted sheet") << false << true;
    QTest::newRow("quick sheet") << true << true;
    QTest::newRow("weighted sheet, Fusion alone") << false << false;
}

void TestOpaqueFields::samePixels()
{
    QFETCH(bool, quick);
    QFETCH(bool, cached);
    if (!cached) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    const auto restore = qScopeGuard([cached] {
        if (!cached)
            runtime::InstallStyle();
    });
    QCOMPARE(qobject_cast<runtime::FrameCache *>(QApplication::style()) != nullptr, cached);
    int opaqueFields = 0, total = 0;
    std::vector<Shot> opaque, plain;
    if (quick) {
        opaque = Run(QuickSheet(), true, &opaqueFields);
        plain = Run(QuickSheet(), false, &total);
    } else {
        opaque = Run(WeightedSheet(), true, &opaqueFields);
        plain = Run(WeightedSheet(), false, &total);
    }
    QVERIFY2(!opaque.empty() && opaque.size() == plain.size(), "the window never became active");
    // Every field of a sheet paints its own box, or the comparison proves nothing.
    QVERIFY(opaqueFields > 0);
    const QString differ = RunsDiffer(opaque, plain);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

QTEST_MAIN(TestOpaqueFields)
#include "tst_opaquefields.moc"
