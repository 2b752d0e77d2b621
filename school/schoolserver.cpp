// SPDX-License-Identifier: MIT
#include "school/schoolserver.h"

#include "classbook/messages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace school {
namespace {

// Joins the two wordings as "chinese (english)". Both go into one two-argument arg() call, which
// substitutes in a single pass, so a %1 inside either wording survives for the caller's own arg().
// That later arg() then fills the %1 of both languages at once.
QString Both(const char *chinese, const char *english)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(chinese), QString::fromUtf8(english));
}

// The edit is the zero-based index of the refused cell in the caller's batch; -1 means the refusal
// concerns no single cell. Messages show the index plus one.
Result Refuse(Refusal refusal, QString message, int edit = -1)
{
    return {refusal, std::move(message), edit};
}

// What a refused TLS connection means for the teacher, before the client library's own words
// (said, in the language of the locale; OpenSSL's reason is never translated); empty when the
// refusal is not the certificate's or the encryption's.
QString TlsRefusal(const QString &said, const QString &host, const QString &roots)
{
    // The driver's text is matched by substring, since a failed connection is told apart here by
    // its words alone. This phrase is OpenSSL's and so needs no Chinese variant, unlike the two
    // checks below, whose phrases the client library translates.
    if (said.contains(QLatin1String("certificate verify failed")))
        return classbook::translate(
                   "school",
                   "the server's certificate is not signed by a certificate authority this "
                   "computer trusts (%1), or it has expired: ask the school's administrator "
                   "for the school's root certificate and put it in ~/.postgresql/root.crt. ")
            .arg(roots);
    if (said.contains(QLatin1String("does not match host name")) ||
        said.contains(QString::fromUtf8("與主機名稱")))
        return classbook::translate(
                   "school",
                   "the server's certificate is made out to another name than %1: check the "
                   "address, or another machine may be answering in the server's place. ")
            .arg(host);
    if (said.contains(QLatin1String("does not support SSL")) ||
        said.contains(QString::fromUtf8("不支援 SSL")))
        return classbook::translate(
            "school",
            "the server offers no encrypted connection (TLS), and the class book sends no "
            "password or score unencrypted: ask the school's administrator to turn TLS "
            "on. ");
    // Empty lets open() prepend the result unconditionally and still show just the library's own
    // message for failures such as a wrong password.
    return {};
}

// The refusal a failed statement stands for, by the server's SQLSTATE. No SQLSTATE at all
// means the client library failed the statement itself: the connection is gone.
Result FromError(const QSqlError &error, int edit)
{
    const QString state = error.nativeErrorCode();
    // With edit 4 the message begins with cell 5 in both languages; with -1 there is no prefix, as
    // for a failed prepare, BEGIN or COMMIT.
    const QString cell = edit >= 0 ? Both("第 %1 格：", "cell %1: ").arg(edit + 1) : QString();
    // Class 08 is PostgreSQL's connection exceptions and 57P covers a server shutting down or
    // ending the session. This must stay a distinct refusal: ApplyCells gives up the whole batch
    // on it, while other refusals may cost one cell.
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) ||
        state.startsWith(QLatin1String("57P")))
        return Refuse(Refusal::Connection,
                      cell + Both("與學校伺服器的連線中斷，重新連線後再送一次",
                                  "the connection to the school's server was lost; reconnect "
                                  "and send again"),
                      edit);
    // SL001 and SL002 are not codes of PostgreSQL itself, so they have to match what the school's
    // database raises. Changing one there without changing it here would turn a lock into the
    // general server refusal at the end.
    if (state == QLatin1String("SL002"))
        return Refuse(Refusal::ItemLocked,
                      cell + Both("這個項目已送繳鎖定，請洽教務處",
                                  "the item is handed in and locked; ask the office"),
                      edit);
    if (state == QLatin1String("SL001"))
        return Refuse(Refusal::TermLocked,
                      cell + Both("這個學期已送繳鎖定，請洽教務處",
                                  "the term is handed in and locked; ask the office"),
                      edit);
    // 42501 is insufficient privilege and 23503 a foreign key violation, meaning a key in the edit
    // refers to a row that does not exist. Both are reported to the teacher the same way.
    if (state == QLatin1String("42501") || state == QLatin1String("23503"))
        return Refuse(Refusal::NotPermitted,
                      cell + Both("這一格不是你可以修改的", "this cell is not yours to change"),
                      edit);
    if (state == QLatin1String("23505"))
        return Refuse(Refusal::Conflict,
                      cell + Both("別人剛填了這一格，請先看過再改",
                                  "someone has just filled this cell; look before changing it"),
                      edit);
    // The fallback for any other SQLSTATE carries the database's own text. addPerson relies on
    // codes it does not know arriving here as Refusal::Server.
    return Refuse(Refusal::Server,
                  cell + Both("伺服器拒絕：", "the server refused: ") + error.databaseText(), edit);
}

