#include "Platform/Audio/AudioPlayer.h"

#include "Platform/Audio/AudioDurationCache.h"
#include "Platform/Audio/AudioFileProbe.h"
#include "Platform/Audio/MediaAudioPlayer.h"

namespace Platform {

std::unique_ptr<AudioPlayer> AudioPlayer::open(const QString& path, QString* error)
{
    const std::optional<double> duration = AudioFileProbe::duration(path, error);
    if (!duration)
        return nullptr;
    return std::make_unique<MediaAudioPlayer>(path, *duration);
}

std::optional<double> AudioPlayer::measureDuration(const QString& path, QString* error)
{
    return AudioDurationCache::shared().measure(path, error);
}

} // namespace Platform
