// SPDX-License-Identifier: MIT
// The grading-scheme engine without a window: schemes × students against values computed by
// hand, the marks, rounding, rank and statistics, and the faults a scheme is refused for.

#include "classbook/scheme/compute.h"
#include "classbook/scheme/templates.h"

#include <QTest>
#include <map>

using namespace classbook::scheme;

// Runs the grading engine on schemes built in memory and compares the results with values worked
// out by hand. Most score rows go through SemesterText, which compiles a scheme, parses the cells
// into marks by position, evaluates them and turns the semester score into text. The small
// builders above the class each change one thing in a plain scheme, so a row shows the effect of
// that one setting. Other tests call the parsing, rounding, rank, average and statistics functions
// directly, and the last ones check that faulty schemes are refused and the built-in ones compile.
// The metatype declarations let schemes and enum values travel through the columns of a Qt Test
// data table.
Q_DECLARE_METATYPE(classbook::scheme::Scheme)
Q_DECLARE_METATYPE(classbook::scheme::RoundMode)
Q_DECLARE_METATYPE(classbook::scheme::MarkKind)
Q_DECLARE_METATYPE(classbook::scheme::Leave)

namespace {

// The name doubles as the id, so two items of one name under a scheme would share an id. The
// weight is kept as text, and an empty text means that none was given.
Node Item(const QString &name, const QString &weight = {})
{
    Node node;
    node.id = name;
    node.name = name;
    node.weight = weight;
    return node;
}

// Built on Item, so a category too has its name as id. Only the category flag tells it from a
// leaf, which is why a category without children can be built and then refused.
Node Category(const QString &name, std::vector<Node> children, const QString &weight = {})
{
    Node node = Item(name, weight);
    node.category = true;
    node.children = std::move(children);
    return node;
}

// A semester of the items named, equal weights unless given, no rounding.
Scheme Flat(std::vector<Node> items)
{
    Scheme scheme;
    scheme.name = QStringLiteral("test");
    // The root is the semester itself. It comes first in a result's nodes, so the first item of a
    // flat scheme is nodes[1].
    scheme.root = Category(QStringLiteral("學期成績"), std::move(items));
    return scheme;
}

// Leaving both weights out gives equal shares. Giving only the first makes the mixed case that
// Compile refuses.
Scheme Two(const QString &a = {}, const QString &b = {})
{
    return Flat({Item(QStringLiteral("A"), a), Item(QStringLiteral("B"), b)});
}

Scheme WithSemester(Scheme scheme, RoundMode mode, int places)
{
    // Rounding of the whole semester sits on the root node. The scheme came in by value, so the
    // caller's copy keeps its own rounding.
    scheme.root.rounding = Rounding{mode, places};
    return scheme;
}

Scheme WithItems(Scheme scheme, RoundMode mode, int places)
{
    // This setting belongs to the scheme and works on each item before the mean is taken, unlike
    // the rounding held by a category node.
    scheme.itemRounding = Rounding{mode, places};
    return scheme;
}

Scheme MakeUp(MakeUpRule rule, const QString &full = QStringLiteral("100"))
{
    // With a single item the semester score equals that item's score, so the make-up rule can be
    // read straight from the result.
    Scheme scheme = Flat({Item(QStringLiteral("段考"))});
    scheme.root.children[0].fullMarks = full;
    scheme.makeUp = rule;
    return scheme;
}

Scheme Adjusted(std::vector<Adjustment> adjustments, bool onSemester = false)
{
    // Again one item, so the adjusted score is also the semester score, whichever of the two nodes
    // carries the adjustments.
    Scheme scheme = Flat({Item(QStringLiteral("A"))});
    (onSemester ? scheme.root : scheme.root.children[0]).adjustments = std::move(adjustments);
    // A square root rarely ends, so two places give the rows a finite text to compare with.
    return WithSemester(scheme, RoundMode::HalfUp, 2);
}

// The default factor 1 and addend 0 change nothing. AddPoints takes its points from b, the second
// number. An empty student list means that the adjustment applies to everyone.
Adjustment Adjust(AdjustKind kind, Decimal a = 1, Decimal b = 0, std::vector<qint64> students = {})
{
    return {kind, a, b, std::move(students)};
}

// Gives one of three texts: the score, an empty text when there is no score, or "refused: " with
// the message. A scheme that fails to compile therefore shows its reason in the failed comparison.
QString SemesterText(const Scheme &scheme, const QStringList &cells, qint64 student = 0)
{
    QString error;
    const std::optional<Compiled> compiled = Compile(scheme, &error);
    if (!compiled)
        return QStringLiteral("refused: ") + error;
    // Evaluate gets no item names here, so the cells must stand in the order of the scheme's
    // items.
    std::vector<Mark> marks;
    for (const QString &cell : cells) {
        // "52|75": the cell 52 and its make-up column 75.
        const QStringList parts = cell.split(u'|');
        // split returns at least one part even for an empty cell, so parts[0] exists. "52|" gives
        // a second, empty part and so still passes through WithMakeUp.
        marks.push_back(ParseMark(parts[0]));
        if (parts.size() > 1)
            marks.back() = WithMakeUp(marks.back(), parts[1]);
    }
    // Up to 12 places are shown, enough to reveal a score that was not rounded. Trailing zeros are
    // dropped, so a whole score reads "70".
    const StudentResult result = Evaluate(*compiled, marks, student);
    return result.semester() ? ShortDecimal(*result.semester(), 12) : QString();
}

} // namespace

