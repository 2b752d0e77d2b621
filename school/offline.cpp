// SPDX-License-Identifier: MIT
#include "school/offline.h"

#include "classbook/classfile.h"
#include "classbook/messages.h"
#include "classbook/scheme/marks.h"
#include "classbook/scheme/scheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <set>

namespace school {

namespace {

// Copies one section of the school's PostgreSQL database into a local class file and later brings
// the two back together. TakeHome reads the section and stores beside its marks a JSON record of
// each cell's server version and text. PlanUpload compares that record, the file and the server's
// present state cell by cell without writing anything. Upload then needs that plan with one
// decision per cell: it sends the chosen cells in one transaction, and afterwards writes the
// server's texts and a fresh record into the file. ParseRecord must succeed before either of the
// last two does anything.
constexpr int kRecordVersion = 1;
// A copy's one subject: the id ClassFile::Create gives the first.
constexpr classbook::SubjectId CopySubject = 1;

// The -1 fills the third field of Result for refusals made here; the message is moved in, so
// callers can build it in place.
Result Refuse(Refusal refusal, QString message)
{
    return {refusal, std::move(message), -1};
}

Result NotConnected()
{
    return Refuse(Refusal::Connection,
                  classbook::translate("school", "not connected to the school's server"));
}

// A failed statement's refusal, by the server's SQLSTATE; none at all means the connection
// failed it.
Result FromError(const QSqlError &error, const QString &where = {})
{
    // For PostgreSQL the native error code is the five-character SQLSTATE. Class 08 is a
    // connection exception and 57P covers server shutdowns and the like, so both count as a lost
    // connection, as does an empty code.
    const QString state = error.nativeErrorCode();
    const QString prefix = where.isEmpty() ? QString() : where + QStringLiteral(": ");
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) ||
        state.startsWith(QLatin1String("57P")))
        return Refuse(Refusal::Connection,
                      prefix + classbook::translate(
                                   "school",
                                   "the connection to the school's server was lost; nothing was "
                                   "sent, upload again"));
    // SL002 and SL001 are not standard codes but the database's own, told apart here so that a
    // locked item and a locked term get different advice.
    if (state == QLatin1String("SL002"))
        return Refuse(Refusal::ItemLocked,
                      prefix + classbook::translate(
                                   "school",
                                   "the item was handed in and locked meanwhile; nothing was sent, "
                                   "upload again to send the rest"));
    if (state == QLatin1String("SL001"))
        return Refuse(Refusal::TermLocked,
                      prefix + classbook::translate(
                                   "school", "the term is handed in and locked; ask the office"));
    // 42501 is insufficient privilege and 23503 a foreign key violation; both are reported as not
    // permitted. A code not matched by now falls through to the server's own text.
    if (state == QLatin1String("42501") || state == QLatin1String("23503"))
        return Refuse(Refusal::NotPermitted,
                      prefix + classbook::translate("school", "this is not yours to change"));
    return Refuse(Refusal::Server, prefix + classbook::translate("school", "the server refused: ") +
                                       error.databaseText());
}

// Prepares and runs one statement with its values bound by position: the first value goes to the
// first ?, and so on, so the list must follow the order of the placeholders. On false the reason
// is in q.lastError().
bool Exec(QSqlQuery &q, const char *sql, std::initializer_list<QVariant> values)
{
    if (!q.prepare(QString::fromUtf8(sql)))
        return false;
    int n = 0;
    for (const QVariant &v : values)
        q.bindValue(n++, v);
    return q.exec();
}

// A read of several statements that sees one state of the database.
class Snapshot
{
public:
    // REPEATABLE READ makes the later statements on this connection read the same snapshot, so
    // scores, items and comments fit together even while others save. Check isOpen() before
    // reading, since a failed BEGIN leaves no transaction.
    explicit Snapshot(QSqlDatabase db) : m_db(db)
    {
        QSqlQuery q(db);
        m_open = q.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        if (!m_open)
            m_error = q.lastError();
    }
    ~Snapshot()
    {
        // The transaction is read only, so rolling back loses nothing; it also ends the snapshot
        // on each early return of the caller. Without an open transaction there is nothing to end.
        if (m_open)
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    }
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;
    bool isOpen() const { return m_open; }
    QSqlError error() const { return m_error; }

private:
    // Qt's database handle is a shared reference, so this copy means the same connection and the
    // ROLLBACK reaches the transaction begun above.
    QSqlDatabase m_db;
    bool m_open = false;
    QSqlError m_error;
};

