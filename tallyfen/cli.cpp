// SPDX-License-Identifier: MIT
#include "tallyfen/cli.h"

#include "classbook/classfile.h"
#include "classbook/exporttable.h"
#include "classbook/importplan.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/spreadsheet.h"
#include "runtime/application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace tallyfen {

using namespace classbook;

namespace {

constexpr int Ok = 0;
constexpr int BadInput = 1;
constexpr int BadUsage = 2;

const char *const Commands[] = {"new", "import", "export", "compute"};

void PrintLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

int Fail(const QString &message)
{
    PrintLine(stderr, QStringLiteral("tallyfen: ") + message);
    return BadInput;
}

int Usage(const QString &problem)
{
    PrintLine(stderr, QStringLiteral("tallyfen: ") + problem +
                          Say("; see tallyfen --help", "；請見 tallyfen --help"));
    return BadUsage;
}

QString HelpText()
{
    return Say(
        "Usage:\n"
        "  tallyfen [CLASS.tallyfen]          open the class book window\n"
        "  tallyfen new CLASS.tallyfen --sheet weighted|quick [--name NAME] [--year YEAR]\n"
        "           [--term TERM] [--weights W1,...,W6 | --percent P1,P2,P3]\n"
        "                                     make a new class file\n"
        "  tallyfen import CLASS.tallyfen ROSTER.xlsx|ROSTER.csv [--worksheet NAME]\n"
        "                                     add or update students from a spreadsheet\n"
        "  tallyfen export CLASS.tallyfen OUT.xlsx|OUT.csv|OUT.pdf [--encoding utf-8|big5]\n"
        "                                     write the class as a spreadsheet or report cards\n"
        "  tallyfen compute IN.xlsx|IN.csv|- -o OUT.xlsx|OUT.csv|- --sheet weighted|quick\n"
        "           [--weights W1,...,W6 | --percent P1,P2,P3] [--encoding utf-8|big5]\n"
        "           [--worksheet NAME]\n"
        "                                     compute every student of a spreadsheet, no class "
        "file\n"
        "\n"
        "The weighted sheet's weights are its four homework assignments, the midterm and the\n"
        "final (default 10,10,10,10,30,30); the quick sheet's percentages are the final, the\n"
        "midterm and the homework, and new and compute need them. A % sign is optional.\n"
        "\"-\" is standard input or output, as CSV. A CSV file is written in UTF-8 with a byte\n"
        "order mark (standard output without one) unless --encoding big5 is given.\n"
        "\n"
        "  -h, --help      show this help\n"
        "  -v, --version   show the version\n"
        "\n"
        "Exit status: 0 success, 1 bad input, 2 bad usage.\n",
        "用法：\n"
        "  tallyfen [班級.tallyfen]            開啟班級成績簿視窗\n"
        "  tallyfen new 班級.tallyfen --sheet weighted|quick [--name 班級] [--year 學年度]\n"
        "           [--term 學期] [--weights W1,...,W6 | --percent P1,P2,P3]\n"
        "                                     建立新的班級檔\n"
        "  tallyfen import 班級.tallyfen 名單.xlsx|名單.csv [--worksheet 工作表]\n"
        "                                     從試算表新增或更新學生\n"
        "  tallyfen export 班級.tallyfen 輸出.xlsx|輸出.csv|輸出.pdf [--encoding utf-8|big5]\n"
        "                                     把班級寫成試算表或成績單\n"
        "  tallyfen compute 輸入.xlsx|輸入.csv|- -o 輸出.xlsx|輸出.csv|- --sheet weighted|quick\n"
        "           [--weights W1,...,W6 | --percent P1,P2,P3] [--encoding utf-8|big5]\n"
        "           [--worksheet 工作表]\n"
        "                                     計算試算表裡每位學生的成績，不需班級檔\n"
        "\n"
        "加權成績單（weighted）的百分比依序是作業1至作業4、期中考、期末考（預設\n"
        "10,10,10,10,30,30）；快速成績單（quick）的百分比依序是期末考、期中考、平時作業，\n"
        "new 與 compute 一定要給。% 可加可不加。「-」代表標準輸入或輸出（CSV）。\n"
        "CSV 檔預設以含 BOM 的 UTF-8 寫出（標準輸出不加 BOM），加 --encoding big5 則以\n"
        "Big5 寫出。\n"
        "\n"
        "  -h, --help      顯示這份說明\n"
        "  -v, --version   顯示版本\n"
        "\n"
        "結束狀態：0 成功，1 輸入有誤，2 用法有誤。\n");
}

QString Version()
{
    return QStringLiteral("tallyfen %1").arg(QStringLiteral(TALLYFEN_VERSION));
}

std::optional<SheetKind> SheetOf(const QString &name)
{
    if (name == u"weighted")
        return SheetKind::Weighted;
    if (name == u"quick")
        return SheetKind::Quick;
    return std::nullopt;
}

// A weight or a percentage as a teacher types it: a number, with an optional "%".
bool IsPercentText(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?%?$)"));
    return number.match(text).hasMatch();
}

