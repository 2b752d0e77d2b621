// SPDX-License-Identifier: MIT
#pragma once

// One class in one SQLite file (.tallyfen): the class, its sheet's settings and its students,
// every input as the text the teacher typed. Open or Create loads the whole class into memory
// once; from then on every change is a Batch handed to apply(), which validates it, writes it
// in one transaction committed before it returns, updates memory, and only then emits Changed.
// apply() also hands back the Batch that undoes it exactly, so an undo step holds plain data
// (student ids and texts, never rows or pointers) and undo and redo are the same call. A
// failed apply changes nothing, in the file or in memory, and emits nothing.
//
// A writer claims the file with a lock of its own descriptor (see classclaim.h),
// which nothing else the process opens or closes can drop: a second window or program that
// would write gets a clear error, never a shared file. Readers take no claim: they read one
// consistent snapshot through SQLite's write-ahead log while a window writes, and never fold,
// truncate or delete that log. Files from elsewhere are not trusted: Open checks the
// file's header, application id and schema version before SQLite writes anything, requires
// every table, index and trigger to be exactly ours, reads every row against the sheet's
// shape and runs SQLite's quick check before the file is used.

#include "classbook/classdata.h"
#include "classbook/classstore.h"
#include "classbook/scheme/scheme.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QSqlDatabase;

namespace classbook {

// The longest text a cell, a setting or the class's name may hold, in UTF-16 code units as
// QString::size() and QLineEdit::maxLength count them.
inline constexpr int MaxTextLength = 1000;

// The cells of a student, as a Batch edits them and a ChangeSet names them: seat, number,
// name, then the sheet's field texts, then its ticks, then whether the student has left.
inline constexpr int SeatColumn = 0; // text: a whole number from 1 up, without leading zeros
inline constexpr int NumberColumn = 1;
inline constexpr int NameColumn = 2;
constexpr int FieldColumn(int field)
{
    return 3 + field;
}
constexpr int TickColumn(SheetShape shape, int tick) // text: "1" ticked, "0" not
{
    return 3 + shape.fields + tick;
}
constexpr int TransferredColumn(SheetShape shape) // text: "1" 轉出 (left the class), "0" not
{
    return 3 + shape.fields + shape.ticks;
}
constexpr int ColumnCount(SheetShape shape)
{
    return 4 + shape.fields + shape.ticks;
}

// The teacher's comment (導師評語) on a student, a column past the sheet's.
constexpr int CommentColumn(SheetShape shape)
{
    return ColumnCount(shape);
}

// A student's marks in one subject: item id -> the mark as typed; empty if none.
const std::map<QString, QString> &MarksIn(const Student &student, SubjectId subject);

// The most phrases the teacher's phrase list (常用評語) holds.
inline constexpr int MaxPhrases = 200;

// The text of a student's cell in those columns; empty for a column the student lacks.
QString CellText(const Student &student, int column);

// The header of such a column as the roster shows it ("座號", "期末考"), a tick's as its
// homework's ("平時作業1的勾選"). Column from 0 to ColumnCount(ShapeOf(kind)) - 1.
QString CellHeader(SheetKind kind, int column);

// Everything one transaction changes, applied in this order: subjects added or changed,
// inserts, cells, marks, settings, info, removes, subjects removed; a subject is named at most
// once in a batch. A cell edit may name a student inserted with its id earlier in the same batch,
// or one removed later in it. Seats need not be unique: a renumbering may pass through duplicates.
struct Batch
{
    // id 0: a new student, the file gives it an id; id != 0: a student the file once held,
    // back with that id (the undo of a removal).
    std::vector<Student> inserts;
    struct CellEdit
    {
        StudentId student;
        int column;
        QString text;
    };
    std::vector<CellEdit> cells;
    std::vector<std::pair<int, QString>> settings; // setting index -> text
    std::optional<ClassInfo> info;                 // name, year, term; the sheet never changes
    std::optional<SchoolDetails> school;
    std::optional<std::vector<QString>> phrases; // the whole phrase list, in order
    std::vector<StudentId> removes;
    // A scheme class's subjects, added or changed before the marks and removed after them: a
    // subject edit with a value sets the subject of that id whole (its name, 節數 and scheme;
    // an id the class lacks adds it), one without removes the subject, which must then hold
    // no marks. Marks are kept by item id, so renaming, moving or reweighting an item keeps
    // every score.
    struct SubjectEdit
    {
        SubjectId subject;
        std::optional<Subject> value;
    };
    std::vector<SubjectEdit> subjects;
    // A scheme class's marks, after the cells: an empty text removes the mark. The item is the
    // scheme item's id within the subject; a mark may name an item the subject's scheme no
    // longer has (kept, hidden).
    struct MarkEdit
    {
        SubjectId subject;
        StudentId student;
        QString item;
        QString text;
    };
    std::vector<MarkEdit> marks;
    // The record of a copy taken from the school's server (school/offline.h), last; empty
    // removes it.
    std::optional<QString> schoolCopy;

