/*
 * Creates real failure conditions for preference-store tests. SmallTmpfs mounts a size-limited
 * tmpfs and can fill it until writes fail with ENOSPC. OpenFault installs a hook in
 * Platform::FileAccess that makes matching opens fail with a chosen errno. ReadOnlyLockFile
 * combines a 0444 file with such a fault, and LockHolder keeps a lock held from a flock(1) child
 * process. Each object undoes its effect in its destructor.
 */
#include "Platform/testing/PreferenceFaults.h"

#include "Platform/Preferences/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Testing {

SmallTmpfs::SmallTmpfs(qint64 bytes)
    : path_(QDir::tempPath() + "/tavrin-tmpfs-" + QUuid::createUuid().toString(QUuid::Id128))
{
    if (!QDir().mkpath(path_)) {
        skipReason_ = "cannot make " + path_;
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    // When mounting is refused, the empty folder is removed and skipReason_ records the errno
    // text.
    if (::mount("tavrin-test", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        skipReason_ = QStringLiteral("mounting a tmpfs is not permitted here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        QDir().rmdir(path_);
        return;
    }
    mounted_ = true;
}

SmallTmpfs::~SmallTmpfs()
{
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    QDir().rmdir(path_);
}

bool SmallTmpfs::fill()
{
    // O_APPEND makes each retried write extend the filler file.
    const int fd = ::open(QFile::encodeName(path_ + "/filler").constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const QByteArray block(4096, 'x');
    // Whole blocks, then ever smaller writes for what is left of the last one.
    for (int size = int(block.size()); size > 0;) {
        if (::write(fd, block.constData(), size_t(size)) >= 0)
            continue;
        // An interrupted write is retried at the same size.
        if (errno == EINTR)
            continue;
        if (errno != ENOSPC) {
            ::close(fd);
            return false;
        }
        size /= 2;
    }
    ::close(fd);
    return true;
}

// Removing the filler frees the space again; the mount stays in place.
void SmallTmpfs::release() { QFile::remove(path_ + "/filler"); }

OpenFault::OpenFault(QString suffix, int error, int times, bool writableOnly)
{
    const QByteArray ending = QFile::encodeName(suffix);
    // The hook copies these shared counters, so hits() sees its counts and the remaining number of
    // failures persists between calls.
    auto hits = hits_;
    auto left = std::make_shared<std::atomic<int>>(times);
    Platform::FileAccess::setFault([=](const QByteArray& path, int flags) {
        if (!path.endsWith(ending))
            return 0;
        if (writableOnly && (flags & O_ACCMODE) == O_RDONLY)
            return 0;
        // A count of 0 stops the faults; a negative count is never decremented and so never
        // reaches 0, making every match fail. With times 2, two opens fail and later ones pass.
        if (left->load() == 0)
            return 0;
        if (left->load() > 0)
            --*left;
        ++*hits;
        return error;
    });
}

// Clears the hook so that opens behave normally again.
OpenFault::~OpenFault() { Platform::FileAccess::setFault({}); }

namespace {

QString madeReadOnly(const QString& path)
{
    QFile file(path);
    // Append mode creates the file if it is missing without truncating one that exists.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.close();
    ::chmod(QFile::encodeName(path).constData(), 0444);
    return path;
}

} // namespace

// The file is made read-only before the fault is built, which refuses every open for writing
// (times -1, writableOnly true).
ReadOnlyLockFile::ReadOnlyLockFile(const QString& lockPath) : refuseWrites_(madeReadOnly(lockPath), EACCES, -1, true) {}

LockHolder::LockHolder(const QString& lockPath)
{
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty())
        return;
    // Says so once it holds the lock, then keeps it until its input closes or it is killed.
    process_.start(flock, {lockPath, QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo locked; exec cat")});
    if (!process_.waitForStarted())
        return;
    // Waits for the first line or until the child exits; without flock on the PATH, holds_ stays
    // false.
    while (!process_.canReadLine() && process_.state() == QProcess::Running)
        process_.waitForReadyRead(60000);
    // holds_ is set only when the child's first line reads exactly "locked".
    holds_ = process_.readLine().trimmed() == "locked";
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // The lock is held only while the child runs, so killing it and waiting frees the lock.
    process_.kill();
    process_.waitForFinished(60000);
    holds_ = false;
}

} // namespace Testing
