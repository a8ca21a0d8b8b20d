#pragma once

#include "Platform/Audio/FileIdentity.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform {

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
