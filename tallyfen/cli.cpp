// SPDX-License-Identifier: MIT
#include "tallyfen/cli.h"

#include "classbook/classfile.h"
#include "classbook/exporttable.h"
#include "classbook/importplan.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/scheme/schemefile.h"
#include "classbook/scheme/templates.h"
#include "classbook/schemeclass.h"
#include "classbook/spreadsheet.h"
#include "classbook/subjects.h"
#include "runtime/application.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/schoolcli.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iconv.h>
#include <langinfo.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tallyfen {

using namespace classbook;

namespace {

// Runs the program's commands without a window: the arguments are decoded from the locale's
// encoding, the first word picks a command, and the command parses its options, checks them, does
// its work and answers with an exit status. Mistakes of usage are reported before a class or
// spreadsheet is opened; later failures go to standard error as bad input. Two pieces of state run
// through it: Files() remembers the bytes behind each name and the provisional names of outputs,
// and `interrupted`, set by the signal handler, is polled by the long steps. The encoding must be
// found before the first argument is decoded, and outputs reached through Files() are in place
// only after its finish() succeeds. Messages pass through PrintLine, which puts the user's own
// file names back.
constexpr int Ok = 0;
constexpr int BadInput = 1;
constexpr int BadUsage = 2;
constexpr int Stopped = 130; // as a shell reports a program ended by Ctrl+C

// IsCommandLine takes these words, as the first argument, for a command. RunCommandLine tests the
// names again by itself, so a new command needs an entry here and a branch there.
const char *const Commands[] = {"new", "import", "export", "compute", "take", "upload", "admin"};

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The byte order is named outright because plain UTF-16 would let iconv put a byte order mark
// among the code units.
constexpr const char *HostUtf16 = "UTF-16LE"; // QString's code units, as iconv names them
#else
constexpr const char *HostUtf16 = "UTF-16BE";
#endif

// The character encoding the locale (LC_ALL, LC_CTYPE, LANG) gives the terminal and the file
// names, empty for UTF-8. Qt speaks UTF-8 on Unix whatever the locale says, so a command writes
// its messages and reads its file names through iconv in this encoding instead.
QByteArray &Codeset()
{
    // Empty until FindCodeset has run, so text converted before then is treated as UTF-8.
    static QByteArray codeset;
    return codeset;
}

// nl_langinfo answers for the locale in force, so the environment's locale is selected for a
// moment, asked for its encoding and then put back.
void FindCodeset()
{
    // Copied into a QByteArray because the string setlocale returns may be overwritten by the next
    // call.
    const QByteArray before = std::setlocale(LC_CTYPE, nullptr);
    // A null result means the environment names a locale the system does not have; the codeset
    // then stays empty and UTF-8 is used.
    if (std::setlocale(LC_CTYPE, "")) {
        const QByteArray name = QByteArray(nl_langinfo(CODESET)).toUpper();
        // The last name is what the C library calls plain ASCII, the encoding of the C locale. It
        // is treated as UTF-8, so a command run with no locale set still writes Chinese text whole
        // instead of as question marks.
        if (name != "UTF-8" && name != "UTF8" && name != "ANSI_X3.4-1968")
            Codeset() = name;
    }
    std::setlocale(LC_CTYPE, before.constData());
}

// Converts all of in; a byte or code unit that cannot be converted becomes `bad`, once.
QByteArray Convert(const char *to, const char *from, QByteArrayView in, QByteArrayView bad,
                   size_t unit)
{
    // iconv stops at the first input it cannot convert and leaves p on it. The loop then writes
    // `bad`, steps over `unit` bytes and lets iconv go on from there. `bad` must already be in the
    // target encoding, since it is copied in unconverted. An unknown pair of encodings gives an
    // empty result.
    const iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    // Room for the worst case, so the loop never has to grow the buffer: 10 bytes of input get 10
    // * 4 + 16 = 56 bytes, the 16 covering a short shift sequence at the end.
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    // iconv's signature wants a pointer to non-const input, though it moves the pointer and leaves
    // the bytes alone.
    char *p = const_cast<char *>(in.data());
    size_t left = size_t(in.size());
    char *o = out.data();
    size_t room = size_t(out.size());
    while (left > 0 && iconv(cd, &p, &left, &o, &room) == size_t(-1)) {
        if (errno == E2BIG)
            break; // cannot happen: four bytes for each byte or code unit suffice
        // The minimum matters for a cut-off tail: one odd byte left with a unit of 2 is skipped as
        // one byte, where subtracting 2 would wrap left round to a huge number. With unit 2, a
        // refused character made of two code units is passed one unit at a time and so leaves two
        // marks.
        const size_t skip = std::min(left, unit);
        p += skip;
        left -= skip;
        if (room >= size_t(bad.size())) {
            o = std::copy(bad.begin(), bad.end(), o);
            room -= size_t(bad.size());
        }
    }
    // A call without input writes the bytes that return a stateful encoding, such as ISO-2022-JP,
    // to its initial state. Without it the text after this one could be read in the wrong shift
    // state.
    iconv(cd, nullptr, nullptr, &o, &room);
    iconv_close(cd);
    out.resize(o - out.data());
    return out;
}

// The text's UTF-16 units are handed to Convert as raw bytes. A character the terminal's encoding
// lacks becomes a question mark, so a message is never dropped for the sake of one character.
QByteArray ToLocale(const QString &text)
{
    if (Codeset().isEmpty())
        return text.toUtf8();
    // Convert counts in bytes, so the length in code units is doubled: 5 units are 10 bytes.
    const QByteArrayView units(reinterpret_cast<const char *>(text.utf16()),
                               text.size() * qsizetype(sizeof(char16_t)));
    return Convert(Codeset().constData(), HostUtf16, units, "?", sizeof(char16_t));
}

// The reverse of ToLocale for names from the command line. The result may have lost information
// where bytes were invalid, which is why FileNames keeps the original bytes beside it.
QString FromLocale(const QByteArray &bytes)
{
    if (Codeset().isEmpty())
        return QString::fromUtf8(bytes);
    // Kept as a char16_t so that its bytes have the host's order, the same as HostUtf16, and can
    // be copied straight into the output.
    static constexpr char16_t replacement = u'\uFFFD';
    // The unit is 1 here: after an invalid byte the reading resumes at the very next byte, so a
    // broken double-byte character costs as little of the name as possible.
    const QByteArray units = Convert(
        HostUtf16, Codeset().constData(), bytes,
        QByteArrayView(reinterpret_cast<const char *>(&replacement), sizeof replacement), 1);
    return QString(reinterpret_cast<const QChar *>(units.constData()),
                   units.size() / qsizetype(sizeof(char16_t)));
}

// The file names of the command line, as the locale's encoding reads them. Qt opens a path by
// the UTF-8 of its name, so a name in another encoding is reached through a private folder of
// symbolic links: to the file itself for a file that is read, to its folder for one that is
// written; a written file is made there under a name of its own and put in place, by a rename,
// once the command has succeeded. Messages name each file as the command line did.
class FileNames
{
public:
    // A command that returns early, without finish(), leaves no half-written file behind. The
    // object is static, so this runs when the program exits normally.
    ~FileNames() { discard(); }

    // RunCommandLine passes every argument through here, options included, as it is not yet known
    // which are file names. The decoded text becomes the key under which reachable() and reach()
    // find the original bytes.
    QString argument(const char *raw)
    {
        const QString shown = FromLocale(QByteArray(raw));
        m_raw.insert(shown, QByteArray(raw));
        return shown;
    }

    // Whether Qt reaches the file the command line names `shown` by that name.
    bool reachable(const QString &shown) const
    {
        const QByteArray raw = m_raw.value(shown);
        // Qt encodes a name as UTF-8, so the test is whether that gives back the bytes typed. An
        // ASCII name passes in a Big5 locale too, its bytes being the same in both, while a
        // Chinese one does not. A text with no recorded bytes counts as reachable, and "-" stands
        // for a stream, not a file.
        return raw.isEmpty() || shown == u"-" || QFile::encodeName(shown) == raw;
    }

