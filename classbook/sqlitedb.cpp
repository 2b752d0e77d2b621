// SPDX-License-Identifier: MIT
#include "classbook/sqlitedb.h"

#include "classbook/messages.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QUrl>
#include <QUuid>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace classbook::sqlitedb {

// Opens SQLite files through Qt's driver, reaches the SQLite library beneath it, and hands
// failures back as error objects, texts or codes. A Connection has to be opened before it is
// queried, and Open proves that driver and program run the same SQLite before it uses the raw
// handle. Changes sit between a Transaction's Begin and Commit, with Step for statements that must
// touch exactly one row; what is not committed is rolled back. ReadHeader needs no connection and
// goes through SQLite's file layer.
QString SqliteText(const QSqlError &e)
{
    return e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
}

int SqliteCode(const QSqlError &e)
{
    // For example 2067, a unique constraint, becomes 19, the general constraint error. An empty
    // code gives 0.
    return e.nativeErrorCode().toInt() & 0xff; // the primary code of an extended one
}

// Qt keeps connections in one table by name, and adding a name again replaces the earlier
// connection. The random part lets several be open at once.
Connection::Connection()
    : m_name(QStringLiteral("classbook-classfile-") +
             QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
}

Connection::~Connection()
{
    // The order matters: removeDatabase expects that no QSqlDatabase still refers to the
    // connection, so the member is closed and emptied first.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// The pointer still belongs to the driver: do not close it or keep it beyond this connection. Null
// when the driver's handle is of another type.
sqlite3 *Connection::Handle() const
{
    const QVariant v = m_db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

bool Connection::Open(const QString &path, bool readOnly, bool immutable, QSqlError *error)
{
    if (!m_db.isValid()) {
        *error = QSqlError(classbook::translate("classbook",
                                                "Qt's SQLite driver is missing (Debian package "
                                                "libqt6sql6-sqlite)"));
        return false;
    }
    // Full encoding keeps a path's own characters out of the query part: "a?b" becomes "a%3Fb".
    // Mode rw does not create a missing file. immutable tells SQLite that nothing changes the
    // file, so it takes no locks and looks at no log.
    m_db.setDatabaseName(
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
        (immutable  ? QStringLiteral("?mode=ro&immutable=1")
         : readOnly ? QStringLiteral("?mode=ro")
                    : QStringLiteral("?mode=rw")));
    m_db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000") +
        (readOnly || immutable ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    if (!m_db.open()) {
        *error = m_db.lastError();
        return false;
    }
    // Handle() hands the driver's connection to the SQLite this program links: the driver
    // must run that same SQLite, or the handle means something else to it.
    QVariant driverSqlite;
    if (!Run(QStringLiteral("SELECT sqlite_version()"), error, &driverSqlite))
        return false;
    const QString linkedSqlite = QLatin1String(sqlite3_libversion());
    if (driverSqlite.toString() != linkedSqlite) {
        *error = QSqlError(
            classbook::translate("classbook",
                                 "Qt's SQLite driver runs SQLite %1 but this program is built "
                                 "with SQLite %2; install both from the same Debian release")
                .arg(driverSqlite.toString(), linkedSqlite));
        return false;
    }
    sqlite3 *handle = Handle();
    // SQLite writes the resulting setting back here, so a 1 confirms that the mode is on and not
    // merely that the call was accepted.
    int defensive = 0;
    if (!handle ||
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK ||
        defensive != 1) {
        *error = QSqlError(
            classbook::translate("classbook", "SQLite's defensive mode is not available"));
        return false;
    }
    // These settings belong to the connection and not to the file, so each Open makes them again.
    // foreign_keys has no effect inside a transaction, so it has to be set before one begins.
    for (const char *pragma : {"PRAGMA trusted_schema = OFF", "PRAGMA cell_size_check = ON",
                               "PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL"})
        if (!Run(QString::fromLatin1(pragma), error))
            return false;
    return true;
}

// With keep, closing the last connection does not copy the write-ahead log into the database and
// delete it. set starts at -1, which matches neither answer, so success means SQLite confirmed the
// requested state.
bool Connection::KeepLogOnClose(bool keep)
{
    sqlite3 *handle = Handle();
    int set = -1;
    return handle &&
           sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, keep ? 1 : 0, &set) ==
               SQLITE_OK &&
           set == (keep ? 1 : 0);
}

// value receives the first column of the first row, or an invalid QVariant when there is no row.
// It is left alone when the statement fails.
bool Connection::Run(const QString &sql, QSqlError *error, QVariant *value)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        *error = q.lastError();
        return false;
    }
    if (value)
        *value = q.next() ? q.value(0) : QVariant();
    return true;
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

bool Transaction::Begin(QString *detail)
{
    m_open = m_db.transaction();
    if (!m_open)
        *detail = SqliteText(m_db.lastError());
    return m_open;
}

bool Transaction::Commit(QString *detail)
{
    if (!m_db.commit()) {
        *detail = SqliteText(m_db.lastError());
        return false;
    }
    // Cleared only after a successful commit, so after a failed one the destructor still rolls
    // back.
    m_open = false;
    return true;
}

// q must already be prepared; the values are bound by position from 0. Zero changed rows is a
// failure, and so is more than one. By then the statement has run, so the caller undoes it by
// leaving the transaction uncommitted.
bool Step(QSqlQuery &q, std::initializer_list<QVariant> values, QString *detail)
{
    int i = 0;
    for (const QVariant &v : values)
        q.bindValue(i++, v);
    if (!q.exec()) {
        *detail = SqliteText(q.lastError());
        return false;
    }
    if (q.numRowsAffected() != 1) {
        *detail = classbook::translate("classbook", "the file does not hold that row");
        return false;
    }
    return true;
}

bool ReadSchema(Connection &c, SchemaObjects *objects, QSqlError *error)
{
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        *error = q.lastError();
        return false;
    }
    while (q.next())
        (*objects)[q.value(1).toString()] = {q.value(0).toString(), q.value(2).toString(),
                                             q.value(3).toString()};
    // next() returns false both at the end and on an error. Without this check a read broken off
    // halfway would pass for a smaller schema.
    if (q.lastError().isValid()) {
        *error = q.lastError();
        return false;
    }
    return true;
}

