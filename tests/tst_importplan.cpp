// SPDX-License-Identifier: MIT
// Planning an import from a table of cells: which row is the header, which column is which,
// what each cell's text becomes, and each problem's message with its file, row and column.

#include "classbook/classfile.h"
#include "classbook/exporttable.h"
#include "classbook/importplan.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/operations.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace classbook;

namespace {

Cell T(const char *text)
{
    return Cell::MakeText(QString::fromUtf8(text));
}

Cell N(double v, const char *spelled)
{
    return Cell::MakeNumber(v, QString::fromLatin1(spelled));
}

Cell F(const char *formula, double cached)
{
    return {Cell::Kind::Formula, QString::fromLatin1(formula), cached};
}

} // namespace

Q_DECLARE_METATYPE(classbook::Table)
Q_DECLARE_METATYPE(classbook::SheetKind)

class TestImportPlan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetLanguage(Language::English); }
    void plans_data();
    void plans();
    void problems_data();
    void problems();
    void quickHomeworkCellsTickTheirBoxes();
    void computingNeedsNoSeat();
    void classImports_data();
    void classImports();
    void quickTicksSurviveExport_data();
    void quickTicksSurviveExport();
    void resultsAreNumberCells_data();
    void resultsAreNumberCells();
    void transferredSurviveExport();
};

void TestImportPlan::plans_data()
{
    QTest::addColumn<SheetKind>("sheet");
    QTest::addColumn<Table>("table");
    // Each planned row as "seat|number|name|fields..." and the notes: columns left out, then
    // columns recomputed.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("note");

    QTest::newRow("chinese headers, every column")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("學號"), T("姓名"), T("作業1"), T("作業2"), T("作業3"), T("作業4"),
                   T("期中考"), T("期末考")},
                  {N(1, "1"), T("110001"), T("王小明"), N(80, "80"), N(90, "90"), T("70"), T("100"),
                   N(75, "75"), N(88, "88")}}}
        << QStringList{"1|110001|王小明|80|90|70|100|75|88"} << "";
    QTest::newRow("english headers in any case, width and spacing")
        << SheetKind::Weighted
        << Table{{{T("Seat No"), T("ＩＤ"), T("name"), T("HW 2"), T("Midterm"), T("final")},
                  {T(" 7 "), T("0042"), T("Lin"), T("85分"), T(""), T("60")}}}
        << QStringList{" 7 →7|0042|Lin||85分||||60"} << "";
    QTest::newRow("a title row above the header is passed over")
        << SheetKind::Weighted
        << Table{{{T("301 班 期中成績")}, {}, {T("座號"), T("期中考")}, {N(3, "3"), N(66, "66")}}}
        << QStringList{"3|||||||66|"} << "";
    QTest::newRow("number cells read as the sheet writes numbers")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("作業1"), T("作業2"), T("作業3")},
                  {N(2, "2"), N(82.4, "82.400000000000006"), N(-3, "-3"), N(0.5, "0.5")}}}
        << QStringList{"2|||82.4|-3|0.5|||"} << "";
    QTest::newRow("unknown columns are left out and named; results are recomputed")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("性別"), T("學期總分"), T(""), T("備註")},
                  {N(4, "4"), T("女"), N(99, "99"), T("x"), T("轉入")}}}
        << QStringList{"4||||||||"}
        << "ignored.csv: columns left out: B (性別), E (備註)\n"
           "ignored.csv: recomputed, not read: C (學期總分)";
    QTest::newRow("a formula counts its cached value; result formulas are recomputed")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("作業1"), T("作業小計"), T("學期總分")},
                  {F("ROW()-1", 1), F("B3", 82.4), F("SUM(B2:E2)", qQNaN()), F("J2", 99)}}}
        << QStringList{"1|||82.4|||||"}
        << "ignored.csv: recomputed, not read: C (作業小計), D (學期總分)";
    QTest::newRow("rows without any text of ours are skipped")
        << SheetKind::Weighted
        << Table{{{T("座號"), T("姓名"), T("備註")},
                  {},
                  {T(""), T(" "), T("only a remark")},
                  {N(5, "5"), T("陳怡君")}}}
        << QStringList{"5||陳怡君||||||"} << "ignored.csv: columns left out: C (備註)";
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
        QStringList parts{row.seatText.trimmed() == row.seatText
                              ? QString::number(*row.seat)
                              : row.seatText + "→" + QString::number(*row.seat),
                          row.number, row.name};
        for (const QString &f : row.fields)
            parts << f;
        planned << parts.join('|');
    }
    QCOMPARE(planned, rows);
    QStringList notes{plan.note, plan.recomputed};
    notes.removeAll(QString());
    QCOMPARE(notes.join('\n'), note);
}