    // The path the class book's engine opens for the spreadsheet or report cards the command
    // line names `shown`.
    QString reach(const QString &shown, bool written)
    {
        // An unreachable name gets a link in the private folder and an entry in m_aliases. Each
        // such call makes a new alias, so a command asks once for each file. When a link cannot be
        // made the name comes back unchanged, and the error is left to whatever opens it.
        if (reachable(shown))
            return shown;
        const QByteArray raw = m_raw.value(shown);
        // Made at the first name that needs it and shared by the later ones. QTemporaryDir deletes
        // the folder with its links when this object is destroyed.
        if (!m_dir) {
            m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                    QStringLiteral("/tallyfen-XXXXXX"));
            if (!m_dir->isValid())
                return shown; // not reachable then; the engine says so
        }
        // Numbered from 1 by the aliases made so far, so two files of one command, such as an
        // input and an output, get different names.
        const int n = int(m_aliases.size()) + 1;
        // The extension is carried over because the kind of file is told from its name: Import,
        // for one, asks IsOneRoster about the path returned here.
        const QString suffix =
            QFileInfo(shown).suffix().isEmpty() ? QString() : u'.' + QFileInfo(shown).suffix();
        const qsizetype slash = raw.lastIndexOf('/');
        // The link lives in another folder, and a relative link target would be resolved from
        // there, so the working directory is put in front.
        const QByteArray absolute = raw.startsWith('/') ? raw : Cwd() + '/' + raw;
        Alias alias;
        alias.shown = shown;
        if (!written) {
            alias.name = QStringLiteral("tallyfen-%1%2").arg(n).arg(suffix);
            alias.path = m_dir->filePath(alias.name);
            if (::symlink(absolute.constData(), QFile::encodeName(alias.path).constData()) != 0)
                return shown;
        } else {
            // The folder the output goes to, in three cases: "out.csv" is in the working
            // directory, "/out.csv" in the root, and "a/out.csv" run from /home/u in /home/u/a.
            // The root is a case of its own because cutting "/out.csv" at its slash would leave an
            // empty path.
            const QByteArray folder =
                slash < 0
                    ? Cwd()
                    : (slash == 0 ? QByteArray("/") : absolute.left(absolute.lastIndexOf('/')));
            // The folder is linked, not the file: a rename onto the target needs a real file to
            // move, and the output need not exist yet.
            const QString link = m_dir->filePath(QStringLiteral("folder-%1").arg(n));
            if (::symlink(folder.constData(), QFile::encodeName(link).constData()) != 0)
                return shown;
            // The process number keeps two commands writing to one folder apart, and n the files
            // of one command; process 4211 writing its first file as CSV makes
            // .tallyfen-4211-1.csv. It lies in the target's own folder so that the rename stays
            // within one file system, where it replaces the target in one step.
            alias.name = QStringLiteral(".tallyfen-%1-%2%3").arg(::getpid()).arg(n).arg(suffix);
            alias.path = link + u'/' + alias.name;
            // The same file by its real folder, in bytes. finish() and discard() use this path and
            // so do not depend on the link.
            alias.made = folder + '/' + QFile::encodeName(alias.name);
            alias.target = absolute;
        }
        // Recorded once the link exists, so an alias that could not be made takes no part in
        // shown(), finish() or discard().
        m_aliases.push_back(alias);
        return alias.path;
    }

    // A message of the engine's with each file named as the command line named it.
    QString shown(QString message) const
    {
        // The whole path is replaced before the bare name because it ends in that name. The other
        // way round, the path would no longer match and the private folder would show in the
        // message.
        for (const Alias &alias : m_aliases) {
            message.replace(alias.path, alias.shown);
            message.replace(alias.name, QFileInfo(alias.shown).fileName());
        }
        return message;
    }

    // Puts each written file in place; false, with the message, when one cannot be.
    bool finish(QString *error)
    {
        // Called after a command's writing has succeeded. Files that were read, and files already
        // put in place, have an empty `made` and are passed over, so with no aliases this simply
        // succeeds.
        for (Alias &alias : m_aliases) {
            if (alias.made.isEmpty())
                continue;
            // rename replaces an existing target in one step: other programs see the old file or
            // the complete new one.
            if (::rename(alias.made.constData(), alias.target.constData()) != 0) {
                // Saved first, since the unlink calls in discard() may set errno again and the
                // message would then give the wrong reason.
                const int why = errno;
                discard();
                *error = Where(alias.shown) +
                         classbook::translate("tallyfen", "the file cannot be written: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(why)));
                return false;
            }
            // From here on the file belongs to the user; clearing the name keeps discard(), and
            // with it the destructor, from touching it.
            alias.made.clear();
        }
        return true;
    }

    // Removes what a failed command wrote under the names of its own.
    void discard()
    {
        // The result of unlink is ignored because the command may have failed before the file was
        // created. The names are cleared, so a second call, as from the destructor after a failed
        // finish(), has nothing to do.
        for (Alias &alias : m_aliases) {
            if (!alias.made.isEmpty())
                ::unlink(alias.made.constData());
            alias.made.clear();
        }
    }

private:
    // For a file that is read, made and target stay empty; an empty `made` is how finish() and
    // discard() tell that there is nothing to move or delete.
    struct Alias
    {
        QString shown;     // the name as the command line gave it
        QString name;      // the alias's own file name
        QString path;      // the alias as the engine opens it
        QByteArray made;   // a written file under its own name, until it is in place
        QByteArray target; // where a written file goes
    };

    // The working directory as bytes, without passing through QString, since its name may be in an
    // encoding that would not survive the conversion.
    static QByteArray Cwd()
    {
        std::vector<char> buffer(4096);
        // getcwd reports ERANGE when the path does not fit; the buffer then doubles from 4096
        // bytes and the call is tried again. Other errors end the loop.
        while (!::getcwd(buffer.data(), buffer.size()) && errno == ERANGE)
            buffer.resize(buffer.size() * 2);
        return QByteArray(buffer.data());
    }

    // From the decoded argument to the bytes as typed.
    QHash<QString, QByteArray> m_raw;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<Alias> m_aliases;
};

FileNames &Files()
{
    // One object for the whole process: the commands add aliases to it, and PrintLine, which is
    // not handed one, must find the same aliases to translate a message back.
    static FileNames files;
    return files;
}

// A class file is opened by SQLite, which takes no symbolic link: its name must be one Qt
// reaches. Empty when it is.
QString UnreachableClassFile(const QString &path)
{
    // ClassFile opens the path by itself, so the commands ask this before Open or Create and
    // report the text as bad input when it is not empty.
    if (Files().reachable(path))
        return {};
    return classbook::translate(
               "tallyfen",
               "%1: a class file's name must be one this system can write in UTF-8; rename the "
               "file, or run the command in a UTF-8 locale")
        .arg(path);
}

// One line as the terminal shows it: in the locale's encoding, and with every control character
// the text quotes (from a file name, a cell) written as an escape, never sent to the terminal.
void PrintLine(FILE *stream, const QString &line)
{
    // The order counts. File names are put back first, so that control characters in the user's
    // own name are escaped too; the escapes are made before encoding; and the line break is added
    // last, so it is not escaped itself.
    const QByteArray bytes = ToLocale(Visible(Files().shown(line), true)) + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// Returns the exit status so that a command can end with `return Fail(...)`. The prefix is added
// here, and messages are passed without it.
int Fail(const QString &message)
{
    PrintLine(stderr, QStringLiteral("tallyfen: ") + message);
    return BadInput;
}

// Like Fail, for a command line that is wrong in itself: it adds the pointer to the help and gives
// the other status, so scripts can tell a mistyped option from a bad file.
int Usage(const QString &problem)
{
    PrintLine(stderr, QStringLiteral("tallyfen: ") + problem +
                          classbook::translate("tallyfen", "; see tallyfen --help"));
    return BadUsage;
}

// Kept by hand as a single text to translate. The parsers are given no descriptions, so a new or
// changed option must be written here as well or the help will not mention it.
QString HelpText()
{
    return classbook::translate(
        "tallyfen",
        "Usage:\n"
        "  tallyfen [CLASS.tallyfen]          open the class book window\n"
        "  tallyfen --server postgresql://HOST/school\n"
        "                                     open a class on the school's server (the login\n"
        "                                     and password are asked; a socket folder as HOST\n"
        "                                     is written with %2F for each /)\n"
        "  tallyfen new CLASS.tallyfen --sheet weighted|quick [--name NAME] [--year YEAR]\n"
        "           [--term TERM] [--weights W1,...,W6 | --percent P1,P2,P3]\n"
        "                                     make a new class file\n"
        "  tallyfen new CLASS.tallyfen --scheme TEMPLATE|FILE.tallyfen-scheme|OTHER.tallyfen\n"
        "           [--name NAME] [--year YEAR] [--term TERM] [--subject NAME] [--periods N]\n"
        "                                     a class with the school's own grading scheme\n"
        "                                     (--scheme weighted|quick: the two sheets); on an\n"
        "                                     existing class, --subject adds that subject\n"
        "  tallyfen import CLASS.tallyfen ROSTER.xlsx|ROSTER.csv|ONEROSTER.zip [--worksheet NAME]\n"
        "           [--subject NAME]\n"
        "                                     add or update students from a spreadsheet\n"
        "  tallyfen export CLASS.tallyfen OUT.xlsx|OUT.csv|OUT.pdf|OUT.zip [--encoding "
        "utf-8|big5]\n"
        "           [--layout page|pair|window|overview] [--date YYYY-MM-DD] [--means]\n"
        "           [--subject NAME|全科]\n"
        "                                     write the class as a spreadsheet or report cards\n"
        "  tallyfen export CLASS.tallyfen... -o OUT.xlsx\n"
        "                                     several classes in one workbook, a sheet each\n"
        "  tallyfen export CLASS.tallyfen OUT.tallyfen-scheme [--subject NAME]\n"
        "                                     write the class's grading scheme\n"
        "  tallyfen compute IN.xlsx|IN.csv|- -o OUT.xlsx|OUT.csv|- --sheet weighted|quick\n"
        "           [--weights W1,...,W6 | --percent P1,P2,P3] [--encoding utf-8|big5]\n"
        "           [--worksheet NAME]\n"
        "                                     compute every student of a spreadsheet, no class "
        "file\n"
        "  tallyfen compute CLASS.tallyfen -o OUT.xlsx|OUT.csv|- [--encoding utf-8|big5]\n"
        "           [--subject NAME|全科]\n"
        "                                     a class's results, as export writes them\n"
        "  tallyfen take SERVER [--section ID OUT.tallyfen]\n"
        "                                     list your sections, or take one home as a file\n"
        "  tallyfen upload CLASS.tallyfen [--keep mine|server|SEAT:ITEM=mine|server]...\n"
        "                                     send what changed since it was taken\n"
        "  tallyfen admin SERVER person|class|section|enrol|import ...\n"
        "                                     the administrator's people, classes, sections,\n"
        "                                     enrolments and school roster (see the README)\n"
        "SERVER is postgresql://LOGIN@HOST/DATABASE or postgresql:///DATABASE?host=FOLDER&user=\n"
        "LOGIN; the password is asked on the terminal or read from standard input, a line each.\n"
        "\n"
        "The weighted sheet's weights are its four homework assignments, the midterm and the\n"
        "final (default 10,10,10,10,30,30); the quick sheet's percentages are the final, the\n"
        "midterm and the homework, and new and compute need them. A % sign is optional; numbers "
        "that\n"
        "do not add up to 100 are taken, with a warning. \"-\" is\n"
        "standard input or output, as CSV. A CSV file is written in UTF-8 with a byte order\n"
        "mark (standard output without one) unless --encoding big5 is given. Report cards are\n"
        "one A4 page a student (page), two A5 pages a sheet of A4 landscape (pair) or the\n"
        "sheet window's picture (window); --date is the date printed on them (today), and\n"
        "--means prints each item's class mean beside the score. A .zip is an IMS OneRoster 1.2\n"
        "CSV package (users, categories with weights, line items, results), read and written.\n"
        "--layout overview writes the class overview instead: the whole class on A4\n"
        "landscape, every score, result and rank, and the class's statistics.\n"
        "A class with its own grading scheme may hold several subjects (國文, 數學, …), each\n"
        "with its own scheme and weekly periods (--periods, 節數). export, compute and import\n"
        "then need --subject NAME; export and compute also take --subject 全科: every\n"
        "subject's semester score, the average (weighted by 節數 when every subject has them,\n"
        "else every subject alike) and its rank, or (.pdf) a report card with every subject.\n"
        "\n"
        "  -h, --help      show this help\n"
        "  -v, --version   show the version\n"
        "\n"
        "Exit status: 0 success, 1 bad input, 2 bad usage, 130 cancelled (Ctrl+C), with\n"
        "nothing written.\n");
}

QString Version()
{
    return QStringLiteral("tallyfen %1").arg(QStringLiteral(TALLYFEN_VERSION));
}

// An exact comparison, so "Weighted" is not accepted. An empty name also gives nothing, which the
// commands report as a missing --sheet. New uses it on --scheme too, to tell the two sheets' names
// from a real scheme.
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
    // Accepts "30", "30%", ".5", "-5" and "1e1%". Refuses an empty text, a lone "%", "1,5" and "30
    // %" with its space. The pattern is static, so it is compiled once for all the numbers.
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?%?$)"));
    return number.match(text).hasMatch();
}

