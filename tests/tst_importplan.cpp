// SPDX-License-Identifier: MIT
// Planning an import from a table of cells: which row is the header, which column is which,
// what each cell's text becomes, and each problem's message with its file, row and column.

#include "classbook/importplan.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/operations.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace classbook;

namespace {

// The literals hold Chinese and full-width characters, so they are decoded as UTF-8; Latin-1 would
// garble every header.
Cell T(const char *text)
{
    return Cell::MakeText(QString::fromUtf8(text));
}

// A number cell carries its value and its spelling apart, so a row can give the two different
// digits and show which one the plan uses.
Cell N(double v, const char *spelled)
{
    return Cell::MakeNumber(v, QString::fromLatin1(spelled));
}

// The formula stands without its equals sign, next to the result last computed for it.
Cell F(const char *formula, double cached)
{
    return {Cell::Kind::Formula, QString::fromLatin1(formula), cached};
}

} // namespace

// QTest columns hold their values as QVariant, so these types are declared to the meta-type
// system, at global scope as the macro requires.
Q_DECLARE_METATYPE(classbook::Table)
Q_DECLARE_METATYPE(classbook::SheetKind)

class TestImportPlan : public QObject
{
    Q_OBJECT

private slots:
    // The messages and notes are compared word for word in English, so the language is set before
    // the first test runs.
    void initTestCase() { SetLanguage(Language::English); }
    void plans_data();
    void plans();
    void problems_data();
    void problems();
    void quickHomeworkCellsTickTheirBoxes();
    void computingNeedsNoSeat();
    void classImportMatchesBySeat();
};

// After seat, number and name come six fields: four homework scores, midterm and final. An empty
// one still takes its place between the bars, so a score in the wrong column fails the comparison.
void TestImportPlan::plans_data()
{
    QTest::addColumn<SheetKind>("sheet");
    QTest::addColumn<Table>("table");
    // Each planned row as "seat|number|name|fields..." and the note.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("note");

    QTest::newRow("chinese headers, every column")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("學號"), T("姓名"), T("作業1"), T("作業2"), T("作業3"), T("作業4"),
                   T("期中考"), T("期末考")},
                  {N(1, "1"), T("110001"), T("王小明"), N(80, "80"), N(90, "90"), T("70"), T("100"),
                   N(75, "75"), N(88, "88")}}}
        << QStringList{"1|110001|王小明|80|90|70|100|75|88"} << "";
    // Only the second homework has a column, so its score must land in the second field and leave
    // the first empty. The text cells stay as typed: 0042 keeps its zeros, 85分 its suffix, and the
    // seat its blanks beside the 7 read from it.
    QTest::newRow("english headers in any case, width and spacing")
        << SheetKind::Weighted
        << Table{{{T("Seat No"), T("ＩＤ"), T("name"), T("HW 2"), T("Midterm"), T("final")},
                  {T(" 7 "), T("0042"), T("Lin"), T("85分"), T(""), T("60")}}}
        << QStringList{" 7 →7|0042|Lin||85分||||60"} << "";
    QTest::newRow("a title row above the header is passed over")
        << SheetKind::Weighted
        << Table{{{T("301 班 期中成績")}, {}, {T("座號"), T("期中考")}, {N(3, "3"), N(66, "66")}}}
        << QStringList{"3|||||||66|"} << "";
    // The value counts, not the file's spelling: 82.4 spelled 82.400000000000006 is planned as
    // 82.4.
    QTest::newRow("number cells read as the sheet writes numbers")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("作業1"), T("作業2"), T("作業3")},
                  {N(2, "2"), N(82.4, "82.400000000000006"), N(-3, "-3"), N(0.5, "0.5")}}}
        << QStringList{"2|||82.4|-3|0.5|||"} << "";
    // The note names B and E only. The total in C is a known result column, and D has no header to
    // name, though a cell below it holds text.
    QTest::newRow("unknown columns are left out and named; results are recomputed")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("性別"), T("學期總分"), T(""), T("備註")},
                  {N(4, "4"), T("女"), N(99, "99"), T("x"), T("轉入")}}}
        << QStringList{"4||||||||"} << "ignored.csv: columns left out: B (性別), E (備註)";
    // The third row has a blank seat, a blank name and a remark in a column left out, so it is
    // skipped instead of being refused for its missing seat.
    QTest::newRow("rows without any text of ours are skipped")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("姓名"), T("備註")},
                  {},
                  {T(""), T(" "), T("only a remark")},
                  {N(5, "5"), T("陳怡君")}}}
        << QStringList{"5||陳怡君||||||"} << "ignored.csv: columns left out: C (備註)";
    // Each character is replaced singly and nothing is trimmed: the leading line break leaves a
    // blank before 85, and the CR LF pair leaves two between the sevens.
    QTest::newRow("a tab or line break in a score is a blank, as in the sheet's field")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("作業1"), T("作業2"), T("作業3")},
                  {N(6, "6"), T("\n85"), T("9\t0"), T("7\r\n7")}}}
        << QStringList{"6||| 85|9 0|7  7|||"} << "";
}