void TestImportPlan::problems_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("message");

    QTest::newRow("no header anywhere")
        << Table{{{T("Student"), T("Score")}, {T("A"), N(1, "1")}}}
        << "roster.xlsx: no row of headers names a column of the weighted sheet (座號, 學號, 姓名, "
           "作業1, 作業2, 作業3, 作業4, 期中考, 期末考)";
    QTest::newRow("no seat column")
        << Table{{{T("姓名"), T("期中考")}, {T("A"), N(1, "1")}}}
        << "roster.xlsx: row 1: there is no 座號 (seat) column, which tells the students apart";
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
    QTest::newRow("a student without a seat") << Table{{{T("座號"), T("姓名")}, {Cell{}, T("A")}}}
                                              << "roster.xlsx: row 2, column A: has no seat number";
    QTest::newRow("a duplicate seat") << Table{{{T("座號"), T("姓名")},
                                                {N(1, "1"), T("A")},
                                                {N(2, "2"), T("B")},
                                                {T("1"), T("C")}}}
                                      << "roster.xlsx: row 4, column A: seat 1 is on row 2 already";
    QTest::newRow("a 學號 twice") << Table{{{T("座號"), T("學號"), T("姓名")},
                                            {N(1, "1"), T("1130101"), T("A")},
                                            {N(2, "2"), T(" 1130101"), T("B")}}}
                                  << "roster.xlsx: row 3, column B: 學號 1130101 is on row 2 "
                                     "already";
    QTest::newRow("a formula without a value in a score column")
        << Table{{{T("座號"), T("期末考")}, {N(1, "1"), F("AVERAGE(C2:D2)", qQNaN())}}}
        << "roster.xlsx: row 2, column B: holds a formula (=AVERAGE(C2:D2)) without a saved "
           "value; open the file in a spreadsheet program and save it, then import it again";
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
    const std::vector<bool> ticks{true,  false, false, false, false,
                                  false, false, false, false, true};
    QCOMPARE(s.ticks, ticks);
}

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

namespace {

// The class's students by seat as "seat|學號|name|期末考", "|轉出" after one who has left.
QStringList Roster(const ClassFile &file)
{
    QStringList rows;
    for (const Student &s : StudentsBySeat(file))
        rows << QStringList{QString::number(s.seat), s.number, s.name, s.fields[5]}.join('|') +
                    (s.transferred ? "|轉出" : "");
    return rows;
}

} // namespace

