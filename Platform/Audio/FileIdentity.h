#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace Platform {

// What tells one version of a file from another without reading it: where it lives (device, inode)
// and what was last written (size, modification time).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    // The identity of a regular file (symbolic links followed); none for anything else.
    static std::optional<FileIdentity> of(const QString& path);
    // The same for `name` inside the open folder `directoryFd`.
    static std::optional<FileIdentity> at(int directoryFd, const char* name);
    // The same for the file open as `fd`.
    static std::optional<FileIdentity> ofOpen(int fd);
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;
};

inline std::size_t qHash(const FileIdentity& identity, std::size_t start = 0) noexcept
{
    return qHashMulti(start, identity.device, identity.inode, identity.size, identity.modifiedNs);
}

} // namespace Platform
