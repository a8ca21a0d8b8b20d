/*
 * Receives data into a uniquely named file in a private folder: write loops until every byte is
 * out, and finish syncs and closes the file. The destructor closes a descriptor still open and
 * unlinks the path, so a file the caller has not moved away is deleted. Failures from write and
 * finish are kept as text for errorString.
 */
#include "Platform/WatchLink/StagedFile.h"

#include "Platform/Desktop/Paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace Platform {

namespace {
const char* const filePrefix = "transfer-";

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

std::unique_ptr<StagedFile> StagedFile::create(const QString& folder, QString* error)
{
    if (!Paths::ensurePrivateDirectory(folder)) {
        *error = systemError("cannot create the staging folder");
        return nullptr;
    }
    // mkostemp replaces the six X characters in place, so name then holds the created file's path;
    // the file is created exclusively.
    QByteArray name = QFile::encodeName(folder + "/" + filePrefix + "XXXXXX");
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = systemError("cannot create a staging file");
        return nullptr;
    }
    return std::unique_ptr<StagedFile>(new StagedFile(fd, QFile::decodeName(name)));
}

void StagedFile::removeLeftovers(const QString& folder)
{
    // Only names with the shared prefix are matched; System includes non-regular files such as
    // sockets.
    const QStringList leftovers = QDir(folder).entryList({QString(filePrefix) + "*"}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : leftovers)
        QFile::remove(folder + "/" + name);
}

StagedFile::StagedFile(int fd, QString path) : fd_(fd), path_(std::move(path)) {}

StagedFile::~StagedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(QFile::encodeName(path_).constData());
}

bool StagedFile::write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        // A signal before any byte is written retries; a short write advances and loops for the
        // rest (10 bytes with 6 written retries the last 4).
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as failure, so the loop cannot spin.
        if (written <= 0)
            return fail("cannot write the staging file");
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool StagedFile::finish()
{
    if (::fsync(fd_) != 0)
        return fail("cannot sync the staging file");
    const int fd = fd_;
    // Cleared before close, so the destructor never closes the descriptor twice, even when close
    // fails.
    fd_ = -1;
    if (::close(fd) != 0)
        return fail("cannot close the staging file");
    return true;
}

bool StagedFile::fail(const char* what)
{
    error_ = systemError(what);
    return false;
}

} // namespace Platform
