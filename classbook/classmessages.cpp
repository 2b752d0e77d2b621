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

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString Failure(const QString &doing, const QString &path, const QString &detail)
{
    return doing.arg(Shown(path)) + Say(": ", "：") + detail;
}

QString Opening()
{
    return Say("Could not open %1", "無法開啟 %1");
}

QString Creating()
{
    return Say("Could not create %1", "無法建立 %1");
}

QString Saving()
{
    return Say("Could not save the change to %1", "無法將變更存入 %1");
}

QString NotOurs(const QString &path)
{
    return Say("%1 is not a class file", "%1 不是班級檔").arg(Shown(path));
}

QString Locked(const QString &path)
{
    return Say("%1 is open in another window or program", "%1 已在另一個視窗或程式中開啟")
        .arg(Shown(path));
}

QString HeldElsewhere(const QString &path)
{
    return Say("%1 is open in another program", "%1 已在另一個程式中開啟")
        .arg(QFileInfo(path).fileName());
}

QString Newer(const QString &path, int version)
{
    return Say("%1 was made by a newer version of tallyfen (schema %2); this version reads up to "
               "%3",
               "%1 由較新版的 tallyfen 製作（結構版本 %2）；這個版本最多只能讀取 %3")
        .arg(Shown(path))
        .arg(version)
        .arg(ClassFile::SchemaVersion);
}

QString Damaged(const QString &path, const QString &detail)
{
    return Failure(Say("%1 is damaged", "%1 已損壞"), path, detail);
}

QString Unusable(const QString &path, const QString &problem)
{
    return Failure(Say("%1 cannot be used", "%1 無法使用"), path, problem);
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
    return Failure(Opening(), path, SqliteText(e));
}

QString Advice(sqlite3 *handle)
{
    const int code = handle ? sqlite3_errcode(handle) & 0xff : SQLITE_OK;
    if (code == SQLITE_FULL)
        return Say(". The disk is full: free some space, or save the class elsewhere with Save As",
                   "。磁碟已滿：請清出空間，或用「另存新檔」存到別處");
    if (code == SQLITE_IOERR)
        return Say(". Save the class elsewhere with Save As", "。請用「另存新檔」存到別處");
    return {};
}

QString Quoted(const QString &text)
{
    const QString shown = text.size() > 24 ? text.left(24) + u'…' : text;
    return Say("“%1”", "「%1」").arg(shown);
}

} // namespace classbook::classmessages
