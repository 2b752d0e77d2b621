// SPDX-License-Identifier: MIT
#include "tallyfen/schoolcli.h"

#include "classbook/classfile.h"
#include "classbook/messages.h"
#include "school/offline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>
#include <iostream>
#include <memory>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace tallyfen {

namespace {

// Takes the school commands from argument list to exit status, running take and upload here and
// passing admin to Admin. Take gets its server from the command line through ParseServer, while
// Upload reads it from the class file; both then go through Connect, which gets the password from
// ReadPassword before it opens the server. Upload works in two stages, a plan of cells and then
// the sending, and stops between them while a conflict has no decision. A command prints a failure
// as soon as it meets one and returns the matching status.
constexpr int Ok = 0;
constexpr int BadInput = 1;
constexpr int BadUsage = 2;

int Fail(Printer print, const QString &message)
{
    print(stderr, QStringLiteral("tallyfen: ") + message);
    return BadInput;
}

int Usage(Printer print, const QString &problem)
{
    print(stderr, QStringLiteral("tallyfen: ") + problem +
                      classbook::translate("tallyfen", "; see tallyfen --help"));
    return BadUsage;
}

// Parses arguments (from the command's own name on) with the given options; false after
// printing the usage error.
bool Parse(QCommandLineParser &parser, const QStringList &arguments, Printer print, int *status)
{
    // With this mode -section 12 is read as --section 12; by default Qt would take -section as a
    // run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // parse() reports a bad option through its return value, where process() would print it and
    // end the program itself. *status is written only on this path, so callers start it at Ok.
    if (!parser.parse(arguments)) {
        *status = Usage(print, parser.errorText());
        return false;
    }
    return true;
}

QString Quoted(const QString &text)
{
    return QStringLiteral("「%1」").arg(text);
}

// Shows the time in the local time zone of this machine; an invalid time gives "?" so that the
// conflict line keeps its shape.
QString When(const QDateTime &at)
{
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : QStringLiteral("?");
}

// Without --section it lists the login's sections and makes no file; with --section ID and a file
// name it takes that section home. The number and pairing of arguments are checked before Connect,
// so a mistake there costs no password prompt.
int Take(const QStringList &arguments, Printer print)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("section"), QString(), QStringLiteral("id")});
    int status = Ok;
    if (!Parse(parser, arguments, print, &status))
        return status;
    // positional[0] is the command word, so take SERVER gives a size of 2 and take SERVER
    // --section 12 FILE gives 3; the option's value is not counted.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < 2 || positional.size() > 3)
        return Usage(print, classbook::translate(
                                "tallyfen",
                                "take needs a server and, with --section, the class file to make"));
    school::Login login;
    QString error;
    if (!schoolcli::ParseServer(positional[1], &login, &error))
        return Usage(print, error);
    // The two tests must agree: --section 12 without a file gives true != false, a file without
    // --section gives false != true, and both are refused.
    if (parser.isSet(QStringLiteral("section")) != (positional.size() == 3))
        return Usage(print, classbook::translate(
                                "tallyfen",
                                "give both --section ID and the class file to make, or neither "
                                "to list your sections"));
    school::Server server;
    if (!schoolcli::Connect(server, login, print))
        return BadInput;
    if (!parser.isSet(QStringLiteral("section"))) {
        std::vector<school::SectionInfo> sections;
        if (const school::Result r = school::ListSections(server, &sections); !r)
            return Fail(print, r.message);
        // The three texts share one arg() call because it fills their places in a single pass; in
        // chained calls a sequence such as %1 inside a class name would be taken for a place to
        // fill.
        for (const school::SectionInfo &s : sections)
            print(stdout, QStringLiteral("%1  %2%3  %4  %5")
                              .arg(s.id)
                              .arg(s.year)
                              .arg(s.half, s.className, s.subject));
        // The notice goes to stderr so that stdout holds nothing but sections, and the status
        // stays Ok: an empty list is an answer, not a failure.
        if (sections.empty())
            print(stderr, classbook::translate("tallyfen",
                                               "tallyfen: you teach no section on this server"));
        return Ok;
    }
    bool ok = false;
    // ok turns false for an empty value, for text that is no number and for a number too large for
    // qint64; the test for 0 and below then leaves only positive ids for TakeHome.
    const qint64 section = parser.value(QStringLiteral("section")).toLongLong(&ok);
    if (!ok || section <= 0)
        return Usage(print, classbook::translate(
                                "tallyfen",
                                "--section takes a section's number (tallyfen take SERVER lists "
                                "them)"));
    if (const school::Result r = school::TakeHome(server, section, positional[2]); !r)
        return Fail(print, r.message);
    print(stdout, classbook::translate(
                      "tallyfen", "took section %1 home as %2; upload it with tallyfen upload %2")
                      .arg(section)
                      .arg(positional[2]));
    return Ok;
}