// Qt Test runs each private slot as a test and calls it once per row of the slot with the same
// name plus _data. A new test has to be declared here, with matching names, or it does not run
// with its rows.
class TestScheme : public QObject
{
    Q_OBJECT

private slots:
    void semester_data();
    void semester();
    void adjustmentOnlyForTheListed();
    void makeUpColumnFlagged_data();
    void makeUpColumnFlagged();
    void parseMark_data();
    void parseMark();
    void round_data();
    void round();
    void parseDecimalRefuses_data();
    void parseDecimalRefuses();
    void rankSharesTies();
    void subjectAverage_data();
    void subjectAverage();
    void statistics();
    void statisticsOfNothing();
    void refused_data();
    void refused();
    void templatesCompile();
};

void TestScheme::semester_data()
{
    // The column types and names must agree with the QFETCH lines in semester(), which look the
    // values up by name.
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("expected"); // the semester score; empty: none

    // Each name has to be one that Template knows. An unknown name yields no scheme, and there
    // would be nothing to dereference.
    const Scheme junior = *Template(QStringLiteral("國中-平時40定期60"));
    const Scheme terms = *Template(QStringLiteral("國中-段考定期50平時50"));
    const Scheme senior = *Template(QStringLiteral("高中-期中20期中20期末30平時30"));
    const Scheme outcomes = *Template(QStringLiteral("高中-定期60學習成果30學習精神10"));
    const Scheme three =
        Flat({Item(QStringLiteral("A")), Item(QStringLiteral("B")), Item(QStringLiteral("C"))});
    // A copy, so that the plain scheme keeps its default rule, under which 缺 counts 0.
    Scheme threeAbsentExcused = three;
    threeAbsentExcused.absent = AbsentRule::Excused;

    // 0.4 × (80+90+70+100)/4 + 0.6 × (70+80+93)/3 = 34 + 48.6 = 82.6
    QTest::newRow("國中: 40% of the mean of 平時, 60% of the 段考, rounded to 83")
        << junior << QStringList{"80", "90", "70", "100", "70", "80", "93"} << "83";
    // 平時 (0 + 90 + 100) / 3 = 63.33…: 25.33… + 36 = 61.33…
    QTest::newRow("國中: 缺 counts 0 and 免 shares its weight")
        << junior << QStringList{"缺", "90", "免", "100", "60", "60", "60"} << "61";
    // 平時 has no score at all, so its 40% is not counted as 0: the semester is (70 + 80 + 90) / 3 =
    // 80 from the other category alone.
    QTest::newRow("國中: a category all excused leaves the semester to the other")
        << junior << QStringList{"免", "免", "公", "免", "70", "80", "90"} << "80";
    // Empty cells leave both categories without a score, and the semester must then be absent
    // rather than 0.
    QTest::newRow("國中: nothing entered is no score")
        << junior << QStringList{"", "", "", "", "", "", ""} << "";
    // 段 (80 + (70+90)/2)/2 = 80, (90 + 90)/2 = 90, (75 + 70)/2 = 72.5: 242.5 / 3 = 80.83
    QTest::newRow("段考 × (定期 + 平時): the mean of three 段")
        << terms << QStringList{"80", "70", "90", "90", "100", "80", "75", "60", "80"} << "81";
    // 14 + 16 + 27 + 0.3 × (80+80+100)/3 = 57 + 26, exactly
    QTest::newRow("高中: 平時 drops its lowest")
        << senior << QStringList{"70", "80", "90", "60", "80", "80", "100"} << "83";
    // 57 + 0.3 × (80+60+100)/3
    QTest::newRow("高中: of two equal lowest only one is dropped")
        << senior << QStringList{"70", "80", "90", "80", "60", "60", "100"} << "81";
    // 平時 60, 免, 80, 100: three counted, 60 dropped: 90; 57 + 27
    QTest::newRow("高中: an excused item is not the one dropped")
        << senior << QStringList{"70", "80", "90", "60", "免", "80", "100"} << "84";
    // Dropping 80 would leave 平時 with nothing. It stays, and the score is 57 + 0.3 × 80 = 81.
    QTest::newRow("高中: the only counted item is never dropped")
        << senior << QStringList{"70", "80", "90", "免", "免", "免", "80"} << "81";
    // 0.6 × 80 + 0.3 × 90 + 0.1 × 100
    QTest::newRow("高中: 定期 60 成果 30 精神 10 as a ratio")
        << outcomes << QStringList{"70", "80", "90", "85", "95", "100"} << "85";

    // 0.4 × 100 + 0.6 × 50 = 70. Unequal cells are needed here, since swapped or ignored weights
    // would give 80 or 75.
    QTest::newRow("40% and 60%") << Two("40%", "60%") << QStringList{"100", "50"} << "70";
    QTest::newRow("0.4 and 0.6") << Two("0.4", "0.6") << QStringList{"100", "50"} << "70";
    // Weights count relative to their sum: 40 / (40 + 60) is the same share as 40% or 0.4.
    QTest::newRow("40 and 60") << Two("40", "60") << QStringList{"100", "50"} << "70";
    QTest::newRow("full-width ４０％ and ６０％")
        << Two("４０％", " ６０ ％") << QStringList{"100", "50"} << "70";
    // A number of 節 works as a plain weight, 4 of 10 and 6 of 10.
    QTest::newRow("4節 and 6節") << Two("4節", "6節") << QStringList{"100", "50"} << "70";
    Scheme ratio = Two();
    // The ratio is written on the category and shared out to its children in order, while the
    // children keep empty weights.
    ratio.root.ratio = QStringLiteral("4:6");
    QTest::newRow("a ratio 4:6") << ratio << QStringList{"100", "50"} << "70";
    // The row before already holds its own copy of the scheme, so changing the variable does not
    // disturb it.
    ratio.root.ratio = QStringLiteral("４：６");
    QTest::newRow("a full-width ratio ４：６") << ratio << QStringList{"100", "50"} << "70";
    Scheme halfMarks = Two();
    // 30 out of 50 becomes 60 before the mean: (80 + 60) / 2 = 70. Taken raw it would give 55.
    halfMarks.root.children[1].fullMarks = QStringLiteral("50");
    QTest::newRow("an item of 滿分 50 counts on the 100-point scale")
        << halfMarks << QStringList{"80", "30"} << "70";

    // (0 + 90 + 60) / 3 = 50, while leaving the item out gives (90 + 60) / 2 = 75. The next rows
    // tell the two treatments apart by these numbers.
    QTest::newRow("缺 counts 0") << three << QStringList{"缺", "90", "60"} << "50";
    QTest::newRow("缺 excused where the scheme says so")
        << threeAbsentExcused << QStringList{"缺", "90", "60"} << "75";
    QTest::newRow("免 is left out") << three << QStringList{"免", "90", "60"} << "75";
    QTest::newRow("公 is left out") << three << QStringList{"公", "90", "60"} << "75";
    QTest::newRow("an empty cell is left out") << three << QStringList{"", "90", "60"} << "75";
    // Spaces inside a number are removed as well, so " 6 0" is 60 and the mean of 90, 60 and 75 is
    // 75.
    QTest::newRow("full-width digits and spaces")
        << three << QStringList{"９０ ", " 6 0", "７５．０"} << "75";
    QTest::newRow("an unknown text counts 0") << three << QStringList{"abc", "90", "60"} << "50";
    // Nothing limits a score unless the scheme has a CapAtFull adjustment: (120 + 90 + 60) / 3 =
    // 90, where a cap would give 83.33.
    QTest::newRow("a score above 滿分 counts as typed")
        << three << QStringList{"120", "90", "60"} << "90";

    // With the pass line at 60, a passed make-up counts exactly 60 however high it is, and a
    // failed one cannot lower the first score.
    const Scheme record = MakeUp(MakeUpRule::RecordPass);
    QTest::newRow("補考 passed: recorded as 60") << record << QStringList{"52補75"} << "60";
    QTest::newRow("補考 failed: the better of the two") << record << QStringList{"52補45"} << "52";
    QTest::newRow("補考 failed without a first score") << record << QStringList{"補50"} << "50";
    // Recording 60 would punish a student who had already passed, so the first score of 65 stands.
    QTest::newRow("補考 of a first score above 60 keeps it")
        << record << QStringList{"65補70"} << "65";
    QTest::newRow("補考 full-width and spaced") << record << QStringList{"５２ 補 ７５"} << "60";
    const Scheme better = MakeUp(MakeUpRule::KeepBetter);
    QTest::newRow("補考 keep the better: the make-up") << better << QStringList{"52補75"} << "75";
    QTest::newRow("補考 keep the better: the first") << better << QStringList{"58補50"} << "58";
    // The make-up replaces the first score even when it is lower.
    QTest::newRow("補考 actual score")
        << MakeUp(MakeUpRule::Actual) << QStringList{"70補65"} << "65";
    const Scheme eighty = MakeUp(MakeUpRule::AboveAtEighty);
    QTest::newRow("補考 above 60 at 80%: 60 + 15 × 0.8") << eighty << QStringList{"補75"} << "72";
    // Only the part above the pass line is reduced, so 55 is left alone and not cut to 44.
    QTest::newRow("補考 above 60 at 80%: below 60 as it is")
        << eighty << QStringList{"補55"} << "55";
    // The leave overrides the scheme's rule. RecordPass would give 60 here, yet 公 and 喪假 take the
    // score as it is, and 事 and 病 take 80% of the part above 60.
    QTest::newRow("補考 for 公假: the actual score") << record << QStringList{"公補75"} << "75";
    QTest::newRow("補考 for 喪假: the actual score") << record << QStringList{"喪假補75"} << "75";
    QTest::newRow("補考 for 事假: above 60 at 80%") << record << QStringList{"事補75"} << "72";
    // 60 + 30 × 0.8 = 84.
    QTest::newRow("補考 for 病假: above 60 at 80%") << record << QStringList{"病補90"} << "84";
    // The pass line moves with the full marks. 40 passes, is recorded as 30 of 50, and that is 60
    // on the 100-point scale.
    QTest::newRow("補考 of 滿分 50: the pass line is 30")
        << MakeUp(MakeUpRule::RecordPass, QStringLiteral("50")) << QStringList{"補40"} << "60";
    // The make-up in a column of its own: the cell is the first score.
    QTest::newRow("補考 column passed: recorded as 60") << record << QStringList{"52|75"} << "60";
    QTest::newRow("補考 column failed: the better") << record << QStringList{"52|45"} << "52";
    QTest::newRow("補考 column keep the better") << better << QStringList{"58|50"} << "58";
    QTest::newRow("補考 column actual score")
        << MakeUp(MakeUpRule::Actual) << QStringList{"70|65"} << "65";
    QTest::newRow("補考 column above 60 at 80%") << eighty << QStringList{"|75"} << "72";
    // The leave may stand in the make-up column while the cell holds just the score: 60 + 15 × 0.8
    // = 72.
    QTest::newRow("補考 column with its leave 事") << record << QStringList{"52|事75"} << "72";
    QTest::newRow("補考 column written 公假補75") << record << QStringList{"52|公假補75"} << "75";
    // A make-up lifts the absence, which would otherwise count 0.
    QTest::newRow("補考 column after 缺") << record << QStringList{"缺|75"} << "60";
    QTest::newRow("補考 column full-width and spaced")
        << better << QStringList{"５２|　７５ "} << "75";
    QTest::newRow("補考 column empty: the cell counts") << record << QStringList{"52|"} << "52";
    // Text that holds no score must not wipe out the first score. It is still flagged, as
    // makeUpColumnFlagged checks.
    QTest::newRow("補考 column no score: the cell counts")
        << record << QStringList{"52|abc"} << "52";
    // The column's 75 takes the place of the cell's 40, and 52 stays the first score. Keeping the
    // 40 would give 52.
    QTest::newRow("補考 column after a 補考 in the cell: the later counts")
        << better << QStringList{"52補40|75"} << "75";
    QTest::newRow("補考 column after an unknown text: the first counts 0")
        << better << QStringList{"abc|45"} << "45";

    // (89.33 + 90) / 2 = 89.665 exactly; in binary floating point it is 89.66499…
    QTest::newRow("89.665 rounds half up to 89.67")
        << WithSemester(Two(), RoundMode::HalfUp, 2) << QStringList{"89.33", "90"} << "89.67";
    // (2.6 + 2.75) / 2 is exactly 2.675, a half that a binary double falls just short of.
    QTest::newRow("2.675 rounds half up to 2.68")
        << WithSemester(Two(), RoundMode::HalfUp, 2) << QStringList{"2.6", "2.75"} << "2.68";
    QTest::newRow("89.665 cut down to 89.66")
        << WithSemester(Two(), RoundMode::Down, 2) << QStringList{"89.33", "90"} << "89.66";
    // The mean is 80.005, and any remainder, however small, moves Up to the next step.
    QTest::newRow("semester 80.005 rounded up to one place")
        << WithSemester(Two(), RoundMode::Up, 1) << QStringList{"80.01", "80"} << "80.1";
    QTest::newRow("semester 84.5 rounded half up to a whole")
        << WithSemester(Two(), RoundMode::HalfUp, 0) << QStringList{"84", "85"} << "85";
    // With no remainder there is nothing to move up, so the result is not 81.
    QTest::newRow("semester 80 rounded up stays 80")
        << WithSemester(Two(), RoundMode::Up, 0) << QStringList{"80", "80"} << "80";
    // items 84.4 and 84.4 instead of a mean of 84.45
    QTest::newRow("items cut down to one place before the mean")
        << WithItems(Two(), RoundMode::Down, 1) << QStringList{"84.46", "84.44"} << "84.4";
    // 84.1 becomes 85 first, so the mean is 85. The mean of the unrounded items would be 84.55.
    QTest::newRow("items rounded up to a whole before the mean")
        << WithItems(Two(), RoundMode::Up, 0) << QStringList{"84.1", "85"} << "85";
    // 84.5 becomes 85 and 84.4 becomes 84, which gives 84.5 instead of 84.45.
    QTest::newRow("items rounded half up to a whole before the mean")
        << WithItems(Two(), RoundMode::HalfUp, 0) << QStringList{"84.5", "84.4"} << "84.5";
    // C is cut from 79.9 to 79 before it is averaged with 80, giving 79.5. Without that step the
    // semester would be 79.95.
    Scheme categoryDown = Flat(
        {Category(QStringLiteral("C"), {Item(QStringLiteral("C1"))}), Item(QStringLiteral("D"))});
    categoryDown.root.children[0].rounding = Rounding{RoundMode::Down, 0};
    QTest::newRow("a category cut down to a whole before its parent")
        << categoryDown << QStringList{"79.9", "80"} << "79.5";
    // 79.95 becomes 80.0 at the category, so the semester is 80 and not 79.975.
    categoryDown.root.children[0].rounding = Rounding{RoundMode::HalfUp, 1};
    QTest::newRow("a category rounded half up to one place before its parent")
        << categoryDown << QStringList{"79.95", "80"} << "80";

    QTest::newRow("√36 × 10 = 60")
        << Adjusted({Adjust(AdjustKind::SquareRootTimesTen)}) << QStringList{"36"} << "60";
    QTest::newRow("√50 × 10 = 70.7106… to 70.71")
        << Adjusted({Adjust(AdjustKind::SquareRootTimesTen)}) << QStringList{"50"} << "70.71";
    // 7.0125² = 49.17515625: the root is exactly 70.125, a half
    QTest::newRow("√x × 10 exactly on a half rounds up")
        << Adjusted({Adjust(AdjustKind::SquareRootTimesTen)}) << QStringList{"49.17515625"}
        << "70.13";
    // The scheme is built and changed in place by a lambda called at once. 18 of 50 is first
    // scaled to 36, whose root times ten is 60; the root of the raw 18 would give 42.43.
    QTest::newRow("√x × 10 of 滿分 50 on the 100-point scale") << [] {
        Scheme s = Adjusted({Adjust(AdjustKind::SquareRootTimesTen)});
        s.root.children[0].fullMarks = QStringLiteral("50");
        return s;
    }() << QStringList{"18"} << "60";
    // Decimal(6, 5) is the fraction 6/5, so 1.2 × 50 + 5 = 65.
    QTest::newRow("1.2x + 5") << Adjusted({Adjust(AdjustKind::Linear, Decimal(6, 5), 5)})
                              << QStringList{"50"} << "65";
    // Adjustments run in list order: 97 + 5 = 102 is then cut to 100. Capping first would leave
    // 102.
    QTest::newRow("+5 points then cap at 滿分")
        << Adjusted({Adjust(AdjustKind::AddPoints, 1, 5), Adjust(AdjustKind::CapAtFull)})
        << QStringList{"97"} << "100";
    QTest::newRow("cap a typed score above 滿分")
        << Adjusted({Adjust(AdjustKind::CapAtFull)}) << QStringList{"102"} << "100";
    QTest::newRow("an adjustment of the semester score")
        << Adjusted({Adjust(AdjustKind::SquareRootTimesTen)}, true) << QStringList{"36"} << "60";
    // An excused item has no score to add to. Were it taken as 0, the semester would come out as
    // 5.
    QTest::newRow("an excused item stays excused under an adjustment")
        << Adjusted({Adjust(AdjustKind::AddPoints, 1, 5)}) << QStringList{"免"} << "";
}

