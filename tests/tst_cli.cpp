// SPDX-License-Identifier: MIT
// The class book's command line, run as a teacher runs it: the real program in a process of its
// own, its exit status, its one-line messages and the files it leaves behind.

#include "classbook/csvio.h"
#include "classbook/spreadsheet.h"
#include "classbook/table.h"
#include "classbook/xlsxio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/types.h>
#include <unzip.h>
#include <zip.h>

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
    // No session to warn about, no display to reach: a command needs neither, and the recent
    // classes `new` notes go to the test's own folder.
    for (const char *name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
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

// The same with arguments and results as bytes, for names in an encoding other than UTF-8
// (QProcess passes its arguments as UTF-8): the shell makes each argument from its escapes.
struct RawRun
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

RawRun TallyfenBytes(const QString &folder, const QList<QByteArray> &arguments,
                     const QString &locale)
{
    QByteArray script = "exec \"$0\"";
    for (const QByteArray &argument : arguments) {
        script += " \"$(printf '";
        for (const char c : argument)
            script += "\\" + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
        script += "')\"";
    }
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), locale);
    environment.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                              QStringLiteral(TALLYFEN_PROGRAM)});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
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

// A file named by bytes that need not be UTF-8.
void WriteRaw(const QByteArray &path, const QByteArray &bytes)
{
    FILE *file = std::fopen(path.constData(), "wb");
    QVERIFY(file);
    QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file), size_t(bytes.size()));
    QCOMPARE(std::fclose(file), 0);
}

