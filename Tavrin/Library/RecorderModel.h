#pragma once

#include "Tavrin/Library/ContainerListing.h"
#include "Tavrin/Library/ReceiptAnnouncer.h"
#include "Tavrin/Library/Recording.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Audio/FileIdentity.h"
#include "Platform/Time/Scheduler.h"
#include "Platform/WatchLink/WatchSession.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <atomic>
#include <memory>

namespace Platform {
class AudioDurationCache;
}
class ArchiveFolderWatch;
class MemoExchange;

// Where the file work of `loadRecordings` runs. Synchronous does it all before returning (tests,
// tools); Background lists and measures on a worker and publishes on the main thread, so the
// main thread never waits on the file system.
enum class RecordingLoading { Synchronous, Background };

struct RecorderModelOptions {
    RecordingLoading loading = RecordingLoading::Synchronous;
    // Lists the container; the real folder unless a test stands in for it.
    ContainerListing::Lister lister = ContainerListing::list;
    // Lengths remembered across runs; the shared cache and its default file unless given.
    Platform::AudioDurationCache* durationCache = nullptr;
    QString durationCacheFile;
    // Follows the container: changes that others make to it (a synchronizer, a file manager, a
    // shell) reload the list, and memos travel with it through the memo files of each computer.
    bool followFolder = false;
};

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
    explicit RecorderModel(Platform::WatchSession* session, QObject* parent = nullptr,
                           RecorderModelOptions options = {});
    ~RecorderModel() override;

    bool isPlaying() const { return isPlaying_; }
    const QList<Recording>& recordings() const { return recordings_; }
    // The file name of each recording, in the order of `recordings`.
    const QStringList& recordingNames() const { return names_; }
    // True once a listing of the container was published (or there is no container).
    bool hasLoaded() const { return hasLoaded_; }
    // True while a reload is under way on a worker.
    bool isReloading() const { return scanRunning_; }
    // False once a reload found that nothing can be added to the archive folder (read-only, another
    // user's); its recordings are still listed.
    bool archiveWritable() const { return archiveWritable_; }
    const QHash<RecordingFile, double>& recordingDurations() const { return recordingDurations_; }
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
    // The memos shared through the container; none unless the model follows its folder.
    MemoExchange* memoExchange() const { return memoExchange_.get(); }
    // The watch on the container; none unless the model follows its folder.
    ArchiveFolderWatch* folderWatch() const { return folderWatch_.get(); }

    // Pauses `url` while it plays; otherwise plays it from where it stands (from 0 once it reached
    // its end), stopping whatever else plays.
    void togglePlayback(const QUrl& url);
    // Plays `url` from its place; a recording that reached its end starts from 0. False when the
    // file cannot be opened (logged; what played goes on).
    bool play(const QUrl& url);
    // Pauses the player; it keeps its recording and place.
    void pause();
    // Stops and lets the player go; its recording keeps its place for the next play.
    void stopPlayback();
    // Where `url` stands: the player's place while it holds `url`, else the place it was left at
    // while the app runs (0 for one never played).
    double positionOf(const QUrl& url) const;
    // Its length: the player's while it holds `url`, else the measured one (0 when unknown).
    double durationOf(const QUrl& url) const;
    // Moves `url` to `seconds`, within its length (where it starts next when it is not playing).
    void seek(const QUrl& url, double seconds);
    // Moves `url` by `seconds` from where it stands, within its length.
    void skip(const QUrl& url, double seconds);
    // Whether the player holds `url`.
    bool holdsPlayer(const QUrl& url) const { return audioPlayer_ && RecordingFile(playerURL_) == RecordingFile(url); }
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
    std::optional<Platform::FileRefusal> didReceiveFile(const QString& temporaryFile, const QVariantMap& metadata) override;
    std::optional<QString> receivingFolder() const override;

