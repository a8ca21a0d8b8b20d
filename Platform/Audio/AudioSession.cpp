#include "Platform/Audio/AudioSession.h"

#include "Platform/Audio/SoundServerVolume.h"

#include <atomic>

namespace Platform {

namespace {

std::atomic<AudioSession*> installed{nullptr};

const QStringList& knownCategories()
{
    static const QStringList categories = {
        AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient, AVAudioSessionCategoryPlayback,
        AVAudioSessionCategoryRecord,  AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryMultiRoute,
    };
    return categories;
}

} // namespace

AudioSession& AudioSession::shared()
{
    if (auto* session = installed.load())
        return *session;
    static AudioSession real;
    return real;
}

void AudioSession::setShared(AudioSession* session) { installed.store(session); }

bool AudioSession::setCategory(const QString& category, AudioSessionError* error)
{
    if (!knownCategories().contains(category)) {
        if (error) {
            error->description = QStringLiteral("Unknown audio session category \"%1\"").arg(category);
            error->userInfo = {{QStringLiteral("category"), category},
                               {QStringLiteral("knownCategories"), knownCategories()}};
        }
        return false;
    }
    category_ = category;
    return true;
}

bool AudioSession::setActive(bool active, AudioSessionError*)
{
    active_ = active;
    return true;
}

float AudioSession::outputVolume() const
{
    // Without a sound server the output is not ours to judge: report full volume so that playback
    // is never refused for its lack.
    return SoundServerVolume::defaultSinkVolume().value_or(1.0f);
}

} // namespace Platform
