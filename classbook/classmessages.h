// SPDX-License-Identifier: MIT
#pragma once

// The class file's messages. Failure() builds every message about a step that failed: what we
// were doing, the file, and what went wrong (SQLite's own text for an SQL step).

#include <QSqlError>
#include <QString>

struct sqlite3;

namespace classbook::classmessages {

// The path as the desktop writes it.
QString Shown(const QString &path);

// doing (a text with %1 for the file, from the builders below) + the file + what went wrong.
QString Failure(const QString &doing, const QString &path, const QString &detail);

// What we were doing, for Failure().
QString Opening();
QString Creating();
QString Saving();

// Why a file cannot be opened, whole messages.
QString NotOurs(const QString &path);
QString Locked(const QString &path);
QString HeldElsewhere(const QString &path);
QString Newer(const QString &path, int version);
QString Damaged(const QString &path, const QString &detail);
QString Unusable(const QString &path, const QString &problem);

// The message for a file SQLite would not open, from its error.
QString OpenFailure(const QString &path, const QSqlError &e);

// What the teacher can do about a write SQLite refused, from its last error; empty if nothing
// to say.
QString Advice(sqlite3 *handle);

// A text quoted in a message, cut short if long.
QString Quoted(const QString &text);

} // namespace classbook::classmessages