// Puts --weights or --percent into the settings, each number as the text typed into its field.
bool ApplySettings(const QCommandLineParser &p, SheetKind sheet, std::vector<QString> *settings,
                   QString *problem)
{
    const bool weights = p.isSet(QStringLiteral("weights"));
    const bool percent = p.isSet(QStringLiteral("percent"));
    if (weights && sheet != SheetKind::Weighted) {
        *problem = Say("--weights is for the weighted sheet; the quick sheet takes --percent",
                       "--weights 用於加權成績單；快速成績單請用 --percent");
        return false;
    }
    if (percent && sheet != SheetKind::Quick) {
        *problem = Say("--percent is for the quick sheet; the weighted sheet takes --weights",
                       "--percent 用於快速成績單；加權成績單請用 --weights");
        return false;
    }
    if (!weights && !percent)
        return true;
    const QString option = weights ? QStringLiteral("--weights") : QStringLiteral("--percent");
    const QStringList items =
        p.value(weights ? QStringLiteral("weights") : QStringLiteral("percent")).split(u',');
    const int wanted = weights ? 6 : 3;
    if (items.size() != wanted) {
        *problem = Say("%1 takes %2 numbers separated by commas, not %3",
                       "%1 要 %2 個以逗號分開的數字，不是 %3 個")
                       .arg(option)
                       .arg(wanted)
                       .arg(items.size());
        return false;
    }
    for (int i = 0; i < wanted; ++i) {
        if (!IsPercentText(items[i])) {
            *problem =
                Say("%1: \"%2\" is not a number", "%1：「%2」不是數字").arg(option, items[i]);
            return false;
        }
        (*settings)[i] = items[i];
    }
    return true;
}

bool BigFive(const QCommandLineParser &p, QString *problem)
{
    const QString encoding = p.value(QStringLiteral("encoding")).toLower();
    if (encoding.isEmpty() || encoding == u"utf-8" || encoding == u"utf8")
        return false;
    if (encoding == u"big5" || encoding == u"cp950")
        return true;
    *problem = Say("--encoding is utf-8 or big5, not \"%1\"",
                   "--encoding 只能是 utf-8 或 big5，不是「%1」")
                   .arg(p.value(QStringLiteral("encoding")));
    return false;
}

struct Parsed
{
    QCommandLineParser parser;
    QStringList positional;
};

// Parses the arguments after the command; false with the problem on bad usage.
bool Parse(const QStringList &arguments, const QList<QCommandLineOption> &options, int positional,
           Parsed *out, QString *problem)
{
    out->parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    out->parser.addOptions(options);
    if (!out->parser.parse(arguments)) {
        const QStringList unknown = out->parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString name = unknown.first();
            *problem =
                Say("unknown option: %1", "不明的選項：%1")
                    .arg(QString(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) +
                         name);
        } else {
            // The one other failure: an option given without its value.
            static const QRegularExpression missing(QStringLiteral("'([^']+)'"));
            const auto match = missing.match(out->parser.errorText());
            *problem = Say("%1 needs a value", "%1 需要一個值")
                           .arg(match.hasMatch() ? match.captured(1) : out->parser.errorText());
        }
        return false;
    }
    out->positional = out->parser.positionalArguments();
    if (out->positional.size() != positional) {
        const int wanted = positional - 1;
        const QString command = arguments.value(1);
        const QString given = QString::number(out->positional.size() - 1);
        *problem = wanted == 1
                       ? Say("%1 takes 1 file name, not %2", "%1 要 1 個檔名，不是 %2 個")
                             .arg(command, given)
                       : Say("%1 takes %2 file names, not %3", "%1 要 %2 個檔名，不是 %3 個")
                             .arg(command, QString::number(wanted), given);
        return false;
    }
    return true;
}

QCommandLineOption Option(const char *name, bool value = true)
{
    return value ? QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("x"))
                 : QCommandLineOption(QString::fromLatin1(name));
}

QCommandLineOption OptionWithShort(const char *shortName, const char *name)
{
    return QCommandLineOption({QString::fromLatin1(shortName), QString::fromLatin1(name)},
                              QString(), QStringLiteral("x"));
}

