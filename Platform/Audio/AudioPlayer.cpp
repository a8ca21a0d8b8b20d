/*
 * Builds audio players and keeps their shared starting speed. open() measures the file through
 * libavformat before making a GStreamer player, so a file without a readable length never gets
 * one. The default rate is an atomic value, passed through saneRate before it is stored.
 */
#include "Platform/Audio/AudioPlayer.h"

#include "Platform/Audio/AudioDurationCache.h"
#include "Platform/Audio/AudioFileProbe.h"
#include "Platform/Audio/GstAudioPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Platform {

namespace {
// Atomic, so the default rate can be read and set from any thread.
std::atomic<double> startingRate{1.0};
}

std::unique_ptr<AudioPlayer> AudioPlayer::open(const QString& path, QString* error)
{
    const std::optional<double> duration = AudioFileProbe::duration(path, error);
    if (!duration)
        return nullptr;
    auto player = std::make_unique<GstAudioPlayer>(path, *duration);
    player->setPlaybackRate(defaultPlaybackRate());
    return player;
}

void AudioPlayer::prepareOutput() { GstAudioPlayer::prepare(); }

double AudioPlayer::defaultPlaybackRate() { return startingRate.load(); }

void AudioPlayer::setDefaultPlaybackRate(double rate) { startingRate.store(saneRate(rate)); }

double AudioPlayer::saneRate(double rate)
{
    if (!std::isfinite(rate) || rate <= 0)
        return 1.0;
    // For example, 8 becomes 4, 0.1 becomes 0.25, and NaN or -2 become 1.
    return std::clamp(rate, 0.25, 4.0);
}

std::optional<double> AudioPlayer::measureDuration(const QString& path, QString* error)
{
    // Goes through the cache, so a file unchanged since it was last measured is not reopened.
    return AudioDurationCache::shared().measure(path, error);
}

} // namespace Platform
