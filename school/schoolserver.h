// SPDX-License-Identifier: MIT
#pragma once

// The school database as the class book reaches it: one login's connection (a Unix socket, or
// TLS with the server's certificate verified), a batch of score edits applied whole or not at
// all, each checked against the version the client last saw, and the server's change notices.
// What a login may see and change is decided by the server (school/migrations/); a refusal
// comes back as a Result naming the edit and why, in Traditional Chinese with the English.

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

namespace school {

// The newest schema version this build knows (the migrations it was built with).
inline constexpr int kSchemaVersion = SCHOOL_SCHEMA_VERSION;

struct Login
{
    QString host; // a folder (starting with '/') for a Unix socket, else a host name
    int port = 5432;
    QString database = QStringLiteral("school");
    QString user;
    QString password;
};

enum class Refusal {
    None,
    Connection,   // the server cannot be reached, or the login is refused
    SchemaNewer,  // the database is newer than this program
    SchemaOlder,  // the database lacks migrations this program needs
    ItemLocked,   // the item was handed in
    TermLocked,   // the term was handed in
    Conflict,     // the cell changed on the server since the version given
    NotPermitted, // the cell is not this login's to change, or no longer
    Invalid,      // a text the database cannot hold (a NUL character)
    Server,       // anything else the server said
};

struct Result
{
    Refusal refusal = Refusal::None;
    QString message; // empty when nothing was refused
    int edit = -1;   // the index of the edit refused, when one was
    explicit operator bool() const { return refusal == Refusal::None; }
};

// One cell's new text. version is the cell's version as the client last read it, 0 for a
// cell the server does not hold yet; mark is the text's number, none when it holds none.
struct ScoreEdit
{
    qint64 item = 0;
    qint64 student = 0;
    qint64 version = 0;
    QString text;
    std::optional<double> mark;
};

// One comment's new text, by the class's homeroom teacher; version as for a score.
struct CommentEdit
{
    qint64 classId = 0;
    qint64 student = 0;
    qint64 version = 0;
    QString text;
};

// A score cell as the server holds it.
struct Score
{
    qint64 item = 0, student = 0, version = 0;
    QString text;
    std::optional<double> mark;
};

// One change of a cell: who (their login), when, the text before (empty for a new cell) and
// after (empty when it was removed).
struct CellChange
{
    QString who;
    QDateTime at;
    QString before, after;
};

// A change someone made, as the server announced it after its commit; the client reads the
// row itself again (through the policies).
struct Change
{
    QString table;
    qint64 section = 0, classId = 0, item = 0, student = 0;
};

// The SCRAM-SHA-256 verifier of a password, as the server keeps it (4096 iterations, a random
// 16-byte salt unless one is given): what is sent instead of the password when a login is made.
// The password is taken in Unicode NFKC form, as the server's SASLprep maps it.
QString ScramVerifier(const QString &password, QByteArray salt = {});

// The certificate authorities a server off this machine must be signed by: the file that
// PGSSLROOTCERT names, as for every program on libpq; else the user's ~/.postgresql/root.crt,
// libpq's own place for them; else the system's authorities (Debian's ca-certificates, where
// update-ca-certificates also puts a school's own root certificate).
QString TrustedRootsFile();

class Server : public QObject
{
    Q_OBJECT

public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Connects and checks the schema's version.
    Result open(const Login &login);
    // Connects again with the last login, after the connection was lost (a refusal of
    // Refusal::Connection); a watch must be started again.
    Result reconnect();
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;
    const Login &login() const { return m_login; }

    // Applies every edit in one transaction, or none of them. On success versions holds each
    // cell's new version, in the edits' order. A cell that already holds the edit's text at a
    // later version counts as applied: so a batch sent again after its commit's answer was
    // lost with the connection is not a conflict.
    Result applyScores(const std::vector<ScoreEdit> &edits, std::vector<qint64> *versions);

    // The same for comments.
    Result applyComments(const std::vector<CommentEdit> &edits, std::vector<qint64> *versions);

    // As applyScores and applyComments, but each edit under a savepoint of its own, in one
    // transaction: an edit the server refuses (a lock, a conflict, a permission) is taken back
    // and each[i] says why, while the others are applied (versions[i] 0 for a refused one).
    // Only a failure of the whole (a lost connection) is returned, and applies nothing.
    Result applyScoresEach(const std::vector<ScoreEdit> &edits, std::vector<qint64> *versions,
                           std::vector<Result> *each);
    Result applyCommentsEach(const std::vector<CommentEdit> &edits, std::vector<qint64> *versions,
                             std::vector<Result> *each);

    // Every score of a section this login may read, by item and student; none for a section
    // that is not theirs to read.
    Result readScores(qint64 section, std::vector<Score> *scores);

    // A cell's changes, oldest first, as far as this login may read them.
    Result cellHistory(qint64 item, qint64 student, std::vector<CellChange> *changes);

    // Makes a person's login in the given groups (teacher, 導師, 教務處, admin) with their
    // first password, and their row of the school's people; admin only.
    Result addPerson(const QString &login, const QString &displayName, const QStringList &groups,
                     const QString &password);

    // Starts delivering changed() for every change committed by anyone, this login included.
    bool watch();

signals:
    void changed(const school::Change &change);

private:
    QString m_name;
    Login m_login;
};

} // namespace school
