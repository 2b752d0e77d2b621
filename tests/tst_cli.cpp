// SPDX-License-Identifier: MIT
// The class book's command line, run as a teacher runs it: the real program in a process of its
// own, its exit status, its one-line messages and the files it leaves behind.

#include "classbook/spreadsheet.h"
#include "classbook/table.h"
#include "classbook/xlsxio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace classbook;

namespace {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

Run Tallyfen(const QString &folder, const QStringList &arguments, const QByteArray &input = {},
             const QString &locale = QStringLiteral("C.UTF-8"))
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), locale);
    environment.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TALLYFEN_PROGRAM), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// compute - -o - fed in pieces, each written (and waited for) before the next, a pause
// between them, as a slow producer writes a pipe.
Run ComputePiped(const QString &folder, const QList<QByteArray> &pieces)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TALLYFEN_PROGRAM),
                  {"compute", "-", "-o", "-", "--sheet", "weighted"});
    if (!process.waitForStarted())
        return {};
    for (const QByteArray &piece : pieces) {
        process.write(piece);
        while (process.bytesToWrite() > 0 && process.waitForBytesWritten(10000)) {
        }
        QTest::qWait(100);
    }
    process.closeWriteChannel();
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A table as its cells' texts, row by row, with trailing empty cells left out; a number cell
// as the shortest text that reads back as its number, however the file spells it.
QList<QStringList> Texts(const Table &table)
{
    QList<QStringList> rows;
    for (const Row &row : table.rows) {
        QStringList texts;
        for (const Cell &cell : row)
            texts << (cell.kind == Cell::Kind::Number
                          ? QString::number(cell.number, 'g', QLocale::FloatingPointShortest)
                          : cell.text);
        while (!texts.isEmpty() && texts.last().isEmpty())
            texts.removeLast();
        rows << texts;
    }
    return rows;
}

QList<QStringList> TableAt(const QString &path)
{
    Table table;
    QString error;
    if (!ReadTable(path, {}, &table, &error))
        qWarning("%s", qPrintable(error));
    return Texts(table);
}

const QByteArray Roster = "座號,學號,姓名,作業1,作業2,作業3,作業4,期中考,期末考\n"
                          "1,A001,王小明,80,90,70,60,85,90\n"
                          "2,A002,李小華,100,95,,88,77,66\n"
                          "3,A003,陳大同,abc,-5,1e3,59.99,60,\n";

