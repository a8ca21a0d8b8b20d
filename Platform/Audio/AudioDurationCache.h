#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

namespace Platform {

// Remembers measured lengths of unchanged files, so reloading a large archive does not reopen every
// file. A file counts as unchanged while its size, modification time and inode stay the same.
// Failures are never remembered: a broken file reports its error on every call. Thread-safe.
class AudioDurationCache {
public:
    static AudioDurationCache& shared();

    std::optional<double> measure(const QString& path, QString* error);
    void clear();
    std::size_t size() const;

private:
    struct Stamp {
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::uint64_t inode = 0;
        std::uint64_t device = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        double seconds = 0;
    };
    static std::optional<Stamp> stampOf(const QString& path);
    std::optional<double> lookup(const QString& path, const Stamp& stamp) const;
    void remember(const QString& path, const Stamp& stamp, double seconds);

    static constexpr std::size_t capacity = 20000;
    mutable std::mutex mutex_;
    QHash<QString, Entry> entries_;
};

} // namespace Platform
