// SPDX-License-Identifier: MIT
#include "school/sectionstore.h"

#include "classbook/messages.h"
#include "classbook/scheme/marks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <algorithm>
#include <unistd.h>
#include <utility>

namespace school {

using classbook::Batch;
using classbook::ChangeSet;
using classbook::Student;
using classbook::StudentId;

namespace {

// The number a mark's text holds, as the server keeps it beside the text.
std::optional<double> MarkNumber(const QString &text)
{
    // Text of another kind, which ParseMark does not class as Score or MakeUp, gives no number.
    // The text itself still travels in the edit, so the cell is sent either way.
    const classbook::scheme::Mark mark = classbook::scheme::ParseMark(text);
    if (mark.kind == classbook::scheme::MarkKind::Score ||
        mark.kind == classbook::scheme::MarkKind::MakeUp)
        return mark.score.get_d();
    return std::nullopt;
}

// The snapshot and the scheme name items by text, the database by number: item 42 is i42 here. The
// way back goes through m_items (see itemOf), not through parsing, so a text that is not one of
// this section's items is never turned into a number.
QString ItemId(qint64 item)
{
    return QStringLiteral("i%1").arg(item);
}

} // namespace

// A section without a scheme drops out, because the scheme is an inner join. The caller's list is
// replaced only after the whole result was read; on a failed query it stays as it was.
Result ListSections(Server &server, std::vector<SectionEntry> *sections)
{
    QSqlQuery q(server.database());
    q.setForwardOnly(true);
    // The scheme's policy lets through exactly the sections this login may read.
    if (!q.exec(QStringLiteral(
            "SELECT sec.id, c.name, sub.name, t.year, t.half, sec.teacher = current_user, "
            "c.homeroom = current_user FROM school.section sec JOIN school.scheme sc ON "
            "sc.section_id = sec.id JOIN school.class c ON c.id = sec.class_id JOIN school.term "
            "t ON t.id = c.term_id JOIN school.subject sub ON sub.id = sec.subject_id ORDER BY "
            "t.year DESC, t.half DESC, c.name, sub.name")))
        return {Refusal::Server, q.lastError().databaseText()};
    std::vector<SectionEntry> result;
    while (q.next())
        result.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toInt(), q.value(4).toString(), q.value(5).toBool(),
                          q.value(6).toBool()});
    if (sections)
        *sections = std::move(result);
    return {};
}

SectionStore::SectionStore(std::unique_ptr<Server> server, qint64 section)
    : m_server(std::move(server)), m_section(section)
{
    // Each start() of a single-shot timer begins its 50 ms again, so a burst of change notices,
    // such as a batch of thirty cells, ends in one reread 50 ms after the last of them.
    m_reread.setSingleShot(true);
    m_reread.setInterval(50);
    connect(&m_reread, &QTimer::timeout, this, [this] { refresh(nullptr); });
    // This timer repeats: once started it calls Flush each second until a Flush gets through and
    // stops it.
    m_retry.setInterval(1000);
    connect(&m_retry, &QTimer::timeout, this, [this] { Flush(); });
    // One journal a login, server and section; its name holds no password.
    const Login &login = m_server->login();
    // The path must come out the same at the next start, or typing left in the journal would not
    // be found again. The login part is reduced to the first 16 hex digits of its SHA-256, which
    // also keeps characters such as a slash in a socket folder out of the file name; the section
    // number follows in the clear.
    const QByteArray key = QStringLiteral("%1@%2:%3/%4")
                               .arg(login.user, login.host)
                               .arg(login.port)
                               .arg(login.database)
                               .toUtf8();
    m_journalPath =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
        QStringLiteral("/school-journal/%1-%2.jsonl")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16)))
            .arg(m_section);
}

SectionStore::~SectionStore() = default;