void TestScheme::semester()
{
    QFETCH(Scheme, scheme);
    QFETCH(QStringList, cells);
    QFETCH(QString, expected);
    QCOMPARE(SemesterText(scheme, cells), expected);
}

void TestScheme::adjustmentOnlyForTheListed()
{
    // Student 7 gets the five points and student 8, absent from the list, keeps 50.
    const Scheme scheme = Adjusted({Adjust(AdjustKind::AddPoints, 1, 5, {7})});
    QCOMPARE(SemesterText(scheme, {"50"}, 7), QStringLiteral("55"));
    QCOMPARE(SemesterText(scheme, {"50"}, 8), QStringLiteral("50"));

    // The raw score stays beside the adjusted one.
    const std::optional<Compiled> compiled = Compile(scheme, nullptr);
    // QVERIFY leaves the test when it fails, so the dereference below is not reached without a
    // compiled scheme.
    QVERIFY(compiled);
    const Mark mark = ParseMark(QStringLiteral("50"));
    // The braces pass a pointer and a count, a view of one mark without a vector. The mark has to
    // outlive the call.
    const StudentResult result = Evaluate(*compiled, {&mark, 1}, 7);
    QCOMPARE(*result.nodes[1].raw, Decimal(50));
    QCOMPARE(*result.nodes[1].value, Decimal(55));
}

