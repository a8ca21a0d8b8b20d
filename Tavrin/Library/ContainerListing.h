#pragma once

#include "Platform/Audio/AudioDurationCache.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

// The file work of one reload of the archive, free of model state so it can run on a worker:
// the recording files of the container with their identities, then their lengths.
namespace ContainerListing {

struct File {
    QString name;
};

// Recording files (only "wav" and "m4a", folders left out), newest first: descending file name.
using Listing = std::vector<File>;
// A listing, or the error's description when the folder could not be read completely.
using Result = std::variant<Listing, QString>;
using Lister = std::function<Result(const QString& container)>;

Result list(const QString& container);

struct Durations {
    std::vector<std::optional<double>> seconds; // one per listed file, none where it failed
    // What each file was when looked at (device, inode, size, modification time); none where it
    // could not be looked at or was not reached.
    std::vector<std::optional<Platform::FileIdentity>> identities;
    QStringList errors; // one description per file that failed, in order
    std::vector<std::size_t> failed; // the listing's index of each of `errors`
};

// Lengths of the listed files: remembered ones from `cache` while their identity matches, the others
// measured and remembered. A file's identity is read only when the cache may know it; a file that is
// measured is opened once and remembered under what it was when opened. Stops early, with what it
// has, once `cancelled` is set.
Durations measure(const QString& container, const Listing& listing, Platform::AudioDurationCache& cache,
                  const std::atomic_bool* cancelled = nullptr);

} // namespace ContainerListing
