// SPDX-License-Identifier: MIT
#include "classbook/atomicfile.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace classbook {

namespace {

// A hidden name of ours beside `base`: ".301.xlsx.PID.RANDOM.part".
constexpr char Suffix[] = ".part";

// ClearStale reads the process id in this name back to learn whether the writer still runs. The
// random number keeps two writers in one process from choosing the same name for the same base.
QByteArray HiddenName(const QByteArray &base)
{
    return '.' + base + '.' + QByteArray::number(qint64(::getpid())) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + Suffix;
}

// Removes the hidden files beside `base` left by writers of ours that no longer run.
void ClearStale(int dir, const QByteArray &base)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so the listing gets
    // one of its own; the caller goes on using dir afterwards.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const QByteArray prefix = '.' + base + '.';
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(Suffix))
            continue;
        // The 5 is the length of ".part". With base "301.xlsx", the name
        // ".301.xlsx.4242.k3f9.part" has the 10-character prefix ".301.xlsx.", so middle is
        // "4242.k3f9" and the process id 4242.
        const QByteArray middle = name.mid(prefix.size(), name.size() - prefix.size() - 5);
        bool ok = false;
        const qint64 pid = middle.left(middle.indexOf('.')).toLongLong(&ok);
        // Signal 0 sends nothing and just asks whether the process exists. ESRCH alone means it
        // does not; EPERM means another user's process has that id, and its file stays. Our own id
        // is passed over because another writer here may be at work.
        if (ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(dir, name.constData(), 0);
    }
    ::closedir(listing);
}

} // namespace

AtomicFile::AtomicFile(const QString &path) : m_path(path) {}

AtomicFile::~AtomicFile()
{
    m_device.close();
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_hidden.isEmpty())
        ::unlinkat(m_dir, m_hidden.constData(), 0);
    if (m_dir >= 0)
        ::close(m_dir);
}

bool AtomicFile::fail(int error)
{
    m_error = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

bool AtomicFile::open()
{
    const QFileInfo info(m_path);
    const QByteArray base = QFile::encodeName(info.fileName());
    m_dir = ::open(QFile::encodeName(info.absolutePath()).constData(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0)
        return fail(errno);
    ClearStale(m_dir, base);

    // The mode is a new file's (the umask applies); commit() gives it the replaced file's.
    m_fd = ::openat(m_dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd >= 0) {
        // A file without a name can be reached by path and later linked into the folder only
        // through /proc. If that path does not answer, the descriptor is given up and the file
        // gets a hidden name below.
        m_name = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
        m_unnamed = ::access(QFile::encodeName(m_name).constData(), W_OK) == 0;
        if (!m_unnamed) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    if (m_fd < 0) {
        const QByteArray hidden = HiddenName(base);
        m_fd = ::openat(m_dir, hidden.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return fail(errno);
        m_hidden = hidden;
        m_name = info.absolutePath() + u'/' + QFile::decodeName(hidden);
    }
    if (!m_device.open(m_fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
        m_error = m_device.errorString();
        return false;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_fd < 0)
        return fail(EBADF);
    // Bytes may still wait in QFile's own buffer, where fsync cannot see them, so they go to the
    // descriptor first. The error check also catches a write that failed earlier.
    if (!m_device.flush() || m_device.error() != QFileDevice::NoError) {
        m_error = m_device.errorString();
        return false;
    }
    if (::fsync(m_fd) != 0)
        return fail(errno);
    const QByteArray base = QFile::encodeName(QFileInfo(m_path).fileName());
    struct stat old;
    if (::fstatat(m_dir, base.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && ::fchmod(m_fd, old.st_mode & 07777) != 0)
        return fail(errno);
    if (m_unnamed) {
        const QByteArray hidden = HiddenName(base);
        // The /proc path is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the
        // file and not the link. linkat refuses a name that exists, hence the hidden name first
        // and the rename after it.
        if (::linkat(AT_FDCWD, QFile::encodeName(m_name).constData(), m_dir, hidden.constData(),
                     AT_SYMLINK_FOLLOW) != 0)
            return fail(errno);
        m_hidden = hidden;
    }
    if (::renameat(m_dir, m_hidden.constData(), m_dir, base.constData()) != 0)
        return fail(errno);
    m_hidden.clear();
    if (::fsync(m_dir) != 0)
        return fail(errno);
    return true;
}

} // namespace classbook