void TestScheme::makeUpColumnFlagged_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("makeUp");
    QTest::addColumn<bool>("flagged");
    QTest::newRow("a make-up score") << "52"
                                     << "75" << false;
    // The first score still counts in this case; the flag marks the entry as one to look at.
    QTest::newRow("no make-up score in its column") << "52"
                                                    << "abc" << true;
    // The column is meant for the make-up alone. A first score of 40 there competes with the 52 in
    // the cell.
    QTest::newRow("a first score beside it") << "52"
                                             << "40補75" << true;
    QTest::newRow("an unknown first text") << "abc"
                                           << "75" << true;
    // The limit is the item's full marks, 100 by default in MakeUp.
    QTest::newRow("a make-up above 滿分") << "52"
                                          << "120" << true;
}

void TestScheme::makeUpColumnFlagged()
{
    QFETCH(QString, cell);
    QFETCH(QString, makeUp);
    QFETCH(bool, flagged);
    const Scheme scheme = MakeUp(MakeUpRule::KeepBetter);
    const std::optional<Compiled> compiled = Compile(scheme, nullptr);
    QVERIFY(compiled);
    // Joins the two texts as SemesterText does for "52|75", but keeps the mark so that the node's
    // flag can be read.
    const Mark mark = WithMakeUp(ParseMark(cell), makeUp);
    QCOMPARE(Evaluate(*compiled, {&mark, 1}).nodes[1].flagged, flagged);
}