void TestImportPlan::plans()
{
    QFETCH(SheetKind, sheet);
    QFETCH(Table, table);
    QFETCH(QStringList, rows);
    QFETCH(QString, note);

    ImportPlan plan;
    QString error;
    QVERIFY2(PlanImport(table, "ignored.csv", sheet, SeatRule::Required, &plan, &error),
             qPrintable(error));
    QStringList planned;
    for (const ImportPlan::Row &row : plan.rows) {
        // A seat typed with blanks around it is written as text, arrow, number, as in " 7 →7";
        // otherwise the number alone. Reading the seat unchecked relies on SeatRule::Required,
        // under which a student without one fails the plan.
        QStringList parts{row.seatText.trimmed() == row.seatText
                              ? QString::number(*row.seat)
                              : row.seatText + "→" + QString::number(*row.seat),
                          row.number, row.name};
        for (const QString &f : row.fields)
            parts << f;
        planned << parts.join('|');
    }
    QCOMPARE(planned, rows);
    QCOMPARE(plan.note, note);
}

// Rows in the messages count from 1 with the header included, and columns go by letter, so the
// first student under a header in the first row is on row 2.
void TestImportPlan::problems_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("message");

    QTest::newRow("no header anywhere")
        << Table{{{T("Student"), T("Score")}, {T("A"), N(1, "1")}}}
        << "roster.xlsx: no row of headers names a column of the weighted sheet (座號, 學號, 姓名, "
           "作業1, 作業2, 作業3, 作業4, 期中考, 期末考)";
    // This is a problem only because the seat is required; computingNeedsNoSeat plans a like table
    // under SeatRule::Optional.
    QTest::newRow("no seat column")
        << Table{{{T("姓名"), T("期中考")}, {T("A"), N(1, "1")}}}
        << "roster.xlsx: row 1: there is no 座號 (seat) column, which tells the students apart";
    // The Chinese and the English header name the same column, so the clash is found although the
    // texts differ. No student row is needed for it.
    QTest::newRow("a column twice")
        << Table{{{T("座號"), T("期中考"), T("姓名"), T("midterm")}}}
        << "roster.xlsx: row 1, column D: column D is 期中考 again (first in column B)";
    QTest::newRow("a text where a seat number belongs")
        << Table{{{T("座號"), T("姓名")}, {N(1, "1"), T("A")}, {T("三"), T("B")}}}
        << "roster.xlsx: row 3, column A: \"三\" is not a seat number (a whole number from 1)";
    QTest::newRow("a fraction where a seat number belongs")
        << Table{{{T("姓名"), T("座號")}, {T("A"), N(1.5, "1.5")}}}
        << "roster.xlsx: row 2, column B: \"1.5\" is not a seat number (a whole number from 1)";
    QTest::newRow("a seat of zero")
        << Table{{{T("座號"), T("姓名")}, {N(0, "0"), T("A")}}}
        << "roster.xlsx: row 2, column A: \"0\" is not a seat number (a whole number from 1)";
    // The name makes this row a student, so the empty seat is an error and the row is not skipped
    // as blank.
    QTest::newRow("a student without a seat") << Table{{{T("座號"), T("姓名")}, {Cell{}, T("A")}}}
                                              << "roster.xlsx: row 2, column A: has no seat number";
    // Seats are compared as numbers: the text cell "1" clashes with the number cell 1 on row 2.
    QTest::newRow("a duplicate seat") << Table{{{T("座號"), T("姓名")},
                                                {N(1, "1"), T("A")},
                                                {N(2, "2"), T("B")},
                                                {T("1"), T("C")}}}
                                      << "roster.xlsx: row 4, column A: seat 1 is on row 2 already";
    // The cell is refused even though it carries a computed result of 80.
    QTest::newRow("a formula cell")
        << Table{{{T("座號"), T("期末考")}, {N(1, "1"), F("AVERAGE(C2:D2)", 80)}}}
        << "roster.xlsx: row 2, column B: holds a formula (AVERAGE(C2:D2)); save the sheet with "
           "values instead of formulas";
    // 1001 is the shortest length past the limit of 1000.
    QTest::newRow("a cell longer than a field holds")
        << Table{{{T("座號"), T("姓名")}, {N(1, "1"), Cell::MakeText(QString(1001, u'x'))}}}
        << "roster.xlsx: row 2, column B: holds 1001 characters; a cell of the class book holds "
           "at most 1000";
}