// On POSIX systems, closing any descriptor of a file drops the locks the process holds on it.
// SQLite's own file layer keeps account of this, which a plain open and close would not.
int ReadHeader(const QString &path, QByteArray *head, qint64 *size)
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        return SQLITE_ERROR;
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // xOpen for a main database expects a name built this way, with the journal and log names
    // attached. It must outlive the open file, so it is freed last.
    sqlite3_filename filename = sqlite3_create_filename(
        name.constData(), (name + "-journal").constData(), (name + "-wal").constData(), 0, nullptr);
    auto *file = static_cast<sqlite3_file *>(sqlite3_malloc(vfs->szOsFile));
    int rc = filename && file ? SQLITE_OK : SQLITE_NOMEM;
    if (rc == SQLITE_OK) {
        // Zeroed so that pMethods is null unless xOpen sets it. xOpen can set it even when it
        // fails, and the file must then still be closed, which is why the closing test looks at
        // pMethods and not at rc.
        std::memset(static_cast<void *>(file), 0, vfs->szOsFile);
        int flags = 0;
        rc = vfs->xOpen(vfs, filename, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
        sqlite3_int64 bytes = 0;
        if (rc == SQLITE_OK)
            rc = file->pMethods->xFileSize(file, &bytes);
        // The caller gets 100 bytes even from a shorter file: one of 40 bytes gives those and 60
        // zeros.
        head->fill('\0', 100);
        if (rc == SQLITE_OK && bytes > 0) {
            rc = file->pMethods->xRead(file, head->data(), 100, 0);
            if (rc == SQLITE_IOERR_SHORT_READ) // the rest is zeros
                rc = SQLITE_OK;
        }
        *size = bytes;
        if (file->pMethods)
            file->pMethods->xClose(file);
    }
    sqlite3_free(file);
    sqlite3_free_filename(filename);
    return rc;
}

// Syncing a file does not make its name in the directory durable; a new or renamed entry needs
// this as well to survive a power cut. It is a best effort, and failures are not reported.
void SyncDirectory(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace classbook::sqlitedb