void TestScheme::parseMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MarkKind>("kind");
    // Kinds that carry no score are expected to hold 0, not a leftover from a partial parse.
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("original"); // empty: none
    QTest::addColumn<Leave>("leave");

    QTest::newRow("empty") << "" << MarkKind::Empty << "0"
                           << "" << Leave::None;
    // U+3000 is the full-width space. A cell of spaces alone is Empty and so left out, whereas
    // Unknown would count 0.
    QTest::newRow("spaces only") << " \u3000 " << MarkKind::Empty << "0"
                                 << "" << Leave::None;
    QTest::newRow("a score") << "89.665" << MarkKind::Score << "89.665"
                             << "" << Leave::None;
    QTest::newRow("a full-width score") << "８９．５" << MarkKind::Score << "89.5"
                                        << "" << Leave::None;
    QTest::newRow("缺") << " 缺 " << MarkKind::Absent << "0"
                        << "" << Leave::None;
    QTest::newRow("免") << "免" << MarkKind::Excused << "0"
                        << "" << Leave::None;
    QTest::newRow("公") << "公" << MarkKind::Excused << "0"
                        << "" << Leave::None;
    QTest::newRow("補75") << "補75" << MarkKind::MakeUp << "75"
                          << "" << Leave::None;
    QTest::newRow("補考75") << "補考75" << MarkKind::MakeUp << "75"
                            << "" << Leave::None;
    // The score field holds the make-up, and the first score moves to original.
    QTest::newRow("52補75") << "52補75" << MarkKind::MakeUp << "75"
                            << "52" << Leave::None;
    // The parts come in a fixed order: first score, leave, 補, make-up score.
    QTest::newRow("52事假補75") << "52事假補75" << MarkKind::MakeUp << "75"
                                << "52" << Leave::Personal;
    QTest::newRow("病補60") << "病補60" << MarkKind::MakeUp << "60"
                            << "" << Leave::Sick;
    QTest::newRow("補 without a score") << "補" << MarkKind::Unknown << "0"
                                        << "" << Leave::None;
    // What stands before 補 must be a score or a leave. Otherwise the whole text is Unknown and the
    // 75 is not used.
    QTest::newRow("x補75") << "x補75" << MarkKind::Unknown << "0"
                           << "" << Leave::None;
    // The number has to fill the whole text; a leading 85 is not picked out.
    QTest::newRow("a number with text") << "85abc" << MarkKind::Unknown << "0"
                                        << "" << Leave::None;
    QTest::newRow("an exponent") << "1e2" << MarkKind::Unknown << "0"
                                 << "" << Leave::None;
}

