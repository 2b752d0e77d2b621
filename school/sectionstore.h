// SPDX-License-Identifier: MIT
#pragma once

// One section of the school's database (a teacher's subject in a class) as a class store: a
// scheme class whose scheme is the section's items (each item's id "i<item id>", its weight as
// the server holds it), whose students are the class's enrolment (the server's student ids,
// seats and numbers), whose marks are the scores as typed and whose comments are the class's
// 導師評語. What the login may read is what the server's policies give it; apply() sends the
// marks and comments a batch changes in one transaction, checked against the versions last
// read, and whatever else a batch holds (students, the scheme, the class) is refused: the
// office and the administrator keep those. A change anyone commits comes back as the server's
// notice; the section is read again and what differs from the snapshot is emitted as Changed
// with fromElsewhere.
//
// The section's subject is the class's one subject (and in info().name, "301 國文").

#include "classbook/classfile.h"
#include "classbook/classstore.h"
#include "school/schoolserver.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <map>
#include <memory>

namespace school {

// A section this login may read, as a chooser lists it.
struct SectionEntry
{
    qint64 id = 0;
    QString className, subject;
    int year = 0;
    QString half;         // 上 or 下
    bool teaches = false; // this login's own section (its scores are theirs to type)
    bool leads = false;   // this login is the class's 導師 (its comments are theirs)
};

// Every section the login may read, by term (newest first), class and subject.
Result ListSections(Server &server, std::vector<SectionEntry> *sections);

class SectionStore : public classbook::ClassStore
{
    Q_OBJECT

public:
    // Reads the section through server (already open; the store takes it) and starts watching.
    static std::unique_ptr<SectionStore> Open(std::unique_ptr<Server> server, qint64 section,
                                              QString *error);
    ~SectionStore() override;

    QString path() const override { return {}; }
    bool writable() const override { return m_teaches || m_leads; }
    // The section's teacher types its marks, the class's 導師 its comments; the office and
    // the administrator keep the rest.
    bool mayWrite(Part part) const override
    {
        return part == Part::Marks ? m_teaches : part == Part::Comments && m_leads;
    }
    const classbook::ClassInfo &info() const override { return m_info; }
    classbook::SheetShape shape() const override;
    const std::vector<QString> &settings() const override { return m_settings; }
    // One subject, the section's (its id SectionSubject).
    const std::vector<classbook::Subject> &subjects() const override { return m_subjects; }
    const classbook::Subject *subject(classbook::SubjectId id) const override;
    const classbook::Subject *subjectNamed(const QString &name) const override;
    classbook::SubjectId newSubjectId() const override { return SectionSubject + 1; }
    static constexpr classbook::SubjectId SectionSubject = 1;
    const classbook::SchoolDetails &school() const override { return m_school; }
    const std::vector<QString> &phrases() const override { return m_phrases; }
    const std::vector<classbook::Student> &students() const override { return m_students; }
    const classbook::Student *student(classbook::StudentId id) const override;
    int indexOf(classbook::StudentId id) const override;
    bool apply(const classbook::Batch &batch, classbook::Batch *inverse, QString *error) override;

    Server &server() const { return *m_server; }
    qint64 section() const { return m_section; }
    QString sectionSubject() const { return m_subject; }
    // The server's item id behind a scheme item's id; 0 for none.
    qint64 itemOf(const QString &itemId) const;
    // Reads the section's scores and comments again now and emits what changed.
    bool refresh(QString *error);

    // What was typed and not yet confirmed by the server: kept in the snapshot and in the
    // journal, and sent when the connection is back. 0 when everything is on the server.
    int pending() const { return int(m_pendingScores.size() + m_pendingComments.size()); }
    bool online() const { return m_online; }
    // The journal file: what is typed is appended there (and flushed to the disk) before it is
    // sent, and the file is emptied once the server has it; a store opened on the section
    // again sends what a journal left holds. In the user's data folder, one a login and section.
    QString journalPath() const { return m_journalPath; }
    // Emits refusedLater for cells refused while nothing listened (a journal left by a window
    // closed offline is sent as the store opens); false when there are none.
    bool sayRefused();

signals:
    // The connection was lost (online false: typing goes on, kept here) or is back and what
    // was typed meanwhile is on the server (true), but for what refusedLater then names.
    void connection(bool online);
    // Typing kept while the connection was lost that the server then refused (a lock, a
    // conflict), when the rest of it is on the server: cells names the refused cells (marks by
    // item, comments by column), which show the server's texts again, and message says which
    // (seat, item) and why.
    void refusedLater(const QString &message, const classbook::ChangeSet &cells);

private:
    SectionStore(std::unique_ptr<Server> server, qint64 section);
    bool Load(QString *error);
    void Watch();
    // Writes what a batch changes into the snapshot; the cells it changed.
    classbook::ChangeSet Keep(const classbook::Batch &batch);
    bool Journal(const std::vector<ScoreEdit> &scores, const std::vector<CommentEdit> &comments,
                 QString *error);
    void ClearJournal();
    void ReadJournal();
    void Queue(const std::vector<ScoreEdit> &scores, const std::vector<CommentEdit> &comments);
    // Reconnects and sends the queue, a savepoint a cell; false while the server is away.
    bool Flush();

    std::unique_ptr<Server> m_server;
    qint64 m_section = 0;
    qint64 m_class = 0;
    bool m_teaches = false, m_leads = false;
    QString m_subject;
    classbook::ClassInfo m_info;
    std::vector<QString> m_settings, m_phrases;
    std::vector<classbook::Subject> m_subjects; // the section's one subject, once read
    classbook::SchoolDetails m_school;
    std::vector<classbook::Student> m_students;                  // ascending ids
    std::map<QString, qint64> m_items;                           // scheme item id -> server item id
    std::map<std::pair<qint64, qint64>, qint64> m_scoreVersions; // (item, student)
    std::map<qint64, qint64> m_commentVersions;                  // student
    QTimer m_reread; // gathers a burst of notices into one reading
    QTimer m_retry;  // while offline: tries the server again
    bool m_online = true;
    QString m_journalPath;
    // The cells typed offline: the last text of each, with the version the server had before.
    std::map<std::pair<qint64, qint64>, ScoreEdit> m_pendingScores; // (item, student)
    std::map<qint64, CommentEdit> m_pendingComments;                // student
    // Each queued cell's text on the server when it was first queued: (item, student) for a
    // score, (0, student) for a comment. Read from the journal, the texts are the server's.
    std::map<std::pair<qint64, qint64>, QString> m_pendingBase;
    // Queued cells the server refused, said once the whole queue is settled.
    classbook::ChangeSet m_refusedLater;
    QStringList m_refusedSaid;
};

} // namespace school