bool IsClassFileName(const QString &path)
{
    return path.endsWith(QStringLiteral(".tallyfen"), Qt::CaseInsensitive);
}

int New(const QStringList &arguments, int argc, char **argv)
{
    Parsed p;
    QString problem;
    if (!Parse(arguments,
               {Option("sheet"), Option("name"), Option("year"), Option("term"), Option("weights"),
                Option("percent")},
               2, &p, &problem))
        return Usage(problem);
    const QString path = p.positional[1];
    if (!IsClassFileName(path))
        return Usage(
            Say("a class file's name ends in .tallyfen: %1", "班級檔的檔名應以 .tallyfen 結尾：%1")
                .arg(path));
    const auto sheet = SheetOf(p.parser.value(QStringLiteral("sheet")));
    if (!sheet)
        return Usage(Say("new needs --sheet weighted or --sheet quick",
                         "new 需要 --sheet weighted 或 --sheet quick"));
    std::vector<QString> settings = DesignSettings(*sheet);
    if (!ApplySettings(p.parser, *sheet, &settings, &problem))
        return Usage(problem);
    // The quick sheet opens with prompts in its percentage boxes, which are no percentages.
    if (*sheet == SheetKind::Quick && !p.parser.isSet(QStringLiteral("percent")))
        return Usage(Say("the quick sheet needs its three percentages: --percent P1,P2,P3",
                         "快速成績單需要三個百分比：--percent P1,P2,P3"));

    ClassInfo info;
    info.name = p.parser.value(QStringLiteral("name"));
    info.schoolYear = p.parser.value(QStringLiteral("year"));
    info.term = p.parser.value(QStringLiteral("term"));
    info.sheet = *sheet;
    QCoreApplication app(argc, argv);
    QString error;
    if (!ClassFile::Create(path, info, settings, &error))
        return Fail(error);
    return Ok;
}

int Import(const QStringList &arguments, int argc, char **argv)
{
    Parsed p;
    QString problem;
    if (!Parse(arguments, {Option("worksheet")}, 3, &p, &problem))
        return Usage(problem);
    const QString classPath = p.positional[1];
    const QString roster = p.positional[2];
    const auto format = FormatOfPath(roster);
    if (!format || *format == FileFormat::Pdf || roster == u"-")
        return Usage(
            Say("import reads a .xlsx or .csv file: %1", "import 只讀 .xlsx 或 .csv 檔：%1")
                .arg(roster));
    QCoreApplication app(argc, argv);
    QString error;
    std::unique_ptr<ClassFile> file = ClassFile::Open(classPath, &error);
    if (!file)
        return Fail(error);
    ImportSummary summary;
    if (!ImportIntoClass(*file, roster, p.parser.value(QStringLiteral("worksheet")), &summary,
                         &error))
        return Fail(error);
    for (const QString &note : {summary.note, summary.recomputed})
        if (!note.isEmpty())
            PrintLine(stderr, QStringLiteral("tallyfen: ") + note);
    PrintLine(stdout,
              Say("%1: %2 new students, %3 updated, %4 moved, %5 unchanged",
                  "%1：新增 %2 位學生，更新 %3 位，換座號 %4 位，%5 位不變")
                  .arg(roster, QString::number(summary.added), QString::number(summary.updated),
                       QString::number(summary.moved), QString::number(summary.same)));
    for (const QString &change : std::as_const(summary.changes))
        PrintLine(stdout, QStringLiteral("  ") + change);
    return Ok;
}

int Export(const QStringList &arguments, int argc, char **argv)
{
    Parsed p;
    QString problem;
    if (!Parse(arguments, {Option("encoding")}, 3, &p, &problem))
        return Usage(problem);
    const QString out = p.positional[2];
    const auto format = FormatOfPath(out);
    if (!format || out == u"-")
        return Usage(Say("export writes a .xlsx, .csv or .pdf file: %1",
                         "export 只寫 .xlsx、.csv 或 .pdf 檔：%1")
                         .arg(out));
    const bool big5 = BigFive(p.parser, &problem);
    if (!problem.isEmpty())
        return Usage(problem);
    if (big5 && *format != FileFormat::Csv)
        return Usage(Say("--encoding is for a .csv file", "--encoding 只用於 .csv 檔"));

    // Report cards paint the real sheet windows, which need a GUI application; no display is
    // needed, the pages are painted offscreen.
    std::unique_ptr<QCoreApplication> app;
    if (*format == FileFormat::Pdf) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        runtime::InstallFontSubstitutions();
        runtime::InstallStyle();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QString error;
    std::unique_ptr<ClassFile> file = ClassFile::Open(p.positional[1], &error);
    if (!file)
        return Fail(error);
    if (!ExportClass(*file, out, big5, &error))
        return Fail(error);
    return Ok;
}

