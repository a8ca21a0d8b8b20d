/*
 * Builds FileStamps from stat results and compares them field by field, so a caller can tell
 * whether a file changed between two looks without reading it.
 */
#include "Platform/Preferences/FileStamp.h"

#include <QFile>

namespace Platform {

FileStamp FileStamp::of(const struct stat& status)
{
    return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

FileStamp FileStamp::ofPath(const QString& path)
{
    struct stat status {};
    // A failed stat, such as a missing file or a denied path, gives the default stamp that does
    // not exist.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return of(status);
}

bool operator==(const FileStamp& a, const FileStamp& b)
{
    // Two missing stamps are equal whatever their other fields, and a missing one never equals a
    // present one.
    if (!a.exists || !b.exists)
        return a.exists == b.exists;
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
        a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
        a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

} // namespace Platform
