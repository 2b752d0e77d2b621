// SPDX-License-Identifier: MIT
#pragma once

// A file written beside its target and put in its place whole, for every export. The new file
// is made in the target's folder without a name (O_TMPFILE), so a process killed while writing
// leaves nothing behind; commit() flushes it, links it in under a hidden name of ours and
// renames that over the target, then flushes the folder. Where the file system makes no unnamed
// file, the file has the hidden name from the start, and the next write to the same folder
// removes such a file whose writer no longer runs.
//
// One rule for a symbolic link at the target: the rename replaces the link with the new file;
// the file the link pointed to is never written. The new file takes the mode of the regular
// file it replaces, else a new file's (0666 less the umask).

#include <QFile>
#include <QString>

namespace classbook {

class AtomicFile
{
public:
    explicit AtomicFile(const QString &path);
    ~AtomicFile(); // without commit(), the new file goes and the target stays as it was
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Makes the new file, empty. False with errorString() set when the folder refuses it.
    bool open();
    // The new file as a device open for writing.
    QFile *device() { return &m_device; }
    // A name that opens the new file itself, for writers that take a file name (libxlsxwriter,
    // minizip): /proc/self/fd/N for an unnamed file, else its hidden name.
    QString fileName() const { return m_name; }
    // Flushes the file, puts it at the target and flushes the folder. False with errorString()
    // set on any failure; the target is then as it was, but for a failed flush of the folder
    // after the rename.
    bool commit();
    QString errorString() const { return m_error; }

private:
    bool fail(int error);

    QString m_path;
    QString m_name;
    QByteArray m_hidden; // the hidden name, once the file has one
    QFile m_device;
    QString m_error;
    int m_fd = -1;
    int m_dir = -1;
    bool m_unnamed = false;
};

} // namespace classbook
