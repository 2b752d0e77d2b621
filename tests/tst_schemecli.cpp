// SPDX-License-Identifier: MIT
// A class with its own grading scheme on the command line, run as a teacher runs it: made
// from a template, a scheme file or another class, filled from a spreadsheet by item names,
// exported with its results and rank, and the refusals.

#include "classbook/scheme/schemefile.h"
#include "classbook/scheme/templates.h"
#include "classbook/spreadsheet.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the program at TALLYFEN_PROGRAM as a child process and judges it by its exit status, its
// two output streams and the files it leaves. Tests chain commands in a temporary folder of their
// own: new makes a class file, import fills it and export or compute writes it out, so one command
// reaches the next only through files there. Write prepares the inputs and Lines reads a CSV back
// for comparison with whole expected rows. Report cards are checked through the text that
// pdftotext extracts. The refusals are a table of rows, all run by one test.
struct Run
{
    // Stays -1 when the program did not start or finish in time, which matches none of the
    // statuses 0, 1 and 2 the tests expect.
    int status = -1;
    QString out;
    QString err;
};

// Blocks until the program ends. The folder becomes its working directory, so the bare file names
// in the arguments resolve there.
Run Tallyfen(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides LANG and the other LC_ variables, so the English messages and UTF-8 text
    // compared below do not depend on the locale of the machine. LANGUAGE is a separate list of
    // preferred translations, so it is taken out as well.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TALLYFEN_PROGRAM), arguments);
    // Gives the child an end of file on standard input, so a command that reads from it cannot
    // hang waiting for the test.
    process.closeWriteChannel();
    // False after 60 seconds, and also when the program could not be started. The second wait lets
    // the killed process end before QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Must stay void, because QVERIFY leaves the function with a plain return. The file closes when
// the function ends, so its content is on disk before the next command runs.
void Write(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Splits on CRLF only: a file with bare line feeds would come back as one entry and fail the
// comparison. The end of the last row adds no entry, and a file that cannot be opened gives an
// empty list, on which value(1) is an empty string.
QStringList Lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // A byte order mark would otherwise stick to the first heading and spoil the comparison of row
    // 0.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

class TestSchemeCli : public QObject
{
    Q_OBJECT

private slots:
    void templateImportExport();
    void schemeFileAndRankWithTies();
    void makeUpColumnImportExport();
    void copiesAnotherClassesScheme();
    void xlsxGroupsByCategoryAndReadsBack();
    void sheetKindsAsSchemes();
    void severalSubjects();
    void refused_data();
    void refused();
};

// Takes one class through import, CSV and PDF, then imports a second file with fewer columns over
// the first.
void TestSchemeCli::templateImportExport()
{
    QTemporaryDir dir;
    Run r = Tallyfen(dir.path(),
                     {"new", "301.tallyfen", "--scheme", "國中-平時40定期60", "--name", "301"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // 備註 is the tenth column and no item of the scheme, hence the notice about J. The other cells
    // mix plain marks with 缺, 免, 補75 and a full-width ８０, which must count as 80 yet be exported
    // as typed.
    Write(dir.filePath("scores.csv"),
          "座號,姓名,小考1,小考2,作業1,作業2,第一次段考,第二次段考,第三次段考,備註\n"
          "1,王小明,80,缺,免,補75,70,８０,93,好\n"
          "2,李小華,90,90,90,90,90,90,90,\n");
    r = Tallyfen(dir.path(), {"import", "301.tallyfen", "scores.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains("columns left out: J (備註)"), qPrintable(r.err));
    QVERIFY2(r.out.contains("2 new students"), qPrintable(r.out));

    r = Tallyfen(dir.path(), {"export", "301.tallyfen", "301.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // 平時 (80 + 0 + 60) / 3 = 46.67 (補75 passed: 60; 免 left out); 定期 81; 18.67 + 48.6
    // 國中 publishes no rank.
    QCOMPARE(Lines(dir.filePath("301.csv")),
             (QStringList{"座號,學號,姓名,小考1,小考2,作業1,作業2,第一次段考,第二次段考,第三次段考,"
                          "平時成績,定期評量,學期成績",
                          "1,,王小明,80,缺,免,補75,70,８０,93,46.67,81,67",
                          "2,,李小華,90,90,90,90,90,90,90,90,90,90"}));

    // Report cards: a page each, the marks as typed and the scores they count.
    r = Tallyfen(dir.path(), {"export", "301.tallyfen", "301.pdf"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {"-layout", dir.filePath("301.pdf"), "-"});
    QVERIFY2(text.waitForFinished(), "pdftotext (poppler-utils) is needed");
    // pdftotext ends each page with a form feed, so two pages split into three parts.
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    QCOMPARE(pages.size(), 3); // two pages and what follows the last
    QVERIFY2(pages[0].contains(QStringLiteral("王小明")) && !pages[0].contains("李小華"),
             qPrintable(pages[0]));
    // The -layout option pads columns with runs of spaces. Collapsing them lets a row match as
    // item, mark as typed, score counted: 缺 counts 0 and 補75 counts 60.
    const QString card = pages[0].simplified();
    for (const char *part : {"小考2 缺 0", "作業2 補75 60", "平時成績 46.67", "學期成績 及格 67"})
        QVERIFY2(card.contains(QString::fromUtf8(part)), part);

    // A second import changes only what differs; an emptied cell empties its mark.
    Write(dir.filePath("again.csv"), "座號,小考2,作業1\n1,85,\n2,90,90\n");
    // The file has neither names nor exams, and those must survive: a column that is absent leaves
    // its data alone, while an empty cell under a present heading clears the mark. Seat 2 brings
    // the marks it already has, so it counts as unchanged.
    r = Tallyfen(dir.path(), {"import", "301.tallyfen", "again.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("1 updated, 0 moved, 1 unchanged"), qPrintable(r.out));
    r = Tallyfen(dir.path(), {"export", "301.tallyfen", "301.csv"});
    // 作業1 is now empty and left out: 平時 (80 + 85 + 60) / 3 = 75, and 0.4 × 75 + 0.6 × 81 = 78.6,
    // shown as 79.
    QCOMPARE(Lines(dir.filePath("301.csv")).value(1),
             QStringLiteral("1,,王小明,80,85,,補75,70,８０,93,75,81,79"));
}

void TestSchemeCli::makeUpColumnImportExport()
{
    // 第一次段考 has its make-up in a column of its own.
    QTemporaryDir dir;
    // A copy of the template, so the flag set next belongs to this test's scheme file alone.
    classbook::scheme::Scheme scheme = *classbook::scheme::Template("國中-平時40定期60");
    // Children are reached by position: root.children[1] is 定期評量 and its first child 第一次段考.
    // Reordering the template would put the flag on another item.
    scheme.root.children[1].children[0].makeUpColumn = true;
    QString error;
    QVERIFY2(classbook::scheme::WriteSchemeFile(scheme, dir.filePath("s.tallyfen-scheme"), &error),
             qPrintable(error));
    Run r = Tallyfen(dir.path(), {"new", "a.tallyfen", "--scheme", "s.tallyfen-scheme"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The make-up column is named after its item with 補考 added. It stands last here but is
    // exported right after 第一次段考, so import must go by heading and not by position.
    Write(dir.filePath("in.csv"),
          "座號,姓名,小考1,小考2,作業1,作業2,第一次段考,第二次段考,第三次段考,第一次段考補考\n"
          "1,甲,80,80,80,80,52,80,70,75\n"
          "2,乙,90,90,90,90,90,90,90,\n"
          "3,丙,90,90,90,90,40,90,90,事75\n");
    r = Tallyfen(dir.path(), {"import", "a.tallyfen", "in.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // A heading that matched nothing would be reported as left out, so this shows that the make-up
    // column was recognised.
    QVERIFY2(!r.err.contains("left out"), qPrintable(r.err));
    r = Tallyfen(dir.path(), {"export", "a.tallyfen", "a.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // 甲: the make-up 75 passed, recorded as 60: 定期 (60 + 80 + 70) / 3 = 70, 32 + 42 = 74.
    // 丙: 事假, 60 + 15 × 0.8 = 72: 定期 84, 36 + 50.4 = 86.4.
    QCOMPARE(Lines(dir.filePath("a.csv")),
             (QStringList{"座號,學號,姓名,小考1,小考2,作業1,作業2,第一次段考,第一次段考補考,"
                          "第二次段考,第三次段考,平時成績,定期評量,學期成績",
                          "1,,甲,80,80,80,80,52,75,80,70,80,70,74",
                          "2,,乙,90,90,90,90,90,,90,90,90,90,90",
                          "3,,丙,90,90,90,90,40,事75,90,90,90,84,86"}));
    // The report card has the first score and the make-up, and the score it counts.
    r = Tallyfen(dir.path(), {"export", "a.tallyfen", "a.pdf"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {"-layout", dir.filePath("a.pdf"), "-"});
    QVERIFY2(text.waitForFinished(), "pdftotext (poppler-utils) is needed");
    // Only the first page, 甲's, is looked at. The row reads first score 52, make-up 75, then the
    // 60 that counts.
    const QString card =
        QString::fromUtf8(text.readAllStandardOutput()).split(u'\f')[0].simplified();
    QVERIFY2(card.contains(QStringLiteral("第一次段考 52 補考 75 60")), qPrintable(card));
}

void TestSchemeCli::schemeFileAndRankWithTies()
{
    // The scheme is written into the folder the program runs in, so --scheme can name it without a
    // path.
    QTemporaryDir dir;
    QString error;
    QVERIFY2(classbook::scheme::WriteSchemeFile(
                 *classbook::scheme::Template("高中-期中20期中20期末30平時30"),
                 dir.filePath("school.tallyfen-scheme"), &error),
             qPrintable(error));
    Run r = Tallyfen(dir.path(), {"new", "a.tallyfen", "--scheme", "school.tallyfen-scheme"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The English headings seat and name are accepted on import, while the export below writes 座號
    // and 姓名.
    Write(dir.filePath("in.csv"),
          "seat,name,第一次期中考,第二次期中考,期末考,小考1,小考2,小考3,作業\n"
          "1,甲,70,80,90,60,80,80,100\n"
          "2,乙,70,80,90,80,60,60,100\n"
          "3,丙,70,80,90,80,60,60,100\n"
          "4,丁,50,50,50,50,50,50,50\n");
    r = Tallyfen(dir.path(), {"import", "a.tallyfen", "in.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    r = Tallyfen(dir.path(), {"export", "a.tallyfen", "a.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // 平時 drops the lowest of its four marks. 甲 loses the 60: (80 + 80 + 100) / 3 = 86.67, and 14 +
    // 16 + 27 + 26 = 83. 乙 and 丙 lose one of two 60s: (80 + 60 + 100) / 3 = 80, and 14 + 16 + 27 +
    // 24 = 81. They share rank 2, and 丁 is then 4, not 3.
    QCOMPARE(Lines(dir.filePath("a.csv")),
             (QStringList{
                 "座號,學號,姓名,第一次期中考,第二次期中考,期末考,小考1,小考2,小考3,作業,"
                 "平時成績,學期成績,名次",
                 "1,,甲,70,80,90,60,80,80,100,86.67,83,1", "2,,乙,70,80,90,80,60,60,100,80,81,2",
                 "3,,丙,70,80,90,80,60,60,100,80,81,2", "4,,丁,50,50,50,50,50,50,50,50,50,4"}));
}

void TestSchemeCli::copiesAnotherClassesScheme()
{
    QTemporaryDir dir;
    QCOMPARE(
        Tallyfen(dir.path(), {"new", "a.tallyfen", "--scheme", "國中-段考定期50平時50"}).status, 0);
    // Here --scheme names a class file, the third kind of source it takes besides a template and a
    // scheme file.
    Run r = Tallyfen(dir.path(), {"new", "b.tallyfen", "--scheme", "a.tallyfen"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // And written out for another school year, read back the same.
    r = Tallyfen(dir.path(), {"export", "b.tallyfen", "out.tallyfen-scheme"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QString error;
    const std::optional<classbook::scheme::Scheme> written =
        classbook::scheme::ReadSchemeFile(dir.filePath("out.tallyfen-scheme"), &error);
    QVERIFY2(written, qPrintable(error));
    // Compared with the template itself, so a setting lost at any step, from template to a, to b,
    // to the scheme file, shows up here.
    QVERIFY(*written == *classbook::scheme::Template("國中-段考定期50平時50"));
    // No student has been imported yet; a CSV export still succeeds and writes the heading row.
    r = Tallyfen(dir.path(), {"export", "b.tallyfen", "b.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Items and categories that share a name are told apart by their categories.
    QCOMPARE(Lines(dir.filePath("b.csv")).value(0),
             QStringLiteral("座號,學號,姓名,第一段/段考,第一段/平時/小考,第一段/平時/作業,"
                            "第二段/段考,第二段/平時/小考,第二段/平時/作業,第三段/段考,"
                            "第三段/平時/小考,第三段/平時/作業,第一段,第一段/平時,第二段,"
                            "第二段/平時,第三段,第三段/平時,學期成績"));
    // And such a file reads back into the right items.
    Write(dir.filePath("in.csv"), "座號,第二段/平時/小考,第二段/段考\n1,缺,90\n");
    r = Tallyfen(dir.path(), {"import", "b.tallyfen", "in.csv"});
    // An empty error stream means no column was left out. The two headings stand in the opposite
    // order to the scheme's, and carry the full path because 小考 and 段考 occur in all three parts.
    QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
    // 第一段 and 第三段 have no marks, so their results stay empty and do not count as 0: the term
    // result is 第二段's 45, not a third of it.
    QCOMPARE(Tallyfen(dir.path(), {"export", "b.tallyfen", "b.csv"}).status, 0);
    // 第二段: 段考 90 and 平時 (缺 0) 0: 45
    QCOMPARE(Lines(dir.filePath("b.csv")).value(1), QStringLiteral("1,,,,,,90,缺,,,,,,,45,0,,,45"));
}

void TestSchemeCli::xlsxGroupsByCategoryAndReadsBack()
{
    QTemporaryDir dir;
    QCOMPARE(Tallyfen(dir.path(), {"new", "a.tallyfen", "--scheme", "國中-平時40定期60"}).status,
             0);
    // Seat 2 comes first on purpose; the CSV compared at the end has seat 1 in its first student
    // row.
    Write(dir.filePath("in.csv"), "座號,學號,姓名,小考1,作業2,第三次段考\n"
                                  "2,11502,乙,缺,補75,93\n"
                                  "1,11501,甲,85.5,免,60\n");
    QCOMPARE(Tallyfen(dir.path(), {"import", "a.tallyfen", "in.csv"}).status, 0);
    Run r = Tallyfen(dir.path(), {"export", "a.tallyfen", "a.xlsx"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    classbook::Table table;
    QString error;
    QVERIFY2(classbook::ReadTable(dir.filePath("a.xlsx"), {}, &table, &error), qPrintable(error));
    QStringList groups;
    for (const classbook::Cell &cell : table.rows.at(0))
        groups << cell.text;
    // Pads the row to the full width, in case the reader gives no cells for the empty end of it: 3
    // columns for the student, 7 items and 3 results make 13.
    while (groups.size() < 13)
        groups << QString();
    // A category is named over the first of its columns only: 平時成績 at index 3 for four items, 定期評量
    // at index 7 for three. The result columns have no group.
    QCOMPARE(groups,
             (QStringList{"", "", "", "平時成績", "", "", "", "定期評量", "", "", "", "", ""}));
    // The item names sit in the second row, so reading the file back has to cope with a heading of
    // two rows.
    QCOMPARE(table.rows.at(1).at(3).text, QStringLiteral("小考1"));

    // The grouped file imports into a class of the same scheme as it was.
    QCOMPARE(Tallyfen(dir.path(), {"new", "b.tallyfen", "--scheme", "a.tallyfen"}).status, 0);
    r = Tallyfen(dir.path(), {"import", "b.tallyfen", "a.xlsx"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(Tallyfen(dir.path(), {"export", "a.tallyfen", "a.csv"}).status, 0);
    QCOMPARE(Tallyfen(dir.path(), {"export", "b.tallyfen", "b.csv"}).status, 0);
    // Comparing the two exports covers marks, names, student numbers and results at once. The next
    // check pins a's values, so that two equally wrong files would not pass.
    QCOMPARE(Lines(dir.filePath("b.csv")), Lines(dir.filePath("a.csv")));
    // 平時 has only 85.5, as 免 and the empty cells are left out, and 定期 only 60: 34.2 + 36 = 70.2,
    // shown as 70.
    QCOMPARE(Lines(dir.filePath("a.csv")).value(1),
             QStringLiteral("1,11501,甲,85.5,,,免,,,60,85.5,60,70"));
}

void TestSchemeCli::sheetKindsAsSchemes()
{
    QTemporaryDir dir;
    // For the weighted kind only the creation is checked; the quick kind is also filled and
    // computed.
    Run r = Tallyfen(dir.path(), {"new", "w.tallyfen", "--scheme", "weighted"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The first percentage, 40, goes to 期末考, as the sum below shows. The columns of in.csv are
    // again matched by name.
    r = Tallyfen(dir.path(), {"new", "q.tallyfen", "--scheme", "quick", "--percent", "40,30,30"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    Write(dir.filePath("in.csv"), "座號,期末考,期中考,平時作業1\n1,82,75,90\n");
    QCOMPARE(Tallyfen(dir.path(), {"import", "q.tallyfen", "in.csv"}).status, 0);
    QCOMPARE(Tallyfen(dir.path(), {"export", "q.tallyfen", "q.csv"}).status, 0);
    // The quick sheet's own arithmetic: 0.4 × 82 + 0.3 × 75 + 0.3 × 90 = 82.3
    QVERIFY2(Lines(dir.filePath("q.csv")).value(1).endsWith(QStringLiteral(",82.3")),
             qPrintable(Lines(dir.filePath("q.csv")).value(1)));
}

// A 導師's class of two subjects: each subject imported and exported on its own with
// --subject, every subject together with --subject 全科, and a command that must choose
// refused, naming the subjects, while the class holds several.
void TestSchemeCli::severalSubjects()
{
    QTemporaryDir dir;
    // The class starts with one subject. The weekly periods given here are its weight in the 全科
    // average.
    Run r = Tallyfen(dir.path(), {"new", "301.tallyfen", "--scheme", "國中-平時40定期60",
                                  "--subject", "國文", "--periods", "5"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    Write(dir.filePath("chinese.csv"), "座號,姓名,小考1,小考2,作業1,作業2,第一次段考,第二次段考,"
                                       "第三次段考\n1,王小明,80,80,80,80,80,80,80\n"
                                       "2,李小華,70,70,70,70,70,70,70\n");
    // Only seat 1 and two of the seven items, without a name: the student must be found by seat.
    Write(dir.filePath("math.csv"), "座號,小考1,第一次段考\n1,90,90\n");
    // One subject: no choice to make.
    r = Tallyfen(dir.path(), {"import", "301.tallyfen", "chinese.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // On a class file that exists, new with another --subject adds that subject and keeps the
    // first one with its marks.
    r = Tallyfen(dir.path(), {"new", "301.tallyfen", "--scheme", "國中-平時40定期60", "--subject",
                              "數學", "--periods", "4"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("added the subject 數學"), qPrintable(r.out));

    // Commands that work on one subject must stop, and not pick one, when --subject is absent and
    // the class has two.
    for (const QStringList &choosing :
         {QStringList{"import", "301.tallyfen", "math.csv"},
          QStringList{"export", "301.tallyfen", "out.csv"},
          QStringList{"compute", "301.tallyfen", "-o", "out.csv"},
          QStringList{"export", "301.tallyfen", "out.tallyfen-scheme"}}) {
        r = Tallyfen(dir.path(), choosing);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("the class holds several subjects (國文、數學): name one") &&
                     r.err.contains("--subject"),
                 qPrintable(r.err));
    }
    // Two of the refused commands name out.csv as their output, and neither may have created it.
    QVERIFY(!QFile::exists(dir.filePath("out.csv")));
    r = Tallyfen(dir.path(), {"export", "301.tallyfen", "out.csv", "--subject", "英文"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("the class has no subject 英文; its subjects are 國文、數學"),
             qPrintable(r.err));

    r = Tallyfen(dir.path(), {"import", "301.tallyfen", "math.csv", "--subject", "數學"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Updated and not new: seat 1 came in with 國文, and both subjects share the one list of
    // students.
    QVERIFY2(r.out.contains("1 updated"), qPrintable(r.out));
    // Writes over the math.csv that was the input, so the rows compared next can only come from
    // the export.
    r = Tallyfen(dir.path(), {"export", "301.tallyfen", "math.csv", "--subject", "數學"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // 數學 holds only its own two marks: 平時 90, 定期 90.
    QCOMPARE(Lines(dir.filePath("math.csv")),
             (QStringList{"座號,學號,姓名,小考1,小考2,作業1,作業2,第一次段考,第二次段考,第三次段考,"
                          "平時成績,定期評量,學期成績",
                          "1,,王小明,90,,,,90,,,90,90,90", "2,,李小華,,,,,,,,,,"}));
    // Checks that importing 數學 changed nothing in 國文, which has items of the same names.
    r = Tallyfen(dir.path(), {"export", "301.tallyfen", "chinese.csv", "--subject", "國文"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(Lines(dir.filePath("chinese.csv")).value(1),
             QStringLiteral("1,,王小明,80,80,80,80,80,80,80,80,80,80"));

    // 全科: (80 × 5 + 90 × 4) / 9 = 84.44; 李小華 has no 數學, so 國文 alone.
    r = Tallyfen(dir.path(), {"compute", "301.tallyfen", "-o", "all.csv", "--subject", "全科"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // A missing subject drops out of the divisor too: 李小華 gets 70 × 5 / 5 = 70. Counting 數學 as 0
    // would give 350 / 9 = 38.89.
    QCOMPARE(Lines(dir.filePath("all.csv")),
             (QStringList{"座號,學號,姓名,國文,數學,平均", "1,,王小明,80,90,84.44",
                          "2,,李小華,70,,70"}));
    r = Tallyfen(dir.path(), {"export", "301.tallyfen", "all.pdf", "--subject", "全科"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {"-layout", dir.filePath("all.pdf"), "-"});
    QVERIFY2(text.waitForFinished(), "pdftotext (poppler-utils) is needed");
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    QCOMPARE(pages.size(), 3);
    const QString card = pages[0].simplified();
    // A subject's row reads name, weekly periods, pass or fail, score.
    for (const char *part : {"王小明", "國文 5 及格 80", "數學 4 及格 90", "平均 84.44"})
        QVERIFY2(card.contains(QString::fromUtf8(part)), qPrintable(card));
    QVERIFY(!card.contains(QStringLiteral("名次"))); // 國中 publishes no rank
}

// Each row holds a command line, its exit status and a part of the error text. Status 2 goes with
// arguments that are wrong in themselves, status 1 with a request that fails on what the named
// template or file turns out to be. The files that rows refer to are made by refused().
void TestSchemeCli::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    // Only the start of the list of templates is matched, so adding a template at its end does not
    // break this row.
    QTest::newRow("no such template") << QStringList{"new", "c.tallyfen", "--scheme", "nosuch"} << 1
                                      << "--scheme nosuch is no template, scheme file or class "
                                         "file; the templates: 國中-平時40定期60";
    QTest::newRow("a scheme and a sheet")
        << QStringList{"new", "c.tallyfen", "--scheme", "國中-平時40定期60", "--sheet", "quick"}
        << 2 << "--scheme and --sheet do not go together";
    QTest::newRow("a sheet's kind and a sheet")
        << QStringList{"new", "c.tallyfen", "--scheme", "weighted", "--sheet", "quick"} << 2
        << "--scheme and --sheet do not go together";
    QTest::newRow("a bad scheme file")
        << QStringList{"new", "c.tallyfen", "--scheme", "bad.tallyfen-scheme"} << 1
        << "bad.tallyfen-scheme: line 1: not JSON";
    QTest::newRow("report cards of no students")
        << QStringList{"export", "made.tallyfen", "out.pdf"} << 1
        << "out.pdf: the class has no students, so there is no report card to write";
    QTest::newRow("a OneRoster package of a scheme class")
        << QStringList{"export", "made.tallyfen", "out.zip"} << 1
        << "out.zip: a class with its own grading scheme is not exchanged as OneRoster yet";
    QTest::newRow("the overview of a scheme class")
        << QStringList{"export", "made.tallyfen", "out.pdf", "--layout", "overview"} << 1
        << "the overview is written for a sheet's class";
    QTest::newRow("periods that are no number")
        << QStringList{"new", "c.tallyfen", "--scheme", "國中-平時40定期60", "--periods", "四"} << 2
        << "--periods is the subject's weekly periods (節數), a number above 0, not 四";
    // The same file given twice already counts as several classes.
    QTest::newRow("a subject of several classes")
        << QStringList{"export",   "made.tallyfen", "made.tallyfen", "-o",
                       "out.xlsx", "--subject",     "科目"}
        << 2 << "--subject is for one class file";
    // made.tallyfen is created without --subject, and its one subject is then called 科目.
    QTest::newRow("a subject the class lacks")
        << QStringList{"import", "made.tallyfen", "twice.csv", "--subject", "數學"} << 1
        << "the class has no subject 數學; its subjects are 科目";
    // Rows are counted as a spreadsheet shows them, with the heading as row 1: seat 1 is on row 2
    // and again on row 3.
    QTest::newRow("a seat twice in an import")
        << QStringList{"import", "made.tallyfen", "twice.csv"} << 1
        << "twice.csv: row 3, column A: seat 1 is on row 2 already";
}

// Runs once for each row of refused_data, with a new folder and a new made.tallyfen, so no row
// sees what another left.
void TestSchemeCli::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    Write(dir.filePath("bad.tallyfen-scheme"), "{ nope");
    Write(dir.filePath("twice.csv"), "座號,小考1\n1,80\n1,90\n");
    QCOMPARE(Tallyfen(dir.path(), {"new", "made.tallyfen", "--scheme", "國中-平時40定期60"}).status,
             0);
    const Run r = Tallyfen(dir.path(), arguments);
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    // A refused command must leave no output behind. These are the names the rows use for a new
    // class, a report and a package; a row that writes under another name needs its own check
    // here.
    QVERIFY(!QFile::exists(dir.filePath("c.tallyfen")));
    QVERIFY(!QFile::exists(dir.filePath("out.pdf")));
    QVERIFY(!QFile::exists(dir.filePath("out.zip")));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSchemeCli)
#include "tst_schemecli.moc"