// The order matters. Load fills the students, items and server texts that ReadJournal checks its
// lines against and that Queue takes as the base of each cell. ReadJournal may already send, so a
// store can come back with its queue emptied, or offline with the retry running.
std::unique_ptr<SectionStore> SectionStore::Open(std::unique_ptr<Server> server, qint64 section,
                                                 QString *error)
{
    std::unique_ptr<SectionStore> store(new SectionStore(std::move(server), section));
    if (!store->Load(error))
        return nullptr;
    store->Watch();
    store->ReadJournal();
    return store;
}

classbook::SheetShape SectionStore::shape() const
{
    return classbook::ShapeOf(classbook::SheetKind::Scheme);
}

const Student *SectionStore::student(StudentId id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_students[size_t(i)];
}

// A binary search, so m_students must stay sorted by id; Load gets that order from its ORDER BY
// e.student_id, not from the seat. Gives -1 for an id not in the class, which callers must test
// before using it as an index.
int SectionStore::indexOf(StudentId id) const
{
    const auto it = std::lower_bound(m_students.begin(), m_students.end(), id,
                                     [](const Student &s, StudentId v) { return s.id < v; });
    return it != m_students.end() && it->id == id ? int(it - m_students.begin()) : -1;
}

const classbook::Subject *SectionStore::subject(classbook::SubjectId id) const
{
    return !m_subjects.empty() && id == SectionSubject ? &m_subjects.front() : nullptr;
}

const classbook::Subject *SectionStore::subjectNamed(const QString &name) const
{
    return !m_subjects.empty() && name == m_subjects.front().name ? &m_subjects.front() : nullptr;
}

// 0 stands for an item not in this section; apply refuses the cell on it.
qint64 SectionStore::itemOf(const QString &itemId) const
{
    const auto it = m_items.find(itemId);
    return it == m_items.end() ? 0 : it->second;
}

// Called once, from Open. After a reconnect the code calls m_server->watch() alone, since the
// signal connection made here outlasts the database connection and a second one would handle each
// notice twice.
void SectionStore::Watch()
{
    m_server->watch();
    connect(m_server.get(), &Server::changed, this, [this](const Change &change) {
        if ((change.table == QLatin1String("score") && change.section == m_section) ||
            (change.table == QLatin1String("comment") && change.classId == m_class))
            m_reread.start();
    });
}

