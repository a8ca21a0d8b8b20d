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

// Whether a socket is listening at `path`, read from the kernel's table (connecting to find out
// would start the service behind a socket-activated one).
bool isListenedOn(const QByteArray& path)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    constexpr unsigned acceptingConnections = 0x10000; // __SO_ACCEPTCON
    table.readLine(); // the column names
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields[7] == path && (fields[3].toUInt(nullptr, 16) & acceptingConnections))
            return true;
    }
    return false;
}

// A socket file is only ever replaced by another socket; anything else at the path is kept. A
// socket that is still listened on without the lock is the service manager's (socket activation):
// it is put aside, to be put back when this claim goes.
bool clearSocketPath(const QString& socketPath, QString* error)
{
    const QByteArray path = QFile::encodeName(socketPath);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return true;
    if (!S_ISSOCK(info.st_mode)) {
        *error = QStringLiteral("%1 exists and is not a socket").arg(socketPath);
        return false;
    }
    const bool managed = isListenedOn(path);
    const int result = managed ? ::rename(path.constData(), QFile::encodeName(socketPath + ".managed").constData())
                               : ::unlink(path.constData());
    if (result != 0) {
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
    return take(socketPath, false, error);
}

std::unique_ptr<SocketPathClaim> SocketPathClaim::claimAdopted(const QString& socketPath, QString* error)
{
    return take(socketPath, true, error);
}

std::unique_ptr<SocketPathClaim> SocketPathClaim::take(const QString& socketPath, bool adopted, QString* error)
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
    if (!adopted && !clearSocketPath(socketPath, error)) {
        ::close(lockFd);
        return nullptr;
    }
    return std::unique_ptr<SocketPathClaim>(new SocketPathClaim(socketPath, lockFd, adopted));
}

SocketPathClaim::SocketPathClaim(QString socketPath, int lockFd, bool adopted)
    : socketPath_(std::move(socketPath)), lockFd_(lockFd), adopted_(adopted)
{
}

SocketPathClaim::~SocketPathClaim()
{
    if (!adopted_) {
        ::unlink(QFile::encodeName(socketPath_).constData());
        // The service manager's socket goes back to where it listens.
        ::rename(QFile::encodeName(socketPath_ + ".managed").constData(), QFile::encodeName(socketPath_).constData());
    }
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
