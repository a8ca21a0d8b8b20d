#include "Platform/Audio/AudioDurationCache.h"

#include "Platform/Audio/AudioFileProbe.h"

#include <QFile>

#include <sys/stat.h>

namespace Platform {

AudioDurationCache& AudioDurationCache::shared()
{
    static AudioDurationCache cache;
    return cache;
}

std::optional<double> AudioDurationCache::measure(const QString& path, QString* error)
{
    const std::optional<Stamp> before = stampOf(path);
    if (before) {
        if (const auto seconds = lookup(path, *before))
            return seconds;
    }
    const std::optional<double> seconds = AudioFileProbe::quickDuration(path, error);
    // Only remember a length when the file did not change while it was read.
    if (seconds && before && stampOf(path) == before)
        remember(path, *before, *seconds);
    return seconds;
}

void AudioDurationCache::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::size_t AudioDurationCache::size() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(entries_.size());
}

std::optional<AudioDurationCache::Stamp> AudioDurationCache::stampOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Stamp{static_cast<std::int64_t>(info.st_size),
                 static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                 static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_dev)};
}

std::optional<double> AudioDurationCache::lookup(const QString& path, const Stamp& stamp) const
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    if (found == entries_.end() || !(found->stamp == stamp))
        return std::nullopt;
    return found->seconds;
}

void AudioDurationCache::remember(const QString& path, const Stamp& stamp, double seconds)
{
    std::lock_guard lock(mutex_);
    if (static_cast<std::size_t>(entries_.size()) >= capacity && !entries_.contains(path))
        entries_.clear(); // files of a long-gone archive; cheaper than tracking their age
    entries_[path] = Entry{stamp, seconds};
}

} // namespace Platform
