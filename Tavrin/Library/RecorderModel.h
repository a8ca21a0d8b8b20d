#pragma once

#include "Tavrin/Library/Recording.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Time/Scheduler.h"
#include "Platform/WatchLink/WatchSession.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <map>
#include <memory>

// The recording library and player: the recordings in the container with their identities,
// durations and memos; playback of one recording at a time; intake from the watch while it is
// the watch session's delegate. Main thread only, apart from the session callbacks.
class RecorderModel : public QObject, public Platform::WatchSessionDelegate {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)

public:
    // `session` is the watch session to take over (none where the platform has no watch session).
    explicit RecorderModel(Platform::WatchSession* session, QObject* parent = nullptr);
    ~RecorderModel() override;

    bool isPlaying() const { return isPlaying_; }
    const QList<Recording>& recordings() const { return recordings_; }
    const QHash<QUrl, double>& recordingDurations() const { return recordingDurations_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    const QHash<QUuid, QString>& memos() const { return memos_; }

    void loadRecordings();
    void saveFileNameToUUID();
    void loadMemos();
    void saveMemos();
    void deleteRecording(int position);
    void deleteRecordingAtURL(const QUrl& url);
    // Sets the memo of a recording (an empty text stays an empty entry) and saves the memos.
    void setMemo(const QUuid& id, const QString& text);

    void togglePlayback(const QUrl& url);
    Platform::AudioPlayer* audioPlayer() const { return audioPlayer_.get(); }
    // The recording the player holds; empty without a player.
    QUrl playerURL() const { return playerURL_; }
    bool hasProgressTimer() const { return timer_ && timer_->isValid(); }
    void setCurrentTime(double seconds);
    void setDuration(double seconds);

    // Watch session delegate; called on the link's thread.
    void activationDidComplete(Platform::WatchActivationState, const std::optional<QString>&) override {}
    void sessionDidBecomeInactive() override {}
    void sessionDidDeactivate() override;
    std::optional<QString> didReceiveFile(const QString& temporaryFile, const QVariantMap& metadata) override;

signals:
    void isPlayingChanged();
    void recordingsChanged();
    void recordingDurationsChanged();
    void currentTimeChanged();
    void durationChanged();
    void memosChanged();

private:
    void readFileNameMap();
    void startTimer();
    void stopTimer();
    void appendReceived(const QUrl& url, const QString& fileName);
    void sendNotification(const QString& fileName);
    void setPlaying(bool playing);
    void removeFromList(int position);

    bool isPlaying_ = false;
    QList<Recording> recordings_;
    QHash<QUrl, double> recordingDurations_;
    double currentTime_ = 0;
    double duration_ = 0;
    QHash<QUuid, QString> memos_;
    std::map<QString, QUuid> fileNameToUUID_;
    std::shared_ptr<Platform::RepeatingTimer> timer_;
    std::unique_ptr<Platform::AudioPlayer> audioPlayer_;
    QUrl playerURL_;
    Platform::WatchSession* session_;
};
