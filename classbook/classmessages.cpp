// SPDX-License-Identifier: MIT
#include "classbook/classmessages.h"

#include "classbook/classfile.h"
#include "classbook/messages.h"
#include "classbook/sqlitedb.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace classbook::classmessages {

using sqlitedb::SqliteCode;
using sqlitedb::SqliteText;

// Turns a failed step on a class file into text for the user. The builders return either a whole
// message or a template whose %1 is still open, which Failure() fills with the path before adding
// the detail. OpenFailure() picks among them by SQLite's error code, while Advice() yields a tail
// to append to a message already built.
QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString Failure(const QString &doing, const QString &path, const QString &detail)
{
    // The detail is joined on after arg() has run, so a %1 inside SQLite's text stays as it is.
    return doing.arg(Shown(path)) + classbook::translate("classbook", ": ") + detail;
}

QString Opening()
{
    return classbook::translate("classbook", "Could not open %1");
}

QString Creating()
{
    return classbook::translate("classbook", "Could not create %1");
}

QString Saving()
{
    return classbook::translate("classbook", "Could not save the change to %1");
}

QString NotOurs(const QString &path)
{
    return classbook::translate("classbook", "%1 is not a class file").arg(Shown(path));
}

QString Locked(const QString &path)
{
    return classbook::translate("classbook", "%1 is open in another window or program")
        .arg(Shown(path));
}

QString HeldElsewhere(const QString &path)
{
    // Only the file name is shown here, where Locked() gives the whole path.
    return classbook::translate("classbook", "%1 is open in another program")
        .arg(QFileInfo(path).fileName());
}

QString Newer(const QString &path, int version)
{
    return classbook::translate(
               "classbook",
               "%1 was made by a newer version of tallyfen (schema %2); this version reads up to "
               "%3")
        .arg(Shown(path))
        .arg(version)
        .arg(ClassFile::SchemaVersion);
}

QString Damaged(const QString &path, const QString &detail)
{
    return Failure(classbook::translate("classbook", "%1 is damaged"), path, detail);
}

QString Unusable(const QString &path, const QString &problem)
{
    return Failure(classbook::translate("classbook", "%1 cannot be used"), path, problem);
}

QString OpenFailure(const QString &path, const QSqlError &e)
{
    switch (SqliteCode(e)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Locked(path);
    case SQLITE_NOTADB:
        return NotOurs(path);
    case SQLITE_CORRUPT:
        return Damaged(path, SqliteText(e));
    }
    // Any other code keeps SQLite's own text, since no fixed message fits it.
    return Failure(Opening(), path, SqliteText(e));
}

QString Advice(sqlite3 *handle)
{
    // The mask strips an extended code to its primary one: SQLITE_IOERR_WRITE, 778, becomes 10,
    // SQLITE_IOERR. A null handle counts as no error and gives no advice. Ask before another call
    // on the handle replaces its last error.
    const int code = handle ? sqlite3_errcode(handle) & 0xff : SQLITE_OK;
    if (code == SQLITE_FULL)
        return classbook::translate(
            "classbook",
            ". The disk is full: free some space, or save the class elsewhere with Save As");
    if (code == SQLITE_IOERR)
        return classbook::translate("classbook", ". Save the class elsewhere with Save As");
    return {};
}

QString Quoted(const QString &text)
{
    // A text of 24 stays whole; one of 25 becomes its first 24 and the ellipsis.
    const QString shown = text.size() > 24 ? text.left(24) + u'…' : text;
    return classbook::translate("classbook", "“%1”").arg(shown);
}

} // namespace classbook::classmessages