void TestScheme::parseMark()
{
    QFETCH(QString, text);
    QFETCH(MarkKind, kind);
    QFETCH(QString, score);
    QFETCH(QString, original);
    QFETCH(Leave, leave);
    const Mark mark = ParseMark(text);
    QCOMPARE(mark.kind, kind);
    QCOMPARE(ShortDecimal(mark.score, 6), score);
    QCOMPARE(mark.original ? ShortDecimal(*mark.original) : QString(), original);
    QCOMPARE(mark.leave, leave);
    // Only Empty and Score marks have no description. All other kinds must explain themselves.
    QCOMPARE(DescribeMark(mark).isEmpty(), kind == MarkKind::Empty || kind == MarkKind::Score);
}

void TestScheme::round_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<RoundMode>("mode");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");

    QTest::newRow("2.675 half up") << "2.675" << RoundMode::HalfUp << 2 << "2.68";
    QTest::newRow("2.674999 half up") << "2.674999" << RoundMode::HalfUp << 2 << "2.67";
    // Half up goes by size, not toward positive infinity, which would give -2.67.
    QTest::newRow("-2.675 half up, away from zero")
        << "-2.675" << RoundMode::HalfUp << 2 << "-2.68";
    QTest::newRow("2.679 down") << "2.679" << RoundMode::Down << 2 << "2.67";
    QTest::newRow("-2.679 down, toward zero") << "-2.679" << RoundMode::Down << 2 << "-2.67";
    QTest::newRow("2.671 up") << "2.671" << RoundMode::Up << 2 << "2.68";
    QTest::newRow("2.67 up stays") << "2.67" << RoundMode::Up << 2 << "2.67";
    // Down ignores the half: HalfUp would give 82.5 here.
    QTest::newRow("82.45 down to one place") << "82.45" << RoundMode::Down << 1 << "82.4";
    QTest::newRow("59.5 half up to a whole") << "59.5" << RoundMode::HalfUp << 0 << "60";
    // The decision looks at the whole remainder at once. Rounding 59.49 first to 59.5 and then to
    // a whole would wrongly reach 60.
    QTest::newRow("59.49 half up to a whole") << "59.49" << RoundMode::HalfUp << 0 << "59";
}