void TestImportPlan::classImports_data()
{
    QTest::addColumn<QStringList>("before"); // the class, as Roster() shows it
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");   // the summary, or the refusal
    QTest::addColumn<QStringList>("after"); // the class afterwards; a refusal leaves `before`

    const QStringList two{"3|1130103|黃柏堃|81", "4|1130104|林怡君|92"};
    QTest::newRow("the same 學號 at a new seat moves the student and their scores")
        << two << QByteArray("座號,學號,姓名\n5,1130103,黃柏堃\n")
        << "roster.csv: 0 new, 0 updated, 1 moved, 0 unchanged; 黃柏堃 (1130103): seat 3 → 5"
        << QStringList{"4|1130104|林怡君|92", "5|1130103|黃柏堃|81"};
    QTest::newRow("a new 學號 at a seat another student holds is refused, naming both")
        << two << QByteArray("座號,學號,姓名,期末考\n3,1130199,王新生,60\n4,1130104,林怡君,93\n")
        << "roster.csv: nothing was imported; two students would share a seat:\n"
           "seat 3: the class has 黃柏堃 (1130103), the file has 王新生 (1130199)\n"
           "Check the seats and 學號 in the file. If a student of the class has left, mark them "
           "轉出 in the window's import; if they changed seat, change it in the class first. "
           "Then import again."
        << two;
    QTest::newRow("a student moved by 學號 onto a held seat is refused")
        << two << QByteArray("座號,學號,姓名\n4,1130103,黃柏堃\n")
        << "roster.csv: nothing was imported; two students would share a seat:\n"
           "seat 4: the class has 林怡君 (1130104), the file has 黃柏堃 (1130103)\n"
           "Check the seats and 學號 in the file. If a student of the class has left, mark them "
           "轉出 in the window's import; if they changed seat, change it in the class first. "
           "Then import again."
        << two;
    QTest::newRow("a new 學號 at a seat the file frees is a new student")
        << two << QByteArray("座號,學號,姓名\n3,1130199,王新生\n6,1130103,黃柏堃\n")
        << "roster.csv: 1 new, 0 updated, 1 moved, 0 unchanged; 黃柏堃 (1130103): seat 3 → 6"
        << QStringList{"3|1130199|王新生|", "4|1130104|林怡君|92", "6|1130103|黃柏堃|81"};
    QTest::newRow("students the file leaves out are kept")
        << two << QByteArray("座號,學號,姓名,期末考\n4,1130104,林怡君,95\n")
        << "roster.csv: 0 new, 1 updated, 0 moved, 0 unchanged"
        << QStringList{"3|1130103|黃柏堃|81", "4|1130104|林怡君|95"};
    QTest::newRow("a changed name is applied and reported by name")
        << two << QByteArray("座號,學號,姓名\n3,1130103,黃柏坤\n")
        << "roster.csv: 0 new, 1 updated, 0 moved, 0 unchanged; 黃柏堃 (1130103): name 黃柏堃 → "
           "黃柏坤"
        << QStringList{"3|1130103|黃柏坤|81", "4|1130104|林怡君|92"};
    QTest::newRow("without a 學號 column, seat and name tell the student")
        << two << QByteArray("座號,姓名,期末考\n3,黃柏堃,70\n")
        << "roster.csv: 0 new, 1 updated, 0 moved, 0 unchanged"
        << QStringList{"3|1130103|黃柏堃|70", "4|1130104|林怡君|92"};
    QTest::newRow("without a 學號 column, another name at a seat is refused")
        << two << QByteArray("座號,姓名,期末考\n3,王新生,70\n")
        << "roster.csv: nothing was imported; two students would share a seat:\n"
           "seat 3: the class has 黃柏堃 (1130103), the file has 王新生\n"
           "Check the seats and 學號 in the file. If a student of the class has left, mark them "
           "轉出 in the window's import; if they changed seat, change it in the class first. "
           "Then import again."
        << two;
    QTest::newRow("a student without a 學號 gets the file's")
        << QStringList{"3||黃柏堃|81"} << QByteArray("座號,學號,姓名\n3,1130103,黃柏堃\n")
        << "roster.csv: 0 new, 1 updated, 0 moved, 0 unchanged; 黃柏堃: 學號 1130103"
        << QStringList{"3|1130103|黃柏堃|81"};
    QTest::newRow("a student 轉出 holds no seat: a new 學號 there is a new student")
        << QStringList{"3|1130103|黃柏堃|81|轉出", "4|1130104|林怡君|92"}
        << QByteArray("座號,學號,姓名\n3,1130199,王新生\n")
        << "roster.csv: 1 new, 0 updated, 0 moved, 0 unchanged"
        << QStringList{"3|1130103|黃柏堃|81|轉出", "3|1130199|王新生|", "4|1130104|林怡君|92"};
    QTest::newRow("an export's 狀態 column brings the students 轉出 back as they were")
        << QStringList{"3|1130103|黃柏堃|81|轉出", "3|1130199|王新生|"}
        << QByteArray("座號,學號,姓名,期末考,狀態\n3,1130103,黃柏堃,81,轉出\n3,1130199,王新生,,\n")
        << "roster.csv: 0 new, 0 updated, 0 moved, 2 unchanged"
        << QStringList{"3|1130103|黃柏堃|81|轉出", "3|1130199|王新生|"};
    QTest::newRow("a row 轉出 in the file marks its student, and a new one joins 轉出")
        << two << QByteArray("座號,學號,姓名,狀態\n4,1130104,林怡君,轉出\n4,1130105,陳新,\n")
        << "roster.csv: 1 new, 1 updated, 0 moved, 0 unchanged; 林怡君 (1130104): 轉出"
        << QStringList{"3|1130103|黃柏堃|81", "4|1130104|林怡君|92|轉出", "4|1130105|陳新|"};
    QTest::newRow("a class holding a seat twice is refused, naming both")
        << QStringList{"3|1130103|黃柏堃|81", "3|1130199|王新生|"}
        << QByteArray("座號,學號,姓名\n5,1130103,黃柏堃\n")
        << "roster.csv: the class has two students at seat 3: 黃柏堃 (1130103) and 王新生 "
           "(1130199); give one of them another seat in the class, then import again"
        << QStringList{"3|1130103|黃柏堃|81", "3|1130199|王新生|"};
    QTest::newRow("a class holding a 學號 twice is refused, naming both")
        << QStringList{"3|1130103|黃柏堃|81", "4|1130103|林怡君|92"}
        << QByteArray("座號,學號,姓名\n5,1130105,王新生\n")
        << "roster.csv: the class has two students with 學號 1130103: seat 3 黃柏堃 and seat 4 "
           "林怡君; correct one of them in the class, then import again"
        << QStringList{"3|1130103|黃柏堃|81", "4|1130103|林怡君|92"};
}

