// SPDX-License-Identifier: MIT
// tallyfen admin SERVER WHAT …: the administrator's side of a school's server, over their own
// login, through the same calls as the window's 學校管理 page (tallyfen/schooladmin.h): each
// command one transaction, every text it sends a bound parameter.
//   person LOGIN --name NAME --group G[,G]   a person and their first password (asked)
//   class NAME --year Y --term T [--homeroom LOGIN]
//   section --class NAME --subject NAME --teacher LOGIN --year Y --term T [--items N:W,…]
//   enrol --class NAME --year Y --term T --seat N --number NUMBER --name NAME
//   import ROSTER --year Y --term T          班級, 座號, 學號, 姓名 columns (CSV or XLSX)

#include "classbook/messages.h"
#include "classbook/spreadsheet.h"
#include "tallyfen/schooladmin.h"
#include "tallyfen/schoolcli.h"

#include <QCommandLineParser>
#include <map>
#include <unistd.h>
#include <vector>

namespace tallyfen::schoolcli {

namespace {

constexpr int Ok = 0;
constexpr int BadInput = 1;
constexpr int BadUsage = 2;

} // namespace

int Admin(const QStringList &arguments, Printer print)
{
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *name : {"name", "group", "year", "term", "homeroom", "class", "subject",
                             "teacher", "items", "seat", "number"})
        p.addOption({QString::fromLatin1(name), QString(), QStringLiteral("value")});
    const auto usage = [&](const QString &problem) {
        print(stderr, QStringLiteral("tallyfen: ") + problem +
                          classbook::translate("tallyfen", "; see tallyfen --help"));
        return BadUsage;
    };
    if (!p.parse(arguments))
        return usage(p.errorText());
    const QStringList pos = p.positionalArguments();
    const QString what = pos.value(2);
    const auto v = [&](const char *name) { return p.value(QString::fromLatin1(name)); };
    const auto needs = [&](const std::vector<const char *> &names) {
        for (const char *name : names)
            if (v(name).isEmpty())
                return QStringLiteral("--") + QString::fromLatin1(name);
        return QString();
    };
    // The options each command needs. A vector, not an initializer_list: the list's array would
    // end with the statement that made the map.
    const std::map<QString, std::pair<int, std::vector<const char *>>> shapes = {
        {QStringLiteral("person"), {4, {"name", "group"}}},
        {QStringLiteral("class"), {4, {"year", "term"}}},
        {QStringLiteral("section"), {3, {"class", "subject", "teacher", "year", "term"}}},
        {QStringLiteral("enrol"), {3, {"class", "year", "term", "seat", "number", "name"}}},
        {QStringLiteral("import"), {4, {"year", "term"}}},
    };
    const auto shape = shapes.find(what);
    if (pos.size() < 3 || shape == shapes.end())
        return usage(classbook::translate(
            "tallyfen", "admin needs a server and one of person, class, section, enrol, import"));
    if (pos.size() != shape->second.first)
        return usage(
            classbook::translate("tallyfen", "admin %1: wrong number of arguments").arg(what));
    if (const QString missing = needs(shape->second.second); !missing.isEmpty())
        return usage(classbook::translate("tallyfen", "admin %1 needs %2").arg(what, missing));
    school::Login login;
    QString error;
    if (!ParseServer(pos[1], &login, &error))
        return usage(error);

    // The roster is read before anything is asked or sent.
    classbook::Table roster;
    if (what == u"import" && !classbook::ReadTable(pos[3], QString(), &roster, &error)) {
        print(stderr, QStringLiteral("tallyfen: ") + error);
        return BadInput;
    }
    school::Server server;
    if (!Connect(server, login, print))
        return BadInput;

    QString password;
    if (what == u"person") {
        if (!ReadPassword(classbook::translate("tallyfen", "First password of %1: ").arg(pos[3]),
                          &password) ||
            password.isEmpty()) {
            print(stderr, classbook::translate("tallyfen",
                                               "tallyfen: no password given for the new login"));
            return BadInput;
        }
        // Typed without echo, it is typed twice.
        QString again;
        if (isatty(STDIN_FILENO) &&
            (!ReadPassword(classbook::translate("tallyfen", "The same again: "), &again) ||
             again != password)) {
            print(stderr,
                  classbook::translate("tallyfen",
                                       "tallyfen: the two passwords differ; nothing was changed"));
            return BadInput;
        }
    }

    QString done;
    school::Result r;
    if (what == u"person") {
        r = schooladmin::AddPerson(server, pos[3], v("name"),
                                   v("group").split(QLatin1Char(','), Qt::SkipEmptyParts), password,
                                   &done);
    } else if (what == u"class") {
        r = schooladmin::AddClass(server, v("year"), v("term"), pos[3], v("homeroom"), &done);
    } else if (what == u"section") {
        r = schooladmin::AddSection(
            server, {v("year"), v("term"), v("class"), v("subject"), v("teacher"), v("items")},
            &done);
    } else if (what == u"enrol") {
        bool ok = false;
        const int seat = v("seat").toInt(&ok);
        if (!ok || seat < 1)
            return usage(classbook::translate("tallyfen", "--seat takes a whole number from 1"));
        r = schooladmin::Enrol(
            server, {v("year"), v("term"), v("class"), seat, v("number"), v("name")}, &done);
    } else {
        r = schooladmin::ImportRoster(server, roster, pos[3], v("year"), v("term"), &done);
    }
    if (!r) {
        print(stderr, QStringLiteral("tallyfen: ") + r.message);
        return BadInput;
    }
    print(stdout, done);
    return Ok;
}

} // namespace tallyfen::schoolcli