// Puts --weights or --percent into the settings, each number as the text typed into its field.
bool ApplySettings(const QCommandLineParser &p, SheetKind sheet, std::vector<QString> *settings,
                   QString *problem, QString *warning)
{
    // Works in the order of the checks: the option must suit the sheet, then the count, then each
    // number. `settings` must already hold the sheet's defaults, the option's numbers being its
    // first entries. A false return may leave some of them replaced, and the callers give up then.
    const bool weights = p.isSet(QStringLiteral("weights"));
    const bool percent = p.isSet(QStringLiteral("percent"));
    if (weights && sheet != SheetKind::Weighted) {
        *problem = classbook::translate(
            "tallyfen", "--weights is for the weighted sheet; the quick sheet takes --percent");
        return false;
    }
    if (percent && sheet != SheetKind::Quick) {
        *problem = classbook::translate(
            "tallyfen", "--percent is for the quick sheet; the weighted sheet takes --weights");
        return false;
    }
    // With neither option the defaults stay untouched. For the quick sheet the callers refuse that
    // case themselves, after this returns.
    if (!weights && !percent)
        return true;
    const QString option = weights ? QStringLiteral("--weights") : QStringLiteral("--percent");
    const QStringList items =
        p.value(weights ? QStringLiteral("weights") : QStringLiteral("percent")).split(u',');
    const int wanted = weights ? 6 : 3;
    // split keeps empty parts: "50,,50" counts as three and is refused below because the middle
    // one is no number, while an empty value counts as one part and is refused here.
    if (items.size() != wanted) {
        *problem =
            classbook::translate("tallyfen", "%1 takes %2 numbers separated by commas, not %3")
                .arg(option)
                .arg(wanted)
                .arg(items.size());
        return false;
    }
    // The text goes into the settings as typed, percent sign and all, just as the window's field
    // would hold it; it becomes a number here only for the sum below.
    for (int i = 0; i < wanted; ++i) {
        if (!IsPercentText(items[i])) {
            *problem = classbook::translate("tallyfen", "%1: \"%2\" is not a number")
                           .arg(option, items[i]);
            return false;
        }
        (*settings)[i] = items[i];
    }
    // Weights that do not make 100 are the teacher's to choose, but rarely meant.
    double sum = 0;
    // The default weights give 10 + 10 + 10 + 10 + 30 + 30 = 100 and no warning. The percentages
    // 33,33,33 give 99, which is warned about but taken.
    for (const QString &item : items)
        sum += QString(item).remove(u'%').toDouble();
    // Decimal fractions are not exact in binary, so 33.3, 33.3 and 33.4 may miss 100 by a rounding
    // error; the tolerance keeps that from being reported.
    if (std::abs(sum - 100) > 1e-9)
        *warning = classbook::translate("tallyfen", "%1 add up to %2, not 100")
                       .arg(option, QString::number(sum, 'g', QLocale::FloatingPointShortest));
    return true;
}

// An empty text prints nothing, so callers pass on whatever ApplySettings left without testing it.
void Warn(const QString &warning)
{
    if (!warning.isEmpty())
        PrintLine(stderr, QStringLiteral("tallyfen: ") + warning);
}

// Whatever is not weighted reads as quick. New calls it for one of the two sheets, never for a
// scheme class.
QString SheetKindName(SheetKind sheet)
{
    return sheet == SheetKind::Weighted ? classbook::translate("tallyfen", "weighted")
                                        : classbook::translate("tallyfen", "quick");
}

// False means UTF-8 and also an unknown encoding; the two differ in `problem`, so callers must
// pass it in empty and test it afterwards.
bool BigFive(const QCommandLineParser &p, QString *problem)
{
    // Lower case is for the comparison alone: "Big5" is accepted, and an unknown name is quoted in
    // the message as it was typed.
    const QString encoding = p.value(QStringLiteral("encoding")).toLower();
    if (encoding.isEmpty() || encoding == u"utf-8" || encoding == u"utf8")
        return false;
    if (encoding == u"big5" || encoding == u"cp950")
        return true;
    *problem = classbook::translate("tallyfen", "--encoding is utf-8 or big5, not \"%1\"")
                   .arg(p.value(QStringLiteral("encoding")));
    return false;
}

