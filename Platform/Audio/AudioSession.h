#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace Platform {

class SoundServerVolume;

struct AudioSessionError {
    QString description;
    QVariantMap userInfo;
};

// The process's audio session: category and activity, and the output volume of the default
// output as the sound server reports it. The volume is followed in the background from activation
// on (create and activate the session on the main thread), so reading it never waits.
class AudioSession {
public:
    static AudioSession& shared();
    static void setShared(AudioSession* session); // tests; nullptr restores the real one

    AudioSession() = default;
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;
    virtual ~AudioSession();
    // Fails for a category that is not one of the AVAudioSessionCategory... names below.
    virtual bool setCategory(const QString& category, AudioSessionError* error);
    virtual bool setActive(bool active, AudioSessionError* error);
    // 0..1, the last value the sound server reported; muted reads 0; without a sound server, or
    // before its first answer, reads 1. Starts following the volume if the session is not active.
    virtual float outputVolume() const;
    // What follows the volume (none before activation or the first reading).
    SoundServerVolume* volumeMonitor() const;

    QString category() const { return category_; }
    bool isActive() const { return active_; }

protected:
    QString category_;
    bool active_ = false;

private:
    void followVolume(bool follow) const;

    mutable QPointer<SoundServerVolume> volume_; // owned; a child of the application
};

inline const QString AVAudioSessionCategoryPlayback = QStringLiteral("AVAudioSessionCategoryPlayback");
inline const QString AVAudioSessionCategoryAmbient = QStringLiteral("AVAudioSessionCategoryAmbient");
inline const QString AVAudioSessionCategorySoloAmbient = QStringLiteral("AVAudioSessionCategorySoloAmbient");
inline const QString AVAudioSessionCategoryRecord = QStringLiteral("AVAudioSessionCategoryRecord");
inline const QString AVAudioSessionCategoryPlayAndRecord = QStringLiteral("AVAudioSessionCategoryPlayAndRecord");
inline const QString AVAudioSessionCategoryMultiRoute = QStringLiteral("AVAudioSessionCategoryMultiRoute");

} // namespace Platform
