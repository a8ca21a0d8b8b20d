#pragma once

#include <QString>

#include <sys/stat.h>

namespace Platform {

// What tells one version of a file from another without reading it: device, inode, size and
// times. A file replaced by rename gets a new inode, one rewritten in place a new size or time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const struct stat& status);
    // The stamp of the file at `path` now; one that does not exist when it cannot be read.
    static FileStamp ofPath(const QString& path);

    friend bool operator==(const FileStamp& a, const FileStamp& b);
};

} // namespace Platform
