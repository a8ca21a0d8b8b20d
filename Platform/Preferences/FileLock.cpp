#include "Platform/Preferences/FileLock.h"

#include "Platform/Preferences/FileAccess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace Platform {

namespace {

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

FileLock::FileLock(const QString& path, Deadline deadline, const std::atomic<bool>* cancel)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = FileAccess::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // flock needs no write access: a lock file made read-only, or on a full inode table an
        // existing one, still orders the writers.
        const QString writeError = lastError();
        fd = FileAccess::open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error_ = writeError;
            return;
        }
    }
    if (!deadline && !cancel) {
        int result;
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            error_ = lastError();
            ::close(fd);
            return;
        }
        fd_ = fd;
        return;
    }
    // flock has no timeout: try, and look again after a pause that grows to a few milliseconds.
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error_ = lastError();
            ::close(fd);
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if ((deadline && now >= *deadline) || (cancel && cancel->load())) {
            timedOut_ = true;
            error_ = QStringLiteral("another process holds the lock");
            ::close(fd);
            return;
        }
        auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause);
        if (deadline)
            wait = std::min(wait, *deadline - now);
        std::this_thread::sleep_for(wait);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the last descriptor releases the lock
}

} // namespace Platform