// --layout and --date of the report cards.
bool ReportOptionsFrom(const QCommandLineParser &p, ReportOptions *options, bool *overview,
                       QString *problem)
{
    // The overview is no card layout but another kind of document, so it comes back in its own
    // flag. A missing layout and "page" leave options->layout at its default.
    const QString layout = p.value(QStringLiteral("layout"));
    *overview = layout == u"overview";
    if (layout == u"pair")
        options->layout = CardLayout::Pair;
    else if (layout == u"window")
        options->layout = CardLayout::Window;
    else if (!layout.isEmpty() && layout != u"page" && !*overview) {
        *problem = classbook::translate("tallyfen",
                                        "--layout is page, pair, window or overview, not \"%1\"")
                       .arg(layout);
        return false;
    }
    if (p.isSet(QStringLiteral("date"))) {
        const QString date = p.value(QStringLiteral("date"));
        options->date = QDate::fromString(date, Qt::ISODate);
        // The length is tested as well as the date itself, so that only the ten-character form
        // passes and a date followed by a time does not. Years before 1912 are refused.
        if (!options->date.isValid() || date.size() != 10 || options->date.year() < 1912) {
            *problem =
                classbook::translate("tallyfen", "--date is a date such as 2026-01-20, not \"%1\"")
                    .arg(date);
            return false;
        }
    }
    return true;
}

// QCommandLineParser cannot be copied, so the caller owns one of these and Parse fills it. After a
// successful Parse, positional[0] is the command and the file names follow from index 1.
struct Parsed
{
    QCommandLineParser parser;
    QStringList positional;
};

// Parses the arguments after the command; false with the problem on bad usage. positional
// counts the command itself; -1 takes the command and one file or more.
bool Parse(const QStringList &arguments, const QList<QCommandLineOption> &options, int positional,
           Parsed *out, QString *problem)
{
    // A single dash before a word then means the long option: -layout is --layout, not a run of
    // one-letter options.
    out->parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    out->parser.addOptions(options);
    // parse() reports a mistake back, while QCommandLineParser's process() would print its own
    // text and end the program. The first entry of `arguments` is the program's name, which the
    // parser skips.
    if (!out->parser.parse(arguments)) {
        const QStringList unknown = out->parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // The parser gives names without dashes, so they are put back for the message: one for
            // a single letter, two for a word.
            const QString name = unknown.first();
            *problem =
                classbook::translate("tallyfen", "unknown option: %1")
                    .arg(QString(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) +
                         name);
        } else {
            // The one other failure: an option given without its value.
            static const QRegularExpression missing(QStringLiteral("'([^']+)'"));
            // Qt quotes the option in its error text, and the name is cut out from there. If no
            // quoted part is found, the full text stands in for it.
            const auto match = missing.match(out->parser.errorText());
            *problem = classbook::translate("tallyfen", "%1 needs a value")
                           .arg(match.hasMatch() ? match.captured(1) : out->parser.errorText());
        }
        return false;
    }
    out->positional = out->parser.positionalArguments();
    // With -1 the command plus one file is enough; Export decides later whether one is too few.
    if (positional < 0 && out->positional.size() >= 2)
        return true;
    if (positional < 0) {
        *problem = classbook::translate("tallyfen", "%1 takes a class file at least")
                       .arg(arguments.value(1));
        return false;
    }
    if (out->positional.size() != positional) {
        // The user is told about file names, not about the command word, so both counts are
        // reduced by one. Import asks for 3, so with one file the message says it takes 2 file
        // names, not 1.
        const int wanted = positional - 1;
        const QString command = arguments.value(1);
        const QString given = QString::number(out->positional.size() - 1);
        *problem = wanted == 1 ? classbook::translate("tallyfen", "%1 takes 1 file name, not %2")
                                     .arg(command, given)
                               : classbook::translate("tallyfen", "%1 takes %2 file names, not %3")
                                     .arg(command, QString::number(wanted), given);
        return false;
    }
    return true;
}

// For QCommandLineOption a value name that is not empty is what makes an option take a value. The
// "x" is never shown, and without it the option is a mere flag.
QCommandLineOption Option(const char *name, bool value = true)
{
    return value ? QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("x"))
                 : QCommandLineOption(QString::fromLatin1(name));
}

// Gives one option two spellings, -o and --output; both are then asked for under the long name.
QCommandLineOption OptionWithShort(const char *shortName, const char *name)
{
    return QCommandLineOption({QString::fromLatin1(shortName), QString::fromLatin1(name)},
                              QString(), QStringLiteral("x"));
}

// Judges by the name alone, in either case, so it also answers for a file that New has yet to
// make.
bool IsClassFileName(const QString &path)
{
    return path.endsWith(QStringLiteral(".tallyfen"), Qt::CaseInsensitive);
}

// The scheme --scheme names: a template by its name, a scheme file, or another class's scheme
// (of its only subject, or of its subject named subject).
std::optional<scheme::Scheme> SchemeNamed(const QString &name, const QString &subject,
                                          QString *error)
{
    // Templates are tried first, so a template's name wins over a file of the same name in the
    // working directory.
    if (std::optional<scheme::Scheme> s = scheme::Template(name))
        return s;
    // A name with a known suffix goes to SchemeOfFile even when there is no such file, so that the
    // error speaks of that file rather than listing the templates.
    if (IsClassFileName(name) || name.endsWith(QLatin1String(scheme::SchemeFileSuffix)) ||
        QFileInfo::exists(name))
        return SchemeOfFile(name, error, subject);
    *error =
        classbook::translate(
            "tallyfen", "--scheme %1 is no template, scheme file or class file; the templates: %2")
            .arg(name, scheme::TemplateNames().join(classbook::translate("tallyfen", ", ")));
    return std::nullopt;
}

// new on an existing scheme class with --subject: the subject added, with its scheme and 節數.
int AddSubject(const QString &path, const QString &name, const QString &periods,
               const scheme::Scheme &scheme)
{
    // Opens the class, makes sure that it can hold the subject, and only then writes, all in one
    // batch. New comes here when --subject is given with a scheme and the class file already
    // exists.
    QString error;
    std::unique_ptr<ClassFile> file = ClassFile::Open(path, &error);
    if (!file)
        return Fail(error);
    if (file->info().sheet != SheetKind::Scheme)
        return Fail(classbook::translate(
                        "tallyfen",
                        "%1 is a sheet's class; only a class with its own grading scheme holds "
                        "subjects")
                        .arg(path));
    // Subjects are later picked by name with --subject, so a second one of the same name could not
    // be told apart.
    if (file->subjectNamed(name))
        return Fail(
            classbook::translate("tallyfen",
                                 "%1 already holds the subject %2; give the new one another name")
                .arg(path, name));
    Batch batch;
    // The id comes from the open class and is needed twice: as the key of the change and inside
    // the Subject itself.
    const SubjectId id = file->newSubjectId();
    batch.subjects.push_back({id, Subject{id, name, periods, scheme}});
    if (!file->apply(batch, nullptr, &error))
        return Fail(error);
    PrintLine(stdout,
              classbook::translate(
                  "tallyfen", "%1: added the subject %2, the grading scheme %3; its subjects: %4")
                  .arg(path, name, scheme.name, SubjectNames(*file)));
    return Ok;
}

