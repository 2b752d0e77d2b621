// SPDX-License-Identifier: MIT
#pragma once

// The class book's commands on a school's server: take (取回本機) a section home as a class
// file, upload (上傳) it back, and admin, the administrator's people, classes, sections,
// enrolments and roster import. Each connects over its login's own password, asked on the
// terminal or read from standard input, never from the command line.

#include "school/schoolserver.h"

#include <QString>
#include <QStringList>
#include <cstdio>

namespace tallyfen {

// Writes one line as the class book's command line writes its messages.
using Printer = void (*)(FILE *stream, const QString &line);

// Whether arguments[1] names one of these commands.
bool IsSchoolCommand(const QString &command);

// Runs take, upload or admin: 0 on success, 1 on bad input or a refusal, 2 on bad usage.
int RunSchoolCommand(const QStringList &arguments, int argc, char **argv, Printer print);

// The parts shared by the commands (schoolcli.cpp).
namespace schoolcli {

// A server as postgresql://[USER@]HOST[:PORT]/DATABASE, or with ?host=FOLDER for a Unix
// socket (and ?user=, ?port=); false with *error when it is not one.
bool ParseServer(const QString &url, school::Login *login, QString *error);

// The next password: asked on the terminal without echo when standard input is one, else
// the next line of standard input. prompt names whose.
bool ReadPassword(const QString &prompt, QString *password);

// Connects, asking the login's password; false after printing why.
bool Connect(school::Server &server, school::Login login, Printer print);

// The admin command (admin.cpp).
int Admin(const QStringList &arguments, Printer print);

} // namespace schoolcli
} // namespace tallyfen