bool SectionStore::Load(QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // The same query object serves three statements in turn, so what is needed of a row has to be
    // copied out before the next prepare. The LEFT JOIN keeps a class that has no homeroom teacher
    // on record; its teacher's name is then empty.
    QSqlQuery q(m_server->database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT c.id, c.name, t.year, t.half, sub.name, sc.id, sc.name, sch.name, "
        "coalesce(hp.display_name, ''), sec.teacher = current_user, c.homeroom = current_user "
        "FROM school.section sec JOIN school.class c ON c.id = sec.class_id JOIN school.term t "
        "ON t.id = c.term_id JOIN school.subject sub ON sub.id = sec.subject_id JOIN "
        "school.school sch ON sch.id = t.school_id JOIN school.scheme sc ON sc.section_id = "
        "sec.id LEFT JOIN school.person hp ON hp.login = c.homeroom WHERE sec.id = ?"));
    q.bindValue(0, m_section);
    if (!q.exec())
        return fail(q.lastError().databaseText());
    if (!q.next())
        return fail(classbook::translate("school", "section %1 is not one this login may read")
                        .arg(m_section));
    m_class = q.value(0).toLongLong();
    m_subject = q.value(4).toString();
    m_info.name = q.value(1).toString() + QLatin1Char(' ') + m_subject;
    m_info.schoolYear = q.value(2).toString();
    // The half 上 becomes term 1; whatever else the column holds becomes term 2.
    m_info.term =
        q.value(3).toString() == QStringLiteral("上") ? QStringLiteral("1") : QStringLiteral("2");
    m_info.sheet = classbook::SheetKind::Scheme;
    const qint64 schemeId = q.value(5).toLongLong();
    classbook::scheme::Scheme scheme;
    scheme.name = q.value(6).toString();
    scheme.root.id = QStringLiteral("root");
    scheme.root.name = classbook::translate("school", "Semester");
    scheme.root.category = true;
    m_school.school = q.value(7).toString();
    m_school.teacher = q.value(8).toString();
    m_teaches = q.value(9).toBool();
    m_leads = q.value(10).toBool();

    // The weight is read as text, so the scheme gets the decimal digits as the database writes
    // them and not a rounded double. Items that share a position fall back to id order, which
    // keeps the columns in the same order at each load.
    q.prepare(QStringLiteral("SELECT id, name, weight::text FROM school.item WHERE scheme_id = ? "
                             "ORDER BY position, id"));
    q.bindValue(0, schemeId);
    if (!q.exec())
        return fail(q.lastError().databaseText());
    m_items.clear();
    while (q.next()) {
        classbook::scheme::Node item;
        item.id = ItemId(q.value(0).toLongLong());
        item.name = q.value(1).toString();
        item.weight = q.value(2).toString();
        m_items[item.id] = q.value(0).toLongLong();
        scheme.root.children.push_back(std::move(item));
    }
    QString why;
    // Compile has to accept the scheme before it is moved into m_subjects, so a scheme it rejects
    // stops Load with the reason and the store is not opened.
    if (!classbook::scheme::Compile(scheme, &why))
        return fail(
            classbook::translate("school", "the section's grading scheme cannot be used: ") + why);
    m_subjects = {classbook::Subject{
        SectionSubject, m_subject.isEmpty() ? classbook::DefaultSubjectName() : m_subject,
        QString(), std::move(scheme)}};

    // Ordered by student id for the binary search in indexOf; another order here would make
    // lookups miss students who are in the class.
    q.prepare(QStringLiteral("SELECT e.student_id, e.seat, s.number, s.name FROM "
                             "school.enrolment e JOIN school.student s ON s.id = e.student_id "
                             "WHERE e.class_id = ? ORDER BY e.student_id"));
    q.bindValue(0, m_class);
    if (!q.exec())
        return fail(q.lastError().databaseText());
    m_students.clear();
    while (q.next()) {
        Student s;
        s.id = q.value(0).toLongLong();
        s.seat = q.value(1).toInt();
        s.number = q.value(2).toString();
        s.name = q.value(3).toString();
        m_students.push_back(std::move(s));
    }
    // Versions belong to the texts just about to be read. The refresh that follows fills both maps
    // and the marks and comments, so its success is also Load's.
    m_scoreVersions.clear();
    m_commentVersions.clear();
    return refresh(error);
}

