/*
 * Provides the process's audio session: a category, an active flag and the output volume read from
 * a SoundServerVolume. The monitor is created lazily on the main thread. setShared installs a
 * replacement that shared() returns instead of the real instance. Activation or the first volume
 * read starts the monitor, and deactivation stops it.
 */
#include "Platform/Audio/AudioSession.h"

#include "Platform/Audio/SoundServerVolume.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace Platform {

namespace {

// Atomic, so shared() can read it while another thread installs or removes a replacement.
std::atomic<AudioSession*> installed{nullptr};

const QStringList& knownCategories()
{
    // Built once, on first use.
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
    // The real session is constructed only the first time one is needed and none is installed.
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

// QPointer reads null once the application has already deleted its child monitor, so this never
// deletes it twice.
AudioSession::~AudioSession() { delete volume_.data(); }

SoundServerVolume* AudioSession::volumeMonitor() const { return volume_.data(); }

bool AudioSession::setActive(bool active, AudioSessionError*)
{
    active_ = active;
    followVolume(active);
    return true;
}

void AudioSession::followVolume(bool follow) const
{
    auto* app = QCoreApplication::instance();
    // Without an application, or off its thread, nothing is created or started, so the volume
    // stays at the default of 1.
    if (!app || QThread::currentThread() != app->thread())
        return; // the monitor's retries run on the main loop
    if (!volume_) {
        if (!follow)
            return;
        // Parented to the application, which deletes it when the application ends.
        volume_ = new SoundServerVolume(app); // ends with the application
    }
    if (follow)
        volume_->start();
    else
        volume_->stop();
}

float AudioSession::outputVolume() const
{
    // Starts following even from this const reader, which is why volume_ is mutable.
    if (!volume_ || !volume_->isRunning())
        followVolume(true);
    // Without a sound server the output is not ours to judge: report full volume so that playback
    // is never refused for its lack.
    return volume_ ? volume_->volume().value_or(1.0f) : 1.0f;
}

} // namespace Platform
