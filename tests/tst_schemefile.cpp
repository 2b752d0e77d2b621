// SPDX-License-Identifier: MIT
// The scheme file: every template and a scheme using every setting read back equal, the file
// readable as the school wrote it, and a bad file refused whole with its place named.

#include "classbook/scheme/schemefile.h"
#include "classbook/scheme/templates.h"

#include <QTemporaryDir>
#include <QTest>

using namespace classbook::scheme;

// Checks that schemes survive being written and read, and that damaged JSON is turned down with a
// message saying where. roundTrip goes through a file on disk, while readable and refused work on
// the JSON bytes directly. Most bad inputs come from Replaced, which changes one piece of text in
// the JSON of a good template, so that a row has a single fault. The declaration here lets a
// Scheme be stored in a test data column and fetched again.
Q_DECLARE_METATYPE(classbook::scheme::Scheme)

namespace {

// Every setting away from its default.
Scheme Everything()
{
    // A setting added to Scheme or Node needs a value other than its default here; otherwise
    // roundTrip would pass even if the file dropped it.
    Scheme scheme = *Template(QStringLiteral("高中-期中20期中20期末30平時30"));
    scheme.name = QStringLiteral("某高中 115 學年");
    scheme.passLine = QStringLiteral("50");
    scheme.makeUp = MakeUpRule::AboveAtEighty;
    scheme.absent = AbsentRule::Excused;
    scheme.publishRank = false;
    scheme.itemRounding = Rounding{RoundMode::Down, 1};
    scheme.root.rounding = Rounding{RoundMode::Up, 2};
    // The fourth child is 平時成績, with four items of its own, so the ratio below has four parts. It
    // is a reference into scheme: adding to root.children while it is in use could leave it
    // dangling.
    Node &daily = scheme.root.children[3];
    daily.ratio = QStringLiteral("1:1:1:2");
    daily.dropLowest = 2;
    // 1/3 has no finite decimal form, so it shows that fractions are kept exactly; -5/2 is written
    // as -2.5. readable() looks for both spellings.
    daily.adjustments = {{AdjustKind::Linear, Decimal(1, 3), Decimal(-5, 2), {}},
                         {AdjustKind::CapAtFull, 1, 0, {}}};
    daily.children[0].fullMarks = QStringLiteral("50");
    daily.children[0].date = QStringLiteral("2026-09-15");
    scheme.root.children[0].makeUpColumn = true;
    // The only adjustment here whose last member is not empty, so the only one that shows its
    // contents are kept.
    daily.children[1].adjustments = {{AdjustKind::SquareRootTimesTen, 1, 0, {3, 17}},
                                     {AdjustKind::AddPoints, 1, Decimal(5), {}}};
    return scheme;
}

QByteArray Good()
{
    return SchemeToJson(*Template(QStringLiteral("國中-平時40定期60")));
}

// Changes the first occurrence only: replacing the weight 40% hits 平時成績, which is children[0]. The
// text must match what SchemeToJson writes, spaces included, and the assertion stops a row whose
// text is no longer found. An empty replacement deletes the text.
QByteArray Replaced(const char *from, const char *to)
{
    QByteArray json = Good();
    const qsizetype at = json.indexOf(from);
    Q_ASSERT(at >= 0);
    return json.replace(at, qsizetype(qstrlen(from)), to);
}

} // namespace

class TestSchemeFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void readable();
    void refused_data();
    void refused();
    void failedWriteLeavesNothing();
};

void TestSchemeFile::roundTrip_data()
{
    QTest::addColumn<Scheme>("scheme");
    // Goes by the list of names, so a new template is covered without a change here.
    for (const QString &name : TemplateNames())
        QTest::newRow(qPrintable(name)) << *Template(name);
    QTest::newRow("every setting") << Everything();
}

void TestSchemeFile::roundTrip()
{
    QFETCH(Scheme, scheme);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("school") + SchemeFileSuffix);
    QString error;
    QVERIFY2(WriteSchemeFile(scheme, path, &error), qPrintable(error));
    const std::optional<Scheme> back = ReadSchemeFile(path, &error);
    QVERIFY2(back, qPrintable(error));
    QVERIFY(*back == scheme);
}

void TestSchemeFile::readable()
{
    // The parts looked for come from Everything() and its template, so changing a value there may
    // need a change here.
    const QByteArray json = SchemeToJson(Everything());
    for (const char *part :
         {"\"format\": \"tallyfen-scheme\"", "\"version\": 1", "\"name\": \"平時成績\"",
          "\"weight\": \"30%\"", "\"ratio\": \"1:1:1:2\"", "\"a\": \"1/3\"", "\"b\": \"-2.5\"",
          "\"kind\": \"sqrt10\""})
        QVERIFY2(json.contains(part), part);
    // A weight a school types as a JSON number is read as the number it spells.
    QString error;
    const std::optional<Scheme> typed =
        SchemeFromJson(Replaced("\"weight\": \"40%\"", "\"weight\": 0.4"), "x", &error);
    QVERIFY2(typed, qPrintable(error));
    // The weight is held as text, and the number 0.4 must arrive as exactly "0.4", with no digits
    // from a binary fraction.
    QCOMPARE(typed->root.children[0].weight, QStringLiteral("0.4"));
}