// An absent mark becomes a null QVariant that still has the type double, so isValid() is true and
// ApplyCell binds it as SQL NULL. A plain QVariant() would be invalid and would be skipped as if
// the table had no mark column, shifting every later placeholder by one.
QVariant Mark(const std::optional<double> &mark)
{
    return mark ? QVariant(*mark) : QVariant(QMetaType::fromType<double>());
}

// Rolls back unless committed.
class Transaction
{
public:
    // QSqlDatabase is a shared handle, so the copy kept here acts on the same connection as the
    // caller's queries. When BEGIN fails, m_open stays false and the destructor does nothing;
    // callers must check isOpen() before sending statements.
    explicit Transaction(QSqlDatabase db) : m_db(db), m_open(db.transaction()) {}
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool isOpen() const { return m_open; }
    bool commit()
    {
        // A failed commit leaves m_open true, so the destructor still rolls back and the
        // connection is not left inside a transaction.
        m_open = !m_db.commit();
        return !m_open;
    }

private:
    QSqlDatabase m_db;
    bool m_open;
};

} // namespace

// Builds the verifier string PostgreSQL stores for SCRAM-SHA-256, so that the server can be given
// a login without seeing its password. An empty salt asks for a random one; passing a fixed salt
// makes the result repeatable for the same password.
QString ScramVerifier(const QString &password, QByteArray salt)
{
    constexpr int kIterations = 4096;
    if (salt.isEmpty()) {
        salt.resize(16);
        QRandomGenerator::system()->generate(salt.begin(), salt.end());
    }
    // NFKC makes differently composed or full-width input of the same characters give the same
    // bytes: a full-width "Ａ" hashes like "A". The client library prepares the password in this
    // form at login, so without this step such passwords would not match.
    const QByteArray key = password.normalized(QString::NormalizationForm_KC).toUtf8();
    // Takes the key first, as the SCRAM formulas are written, while Qt's function takes the
    // message first; swapping them would give a well-formed verifier that no password matches.
    const auto hmac = [](const QByteArray &k, const QByteArray &message) {
        return QMessageAuthenticationCode::hash(message, k, QCryptographicHash::Sha256);
    };
    // PBKDF2-HMAC-SHA-256, one block: its length is the hash's.
    QByteArray u = hmac(key, salt + QByteArray("\0\0\0\1", 4));
    // The result starts as the first round's output, which is why the loop counts from 1: 4095
    // further rounds, each keyed by the password and fed the previous output, are XORed in to make
    // 4096.
    QByteArray salted = u;
    for (int i = 1; i < kIterations; ++i) {
        u = hmac(key, u);
        for (int b = 0; b < salted.size(); ++b)
            salted[b] = char(salted[b] ^ u[b]);
    }
    // The stored key is a hash of the client key, not the client key itself: the server can check
    // a login proof against it, but the verifier does not directly hold what a client needs to log
    // in.
    const QByteArray storedKey =
        QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    // The count and the salt must be the ones used above, since the server hands them to the
    // client at login to repeat the derivation. Base64 contains no '%', so the inserted values
    // cannot be mistaken for placeholders.
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

// Picks the certificate file in the order environment variable, home directory, system bundle. A
// file named by the variable is returned even when it does not exist, so that open() refuses with
// that path in the message instead of quietly trusting another file.
QString TrustedRootsFile()
{
    const QString named = qEnvironmentVariable("PGSSLROOTCERT");
    if (!named.isEmpty())
        return named;
    const QString own = QDir::homePath() + QStringLiteral("/.postgresql/root.crt");
    if (QFileInfo::exists(own))
        return own;
    return QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

Server::Server(QObject *parent) : QObject(parent)
{
    // Qt keeps connections in a process-wide registry by name, and adding one under a name in use
    // replaces it. The counter gives each Server its own name, such as school-server-0 and then
    // school-server-1.
    static std::atomic<int> next{0};
    m_name = QStringLiteral("school-server-%1").arg(next++);
}

Server::~Server()
{
    close();
}

void Server::close()
{
    if (QSqlDatabase::contains(m_name)) {
        // The handle is a temporary that is gone by the end of this statement, as removeDatabase
        // needs: a QSqlDatabase or query still held elsewhere would be left unusable. The false
        // keeps Qt from reopening a closed connection just to close it.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool Server::isOpen() const
{
    // The registry is asked first because close() removes the name, after which there is no
    // connection to query.
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Server::database() const
{
    // With the default argument Qt would try to open a closed connection here; false hands it out
    // as it is, so callers see isOpen() as false and can refuse. Keep the returned handle
    // short-lived, because close() removes the connection behind it.
    return QSqlDatabase::database(m_name, false);
}

Result Server::reconnect()
{
    // Passes a copy because open() assigns its argument to m_login, and the argument should not be
    // that same member.
    return open(Login(m_login));
}

// Replaces any earlier connection, then refuses in order: unusable certificate file, failed
// connection, no class book tables, and a schema version other than exactly kSchemaVersion. The
// login is stored before the attempt, so reconnect() can retry after a failure.
Result Server::open(const Login &login)
{
    close();
    m_login = login;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(login.host);
        db.setPort(login.port);
        db.setDatabaseName(login.database);
        db.setUserName(login.user);
        db.setPassword(login.password);
        // Off a Unix socket the server must prove who it is: TLS, never plain text, with its
        // certificate signed by a trusted authority and made out to the host's name.
        const bool tls = !login.host.startsWith(QLatin1Char('/'));
        const QString roots = TrustedRootsFile();
        if (tls) {
            // Checked before connecting so the teacher is told which path is missing, instead of
            // being shown the client library's own error.
            if (!QFileInfo(roots).isFile())
                return Refuse(
                    Refusal::Connection,
                    Both("無法連線到學校的伺服器：", "cannot connect to the school's server: ") +
                        classbook::translate(
                            "school", "there is no file of trusted certificate authorities at %1, "
                                      "so the server's certificate cannot be checked: install "
                                      "Debian's ca-certificates, or put the school's root "
                                      "certificate there")
                            .arg(roots));
            // The driver turns each ';' of its options into a blank, so a file named with one
            // could not be passed.
            if (roots.contains(QLatin1Char(';')))
                return Refuse(
                    Refusal::Connection,
                    Both("無法連線到學校的伺服器：", "cannot connect to the school's server: ") +
                        classbook::translate(
                            "school",
                            "the file of trusted certificate authorities, %1, has a ';' in its "
                            "name; move it to a name without one and set PGSSLROOTCERT to it")
                            .arg(roots));
            // The value sits in single quotes in the connection string, where backslash and quote
            // need a backslash before them. Backslashes are doubled first; the other way round,
            // those added for quotes would be doubled too. A path /a'b becomes /a\'b.
            QString quoted = roots;
            quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('\''), QLatin1String("\\'"));
            // verify-full checks both the signing authority and the host name; weaker modes leave
            // out one or both. The timeout is in seconds and keeps an unreachable host from
            // blocking the caller for the system's much longer limit.
            db.setConnectOptions(QStringLiteral("sslmode=verify-full;sslrootcert='%1';"
                                                "connect_timeout=10")
                                     .arg(quoted));
        }
        if (!db.open()) {
            // Read right after the failure, as lastError() describes the connection's latest
            // error. The advice from TlsRefusal comes first, followed by the library's words, so
            // the technical cause is not lost.
            const QString said = db.lastError().databaseText().trimmed();
            return Refuse(
                Refusal::Connection,
                Both("無法連線到學校的伺服器：", "cannot connect to the school's server: ") +
                    (tls ? TlsRefusal(said, login.host, roots) : QString()) + said);
        }
        // The aggregate returns one row even from an empty table, with coalesce turning its NULL
        // into 0. A database without the table fails in exec() and is refused with the message
        // below.
        QSqlQuery q(db);
        if (!q.exec(
                QStringLiteral("SELECT coalesce(max(version), 0) FROM school.schema_version")) ||
            !q.next())
            return Refuse(Refusal::SchemaOlder, Both("這個資料庫沒有學校成績簿的資料表",
                                                     "this database holds no school class book"));
        const int version = q.value(0).toInt();
        if (version > kSchemaVersion)
            return Refuse(Refusal::SchemaNewer,
                          Both("學校的資料庫是較新的版本（%1），請更新本程式",
                               "the school's database is a newer version (%1); update this program")
                              .arg(version));
        if (version < kSchemaVersion)
            return Refuse(Refusal::SchemaOlder, Both("學校的資料庫是較舊的版本（%1），請管理者更新",
                                                     "the school's database is an older version "
                                                     "(%1); ask its administrator to update it")
                                                    .arg(version));
    }
    return {};
}

namespace {

// One cell of either table: its two keys (item and student, or class and student), the
// version the client saw, the new text and, for a score, its mark.
struct CellEdit
{
    // Version 0 means the client saw no row for the cell, and ApplyCell then inserts instead of
    // updating.
    qint64 first, second, version;
    QString text;
    QVariant mark; // invalid for a comment
};

// The statements of a table's cells: update at a version, insert if absent, read back.
struct CellTable
{
    // The placeholders must keep the order ApplyCell binds: text, mark where the table has one,
    // first key, second key, and for the update the version. The probe takes just the two keys and
    // returns version, then text.
    const char *update, *insert, *probe;
};

// The version in the WHERE clause makes a stale update match no row, and ON CONFLICT DO NOTHING
// does the same for an insert whose cell already exists. Neither is an SQL error, so the
// transaction stays usable for the probe. RETURNING delivers the new version in the same round
// trip.
constexpr CellTable kScores = {
    "UPDATE school.score SET text = ?, mark = ? WHERE item_id = ? AND student_id = ? AND "
    "version = ? RETURNING version",
    "INSERT INTO school.score (text, mark, item_id, student_id) VALUES (?, ?, ?, ?) "
    "ON CONFLICT DO NOTHING RETURNING version",
    "SELECT version, text FROM school.score WHERE item_id = ? AND student_id = ?"};
constexpr CellTable kComments = {
    "UPDATE school.comment SET text = ? WHERE class_id = ? AND student_id = ? AND version = ? "
    "RETURNING version",
    "INSERT INTO school.comment (text, class_id, student_id) VALUES (?, ?, ?) "
    "ON CONFLICT DO NOTHING RETURNING version",
    "SELECT version, text FROM school.comment WHERE class_id = ? AND student_id = ?"};

// One edit in the open transaction; its new version goes on result. A refusal leaves the
// transaction to be rolled back (or taken back to a savepoint).
Result ApplyCell(QSqlQuery &update, QSqlQuery &insert, QSqlQuery &probe, const CellEdit &e, int at,
                 std::vector<qint64> *result)
{
    // A cell read at version 3 is updated on condition that it is still at 3; one with version 0
    // is inserted on condition that it is still absent.
    QSqlQuery &q = e.version > 0 ? update : insert;
    // text, [mark,] the two keys, [version]; an emptied cell's text is empty, never NULL (a null
    // QString binds as NULL, which the column refuses)
    int n = 0;
    q.bindValue(n++, e.text.isNull() ? QStringLiteral("") : e.text);
    // Tests validity, not nullness: a score without a mark must still fill its placeholder with
    // NULL, whereas a comment has no such placeholder.
    if (e.mark.isValid())
        q.bindValue(n++, e.mark);
    q.bindValue(n++, e.first);
    q.bindValue(n++, e.second);
    if (e.version > 0)
        q.bindValue(n++, e.version);
    if (!q.exec())
        return FromError(q.lastError(), at);
    // A returned row proves that the write took effect and carries the cell's new version.
    if (q.next()) {
        result->push_back(q.value(0).toLongLong());
        return {};
    }
    // No row changed: the cell moved on since the client's version (or was made since the
    // client saw it empty), or it is not this login's to see at all. A cell that already holds
    // the text is the same batch sent again.
    probe.bindValue(0, e.first);
    probe.bindValue(1, e.second);
    if (!probe.exec())
        return FromError(probe.lastError(), at);
    // Example: the client sent "85" at version 3, the commit succeeded but its answer was lost.
    // Sent again, the update finds version 4, the probe reads 4 and "85", and 4 is handed back as
    // if just written.
    if (probe.next() && probe.value(0).toLongLong() > e.version &&
        probe.value(1).toString() == e.text) {
        result->push_back(probe.value(0).toLongLong());
        return {};
    }
    // After a next() that found nothing the query stands on no record, so isValid() tells a cell
    // with other content, which is a conflict, from one this login cannot see, which is refused
    // below.
    if (probe.isValid())
        return Refuse(
            Refusal::Conflict,
            Both("第 %1 格：別人在你之後改過這一格（第 %2 版，你看到的是第 %3 版）",
                 "cell %1: changed by someone else since you read it (version %2, you saw "
                 "%3)")
                .arg(at + 1)
                .arg(probe.value(0).toLongLong())
                .arg(e.version),
            at);
    return Refuse(
        Refusal::NotPermitted,
        Both("第 %1 格：這一格不是你可以修改的", "cell %1: this cell is not yours to change")
            .arg(at + 1),
        at);
}

// With each, every edit runs under a savepoint of its own: one the server refuses is taken
// back to it (and each[i] says why) while the others go on, in the same transaction; only a
// lost connection then refuses the whole. Without it, any refusal refuses the whole.
Result ApplyCells(QSqlDatabase db, const CellTable &table, const std::vector<CellEdit> &edits,
                  std::vector<qint64> *versions, std::vector<Result> *each = nullptr)
{
    if (!db.isOpen())
        return Refuse(Refusal::Connection,
                      Both("沒有連線到學校的伺服器", "not connected to the school's server"));
    // PostgreSQL's text holds no NUL, and the driver would cut the text there unseen.
    const auto nul = [](size_t i) {
        return Refuse(Refusal::Invalid,
                      Both("第 %1 格：文字含有空字元（NUL），請刪掉再存",
                           "cell %1: the text holds a NUL character; remove it and save again")
                          .arg(i + 1),
                      int(i));
    };
    // All texts are checked before the transaction starts, so one bad cell stops the batch without
    // a statement being sent. In the other mode the check is made per cell inside the loop.
    if (!each)
        for (size_t i = 0; i < edits.size(); ++i)
            if (edits[i].text.contains(QChar(0)))
                return nul(i);
    std::vector<qint64> result;
    result.reserve(edits.size());
    // Entries start as successes, and the loop overwrites those of refused cells.
    std::vector<Result> outcome(edits.size());
    {
        QSqlQuery update(db), insert(db), probe(db);
        // The statements are prepared once and rebound for each edit. This happens before the
        // transaction opens, so a failure here leaves nothing to roll back.
        for (QSqlQuery *q : {&update, &insert, &probe})
            if (!q->prepare(QString::fromUtf8(q == &update   ? table.update
                                              : q == &insert ? table.insert
                                                             : table.probe)))
                return FromError(q->lastError(), -1);
        // Declared after the queries and therefore destroyed before them; any return below rolls
        // the batch back unless commit() has succeeded.
        Transaction transaction(db);
        if (!transaction.isOpen())
            return FromError(db.lastError(), -1);
        QSqlQuery savepoint(db);
        for (size_t i = 0; i < edits.size(); ++i) {
            const CellEdit &e = edits[i];
            const int at = int(i);
            if (each) {
                if (e.text.contains(QChar(0))) {
                    outcome[i] = nul(i);
                    // A 0 holds the refused cell's place, keeping versions[i] and each[i] matched
                    // to edits[i]. No savepoint is open yet, so moving on leaves nothing behind on
                    // the server.
                    result.push_back(0);
                    continue;
                }
                // PostgreSQL rejects further statements in a transaction after an error until it
                // returns to a savepoint, so one is set before every cell that is to be refused on
                // its own.
                if (!savepoint.exec(QStringLiteral("SAVEPOINT cell")))
                    return FromError(savepoint.lastError(), -1);
            }
            const Result refused = ApplyCell(update, insert, probe, e, at, &result);
            // Despite the name, a Result is true when nothing was refused. ApplyCell has then
            // already appended the version, and the savepoint is released so that they do not pile
            // up over a long batch.
            if (refused) {
                if (each && !savepoint.exec(QStringLiteral("RELEASE SAVEPOINT cell")))
                    return FromError(savepoint.lastError(), -1);
                continue;
            }
            // A lost connection cannot go back to a savepoint, and the server discards the open
            // transaction, so earlier cells of the batch are lost too and the whole batch is
            // refused.
            if (!each || refused.refusal == Refusal::Connection)
                return refused;
            // Taken back to before this cell; the transaction goes on with the next.
            if (!savepoint.exec(QStringLiteral("ROLLBACK TO SAVEPOINT cell")))
                return FromError(savepoint.lastError(), -1);
            outcome[i] = refused;
            result.push_back(0);
        }
        // By now every edit has either succeeded or been undone to its savepoint. A refusal here
        // means the batch as a whole is reported as failed, whatever the single outcomes were.
        if (!transaction.commit())
            return FromError(db.lastError(), -1);
    }
    // The outputs are set after the commit, so a refused batch leaves the caller's vectors as they
    // were. Either pointer may be null.
    if (versions)
        *versions = std::move(result);
    if (each)
        *each = std::move(outcome);
    return {};
}

} // namespace

// All or nothing: a refusal names the index of the offending edit, and none of the batch is
// stored. On success versions[i] is the new version of edits[i], to be sent with that cell's next
// edit.
Result Server::applyScores(const std::vector<ScoreEdit> &edits, std::vector<qint64> *versions)
{
    std::vector<CellEdit> cells;
    cells.reserve(edits.size());
    for (const ScoreEdit &e : edits)
        cells.push_back({e.item, e.student, e.version, e.text, Mark(e.mark)});
    return ApplyCells(database(), kScores, cells, versions);
}

Result Server::applyComments(const std::vector<CommentEdit> &edits, std::vector<qint64> *versions)
{
    std::vector<CellEdit> cells;
    cells.reserve(edits.size());
    // The invalid QVariant tells ApplyCell that this table has no mark to bind.
    for (const CommentEdit &e : edits)
        cells.push_back({e.classId, e.student, e.version, e.text, QVariant()});
    return ApplyCells(database(), kComments, cells, versions);
}

// Here success means the transaction was committed, not that every cell was stored: the caller
// must look at each[i], and a refused cell has version 0 in versions.
Result Server::applyScoresEach(const std::vector<ScoreEdit> &edits, std::vector<qint64> *versions,
                               std::vector<Result> *each)
{
    std::vector<CellEdit> cells;
    cells.reserve(edits.size());
    for (const ScoreEdit &e : edits)
        cells.push_back({e.item, e.student, e.version, e.text, Mark(e.mark)});
    return ApplyCells(database(), kScores, cells, versions, each);
}

Result Server::applyCommentsEach(const std::vector<CommentEdit> &edits,
                                 std::vector<qint64> *versions, std::vector<Result> *each)
{
    std::vector<CellEdit> cells;
    cells.reserve(edits.size());
    for (const CommentEdit &e : edits)
        cells.push_back({e.classId, e.student, e.version, e.text, QVariant()});
    return ApplyCells(database(), kComments, cells, versions, each);
}

Result Server::readScores(qint64 section, std::vector<Score> *scores)
{
    QSqlQuery q(database());
    // Has to be set before exec(); the rows are read once in order, so Qt need not cache them for
    // moving back.
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT s.item_id, s.student_id, s.version, s.text, s.mark FROM school.score s JOIN "
            "school.item i ON i.id = s.item_id JOIN school.scheme sc ON sc.id = i.scheme_id "
            "WHERE sc.section_id = ? ORDER BY s.item_id, s.student_id")))
        return FromError(q.lastError(), -1);
    q.bindValue(0, section);
    if (!q.exec())
        return FromError(q.lastError(), -1);
    std::vector<Score> result;
    while (q.next())
        result.push_back(
            {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
             q.value(3).toString(),
             q.value(4).isNull() ? std::nullopt : std::optional<double>(q.value(4).toDouble())});
    if (scores)
        *scores = std::move(result);
    return {};
}