// All checks of usage come before the application object and before the disk is touched. The work
// then goes one of two ways: a class with its own grading scheme, finished inside the --scheme
// block, or one of the two sheets below it.
int New(const QStringList &arguments, int argc, char **argv)
{
    Parsed p;
    QString problem;
    if (!Parse(arguments,
               {Option("sheet"), Option("name"), Option("year"), Option("term"), Option("weights"),
                Option("percent"), Option("scheme"), Option("subject"), Option("periods")},
               2, &p, &problem))
        return Usage(problem);
    // Index 0 is the word "new" itself; Parse has made sure that there is exactly one name after
    // it.
    const QString path = p.positional[1];
    if (!IsClassFileName(path))
        return Usage(classbook::translate("tallyfen", "a class file's name ends in .tallyfen: %1")
                         .arg(path));
    // The two sheets' kinds are schemes too: --scheme weighted is --sheet weighted.
    const QString schemeName = p.parser.value(QStringLiteral("scheme"));
    const bool sheetScheme = SheetOf(schemeName).has_value();
    if (sheetScheme && p.parser.isSet(QStringLiteral("sheet")))
        return Usage(classbook::translate(
            "tallyfen", "--scheme and --sheet do not go together: a class has a sheet or "
                        "its own grading scheme"));
    const QString subjectName = p.parser.value(QStringLiteral("subject"));
    const QString periods = p.parser.value(QStringLiteral("periods"));
    if ((p.parser.isSet(QStringLiteral("subject")) || p.parser.isSet(QStringLiteral("periods"))) &&
        (!p.parser.isSet(QStringLiteral("scheme")) || sheetScheme))
        return Usage(classbook::translate(
            "tallyfen", "--subject and --periods are for a class with its own grading scheme "
                        "(--scheme)"));
    // An empty text is let through, since the option may be absent. Otherwise "5" passes, while
    // "0", "-1" and "five" are refused.
    if (const std::optional<scheme::Decimal> n = scheme::ParseWeight(periods);
        !periods.isEmpty() && (!n || *n <= 0))
        return Usage(classbook::translate(
                         "tallyfen",
                         "--periods is the subject's weekly periods (節數), a number above 0, "
                         "not %1")
                         .arg(periods));
    if (p.parser.isSet(QStringLiteral("scheme")) && !sheetScheme) {
        // --sheet was tested above only against the two sheets' names; here it, --weights and
        // --percent are refused beside a real scheme, which brings its own weights.
        for (const char *sheetOption : {"sheet", "weights", "percent"})
            if (p.parser.isSet(QString::fromLatin1(sheetOption)))
                return Usage(classbook::translate(
                                 "tallyfen",
                                 "--scheme and --%1 do not go together: a class has a sheet or "
                                 "its own grading scheme")
                                 .arg(QString::fromLatin1(sheetOption)));
        // Filled by position, so the order of ClassInfo's fields counts: name, school year, term,
        // kind.
        ClassInfo info{p.parser.value(QStringLiteral("name")),
                       p.parser.value(QStringLiteral("year")),
                       p.parser.value(QStringLiteral("term")), SheetKind::Scheme};
        QCoreApplication app(argc, argv);
        QString error;
        // The scheme is read before the class is made, so a wrong --scheme leaves no class file
        // behind.
        const std::optional<scheme::Scheme> s =
            SchemeNamed(p.parser.value(QStringLiteral("scheme")), subjectName, &error);
        if (!s)
            return Fail(error);
        if (const QString problem = UnreachableClassFile(path); !problem.isEmpty())
            return Fail(problem);
        // An existing file is extended only when a subject is named. Without --subject the path
        // goes on to Create even if the file is there.
        if (!subjectName.isEmpty() && QFileInfo::exists(path))
            return AddSubject(path, subjectName, periods, *s);
        std::unique_ptr<ClassFile> made =
            ClassFile::Create(path, info, {}, &error, &*s, subjectName);
        if (!made)
            return Fail(error);
        // Create is not given the periods, so they take a second write: the one subject is copied,
        // changed and stored back whole under its own id.
        if (!periods.isEmpty()) {
            Subject first = made->subjects().front();
            first.periods = periods;
            Batch batch;
            batch.subjects.push_back({first.id, first});
            if (!made->apply(batch, nullptr, &error)) {
                // The user asked for one thing, so a failed second write must not leave a class
                // without its periods. The class is closed before its file is deleted.
                made.reset();
                QFile::remove(path);
                return Fail(error);
            }
        }
        MainWindow::AddRecentFile(path, info);
        const QString title = MainWindow::RecentTitle(info);
        PrintLine(stdout,
                  title.isEmpty()
                      ? classbook::translate("tallyfen", "made %1: the grading scheme %2")
                            .arg(path, s->name)
                      : classbook::translate("tallyfen", "made %1: %2, the grading scheme %3")
                            .arg(path, title, s->name));
        return Ok;
    }
    // `--scheme quick` arrives here as `--sheet quick`. Nothing in either place, or an unknown
    // sheet, ends in the usage message.
    const auto sheet = SheetOf(sheetScheme ? schemeName : p.parser.value(QStringLiteral("sheet")));
    if (!sheet)
        return Usage(
            classbook::translate("tallyfen", "new needs --sheet weighted or --sheet quick"));
    // Starts from the sheet's own defaults, which ApplySettings then overwrites; for the weighted
    // sheet they are used as they are when --weights is absent.
    std::vector<QString> settings = DesignSettings(*sheet);
    QString warning;
    if (!ApplySettings(p.parser, *sheet, &settings, &problem, &warning))
        return Usage(problem);
    // The quick sheet opens with prompts in its percentage boxes, which are no percentages.
    if (*sheet == SheetKind::Quick && !p.parser.isSet(QStringLiteral("percent")))
        return Usage(classbook::translate(
            "tallyfen", "the quick sheet needs its three percentages: --percent P1,P2,P3"));

    // Filled by name here; what the user left out stays an empty text.
    ClassInfo info;
    info.name = p.parser.value(QStringLiteral("name"));
    info.schoolYear = p.parser.value(QStringLiteral("year"));
    info.term = p.parser.value(QStringLiteral("term"));
    info.sheet = *sheet;
    QCoreApplication app(argc, argv);
    Warn(warning);
    QString error;
    if (const QString problem = UnreachableClassFile(path); !problem.isEmpty())
        return Fail(problem);
    if (!ClassFile::Create(path, info, settings, &error))
        return Fail(error);
    // The window's recent list offers the class made here too.
    MainWindow::AddRecentFile(path, info);
    const QString title = MainWindow::RecentTitle(info);
    PrintLine(stdout, title.isEmpty()
                          ? classbook::translate("tallyfen", "made %1: the %2 sheet")
                                .arg(path, SheetKindName(*sheet))
                          : classbook::translate("tallyfen", "made %1: %2, the %3 sheet")
                                .arg(path, title, SheetKindName(*sheet)));
    return Ok;
}

// Ctrl+C during a long command: the work stops at its next step and nothing is written.
std::atomic<bool> interrupted{false};
// A signal handler may touch an atomic only if it is lock-free. With a lock inside, a signal
// arriving while the main code holds it would hang the program.
static_assert(std::atomic<bool>::is_always_lock_free);

// Nothing more is done here because printing or freeing memory is not allowed in a signal handler.
// The flag is never set back: a process runs one command, and a stop holds for all the rest of it.
void OnInterrupt(int)
{
    interrupted = true;
}

// Catches Ctrl+C while it lives.
class Interruptible
{
public:
    // sa_flags stays zero, without SA_RESTART, so a blocking system call such as a read can return
    // early instead of resuming after the signal.
    Interruptible()
    {
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_old);
    }
    // Puts back the earlier handling, so outside these commands Ctrl+C ends the program as usual.
    ~Interruptible() { sigaction(SIGINT, &m_old, nullptr); }
    // A copy would restore the old handler at its own end, while the first object is still meant
    // to catch the signal.
    Interruptible(const Interruptible &) = delete;
    Interruptible &operator=(const Interruptible &) = delete;

private:
    struct sigaction m_old = {};
};

// A progress line on standard error, shown when standard error is a terminal and the work has
// taken half a second, rewritten in place a few times a second and ended by a line break.
class ProgressLine
{
public:
    // A second thread does the drawing, while the work just stores the text. When standard error
    // is a file or a pipe no thread is started, and set() merely keeps a text nobody draws.
    ProgressLine() : m_shown(isatty(STDERR_FILENO) == 1)
    {
        if (m_shown)
            m_thread = std::thread([this] { run(); });
    }
    ~ProgressLine()
    {
        if (!m_shown)
            return;
        {
            // The flag changes under the mutex, so the drawing thread cannot test it, miss the
            // notification and sleep on for a whole interval.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        // After the join no other thread uses m_printed or standard error on this object's behalf,
        // so both can be used without the lock.
        m_thread.join();
        // The progress line has no line break of its own. One is written only if the line was ever
        // drawn, so short work leaves no blank line.
        if (m_printed)
            std::fputs("\n", stderr);
    }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // Called for each step of progress. It writes nothing itself; texts that follow one another
    // faster than the drawing are simply overwritten.
    void set(const QString &line)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_line = line;
    }

    // A line of its own above the progress line.
    void note(const QString &line)
    {
        // Holding the lock keeps the drawing thread from writing in the middle of the note. It
        // will draw the progress line again, below the note, at its next turn.
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Back to the start of the line and erase to its end, so the note does not begin in the
        // remains of the progress line.
        if (m_printed)
            std::fputs("\r\x1b[K", stderr);
        PrintLine(stderr, line);
    }

private:
    // Holds the mutex except while waiting, when the condition variable releases it; that is when
    // set() and note() get their turn.
    void run()
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_mutex);
        // Work that finishes within the half second returns here with nothing drawn. Waiting on
        // m_done, not on time alone, also means the destructor is not held up.
        if (m_wake.wait_until(lock, start + std::chrono::milliseconds(500),
                              [this] { return m_done; }))
            return;
        do {
            // The erase comes before each drawing because the new text may be shorter than the
            // old, whose end would otherwise stay on the screen.
            const QByteArray bytes =
                ("\r\x1b[K" + QStringLiteral("tallyfen: ") + m_line).toLocal8Bit();
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
            std::fflush(stderr);
            m_printed = true;
        } while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_done; }));
    }

    const bool m_shown;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Shared with the drawing thread, as are the two flags after it: m_mutex guards them while
    // that thread runs.
    QString m_line;
    bool m_done = false;
    bool m_printed = false;
    std::thread m_thread;
};

