#pragma once

#include <QString>
#include <QVariantMap>

namespace Platform {

struct AudioSessionError {
    QString description;
    QVariantMap userInfo;
};

// The process's audio session: category and activity, and the output volume of the default
// output as the sound server reports it.
class AudioSession {
public:
    static AudioSession& shared();
    static void setShared(AudioSession* session); // tests; nullptr restores the real one

    virtual ~AudioSession() = default;
    // Fails for a category that is not one of the AVAudioSessionCategory... names below.
    virtual bool setCategory(const QString& category, AudioSessionError* error);
    virtual bool setActive(bool active, AudioSessionError* error);
    // 0..1; muted reads 0; without a sound server reads 1.
    virtual float outputVolume() const;

    QString category() const { return category_; }
    bool isActive() const { return active_; }

protected:
    QString category_;
    bool active_ = false;
};

inline const QString AVAudioSessionCategoryPlayback = QStringLiteral("AVAudioSessionCategoryPlayback");
inline const QString AVAudioSessionCategoryAmbient = QStringLiteral("AVAudioSessionCategoryAmbient");
inline const QString AVAudioSessionCategorySoloAmbient = QStringLiteral("AVAudioSessionCategorySoloAmbient");
inline const QString AVAudioSessionCategoryRecord = QStringLiteral("AVAudioSessionCategoryRecord");
inline const QString AVAudioSessionCategoryPlayAndRecord = QStringLiteral("AVAudioSessionCategoryPlayAndRecord");
inline const QString AVAudioSessionCategoryMultiRoute = QStringLiteral("AVAudioSessionCategoryMultiRoute");

} // namespace Platform
