#pragma once

#include "Platform/Audio/FileIdentity.h"

#include <QString>

#include <optional>

namespace Platform {

// A file opened for reading without waiting, so that a pipe given a sound file's name cannot block
// its reader; closed with the object.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path);
    // `name` inside the open folder `folderFd`.
    ReadOnlyFile(int folderFd, const QString& name);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // What the open file is; none unless it is open and a regular file.
    std::optional<FileIdentity> identity() const;

private:
    int fd_;
};

} // namespace Platform