// Brings the snapshot to what the server holds and tells listeners just the cells that differ.
// Both reads finish before the snapshot is touched, so a failure leaves it as it was. With edits
// pending it returns false and leaves error unset, because the server's older texts would
// overwrite what was typed.
bool SectionStore::refresh(QString *error)
{
    // While typing waits for the server, the snapshot holds it; the queue is sent first.
    if (pending() > 0)
        return false;
    std::vector<Score> scores;
    Result read = m_server->readScores(m_section, &scores);
    QSqlQuery q(m_server->database());
    q.setForwardOnly(true);
    std::map<qint64, std::pair<QString, qint64>> comments;
    if (read) {
        q.prepare(QStringLiteral(
            "SELECT student_id, text, version FROM school.comment WHERE class_id = ?"));
        q.bindValue(0, m_class);
        if (!q.exec())
            read = {Refusal::Server, q.lastError().databaseText()};
        // After a failed exec next() is false at once, so the loop adds nothing and the error is
        // handled below.
        while (q.next())
            comments[q.value(0).toLongLong()] = {q.value(1).toString(), q.value(2).toLongLong()};
    }
    if (!read) {
        if (error)
            *error = read.message;
        return false;
    }
    ChangeSet changes;
    changes.fromElsewhere = true;
    // Keyed by student first, then item, so that one student's marks lie side by side and can be
    // walked as a range below.
    std::map<std::pair<StudentId, QString>, QString> now;
    for (const Score &s : scores) {
        if (indexOf(s.student) < 0 || m_subjects.empty())
            continue;
        // The version is kept even when the text is empty: the server still holds that cell, and
        // the next edit must name its version and not 0. The snapshot itself holds no entry for an
        // empty mark.
        m_scoreVersions[{s.item, s.student}] = s.version;
        if (!s.text.isEmpty())
            now[{s.student, ItemId(s.item)}] = s.text;
    }
    const int commentColumn = classbook::CommentColumn(shape());
    // indexing marks here creates an empty map for a student without any, which is why an empty
    // one is erased again further down.
    for (Student &student : m_students) {
        // Marks the server no longer holds, then those it holds anew or otherwise.
        std::map<QString, QString> &marks = student.marks[SectionSubject];
        for (auto it = marks.begin(); it != marks.end();) {
            if (!now.count({student.id, it->first})) {
                changes.marksChanged.push_back({SectionSubject, student.id, it->first});
                it = marks.erase(it);
            } else {
                ++it;
            }
        }
        // An empty item id sorts before any real one, so lower_bound lands on the student's first
        // mark. For student 7 with i3 and i5 the walk starts at i3 and ends at the first key of a
        // later student.
        for (auto it = now.lower_bound({student.id, QString()});
             it != now.end() && it->first.first == student.id; ++it) {
            QString &mark = marks[it->first.second];
            if (mark != it->second) {
                mark = it->second;
                changes.marksChanged.push_back({SectionSubject, student.id, it->first.second});
            }
        }
        if (marks.empty())
            student.marks.erase(SectionSubject);
        const auto c = comments.find(student.id);
        const QString comment = c == comments.end() ? QString() : c->second.first;
        if (c != comments.end())
            m_commentVersions[student.id] = c->second.second;
        if (comment != student.comment) {
            student.comment = comment;
            changes.changed.push_back({student.id, commentColumn});
        }
    }
    // The server announces this login's own changes too. Their reread finds the same texts in the
    // snapshot, so nothing is emitted for them.
    if (!changes.marksChanged.empty() || !changes.changed.empty())
        emit Changed(changes);
    return true;
}

