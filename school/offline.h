// SPDX-License-Identifier: MIT
#pragma once

// A section taken home (取回本機) and sent back (上傳). TakeHome writes a new class file: a
// scheme class with the section's items, its students in seat order, their marks and the
// class's comments, and the copy's record (ClassFile::schoolCopy()): the server and login it
// came from, and every cell's text and version on the server when it was taken. The teacher
// then works in the file as in any other, offline.
//
// An upload compares three texts of each cell: as taken, as the file holds it now (mine) and
// as the server holds it now (theirs, with who changed it last and when). Mine alone changed:
// it is sent. Theirs alone: the file takes it. Both, to different texts: a conflict, which the
// teacher resolves cell by cell (keep mine or theirs) before anything is sent. A cell of an
// item or term handed in and locked since is not sent, and said so. Everything sent goes in
// one transaction, each cell checked against the version the plan read, so a client killed
// midway leaves the server as it was; the file then takes the new versions, and an upload
// run again after a commit whose answer was lost finds the server already holding mine.

#include "school/schoolserver.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace classbook {
class ClassFile;
}

namespace school {

// A section this login teaches, as ListSections names it.
struct SectionInfo
{
    qint64 id = 0;
    int year = 0;
    QString half, className, subject;
};

// The sections the login teaches, by term (newest first), class and subject.
Result ListSections(Server &server, std::vector<SectionInfo> *sections);

// Writes the section as a new class file at path (refused when path exists); nothing is left
// at path on failure.
Result TakeHome(Server &server, qint64 section, const QString &path);

// Where a copy came from, as its record holds it; the password is never kept.
struct CopyOrigin
{
    Login login; // without its password
    qint64 section = 0;
    QDateTime takenAt;
};

// The origin of a class file taken home; false with *error when the file is no such copy or
// its record is damaged.
bool OriginOf(const classbook::ClassFile &file, CopyOrigin *origin, QString *error);

struct UploadCell
{
    enum class State {
        Mine,     // changed in the file only: sent
        Theirs,   // changed on the server only: the file takes it
        Same,     // changed on both to the same text
        Conflict, // changed on both to different texts: the teacher keeps one
        Locked,   // changed in the file, but its item or term is locked: not sent
        NotYours, // a comment changed in the file by someone who does not lead the class
    };
    State state = State::Mine;
    int seat = 0;
    QString student; // the student's name
    QString item;    // the item's name; 導師評語 for the comment
    QString taken;   // the text when the copy was taken
    QString mine;    // the file's text
    QString theirs;  // the server's text now
    QString who;     // who changed the server's cell last (their login), for a conflict
    QDateTime at;    // and when
    bool comment = false;
    // The cell's keys and versions.
    qint64 serverItem = 0, serverStudent = 0, classId = 0;
    qint64 fileStudent = 0;
    QString fileItem;
    qint64 takenVersion = 0, serverVersion = 0;
};

// What an upload would do: every cell that differs anywhere, in seat and item order.
struct UploadPlan
{
    std::vector<UploadCell> cells;
    QString lockedNote; // why Locked cells are not sent, when some are
    // Items and students the file has and the section has not (added in the file), with marks:
    // never sent, named so.
    QStringList onlyHere;
};

// Reads the server's cells (one consistent snapshot) against the file's record.
Result PlanUpload(Server &server, const classbook::ClassFile &file, UploadPlan *plan);

enum class Keep { Undecided, Mine, Theirs };

// How an upload went, cells counted.
struct UploadSummary
{
    int sent = 0, taken = 0;
    int kept = 0; // changed in the file, not sent: Locked or NotYours
};

// Carries the plan out: keep holds one decision per cell of the plan (only a conflict's is
// read; an undecided conflict refuses the whole upload before anything is sent). The cells
// to send go in one transaction; then the file takes the server's texts and the new versions
// in one batch. A refusal by the server (a lock taken, a cell changed since the plan) sends
// nothing; plan again and retry.
Result Upload(Server &server, classbook::ClassFile &file, const UploadPlan &plan,
              const std::vector<Keep> &keep, UploadSummary *summary);

} // namespace school
