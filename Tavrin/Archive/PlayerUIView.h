#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

class QAudioOutput;
class QDataStream;
class QMediaPlayer;
class QVideoSink;

// Plays one video file in an endless loop, without sound, into the video sink of the item that
// shows it, from the moment it has one. Without a file it stays empty: no player, no error.
class PlayerUIView : public QObject {
    Q_OBJECT

public:
    explicit PlayerUIView(const QUrl& video, QObject* parent = nullptr);
    // Views are built in code only; there is no way to restore one from a saved archive.
    explicit PlayerUIView(QDataStream& archive) = delete;
    ~PlayerUIView() override;

    // Where the frames go; none detaches the player from its sink.
    void setVideoSink(QVideoSink* sink);
    QMediaPlayer* player() const { return player_.get(); }
    QAudioOutput* audioOutput() const { return audioOutput_.get(); }

private:
    std::unique_ptr<QAudioOutput> audioOutput_;
    std::unique_ptr<QMediaPlayer> player_;
};