int Compute(const QStringList &arguments, int argc, char **argv)
{
    Parsed p;
    QString problem;
    if (!Parse(arguments,
               {OptionWithShort("o", "output"), Option("sheet"), Option("weights"),
                Option("percent"), Option("encoding"), Option("worksheet")},
               2, &p, &problem))
        return Usage(problem);
    const QString in = p.positional[1];
    const QString out = p.parser.value(QStringLiteral("output"));
    if (out.isEmpty())
        return Usage(Say("compute needs -o OUT.xlsx, -o OUT.csv or -o -",
                         "compute 需要 -o 輸出.xlsx、-o 輸出.csv 或 -o -"));
    const auto inFormat = FormatOfPath(in);
    if (!inFormat || *inFormat == FileFormat::Pdf)
        return Usage(Say("compute reads a .xlsx or .csv file or -: %1",
                         "compute 只讀 .xlsx 或 .csv 檔或 -：%1")
                         .arg(in));
    const auto outFormat = FormatOfPath(out);
    if (!outFormat || *outFormat == FileFormat::Pdf)
        return Usage(Say("compute writes a .xlsx or .csv file or -: %1",
                         "compute 只寫 .xlsx 或 .csv 檔或 -：%1")
                         .arg(out));
    const auto sheet = SheetOf(p.parser.value(QStringLiteral("sheet")));
    if (!sheet)
        return Usage(Say("compute needs --sheet weighted or --sheet quick",
                         "compute 需要 --sheet weighted 或 --sheet quick"));
    std::vector<QString> settings = DesignSettings(*sheet);
    if (!ApplySettings(p.parser, *sheet, &settings, &problem))
        return Usage(problem);
    if (*sheet == SheetKind::Quick && !p.parser.isSet(QStringLiteral("percent")))
        return Usage(Say("the quick sheet needs its three percentages: --percent P1,P2,P3",
                         "快速成績單需要三個百分比：--percent P1,P2,P3"));
    const bool big5 = BigFive(p.parser, &problem);
    if (!problem.isEmpty())
        return Usage(problem);
    if (big5 && *outFormat != FileFormat::Csv)
        return Usage(Say("--encoding is for a .csv file", "--encoding 只用於 .csv 檔"));

    QCoreApplication app(argc, argv);
    QString error;
    Table table;
    if (!ReadTable(in, p.parser.value(QStringLiteral("worksheet")), &table, &error))
        return Fail(error);
    ImportPlan plan;
    const QString name = in == u"-" ? Say("standard input", "標準輸入") : in;
    if (!PlanImport(table, name, *sheet, SeatRule::Optional, &plan, &error))
        return Fail(error);
    for (const QString &note : {plan.note, plan.recomputed})
        if (!note.isEmpty())
            PrintLine(stderr, QStringLiteral("tallyfen: ") + note);
    std::vector<Student> students;
    students.reserve(plan.rows.size());
    for (const ImportPlan::Row &row : plan.rows)
        students.push_back(StudentOf(plan, row));
    table = Table{};
    if (!WriteTable(out, TableOf(*sheet, settings, students), big5, Say("Scores", "成績"), &error))
        return Fail(error);
    return Ok;
}

} // namespace

bool IsCommandLine(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const QByteArray first(argv[1]);
    for (const char *command : Commands)
        if (first == command)
            return true;
    return first.startsWith('-');
}

int RunCommandLine(int argc, char **argv)
{
    // A command's errors are its own one-line messages; Qt's notes about the session it runs
    // in (no runtime directory, an offscreen platform) would only bury them.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            PrintLine(stderr, QStringLiteral("tallyfen: ") + text);
    });
    SetLanguage(LanguageFromEnvironment());
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString command = arguments.value(1);
    const bool help = std::any_of(arguments.begin() + 1, arguments.end(),
                                  [](const QString &a) { return a == u"-h" || a == u"--help"; });
    if (help || command == u"help") {
        PrintLine(stdout, HelpText().trimmed());
        return Ok;
    }
    if (command == u"-v" || command == u"--version") {
        PrintLine(stdout, Version());
        return Ok;
    }
    if (command == u"new")
        return New(arguments, argc, argv);
    if (command == u"import")
        return Import(arguments, argc, argv);
    if (command == u"export")
        return Export(arguments, argc, argv);
    if (command == u"compute")
        return Compute(arguments, argc, argv);
    return Usage(Say("unknown command or option: %1", "不明的指令或選項：%1").arg(command));
}

} // namespace tallyfen
