// SPDX-License-Identifier: MIT
#pragma once

// The class file's SQLite plumbing: a connection of its own through Qt SQL's QSQLITE driver,
// a transaction that rolls back unless committed, a prepared statement run on one row, the
// schema as sqlite_master holds it, a file's header read through SQLite's own file layer.
// Nothing here knows what a class is; classfile.cpp builds the class file on it.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <map>
#include <tuple>

struct sqlite3;

namespace classbook::sqlitedb {

// SQLite's own text of an error, or the driver's where SQLite gave none.
QString SqliteText(const QSqlError &e);

// The primary SQLite result code of an error (SQLITE_BUSY, SQLITE_CORRUPT, ...).
int SqliteCode(const QSqlError &e);

// A uniquely named connection of its own, removed with it. Every query on it must be gone
// first.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QSqlDatabase &db() { return m_db; }

    sqlite3 *Handle() const;

    // Opens an existing file, for reading and writing or (readOnly) for reading only, and
    // sets up the connection: defensive, no trust in the file's schema, foreign keys on, every
    // commit synced. The locking mode is SQLite's normal one with the write-ahead log's shared
    // index (-shm), so that readers in other processes see a consistent snapshot while the
    // window writes; which program may write is decided by the claim (classclaim.h), not
    // by SQLite's locks. immutable: a file on a medium nothing can write (no -wal, -shm).
    bool Open(const QString &path, bool readOnly, bool immutable, QSqlError *error);

    // keep: closing leaves the write-ahead log as it is instead of checkpointing it.
    bool KeepLogOnClose(bool keep);

    // Runs one statement; the first column of its first row, if any, in *value.
    bool Run(const QString &sql, QSqlError *error, QVariant *value = nullptr);

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Rolls back unless Commit() ran and succeeded.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase &db) : m_db(db) {}
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool Begin(QString *detail);
    bool Commit(QString *detail);

private:
    QSqlDatabase &m_db;
    bool m_open = false;
};

// Binds the values in order (if not bound already) and runs a prepared statement, which must
// change exactly one row: an UPDATE or DELETE that finds nothing means the file is not what
// memory holds.
bool Step(QSqlQuery &q, std::initializer_list<QVariant> values, QString *detail);

using SchemaObjects = std::map<QString, std::tuple<QString, QString, QString>>;
bool ReadSchema(Connection &c, SchemaObjects *objects, QSqlError *error);

// The first 100 bytes of a file (zeros past its end) and its size, read through SQLite's own
// file layer rather than a file of our own: closing any descriptor of a file drops every POSIX
// lock the process holds on it, the lock of a ClassFile open on it included. SQLite's layer
// keeps such a descriptor open while one of its connections holds the file.
int ReadHeader(const QString &path, QByteArray *head, qint64 *size);

// Flushes a directory, so a file renamed into it stays there after a power cut.
void SyncDirectory(const QString &dir);

} // namespace classbook::sqlitedb