// The sheet's cells and the plan are gone once the students are made: their memory goes back to
// the system before the writing's is taken, so the peak is the larger of the two, not both.
void ReturnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Numbers are grouped the English way whatever the language of the messages, as in "1,200 of
// 35,000 students".
QString StudentsDone(std::size_t done, std::size_t total)
{
    const QLocale english(QLocale::English);
    return classbook::translate("tallyfen", "writing: %1 of %2 students")
        .arg(english.toString(qulonglong(done)), english.toString(qulonglong(total)));
}

// Plans first and writes once: the roster is turned into a Batch against the open class, and a
// single apply stores it. Each of the two stages is followed by its own test for Ctrl+C.
int Import(const QStringList &arguments, int argc, char **argv)
{
    const Interruptible interruptible; // from the start: Ctrl+C never ends it half-way
    Parsed p;
    QString problem;
    if (!Parse(arguments, {Option("worksheet"), Option("subject")}, 3, &p, &problem))
        return Usage(problem);
    const QString classPath = p.positional[1];
    const QString subjectName = p.parser.value(QStringLiteral("subject"));
    const QString roster = p.positional[2];
    const auto format = FormatOfPath(roster);
    // FormatOfPath gives nothing for an unknown extension, so the order matters: the format is
    // read only after that test. Standard input is refused although Compute accepts it.
    if (!IsOneRoster(roster) && (!format || *format == FileFormat::Pdf || roster == u"-"))
        return Usage(classbook::translate(
                         "tallyfen", "import reads a .xlsx or .csv file or a OneRoster .zip: %1")
                         .arg(roster));
    QCoreApplication app(argc, argv);
    QString error;
    if (const QString problem = UnreachableClassFile(classPath); !problem.isEmpty())
        return Fail(problem);
    std::unique_ptr<ClassFile> file = ClassFile::Open(classPath, &error);
    if (!file)
        return Fail(error);
    // Stays empty for a sheet's class, which has no subjects; for a scheme class a subject must be
    // settled before anything is planned.
    std::optional<SubjectId> subject;
    if (file->info().sheet == SheetKind::Scheme) {
        subject = SubjectOf(*file, subjectName, false, &error);
        if (!subject)
            return Fail(classPath + classbook::translate("tallyfen", ": ") + error +
                        classbook::translate("tallyfen", "; choose with --subject NAME"));
    } else if (!subjectName.isEmpty()) {
        return Fail(classbook::translate(
                        "tallyfen", "%1 is a sheet's class; --subject is for a class with its own "
                                    "grading scheme")
                        .arg(classPath));
    }
    // The plan is read whole before the one write that applies it: Ctrl+C before that write's
    // COMMIT leaves the class as it was.
    ImportSummary summary;
    Batch batch;
    // The roster may be reached through an alias, but the messages below use `roster`; PrintLine
    // turns an alias in the engine's errors back as well.
    const QString from = Files().reach(roster, false);
    bool planned = false;
    {
        // Lives in this inner block so that its line has ended before a result or an error is
        // printed.
        ProgressLine progress;
        progress.set(classbook::translate("tallyfen", "Reading %1…").arg(roster));
        // The && skips the reading altogether when Ctrl+C came while the class was being opened.
        planned = !interrupted &&
                  (IsOneRoster(from)
                       ? PlanOneRosterImport(*file, from, &batch, &summary, &error)
                       : PlanClassImport(*file, from, p.parser.value(QStringLiteral("worksheet")),
                                         &batch, &summary, &error, {}, subject));
    }
    // The planning is not given the flag, so a stop during it is noticed here. It is tested before
    // `planned`, so a stop is reported as a stop even if the plan failed too.
    if (interrupted) {
        PrintLine(stderr,
                  QStringLiteral("tallyfen: ") +
                      classbook::translate("tallyfen", "Import cancelled; nothing was changed"));
        return Stopped;
    }
    // Ctrl+C during the write rolls its transaction back, unless its COMMIT has begun.
    file->setCancel(&interrupted);
    // A failed plan is not applied, and `error` then still holds the plan's reason for the message
    // below.
    const bool applied = planned && file->apply(batch, nullptr, &error);
    // The class no longer watches the flag once its write is over.
    file->setCancel(nullptr);
    // Asks for both: if the write was completed before the stop could take hold, the import is
    // reported as done, for the class has changed.
    if (!applied && interrupted) {
        PrintLine(stderr,
                  QStringLiteral("tallyfen: ") +
                      classbook::translate("tallyfen", "Import cancelled; nothing was changed"));
        return Stopped;
    }
    if (!applied)
        return Fail(error);
    // Remarks go to standard error, the counts and changes below to standard output, so a
    // redirected result holds just the result.
    for (const QString &note : {summary.note, summary.recomputed})
        if (!note.isEmpty())
            PrintLine(stderr, QStringLiteral("tallyfen: ") + note);
    PrintLine(
        stdout,
        classbook::translate("tallyfen", "%1: %2 new students, %3 updated, %4 moved, %5 unchanged")
            .arg(roster, QString::number(summary.added), QString::number(summary.updated),
                 QString::number(summary.moved), QString::number(summary.same)));
    for (const QString &change : std::as_const(summary.changes))
        PrintLine(stdout, QStringLiteral("  ") + change);
    return Ok;
}

