// SPDX-License-Identifier: MIT
#pragma once

// Where a class lives, as the windows and the class book's operations reach it: one class
// file (ClassFile, SQLite), or one section of the school's database (school::SectionStore,
// PostgreSQL). Either way the class is read as one snapshot in memory, every change is a
// Batch handed to apply(), which checks it, keeps it whole or not at all and hands back the
// batch that undoes it, and Changed is emitted after the change is kept, for the store's own
// changes and for those someone else made (fromElsewhere). A refusal is a message that says
// what and why, in Traditional Chinese with the English; a refused apply changes nothing and
// emits nothing.

#include "classbook/classdata.h"
#include "classbook/scheme/scheme.h"

#include <QObject>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace classbook {

struct Batch;
struct ChangeSet;

class ClassStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The class file's path; empty for a store that is no file (the school's server).
    virtual QString path() const = 0;
    // Whether apply() may succeed at all (a file opened to read, a login that only reads).
    virtual bool writable() const = 0;
    // What a login may change: the marks, the comments (導師評語), or the rest of the class
    // (students, subjects, schemes, settings). apply() refuses a batch touching a part that
    // is not; a class file's login may change every part it writes at all.
    enum class Part { Marks, Comments, Class };
    virtual bool mayWrite(Part part) const
    {
        (void)part;
        return writable();
    }

    virtual const ClassInfo &info() const = 0;
    virtual SheetShape shape() const = 0;
    virtual const std::vector<QString> &settings() const = 0;
    // A scheme class's subjects, in ascending ids (at least one); none for a sheet class.
    virtual const std::vector<Subject> &subjects() const = 0;
    virtual const Subject *subject(SubjectId id) const = 0; // null if not held
    virtual const Subject *subjectNamed(const QString &name) const = 0;
    // An id no subject of the class has held in this session or holds now.
    virtual SubjectId newSubjectId() const = 0;
    virtual const SchoolDetails &school() const = 0;
    virtual const std::vector<QString> &phrases() const = 0;  // 常用評語
    virtual const std::vector<Student> &students() const = 0; // ascending ids
    virtual const Student *student(StudentId id) const = 0;   // null if not held
    virtual int indexOf(StudentId id) const = 0;              // -1 if not held

    // All or nothing. On success fills *inverse (may be null) with the batch that undoes this
    // one exactly, updates the snapshot and emits Changed. On failure nothing changed and
    // *error says what and why. An empty batch succeeds and does nothing.
    virtual bool apply(const Batch &batch, Batch *inverse, QString *error) = 0;

signals:
    void Changed(const classbook::ChangeSet &changes);
};

} // namespace classbook
