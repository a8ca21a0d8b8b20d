#pragma once

#include "Platform/Audio/AudioPlayer.h"

#include <QMediaPlayer>

#include <memory>
#include <optional>

class QAudioOutput;

namespace Platform {

// Plays one file through Qt Multimedia. The media player is built on the first play(), so opening
// a file to read its length costs no output set-up. Positions set before the media is ready are
// applied once it can seek.
class MediaAudioPlayer final : public AudioPlayer {
public:
    MediaAudioPlayer(QString path, double duration);
    ~MediaAudioPlayer() override;

    double duration() const override { return duration_; }
    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    bool play() override;
    void stop() override;
    bool isPlaying() const override { return playing_; }
    void releaseOutput() override;
    bool holdsOutput() const override { return player_ != nullptr; }
    void setPlaybackRate(double rate) override;
    double playbackRate() const override { return rate_; }

private:
    void createOutput();
    void applyPendingSeek();
    void onStatusChanged(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString& text);
    double clamped(double seconds) const;

    QString path_;
    double duration_;
    double position_ = 0;
    std::optional<double> pendingSeek_;
    bool playing_ = false;
    double rate_ = 1.0;
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_; // after output_: released first
};

} // namespace Platform
