#include "Platform/WatchLink/SocketPathClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <signal.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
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

// Whether a socket bound to the file (device, inode) is listening, asked of the kernel by the file's
// identity: its name in the kernel's tables stays the one it was bound to, whatever renames follow.
// (Connecting to find out would start the service behind a socket-activated one.) Only system
// calls and the stack: it runs in the guardian too.
bool isListenedOn(dev_t device, ino_t inode)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return false;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    query.request.udiag_states = 1u << 10; // TCP_LISTEN
    query.request.udiag_show = UDIAG_SHOW_VFS;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (::sendto(fd, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == ssize_t(sizeof query)) {
        alignas(nlmsghdr) char buffer[32768];
        for (bool done = false; !done;) {
            ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
            if (size < 0 && errno == EINTR)
                continue;
            if (size <= 0)
                break;
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, size); header = NLMSG_NEXT(header, size)) {
                if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
                int length = int(header->nlmsg_len) - int(NLMSG_LENGTH(sizeof *message));
                for (auto* attribute = (rtattr*)(message + 1); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
                    if (attribute->rta_type != UNIX_DIAG_VFS)
                        continue;
                    const auto* file = static_cast<const unix_diag_vfs*>(RTA_DATA(attribute));
                    // The kernel's own device numbers: 12 bits of major above 20 bits of minor.
                    if (file->udiag_vfs_ino == inode && (file->udiag_vfs_dev >> 20) == major(device) &&
                        (file->udiag_vfs_dev & 0xfffff) == minor(device))
                        found = true;
                }
            }
        }
    }
    ::close(fd);
    return found;
}

// Whether the file at `path` is a socket that is listened on.
bool isListenedSocket(const char* path)
{
    struct stat info {};
    return ::lstat(path, &info) == 0 && S_ISSOCK(info.st_mode) && isListenedOn(info.st_dev, info.st_ino);
}

// Puts the service manager's socket back at `path` when the socket there is dead or missing. For
// a process that ended while the manager's socket was put aside: system calls only.
void putManagedSocketBack(const char* path, const char* managedPath)
{
    struct stat info {};
    if (::lstat(managedPath, &info) != 0 || !S_ISSOCK(info.st_mode))
        return;
    if (::lstat(path, &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || isListenedOn(info.st_dev, info.st_ino))
            return;
        ::unlink(path);
    }
    ::renameat2(AT_FDCWD, managedPath, AT_FDCWD, path, RENAME_NOREPLACE);
}

// A socket file is only ever replaced by another socket; anything else at the path is kept. A
// socket that is still listened on without the lock is the service manager's (socket activation):
// it is put aside, to be put back when this claim goes. One put aside by a process that ended
// before it could put it back stays aside for this claim; a dead one there goes.
bool clearSocketPath(const QString& socketPath, QString* error)
{
    const QByteArray path = QFile::encodeName(socketPath);
    const QByteArray managedPath = QFile::encodeName(socketPath + ".managed");
    struct stat info {};
    if (::lstat(managedPath.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && !isListenedOn(info.st_dev, info.st_ino))
        ::unlink(managedPath.constData());
    if (::lstat(path.constData(), &info) != 0)
        return true;
    if (!S_ISSOCK(info.st_mode)) {
        *error = QStringLiteral("%1 exists and is not a socket").arg(socketPath);
        return false;
    }
    const bool managed = isListenedOn(info.st_dev, info.st_ino);
    const int result = managed ? ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, managedPath.constData(), RENAME_NOREPLACE)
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

bool isSocketFile(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A child process that puts the service manager's socket back should this process end before it
// does (killed while the socket is aside). It waits on a pipe: the byte 'R' tells it all is back,
// the pipe's end alone that this process is gone. It runs system calls only, as fits a child of a
// process with threads.
std::pair<pid_t, int> startGuardian(const QString& socketPath)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {-1, -1};
    const QByteArray path = QFile::encodeName(socketPath);
    const QByteArray managed = QFile::encodeName(socketPath + ".managed");
    const QByteArray lock = QFile::encodeName(socketPath + ".lock");
    // Readable once this process has ended whole, all its threads and files gone.
    const int holder = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        if (ends[0] != 3)
            ::dup2(ends[0], 3);
        if (holder >= 0 && holder != 4)
            ::dup2(holder, 4);
        ::close_range(holder >= 0 ? 5 : 4, ~0u, 0);
        ::close_range(0, 2, 0);
        bool released = false;
        for (;;) {
            char byte = 0;
            const ssize_t got = ::read(3, &byte, 1);
            if (got == 1)
                released = released || byte == 'R';
            else if (got < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        if (!released) {
            // An ending process lets go of its files one by one: its lock may go before its
            // listening socket, which would still look alive. Wait until it has ended whole
            // (bounded, should that never come).
            if (holder >= 0) {
                pollfd ended{4, POLLIN, 0};
                while (::poll(&ended, 1, 10'000) < 0 && errno == EINTR) {
                }
            }
            // The lock may outlive the pipe by a moment as the process ends; a claimant that took it
            // meanwhile has seen to the socket itself, which the checks below find.
            const int fd = ::open(lock.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            int locked;
            while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (fd >= 0 && locked == 0) {
                putManagedSocketBack(path.constData(), managed.constData());
                ::unlink(lock.constData());
            }
        }
        ::_exit(0);
    }
    ::close(ends[0]);
    if (holder >= 0)
        ::close(holder);
    if (pid < 0) {
        ::close(ends[1]);
        return {-1, -1};
    }
    return {pid, ends[1]};
}

void stopGuardian(pid_t pid, int pipe, bool released)
{
    if (pid < 0)
        return;
    if (released)
        [[maybe_unused]] const ssize_t sent = ::write(pipe, "R", 1);
    ::close(pipe);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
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

namespace {

constexpr int lockWaitSteps = 50;
constexpr long lockWaitStepNanoseconds = 10'000'000; // 50 x 10 ms

} // namespace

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
        // A guardian left by a killed holder takes the lock for a moment to put the service
        // manager's socket back: a lock held that briefly is waited for.
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        for (int wait = 0; locked != 0 && (errno == EWOULDBLOCK || errno == EINTR) && wait < lockWaitSteps; ++wait) {
            const timespec step{0, lockWaitStepNanoseconds};
            ::nanosleep(&step, nullptr);
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        }
        if (locked != 0) {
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
    auto claim = std::unique_ptr<SocketPathClaim>(new SocketPathClaim(socketPath, lockFd, adopted));
    if (adopted)
        return claim;
    // The service manager's socket may be put aside: from now on a guardian sees it back.
    const QByteArray path = QFile::encodeName(socketPath);
    if (isListenedSocket(path.constData()) || isSocketFile(QFile::encodeName(socketPath + ".managed")))
        std::tie(claim->guardianPid_, claim->guardianPipe_) = startGuardian(socketPath);
    if (!clearSocketPath(socketPath, error))
        return nullptr;
    claim->cleared_ = true;
    return claim;
}

SocketPathClaim::SocketPathClaim(QString socketPath, int lockFd, bool adopted)
    : socketPath_(std::move(socketPath)), lockFd_(lockFd), adopted_(adopted)
{
}

SocketPathClaim::~SocketPathClaim()
{
    if (cleared_) {
        const QByteArray path = QFile::encodeName(socketPath_);
        if (isSocketFile(path))
            ::unlink(path.constData()); // this claim's own socket
        // The service manager's socket goes back to where it listens.
        putManagedSocketBack(path.constData(), QFile::encodeName(socketPath_ + ".managed").constData());
    }
    stopGuardian(guardianPid_, guardianPipe_, true);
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
