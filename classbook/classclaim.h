// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <compare>
#include <map>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace classbook {

// The claim: which one ClassFile may write a class file. It is an open-file-description
// lock (F_OFD_SETLK) on one byte of the file that SQLite never locks, taken on a descriptor
// kept for it. Unlike a POSIX lock it belongs to that descriptor alone: whatever else the
// process opens and closes (a file dialog's type probe, a thumbnailer, a second ClassFile)
// cannot drop it, and it refuses a second writer in this process as in any other. Every
// writer of ours (a window, an import, a settings change, Create) takes the claim before
// SQLite touches the file; readers never take it, so they never refuse each other nor the
// writer.
//
// SQLite's own locks are POSIX locks, which the process loses when it closes any descriptor
// of the file. So the descriptors kept here are closed only when no ClassFile of this process
// has the file open any more, after its connection has gone, and no other code of ours opens a
// class file: the header is read through SQLite's own file layer, and file dialogs tell a
// class file by its name. Should a component that is not ours still do it, the loss is
// harmless: a writer also holds open-file-description read locks on the bytes SQLite reads
// "another connection is open" from (Guard), so no connection anywhere folds or deletes the
// writer's log or resets its index, and a reader never checkpoints the log nor deletes it
// unless it holds the claim itself at that moment.
constexpr off_t ClaimByte = 0x3FFFFF00; // below SQLite's lock bytes (from 0x40000000)

class Claims
{
public:
    struct Key
    {
        dev_t device;
        ino_t inode;
        friend auto operator<=>(const Key &, const Key &) = default;
    };

    static Claims &Instance();

    // Registers a user of the file (canonical path). write: takes the claim too, waiting up
    // to waitMs for a writer about to finish. On failure *why says what, *held is set if
    // another writer has the file, and nothing is registered.
    enum class Result { Ok, Held, HeldHere, NotWritable, Failed };
    Result Enter(const QString &path, bool write, int waitMs, Key *key, QString *why);

    // A writer's guard over SQLite's own locks, which this process may lose: shared
    // open-file-description locks on the file's SHARED byte range and on the index's
    // "someone has it open" byte, so that no other connection ever finds itself the last
    // one and folds or deletes the log, nor resets the index under the writer. Released
    // (Unguard) before the writer's connection closes, which then needs those bytes itself.
    bool Guard(const Key &key, const QString &path);
    void Unguard(const Key &key);

    // Takes the claim for a reader about to close, without waiting; false if a writer has it.
    bool TryClaim(const Key &key);

    // Whether the file descriptor kept for the key still names the file at path: false if the
    // file was deleted, renamed or replaced since.
    bool StillAt(const Key &key, const QString &path) const;

    // Drops a user; a writer's claim (or a reader's, taken to close) goes with it. The last
    // user's connection is gone by now, so the descriptors may close.
    void Leave(const Key &key, bool writer);

private:
    struct Entry
    {
        std::vector<int> fds;
        int users = 0;
        bool claimed = false;
        bool readerClaim = false;
        int claimFd = -1;
        int shmFd = -1;
    };

    // SQLite's lock bytes: the database file's SHARED range, and the byte of its index file
    // that every connection holding the index open keeps a read lock on.
    static constexpr off_t SharedFirst = 0x40000002;
    static constexpr off_t SharedSize = 510;
    static constexpr off_t IndexOpenByte = 128;

    static bool Lock(int fd, short type, off_t start, off_t length);

    // A descriptor that failed is kept with its file's other users, or closed if there are
    // none (then no connection of ours has the file's locks to lose).
    void Park(int fd, const Key &key);
    Result Forget(const Key &key, Result result);

    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
};

} // namespace classbook