// Checks the whole batch, journals it, sends or queues it, and only then changes the snapshot, so
// a return of false leaves the cells shown as they were. While the server is away it still
// succeeds: the edits are queued and shown, and a refusal is told later through refusedLater.
bool SectionStore::apply(const Batch &batch, Batch *inverse, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (batch.empty()) {
        if (inverse)
            *inverse = {};
        return true;
    }
    if (!batch.inserts.empty() || !batch.removes.empty() || batch.info || batch.school ||
        batch.phrases || !batch.settings.empty() || !batch.subjects.empty())
        return fail(classbook::translate(
            "school", "on the school's server the office keeps the roster, the class and the "
                      "grading scheme; only scores and comments are typed here"));
    // Each kind goes to the server in a transaction of its own, so a batch with both could be
    // applied by half.
    if (!batch.marks.empty() && !batch.cells.empty())
        return fail(
            classbook::translate("school", "scores and comments are sent one kind at a time"));
    const int commentColumn = classbook::CommentColumn(shape());
    Batch back;
    std::vector<ScoreEdit> scores;
    std::vector<CommentEdit> comments;
    for (const Batch::MarkEdit &m : batch.marks) {
        const Student *s = student(m.student);
        const qint64 item = itemOf(m.item);
        if (!s || !item || m.subject != SectionSubject)
            return fail(classbook::translate("school", "this cell is not in the section"));
        // size() counts UTF-16 units, so a character outside the basic plane counts as two.
        if (m.text.size() > classbook::MaxTextLength)
            return fail(classbook::translate("school", "a mark holds at most %1 characters")
                            .arg(classbook::MaxTextLength));
        const std::map<QString, QString> &marks = classbook::MarksIn(*s, SectionSubject);
        const auto old = marks.find(m.item);
        // The snapshot does not change during this loop, so the text noted is the one from before
        // the batch, even for a cell the batch names twice.
        back.marks.push_back(
            {m.subject, m.student, m.item, old == marks.end() ? QString() : old->second});
        // A cell with no known version is sent with 0, which the server takes as one it does not
        // hold yet.
        const auto v = m_scoreVersions.find({item, m.student});
        scores.push_back({item, m.student, v == m_scoreVersions.end() ? 0 : v->second, m.text,
                          MarkNumber(m.text)});
    }
    for (const Batch::CellEdit &c : batch.cells) {
        const Student *s = student(c.student);
        if (!s || c.column != commentColumn)
            return fail(classbook::translate(
                "school", "on the school's server only scores and comments are typed here"));
        back.cells.push_back({c.student, c.column, s->comment});
        const auto v = m_commentVersions.find(c.student);
        comments.push_back(
            {m_class, c.student, v == m_commentVersions.end() ? 0 : v->second, c.text});
    }
    // The journal comes before the sending: if the program stops between the two, the edit is
    // found again at the next start. If it cannot be written, nothing is sent or shown.
    if (!Journal(scores, comments, error))
        return false;
    if (!m_online) {
        Queue(scores, comments);
    } else {
        std::vector<qint64> versions;
        const auto send = [&] {
            return scores.empty() ? m_server->applyComments(comments, &versions)
                                  : m_server->applyScores(scores, &versions);
        };
        Result sent = send();
        if (sent.refusal == Refusal::Connection && m_server->reconnect()) {
            // The versions make a batch whose commit was lost with the answer count as
            // applied.
            m_server->watch();
            sent = send();
            // The reread waits for the timer, so it runs after this batch is in the snapshot.
            // Should the second sending fail as well, the edits are pending by then and refresh
            // returns without touching them.
            m_reread.start(); // what others did while the connection was down
        }
        // Reached both when reconnecting failed and when the connection broke again during the
        // second sending. Queue must run before Keep below, while the snapshot still has the
        // server's texts.
        if (sent.refusal == Refusal::Connection) {
            // Kept here and in the journal; sent when the server is back.
            m_online = false;
            Queue(scores, comments);
            m_retry.start();
            emit connection(false);
        } else {
            // The server has answered, so the journal's copy has served its purpose whether the
            // batch was applied or refused. Left in place, a refused batch would be sent again at
            // the next start.
            ClearJournal();
            if (!sent)
                return fail(sent.message);
            // The next edit of these cells must carry the new version, or the server would see it
            // as a conflict with this login's own change. versions follows the order of the edits
            // sent, and one of the two lists is empty.
            for (size_t i = 0; i < scores.size(); ++i)
                m_scoreVersions[{scores[i].item, scores[i].student}] = versions[i];
            for (size_t i = 0; i < comments.size(); ++i)
                m_commentVersions[comments[i].student] = versions[i];
        }
    }
    const ChangeSet changes = Keep(batch);
    // An inverse restores in reverse order, so a cell named twice ends at its first text.
    std::reverse(back.marks.begin(), back.marks.end());
    std::reverse(back.cells.begin(), back.cells.end());
    if (inverse)
        *inverse = std::move(back);
    emit Changed(changes);
    return true;
}