void TestImportPlan::problems()
{
    QFETCH(Table, table);
    QFETCH(QString, message);
    ImportPlan plan;
    QString error;
    QVERIFY(
        !PlanImport(table, "roster.xlsx", SheetKind::Weighted, SeatRule::Required, &plan, &error));
    QCOMPARE(error, message);
}

// On the quick sheet homework k sits in field k + 1 and tick k - 1, so homework 10 is field 11 and
// the last tick.
void TestImportPlan::quickHomeworkCellsTickTheirBoxes()
{
    const Table table{{{T("座號"), T("期末考"), T("平時作業1"), T("平時作業2"), T("homework 10")},
                       {N(1, "1"), N(85, "85"), N(90, "90"), T(""), T("0")}}};
    ImportPlan plan;
    QString error;
    QVERIFY2(PlanImport(table, "q.csv", SheetKind::Quick, SeatRule::Required, &plan, &error),
             qPrintable(error));
    QCOMPARE(plan.rows.size(), std::size_t(1));
    const Student s = StudentOf(plan, plan.rows[0]);
    QCOMPARE(s.fields[0], QString("85"));
    QCOMPARE(s.fields[2], QString("90"));
    QCOMPARE(s.fields[11], QString("0"));
    // A box is ticked by text in its cell, not by a score above zero: homework 10 with "0" is
    // ticked, homework 2 with an empty cell is not.
    const std::vector<bool> ticks{true,  false, false, false, false,
                                  false, false, false, false, true};
    QCOMPARE(s.ticks, ticks);
}

// Under SeatRule::Optional both rows are planned and the seat stays unset, so code using such a
// plan must test it before reading it.
void TestImportPlan::computingNeedsNoSeat()
{
    const Table table{{{T("姓名"), T("期中考")}, {T("A"), N(70, "70")}, {T("B"), N(80, "80")}}};
    ImportPlan plan;
    QString error;
    QVERIFY2(PlanImport(table, "in.csv", SheetKind::Weighted, SeatRule::Optional, &plan, &error),
             qPrintable(error));
    QCOMPARE(plan.rows.size(), std::size_t(2));
    QVERIFY(!plan.rows[1].seat);
    QCOMPARE(plan.rows[1].fields[4], QString("80"));
}

// Against a class: a seat one student holds updates that student; a seat two students hold
// could be either's, so the import is refused whole.
void TestImportPlan::classImportMatchesBySeat()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    auto file = ClassFile::Create(
        dir.filePath(QStringLiteral("c.tallyfen")),
        {QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("1"), SheetKind::Weighted},
        DesignSettings(SheetKind::Weighted), &error);
    QVERIFY2(file, qPrintable(error));
    Batch students;
    // The class itself accepts two students on seat 2, unlike an imported table, and that makes
    // the ambiguous case below possible.
    for (const int seat : {1, 2, 2}) {
        Student s;
        s.seat = seat;
        s.fields.assign(6, QString());
        students.inserts.push_back(s);
    }
    QVERIFY2(file->apply(students, nullptr, &error), qPrintable(error));
    // Each call overwrites the same file and plans from it. A failed write ends the program
    // through qFatal, since QVERIFY returns no value and cannot be used in a lambda that returns
    // bool.
    const auto import = [&](const QByteArray &csv, Batch *batch, ImportSummary *summary) {
        const QString path = dir.filePath(QStringLiteral("in.csv"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(csv) != csv.size())
            qFatal("cannot write %s", qPrintable(path));
        // Closing flushes the text to disk before PlanClassImport opens the file by its path.
        f.close();
        return PlanClassImport(*file, path, QString(), batch, summary, &error);
    };
    Batch batch;
    ImportSummary summary;
    QVERIFY2(import("座號,期末考\n1,70\n", &batch, &summary), qPrintable(error));
    QCOMPARE(summary.updated, 1);
    // One cell for one score: the seat column only finds the student and adds no edit of its own.
    QCOMPARE(batch.cells.size(), std::size_t(1));
    QCOMPARE(batch.cells[0].student, file->students()[0].id);

    // The row for seat 1 would match by itself, but the clash on seat 2 refuses the whole file.
    QVERIFY(!import("座號,期末考\n1,70\n2,80\n", &batch, &summary));
    QCOMPARE(error, dir.filePath(QStringLiteral("in.csv")) +
                        QStringLiteral(": row 3: seat 2 is held by 2 students of the class, so "
                                       "the row could be either's; nothing was imported. Give "
                                       "each of them a seat of their own, then import again"));
    // The batch still held the cell from the first import, so this also shows that a refused
    // import leaves no earlier edits in it to be applied.
    QVERIFY(batch.empty());
}

// No widget is created here, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestImportPlan)
#include "tst_importplan.moc"