// The decision a --keep value makes: mine, server, or SEAT:ITEM=mine|server for one cell.
struct KeepRule
{
    int seat = 0; // 0: every conflict
    // Set only when seat is above 0; a rule for every conflict leaves it empty.
    QString item;
    school::Keep keep = school::Keep::Undecided;
};

// Splits at the last = and then at the first colon, so an item may itself hold either sign:
// 3:Quiz=1=mine gives seat 3, item Quiz=1 and Keep::Mine. A value without = is compared whole and
// leaves seat at 0. On false the rule may be half filled, so the caller must drop it.
bool ParseKeep(const QString &value, KeepRule *rule)
{
    QString what = value;
    const qsizetype eq = value.lastIndexOf(QLatin1Char('='));
    if (eq >= 0) {
        what = value.mid(eq + 1);
        const QString cell = value.left(eq);
        const qsizetype colon = cell.indexOf(QLatin1Char(':'));
        bool ok = false;
        rule->seat = colon > 0 ? cell.left(colon).toInt(&ok) : 0;
        // A written 0, as in 0:Quiz=mine, is refused because seat 0 would turn it into the rule
        // for every conflict. ok also stays false when the colon is missing or comes first, as in
        // Quiz=mine.
        if (!ok || rule->seat <= 0)
            return false;
        rule->item = cell.mid(colon + 1);
        if (rule->item.isEmpty())
            return false;
    }
    if (what == u"mine")
        rule->keep = school::Keep::Mine;
    else if (what == u"server")
        rule->keep = school::Keep::Theirs;
    else
        return false;
    return true;
}