void TestImportPlan::classImports()
{
    QFETCH(QStringList, before);
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QFETCH(QStringList, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QString error;
    auto file =
        ClassFile::Create("c.tallyfen", ClassInfo{}, DesignSettings(SheetKind::Weighted), &error);
    QVERIFY2(file, qPrintable(error));
    Batch students;
    for (const QString &line : before) {
        const QStringList parts = line.split('|');
        Student s;
        s.seat = parts[0].toInt();
        s.number = parts[1];
        s.name = parts[2];
        s.fields.assign(6, QString());
        s.fields[5] = parts[3];
        s.transferred = parts.size() > 4;
        students.inserts.push_back(s);
    }
    QVERIFY2(file->apply(students, nullptr, &error), qPrintable(error));
    QFile roster("roster.csv");
    QVERIFY(roster.open(QIODevice::WriteOnly));
    roster.write(csv);
    roster.close();

    ImportSummary summary;
    if (ImportIntoClass(*file, "roster.csv", QString(), &summary, &error)) {
        QStringList said{QStringLiteral("roster.csv: %1 new, %2 updated, %3 moved, %4 unchanged")
                             .arg(summary.added)
                             .arg(summary.updated)
                             .arg(summary.moved)
                             .arg(summary.same)};
        said << summary.changes;
        QCOMPARE(said.join("; "), message);
    } else {
        QCOMPARE(error, message);
    }
    QCOMPARE(Roster(*file), after);
    // What memory holds is what the file holds.
    file.reset();
    file = ClassFile::Open("c.tallyfen", &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(Roster(*file), after);
}

void TestImportPlan::quickTicksSurviveExport_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "out.csv";
    QTest::newRow("xlsx") << "out.xlsx";
}

// Every homework cell's text and tick come back from an export: ticked scores, an unticked
// score (written in parentheses), an unticked text, an empty unticked box.
void TestImportPlan::quickTicksSurviveExport()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    const ClassInfo info{"", "", "", SheetKind::Quick};
    const std::vector<QString> percent{"40", "30", "30"};
    QString error;
    auto from = ClassFile::Create("from.tallyfen", info, percent, &error);
    QVERIFY2(from, qPrintable(error));
    Student s;
    s.seat = 1;
    s.name = "林一";
    s.fields = {"90", "70", "80", "60", "缺交", "", "", "", "", "", "", ""};
    s.ticks = {true, false, false, false, true, true, true, true, true, true};
    Batch b;
    b.inserts = {s};
    QVERIFY2(from->apply(b, nullptr, &error), qPrintable(error));
    QVERIFY2(ExportClass(*from, name, false, &error), qPrintable(error));

    auto to = ClassFile::Create("to.tallyfen", info, percent, &error);
    QVERIFY2(to, qPrintable(error));
    ImportSummary summary;
    QVERIFY2(ImportIntoClass(*to, name, QString(), &summary, &error), qPrintable(error));
    QCOMPARE(to->students().size(), std::size_t(1));
    const Student &back = to->students().front();
    // An empty ticked box is written as 0, as the sheet counts it.
    std::vector<QString> fields = s.fields;
    std::fill(fields.begin() + 6, fields.end(), QString("0"));
    QCOMPARE(back.fields, fields);
    QCOMPARE(back.ticks, s.ticks);
}