void TestScheme::round()
{
    QFETCH(QString, value);
    QFETCH(RoundMode, mode);
    QFETCH(int, places);
    QFETCH(QString, expected);
    // The value starts as text, so no binary floating-point number comes between the row and the
    // rounding.
    const std::optional<Decimal> parsed = ParseDecimal(value);
    QVERIFY(parsed);
    QCOMPARE(FormatDecimal(Round(*parsed, {mode, places}), places), expected);
}

void TestScheme::parseDecimalRefuses_data()
{
    QTest::addColumn<QString>("text");
    // ParseMark forgives spaces around a score, but the bare parser refuses " 1". The last text
    // has 31 digits and is refused for its length, since its form is valid.
    for (const char *text : {"", ".", "+", "1.2.3", "1e5", "0x10", "1,5", " 1", "inf",
                             "1234567890123456789012345678901"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

void TestScheme::parseDecimalRefuses()
{
    QFETCH(QString, text);
    QVERIFY(!ParseDecimal(text));
}

void TestScheme::rankSharesTies()
{
    // 90 is first, the two 85s share rank 2, and 70 is fourth because the tie uses up rank 3. A
    // missing total gets 0 and takes no place. The 9 shows that totals compare as numbers, since
    // as text it would beat 85.
    const std::vector<std::optional<Decimal>> totals{Decimal(85), Decimal(90), std::nullopt,
                                                     Decimal(85), Decimal(70), Decimal(9)};
    QCOMPARE(Rank(totals), (std::vector<int>{2, 1, 0, 2, 4, 5}));
}

void TestScheme::subjectAverage_data()
{
    // Texts: a number, or empty for no score / no 節數; the expected average exactly, or empty.
    QTest::addColumn<QStringList>("scores");
    QTest::addColumn<QStringList>("periods");
    QTest::addColumn<QString>("expected");
    // (80×5 + 90×4 + 70×1) / 10
    QTest::newRow("weighted by 節數")
        << QStringList{"80", "90", "70"} << QStringList{"5", "4", "1"} << "83";
    // (80×5 + 70×1) / 6 = 78.3333…: the empty subject's 4 periods are shared among the rest
    QTest::newRow("a subject with nothing counted left out")
        << QStringList{"80", "", "70"} << QStringList{"5", "4", "1"} << "78.3333";
    // A single missing weight turns weighting off for all: (80 + 90 + 70) / 3 = 80. Treating it as
    // 0 would give (400 + 70) / 6 = 78.33.
    QTest::newRow("one subject without 節數: every subject alike")
        << QStringList{"80", "90", "70"} << QStringList{"5", "", "1"} << "80";
    QTest::newRow("no 節數 at all: alike")
        << QStringList{"80", "91"} << QStringList{"", ""} << "85.5";
    QTest::newRow("exact, not binary: 89.665 and 89.665 by 3:1")
        << QStringList{"89.665", "89.665"} << QStringList{"3", "1"} << "89.665";
    // Weights alone make no average, and the result is absent rather than 0.
    QTest::newRow("nothing counted: no average")
        << QStringList{"", ""} << QStringList{"5", "4"} << "";
}

void TestScheme::subjectAverage()
{
    QFETCH(QStringList, scores);
    QFETCH(QStringList, periods);
    QFETCH(QString, expected);
    // Turns the row's texts into optional numbers, used for both lists. Scores and periods pair up
    // by position, so gaps must stay in the list.
    const auto values = [](const QStringList &texts) {
        std::vector<std::optional<Decimal>> out;
        for (const QString &t : texts)
            out.push_back(t.isEmpty() ? std::nullopt : ParseDecimal(t));
        return out;
    };
    const std::optional<Decimal> average = SubjectAverage(values(scores), values(periods));
    QCOMPARE(average ? ShortDecimal(*average, 4) : QString(), expected);
}

void TestScheme::statistics()
{
    // The leading empty value must not be counted, so the ten scores from 50 to 95 give a count of
    // 10 and not 11.
    std::vector<std::optional<Decimal>> values{std::nullopt};
    for (int v = 50; v <= 95; v += 5)
        values.push_back(Decimal(v));
    const Statistics s = Describe(values, 60);
    QCOMPARE(s.count, 10);
    // 725 / 10 = 72.5, held as the fraction 145/2. The median agrees, as it lies midway between 70
    // and 75.
    QCOMPARE(*s.mean, Decimal(145, 2));
    QCOMPARE(*s.median, Decimal(145, 2));
    // sqrt(2062.5 / 10) = 14.3614066163…
    QCOMPARE(FormatDecimal(*s.deviation, 10), QStringLiteral("14.3614066163"));
    // The squared deviations above are divided by the count itself, not by the count less one.
    QCOMPARE(*s.highest, Decimal(95));
    QCOMPARE(*s.lowest, Decimal(50));
    // A score equal to the pass line passes: 60 to 95 are eight of the ten.
    QCOMPARE(s.passing, 8);
    QCOMPARE(*s.passRate, Decimal(4, 5));
    // ceil(1.2) = 2, ceil(2.5) = 3, 5 values
    QCOMPARE(*s.top12, Decimal(185, 2));
    // Group sizes round up, so the top quarter is 95, 90 and 85 with mean 90, and the top 12% is
    // 95 and 90 with mean 92.5.
    QCOMPARE(*s.top25, Decimal(90));
    QCOMPARE(*s.top50, Decimal(85));
    // The lowest three are 50, 55 and 60. The bottom 12% takes two, (50 + 55) / 2 = 52.5.
    QCOMPARE(*s.bottom25, Decimal(55));
    QCOMPARE(*s.bottom12, Decimal(105, 2));
}

void TestScheme::statisticsOfNothing()
{
    const std::vector<std::optional<Decimal>> values{std::nullopt};
    const Statistics s = Describe(values, 60);
    QCOMPARE(s.count, 0);
    // With no scores there is nothing to divide by, so these values stay absent and are not
    // reported as 0.
    QVERIFY(!s.mean && !s.median && !s.deviation && !s.top12 && !s.bottom12 && !s.passRate);
}

void TestScheme::refused_data()
{
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<QString>("expected"); // a part of the message

    // The message begins with the scheme's quoted name and then the place of the fault, here the
    // category whose children disagree.
    QTest::newRow("some weights given, some not")
        << Two("40%") << "test\", 學期成績: some items have a weight";
    QTest::newRow("a weight that is no number")
        << Two("4x", "6") << "學期成績 › A: the weight \"4x\" is not a number";
    QTest::newRow("a negative weight") << Two("-1", "2") << "the weight \"-1\"";
    // Shares are a weight over the sum of weights, and a sum of 0 allows none.
    QTest::newRow("every weight 0") << Two("0", "0%") << "every weight is 0";
    Scheme ratio = Two();
    ratio.root.ratio = QStringLiteral("4:6:1");
    QTest::newRow("a ratio of three for two") << ratio << "\"4:6:1\" has 3 numbers for 2 items";
    Scheme drop = Two();
    // At least one item has to remain, so at most one of two may be dropped.
    drop.root.dropLowest = 2;
    QTest::newRow("dropping every item") << drop << "drops the lowest 2 of 2";
    Scheme twice = Two();
    twice.root.children[1].id = QStringLiteral("A");
    QTest::newRow("an id used twice") << twice << "學期成績 › B: its id \"A\"";
    Scheme makeUpKey = Two();
    // A's make-up column is stored under a key derived from A's id. An item with that key as its
    // id could not be told from the column.
    makeUpKey.root.children[1].id = MakeUpKey(QStringLiteral("A"));
    QTest::newRow("an id that is a make-up column's key")
        << makeUpKey << "ends as a make-up column's key";
    Scheme nameless = Two();
    // A name made only of spaces counts as missing.
    nameless.root.children[0].name = QStringLiteral(" ");
    QTest::newRow("a nameless item") << nameless << "without a name";
    Scheme full = Two();
    full.root.children[1].fullMarks = QStringLiteral("0");
    QTest::newRow("滿分 0") << full << "學期成績 › B: full marks \"0\"";
    Scheme empty = Flat({Category(QStringLiteral("平時"), {})});
    QTest::newRow("an empty category") << empty << "學期成績 › 平時: a category without items";
    QTest::newRow("rounding to 11 places")
        << WithSemester(Two(), RoundMode::HalfUp, 11) << "rounding to 11 places";
    Scheme pass = Two();
    pass.passLine = QStringLiteral("101");
    QTest::newRow("a pass line above 100") << pass << "the pass line \"101\"";
    // Replacing the root with a leaf leaves a scheme that has no children to average.
    Scheme leaf = Two();
    leaf.root = Item(QStringLiteral("學期成績"));
    QTest::newRow("an item at the root") << leaf << "must be a category";
}

void TestScheme::refused()
{
    QFETCH(Scheme, scheme);
    QFETCH(QString, expected);
    QString error;
    QVERIFY(!Compile(scheme, &error));
    // Only a part of the message is compared, so its other wording may change freely. The full
    // text is printed when the check fails.
    QVERIFY2(error.contains(expected), qPrintable(error));
}

void TestScheme::templatesCompile()
{
    const QStringList names = TemplateNames();
    // The count is fixed on purpose in this check: adding or removing a template means changing it
    // here too.
    QCOMPARE(names.size(), 4);
    for (const QString &name : names) {
        // Every name that is listed must also be found and compile without an error.
        const std::optional<Scheme> scheme = Template(name);
        QVERIFY(scheme);
        QString error;
        QVERIFY2(Compile(*scheme, &error), qPrintable(error));
    }
    QVERIFY(!Template(QStringLiteral("no such scheme")));
}

// The main function starts without a GUI application, so no display is needed. Q_OBJECT in a
// source file requires the generated .moc to be included at its end.
QTEST_GUILESS_MAIN(TestScheme)
#include "tst_scheme.moc"