// A score's number as the server keeps it beside the text: the score, or a make-up's score.
QVariant MarkOf(const QString &text)
{
    const classbook::scheme::Mark mark = classbook::scheme::ParseMark(text);
    // Text that is neither a score nor a make-up gives a null of type double, which is bound as
    // SQL NULL; the text itself is still sent beside it.
    if (mark.kind != classbook::scheme::MarkKind::Score &&
        mark.kind != classbook::scheme::MarkKind::MakeUp)
        return QVariant(QMetaType::fromType<double>());
    return classbook::scheme::ShortDecimal(mark.score, 4).toDouble();
}

// Forms the file's id for a server item, 42 becoming "s42". ServerItem is its inverse, and the two
// must change together because the ids are stored in files already taken.
QString ItemId(qint64 serverItem)
{
    return QStringLiteral("s%1").arg(serverItem);
}

// Reads "s42" back as 42. Ids without the prefix, without a number after it, or with a number
// below 1 give 0, which callers look up as an item the section does not have.
qint64 ServerItem(const QString &fileItem)
{
    if (!fileItem.startsWith(QLatin1Char('s')))
        return 0;
    bool ok = false;
    const qint64 id = fileItem.mid(1).toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

// A cell as the record holds it.
struct Held
{
    // Version 0 stands for no row on the server. A default Held therefore describes a cell nobody
    // has filled, and Upload inserts instead of updating when it sees 0.
    qint64 version = 0;
    QString text;
};

using CellKey = std::pair<qint64, qint64>; // (server item, server student); item 0: comment

// The copy's record, parsed.
struct Record
{
    CopyOrigin origin;
    qint64 classId = 0;
    std::map<qint64, qint64> students; // file student -> server student
    // The common ancestor of the comparison: what the server held when the file last agreed with
    // it, not what the file holds now.
    std::map<CellKey, Held> cells;
};

QString RecordJson(const Record &r)
{
    QJsonObject server{{QStringLiteral("host"), r.origin.login.host},
                       {QStringLiteral("port"), r.origin.login.port},
                       {QStringLiteral("database"), r.origin.login.database},
                       {QStringLiteral("user"), r.origin.login.user}};
    // JSON object keys must be strings, so the file's student id is written as text and
    // ParseRecord turns it back into a number.
    QJsonObject students;
    for (const auto &[file, server] : r.students)
        students.insert(QString::number(file), server);
    // Each cell is a four-element array of item, student, version and text: score "85" of student
    // 7 on item 42 at version 3 becomes [42,7,3,"85"], and a comment has 0 as its item.
    // ParseRecord reads them by position.
    QJsonArray cells;
    for (const auto &[key, held] : r.cells)
        cells.append(QJsonArray{key.first, key.second, held.version, held.text});
    const QJsonObject o{{QStringLiteral("record"), kRecordVersion},
                        {QStringLiteral("server"), server},
                        {QStringLiteral("section"), r.origin.section},
                        {QStringLiteral("class"), r.classId},
                        {QStringLiteral("takenAt"), r.origin.takenAt.toString(Qt::ISODateWithMs)},
                        {QStringLiteral("students"), students},
                        {QStringLiteral("cells"), cells}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Fills r from the file's stored JSON and returns false with a message when the record is absent
// or does not hold together. r may be half filled by then, so callers use it only after true.
bool ParseRecord(const classbook::ClassFile &file, Record *r, QString *error)
{
    if (file.schoolCopy().isEmpty()) {
        *error = classbook::translate("school",
                                      "%1 was not taken from a school's server (tallyfen take)")
                     .arg(file.path());
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.schoolCopy().toUtf8(), &parse);
    const QJsonObject o = doc.object();
    const auto damaged = [&] {
        *error =
            classbook::translate(
                "school", "%1: its record of the school copy is damaged; take the section again")
                .arg(file.path());
        return false;
    };
    // A record with another version number is turned away like a damaged one. Raising
    // kRecordVersion therefore makes files taken earlier unusable for upload until the section is
    // taken again.
    if (parse.error != QJsonParseError::NoError || !doc.isObject() ||
        o.value(QStringLiteral("record")).toInt() != kRecordVersion)
        return damaged();
    const QJsonObject server = o.value(QStringLiteral("server")).toObject();
    r->origin.login.host = server.value(QStringLiteral("host")).toString();
    r->origin.login.port = server.value(QStringLiteral("port")).toInt(5432);
    r->origin.login.database = server.value(QStringLiteral("database")).toString();
    r->origin.login.user = server.value(QStringLiteral("user")).toString();
    // toInteger() gives 0 for a missing or non-numeric value, which the check for positive ids
    // below then rejects.
    r->origin.section = o.value(QStringLiteral("section")).toInteger();
    r->classId = o.value(QStringLiteral("class")).toInteger();
    r->origin.takenAt =
        QDateTime::fromString(o.value(QStringLiteral("takenAt")).toString(), Qt::ISODateWithMs);
    // A copy is a scheme class of one subject, its items those of the section's scheme.
    if (r->origin.login.user.isEmpty() || r->origin.section <= 0 || r->classId <= 0 ||
        file.subjects().size() != 1)
        return damaged();
    const QJsonObject students = o.value(QStringLiteral("students")).toObject();
    for (auto it = students.begin(); it != students.end(); ++it) {
        bool ok = false;
        const qint64 fileId = it.key().toLongLong(&ok);
        if (!ok || it.value().toInteger() <= 0)
            return damaged();
        r->students[fileId] = it.value().toInteger();
    }
    for (const QJsonValue &v : o.value(QStringLiteral("cells")).toArray()) {
        const QJsonArray a = v.toArray();
        // The size is checked before a[3] is read, and the text must really be a string:
        // toString() would turn another type into an empty text that looks like a cleared cell.
        if (a.size() != 4 || !a[3].isString())
            return damaged();
        r->cells[{a[0].toInteger(), a[1].toInteger()}] = {a[2].toInteger(), a[3].toString()};
    }
    return true;
}

QString CellName(int seat, const QString &student, const QString &item)
{
    // The seat is filled in first, then student and item in a single pass, so a name that itself
    // contains something like %3 is left as it is. Seat 4, Ann and Quiz 1 give "seat 4 Ann, Quiz
    // 1".
    return classbook::translate("school", "seat %1 %2, %3").arg(seat).arg(student, item);
}

QString CommentName()
{
    return classbook::translate("school", "comment");
}

} // namespace

// Lists the sections that school.taught_sections() yields, latest year and half first. The
// caller's list is cleared only once the query has succeeded, so a refusal leaves it as it was,
// while no sections at all gives an empty list and success.
Result ListSections(Server &server, std::vector<SectionInfo> *sections)
{
    if (!server.isOpen())
        return NotConnected();
    QSqlQuery q(server.database());
    if (!Exec(q,
              "SELECT se.id, t.year, t.half, c.name, su.name FROM school.section se "
              "JOIN school.class c ON c.id = se.class_id JOIN school.term t ON t.id = c.term_id "
              "JOIN school.subject su ON su.id = se.subject_id "
              "WHERE se.id IN (SELECT school.taught_sections()) "
              "ORDER BY t.year DESC, t.half DESC, c.name, su.name",
              {}))
        return FromError(q.lastError());
    sections->clear();
    while (q.next())
        sections->push_back({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString(),
                             q.value(3).toString(), q.value(4).toString()});
    return {};
}

// Works in two stages: everything is read from the server in one snapshot and the scheme compiled,
// then the file is built under a hidden name and renamed to path. The target name appears only
// when marks and record are both in place, so a refusal leaves no half-made class file there.
Result TakeHome(Server &server, qint64 section, const QString &path)
{
    namespace cs = classbook::scheme;
    if (!server.isOpen())
        return NotConnected();
    // exists() follows links and is false for a link whose target is missing, so links are tested
    // separately.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return Refuse(
            Refusal::Invalid,
            classbook::translate("school", "%1 already exists; give a new file").arg(path));
    QSqlDatabase db = server.database();
    Record record;
    // Host, port, database and user are filled by position and the last field is left empty;
    // RecordJson writes just those four.
    record.origin.login = {db.hostName(), db.port(), db.databaseName(), db.userName(), {}};
    record.origin.section = section;
    record.origin.takenAt = QDateTime::currentDateTimeUtc();
    classbook::ClassInfo info;
    info.sheet = classbook::SheetKind::Scheme;
    cs::Scheme scheme;
    std::vector<classbook::Student> students;
    // Entry i belongs to students[i]. The file gives students ids of its own, so the server's are
    // kept here until the two can be paired.
    std::vector<qint64> studentIds; // the server's, beside students
    {
        // The block ends the read transaction before the file is built, so the slower disk work
        // does not hold a snapshot open on the server.
        Snapshot snapshot(db);
        if (!snapshot.isOpen())
            return FromError(snapshot.error());
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!Exec(q,
                  "SELECT se.class_id, c.name, t.year, t.half, su.name, sc.name FROM "
                  "school.section se JOIN school.class c ON c.id = se.class_id JOIN school.term t "
                  "ON t.id = c.term_id JOIN school.subject su ON su.id = se.subject_id JOIN "
                  "school.scheme sc ON sc.section_id = se.id WHERE se.id = ? AND se.id IN "
                  "(SELECT school.taught_sections())",
                  {section}))
            return FromError(q.lastError());
        // The inner join to school.scheme drops a section without a scheme, and the last condition
        // one not taught, so no row means either of them; the message names both.
        if (!q.next())
            return Refuse(Refusal::NotPermitted,
                          classbook::translate(
                              "school",
                              "section %1 is not one you teach, or has no grading scheme yet "
                              "(tallyfen take SERVER lists yours)")
                              .arg(section));
        record.classId = q.value(0).toLongLong();
        info.name = q.value(1).toString() + QLatin1Char(' ') + q.value(4).toString();
        info.schoolYear = q.value(2).toString();
        info.term = q.value(3).toString();
        scheme.name =
            q.value(5).toString().isEmpty() ? q.value(4).toString() : q.value(5).toString();
        scheme.root.category = true;
        scheme.root.id = QStringLiteral("root");
        scheme.root.name = q.value(4).toString();

        if (!Exec(q,
                  "SELECT i.id, i.name, i.weight::text FROM school.item i JOIN school.scheme sc "
                  "ON sc.id = i.scheme_id WHERE sc.section_id = ? ORDER BY i.position, i.id",
                  {section}))
            return FromError(q.lastError());
        bool weighted = false;
        while (q.next()) {
            cs::Node item;
            item.id = ItemId(q.value(0).toLongLong());
            item.name = q.value(1).toString();
            item.weight = q.value(2).toString();
            // One positive weight is enough to keep them all: 30, 0 and 70 stay as they are, while
            // 0, 0 and 0, or nulls, are cleared below.
            weighted = weighted || q.value(2).toDouble() > 0;
            scheme.root.children.push_back(item);
        }
        if (scheme.root.children.empty())
            return Refuse(
                Refusal::Invalid,
                classbook::translate("school",
                                     "section %1 has no items yet; add them before taking it home")
                    .arg(section));
        if (!weighted) // no weights given: the items count alike
            for (cs::Node &item : scheme.root.children)
                item.weight.clear();

        if (!Exec(q,
                  "SELECT st.id, st.number, st.name, e.seat FROM school.enrolment e JOIN "
                  "school.student st ON st.id = e.student_id WHERE e.class_id = ? ORDER BY e.seat",
                  {record.classId}))
            return FromError(q.lastError());
        // Maps the server's student id to a position in students. Positions stay valid while the
        // vector grows, which pointers would not.
        std::map<qint64, size_t> index;
        while (q.next()) {
            classbook::Student s;
            s.number = q.value(1).toString();
            s.name = q.value(2).toString();
            s.seat = q.value(3).toInt();
            index[q.value(0).toLongLong()] = students.size();
            studentIds.push_back(q.value(0).toLongLong());
            students.push_back(std::move(s));
        }
        std::vector<Score> scores;
        if (const Result read = server.readScores(section, &scores); !read)
            return read;
        for (const Score &score : scores) {
            const auto at = index.find(score.student);
            if (at == index.end())
                continue; // a student no longer enrolled
            // An empty text puts no mark in the file but is still recorded with its version.
            // Without that record, a cell cleared on the server at version 5 would later look
            // changed there, 5 against 0.
            if (!score.text.isEmpty())
                students[at->second].marks[CopySubject][ItemId(score.item)] = score.text;
            record.cells[{score.item, score.student}] = {score.version, score.text};
        }
        // Comments belong to a student within the class, not to the section, so they are fetched
        // by class id and recorded under item 0.
        if (!Exec(q, "SELECT student_id, version, text FROM school.comment WHERE class_id = ?",
                  {record.classId}))
            return FromError(q.lastError());
        while (q.next()) {
            const auto at = index.find(q.value(0).toLongLong());
            if (at == index.end())
                continue;
            students[at->second].comment = q.value(2).toString();
            record.cells[{0, q.value(0).toLongLong()}] = {q.value(1).toLongLong(),
                                                          q.value(2).toString()};
        }
    }
    QString error;
    // A scheme that does not compile is refused here, before anything is written to disk.
    if (!cs::Compile(scheme, &error))
        return Refuse(Refusal::Invalid, error);

    // The file is made whole under a hidden name beside the target, then renamed into place.
    const QFileInfo target(path);
    // Lying in the target's own directory, the file can be renamed without crossing file systems.
    // The process id keeps two takes of the same target apart: class.db taken by process 4711 is
    // built as .class.db.take-4711.
    const QString made =
        target.absoluteDir().filePath(QStringLiteral(".%1.take-%2")
                                          .arg(target.fileName())
                                          .arg(QCoreApplication::applicationPid()));
    // SQLite may leave a write-ahead log, its shared memory file or a rollback journal beside the
    // database; they go with it.
    const auto removeMade = [&] {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(made + QLatin1String(suffix));
    };
    removeMade();
    // A take killed midway left its hidden file; the next one beside it removes it.
    const QString stalePrefix = QStringLiteral(".%1.take-").arg(target.fileName());
    for (const QString &name : target.absoluteDir().entryList(
             {stalePrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        bool ok = false;
        // Takes the number up to the next dash, so the side file ending in take-4711-wal gives
        // 4711 just as the database does.
        const qint64 pid =
            name.mid(stalePrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // Signal 0 delivers nothing and just tests whether the process exists. ESRCH alone means
        // it is gone; a live process of another user fails with EPERM and keeps its file. Ids
        // below 1 are excluded because kill() would address process groups with them.
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(target.absoluteDir().filePath(name));
    }
    {
        auto file = classbook::ClassFile::Create(made, info, {}, &error, &scheme);
        if (!file)
            return Refuse(Refusal::Invalid, error);
        // Two batches are needed: the record maps the file's student ids to the server's, and
        // those ids are read back only after the first batch has inserted the students.
        classbook::Batch batch;
        batch.inserts = students;
        if (!file->apply(batch, nullptr, &error)) {
            // The file is closed before its parts are deleted, so SQLite no longer has them open.
            file.reset();
            removeMade();
            return Refuse(Refusal::Invalid, error);
        }
        // Pairs the inserted students with the server's by student number rather than by position,
        // so the order in which the file returns them does not matter. This relies on numbers
        // being distinct within the class.
        std::map<QString, qint64> byNumber;
        for (size_t i = 0; i < students.size(); ++i)
            byNumber[students[i].number] = studentIds[i];
        for (const classbook::Student &s : file->students())
            record.students[s.id] = byNumber.at(s.number);
        classbook::Batch copy;
        copy.schoolCopy = RecordJson(record);
        if (!file->apply(copy, nullptr, &error)) {
            file.reset();
            removeMade();
            return Refuse(Refusal::Invalid, error);
        }
    }
    // The file has been closed by the end of the block above. A log still present may hold changes
    // not yet in the database, and renaming the main file alone would leave them behind.
    if (QFile::exists(made + QStringLiteral("-wal"))) {
        removeMade();
        return Refuse(Refusal::Invalid,
                      classbook::translate("school", "SQLite left its log beside the new file"));
    }
    QFile moved(made);
    // QFile::rename() does not replace an existing file, so a target that appeared since the check
    // at the top is kept and reported as existing.
    if (!moved.rename(path)) {
        removeMade();
        return Refuse(
            Refusal::Invalid,
            QFileInfo::exists(path)
                ? classbook::translate("school", "%1 already exists; give a new file").arg(path)
                : classbook::translate("school", "cannot write %1: ").arg(path) +
                      moved.errorString());
    }
    return {};
}

// Gives the login, section and time the file was taken from, needing no connection. origin is left
// untouched when the record cannot be read.
bool OriginOf(const classbook::ClassFile &file, CopyOrigin *origin, QString *error)
{
    Record record;
    if (!ParseRecord(file, &record, error))
        return false;
    *origin = record.origin;
    return true;
}

// Makes a three-way comparison of each cell: the text recorded at the last agreement, the file's
// text and the server's present row. Cells where neither side moved are left out; the others get a
// state that Upload acts on. The server is only read here, in one snapshot.
Result PlanUpload(Server &server, const classbook::ClassFile &file, UploadPlan *plan)
{
    using State = UploadCell::State;
    QString error;
    Record record;
    if (!ParseRecord(file, &record, &error))
        return Refuse(Refusal::Invalid, error);
    if (!server.isOpen())
        return NotConnected();
    QSqlDatabase db = server.database();
    Snapshot snapshot(db);
    if (!snapshot.isOpen())
        return FromError(snapshot.error());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!Exec(q,
              "SELECT t.locked FROM school.section se JOIN school.class c ON c.id = se.class_id "
              "JOIN school.term t ON t.id = c.term_id WHERE se.id = ?",
              {record.origin.section}))
        return FromError(q.lastError());
    if (!q.next())
        return Refuse(
            Refusal::NotPermitted,
            classbook::translate("school",
                                 "the section this file was taken from is gone from the server"));
    const bool termLocked = q.value(0).toBool();
    std::map<qint64, std::pair<QString, bool>> items; // server item -> name, locked
    if (!Exec(q,
              "SELECT i.id, i.name, i.locked FROM school.item i JOIN school.scheme sc ON sc.id = "
              "i.scheme_id WHERE sc.section_id = ?",
              {record.origin.section}))
        return FromError(q.lastError());
    while (q.next())
        items[q.value(0).toLongLong()] = {q.value(1).toString(), q.value(2).toBool()};
    // Whether the user leads the class decides below if a changed comment may be sent; scores do
    // not depend on it.
    if (!Exec(q, "SELECT ? IN (SELECT school.led_classes())", {record.classId}) || !q.next())
        return FromError(q.lastError());
    const bool leads = q.value(0).toBool();
    std::vector<Score> scores;
    if (const Result read = server.readScores(record.origin.section, &scores); !read)
        return read;
    std::map<CellKey, Held> now;
    for (const Score &s : scores)
        now[{s.item, s.student}] = {s.version, s.text};
    if (!Exec(q, "SELECT student_id, version, text FROM school.comment WHERE class_id = ?",
              {record.classId}))
        return FromError(q.lastError());
    while (q.next())
        now[{0, q.value(0).toLongLong()}] = {q.value(1).toLongLong(), q.value(2).toString()};

    // The plan is emptied only after the main reads have succeeded, so an earlier refusal leaves
    // the caller's old plan standing.
    plan->cells.clear();
    plan->lockedNote.clear();
    plan->onlyHere.clear();
    std::vector<classbook::Student> students = file.students();
    // Cells are planned in seat order; students who share a seat number keep the file's order.
    std::stable_sort(students.begin(), students.end(),
                     [](const auto &a, const auto &b) { return a.seat < b.seat; });
    const classbook::SubjectId subject = file.subjects().front().id;
    const std::vector<classbook::scheme::Node> &fileItems =
        file.subjects().front().scheme.root.children;
    for (const classbook::Student &s : students) {
        const auto mapped = record.students.find(s.id);
        if (mapped == record.students.end())
            continue; // a student added in the file: the school's roster is the office's
        std::vector<std::pair<QString, QString>> cells; // file item ("" for the comment), text
        // Goes by the server's items, not the file's, so marks under an item the section lacks get
        // no cell and turn up in onlyHere instead.
        for (const auto &[itemId, item] : items) {
            (void)item;
            const std::map<QString, QString> &marks = classbook::MarksIn(s, subject);
            const auto mark = marks.find(ItemId(itemId));
            // A missing mark counts as empty text, the same as a default Held, so a cell never
            // filled on either side compares equal and is skipped.
            cells.emplace_back(ItemId(itemId), mark == marks.end() ? QString() : mark->second);
        }
        cells.emplace_back(QString(), s.comment);
        for (const auto &[fileItem, mine] : cells) {
            const qint64 serverItem = fileItem.isEmpty() ? 0 : ServerItem(fileItem);
            const CellKey key{serverItem, mapped->second};
            const auto takenAt = record.cells.find(key);
            const Held taken = takenAt == record.cells.end() ? Held{} : takenAt->second;
            const auto nowAt = now.find(key);
            const Held theirs = nowAt == now.end() ? Held{} : nowAt->second;
            // The file's side is compared by text, as the file has no versions, and the server's
            // by version. A score that went from "85" to "90" and back, version 3 to 5, thus
            // counts as changed there, and Upload refreshes the recorded version.
            const bool mineChanged = mine != taken.text;
            const bool theirsChanged = theirs.version != taken.version;
            if (!mineChanged && !theirsChanged)
                continue;
            UploadCell cell;
            cell.comment = serverItem == 0;
            cell.seat = s.seat;
            cell.student = s.name;
            if (cell.comment) {
                cell.item = CommentName();
            } else {
                // The server's name for the item is the fallback; the file's own name wins when
                // the item is still directly under the root.
                cell.item = items[serverItem].first;
                for (const auto &node : fileItems)
                    if (node.id == fileItem)
                        cell.item = node.name;
            }
            cell.taken = taken.text;
            cell.mine = mine;
            cell.theirs = theirs.text;
            cell.serverItem = serverItem;
            cell.serverStudent = mapped->second;
            cell.classId = record.classId;
            cell.fileStudent = s.id;
            cell.fileItem = fileItem;
            cell.takenVersion = taken.version;
            cell.serverVersion = theirs.version;
            // A locked term holds back scores and comments alike, a locked item just its own
            // scores.
            const bool locked = termLocked || (!cell.comment && items[serverItem].second);
            // The order matters. Say "80" was taken at version 3 and the file now has "85":
            // version 3 on the server gives Mine, version 4 with "85" Same, version 4 with "90"
            // Conflict. Theirs and Same come before the lock test because neither writes to the
            // server, so a lock does not hinder them.
            if (!mineChanged)
                cell.state = State::Theirs;
            else if (theirsChanged && mine == theirs.text)
                cell.state = State::Same;
            else if (locked)
                cell.state = State::Locked;
            else if (cell.comment && !leads)
                cell.state = State::NotYours;
            else
                cell.state = theirsChanged ? State::Conflict : State::Mine;
            if (cell.state == State::Conflict) {
                if (cell.comment) {
                    // coalesce(new, old) also finds deletions, which have no new row. Both ids are
                    // compared as text because ->> extracts text from JSON, and the highest id is
                    // the latest change.
                    if (!Exec(q,
                              "SELECT who, at FROM school.history WHERE tab = 'comment' AND "
                              "coalesce(new, old)->>'class_id' = ?::text AND coalesce(new, "
                              "old)->>'student_id' = ?::text ORDER BY id DESC LIMIT 1",
                              {cell.classId, cell.serverStudent}))
                        return FromError(q.lastError());
                    if (q.next()) {
                        cell.who = q.value(0).toString();
                        cell.at = q.value(1).toDateTime();
                    }
                } else {
                    std::vector<CellChange> changes;
                    if (const Result read =
                            server.cellHistory(serverItem, cell.serverStudent, &changes);
                        !read)
                        return read;
                    if (!changes.empty()) {
                        cell.who = changes.back().who;
                        cell.at = changes.back().at;
                    }
                }
            }
            plan->cells.push_back(std::move(cell));
        }
    }
    // What the file has beyond the section: items added in it, students added in it.
    std::map<QString, QString> names; // file item id -> name
    // A lambda cannot call itself by name through auto, hence the std::function. It walks the
    // whole tree, so items nested inside categories get a name too.
    const std::function<void(const classbook::scheme::Node &)> collect =
        [&](const classbook::scheme::Node &node) {
            names[node.id] = node.name;
            for (const auto &child : node.children)
                collect(child);
        };
    collect(file.subjects().front().scheme.root);
    // A set, so an item marked for thirty students is reported once.
    std::set<QString> localItems;
    for (const classbook::Student &s : students) {
        const bool known = record.students.count(s.id) > 0;
        bool marked = false;
        for (const auto &[item, text] : classbook::MarksIn(s, file.subjects().front().id)) {
            if (text.isEmpty())
                continue;
            marked = true;
            // Catches both ids made in the file, for which ServerItem gives 0, and server items
            // removed from the section since the take.
            if (items.count(ServerItem(item)) == 0)
                localItems.insert(item);
        }
        // An added student with neither marks nor a comment is not mentioned, as nothing of theirs
        // would stay behind.
        if (!known && (marked || !s.comment.isEmpty()))
            plan->onlyHere << classbook::translate("school", "student %1 %2 (seat %3)")
                                  .arg(s.number, s.name)
                                  .arg(s.seat);
    }
    for (const QString &item : localItems)
        plan->onlyHere << classbook::translate("school", "item %1")
                              .arg(names.count(item) ? names[item] : item);
    if (std::any_of(plan->cells.begin(), plan->cells.end(),
                    [](const UploadCell &c) { return c.state == State::Locked; }))
        plan->lockedNote =
            termLocked
                ? classbook::translate("school",
                                       "the term was handed in and locked since the copy was "
                                       "taken; ask the office to unlock it")
                : classbook::translate("school",
                                       "the item was handed in and locked since the copy was "
                                       "taken; its cells stay in the file, ask the office");
    return {};
}

// Carries out a plan made by PlanUpload for this same file; keep[i] is the decision for
// plan.cells[i]. The server's transaction is committed first and the file updated after it, so a
// refusal while sending leaves the file and its record as they were.
Result Upload(Server &server, classbook::ClassFile &file, const UploadPlan &plan,
              const std::vector<Keep> &keep, UploadSummary *summary)
{
    using State = UploadCell::State;
    QString error;
    Record record;
    if (!ParseRecord(file, &record, &error))
        return Refuse(Refusal::Invalid, error);
    if (keep.size() != plan.cells.size())
        return Refuse(Refusal::Invalid, QStringLiteral("keep: one decision per planned cell"));
    int undecided = 0;
    // Only conflicts need a decision, so Undecided is accepted for cells in the other states. Each
    // true adds 1 to the count.
    for (size_t i = 0; i < plan.cells.size(); ++i)
        undecided += plan.cells[i].state == State::Conflict && keep[i] == Keep::Undecided;
    if (undecided > 0)
        return Refuse(Refusal::Conflict,
                      classbook::translate(
                          "school",
                          "%1 cells were changed both here and on the server; choose which to "
                          "keep for each (--keep mine or --keep server); nothing was sent")
                          .arg(undecided));
    const auto sends = [&](size_t i) {
        return plan.cells[i].state == State::Mine ||
               (plan.cells[i].state == State::Conflict && keep[i] == Keep::Mine);
    };
    // The new server version of each sent cell, by plan position; cells not sent keep 0 and are
    // not read from here.
    std::vector<qint64> versions(plan.cells.size(), 0);
    bool anySent = false;
    for (size_t i = 0; i < plan.cells.size(); ++i)
        anySent = anySent || sends(i);
    // With nothing to send, no connection is needed: the server's texts are already in the plan
    // and go straight into the file.
    if (anySent) {
        if (!server.isOpen())
            return NotConnected();
        QSqlDatabase db = server.database();
        // The four statements share one order of values, which the binding below follows: text,
        // mark for scores only, item or class, student, and the expected version for updates only.
        QSqlQuery update(db), insert(db), updateComment(db), insertComment(db);
        if (!update.prepare(QStringLiteral(
                "UPDATE school.score SET text = ?, mark = ? WHERE item_id = ? AND student_id = ? "
                "AND version = ? RETURNING version")) ||
            !insert.prepare(QStringLiteral(
                "INSERT INTO school.score (text, mark, item_id, student_id) VALUES (?, ?, ?, ?) "
                "ON CONFLICT DO NOTHING RETURNING version")) ||
            !updateComment.prepare(QStringLiteral(
                "UPDATE school.comment SET text = ? WHERE class_id = ? AND student_id = ? AND "
                "version = ? RETURNING version")) ||
            !insertComment.prepare(QStringLiteral(
                "INSERT INTO school.comment (text, class_id, student_id) VALUES (?, ?, ?) ON "
                "CONFLICT DO NOTHING RETURNING version")))
            return FromError(update.lastError().isValid() ? update.lastError()
                                                          : insert.lastError());
        if (!db.transaction())
            return FromError(db.lastError());
        // Undoes every cell sent so far, which is what lets the messages say that nothing was
        // sent.
        const auto fail = [&](const Result &r) {
            db.rollback();
            return r;
        };
        for (size_t i = 0; i < plan.cells.size(); ++i) {
            if (!sends(i))
                continue;
            const UploadCell &c = plan.cells[i];
            const QString where = CellName(c.seat, c.student, c.item);
            // PostgreSQL cannot store a NUL character in text, so it is caught here with the
            // cell's name.
            if (c.mine.contains(QChar(0)))
                return fail(Refuse(Refusal::Invalid,
                                   where + QStringLiteral(": ") +
                                       classbook::translate(
                                           "school", "the text holds a NUL character; remove it")));
            // The version seen while planning picks the statement. If a conflict was taken at
            // version 3 and planned at 5, keeping mine updates where version = 5, replacing
            // exactly the text the user was shown.
            QSqlQuery &q = c.comment ? (c.serverVersion > 0 ? updateComment : insertComment)
                                     : (c.serverVersion > 0 ? update : insert);
            int n = 0;
            q.bindValue(n++, c.mine);
            if (!c.comment)
                q.bindValue(n++, MarkOf(c.mine));
            q.bindValue(n++, c.comment ? c.classId : c.serverItem);
            q.bindValue(n++, c.serverStudent);
            if (c.serverVersion > 0)
                q.bindValue(n++, c.serverVersion);
            if (!q.exec())
                return fail(FromError(q.lastError(), where));
            // No returned row means someone got there first: the update found another version, or
            // the insert met an existing row and did nothing. The whole upload is then rolled
            // back.
            if (!q.next())
                return fail(Refuse(Refusal::Conflict,
                                   where + QStringLiteral(": ") +
                                       classbook::translate(
                                           "school",
                                           "changed on the server a moment ago; nothing was sent, "
                                           "upload again")));
            versions[i] = q.value(0).toLongLong();
        }
        if (!db.commit())
            return fail(FromError(db.lastError()));
    }

    // The file takes the server's texts and the new versions, in one batch.
    classbook::Batch batch;
    UploadSummary counted;
    for (size_t i = 0; i < plan.cells.size(); ++i) {
        const UploadCell &c = plan.cells[i];
        const CellKey key{c.serverItem, c.serverStudent};
        if (sends(i)) {
            // The text just sent becomes the new common ancestor, with the version the server
            // returned, so the next plan finds this cell unchanged.
            record.cells[key] = {versions[i], c.mine};
            ++counted.sent;
            continue;
        }
        // The record is left alone for these, so the next plan finds the same difference again and
        // can send it once the lock or the permission has changed.
        if (c.state == State::Locked || c.state == State::NotYours) {
            ++counted.kept;
            continue;
        }
        // What remains is Theirs, Same and conflicts decided for the server. The record moves to
        // the server's version even when the texts agree, otherwise the cell would come up in each
        // later plan.
        record.cells[key] = {c.serverVersion, c.theirs};
        if (c.theirs == c.mine)
            continue;
        ++counted.taken;
        if (c.comment)
            batch.cells.push_back(
                {c.fileStudent, classbook::CommentColumn(file.shape()), c.theirs});
        else
            batch.marks.push_back(
                {file.subjects().front().id, c.fileStudent, c.fileItem, c.theirs});
    }
    // The record goes in the same batch as the texts it describes. If it ran ahead of them, an old
    // mark in the file would look like a change made there and be sent back.
    batch.schoolCopy = RecordJson(record);
    // The server has already committed by now. After a failure here the next plan sees a newer
    // version with the file's own text, which is Same, so uploading again brings the record up
    // without sending those cells twice.
    if (!file.apply(batch, nullptr, &error))
        return Refuse(
            Refusal::Invalid,
            classbook::translate("school",
                                 "the server has the changes, but the file could not take the new "
                                 "versions (upload again to bring it up): ") +
                error);
    // summary may be null, and is written only on success.
    if (summary)
        *summary = counted;
    return {};
}

} // namespace school