void TestImportPlan::resultsAreNumberCells_data()
{
    QTest::addColumn<QString>("homework"); // 作業1, the only score
    QTest::addColumn<QString>("total");    // 學期總分 as shown
    QTest::addColumn<bool>("number");
    QTest::newRow("a fraction shown without its leading zero") << "4"
                                                               << ".4" << true;
    QTest::newRow("a negative fraction") << "-4"
                                         << "-.4" << true;
    QTest::newRow("a whole number") << "100"
                                    << "10" << true;
    QTest::newRow("a result without a value stays a text") << "1e309"
                                                           << "1E+309" << false;
}

// A spreadsheet sums every result that has a numeric value; only results without one are text.
void TestImportPlan::resultsAreNumberCells()
{
    QFETCH(QString, homework);
    QFETCH(QString, total);
    QFETCH(bool, number);
    Student s;
    s.seat = 1;
    s.fields = {homework, "", "", "", "", ""};
    const Table table = TableOf(SheetKind::Weighted, DesignSettings(SheetKind::Weighted), {s});
    const Cell &cell = table.rows[1].back();
    QCOMPARE(cell.text, total);
    QCOMPARE(cell.kind, number ? Cell::Kind::Number : Cell::Kind::Text);
    if (number)
        QCOMPARE(cell.number, total.toDouble());
}

// A class with a student 轉出 sharing a seat exports and imports back into itself unchanged.
void TestImportPlan::transferredSurviveExport()
{
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    QString error;
    auto file =
        ClassFile::Create("c.tallyfen", ClassInfo{}, DesignSettings(SheetKind::Weighted), &error);
    QVERIFY2(file, qPrintable(error));
    Student gone, taken;
    gone.seat = taken.seat = 3;
    gone.number = "1130103";
    gone.name = "黃柏堃";
    gone.fields = {"", "", "", "", "", "81"};
    gone.transferred = true;
    taken.number = "1130199";
    taken.name = "王新生";
    taken.fields.assign(6, QString());
    Batch b;
    b.inserts = {gone, taken};
    QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
    const QStringList before = Roster(*file);
    for (const char *name : {"out.csv", "out.xlsx"}) {
        QVERIFY2(ExportClass(*file, name, false, &error), qPrintable(error));
        ImportSummary summary;
        QVERIFY2(ImportIntoClass(*file, name, QString(), &summary, &error), qPrintable(error));
        QCOMPARE(summary.same, 2);
        QCOMPARE(Roster(*file), before);
    }
}

QTEST_GUILESS_MAIN(TestImportPlan)
#include "tst_importplan.moc"