// Settles each conflict in the plan from the --keep rules and sends only when none is left
// undecided. BadInput does not by itself mean that nothing was sent: it is also returned after a
// successful school::Upload when part of the file stayed behind.
int Upload(const QStringList &arguments, Printer print)
{
    using State = school::UploadCell::State;
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("keep"), QString(), QStringLiteral("which")});
    int status = Ok;
    if (!Parse(parser, arguments, print, &status))
        return status;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return Usage(print,
                     classbook::translate("tallyfen", "upload needs the class file taken home"));
    // Rules stay in command-line order because the matching lets a later one override an earlier
    // one. All are parsed before the file is opened or a password asked.
    std::vector<KeepRule> rules;
    for (const QString &value : parser.values(QStringLiteral("keep"))) {
        KeepRule rule;
        if (!ParseKeep(value, &rule))
            return Usage(print, classbook::translate(
                                    "tallyfen",
                                    "--keep takes mine, server, or SEAT:ITEM=mine|server, not %1")
                                    .arg(Quoted(value)));
        rules.push_back(rule);
    }
    QString error;
    auto file = classbook::ClassFile::Open(positional[1], &error);
    if (!file)
        return Fail(print, error);
    // The origin holds the login the copy was taken with, so upload needs no address, but the file
    // has to be open before Connect can run.
    school::CopyOrigin origin;
    if (!school::OriginOf(*file, &origin, &error))
        return Fail(print, error);
    school::Server server;
    if (!schoolcli::Connect(server, origin.login, print))
        return BadInput;
    school::UploadPlan plan;
    if (const school::Result r = school::PlanUpload(server, *file, &plan); !r)
        return Fail(print, r.message);
    // keep runs parallel to plan.cells, index for index, and goes to school::Upload in that form;
    // cells that are not conflicts stay Undecided. used runs parallel to rules in the same way.
    std::vector<school::Keep> keep(plan.cells.size(), school::Keep::Undecided);
    std::vector<bool> used(rules.size(), false);
    for (size_t i = 0; i < plan.cells.size(); ++i) {
        const school::UploadCell &c = plan.cells[i];
        if (c.state != State::Conflict)
            continue;
        for (size_t r = 0; r < rules.size(); ++r) {
            // Seat 0 matches every conflict; otherwise seat and item must both agree, and a
            // comment cell also answers to the word comment. With --keep mine --keep
            // 3:Quiz=server, a conflict at seat 3 for Quiz ends as Theirs and the others as Mine.
            const bool matches =
                rules[r].seat == 0 ||
                (rules[r].seat == c.seat &&
                 (rules[r].item == c.item || (c.comment && rules[r].item == u"comment")));
            if (matches) {
                keep[i] = rules[r].keep; // the last rule that names the cell decides
                used[r] = true;
            }
        }
    }
    // A rule for one cell that met no conflict ends the command before anything is sent. A plain
    // mine or server may go unused, so it can be given whether or not conflicts turn up.
    for (size_t r = 0; r < rules.size(); ++r)
        if (!used[r] && rules[r].seat > 0)
            return Usage(print, classbook::translate("tallyfen", "--keep %1:%2: no such conflict")
                                    .arg(rules[r].seat)
                                    .arg(rules[r].item));
    bool undecided = false;
    for (size_t i = 0; i < plan.cells.size(); ++i) {
        const school::UploadCell &c = plan.cells[i];
        const QString cell =
            classbook::translate("tallyfen", "seat %1 %2, %3").arg(c.seat).arg(c.student, c.item);
        // The loop goes on after the first undecided conflict, so one run names every cell that
        // still needs a rule, along with the cells that cannot be sent.
        if (c.state == State::Conflict && keep[i] == school::Keep::Undecided) {
            undecided = true;
            print(stdout, classbook::translate(
                              "tallyfen",
                              "conflict: %1: taken %2; mine %3 (%4, since %5); server %6 (%7, %8)")
                              .arg(cell, Quoted(c.taken), Quoted(c.mine), origin.login.user,
                                   When(origin.takenAt), Quoted(c.theirs), c.who, When(c.at)));
        } else if (c.state == State::Locked) {
            print(stdout, classbook::translate("tallyfen", "not sent: %1 %2: locked")
                              .arg(cell, Quoted(c.mine)));
        } else if (c.state == State::NotYours) {
            print(stdout, classbook::translate(
                              "tallyfen", "not sent: %1 %2: comments are the homeroom teacher's")
                              .arg(cell, Quoted(c.mine)));
        }
    }
    // This return has to stay ahead of school::Upload, as it is what makes "nothing was sent"
    // true.
    if (undecided)
        return Fail(print, classbook::translate(
                               "tallyfen",
                               "cells changed both here and on the server; keep one of each "
                               "with --keep mine, --keep server or --keep SEAT:ITEM=mine|server; "
                               "nothing was sent"));
    school::UploadSummary summary;
    if (const school::Result r = school::Upload(server, *file, plan, keep, &summary); !r)
        return Fail(print, r.message);
    print(stdout, classbook::translate(
                      "tallyfen",
                      "uploaded: %1 cells sent, %2 taken from the server, %3 kept in the file only")
                      .arg(summary.sent)
                      .arg(summary.taken)
                      .arg(summary.kept));
    for (const QString &what : plan.onlyHere)
        print(stdout, classbook::translate(
                          "tallyfen",
                          "not sent: %1: only in this file; the section's items and students are "
                          "kept on the server")
                          .arg(what));
    // The sending has succeeded by now, yet leftovers give a failing status so that a script can
    // notice them. This branch covers leftovers in onlyHere alone; when cells were kept as well,
    // the next one ends the command.
    if (summary.kept == 0 && !plan.onlyHere.isEmpty())
        return Fail(print,
                    classbook::translate("tallyfen", "some of the file was not sent; see above"));
    if (summary.kept > 0)
        return Fail(print,
                    plan.lockedNote.isEmpty()
                        ? classbook::translate("tallyfen", "some cells were not sent; see above")
                        : plan.lockedNote);
    return Ok;
}

} // namespace

// These words and the branches of RunSchoolCommand have to change together: that function hands
// any word it does not know to Admin, so callers should ask here first.
bool IsSchoolCommand(const QString &command)
{
    return command == u"take" || command == u"upload" || command == u"admin";
}