// Writes the classes to out and says in one line what it wrote (on standard error when the
// table itself goes to standard output).
int WriteClasses(const QStringList &classes, const QString &out, bool big5,
                 const ReportOptions &report = {}, bool overview = false, bool means = false,
                 const QString &subjectName = {})
{
    const Interruptible interruptible; // from the start: Ctrl+C never ends it half-way
    // Dereferenced below without a test: Export and Compute have already refused an output whose
    // format is unknown.
    const auto format = FormatOfPath(out);
    // Report cards paint the real sheet windows, which need a GUI application; no display is
    // needed, the pages are painted offscreen.
    std::unique_ptr<QCoreApplication> app;
    // Qt keeps a reference to argc and the pointers of argv as long as the application lives,
    // hence static. The name is a writable array because argv's strings are not const.
    static int argc = 1;
    static char name[] = "tallyfen";
    static char *argv[] = {name, nullptr};
    if (*format == FileFormat::Pdf) {
        // Must be set before QApplication is constructed, which is when the platform is chosen;
        // set later, the command would still look for a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        // Fonts and style come after the application object and before any page is drawn, so the
        // pages are laid out with them.
        runtime::InstallFontSubstitutions();
        runtime::InstallStyle();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QString error;
    // One progress line from the opening of the classes to the last page or row; it ends
    // before a failure is said, which then stands on a line of its own.
    std::optional<ProgressLine> line(std::in_place);
    // Ends the progress line and then reports, so the message starts on a line of its own. Any
    // reference to the progress line is dead afterwards, and the callers return at once.
    const auto fail = [&line](const QString &message) {
        line.reset();
        return Fail(message);
    };
    // The classes stay open to the end of the function: the exports below work on pointers and
    // references into them.
    std::vector<std::unique_ptr<ClassFile>> files;
    std::size_t students = 0;
    for (const QString &path : classes) {
        if (const QString problem = UnreachableClassFile(path); !problem.isEmpty())
            return fail(problem);
        line->set(classbook::translate("tallyfen", "Opening %1…").arg(QFileInfo(path).fileName()));
        // A class that did not open is pushed as null and caught by the next test, before it is
        // used.
        files.push_back(ClassFile::Open(path, &error, ClassFile::Access::Read));
        if (!files.back())
            return fail(error);
        students += files.back()->students().size();
    }
    bool ok = false;
    // A single class can become any format and takes the options for subject, layout and means.
    // Several go together into one workbook, which the callers have checked is .xlsx.
    if (files.size() == 1) {
        const ClassFile &file = *files.front();
        // From here to finish() an output with an alias exists under its provisional name.
        // Refusals after this line need no clean-up of their own, since discard() runs at exit.
        const QString target = Files().reach(out, true);
        // A copy, because the class means and the progress control are filled in below and the
        // caller's options are const.
        ReportOptions options = report;
        if (overview && file.info().sheet == SheetKind::Scheme)
            return fail(
                classbook::translate("tallyfen",
                                     "%1: the overview is written for a sheet's class; export the "
                                     "scheme class as .xlsx instead")
                    .arg(out));
        ProgressLine &progress = *line;
        progress.set(StudentsDone(0, students));
        StreamControl control;
        control.cancel = &interrupted;
        // Called by the export as it goes. It holds a reference into `line`, so `line` may be
        // reset only after the export has returned.
        control.progress = [&progress](std::size_t done, std::size_t total) {
            progress.set(StudentsDone(done, total));
        };
        options.control = control;
        // Before the first card, under the progress line.
        if (means && file.info().sheet != SheetKind::Scheme)
            options.means = ClassMeans(file.info().sheet, file.settings(), file.students());
        // Report cards are for a sheet's class; a PDF of a class with its own scheme is written by
        // ExportClass, like its spreadsheets.
        const bool cards =
            *FormatOfPath(out) == FileFormat::Pdf && file.info().sheet != SheetKind::Scheme;
        std::optional<SubjectId> subject;
        if (file.info().sheet == SheetKind::Scheme) {
            // The flag is true here and false in Import and the scheme export; here 全科, every
            // subject together, is among the choices the message offers.
            subject = SubjectOf(file, subjectName, true, &error);
            if (!subject)
                return fail(
                    classes.front() + classbook::translate("tallyfen", ": ") + error +
                    classbook::translate(
                        "tallyfen",
                        "; choose with --subject NAME (--subject 全科: every subject together)"));
        } else if (!subjectName.isEmpty()) {
            return fail(
                classbook::translate("tallyfen",
                                     "%1 is a sheet's class; --subject is for a class with its own "
                                     "grading scheme")
                    .arg(classes.front()));
        }
        // The overview is chosen before the cards because it is a PDF too and would satisfy
        // `cards`. A stop that came while the class was opened skips the export.
        ok = !interrupted && (overview ? ExportOverview(file, target, &error, control)
                              : cards  ? ExportReportCards(file, target, options, &error)
                                       : ExportClass(file, target, big5, &error, control, subject));
    } else {
        std::vector<const ClassFile *> all;
        for (const auto &f : files)
            all.push_back(f.get());
        ProgressLine &progress = *line;
        progress.set(StudentsDone(0, students));
        StreamControl control;
        control.cancel = &interrupted;
        control.progress = [&progress](std::size_t done, std::size_t total) {
            // The counts of ExportClasses are taken as two steps a student and halved: 60 of 120
            // steps shows as 30 of 60 students, in line with the total shown at the start.
            progress.set(StudentsDone(done / 2, total / 2));
        };
        ok = !interrupted && ExportClasses(all, Files().reach(out, true), &error, control);
    }
    // The progress line must end before the result is printed, and this also joins its thread.
    line.reset();
    // A run that ended before the stop took hold has written its whole file.
    if (!ok && interrupted) {
        PrintLine(stderr, QStringLiteral("tallyfen: ") + Cancelled());
        return Stopped;
    }
    // finish() runs only after a successful export. When it fails, it has removed the provisional
    // file and filled in `error`.
    if (!ok || !Files().finish(&error))
        return fail(error);
    const QString where = out == u"-" ? classbook::translate("tallyfen", "standard output") : out;
    PrintLine(out == u"-" ? stderr : stdout,
              files.size() == 1
                  ? classbook::translate("tallyfen", "wrote %1: %2 students")
                        .arg(where, QString::number(students))
                  : classbook::translate("tallyfen", "wrote %1: %2 classes, %3 students")
                        .arg(where, QString::number(files.size()), QString::number(students)));
    return Ok;
}

// Reads one class without claiming it and hands it to write, which writes its output through
// Files(); the command's exit status.
int WithClassRead(const QString &path,
                  const std::function<bool(const ClassFile &, QString *error)> &write)
{
    // As in WriteClasses, these must outlive the application object, which refers to them.
    static int argc = 1;
    static char name[] = "tallyfen";
    static char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    if (const QString unreachable = UnreachableClassFile(path); !unreachable.isEmpty())
        return Fail(unreachable);
    QString error;
    std::unique_ptr<ClassFile> file = ClassFile::Open(path, &error, ClassFile::Access::Read);
    // The order is the safeguard: each step runs only if the one before it succeeded, so write
    // never gets a null class and finish() never puts a failed output in place. Whichever step
    // fails has set `error`.
    if (!file || !write(*file, &error) || !Files().finish(&error))
        return Fail(error);
    return Ok;
}

// Works out which names are classes and which is the output, then goes by the output's name: a
// scheme file, a OneRoster package, or the tables and pages that WriteClasses makes. Options that
// do not suit that kind are refused, not ignored.
int Export(const QStringList &arguments)
{
    Parsed p;
    QString problem;
    if (!Parse(arguments,
               {Option("encoding"), OptionWithShort("o", "output"), Option("layout"),
                Option("date"), Option("means", false), Option("subject")},
               -1, &p, &problem))
        return Usage(problem);
    // export CLASS OUT, or export CLASS... -o OUT
    QStringList classes = p.positional.mid(1);
    // With -o all the names given are classes. Without it there must be exactly two, and the
    // second is taken off the list as the output.
    QString out = p.parser.value(QStringLiteral("output"));
    if (out.isEmpty()) {
        if (classes.size() != 2)
            return Usage(classbook::translate(
                "tallyfen", "export takes a class file and the file to write, or class files "
                            "and -o OUT.xlsx"));
        out = classes.takeLast();
    }
    const QString subjectName = p.parser.value(QStringLiteral("subject"));
    if (p.parser.isSet(QStringLiteral("subject")) && classes.size() != 1)
        return Usage(classbook::translate("tallyfen", "--subject is for one class file"));
    // Tested before FormatOfPath, which is asked only about spreadsheets and PDF. With several
    // classes this is passed over and refused further down.
    if (out.endsWith(QLatin1String(scheme::SchemeFileSuffix)) && classes.size() == 1) {
        // A subject's grading scheme alone, for another class or school.
        return WithClassRead(classes.front(), [&](const ClassFile &file, QString *error) {
            if (file.subjects().empty()) {
                *error = classbook::translate(
                             "tallyfen", "%1 is a sheet's class; it has no grading scheme to write")
                             .arg(classes.front());
                return false;
            }
            // A class with one subject may leave out --subject; otherwise the message names the
            // way to choose.
            const std::optional<SubjectId> subject = SubjectOf(file, subjectName, false, error);
            if (!subject) {
                *error = classes.front() + classbook::translate("tallyfen", ": ") + *error +
                         classbook::translate("tallyfen", "; choose with --subject NAME");
                return false;
            }
            // The alias is asked for last, once nothing but the writing itself can fail.
            return scheme::WriteSchemeFile(file.subject(*subject)->scheme, Files().reach(out, true),
                                           error);
        });
    }
    if (IsOneRoster(out)) {
        for (const char *option : {"encoding", "layout", "date", "means"})
            if (p.parser.isSet(QString::fromLatin1(option)))
                return Usage(classbook::translate("tallyfen", "--%1 is not for a OneRoster .zip")
                                 .arg(QString::fromLatin1(option)));
        if (classes.size() != 1)
            return Usage(
                classbook::translate("tallyfen", "a OneRoster .zip holds one class: %1").arg(out));
        const Interruptible interruptible; // Ctrl+C stops the package between its rows
        const int status =
            WithClassRead(classes.front(), [&](const ClassFile &file, QString *error) {
                // Belongs to the lambda, so the line has ended before WithClassRead reports a
                // failure.
                ProgressLine progress;
                StreamControl control;
                control.cancel = &interrupted;
                control.progress = [&progress](std::size_t done, std::size_t total) {
                    progress.set(StudentsDone(done, total));
                };
                // A stop that came while the class was being opened ends here, before an output is
                // started.
                if (interrupted) {
                    *error = Cancelled();
                    return false;
                }
                return ExportOneRoster(file, Files().reach(out, true), error, control);
            });
        // The package was dropped whole, and its refusal said so.
        return status != Ok && interrupted ? Stopped : status;
    }
    const auto format = FormatOfPath(out);
    // A table can go to standard output, but only one: several classes need a workbook with a
    // sheet each.
    if (!format || (out == u"-" && classes.size() > 1))
        return Usage(
            classbook::translate("tallyfen", "export writes a .xlsx, .csv or .pdf file or -: %1")
                .arg(out));
    if (classes.size() > 1 && *format != FileFormat::Xlsx)
        return Usage(classbook::translate(
                         "tallyfen", "several classes go into one .xlsx workbook, a sheet each: %1")
                         .arg(out));
    const bool big5 = BigFive(p.parser, &problem);
    // The return value cannot show an unknown encoding, so the message is what is tested.
    if (!problem.isEmpty())
        return Usage(problem);
    if (big5 && *format != FileFormat::Csv)
        return Usage(classbook::translate("tallyfen", "--encoding is for a .csv file"));
    ReportOptions report;
    bool overview = false;
    if (!ReportOptionsFrom(p.parser, &report, &overview, &problem))
        return Usage(problem);
    const bool means = p.parser.isSet(QStringLiteral("means"));
    // Refused for a spreadsheet, where they would have no effect and the user would not learn why.
    if (*format != FileFormat::Pdf && (p.parser.isSet(QStringLiteral("layout")) ||
                                       p.parser.isSet(QStringLiteral("date")) || means))
        return Usage(
            classbook::translate("tallyfen", "--layout, --date and --means are for a .pdf file"));
    return WriteClasses(classes, out, big5, report, overview, means, subjectName);
}

// Two uses in one command. A class file is exported by WriteClasses with its own settings; a plain
// spreadsheet is read, planned and computed here with the settings of the command line, and no
// class is made.
int Compute(const QStringList &arguments, int argc, char **argv)
{
    const Interruptible interruptible; // from the start: Ctrl+C never ends it half-way
#ifdef __GLIBC__
    // Blocks of 128 KiB and more (the sheet's stretches as they inflate, the writer's) are mapped
    // and unmapped as they come and go. Left to itself, malloc raises that bound each time such
    // a block is freed, and the blocks then fragment the heap the students are made in.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
    Parsed p;
    QString problem;
    if (!Parse(arguments,
               {OptionWithShort("o", "output"), Option("sheet"), Option("weights"),
                Option("percent"), Option("encoding"), Option("worksheet"), Option("subject")},
               2, &p, &problem))
        return Usage(problem);
    const QString in = p.positional[1];
    const QString out = p.parser.value(QStringLiteral("output"));
    if (out.isEmpty())
        return Usage(
            classbook::translate("tallyfen", "compute needs -o OUT.xlsx, -o OUT.csv or -o -"));
    if (IsClassFileName(in)) {
        // A class file brings its sheet and its settings: its results, as export gives them.
        for (const char *option : {"sheet", "weights", "percent", "worksheet"})
            if (p.parser.isSet(QString::fromLatin1(option)))
                return Usage(classbook::translate(
                                 "tallyfen",
                                 "a class file brings its own sheet and settings: leave out --%1")
                                 .arg(QString::fromLatin1(option)));
        const auto format = FormatOfPath(out);
        // Pages are left to export; the test on `format` itself comes first, as an unknown name
        // has none.
        if (!format || *format == FileFormat::Pdf)
            return Usage(
                classbook::translate("tallyfen", "compute writes a .xlsx or .csv file or -: %1")
                    .arg(out));
        const bool big5 = BigFive(p.parser, &problem);
        if (!problem.isEmpty())
            return Usage(problem);
        if (big5 && *format != FileFormat::Csv)
            return Usage(classbook::translate("tallyfen", "--encoding is for a .csv file"));
        // WriteClasses makes its own application object, so none has been made on this path.
        return WriteClasses({in}, out, big5, {}, false, false,
                            p.parser.value(QStringLiteral("subject")));
    }
    if (p.parser.isSet(QStringLiteral("subject")))
        return Usage(classbook::translate("tallyfen", "--subject is for a class file"));
    const auto inFormat = FormatOfPath(in);
    if (!inFormat || *inFormat == FileFormat::Pdf)
        return Usage(classbook::translate("tallyfen", "compute reads a .xlsx or .csv file or -: %1")
                         .arg(in));
    const auto outFormat = FormatOfPath(out);
    if (!outFormat || *outFormat == FileFormat::Pdf)
        return Usage(
            classbook::translate("tallyfen", "compute writes a .xlsx or .csv file or -: %1")
                .arg(out));
    const auto sheet = SheetOf(p.parser.value(QStringLiteral("sheet")));
    if (!sheet)
        return Usage(
            classbook::translate("tallyfen", "compute needs --sheet weighted or --sheet quick"));
    std::vector<QString> settings = DesignSettings(*sheet);
    QString warning;
    if (!ApplySettings(p.parser, *sheet, &settings, &problem, &warning))
        return Usage(problem);
    if (*sheet == SheetKind::Quick && !p.parser.isSet(QStringLiteral("percent")))
        return Usage(classbook::translate(
            "tallyfen", "the quick sheet needs its three percentages: --percent P1,P2,P3"));
    const bool big5 = BigFive(p.parser, &problem);
    if (!problem.isEmpty())
        return Usage(problem);
    if (big5 && *outFormat != FileFormat::Csv)
        return Usage(classbook::translate("tallyfen", "--encoding is for a .csv file"));

    QCoreApplication app(argc, argv);
    Warn(warning);
    QString error;
    // Used in messages and passed to PlanImport, where a bare "-" would tell the reader nothing.
    const QString name = in == u"-" ? classbook::translate("tallyfen", "standard input") : in;
    // The progress line ends before any other line is printed.
    const auto run = [&](ProgressLine &progress) {
        progress.set(classbook::translate("tallyfen", "reading %1").arg(name));
        // Lives across the planning, which reads from it, and is emptied as soon as the plan is
        // made.
        Table table;
        QString note;
        if (!ReadTable(Files().reach(in, false), p.parser.value(QStringLiteral("worksheet")),
                       &table, &error, &note, false))
            return false;
        if (!note.isEmpty())
            progress.note(QStringLiteral("tallyfen: ") + note);
        ImportPlan plan;
        // Neither the reading nor the planning is given the flag, so it is looked at between them.
        // A stop leaves `error` empty, which is harmless because `interrupted` is tested before
        // the error is printed.
        if (interrupted || !PlanImport(table, name, *sheet, SeatRule::Optional, &plan, &error))
            return false;
        for (const QString &note : {plan.note, plan.recomputed})
            if (!note.isEmpty())
                progress.note(QStringLiteral("tallyfen: ") + note);
        table = Table{};
        ReturnFreedMemory();
        // Each planned row goes as its student is made: the student's texts are the row's, and
        // its memory is taken where the row's was, so the plan leaves no holes between them.
        std::vector<Student> students;
        // Reserved in full, because growing step by step would hold an old and a new block at once
        // and leave gaps behind.
        students.reserve(plan.rows.size());
        for (ImportPlan::Row &row : plan.rows) {
            students.push_back(StudentOf(plan, row));
            row = ImportPlan::Row();
        }
        plan = ImportPlan{};
        ReturnFreedMemory();
        StreamControl control;
        control.cancel = &interrupted;
        control.progress = [&progress](std::size_t done, std::size_t total) {
            progress.set(StudentsDone(done, total));
        };
        progress.set(StudentsDone(0, students.size()));
        // The output is put in place only if the writing succeeded; the students and settings must
        // stay alive until then, as the table is computed from them while it is written.
        return WriteClassTable(Files().reach(out, true), *sheet, settings, students, big5,
                               classbook::translate("tallyfen", "Scores"), &error, control) &&
               Files().finish(&error);
    };
    bool ok = false;
    {
        // The block ends the progress line and its thread before any of the messages below.
        ProgressLine progress;
        ok = run(progress);
    }
    // A run that ended before the stop took hold has written its whole file.
    if (!ok && interrupted) {
        PrintLine(stderr, QStringLiteral("tallyfen: ") + Cancelled());
        return Stopped;
    }
    if (!ok)
        return Fail(error);
    return Ok;
}

} // namespace

