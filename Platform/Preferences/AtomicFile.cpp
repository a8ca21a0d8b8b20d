/*
 * Provides POSIX helpers for replacing preference files. writeFileAtomically writes a temporary
 * file beside the target, syncs it, renames it over the target and then syncs the folder.
 * writeTarget follows symbolic links to the file a write would reach, and syncPath flushes a file
 * or folder by path.
 */
#include "Platform/Preferences/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool writeAll(int fd, const QByteArray& data)
{
    const char* cursor = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write may accept only part of the data, so the loop continues from the cursor and
        // retries after EINTR.
        const ssize_t written = ::write(fd, cursor, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cursor += written;
        left -= written;
    }
    return true;
}

} // namespace

bool syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString writeTarget(const QString& path)
{
    QString target = path;
    // Forty hops bound a link cycle; when they run out, the last path reached is returned.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo link(target);
        if (!link.isSymLink())
            return target;
        char buffer[4096];
        const ssize_t length = ::readlink(QFile::encodeName(target).constData(), buffer, sizeof buffer);
        // A failed readlink, or a link 4096 bytes or longer, stops the walk at the current path.
        if (length <= 0 || size_t(length) >= sizeof buffer)
            return target;
        const QString next = QFile::decodeName(QByteArray(buffer, length));
        // A relative link resolves against the link's own folder: /a/b pointing to ../c gives
        // /a/../c.
        target = QFileInfo(next).isAbsolute() ? next : link.absolutePath() + '/' + next;
    }
    return target;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error, int mode)
{
    const QByteArray target = QFile::encodeName(path);
    // mkostemp replaces the six X's and creates the file exclusively; it is made in the target's
    // folder so the rename stays on one file system.
    QByteArray temp = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    auto fail = [&](bool removeTemp) {
        if (error)
            *error = lastError();
        if (removeTemp)
            ::unlink(temp.constData());
        return false;
    };
    if (fd < 0)
        return fail(false);
    // The mode is set on the temporary file so the renamed file carries it.
    const bool written = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    // close may overwrite errno, so the write-side error is saved and restored for fail() to
    // report.
    const int savedErrno = errno;
    const bool closed = ::close(fd) == 0; // a network file system may report a failed write here
    if (!written)
        errno = savedErrno;
    if (!written || !closed)
        return fail(true);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(true);
    // The folder sync result is ignored because the new content is already in place.
    syncPath(QFileInfo(path).absolutePath());
    return true;
}

} // namespace Platform
