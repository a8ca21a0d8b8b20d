#pragma once

#include "Platform/Audio/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform {

// Waveform peaks remembered on disk, one small file per recording in $XDG_CACHE_HOME/tavrin/,
// named after the recording's device and inode. Each holds the identity it was made from, the
// recording's path, its length and the peaks (16-bit), behind a magic, a version and a CRC-32.
// An entry is only trusted when all of that checks out and the identity still matches.
// File work: call from a worker.
class WaveformCache {
public:
    struct Entry {
        std::vector<float> peaks;
        double duration = 0;
    };

    explicit WaveformCache(QString directory = defaultDirectory());
    static QString defaultDirectory();
    QString directory() const { return directory_; }

    // The entry of the file as it is now, with at least `minimumBuckets` peaks. None when there is
    // none, when it belongs to another version of the file, or when it is damaged (then removed).
    std::optional<Entry> load(const FileIdentity& identity, int minimumBuckets) const;
    bool store(const QString& path, const FileIdentity& identity, const Entry& entry) const;
    // Removes the entries whose recording no longer exists (or is another file now) and the
    // damaged ones. Returns how many went.
    int prune() const;

    QString entryPath(const FileIdentity& identity) const;

    static QByteArray encode(const QString& path, const FileIdentity& identity, const Entry& entry);
    struct Decoded {
        QString path;
        FileIdentity identity;
        Entry entry;
    };
    static std::optional<Decoded> decode(const QByteArray& bytes);

    static constexpr std::uint16_t formatVersion = 1;

private:
    QString directory_;
};

} // namespace Platform