Result Server::cellHistory(qint64 item, qint64 student, std::vector<CellChange> *changes)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // The keys are taken from the new row, or from the old one when there is no new row, so a
    // deletion is found as well. The ->> operator yields text, hence the ids are cast to text for
    // comparison. A missing side shows as empty text.
    if (!q.prepare(QStringLiteral(
            "SELECT who, at, coalesce(old->>'text', ''), coalesce(new->>'text', '') FROM "
            "school.history WHERE tab = 'score' AND coalesce(new, old)->>'item_id' = ?::text "
            "AND coalesce(new, old)->>'student_id' = ?::text ORDER BY id")))
        return FromError(q.lastError(), -1);
    q.bindValue(0, item);
    q.bindValue(1, student);
    if (!q.exec())
        return FromError(q.lastError(), -1);
    std::vector<CellChange> result;
    while (q.next())
        result.push_back({q.value(0).toString(), q.value(1).toDateTime(), q.value(2).toString(),
                          q.value(3).toString()});
    if (changes)
        *changes = std::move(result);
    return {};
}

Result Server::addPerson(const QString &login, const QString &displayName,
                         const QStringList &groups, const QString &password)
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        return Refuse(Refusal::Connection,
                      Both("沒有連線到學校的伺服器", "not connected to the school's server"));
    QSqlQuery q(db);
    // The groups go as one array literal of quoted elements; each is also checked there.
    QStringList quoted;
    // Each name is copied because replace() alters it in place. Backslashes are escaped before
    // quotes so that the added ones are not doubled; a"b becomes "a\"b", and a comma or brace
    // inside the quotes stays part of the name.
    for (QString g : groups)
        quoted << QLatin1Char('"') +
                      g.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                          .replace(QLatin1Char('"'), QLatin1String("\\\"")) +
                      QLatin1Char('"');
    if (!q.prepare(QStringLiteral("SELECT school.add_person(?, ?, ?::text[], ?)")))
        return FromError(q.lastError(), -1);
    q.bindValue(0, login);
    q.bindValue(1, displayName);
    // Two groups a and b give {"a","b"}, and no groups give {}, which is a valid empty array.
    q.bindValue(2, QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}'));
    // The password itself does not go into the statement; the server receives the verifier made
    // here with a fresh random salt.
    q.bindValue(3, ScramVerifier(password));
    if (!q.exec()) {
        const Result refused = FromError(q.lastError(), -1);
        // Codes FromError recognises keep their meaning, such as a lost connection or a missing
        // privilege. The rest are taken as the function's own objections to the input.
        if (refused.refusal != Refusal::Server)
            return refused;
        // The function's own refusals say what was wrong in both languages.
        return Refuse(Refusal::Invalid, q.lastError().databaseText());
    }
    return {};
}

// The subscription belongs to the current connection's driver, which open() and reconnect()
// replace, so call this once after each successful open. Returns false when not connected or when
// the server refuses the subscription.
bool Server::watch()
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        return false;
    QSqlDriver *driver = db.driver();
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString &name, QSqlDriver::NotificationSource, const QVariant &payload) {
                // The driver emits one signal for whatever channels it is subscribed to, so others
                // are filtered out. The source argument is ignored: changes notified by this same
                // connection are passed on as well.
                if (name != QLatin1String("school_changes"))
                    return;
                const QJsonObject o = QJsonDocument::fromJson(payload.toString().toUtf8()).object();
                // Fields absent from the payload come out as 0 or an empty string, as does
                // everything when the payload is not a JSON object, so receivers of changed() must
                // cope with such values.
                Change change;
                change.table = o.value(QLatin1String("table")).toString();
                change.section = o.value(QLatin1String("section")).toInteger();
                change.classId = o.value(QLatin1String("class")).toInteger();
                change.item = o.value(QLatin1String("item")).toInteger();
                change.student = o.value(QLatin1String("student")).toInteger();
                emit changed(change);
            });
    return driver->subscribeToNotification(QStringLiteral("school_changes"));
}

} // namespace school