signals:
    void isPlayingChanged();
    void recordingsChanged();
    void recordingDurationsChanged();
    void currentTimeChanged();
    void durationChanged();
    // The player took another recording, or went.
    void playerChanged();
    // A place was remembered for a recording the player does not hold.
    void positionChanged(const QUrl& url);
    // The player jumped to `seconds` (a seek or skip, not the run of playback).
    void seeked(double seconds);
    void memosChanged();
    // The memo of one recording changed (sent before memosChanged).
    void memoChanged(const QUuid& id);
    void hasLoadedChanged();
    void archiveWritableChanged();
    // A reload finished (published or not); for screens and tests that wait on it.
    void reloadFinished();

private:
    struct ListingUpdate;
    struct DurationsUpdate;
    struct StoredIdentities;
    // The identity map as stored; any thread.
    static StoredIdentities readStoredIdentities();
    void installIdentities(StoredIdentities read);
    void startMemoExchange();
    void startScan(const QString& container);
    void scanFinished();
    void setArchiveWritable(bool writable);
    bool applyListing(int scan, const ContainerListing::Result& result, const ListingUpdate* update);
    void applyDurations(const DurationsUpdate& update);
    void changedLibrary() { ++libraryVersion_; }
    static void mergeListing(const QString& container, const ContainerListing::Listing& listing,
                             const QList<Recording>& current, const QStringList& currentNames,
                             const QHash<QString, QUuid>& identities, const QSet<QString>& provisional,
                             ListingUpdate& update);
    static DurationsUpdate durationChanges(const ContainerListing::Durations& measured, const QList<Recording>& recordings,
                                           const QHash<RecordingFile, double>& known);
    // Writes the memos with the one of `id` changed or removed.
    void saveMemo(const QUuid& id);
    void startTimer();
    void stopTimer();
    void appendReceived(const QUrl& url, const QString& fileName);
    void sendNotification(const QString& fileName);
    void setPlaying(bool playing);
    void rememberPlayerPosition();
    void forgetPlayerOf(const RecordingFile& url);
    void stopWhenGone();
    void removeFromList(int position);
    void startFollowing(const QString& container);
    void folderChanged();
    void markAnnounced(const QStringList& names);
    // Takes the winning shared memo of each listed recording into `memos`.
    void applySharedMemos();

    // Arrivals close together share one notification.
    ReceiptAnnouncer announcer_{QString(), [](const QString&) { return uuidText(QUuid::createUuid()); }};
    bool isPlaying_ = false;
    QList<Recording> recordings_;
    QHash<RecordingFile, double> recordingDurations_;
    double currentTime_ = 0;
    double duration_ = 0;
    QHash<QUuid, QString> memos_;
    QVariantMap storedMemos_; // "memos" as saved, while it matches `memos_`
    bool storedMemosValid_ = false;
    QHash<QString, QUuid> fileNameToUUID_;
    QVariantMap storedFileNameMap_; // "fileNameToUUID" as stored, while valid
    bool storedFileNameMapValid_ = false;
    QStringList names_;
    QSet<QString> provisional_; // received names whose lasting identity the next listing gives
    QHash<QString, std::optional<Platform::FileIdentity>> reportedFailures_; // files whose length failed, as reported
    bool fileNameMapNeedsSave_ = false;
    // With background loading the first scan reads the stored identities on its worker (a large
    // map takes the store a while to read); until they are in, nothing uses them.
    bool identitiesRead_ = false;
    bool memoExchangeStarted_ = false;
    bool hasLoaded_ = false;
    bool archiveWritable_ = true;
    bool scanRunning_ = false;
    bool scanAgain_ = false;
    int scansStarted_ = 0;
    int lastListingScan_ = 0;
    quint64 libraryVersion_ = 0;
    std::shared_ptr<std::atomic_bool> cancelled_ = std::make_shared<std::atomic_bool>(false);
    RecorderModelOptions options_;
    Platform::AudioDurationCache* durationCache_;
    std::shared_ptr<Platform::RepeatingTimer> timer_;
    std::unique_ptr<Platform::AudioPlayer> audioPlayer_;
    QUrl playerURL_;
    QHash<RecordingFile, double> positions_; // places of recordings the player does not hold
    Platform::WatchSession* session_;
    std::unique_ptr<ArchiveFolderWatch> folderWatch_;
    std::unique_ptr<MemoExchange> memoExchange_;
    bool reloadScheduled_ = false;
};