    bool empty() const
    {
        return inserts.empty() && cells.empty() && settings.empty() && !info && !school &&
               !phrases && removes.empty() && marks.empty() && subjects.empty() && !schoolCopy;
    }
};

// What an apply changed, for the views. inserted and removed are in ascending order; changed
// holds each cell the batch wrote, once, of the students there both before and after it.
struct ChangeSet
{
    std::vector<StudentId> inserted;
    std::vector<StudentId> removed;
    std::vector<std::pair<StudentId, int>> changed; // (student, column)
    bool settingsChanged = false;
    bool infoChanged = false;
    struct MarkChange
    {
        SubjectId subject;
        StudentId student;
        QString item;
    };
    std::vector<MarkChange> marksChanged; // once each
    bool schemeChanged = false; // a subject added, removed, renamed, its 節數 or scheme changed
    bool schoolChanged = false;
    bool phrasesChanged = false;
    // Made by someone else (another login on the school's server), not by this store's apply.
    bool fromElsewhere = false;
};

// A schema migration step takes a file from version n to n + 1 (steps[0]: 1 to 2). The steps
// run in one transaction that also sets user_version to steps.size() + 1; a failed step leaves
// the file at fromVersion. Open calls it with the steps of this build; public for its test.
using MigrationStep = bool (*)(QSqlDatabase &db, QString *error);
bool RunMigrations(QSqlDatabase &db, int fromVersion, std::span<const MigrationStep> steps,
                   QString *error);

class ClassFile : public ClassStore
{
    Q_OBJECT

public:
    // 2: a scheme class (sheet 'scheme'), its scheme and its marks.
    // 3: the teachers' comments, the school's details and the phrase list.
    // 4: a student's 轉出 mark.
    // 5: a scheme class's subjects, each with its own scheme; marks by subject and item.
    // 6: the record of a copy taken from the school's server.
    static constexpr int SchemaVersion = 6;
    static constexpr qint32 ApplicationId = 0x54464342; // "TFCB" in the file's header

    // Create refuses a path that exists; it writes the whole file under a temporary name
    // beside it and renames it into place, so a failed create leaves nothing. settings must
    // have ShapeOf(info.sheet).settings texts. A scheme class (SheetKind::Scheme) needs its
    // scheme, which must compile, and starts as one subject of that scheme, named subject
    // (DefaultSubjectName() when empty), id 1; a sheet class takes none.
    static std::unique_ptr<ClassFile> Create(const QString &path, const ClassInfo &info,
                                             const std::vector<QString> &settings, QString *error,
                                             const scheme::Scheme *scheme = nullptr,
                                             const QString &subject = {});
    // Write: the file is claimed for this ClassFile alone (a second writer, in this process
    // or another, is refused after a short wait for one about to finish). Read: a consistent
    // snapshot of what the file holds, whoever writes it; apply() refuses. WriteOrRead: a
    // writer, or a reader when the file or its folder may only be read (readOnlyReason()).
    enum class Access { Write, Read, WriteOrRead };
    // Open refuses a missing file (SQLite would create one) and anything that is not a class
    // file this version can read; the message says which and names the file. *held (may be
    // null) is set when the refusal is another writer's claim. A symbolic link opens the
    // file it points to.
    static std::unique_ptr<ClassFile> Open(const QString &path, QString *error,
                                           Access access = Access::Write, bool *held = nullptr);
    ~ClassFile() override;