// Puts texts into the snapshot and gives the cells touched, each once. The students must exist,
// since indexOf's -1 is not tested here; apply and ReadJournal check them first.
ChangeSet SectionStore::Keep(const Batch &batch)
{
    ChangeSet changes;
    for (const Batch::MarkEdit &m : batch.marks) {
        Student &s = m_students[size_t(indexOf(m.student))];
        std::map<QString, QString> &marks = s.marks[SectionSubject];
        // An empty text removes the mark, the same form refresh uses, so a cleared cell does not
        // look changed at the next reread.
        if (m.text.isEmpty())
            marks.erase(m.item);
        else
            marks[m.item] = m.text;
        if (marks.empty())
            s.marks.erase(SectionSubject);
        if (std::none_of(changes.marksChanged.begin(), changes.marksChanged.end(),
                         [&](const ChangeSet::MarkChange &c) {
                             return c.student == m.student && c.item == m.item;
                         }))
            changes.marksChanged.push_back({SectionSubject, m.student, m.item});
    }
    for (const Batch::CellEdit &c : batch.cells) {
        m_students[size_t(indexOf(c.student))].comment = c.text;
        if (std::find(changes.changed.begin(), changes.changed.end(),
                      std::pair(c.student, c.column)) == changes.changed.end())
            changes.changed.push_back({c.student, c.column});
    }
    return changes;
}

// Appends one compact JSON object a line, with the key item for a score and comment for a
// comment's class. JSON escapes line breaks within a text, so an edit never spans two lines. The
// mark's number is left out, as ReadJournal works it out again from the text.
bool SectionStore::Journal(const std::vector<ScoreEdit> &scores,
                           const std::vector<CommentEdit> &comments, QString *error)
{
    QByteArray lines;
    for (const ScoreEdit &e : scores)
        lines += QJsonDocument(QJsonObject{{QStringLiteral("item"), e.item},
                                           {QStringLiteral("student"), e.student},
                                           {QStringLiteral("version"), e.version},
                                           {QStringLiteral("text"), e.text}})
                     .toJson(QJsonDocument::Compact) +
                 '\n';
    for (const CommentEdit &e : comments)
        lines += QJsonDocument(QJsonObject{{QStringLiteral("comment"), e.classId},
                                           {QStringLiteral("student"), e.student},
                                           {QStringLiteral("version"), e.version},
                                           {QStringLiteral("text"), e.text}})
                     .toJson(QJsonDocument::Compact) +
                 '\n';
    QDir().mkpath(QFileInfo(m_journalPath).absolutePath());
    QFile file(m_journalPath);
    // The steps must keep this order: flush hands Qt's buffer to the system, and fsync asks the
    // system to bring it to the disk. Append keeps earlier lines that are still waiting to be
    // sent.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append) &&
                         file.write(lines) == lines.size() && file.flush() &&
                         ::fsync(file.handle()) == 0;
    if (!written && error)
        *error =
            classbook::translate(
                "school", "the typing could not be kept in the journal %1 (%2); nothing was sent")
                .arg(m_journalPath, file.errorString());
    return written;
}

// Empties the file only when nothing is queued, since it may also hold the lines of edits still
// waiting.
void SectionStore::ClearJournal()
{
    if (pending() == 0)
        QFile::resize(m_journalPath, 0);
}

// Folds edits into one a cell: the first version and the latest text. A cell at version 3 with 70,
// typed to 80 and then 85, waits as version 3 with 85 and base 70. Must be called before Keep,
// which would replace the base with the typed text.
void SectionStore::Queue(const std::vector<ScoreEdit> &scores,
                         const std::vector<CommentEdit> &comments)
{
    // A cell's first queued edit finds the snapshot still holding the server's text.
    for (const ScoreEdit &e : scores) {
        auto [it, fresh] = m_pendingScores.try_emplace({e.item, e.student}, e);
        // The version stays that of the first edit, as the server has seen none of them; it is
        // what shows whether someone else changed the cell since.
        if (!fresh) {
            it->second.text = e.text;
            it->second.mark = e.mark;
        } else if (const Student *s = student(e.student)) {
            const std::map<QString, QString> &marks = classbook::MarksIn(*s, SectionSubject);
            const auto old = marks.find(ItemId(e.item));
            m_pendingBase[{e.item, e.student}] = old == marks.end() ? QString() : old->second;
        }
    }
    for (const CommentEdit &e : comments) {
        auto [it, fresh] = m_pendingComments.try_emplace(e.student, e);
        if (!fresh)
            it->second.text = e.text;
        else if (const Student *s = student(e.student))
            m_pendingBase[{0, e.student}] = s->comment;
    }
}