QByteArray ReadRaw(const QByteArray &path)
{
    QByteArray bytes;
    if (FILE *file = std::fopen(path.constData(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, qsizetype(n));
        std::fclose(file);
    }
    return bytes;
}

QString FromBig5(const QByteArray &bytes)
{
    QStringDecoder decoder("Big5");
    return decoder.isValid() ? QString(decoder(bytes)) : QStringLiteral("<no Big5 decoder>");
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

// One file of a zip, as a CSV's rows of texts; empty if the zip has no such file.
QList<QStringList> CsvInZip(const QString &zip, const char *file)
{
    unzFile z = unzOpen64(QFile::encodeName(zip).constData());
    QByteArray bytes;
    if (z && unzLocateFile(z, file, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buffer[65536];
        for (int n; (n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        unzCloseCurrentFile(z);
    }
    if (z)
        unzClose(z);
    CsvContent content;
    QString error;
    if (bytes.isEmpty() || !ReadCsv(bytes, QString::fromLatin1(file), &content, &error))
        return {};
    return Texts(content.table);
}

// The first cell of each row of one file of a zip, read a piece at a time as it inflates: for
// files larger than one CSV read may hold.
QStringList FirstCellsInZip(const QString &zip, const char *file)
{
    QStringList firsts;
    CsvRowReader reader(QString::fromLatin1(file), 64, [&](int, Row &&cells, QString *) {
        firsts << (cells.empty() ? QString() : cells.front().text);
        return true;
    });
    unzFile z = unzOpen64(QFile::encodeName(zip).constData());
    bool ok = z && unzLocateFile(z, file, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK;
    if (ok) {
        char buffer[65536];
        for (int n; ok && (n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0;)
            ok = reader.feed(QByteArrayView(buffer, n));
        unzCloseCurrentFile(z);
    }
    if (z)
        unzClose(z);
    if (!ok || !reader.finish())
        qWarning("%s: %s", file, qPrintable(reader.error()));
    return firsts;
}

using Files = QList<std::pair<const char *, QByteArray>>;
using Lies = QHash<QString, quint64>; // a file's name, the size its entry says

// A zip of the files given, each deflated, or stored as it is and said to inflate to `says`
// bytes (an entry that lies about its size) when the name is in `lies`.
void WriteZip(const QString &path, const Files &files, const Lies &lies = {})
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    for (const auto &[name, bytes] : files) {
        zip_fileinfo about{};
        const bool lie = lies.contains(QString::fromLatin1(name));
        QCOMPARE(zipOpenNewFileInZip2_64(zip, name, &about, nullptr, 0, nullptr, 0, nullptr,
                                         lie ? 0 : Z_DEFLATED, Z_BEST_COMPRESSION, lie ? 1 : 0, 1),
                 ZIP_OK);
        QCOMPARE(zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        if (lie)
            QCOMPARE(zipCloseFileInZipRaw64(zip, lies.value(QString::fromLatin1(name)), 0), ZIP_OK);
        else
            QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    }
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

QList<QStringList> TableAt(const QString &path)
{
    Table table;
    QString error;
    if (!ReadTable(path, {}, &table, &error))
        qWarning("%s", qPrintable(error));
    return Texts(table);
}

// A weighted class of `students` students, for runs long enough to interrupt.
QByteArray BigRoster(int students)
{
    QByteArray big = "座號,學號,姓名,作業1,作業2,作業3,作業4,期中考,期末考\n";
    for (int i = 1; i <= students; ++i)
        big += QByteArray::number(i) + ",A" + QByteArray::number(i) + ",學生,80,90,70,60," +
               QByteArray::number(i % 101) + ",90\n";
    return big;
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
    QByteArray Raw(const QByteArray &name) const
    {
        return QFile::encodeName(folder.path()) + '/' + name;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        Write(At("roster.csv"), Roster);
        Write(At("bad-seat.csv"), "座號,姓名,期中考\n1,甲,80\nx,乙,70\n");
        Write(At("notes.txt"), "");
        Write(At("quick.csv"), "座號,姓名,期末考,期中考,平時作業1\n1,甲,80,70,90\n");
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
            << usage("import reads a .xlsx or .csv file or a OneRoster .zip: notes.txt");
        QTest::newRow("big5 for an XLSX")
            << QStringList{"export", "weighted.tallyfen", "out.xlsx", "--encoding", "big5"} << 2
            << usage("--encoding is for a .csv file");
        QTest::newRow("a report card layout that is not offered")
            << QStringList{"export", "weighted.tallyfen", "out.pdf", "--layout", "four"} << 2
            << usage("--layout is page, pair, window or overview, not \"four\"");
        QTest::newRow("a date that is no day")
            << QStringList{"export", "weighted.tallyfen", "out.pdf", "--date", "2026-02-30"} << 2
            << usage("--date is a date such as 2026-01-20, not \"2026-02-30\"");
        QTest::newRow("a report card layout for a spreadsheet")
            << QStringList{"export", "weighted.tallyfen", "out.csv", "--layout", "pair"} << 2
            << usage("--layout, --date and --means are for a .pdf file");
        QTest::newRow("an encoding that is not offered")
            << QStringList{"export", "weighted.tallyfen", "out.csv", "--encoding", "latin1"} << 2
            << usage("--encoding is utf-8 or big5, not \"latin1\"");

        QTest::newRow("two class files for the window, before any window system")
            << QStringList{"a.tallyfen", "b.tallyfen"} << 2 << usage("one class file at most");
        QTest::newRow("a school's address with a password in it")
            << QStringList{"--server", "postgresql://teacher1:secret@db.example.edu.tw/school"} << 2
            << QStringLiteral("tallyfen: the address holds a password, which would stay in the "
                              "shell's history and the list of processes; leave it out: the "
                              "class book asks for it\n");
        QTest::newRow("--server without its address")
            << QStringList{"--server"} << 2
            << usage("--server takes the school's address, as postgresql://HOST/school");
        QTest::newRow("export without its output")
            << QStringList{"export", "weighted.tallyfen"} << 2
            << usage("export takes a class file and the file to write, or class files and -o "
                     "OUT.xlsx");
        QTest::newRow("several classes into a CSV")
            << QStringList{"export", "weighted.tallyfen", "weighted.tallyfen", "-o", "all.csv"} << 2
            << usage("several classes go into one .xlsx workbook, a sheet each: all.csv");
        QTest::newRow("several classes to standard output")
            << QStringList{"export", "weighted.tallyfen", "weighted.tallyfen", "-o", "-"} << 2
            << usage("export writes a .xlsx, .csv or .pdf file or -: -");
        QTest::newRow("a class file's compute given a sheet")
            << QStringList{"compute", "weighted.tallyfen", "-o", "-", "--sheet", "quick"} << 2
            << usage("a class file brings its own sheet and settings: leave out --sheet");
        QTest::newRow("a class file that is not there")
            << QStringList{"import", "missing.tallyfen", "roster.csv"} << 1
            << "tallyfen: missing.tallyfen does not exist\n";
        QTest::newRow("a quick class without its percentages")
            << QStringList{"new", "q.tallyfen", "--sheet", "quick"} << 2
            << usage("the quick sheet needs its three percentages: --percent P1,P2,P3");
        QTest::newRow("a class file made twice")
            << QStringList{"new", "weighted.tallyfen", "--sheet", "quick", "--percent", "40,30,30"}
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

    // The help and a refusal speak the locale's language: the zh_TW catalogue under a Chinese
    // locale, the English source texts under C.
    void languageFollowsLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("zh_TW") << QStringLiteral("zh_TW.UTF-8") << QStringLiteral("用法：")
                               << QStringLiteral("tallyfen: new 要 1 個檔名，不是 0 個；請見 "
                                                 "tallyfen --help\n");
        for (const char *locale : {"C", "C.UTF-8"})
            QTest::newRow(locale) << QString::fromLatin1(locale) << QStringLiteral("Usage:")
                                  << QStringLiteral("tallyfen: new takes 1 file name, not 0; see "
                                                    "tallyfen --help\n");
    }

    void languageFollowsLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, usage);
        QFETCH(QString, refusal);
        Run run = Tallyfen(folder.path(), {"new"}, {}, locale);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, refusal);
        run = Tallyfen(folder.path(), {"--help"}, {}, locale);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.startsWith(usage + u'\n'), qPrintable(run.out));
        // Every line of it in the one language. The English names a few things by their Chinese
        // (全科, 節數), so a line counts as Chinese when it holds more Han than Latin letters.
        int chineseLines = 0;
        for (const QString &line : run.out.split(u'\n')) {
            const auto count = [&](QChar::Script script) {
                return std::count_if(line.begin(), line.end(),
                                     [&](QChar c) { return c.script() == script; });
            };
            chineseLines += count(QChar::Script_Han) > count(QChar::Script_Latin) ? 1 : 0;
        }
        if (locale.startsWith(u"zh"))
            QVERIFY2(chineseLines > 20, qPrintable(run.out));
        else
            QVERIFY2(chineseLines == 0, qPrintable(run.out));
    }

    // Under a Big5 locale the messages are Big5, and Big5 file names are read and shown as such.
    // The school's own characters in a Big5 roster go through the class and out again as the
    // same bytes.
    void bigFiveLocale()
    {
        const QString big5 = QStringLiteral("zh_TW.Big5");
        const QByteArray roster = QByteArray::fromHex("a657b3e6") + ".csv"; // 名單.csv
        const QByteArray scores = QByteArray::fromHex("a6a8c15a") + ".csv"; // 成績.csv
        const QByteArray again = QByteArray::fromHex("a6a8c15a") + "2.csv"; // 成績2.csv
        const QList<QByteArray> names = {
            QByteArray::fromHex("a4fda470a9fa"), // 王小明
            QByteArray::fromHex("fa40"),         // the first of each user-defined area, the last
            QByteArray::fromHex("fefe"),         QByteArray::fromHex("8e40"),
            QByteArray::fromHex("8140"),
        };
        QByteArray bytes = QByteArray::fromHex("ae79b8b92ca96da657") + "\r\n"; // 座號,姓名
        for (int i = 0; i < names.size(); ++i)
            bytes += QByteArray::number(i + 1) + ',' + names[i] + "\r\n";
        // Qt cannot name these files, so the folder's removal cannot either.
        const auto remove = qScopeGuard([&] {
            for (const QByteArray &name : {roster, scores, again})
                std::remove(Raw(name).constData());
        });
        WriteRaw(Raw(roster), bytes);
        QCOMPARE(Tallyfen(folder.path(), {"new", "big5.tallyfen", "--sheet", "weighted"}).status,
                 0);
        QCOMPARE(Tallyfen(folder.path(), {"new", "big5-2.tallyfen", "--sheet", "weighted"}).status,
                 0);

        RawRun run = TallyfenBytes(folder.path(), {"import", "big5.tallyfen", roster}, big5);
        QCOMPARE(FromBig5(run.err),
                 u"tallyfen: 名單.csv：第 3 列 B 欄：這一格與另外 3 格有學校自造字，已保留\n");
        QCOMPARE(FromBig5(run.out), u"名單.csv：新增 5 位學生，更新 0 位，換座號 0 位，0 位不變\n");
        QCOMPARE(run.status, 0);
        run = TallyfenBytes(folder.path(),
                            {"export", "big5.tallyfen", scores, "--encoding", "big5"}, big5);
        QCOMPARE(FromBig5(run.err), QString());
        QCOMPARE(run.status, 0);
        const QByteArray exported = ReadRaw(Raw(scores));
        for (const QByteArray &name : names)
            QVERIFY2(exported.contains(",," + name + ","), name.toHex().constData());
        // Back into a class and out again: the same bytes.
        QCOMPARE(TallyfenBytes(folder.path(), {"import", "big5-2.tallyfen", scores}, big5).status,
                 0);
        QCOMPARE(TallyfenBytes(folder.path(),
                               {"export", "big5-2.tallyfen", again, "--encoding", "big5"}, big5)
                     .status,
                 0);
        QCOMPARE(ReadRaw(Raw(again)), exported);

        run = TallyfenBytes(folder.path(), {"import", "big5.tallyfen", "x" + roster}, big5);
        QCOMPARE(FromBig5(run.err), u"tallyfen: x名單.csv：檔案不存在\n");
        QCOMPARE(run.status, 1);
        // No temporary file left beside the outputs.
        QCOMPARE(QDir(folder.path()).entryList({"*.csv"}, QDir::Files | QDir::Hidden).size(),
                 QDir(folder.path()).entryList({"*.csv"}, QDir::Files).size());
    }

    // A Big5 export of names Big5 cannot hold names every such student and writes nothing.
    void bigFiveExportNamesTheStudents()
    {
        Write(At("names.csv"), "座號,姓名\n1,林堃\n2,王小明\n3,陳喆\n");
        QCOMPARE(Tallyfen(folder.path(), {"new", "names.tallyfen", "--sheet", "weighted"}).status,
                 0);
        QCOMPARE(Tallyfen(folder.path(), {"import", "names.tallyfen", "names.csv"}).status, 0);
        const Run run = Tallyfen(
            folder.path(), {"export", "names.tallyfen", "names-big5.csv", "--encoding", "big5"});
        QCOMPARE(run.err, u"tallyfen: names-big5.csv: Big5 (CP950) cannot hold these characters, "
                          "so nothing was written: row 2, column C (林堃): “堃” (U+5803); row 4, "
                          "column C (陳喆): “喆” (U+5586). Export in UTF-8 instead, which holds "
                          "every character\n");
        QCOMPARE(run.status, 1);
        QVERIFY(!QFile::exists(At("names-big5.csv")));
    }

    // What a message quotes from a file name or a cell shows its control characters as escapes:
    // a refused file never retitles or clears the terminal.
    void messagesShowControlCharacters()
    {
        Run run = Tallyfen(folder.path(), {"compute", "a\x1b]0;owned\x07\x1b[2J.csv", "-o",
                                           "out.csv", "--sheet", "weighted"});
        QCOMPARE(
            run.err,
            QStringLiteral("tallyfen: a\\x1b]0;owned\\x07\\x1b[2J.csv: the file does not exist\n"));
        Write(At("escape.csv"), "座號,姓名\n1,\"王\x1b]0;owned\x07\"\n");
        run = Tallyfen(folder.path(), {"import", "weighted.tallyfen", "escape.csv"});
        QCOMPARE(run.err,
                 QStringLiteral("tallyfen: escape.csv: row 2, column B: the cell holds the "
                                "control character \\x1b, which no name or score has; "
                                "remove it and try again\n"));
        QCOMPARE(run.status, 1);
        // An XLSX file's strings may hold a direction control too.
        Table bidi;
        bidi.rows = {{Cell::MakeText("座號"), Cell::MakeText("姓名")},
                     {Cell::MakeNumber(1, "1"), Cell::MakeText(QStringLiteral("\u202Eexe.gnp"))}};
        QCOMPARE(WriteXlsx(At("bidi.xlsx"), bidi, QStringLiteral("名單")), QString());
        run = Tallyfen(folder.path(), {"import", "weighted.tallyfen", "bidi.xlsx"});
        QCOMPARE(run.err, QStringLiteral("tallyfen: bidi.xlsx, sheet “名單”: row 2, column B: the "
                                         "cell holds the direction control \\u202e, which no name "
                                         "or score has; remove it and try again\n"));
        QCOMPARE(run.status, 1);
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

    void reportCardsOnePagePerStudent_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("date");
        QTest::newRow("one a page, today") << QStringList{} << 3 << QString();
        QTest::newRow("two a sheet, the date given")
            << QStringList{"--layout", "pair", "--date", "2026-01-20"} << 2
            << QStringLiteral("中華民國 115 年 1 月 20 日");
        QTest::newRow("the class means beside the scores")
            << QStringList{"--means"} << 3 << QStringLiteral("全班平均");
        QTest::newRow("the class overview")
            << QStringList{"--layout", "overview"} << 1 << QStringLiteral("成績一覽表");
    }
    void reportCardsOnePagePerStudent()
    {
        QFETCH(QStringList, options);
        QFETCH(int, pages);
        QFETCH(QString, date);
        QCOMPARE(Tallyfen(folder.path(), {"import", "weighted.tallyfen", "roster.csv"}).status, 0);
        const Run run = Tallyfen(folder.path(),
                                 QStringList{"export", "weighted.tallyfen", "cards.pdf"} + options);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QProcess pdfinfo;
        pdfinfo.start(QStringLiteral("pdfinfo"), {At("cards.pdf")});
        QVERIFY2(pdfinfo.waitForFinished(), "pdfinfo (poppler-utils) is needed");
        const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
        const auto count = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        QVERIFY2(count.hasMatch(), qPrintable(info));
        QCOMPARE(count.captured(1).toInt(), pages);
        if (!date.isEmpty()) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {At("cards.pdf"), QStringLiteral("-")});
            QVERIFY(text.waitForFinished());
            QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(date));
        }
    }

    // A comment, line breaks and all, goes out in the 導師評語 column after the results and
    // comes back into another class, through CSV and then XLSX.
    void commentsGoOutAndComeBack()
    {
        Write(At("comments.csv"),
              "座號,姓名,評語\n1,王小明,\"上課專心，\n作業整齊。\"\n2,李小華,\n");
        for (const char *name : {"c1.tallyfen", "c2.tallyfen"})
            QCOMPARE(Tallyfen(folder.path(), {"new", name, "--sheet", "weighted"}).status, 0);
        QCOMPARE(Tallyfen(folder.path(), {"import", "c1.tallyfen", "comments.csv"}).status, 0);
        QCOMPARE(Tallyfen(folder.path(), {"export", "c1.tallyfen", "c1.csv"}).status, 0);
        QCOMPARE(Tallyfen(folder.path(), {"import", "c2.tallyfen", "c1.csv"}).status, 0);
        QCOMPARE(Tallyfen(folder.path(), {"export", "c2.tallyfen", "c2.xlsx"}).status, 0);
        for (const char *out : {"c1.csv", "c2.xlsx"}) {
            const QList<QStringList> rows = TableAt(At(out));
            QCOMPARE(rows.size(), 3);
            QCOMPARE(rows[0].last(), QStringLiteral("導師評語"));
            QCOMPARE(rows[1].last(), QStringLiteral("上課專心，\n作業整齊。"));
            QCOMPARE(rows[2].size(), rows[0].size() - 1); // no comment: an empty last cell
        }
    }

    // A OneRoster package read back by the import is the same class: every text, the seats,
    // numbers and names, the weights; a text that is no number comes back as typed.
    void oneRosterRoundTrip()
    {
        QCOMPARE(Tallyfen(folder.path(), {"new", "or1.tallyfen", "--sheet", "weighted", "--weights",
                                          "5,5,10,20,30,30"})
                     .status,
                 0);
        QCOMPARE(Tallyfen(folder.path(), {"import", "or1.tallyfen", "roster.csv"}).status, 0);
        const Run out = Tallyfen(folder.path(), {"export", "or1.tallyfen", "or1.zip"});
        QCOMPARE(out.err, QString());
        QCOMPARE(out.status, 0);
        QCOMPARE(Tallyfen(folder.path(), {"new", "or2.tallyfen", "--sheet", "weighted"}).status, 0);
        const Run in = Tallyfen(folder.path(), {"import", "or2.tallyfen", "or1.zip"});
        QCOMPARE(in.err, QString());
        QCOMPARE(in.status, 0);
        for (const char *name : {"or1", "or2"})
            QCOMPARE(Tallyfen(folder.path(), {"export", QStringLiteral("%1.tallyfen").arg(name),
                                              QStringLiteral("%1.csv").arg(name)})
                         .status,
                     0);
        QCOMPARE(TableAt(At("or2.csv")), TableAt(At("or1.csv")));
        QVERIFY(TableAt(At("or2.csv")).value(3).contains(QStringLiteral("1e3")));
    }

    // A class larger than the stretches of rows a package is written in: every student's row
    // once, in seat order, across the stretches' seams, and the class read back the same; a
    // package whose results.csv holds more cells than one CSV read may (the largest class's
    // has 2,400,000 rows) reads back as well.
    void oneRosterStretches_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("students");
        QTest::newRow("users.csv in 3 stretches, results.csv in 15") << "weighted" << 5000;
        QTest::newRow("results.csv past the cells one CSV read holds")
            << "quick" << int(kCsvCells / (9 * 12)) + 1;
    }
    void oneRosterStretches()
    {
        QFETCH(QString, sheet);
        QFETCH(int, students);
        const bool quick = sheet == u"quick";
        const int inputs = quick ? 12 : 6;
        QByteArray roster = quick ? "座號,學號,姓名,期末考,期中考,平時作業1,平時作業2,平時作業3,"
                                    "平時作業4,平時作業5,平時作業6,平時作業7,平時作業8,平時作業9,"
                                    "平時作業10\n"
                                  : "座號,學號,姓名,作業1,作業2,作業3,作業4,期中考,期末考\n";
        for (int i = 1; i <= students; ++i) {
            roster += QByteArray::number(i) + ",A" + QByteArray::number(i) + ",學生";
            for (int k = 0; k < inputs; ++k)
                roster += k == 1 && i % 7 == 0 ? QByteArray(",缺考")
                                               : "," + QByteArray::number((i + k) % 101);
            roster += '\n';
        }
        Write(At("stretches.csv"), roster);
        const QStringList made = {"--sheet", sheet, "--percent", "40,30,30"};
        for (const char *name : {"st1", "st2"}) {
            QFile::remove(At(QStringLiteral("%1.tallyfen").arg(name)));
            QCOMPARE(Tallyfen(folder.path(),
                              QStringList{"new", QStringLiteral("%1.tallyfen").arg(name)} +
                                  (quick ? made : made.first(2)))
                         .status,
                     0);
        }
        QCOMPARE(Tallyfen(folder.path(), {"import", "st1.tallyfen", "stretches.csv"}).status, 0);
        QCOMPARE(Tallyfen(folder.path(), {"export", "st1.tallyfen", "st1.zip"}).status, 0);
        const QStringList users = FirstCellsInZip(At("st1.zip"), "users.csv");
        const QStringList results = FirstCellsInZip(At("st1.zip"), "results.csv");
        QCOMPARE(users.size(), students + 1);
        QCOMPARE(results.size(), inputs * students + 1);
        for (int i = 1; i <= students; ++i) {
            QCOMPARE(users[i], QStringLiteral("student-%1").arg(i));
            for (int k = 1; k <= inputs; ++k)
                QCOMPARE(results[inputs * (i - 1) + k],
                         QStringLiteral("result-%1-%2").arg(i).arg(k));
        }
        const Run in = Tallyfen(folder.path(), {"import", "st2.tallyfen", "st1.zip"});
        QCOMPARE(in.err, QString());
        QCOMPARE(in.status, 0);
        QCOMPARE(Tallyfen(folder.path(), {"export", "st2.tallyfen", "-"}).out,
                 Tallyfen(folder.path(), {"export", "st1.tallyfen", "-"}).out);
    }

    // The files of a package and the columns each must have, with a few of their rows: the
    // weighted sheet's categories carry the weights, and the quick sheet's unticked homework
    // is an exempt result.
    void oneRosterFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("row"); // a row the file must hold
        QTest::newRow("manifest") << "manifest.csv" << QStringList{"propertyName", "value"}
                                  << QStringList{"oneroster.version", "1.2"};
        QTest::newRow("manifest: results in bulk")
            << "manifest.csv" << QStringList{"propertyName", "value"}
            << QStringList{"file.results", "bulk"};
        QTest::newRow("users") << "users.csv"
                               << QStringList{"sourcedId",   "status",          "dateLastModified",
                                              "enabledUser", "username",        "userIds",
                                              "givenName",   "familyName",      "middleName",
                                              "identifier",  "email",           "sms",
                                              "phone",       "agentSourcedIds", "grades",
                                              "password"}
                               << QStringList{"student-1", "",     "", "true", "Q1",
                                              "{seat:1}",  "林一", "", "",     "Q1"};
        QTest::newRow("categories with their weights")
            << "categories.csv"
            << QStringList{"sourcedId", "status", "dateLastModified", "title", "weight"}
            << QStringList{"category-3", "", "", "平時作業", "30"};
        QTest::newRow("line items in their categories")
            << "lineItems.csv" << QStringList{"sourcedId",         "status",
                                              "dateLastModified",  "title",
                                              "description",       "assignDate",
                                              "dueDate",           "classSourcedId",
                                              "categorySourcedId", "gradingPeriodSourcedId",
                                              "resultValueMin",    "resultValueMax"}
            << QStringList{"item-4", "",        "",           "平時作業2", "",  "*",
                           "*",      "class-q", "category-3", "term--",    "0", "100"};
        QTest::newRow("a score") << "results.csv"
                                 << QStringList{"sourcedId",
                                                "status",
                                                "dateLastModified",
                                                "lineItemSourcedId",
                                                "studentSourcedId",
                                                "scoreStatus",
                                                "score",
                                                "scoreDate",
                                                "comment"}
                                 << QStringList{"result-1-1",   "",   "", "item-1", "student-1",
                                                "fully graded", "80", "*"};
        QTest::newRow("an unticked homework is exempt")
            << "results.csv"
            << QStringList{"sourcedId",
                           "status",
                           "dateLastModified",
                           "lineItemSourcedId",
                           "studentSourcedId",
                           "scoreStatus",
                           "score",
                           "scoreDate",
                           "comment"}
            << QStringList{"result-1-3", "", "", "item-3", "student-1", "exempt", "", "*"};
    }
    void oneRosterFiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, header);
        QFETCH(QStringList, row);
        if (!QFile::exists(At("q.zip"))) {
            Write(At("q.csv"),
                  "座號,學號,姓名,期末考,期中考,平時作業1,平時作業2\n1,Q1,林一,80,70,,90\n");
            QCOMPARE(Tallyfen(folder.path(), {"new", "q.tallyfen", "--sheet", "quick", "--name",
                                              "q", "--percent", "40,30,30"})
                         .status,
                     0);
            QCOMPARE(Tallyfen(folder.path(), {"import", "q.tallyfen", "q.csv"}).status, 0);
            QCOMPARE(Tallyfen(folder.path(), {"export", "q.tallyfen", "q.zip"}).status, 0);
        }
        const QList<QStringList> rows = CsvInZip(At("q.zip"), file.toLatin1().constData());
        QVERIFY2(!rows.isEmpty(), qPrintable(file));
        QCOMPARE(rows.front(), header);
        const auto matches = [&](const QStringList &r) {
            for (int i = 0; i < row.size(); ++i)
                if (row[i] != u"*" && r.value(i) != row[i])
                    return false;
            return true;
        };
        QVERIFY2(std::any_of(rows.begin() + 1, rows.end(), matches), qPrintable(row.join(u',')));
    }

    // A package that is no zip at all, or whose files are past what the export of the largest
    // class writes, imports nothing and says which file and why, before it inflates a bomb.
    void oneRosterRefusals_data()
    {
        const QByteArray manifest = "propertyName,value\noneroster.version,1.2\n";
        const QByteArray categories = "sourcedId,weight\ncategory-1,10\n";
        const QByteArray lineItems = "sourcedId,title,categorySourcedId\n"
                                     "item-1,作業1,category-1\nitem-2,作業2,category-1\n";
        const QByteArray user = "student-1,{seat:1},林一,A1\n";
        const QByteArray users = "sourcedId,userIds,givenName,identifier\n" + user;
        const QByteArray result = "item-1,student-1,fully graded,80,\n";
        const QByteArray results =
            "lineItemSourcedId,studentSourcedId,scoreStatus,score,comment\n" + result;
        const auto package = [&](const QByteArray &u, const QByteArray &r) {
            return Files{{"manifest.csv", manifest},
                         {"categories.csv", categories},
                         {"lineItems.csv", lineItems},
                         {"users.csv", u},
                         {"results.csv", r}};
        };
        QTest::addColumn<Files>("files");
        QTest::addColumn<Lies>("lies");
        QTest::addColumn<QString>("message");
        QTest::newRow("no zip at all") << Files{} << Lies{} << "pkg.zip: it is not a zip file";
        QByteArray manyUsers = "sourcedId,userIds,givenName,identifier\n";
        for (int i = 1; i <= 200001; ++i)
            manyUsers += "student-" + QByteArray::number(i) + ",{seat:" + QByteArray::number(i) +
                         "},林,A" + QByteArray::number(i) + '\n';
        QTest::newRow("users.csv past the largest class")
            << package(manyUsers, results) << Lies{}
            << "pkg.zip/users.csv: row 200002: the package has more students than the 200,000 "
               "a class can hold";
        QTest::newRow("results.csv with more than one for each student and line item")
            << package(users, results + result.repeated(2)) << Lies{}
            << "pkg.zip/results.csv: row 4: the package has more results than one for each of "
               "its 1 students and 2 line items";
        QTest::newRow("a name longer than a cell of the class book")
            << package(users + "student-2,{seat:2}," + QByteArray(1001, 'x') + ",A2\n", results)
            << Lies{}
            << "pkg.zip/users.csv: row 3, column C: holds 1001 characters; a cell of the class "
               "book holds at most 1000";
        QTest::newRow("an entry that says it inflates to 3 GiB")
            << package(users, results) << Lies{{"users.csv", quint64(3) << 30}}
            << "pkg.zip: users.csv: it says it inflates to 3,072 MiB";
        QTest::newRow("a zip bomb")
            << package(QByteArray(64 << 20, '\n'), results) << Lies{}
            << "pkg.zip: users.csv: it inflates to more than 250 times its packed size";
    }
    void oneRosterRefusals()
    {
        QFETCH(Files, files);
        QFETCH(Lies, lies);
        QFETCH(QString, message);
        QFile::remove(At("pkg.zip"));
        if (files.isEmpty())
            Write(At("pkg.zip"), "座號,姓名\n1,王\n");
        else
            WriteZip(At("pkg.zip"), files, lies);
        const QString before = Tallyfen(folder.path(), {"export", "weighted.tallyfen", "-"}).out;
        const Run run = Tallyfen(folder.path(), {"import", "weighted.tallyfen", "pkg.zip"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(Tallyfen(folder.path(), {"export", "weighted.tallyfen", "-"}).out, before);
    }

    // Several classes into one workbook, a sheet each under its title row; a class file's
    // results by compute and by export to standard output.
    void severalClassesIntoOneWorkbook()
    {
        for (const char *name : {"301", "302"}) {
            const QString file = QStringLiteral("c%1.tallyfen").arg(QString::fromLatin1(name));
            const Run made = Tallyfen(folder.path(), {"new", file, "--sheet", "weighted", "--name",
                                                      name, "--year", "115", "--term", "上"});
            QCOMPARE(made.err, QString());
            QCOMPARE(made.out, QStringLiteral("made %1: 115 上 %2 班, the weighted sheet\n")
                                   .arg(file, QString::fromLatin1(name)));
            QCOMPARE(Tallyfen(folder.path(), {"import", file, "roster.csv"}).status, 0);
        }
        Run run =
            Tallyfen(folder.path(), {"export", "c301.tallyfen", "c302.tallyfen", "-o", "all.xlsx"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral("wrote all.xlsx: 2 classes, 6 students\n"));
        for (const char *name : {"301", "302"}) {
            Table table;
            QString error;
            QVERIFY2(ReadTable(At("all.xlsx"), QString::fromLatin1(name), &table, &error),
                     qPrintable(error));
            QList<QStringList> rows = Texts(table);
            QCOMPARE(rows.takeFirst(),
                     QStringList{QStringLiteral("115 學年度上學期 %1 班").arg(name)});
            QCOMPARE(rows, RosterComputed);
        }

        for (const QStringList &arguments : {QStringList{"compute", "c301.tallyfen", "-o", "-"},
                                             QStringList{"export", "c301.tallyfen", "-"}}) {
            run = Tallyfen(folder.path(), arguments);
            QCOMPARE(run.status, 0);
            QCOMPARE(run.err, QStringLiteral("wrote standard output: 3 students\n"));
            Write(At("piped.csv"), run.out.toUtf8());
            QCOMPARE(TableAt(At("piped.csv")), RosterComputed);
        }
        // The classes made here are offered by the window's recent list.
        QVERIFY(Read(At("config/tallyfen/tallyfen.conf")).contains("c302.tallyfen"));
    }

    // Weights or percentages that do not make 100 are taken, and said on standard error.
    void weightsNotMaking100AreWarnedAbout_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("warning");
        QTest::newRow("weights making 90")
            << QStringList{"new",      "w90.tallyfen", "--sheet",
                           "weighted", "--weights",    "10,10,10,10,30,20"}
            << "tallyfen: --weights add up to 90, not 100\n";
        QTest::newRow("percentages making 110")
            << QStringList{"compute", "quick.csv", "-o",        "p110.csv",
                           "--sheet", "quick",     "--percent", "40,40,30%"}
            << "tallyfen: --percent add up to 110, not 100\n";
        QTest::newRow("percentages making 100, with signs")
            << QStringList{"compute", "quick.csv", "-o",        "p100.csv",
                           "--sheet", "quick",     "--percent", "40%,30%,30"}
            << "";
    }

    void weightsNotMaking100AreWarnedAbout()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, warning);
        const Run run = Tallyfen(folder.path(), arguments);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, warning);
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

    // An import that would grow a class past the largest class is refused whole, before any
    // student is added.
    void importPastTheLargestClass()
    {
        QTemporaryDir work;
        QByteArray many = "座號,期中考\n";
        for (int seat = 3; seat <= 200001; ++seat)
            many += QByteArray::number(seat) + ",80\n";
        Write(work.filePath("many.csv"), many);
        Write(work.filePath("two.csv"), "座號,期中考\n1,80\n2,70\n");
        QCOMPARE(Tallyfen(work.path(), {"new", "c.tallyfen", "--sheet", "weighted"}).status, 0);
        QCOMPARE(Tallyfen(work.path(), {"import", "c.tallyfen", "two.csv"}).status, 0);
        const Run run = Tallyfen(work.path(), {"import", "c.tallyfen", "many.csv"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QStringLiteral("tallyfen: many.csv: 200,001 students are more than the "
                                         "200,000 a class can hold (what an export of it can be "
                                         "read back with); split the class into smaller ones\n"));
        QCOMPARE(Tallyfen(work.path(), {"export", "c.tallyfen", "out.csv"}).status, 0);
        QCOMPARE(TableAt(work.filePath("out.csv")).size(), 3);
    }

    // Every export is made beside its target and put in place whole: a symbolic link at the
    // target is replaced by the new file (the file it pointed to is never written), and a write
    // that fails (here: a file-size limit) leaves the old output and nothing else.
    void exportsReplaceALinkAndKeepTheOldOnFailure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << "out.csv";
        QTest::newRow("xlsx") << "out.xlsx";
        QTest::newRow("pdf") << "out.pdf";
        QTest::newRow("oneroster zip") << "out.zip";
    }
    void exportsReplaceALinkAndKeepTheOldOnFailure()
    {
        QFETCH(QString, name);
        // Every output of this class is larger than the limit below, SQLite's index (32 KiB)
        // smaller.
        constexpr rlim_t Limit = 64 << 10;
        QTemporaryDir work;
        QByteArray roster = "座號,學號,姓名,作業1,作業2,作業3,作業4,期中考,期末考\n";
        for (int i = 1; i <= 4000; ++i)
            roster += QByteArray::number(i) + ",A" + QByteArray::number(i) + ",學生" +
                      QByteArray::number(i) + ",80," + QByteArray::number(i % 97) + ",70,60," +
                      QByteArray::number(i % 101) + ",90\n";
        Write(work.filePath("roster.csv"), roster);
        QCOMPARE(Tallyfen(work.path(), {"new", "c.tallyfen", "--sheet", "weighted"}).status, 0);
        QCOMPARE(Tallyfen(work.path(), {"import", "c.tallyfen", "roster.csv"}).status, 0);
        Write(work.filePath("elsewhere"), "theirs");
        QVERIFY(QFile::link(QStringLiteral("elsewhere"), work.filePath(name)));

        Run run = Tallyfen(work.path(), {"export", "c.tallyfen", name});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(Read(work.filePath("elsewhere")), QByteArray("theirs"));
        QVERIFY(!QFileInfo(work.filePath(name)).isSymLink());
        QVERIFY(QFileInfo(work.filePath(name)).size() > qint64(Limit));

        Write(work.filePath(name), "old");
        const QStringList before = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{Limit, Limit};
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
        process.start(QStringLiteral(TALLYFEN_PROGRAM), {"export", "c.tallyfen", name});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains(name.toUtf8()), err.constData());
        QCOMPARE(Read(work.filePath(name)), QByteArray("old"));
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // A SIGKILL at any moment of an XLSX export leaves the old output or the whole new one, and
    // no other file.
    void killedXlsxExportLeavesNoHiddenFiles()
    {
        QTemporaryDir work;
        Write(work.filePath("big.csv"), BigRoster(100000));
        const QStringList arguments{"compute", "big.csv", "-o", "out.xlsx", "--sheet", "weighted"};
        // One whole run tells how long a run takes; the kills fall across its second half, where
        // the file is written, and past its end.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(Tallyfen(work.path(), arguments).status, 0);
        const qint64 whole = clock.elapsed();
        Write(work.filePath("out.xlsx"), "old");
        const QStringList before = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
        for (int k = 1; k < 20; ++k) {
            QProcess process;
            process.setWorkingDirectory(work.path());
            process.start(QStringLiteral(TALLYFEN_PROGRAM), arguments);
            QVERIFY(process.waitForStarted());
            // Killed at its time, or as soon as a file of its own shows in the folder.
            clock.restart();
            while (!process.waitForFinished(1) && clock.elapsed() < whole * (10 + k) / 20 &&
                   QDir(work.path()).entryList(QDir::Files | QDir::Hidden) == before) {
            }
            if (process.state() != QProcess::NotRunning) {
                ::kill(pid_t(process.processId()), SIGKILL);
                QVERIFY(process.waitForFinished(60000));
            }
            // A kill between linking the finished file in and renaming it over the target may
            // leave it under a hidden name of ours, which the next write clears.
            QStringList left = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
            left.removeIf([](const QString &name) {
                static const QRegularExpression ours(
                    QStringLiteral(R"(^\.out\.xlsx\.\d+\.\w+\.part$)"));
                return ours.match(name).hasMatch();
            });
            QCOMPARE(left, before);
            const QByteArray out = Read(work.filePath("out.xlsx"));
            QVERIFY(out == "old" || ReadXlsx(work.filePath("out.xlsx")).ok());
        }
        QCOMPARE(Tallyfen(work.path(), arguments).status, 0);
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // Ctrl+C in a long run: status 130, one line, the old output as it was and no other file
    // left.
    void interruptedRunLeavesNothing_data()
    {
        QTest::addColumn<int>("students");
        QTest::addColumn<bool>("inClass"); // the roster imported into c.tallyfen first
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        // How long the run has gone when it is interrupted, or else the file whose first bytes
        // say it is far enough.
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<QString>("begun");
        QTest::newRow("compute to xlsx")
            << 300000 << false
            << QStringList{"compute", "big.csv", "-o", "out.xlsx", "--sheet", "weighted"}
            << "out.xlsx" << 800 << QString();
        QTest::newRow("report cards")
            << 20000 << true << QStringList{"export", "c.tallyfen", "out.pdf"} << "out.pdf" << 800
            << QString();
        // Still opening the class, reading its means or working out the first cards.
        QTest::newRow("report cards with the class means, before the first page")
            << 100000 << true << QStringList{"export", "c.tallyfen", "out.pdf", "--means"}
            << "out.pdf" << 250 << QString();
        QTest::newRow("OneRoster package")
            << 200000 << true << QStringList{"export", "c.tallyfen", "out.zip"} << "out.zip" << 800
            << QString();
        // No output file: the class itself stays as it was, empty. Ctrl+C holds while the roster
        // is read and planned, and while its one transaction writes, until the COMMIT: the
        // write has begun once SQLite's log takes its first pages.
        QTest::newRow("import while reading")
            << 200000 << false << QStringList{"import", "c.tallyfen", "big.csv"} << QString() << 250
            << QString();
        QTest::newRow("import while writing")
            << 200000 << false << QStringList{"import", "c.tallyfen", "big.csv"} << QString() << 0
            << "c.tallyfen-wal";
    }
    void interruptedRunLeavesNothing()
    {
        QFETCH(int, students);
        QFETCH(bool, inClass);
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(int, afterMs);
        QFETCH(QString, begun);
        QTemporaryDir work;
        Write(work.filePath("big.csv"), BigRoster(students));
        if (inClass || arguments.contains(QStringLiteral("c.tallyfen")))
            QCOMPARE(Tallyfen(work.path(), {"new", "c.tallyfen", "--sheet", "weighted"}).status, 0);
        if (inClass)
            QCOMPARE(Tallyfen(work.path(), {"import", "c.tallyfen", "big.csv"}).status, 0);
        const bool hasClass = QFile::exists(work.filePath("c.tallyfen"));
        const QString classBefore =
            hasClass ? Tallyfen(work.path(), {"export", "c.tallyfen", "-"}).out : QString();
        if (!out.isEmpty())
            Write(work.filePath(out), "old");
        const QStringList before = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);

        QProcess process;
        process.setWorkingDirectory(work.path());
        process.start(QStringLiteral(TALLYFEN_PROGRAM), arguments);
        QVERIFY(process.waitForStarted());
        if (!begun.isEmpty())
            while (QFileInfo(work.filePath(begun)).size() == 0 && !process.waitForFinished(2)) {
            }
        if (process.state() == QProcess::NotRunning || process.waitForFinished(afterMs))
            QSKIP("the run ended before it could be interrupted");
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
                 out.isEmpty() ? QStringLiteral("tallyfen: Import cancelled; nothing was changed\n")
                               : QStringLiteral("tallyfen: cancelled; nothing was written\n"));
        if (!out.isEmpty())
            QCOMPARE(Read(work.filePath(out)), QByteArray("old"));
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), before);
        if (hasClass)
            QCOMPARE(Tallyfen(work.path(), {"export", "c.tallyfen", "-"}).out, classBefore);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