// Roster with its three results, as both the weighted sheet and compute write them.
const QList<QStringList> RosterComputed = {
    {"座號", "學號", "姓名", "作業1", "作業2", "作業3", "作業4", "期中考", "期末考", "作業小計",
     "作業平均", "學期總分"},
    {"1", "A001", "王小明", "80", "90", "70", "60", "85", "90", "30", "75", "82.5"},
    {"2", "A002", "李小華", "100", "95", "", "88", "77", "66", "28.3", "70.75", "71.2"},
    {"3", "A003", "陳大同", "abc", "-5", "1e3", "59.99", "60", "", "105.499", "263.7475",
     "123.499"},
};

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString At(const QString &name) const { return folder.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        Write(At("roster.csv"), Roster);
        Write(At("bad-seat.csv"), "座號,姓名,期中考\n1,甲,80\nx,乙,70\n");
        Write(At("notes.txt"), "");
        QCOMPARE(Tallyfen(folder.path(), {"new", "weighted.tallyfen", "--sheet", "weighted",
                                          "--name", "301", "--year", "115", "--term", "上"})
                     .status,
                 0);
    }

    void messages_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const auto usage = [](const char *problem) {
            return QStringLiteral("tallyfen: %1; see tallyfen --help\n")
                .arg(QString::fromUtf8(problem));
        };
        QTest::newRow("a command without its file")
            << QStringList{"new"} << 2 << usage("new takes 1 file name, not 0");
        QTest::newRow("a class file with another extension")
            << QStringList{"new", "a.txt", "--sheet", "weighted"} << 2
            << usage("a class file's name ends in .tallyfen: a.txt");
        QTest::newRow("a sheet kind that does not exist")
            << QStringList{"new", "a.tallyfen", "--sheet", "round"} << 2
            << usage("new needs --sheet weighted or --sheet quick");
        QTest::newRow("weights for the quick sheet")
            << QStringList{"new", "a.tallyfen", "--sheet", "quick", "--weights", "1,2,3,4,5,6"} << 2
            << usage("--weights is for the weighted sheet; the quick sheet takes --percent");
        QTest::newRow("too few weights")
            << QStringList{"new", "a.tallyfen", "--sheet", "weighted", "--weights", "10,90"} << 2
            << usage("--weights takes 6 numbers separated by commas, not 2");
        QTest::newRow("a weight that is not a number")
            << QStringList{"new",      "a.tallyfen", "--sheet",
                           "weighted", "--weights",  "10,10,10,10,30,x"}
            << 2 << usage("--weights: \"x\" is not a number");
        QTest::newRow("an option without its value")
            << QStringList{"compute", "roster.csv", "-o", "out.csv", "--sheet"} << 2
            << usage("--sheet needs a value");
        QTest::newRow("an unknown option")
            << QStringList{"compute", "roster.csv", "-o",     "out.csv",
                           "--sheet", "weighted",   "--round"}
            << 2 << usage("unknown option: --round");
        QTest::newRow("an unknown command-line option")
            << QStringList{"--frobnicate"} << 2 << usage("unknown command or option: --frobnicate");
        QTest::newRow("the quick sheet without its percentages")
            << QStringList{"compute", "roster.csv", "-o", "out.csv", "--sheet", "quick"} << 2
            << usage("the quick sheet needs its three percentages: --percent P1,P2,P3");
        QTest::newRow("report cards from compute")
            << QStringList{"compute", "roster.csv", "-o", "out.pdf", "--sheet", "weighted"} << 2
            << usage("compute writes a .xlsx or .csv file or -: out.pdf");
        QTest::newRow("an import of a text file")
            << QStringList{"import", "weighted.tallyfen", "notes.txt"} << 2
            << usage("import reads a .xlsx or .csv file: notes.txt");
        QTest::newRow("big5 for an XLSX")
            << QStringList{"export", "weighted.tallyfen", "out.xlsx", "--encoding", "big5"} << 2
            << usage("--encoding is for a .csv file");
        QTest::newRow("an encoding that is not offered")
            << QStringList{"export", "weighted.tallyfen", "out.csv", "--encoding", "latin1"} << 2
            << usage("--encoding is utf-8 or big5, not \"latin1\"");

        QTest::newRow("a class file that is not there")
            << QStringList{"import", "missing.tallyfen", "roster.csv"} << 1
            << "tallyfen: missing.tallyfen does not exist\n";
        QTest::newRow("a quick class without its percentages")
            << QStringList{"new", "q.tallyfen", "--sheet", "quick"} << 2
            << usage("the quick sheet needs its three percentages: --percent P1,P2,P3");
        QTest::newRow("a class file made twice")
            << QStringList{"new", "weighted.tallyfen", "--sheet", "quick", "--percent", "1,2,3"}
            << 1 << "tallyfen: weighted.tallyfen already exists\n";
        QTest::newRow("a text where a seat belongs")
            << QStringList{"import", "weighted.tallyfen", "bad-seat.csv"} << 1
            << "tallyfen: bad-seat.csv: row 3, column A: \"x\" is not a seat number (a whole "
               "number from 1)\n";
        QTest::newRow("a roster that is not there")
            << QStringList{"compute", "gone.csv", "-o", "out.csv", "--sheet", "weighted"} << 1
            << "tallyfen: gone.csv: the file does not exist\n";
        QTest::newRow("a folder that is not there")
            << QStringList{"export", "weighted.tallyfen", "no/such/folder/out.csv"} << 1
            << "tallyfen: no/such/folder/out.csv: the file cannot be written: No such file or "
               "directory\n";
    }

    void messages()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QStringList before = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        const Run run = Tallyfen(folder.path(), arguments);
        QCOMPARE(run.err, message);
        QCOMPARE(run.status, status);
        QCOMPARE(run.out, QString());
        // A refused command leaves the folder as it was: no half-written or temporary file.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    void chineseUnderTaiwaneseLocale()
    {
        const QString zh = QStringLiteral("zh_TW.UTF-8");
        Run run = Tallyfen(folder.path(), {"new"}, {}, zh);
        QCOMPARE(run.err,
                 QStringLiteral("tallyfen: new 要 1 個檔名，不是 0 個；請見 tallyfen --help\n"));
        run = Tallyfen(folder.path(), {"--help"}, {}, zh);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.startsWith(QStringLiteral("用法：")), qPrintable(run.out));
        run = Tallyfen(folder.path(), {"--help"});
        QVERIFY2(run.out.startsWith(QStringLiteral("Usage:")), qPrintable(run.out));
    }

    // A roster imported and exported again keeps every text as typed and gains the results the
    // sheet computes; compute gives the same without a class file.
    void csvRoundTrip()
    {
        Run run = Tallyfen(folder.path(), {"import", "weighted.tallyfen", "roster.csv"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out,
                 QStringLiteral("roster.csv: 3 new students, 0 updated, 0 moved, 0 unchanged\n"));
        QCOMPARE(Tallyfen(folder.path(), {"export", "weighted.tallyfen", "class.csv"}).status, 0);
        QCOMPARE(TableAt(At("class.csv")), RosterComputed);
        QVERIFY(Read(At("class.csv")).startsWith("\xEF\xBB\xBF"));

        // The same file again updates the students rather than adding them.
        run = Tallyfen(folder.path(), {"import", "weighted.tallyfen", "roster.csv"});
        QCOMPARE(run.out,
                 QStringLiteral("roster.csv: 0 new students, 0 updated, 0 moved, 3 unchanged\n"));
        // A score list by seat alone changes just the students whose texts differ.
        Write(At("midterm.csv"), "座號,期中考\n1,85\n3,61\n");
        run = Tallyfen(folder.path(), {"import", "weighted.tallyfen", "midterm.csv"});
        QCOMPARE(run.out,
                 QStringLiteral("midterm.csv: 0 new students, 1 updated, 0 moved, 1 unchanged\n"));
        QCOMPARE(Tallyfen(folder.path(), {"export", "weighted.tallyfen", "class.csv"}).status, 0);
        QCOMPARE(TableAt(At("class.csv"))[3].mid(7, 1), QStringList{"61"});
        Write(At("midterm.csv"), "座號,期中考\n3,60\n");
        QCOMPARE(Tallyfen(folder.path(), {"import", "weighted.tallyfen", "midterm.csv"}).status, 0);

        run = Tallyfen(folder.path(), {"compute", "-", "-o", "-", "--sheet", "weighted"}, Roster);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QVERIFY(!run.out.startsWith(QChar(0xFEFF))); // for a program, not a spreadsheet
        Write(At("piped.csv"), run.out.toUtf8());
        QCOMPARE(TableAt(At("piped.csv")), RosterComputed);

        QCOMPARE(Tallyfen(folder.path(),
                          {"export", "weighted.tallyfen", "big5.csv", "--encoding", "big5"})
                     .status,
                 0);
        QCOMPARE(TableAt(At("big5.csv")), RosterComputed);
        QVERIFY(!Read(At("big5.csv")).contains("\xE7\x8E\x8B")); // 王 in UTF-8
    }

    // XLSX in, class, XLSX out, on the quick sheet: an empty homework cell is an unticked box,
    // results are number cells.
    void xlsxRoundTrip()
    {
        const auto text = [](const char *t) { return Cell::MakeText(QString::fromUtf8(t)); };
        const auto number = [](double v, const char *t) { return Cell::MakeNumber(v, t); };
        Table roster;
        roster.rows = {
            {text("座號"), text("姓名"), text("期末考"), text("期中考"), text("平時作業1"),
             text("平時作業2"), text("平時作業3")},
            {number(1, "1"), text("林一"), number(80, "80"), number(70, "70"), number(90, "90"),
             Cell{}, text("85")},
            {number(2, "2"), text("林二"), text("99.99"), Cell{}, Cell{}, Cell{}, Cell{}},
        };
        QCOMPARE(WriteXlsx(At("quick-in.xlsx"), roster, QStringLiteral("名單")), QString());
        QCOMPARE(Tallyfen(folder.path(),
                          {"new", "quick.tallyfen", "--sheet", "quick", "--percent", "40,30%,30"})
                     .status,
                 0);
        const Run run = Tallyfen(folder.path(), {"import", "quick.tallyfen", "quick-in.xlsx"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QCOMPARE(Tallyfen(folder.path(), {"export", "quick.tallyfen", "quick-out.xlsx"}).status, 0);

        const XlsxRead out = ReadXlsx(At("quick-out.xlsx"));
        QCOMPARE(out.error, QString());
        const QList<QStringList> texts = Texts(out.table);
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts[0].mid(0, 5), (QStringList{"座號", "學號", "姓名", "期末考", "期中考"}));
        QCOMPARE(texts[0].last(), QStringLiteral("總成績"));
        QCOMPARE(texts[1].mid(0, 8), (QStringList{"1", "", "林一", "80", "70", "90", "", "85"}));
        QCOMPARE(texts[2].mid(0, 4), (QStringList{"2", "", "林二", "99.99"}));
        // 80*.4 + 70*.3 + (90+85)/2*.3 = 79.25, cut to 79.2; 99.99*.4 = 39.996, cut to 39.9.
        const Cell &first = out.table.rows[1].back();
        QCOMPARE(first.kind, Cell::Kind::Number);
        QCOMPARE(first.number, 79.2);
        QCOMPARE(out.table.rows[2].back().number, 39.9);
    }

    void reportCardsOnePagePerStudent()
    {
        QCOMPARE(Tallyfen(folder.path(), {"import", "weighted.tallyfen", "roster.csv"}).status, 0);
        const Run run = Tallyfen(folder.path(), {"export", "weighted.tallyfen", "cards.pdf"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QProcess pdfinfo;
        pdfinfo.start(QStringLiteral("pdfinfo"), {At("cards.pdf")});
        QVERIFY2(pdfinfo.waitForFinished(), "pdfinfo (poppler-utils) is needed");
        const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
        const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        QVERIFY2(pages.hasMatch(), qPrintable(info));
        QCOMPARE(pages.captured(1).toInt(), 3);
    }

    // A new roster whose seat 3 is another child: refused, the class file untouched, both
    // students named as the teacher knows them.
    void reImportNeverHandsScoresToAnother()
    {
        const QString zh = QStringLiteral("zh_TW.UTF-8");
        QCOMPARE(Tallyfen(folder.path(), {"new", "seats.tallyfen", "--sheet", "weighted"}).status,
                 0);
        Write(At("seats.csv"), "座號,學號,姓名,期末考\n3,1130103,黃柏堃,81\n");
        QCOMPARE(Tallyfen(folder.path(), {"import", "seats.tallyfen", "seats.csv"}).status, 0);
        const QByteArray before = Read(At("seats.tallyfen"));
        Write(At("office.csv"), "座號,學號,姓名\n3,1130199,王新生\n");
        Run run = Tallyfen(folder.path(), {"import", "seats.tallyfen", "office.csv"}, {}, zh);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err,
                 QStringLiteral("tallyfen: office.csv：未匯入任何資料；有兩位學生會在同一個座號：\n"
                                "第 3 號：班上是 黃柏堃（1130103），檔案是 王新生（1130199）\n"
                                "請核對檔案中的座號與學號；若班上的學生已轉出，可在視窗的匯入中"
                                "標為轉出；若換了座號，請先在班上更改，再匯入。\n"));
        QCOMPARE(Read(At("seats.tallyfen")), before);

        // The office's roster once 黃柏堃 has moved to seat 9: he keeps his score.
        Write(At("office.csv"), "座號,學號,姓名\n3,1130199,王新生\n9,1130103,黃柏堃\n");
        run = Tallyfen(folder.path(), {"import", "seats.tallyfen", "office.csv"}, {}, zh);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out,
                 QStringLiteral("office.csv：新增 1 位學生，更新 0 位，換座號 1 位，0 位不變\n"
                                "  黃柏堃（1130103）：座號 3 → 9\n"));
        QCOMPARE(Tallyfen(folder.path(), {"export", "seats.tallyfen", "seats-out.csv"}).status, 0);
        const QList<QStringList> rows = TableAt(At("seats-out.csv"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].mid(0, 3), (QStringList{"3", "1130199", "王新生"}));
        QCOMPARE(rows[1].value(8), QString());
        QCOMPARE(rows[2].mid(0, 3), (QStringList{"9", "1130103", "黃柏堃"}));
        QCOMPARE(rows[2].value(8), QStringLiteral("81"));
    }

    // Standard input is read to its end, however slowly it comes; a row cut short is an
    // error, and so is more than a file may hold.
    void standardInputToItsEnd()
    {
        QByteArray rows = "座號,姓名,期中考,期末考\n";
        for (int i = 1; i <= 3000; ++i)
            rows += QByteArray::number(i) + ",學生" + QByteArray::number(i) + ",70,80\n";
        QList<QByteArray> pieces;
        for (qsizetype at = 0; at < rows.size(); at += 9001) // mid-row, mid-character
            pieces << rows.mid(at, 9001);
        Run run = ComputePiped(folder.path(), pieces);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out.count(u'\n'), 3001);
        QVERIFY(run.out.endsWith(QStringLiteral("\r\n3000,,學生3000,,,,,70,80,0,0,45\r\n")));

        run = ComputePiped(folder.path(), {"座號,姓名,期中考,期末考\n1,甲,70,80\n", "2,乙,7"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("tallyfen: standard input: row 3: the row ends after 3 "
                                         "of 4 cells, without a line end: the input was cut "
                                         "short\n"));

        run = ComputePiped(folder.path(), {QByteArray(64 << 20, 'x'), "x"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QStringLiteral("tallyfen: standard input: is larger than 64 MiB\n"));
    }

    // A run that fails part-way leaves an existing output exactly as it was.
    void failedRunKeepsTheOldOutput()
    {
        Write(At("kept.csv"), "old\n");
        Write(At("long-cell.csv"), "座號,期中考\n1," + QByteArray(2000, '9') + "\n");
        const Run run = Tallyfen(
            folder.path(), {"compute", "long-cell.csv", "-o", "kept.csv", "--sheet", "weighted"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("tallyfen: long-cell.csv: row 2, column B: ")),
                 qPrintable(run.err));
        QCOMPARE(Read(At("kept.csv")), QByteArray("old\n"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
