// SPDX-License-Identifier: MIT
// What a screen reader hears: the accessible names of every control a teacher can reach,
// read through Qt's accessibility interface.

#include "quillmark/form1.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

using testing::Type;

namespace {

QString NameOf(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

bool HasHan(const QString &s)
{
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
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // A combo box is heard through its edit part, which holds the focus.
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractButton *>(w))
            continue;
        const QString name = NameOf(w);
        QVERIFY2(HasHan(name), qPrintable(w->objectName() + " is called '" + name + "'"));
        QVERIFY2(!names.contains(name), qPrintable("two controls are called " + name));
        names << name;
    }
    QCOMPARE(names.size(), controls);
}

void TestAccessibility::namesSayWhatTheControlIs_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    QTest::newRow("first homework score") << "Text1_0"
                                          << "作業1分數";
    QTest::newRow("its weighted contribution") << "Text4_0"
                                               << "作業1加權分數";
    QTest::newRow("its weight") << "Text3_0"
                                << "作業1百分比";
    QTest::newRow("final exam score") << "Text1_5"
                                      << "期末考分數";
    QTest::newRow("semester total") << "Text1_6"
                                    << "學期總分";
    QTest::newRow("homework average") << "Text1_7"
                                      << "作業平均";
    QTest::newRow("homework subtotal") << "Text4_6"
                                       << "作業加權小計";
    QTest::newRow("a grade level") << "Text2_4"
                                   << "第5級分數";
    QTest::newRow("a pick button") << "Option5_2"
                                   << "期中考點選分數 85";
    QTest::newRow("reset button") << "Command1"
                                  << "歸零";
    QTest::newRow("quick: homework score") << "q:Text3_6"
                                           << "平時作業7分數";
    QTest::newRow("quick: its tick") << "q:Check1_6"
                                     << "計入平時作業7";
    QTest::newRow("quick: homework percentage") << "q:Combo3"
                                                << "平時作業百分比";
    QTest::newRow("quick: its edit part") << "q:Combo3/edit"
                                          << "平時作業百分比";
    QTest::newRow("quick: total") << "q:Text8"
                                  << "總成績";
    QTest::newRow("quick: close") << "q:Command2"
                                  << "關閉";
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
    const QStringList path = object.mid(object.startsWith("q:") ? 2 : 0).split('/');
    QWidget *w = form->findChild<QWidget *>(path[0]);
    QVERIFY(w);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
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
    Type(form.Text2[3], "83.5");
    QCOMPARE(NameOf(form.Options[0][3]), QString("作業1點選分數 83.5"));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
