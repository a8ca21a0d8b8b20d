#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform {

// What tells one file content from another without reading it: a file counts as unchanged while
// its device, inode, size and modification time stay the same.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;

    // The identity of a regular file (symbolic links followed); none for anything else.
    static std::optional<FileIdentity> of(const QString& path);
    // The same for `name` inside the open folder `directoryFd`.
    static std::optional<FileIdentity> at(int directoryFd, const char* name);
};

inline std::size_t qHash(const FileIdentity& identity, std::size_t seed = 0) noexcept
{
    return qHashMulti(seed, identity.device, identity.inode, identity.size, identity.modifiedNs);
}

// Remembers measured lengths of unchanged files, so reloading a large archive does not reopen every
// file, and keeps them across runs in a cache file. Entries are found by file identity only, so an
// entry is used only while the file it was measured on is unchanged. Failures are never remembered:
// a broken file reports its error on every call. Thread-safe.
class AudioDurationCache {
public:
    static AudioDurationCache& shared();
    // $XDG_CACHE_HOME/tavrin/durations.cache (~/.cache when unset).
    static QString defaultFile();

    std::optional<double> measure(const QString& path, QString* error);
    std::optional<double> lookup(const FileIdentity& identity) const;
    void remember(const FileIdentity& identity, double seconds);
    // Drops every entry but those of `identities` (the files of the last full listing).
    void retainOnly(const std::vector<FileIdentity>& identities);
    void clear();
    std::size_t size() const;

    enum class LoadResult { Loaded, Missing, Discarded };
    // Adds the entries of a cache file. A file that is damaged, of another version or fails its
    // checksum is removed and nothing of it is used.
    LoadResult load(const QString& file);
    // Loads `file` once per process (later calls do nothing); safe from any thread.
    void loadOnce(const QString& file);
    // Writes every entry atomically when something changed since the last load or save.
    bool save(const QString& file);
    bool hasUnsavedChanges() const;

private:
    mutable std::mutex mutex_;
    QHash<FileIdentity, double> entries_;
    bool changed_ = false;
    std::once_flag loaded_;
};

} // namespace Platform
