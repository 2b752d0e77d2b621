// SPDX-License-Identifier: MIT
#include "classbook/classclaim.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace classbook {

Claims &Claims::Instance()
{
    static Claims claims;
    return claims;
}

// Opens a descriptor, finds the file's identity from it with fstat and files it under that key, so
// two paths to one file share an Entry. m_mutex is held throughout, the wait for the claim
// included. The user is counted only once everything has succeeded.
Claims::Result Claims::Enter(const QString &path, bool write, int waitMs, Key *key, QString *why)
{
    std::lock_guard lock(m_mutex);
    const QByteArray name = QFile::encodeName(path);
    // A reader's descriptor may write too where the file allows, so that it can take the
    // claim on closing (~ClassFile); it never writes through it.
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && !write)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return write && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)
                   ? Result::NotWritable
                   : Result::Failed;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        // Even this descriptor may not just be closed: if the file is open elsewhere in the
        // process, closing it would drop SQLite's POSIX locks there. Park keeps it with the other
        // users.
        Park(fd, {st.st_dev, st.st_ino});
        return Result::Failed;
    }
    *key = {st.st_dev, st.st_ino};
    Entry &entry = m_entries[*key];
    entry.fds.push_back(fd); // from here on closed only with the last user
    if (write) {
        // A second writer in this process is answered from the entry without asking the kernel.
        // The new descriptor stays in fds, closed with the last user.
        if (entry.claimed)
            return Forget(*key, Result::HeldHere);
        struct flock claim
        {
        };
        claim.l_type = F_WRLCK;
        claim.l_whence = SEEK_SET;
        claim.l_start = ClaimByte;
        claim.l_len = 1;
        // With waitMs 1000 the lock is tried at 0, 5, 10 and so on up to 1000, which makes 201
        // tries with 200 sleeps between them. With 0 it is tried once.
        for (int waited = 0;; waited += 5) {
            if (::fcntl(fd, F_OFD_SETLK, &claim) == 0)
                break;
            if ((errno != EAGAIN && errno != EACCES) || waited >= waitMs) {
                *why = QString::fromLocal8Bit(std::strerror(errno));
                return Forget(*key,
                              errno == EAGAIN || errno == EACCES ? Result::Held : Result::Failed);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        entry.claimed = true;
        entry.claimFd = fd;
    }
    ++entry.users;
    return Result::Ok;
}

bool Claims::Guard(const Key &key, const QString &path)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.claimFd < 0)
        return false;
    Entry &entry = it->second;
    const int shm =
        ::open(QFile::encodeName(path + QStringLiteral("-shm")).constData(), O_RDWR | O_CLOEXEC);
    if (shm < 0)
        return false;
    entry.fds.push_back(shm); // closed only with the file's last user, like the others
    entry.shmFd = shm;
    // Both are read locks, so they refuse the exclusive lock another connection needs on these
    // bytes while leaving its shared locks alone.
    return Lock(entry.claimFd, F_RDLCK, SharedFirst, SharedSize) &&
           Lock(shm, F_RDLCK, IndexOpenByte, 1);
}

void Claims::Unguard(const Key &key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    if (it->second.claimFd >= 0)
        Lock(it->second.claimFd, F_UNLCK, SharedFirst, SharedSize);
    if (it->second.shmFd >= 0)
        Lock(it->second.shmFd, F_UNLCK, IndexOpenByte, 1);
}

bool Claims::TryClaim(const Key &key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.claimed)
        return false;
    // A write lock can be taken only through a descriptor open for writing, so those that Enter
    // had to open read-only are passed over.
    for (const int fd : it->second.fds) {
        struct flock claim
        {
        };
        claim.l_type = F_WRLCK;
        claim.l_whence = SEEK_SET;
        claim.l_start = ClaimByte;
        claim.l_len = 1;
        if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR && ::fcntl(fd, F_OFD_SETLK, &claim) == 0) {
            it->second.claimed = true;
            it->second.claimFd = fd;
            it->second.readerClaim = true;
            return true;
        }
    }
    return false;
}

bool Claims::StillAt(const Key &key, const QString &path) const
{
    struct stat now
    {
    };
    // A file put in place by a rename has another inode, which shows here. The link count checked
    // below falls to 0 once the last name of the kept file is gone.
    if (::stat(QFile::encodeName(path).constData(), &now) != 0 || now.st_dev != key.device ||
        now.st_ino != key.inode)
        return false;
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    struct stat held
    {
    };
    return it != m_entries.end() && !it->second.fds.empty() &&
           ::fstat(it->second.fds.front(), &held) == 0 && held.st_nlink > 0;
}

void Claims::Leave(const Key &key, bool writer)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    Entry &entry = it->second;
    // A reader leaving beside a writer must not drop the writer's claim, so the lock is released
    // only by the writer or when a reader took it in TryClaim.
    if (entry.claimed && (writer || entry.readerClaim)) {
        struct flock release
        {
        };
        release.l_type = F_UNLCK;
        release.l_whence = SEEK_SET;
        release.l_start = ClaimByte;
        release.l_len = 1;
        ::fcntl(entry.claimFd, F_OFD_SETLK, &release);
        entry.claimed = false;
        entry.readerClaim = false;
        entry.claimFd = -1;
    }
    if (--entry.users <= 0) {
        for (const int fd : entry.fds)
            ::close(fd);
        m_entries.erase(it);
    }
}

bool Claims::Lock(int fd, short type, off_t start, off_t length)
{
    struct flock l
    {
    };
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Expects m_mutex to be held already, as Forget does; std::mutex cannot be locked twice by one
// thread, so neither takes it.
void Claims::Park(int fd, const Key &key)
{
    const auto it = m_entries.find(key);
    if (it != m_entries.end())
        it->second.fds.push_back(fd);
    else
        ::close(fd);
}

// Hands result through so that Enter can return it in one step. The entry goes, with its
// descriptors, only if nobody is registered; otherwise the failed attempt's descriptor waits there
// for the last user.
Claims::Result Claims::Forget(const Key &key, Result result)
{
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && it->second.users == 0) {
        for (const int fd : it->second.fds)
            ::close(fd);
        m_entries.erase(it);
    }
    return result;
}

} // namespace classbook