int RunSchoolCommand(const QStringList &arguments, int argc, char **argv, Printer print)
{
    // Qt allows one application object at a time, so one is made only when the caller has none. It
    // lives until the command has returned, and argc, which it holds by reference, outlives it.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    // The parsers take arguments[0] for the program; the command is the first positional.
    const QString command = arguments.value(1);
    if (command == u"take")
        return Take(arguments, print);
    if (command == u"upload")
        return Upload(arguments, print);
    return schoolcli::Admin(arguments, print);
}

namespace schoolcli {

bool ParseServer(const QString &text, school::Login *login, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    const QUrlQuery query(url);
    *error = classbook::translate("tallyfen", "%1 is not a server (postgresql://HOST/DATABASE, or "
                                              "postgresql:///DATABASE?host=FOLDER)")
                 .arg(Quoted(text));
    // *error already holds the general text, so a plain return false is enough here; cases with a
    // more exact reason replace it, and success clears it.
    if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres"))
        return false;
    // Only where the server is and who logs in; an option such as sslmode would otherwise be
    // dropped without a word, or change how the connection is made.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == u"password")
            break; // said below
        if (name != u"host" && name != u"port" && name != u"user") {
            *error = classbook::translate("tallyfen",
                                          "%1: the address takes no option %2; only host, port "
                                          "and user may follow the ?")
                         .arg(Quoted(text), Quoted(name));
            return false;
        }
    }
    if (url.hasFragment())
        return false;
    login->host = query.hasQueryItem(QStringLiteral("host"))
                      ? query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded)
                      : url.host();
    // A port option that is not a number becomes 0 here and fails the range check below; an
    // address that names no port gets 5432.
    login->port = query.hasQueryItem(QStringLiteral("port"))
                      ? query.queryItemValue(QStringLiteral("port")).toInt()
                      : url.port(5432);
    login->user = query.hasQueryItem(QStringLiteral("user"))
                      ? query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded)
                      : url.userName(QUrl::FullyDecoded);
    // Drops the leading slash of the path, so /school becomes school; a missing path or a lone
    // slash leaves an empty name, which is refused below.
    login->database = url.path(QUrl::FullyDecoded).mid(1);
    if (!url.password().isEmpty() || query.hasQueryItem(QStringLiteral("password"))) {
        *error = classbook::translate(
            "tallyfen", "a password is never given on the command line; it is asked for");
        return false;
    }
    if (login->host.isEmpty() || login->database.isEmpty() || login->port <= 0 ||
        login->port > 65535)
        return false;
    if (login->user.isEmpty()) {
        *error =
            classbook::translate("tallyfen", "%1 names no login (postgresql://LOGIN@HOST/DATABASE)")
                .arg(Quoted(text));
        return false;
    }
    error->clear();
    return true;
}

// False means that input ended before a line could be read; an empty line is returned as an empty
// password. Each call uses up one line, so several passwords can be piped in one after another.
bool ReadPassword(const QString &prompt, QString *password)
{
    std::string line;
    if (isatty(STDIN_FILENO)) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        termios before{};
        const bool quiet = tcgetattr(STDIN_FILENO, &before) == 0;
        if (quiet) {
            // Only ECHO is cleared, so line editing and Enter work as usual. TCSAFLUSH also
            // discards keys typed before this point, so they do not become part of the password.
            termios silent = before;
            silent.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        }
        const bool read = bool(std::getline(std::cin, line));
        // The saved settings come back before the result is tested, so the terminal echoes again
        // even when reading failed.
        if (quiet)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        std::fputs("\n", stderr);
        if (!read)
            return false;
    } else if (!std::getline(std::cin, line)) {
        return false;
    }
    *password = QString::fromUtf8(line.data(), qsizetype(line.size()));
    return true;
}

// login is a copy, so the password read here never reaches the caller's own Login. There is one
// attempt: a refusal by the server returns false without a second prompt.
bool Connect(school::Server &server, school::Login login, Printer print)
{
    if (!ReadPassword(classbook::translate("tallyfen", "Password of %1: ").arg(login.user),
                      &login.password)) {
        print(stderr, classbook::translate("tallyfen", "tallyfen: no password given"));
        return false;
    }
    if (const school::Result r = server.open(login); !r) {
        print(stderr, QStringLiteral("tallyfen: ") + r.message);
        return false;
    }
    return true;
}

} // namespace schoolcli
} // namespace tallyfen