// Decides between the commands and the window from the first argument alone. No argument, or a
// name such as a class file's, means the window; a command word or an option means the command
// line, where a mistyped option gets a proper message.
bool IsCommandLine(int argc, char **argv)
{
    if (argc < 2)
        return false;
    // Compared as raw bytes, since the locale's encoding has not been looked up yet; the words
    // tested are plain ASCII.
    const QByteArray first(argv[1]);
    // Must come before the test for a dash, which would otherwise claim it for the command line.
    if (first == "--server")
        return false; // the window, connected to the school's server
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
        // Debug, information and warning messages are dropped. The rest go through PrintLine, so
        // they are escaped and encoded like the command's own.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            PrintLine(stderr, QStringLiteral("tallyfen: ") + text);
    });
    // Before anything is translated, or the first messages would come in the default language.
    SetLanguage(LanguageFromEnvironment());
    // Before the loop below: the arguments are decoded, and their bytes recorded, by the encoding
    // found here.
    FindCodeset();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << Files().argument(argv[i]);
    const QString command = arguments.value(1);
    // Help wins wherever it stands, even after a command with other mistakes, and nothing is run.
    // The search starts after the program's name, so argc must be at least 1.
    const bool help = std::any_of(arguments.begin() + 1, arguments.end(),
                                  [](const QString &a) { return a == u"-h" || a == u"--help"; });
    if (help || command == u"help") {
        // Trimmed because PrintLine adds a line break to the one the text already ends with.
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
        return Export(arguments);
    if (command == u"compute")
        return Compute(arguments, argc, argv);
    // PrintLine is handed over so that these commands' messages get the same encoding, escapes and
    // file names as the ones here.
    if (IsSchoolCommand(command))
        return RunSchoolCommand(arguments, argc, argv, PrintLine);
    return Usage(classbook::translate("tallyfen", "unknown command or option: %1").arg(command));
}

} // namespace tallyfen