    QString path() const override { return m_path; }
    bool writable() const override { return m_writer; }
    // Why a file opened with WriteOrRead reads only; empty for a writer.
    QString readOnlyReason() const { return m_readOnlyReason; }
    // What apply() says when this file reads only.
    QString readOnlyRefusal() const;
    // False once the file at path() is no longer the one opened: deleted, renamed, moved or
    // replaced. apply() refuses then, with Gone()'s message.
    bool stillThere() const;
    static QString Gone(const QString &path);

    const ClassInfo &info() const override { return m_info; }
    SheetShape shape() const override { return m_shape; }
    const std::vector<QString> &settings() const override { return m_settings; }
    const std::vector<Subject> &subjects() const override { return m_subjects; }
    const Subject *subject(SubjectId id) const override;
    const Subject *subjectNamed(const QString &name) const override;
    SubjectId newSubjectId() const override;
    const SchoolDetails &school() const override { return m_school; }
    const std::vector<QString> &phrases() const override { return m_phrases; } // 常用評語
    // A copy taken from the school's server: its record (JSON, school/offline.h); else empty.
    const QString &schoolCopy() const { return m_schoolCopy; }
    const std::vector<Student> &students() const override { return m_students; }
    const Student *student(StudentId id) const override;
    int indexOf(StudentId id) const override;

    // One transaction, all or nothing. On success fills *inverse (may be null) with the batch
    // that undoes this one exactly, updates memory and emits Changed after COMMIT. On failure
    // nothing changed, *error says what and why. An empty batch succeeds and does nothing.
    bool apply(const Batch &batch, Batch *inverse, QString *error) override;
    // While cancel is set (may be null), an apply() whose *cancel becomes true before its
    // COMMIT rolls the transaction back and fails with WriteCancelled(): the file and memory are
    // as they were. Once the COMMIT has begun the batch is written whole.
    void setCancel(const std::atomic<bool> *cancel) { m_cancel = cancel; }
    // While set, an apply() tells progress how far its writing has come, on the thread that
    // applies, before it begins (done 0) and now and then between rows until its COMMIT: done
    // of total rows (students inserted, cells, marks, students removed). progress may let the
    // thread's events through (a window's progress dialog) and set the cancel flag; an apply()
    // called meanwhile refuses, so nothing is written inside another batch.
    void setProgress(std::function<void(std::size_t done, std::size_t total)> progress)
    {
        m_progress = std::move(progress);
    }
    // What a cancelled apply() says.
    static QString WriteCancelled();
    // Whether an apply() is writing now (its progress lets events through).
    bool writing() const { return m_writing; }

private:
    struct Store;
    ClassFile(const QString &path, std::unique_ptr<Store> store);
    bool Load(SheetKind tablesSheet, QString *error);
    bool Check(const Batch &batch, QString *error) const;
    QString CellWhere(StudentId id, int column) const;
    bool Write(const Batch &batch, std::vector<StudentId> *given, QString *error);
    Student *Find(StudentId id);
    // Makes every change committed so far durable: the log is synced on a thread of its own
    // (wait: here, after the one still running).
    void SyncLog(bool wait);

    QString m_path;
    // A commit returns once SQLite has it; the log reaches the disk within a second after.
    QTimer m_syncTimer;
    std::future<void> m_syncing;
    bool m_unsynced = false;
    std::unique_ptr<Store> m_store;
    ClassInfo m_info;
    SheetShape m_shape{};
    std::vector<QString> m_settings;
    std::vector<Subject> m_subjects;
    SchoolDetails m_school;
    std::vector<QString> m_phrases;
    QString m_schoolCopy;
    std::vector<Student> m_students;
    StudentId m_lastGiven = 0;   // the highest id the file has given out
    SubjectId m_lastSubject = 0; // the highest subject id held since opening
    bool m_writer = false;
    bool m_loaded = false;
    QString m_readOnlyReason;
    const std::atomic<bool> *m_cancel = nullptr;
    std::function<void(std::size_t done, std::size_t total)> m_progress;
    bool m_writing = false; // while Write runs: a progress that lets events through is inside
};

} // namespace classbook
