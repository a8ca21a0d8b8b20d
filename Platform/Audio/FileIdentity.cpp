/*
 * Builds FileIdentity values from the results of stat, fstatat or fstat. All three pass through
 * fromStat, which refuses anything but a regular file. stat, and fstatat with flags 0, follow
 * symbolic links, so a link gives its target's identity.
 */
#include "Platform/Audio/FileIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace Platform {

namespace {

std::optional<FileIdentity> fromStat(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    // The modification time is folded into nanoseconds: tv_sec 1 and tv_nsec 500 give
    // 1,000,000,500.
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size),
                        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return fromStat(info);
}

std::optional<FileIdentity> FileIdentity::at(int directoryFd, const char* name)
{
    struct stat info {};
    if (::fstatat(directoryFd, name, &info, 0) != 0)
        return std::nullopt;
    return fromStat(info);
}

std::optional<FileIdentity> FileIdentity::ofOpen(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return fromStat(info);
}

} // namespace Platform
