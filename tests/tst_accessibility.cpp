// SPDX-License-Identifier: MIT
// What a screen reader hears: the accessible names of every control a teacher can reach,
// read through Qt's accessibility interface.

#include "quillmark/design.h"
#include "quillmark/form1.h"
#include "runtime/notation.h"
#include "scorvane/design.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

using runtime::Q;
using testing::Type;

namespace sd = scorvane::design;
namespace qd = quillmark::design;

namespace {

// The design name of a summary field of the weighted sheet.
QString SummaryName(sd::Array array, int index)
{
    // The first entry with the same array and index wins. A field missing from the table gives an
    // empty string, so the row built from it would expect an empty name and not stop here.
    for (const sd::SummaryField &f : sd::SummaryFields)
        if (f.array == array && f.index == index)
            return Q(f.name);
    return QString();
}

// Asks the accessibility interface, not the widget's accessibleName property, so a name that Qt
// derives itself, such as a button's caption, is seen as a screen reader would get it. A widget
// without an interface gives an empty string, which HasHan then rejects.
QString NameOf(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

bool HasHan(const QString &s)
{
    // The loop goes by UTF-16 unit, so a Han character outside the basic plane arrives as two
    // surrogates and does not count. One Han character anywhere is enough: a mixed name with
    // digits passes.
    for (QChar c : s)
        if (c.script() == QChar::Script_Han)
            return true;
    return false;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void everyControlHasAChineseName_data();
    void everyControlHasAChineseName();
    void namesSayWhatTheControlIs_data();
    void namesSayWhatTheControlIs();
    void pickNameFollowsTheLevel();
};

void TestAccessibility::everyControlHasAChineseName_data()
{
    QTest::addColumn<bool>("quick");
    QTest::addColumn<int>("controls");
    // The sums come to 99 controls for the weighted sheet and 28 for the quick one. Adding a
    // control to a form means changing its sum here.
    QTest::newRow("weighted sheet") << false << 8 + 11 + 6 + 7 + 66 + 1;
    QTest::newRow("quick sheet") << true << 2 + 10 + 1 + 10 + 3 + 2;
}

void TestAccessibility::everyControlHasAChineseName()
{
    QFETCH(bool, quick);
    QFETCH(int, controls);
    std::unique_ptr<QWidget> form;
    if (quick)
        form = std::make_unique<quillmark::Form1>();
    else
        form = std::make_unique<scorvane::Form1>();
    // Every field, button, check box and combo box, each with a Chinese name of its own.
    QStringList names;
    // findChildren goes down through all levels, so the line edit inside a combo box is found too
    // and stands for its combo.
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // A combo box is heard through its edit part, which holds the focus.
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractButton *>(w))
            continue;
        const QString name = NameOf(w);
        QVERIFY2(HasHan(name), qPrintable(w->objectName() + " is called '" + name + "'"));
        QVERIFY2(!names.contains(name), qPrintable("two controls are called " + name));
        names << name;
    }
    // The loop checks whatever it finds and would pass on an empty form; the count is what notices
    // a control that has gone missing.
    QCOMPARE(names.size(), controls);
}

void TestAccessibility::namesSayWhatTheControlIs_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    const QString first = Q(sd::RowNames[0]);
    QTest::newRow("first homework score") << "Text1_0" << first + Q(sd::ScoreName);
    QTest::newRow("its weighted contribution") << "Text4_0" << first + Q(sd::ContributionName);
    QTest::newRow("its weight") << "Text3_0" << first + Q(sd::WeightName);
    QTest::newRow("final exam score") << "Text1_5" << Q(sd::RowNames[5]) + Q(sd::ScoreName);
    QTest::newRow("semester total")
        << "Text1_6" << SummaryName(sd::Array::Text1, scorvane::TotalField);
    QTest::newRow("homework average")
        << "Text1_7" << SummaryName(sd::Array::Text1, scorvane::AverageField);
    QTest::newRow("homework subtotal")
        << "Text4_6" << SummaryName(sd::Array::Text4, scorvane::SubtotalField);
    // Object names count from 0 and spoken names from 1, so Text2_4 is level 5.
    QTest::newRow("a grade level, numbered from 1") << "Text2_4" << Q(sd::LevelName).arg(5);
    // The number after Option counts rows from 1 and the one after the underscore counts levels
    // from 0: Option5_2 is RowNames[4] with LevelTable[2].
    QTest::newRow("a pick button, with its caption")
        << "Option5_2" << Q(sd::RowNames[4]) + Q(sd::PickName) + Q(sd::LevelTable[2].caption);
    QTest::newRow("reset button") << "Command1" << Q(sd::ResetName);
    QTest::newRow("quick: homework score") << "q:Text3_6" << Q(qd::HomeworkScoreName).arg(7);
    QTest::newRow("quick: its tick") << "q:Check1_6" << Q(qd::HomeworkTickName).arg(7);
    QTest::newRow("quick: homework percentage") << "q:Combo3" << Q(qd::Combos[2].accessibleName);
    QTest::newRow("quick: its edit part") << "q:Combo3/edit" << Q(qd::Combos[2].accessibleName);
    QTest::newRow("quick: total") << "q:Text8" << Q(qd::TotalName);
    QTest::newRow("quick: close") << "q:Command2" << Q(qd::Buttons[1].accessibleName);
}

void TestAccessibility::namesSayWhatTheControlIs()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    std::unique_ptr<QWidget> form;
    if (object.startsWith("q:"))
        form = std::make_unique<quillmark::Form1>();
    else
        form = std::make_unique<scorvane::Form1>();
    // "q:Combo3/edit" loses its first two characters and splits into "Combo3" and "edit"; a plain
    // "Text1_0" stays whole as the single part.
    const QStringList path = object.mid(object.startsWith("q:") ? 2 : 0).split('/');
    QWidget *w = form->findChild<QWidget *>(path[0]);
    QVERIFY(w);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // A second part in the path, whatever its text, asks for the edit part as well. The
        // combo's own accessibleName property is compared in both cases.
        if (path.size() > 1)
            QCOMPARE(NameOf(combo->lineEdit()), name);
        QCOMPARE(combo->accessibleName(), name);
        return;
    }
    QCOMPARE(NameOf(w), name);
}

void TestAccessibility::pickNameFollowsTheLevel()
{
    scorvane::Form1 form;
    form.show();
    // The pick buttons of a row are named after the level texts, so typing in level field 3 must
    // rename button 3 of row 0 at once, with no other step between.
    Type(form.Text2[3], "83.5");
    QCOMPARE(NameOf(form.Options[0][3]), Q(sd::RowNames[0]) + Q(sd::PickName) + "83.5");
}

// The forms are widgets, so this main has to create a full QApplication.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
