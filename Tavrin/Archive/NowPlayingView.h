#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

#include "Platform/Desktop/MediaPlayerState.h"

class RecorderModel;
namespace Platform {
class MprisService;
}

// The now-playing bar at the bottom of the archive: what the player holds, whether it plays, where
// it stands; play and pause, close (stops it) and open (its detail). It also is what the desktop's
// media controls drive. Shown while the player holds a recording.
class NowPlayingView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NowPlayingViewModel)
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(bool shown READ shown NOTIFY recordingChanged)
    Q_PROPERTY(QString title READ title NOTIFY recordingChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY playbackChanged)
    Q_PROPERTY(QString playDescription READ playDescription NOTIFY playbackChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY playbackChanged)
    Q_PROPERTY(double duration READ duration NOTIFY playbackChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY playbackChanged)

public:
    explicit NowPlayingView(RecorderModel& recorderModel, QObject* parent = nullptr);

    bool shown() const;
    QUrl recordingURL() const;
    QString title() const;
    bool isPlaying() const;
    QString playSymbol() const;
    QString playDescription() const;
    double currentTime() const;
    double duration() const;
    // "00:11 / 03:00".
    QString positionText() const;
    // Changes each time the player takes a recording, so a stale request can be told apart.
    int trackNumber() const { return trackNumber_; }

    Q_INVOKABLE void playPause();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    // Stops playback; the bar goes.
    Q_INVOKABLE void close();
    // Asks for the detail of the recording that plays.
    Q_INVOKABLE void open();
    // Moves by `seconds` from where it stands, within the recording.
    void seekBy(double seconds);
    void seekTo(double seconds);

    // What the desktop's media controls show.
    Platform::MediaPlayerState mediaState() const;
    QString trackId() const;
    // The desktop's media controls and media keys show and drive this player from now on.
    void connectMediaControls(Platform::MprisService& service);

signals:
    void recordingChanged();
    void playbackChanged();
    // The position jumped (not the run of playback).
    void seeked(double seconds);
    void openRequested(const QUrl& url);

private:
    RecorderModel& recorderModel_;
    int trackNumber_ = 0;
};
