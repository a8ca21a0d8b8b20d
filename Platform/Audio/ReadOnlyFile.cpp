/*
 * Opens a file read-only and without blocking, by path or inside an open folder, and closes it
 * with the object.
 */
#include "Platform/Audio/ReadOnlyFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace Platform {

ReadOnlyFile::ReadOnlyFile(const QString& path) : ReadOnlyFile(AT_FDCWD, path) {}

// A failed openat stores -1, which isOpen() and identity() both treat as not open.
ReadOnlyFile::ReadOnlyFile(int folderFd, const QString& name)
    : fd_(::openat(folderFd, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
{
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<FileIdentity> ReadOnlyFile::identity() const
{
    return isOpen() ? FileIdentity::ofOpen(fd_) : std::nullopt;
}

} // namespace Platform
