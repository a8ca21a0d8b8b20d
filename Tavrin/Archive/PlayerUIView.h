#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QAudioOutput;
class QDataStream;
class QMediaPlayer;
class QVideoSink;

// Plays one video file in an endless loop, without sound, and shows its frames in the video sink of
// the item that shows it, from the moment it has one. Without a file it stays empty: no player, no
// error. The player draws into a sink of its own, so the item's sink can go at any time without
// touching the running pipeline; on destruction the player is paused at once and stopped and
// released on later turns of the main loop, never blocking the one that closes the view.
class PlayerUIView : public QObject {
    Q_OBJECT

public:
    // Seconds between pausing and stopping, and between stopping and releasing.
    static constexpr double releaseStepSeconds = 0.25;

    explicit PlayerUIView(const QUrl& video, QObject* parent = nullptr);
    // Views are built in code only; there is no way to restore one from a saved archive.
    explicit PlayerUIView(QDataStream& archive) = delete;
    ~PlayerUIView() override;

    // Where the frames go; none detaches the view from its sink.
    void setVideoSink(QVideoSink* sink);
    QMediaPlayer* player() const { return player_.get(); }
    QAudioOutput* audioOutput() const { return audioOutput_.get(); }

private:
    std::unique_ptr<QVideoSink> frames_;
    std::unique_ptr<QAudioOutput> audioOutput_;
    std::unique_ptr<QMediaPlayer> player_;
    QPointer<QVideoSink> target_;
};
