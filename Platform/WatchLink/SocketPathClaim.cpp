#include "Platform/WatchLink/SocketPathClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The socket's folder: created 0700 when missing, restricted to 0700 when it is this user's own.
// A folder of another user, or a shared one (sticky, like /tmp), is refused and left as it is.
bool preparePrivateFolder(const QString& folder, QString* error)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot create the private folder %1: %2").arg(folder, systemError());
            return false;
        }
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (info.st_uid != ::getuid() || (info.st_mode & S_ISVTX) != 0) {
        *error = QStringLiteral("%1 is not a private folder of this user").arg(folder);
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot restrict the folder %1: %2").arg(folder, systemError());
        return false;
    }
    return true;
}

// A socket file is only ever replaced by another socket; anything else at the path is kept.
bool removeStaleSocket(const QString& socketPath, QString* error)
{
    const QByteArray path = QFile::encodeName(socketPath);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return true;
    if (!S_ISSOCK(info.st_mode)) {
        *error = QStringLiteral("%1 exists and is not a socket").arg(socketPath);
        return false;
    }
    if (::unlink(path.constData()) != 0) {
        *error = QStringLiteral("cannot remove the stale socket %1: %2").arg(socketPath, systemError());
        return false;
    }
    return true;
}

bool isFileAt(int fd, const QByteArray& path)
{
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino;
}

} // namespace

std::unique_ptr<SocketPathClaim> SocketPathClaim::claim(const QString& socketPath, QString* error)
{
    const QString folder = QFileInfo(socketPath).absolutePath();
    if (!preparePrivateFolder(folder, error))
        return nullptr;
    const QByteArray lockPath = QFile::encodeName(socketPath + ".lock");
    int lockFd = -1;
    for (int attempt = 0; attempt < 3 && lockFd < 0; ++attempt) {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            *error = QStringLiteral("cannot open the lock file %1: %2").arg(QFile::decodeName(lockPath), systemError());
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            *error = errno == EWOULDBLOCK
                ? QStringLiteral("another running instance is already serving the watch link at %1").arg(socketPath)
                : QStringLiteral("cannot lock %1: %2").arg(QFile::decodeName(lockPath), systemError());
            ::close(fd);
            return nullptr;
        }
        // A holder removes the lock file as it lets go: a lock on a file no longer at the path is
        // no claim.
        if (isFileAt(fd, lockPath))
            lockFd = fd;
        else
            ::close(fd);
    }
    if (lockFd < 0) {
        *error = QStringLiteral("the lock file %1 keeps changing").arg(QFile::decodeName(lockPath));
        return nullptr;
    }
    if (!removeStaleSocket(socketPath, error)) {
        ::close(lockFd);
        return nullptr;
    }
    return std::unique_ptr<SocketPathClaim>(new SocketPathClaim(socketPath, lockFd));
}

SocketPathClaim::SocketPathClaim(QString socketPath, int lockFd) : socketPath_(std::move(socketPath)), lockFd_(lockFd) {}

SocketPathClaim::~SocketPathClaim()
{
    ::unlink(QFile::encodeName(socketPath_).constData());
    ::unlink(QFile::encodeName(socketPath_ + ".lock").constData()); // while still holding it
    ::close(lockFd_);
}

bool SocketPathClaim::restrictSocketFile(QString* error) const
{
    if (::chmod(QFile::encodeName(socketPath_).constData(), 0600) == 0)
        return true;
    *error = QStringLiteral("cannot restrict %1: %2").arg(socketPath_, systemError());
    return false;
}

} // namespace Platform