// Takes up typing that an earlier run left unsent: it is queued, shown and sent at once. Lines for
// the same cell are read in the order typed, so the last text wins both in the queue and in the
// snapshot.
void SectionStore::ReadJournal()
{
    QFile file(m_journalPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    Batch shown;
    std::vector<ScoreEdit> scores;
    std::vector<CommentEdit> comments;
    while (!file.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(file.readLine()).object();
        const qint64 student = o.value(QLatin1String("student")).toInteger();
        const qint64 version = o.value(QLatin1String("version")).toInteger();
        const QString text = o.value(QLatin1String("text")).toString();
        if (indexOf(student) < 0) // a line cut short, or a student no longer in the class
            continue;
        if (o.contains(QLatin1String("item"))) {
            const qint64 item = o.value(QLatin1String("item")).toInteger();
            // An item no longer in the scheme has no column to show the mark in, so its line is
            // passed over.
            if (!m_items.count(ItemId(item)))
                continue;
            // The version is the journal's, not the one Load has just read. With the fresh one, a
            // change made by someone else in between would be overwritten instead of refused as a
            // conflict.
            scores.push_back({item, student, version, text, MarkNumber(text)});
            shown.marks.push_back({SectionSubject, student, ItemId(item), text});
        } else if (o.value(QLatin1String("comment")).toInteger() == m_class) {
            comments.push_back({m_class, student, version, text});
            shown.cells.push_back({student, classbook::CommentColumn(shape()), text});
        }
    }
    if (scores.empty() && comments.empty())
        return;
    // Queue first, to note the server's texts as bases, then Keep to show the typed ones. The
    // store counts as offline until Flush has sent them; if that fails, the timer takes over.
    Queue(scores, comments);
    Keep(shown);
    m_online = false;
    if (!Flush())
        m_retry.start();
}

namespace {

// Why the server refused one cell typed while the connection was lost, for the message that
// names it.
QString RefusedBecause(const Result &why)
{
    switch (why.refusal) {
    case Refusal::ItemLocked:
        return classbook::translate("school",
                                    "the item was handed in and locked meanwhile; ask the office");
    case Refusal::TermLocked:
        return classbook::translate("school",
                                    "the term was handed in and locked meanwhile; ask the office");
    case Refusal::Conflict:
        return classbook::translate(
            "school", "someone else changed the cell meanwhile; look at it and type again");
    case Refusal::NotPermitted:
        return classbook::translate("school", "the cell is no longer yours to change");
    // Other refusals, such as Invalid or Server, pass on the message that came with the result.
    default:
        return why.message;
    }
}

} // namespace

// Sends what is queued and brings the store back online; false means the connection failed and the
// timer will call again. It begins with a new connection in each case, also when called from
// ReadJournal.
bool SectionStore::Flush()
{
    if (!m_server->reconnect())
        return false;
    m_server->watch();
    // Each kind is sent in one transaction with a savepoint a cell: a cell the server refuses
    // takes down no other. A connection lost during one keeps what is left queued (and the
    // journal whole: a cell sent twice counts once).
    const auto seatOf = [this](qint64 id) {
        const Student *s = student(id);
        return s ? s->seat : 0;
    };
    // One routine for both kinds. known is the map of versions to update and key gives an edit's
    // place in it, while base gives its place in m_pendingBase; refuse records a cell the server
    // turned down.
    const auto send = [&](auto &pending, auto apply, auto &known, auto key, auto base,
                          auto refuse) {
        using Edit = typename std::decay_t<decltype(pending)>::mapped_type;
        std::vector<Edit> edits;
        // A cell typed back to the server's text has nothing to send.
        for (const auto &[k, e] : pending)
            if (const auto b = m_pendingBase.find(base(e));
                b == m_pendingBase.end() || b->second != e.text)
                edits.push_back(e);
        // Each queued cell was typed back to its base, so clearing the queue is all that remains.
        if (edits.empty()) {
            pending.clear();
            return true;
        }
        std::vector<qint64> versions;
        std::vector<Result> each;
        const Result sent = (m_server.get()->*apply)(edits, &versions, &each);
        if (sent.refusal == Refusal::Connection)
            return false;
        for (size_t i = 0; i < edits.size(); ++i) {
            // When the whole sending failed for a reason other than the connection, that one
            // reason stands for each cell and the per-cell results are not read.
            const Result &why = sent ? each[i] : sent;
            if (why)
                known[key(edits[i])] = versions[i];
            else
                refuse(edits[i], why);
        }
        // Refused cells leave the queue too, as do those typed back to their base; otherwise the
        // same refusal would return at each retry.
        pending.clear();
        return true;
    };
    // Collected, not emitted, so that the cells of both kinds reach the user in one message from
    // sayRefused.
    const auto refuseScore = [&](const ScoreEdit &e, const Result &why) {
        m_refusedLater.marksChanged.push_back({SectionSubject, e.student, ItemId(e.item)});
        // The section's items are the children of its scheme's root.
        QString name = ItemId(e.item);
        for (const classbook::scheme::Node &n : m_subjects.front().scheme.root.children)
            if (n.id == name)
                name = n.name;
        m_refusedSaid << classbook::translate("school", "seat %1, %2: %3")
                             .arg(seatOf(e.student))
                             .arg(name, RefusedBecause(why));
    };
    const auto refuseComment = [&](const CommentEdit &e, const Result &why) {
        m_refusedLater.changed.push_back({e.student, classbook::CommentColumn(shape())});
        m_refusedSaid << classbook::translate("school", "seat %1, %2: %3")
                             .arg(seatOf(e.student))
                             .arg(classbook::translate("school", "the comment"),
                                  RefusedBecause(why));
    };
    const auto scoreKey = [](const ScoreEdit &e) { return std::pair(e.item, e.student); };
    // Scores go first, and if the connection breaks there the comments are not tried. If it breaks
    // during the comments, the scores are already out of the queue and the next Flush sends the
    // comments alone.
    if (!send(m_pendingScores, &Server::applyScoresEach, m_scoreVersions, scoreKey, scoreKey,
              refuseScore) ||
        !send(
            m_pendingComments, &Server::applyCommentsEach, m_commentVersions,
            [](const CommentEdit &e) { return e.student; },
            [](const CommentEdit &e) { return std::pair(qint64(0), e.student); }, refuseComment))
        return false;
    // The bases are dropped only once both kinds are through, because a retry still compares
    // against them. ClearJournal and refresh below both depend on the queue being empty by now.
    m_pendingBase.clear();
    ClearJournal();
    m_online = true;
    m_retry.stop();
    // Whatever others did meanwhile, and the server's texts where it refused ours; said last.
    refresh(nullptr);
    emit connection(true);
    sayRefused();
    return true;
}

// Returns true when a message went out. With nobody connected to refusedLater the texts and cells
// stay stored for a later call.
bool SectionStore::sayRefused()
{
    // Sent as the store opened (what a journal left), before anyone listened: kept till asked.
    if (m_refusedSaid.isEmpty() ||
        !isSignalConnected(QMetaMethod::fromSignal(&SectionStore::refusedLater)))
        return false;
    // Both are taken out before the signal goes out, so a slot that leads back here finds nothing
    // left to say twice.
    const ChangeSet refused = std::exchange(m_refusedLater, {});
    const QStringList said = std::exchange(m_refusedSaid, {});
    emit refusedLater(
        classbook::translate("school",
                             "What was typed while the connection was lost is on the school's "
                             "server, except in these cells, which show the server's text again:") +
            QLatin1Char('\n') + said.join(QLatin1Char('\n')),
        refused);
    return true;
}

} // namespace school