// Each row is a JSON text and a part of the message it must give. Most messages give the path
// through the JSON, with the node's name in brackets, so a user can find the spot.
void TestSchemeFile::refused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("not JSON") << QByteArray("{\n \"format\": \n") << "a.tallyfen-scheme: line 3";
    QTest::newRow("JSON but no scheme") << QByteArray("[1, 2]") << "not a grading scheme file";
    QTest::newRow("a newer version") << Replaced("\"version\": 1", "\"version\": 2")
                                     << "made by a newer version (file version 2";
    // An unknown key is an error and is not skipped; otherwise a misspelt weight would go
    // unnoticed.
    QTest::newRow("a misspelt setting") << Replaced("\"weight\": \"40%\"", "\"weigth\": \"40%\"")
                                        << "root (學期成績) › children[0] (平時成績): \"weigth\"";
    QTest::newRow("a weight that is a list") << Replaced("\"weight\": \"40%\"", "\"weight\": []")
                                             << "children[0] (平時成績) › weight: must be a text";
    // The value is a text, as required, so what fails is its meaning, and the place is given by
    // category names in place of a JSON path.
    QTest::newRow("a weight that is no number")
        << Replaced("\"weight\": \"40%\"", "\"weight\": \"四成\"")
        << "學期成績 › 平時成績: the weight \"四成\" is not a number";
    // With its id gone the item is still identified by its position and name: children[2], 作業1.
    QTest::newRow("an item without an id")
        << Replaced("\"id\": \"t2\",", "") << "children[2] (作業1) › id: missing";
    QTest::newRow("an unknown make-up rule")
        << Replaced("\"makeUp\": \"record-pass\"", "\"makeUp\": \"maybe\"")
        << "/ › makeUp: must be one of record-pass, keep-better";
    QTest::newRow("a make-up column not a truth value")
        << Replaced("\"id\": \"t2\",", "\"id\": \"t2\", \"makeUpColumn\": 1,")
        << "children[2] (作業1) › makeUpColumn: must be true or false";
    QTest::newRow("places that are not whole")
        << Replaced("\"places\": 0", "\"places\": 0.5") << "rounding › places: must be a whole";
    QTest::newRow("no root") << QByteArray(R"({"format": "tallyfen-scheme", "version": 1,
        "name": "x"})") << "\"root\" is missing";
    QTest::newRow("publishRank not a truth value")
        << Replaced("\"publishRank\": false", "\"publishRank\": \"no\"")
        << "publishRank: must be true or false";
    // Forty nodes inside one another around a leaf, with every bracket closed, so the JSON is
    // valid and only the depth limit of 16 can refuse it.
    QByteArray deep = R"({"format": "tallyfen-scheme", "version": 1, "name": "x", "root": )";
    for (int i = 0; i < 40; ++i)
        deep += R"({"id": "a", "name": "a", "children": [)";
    deep += R"({"id": "b", "name": "b"})";
    for (int i = 0; i < 40; ++i)
        deep += "]}";
    deep += "}";
    QTest::newRow("nested too deep") << deep << "nested deeper than 16";
}

void TestSchemeFile::refused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QString error;
    QVERIFY(!SchemeFromJson(json, QStringLiteral("a.tallyfen-scheme"), &error));
    // The message must begin with the name passed in, even though no such file is opened here.
    QVERIFY2(error.startsWith(QStringLiteral("a.tallyfen-scheme")), qPrintable(error));
    QVERIFY2(error.contains(expected), qPrintable(error));
}

void TestSchemeFile::failedWriteLeavesNothing()
{
    QTemporaryDir dir;
    // The folder "missing" does not exist and must not be created. The failed read afterwards
    // shows that nothing was left at the path.
    const QString path = dir.filePath(QStringLiteral("missing/school.tallyfen-scheme"));
    QString error;
    QVERIFY(!WriteSchemeFile(Everything(), path, &error));
    QVERIFY2(error.startsWith(path), qPrintable(error));
    QVERIFY(!ReadSchemeFile(path, &error));
    QVERIFY2(error.contains(QStringLiteral("cannot read")), qPrintable(error));
}

// As in the command line tests, no display is needed, and the moc include must follow the class.
QTEST_GUILESS_MAIN(TestSchemeFile)
#include "tst_schemefile.moc"
