/*
 * Keeps the list of recordings in the archive folder in descending name order, with a lasting UUID
 * per file name, memos keyed by that UUID, measured lengths and the state of one audio player. A
 * listing is merged with the previous list in mergeListing, either on the calling thread or on a
 * background worker that works on implicitly shared snapshots. The worker posts a ListingUpdate
 * and a DurationsUpdate back to the main thread, where applyListing and applyDurations publish
 * them; applyListing refuses a result from an older scan or one taken before libraryVersion_
 * changed. Files received from the watch enter the list at once as provisional entries and are
 * announced through announcer_. A folder watch turns changes into reloads, and a MemoExchange
 * shares memos by file name. The identity map and the memos are written to user defaults, and
 * their stored forms are kept so that one change edits one entry.
 */
#include "Tavrin/Library/RecorderModel.h"

#include "Tavrin/Library/ArchiveFolderWatch.h"
#include "Tavrin/Library/MemoExchange.h"
#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Library/RecordingNaming.h"

#include "Platform/Audio/AudioDurationCache.h"
#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/Heap.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/Desktop/UserNotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <cmath>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using Platform::consoleLine;

namespace {

// Keys in user defaults: the file-name-to-UUID map, and the memos keyed by UUID text.
const QString fileNameMapKey = QStringLiteral("fileNameToUUID");
const QString memosKey = QStringLiteral("memos");

// An archive whose reload leaves enough freed memory behind to hand back to the system.
constexpr qsizetype largeArchive = 10000;
// Changes of the folder within this time make one reload.
constexpr Platform::Seconds folderQuietTime = 0.15;

Platform::UserDefaults& defaults() { return Platform::UserDefaults::standard(); }
Platform::Scheduler& scheduler() { return Platform::Scheduler::current(); }

// The stored map when every value is text; none otherwise.
std::optional<QVariantMap> textDictionary(const QString& key)
{
    // A single value of another type rejects the whole map. readStoredIdentities then marks the
    // map for saving, and loadMemos leaves memos_ as they are.
    auto stored = defaults().dictionaryForKey(key);
    if (!stored)
        return std::nullopt;
    for (const QVariant& value : *stored)
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
    return stored;
}

// Forgets lengths of files no longer in the folder and writes the cache when it changed.
void keepDurationCache(Platform::AudioDurationCache& cache, const QString& file,
                       const ContainerListing::Durations& measured)
{
    // Only files that have an identity are passed to retainOnly as the ones to keep.
    std::vector<Platform::FileIdentity> identities;
    identities.reserve(measured.identities.size());
    for (const auto& identity : measured.identities)
        if (identity)
            identities.push_back(*identity);
    cache.retainOnly(identities);
    if (cache.hasUnsavedChanges())
        cache.save(file);
}

QUuid parseUuid(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    return id;
}

// Returns none when unlink succeeds; otherwise it returns a message with the file's name and the
// system's reason from errno.
std::optional<QString> removeFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return std::nullopt;
    return QStringLiteral("\"%1\" couldn't be removed: %2").arg(QFileInfo(path).fileName(),
                                                                QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

// What one read of the stored map yields. During a background scan it is made on the worker and
// handed to installIdentities on the main thread.
struct RecorderModel::StoredIdentities {
    QHash<QString, QUuid> map;
    std::optional<QVariantMap> stored; // the stored form, when it is exactly what saving gives
    // True when there is no valid stored map or when an entry's UUID did not parse, so that the
    // stored form must be rewritten.
    bool needsSave = false;
};

// The lister and the cache file get their defaults before anything uses them. With synchronous
// loading the identities are installed before the first listing, so that the listing reuses stored
// UUIDs; with background loading they are read inside the first scan's worker.
RecorderModel::RecorderModel(Platform::WatchSession* session, QObject* parent, RecorderModelOptions options)
    : QObject(parent), options_(std::move(options)),
      durationCache_(options_.durationCache ? options_.durationCache : &Platform::AudioDurationCache::shared()),
      session_(session)
{
    if (!options_.lister)
        options_.lister = ContainerListing::list;
    if (options_.durationCacheFile.isEmpty())
        options_.durationCacheFile = Platform::AudioDurationCache::defaultFile();
    // As the session's delegate the model gets didReceiveFile and sessionDidDeactivate; the
    // destructor clears this.
    if (session_) {
        session_->setDelegate(this);
        session_->activate();
    }
    if (options_.loading == RecordingLoading::Synchronous)
        installIdentities(readStoredIdentities());
    loadRecordings();
    loadMemos();
    // Following needs an existing container path; without one, changes are not reloaded and memos
    // are not shared.
    if (options_.followFolder)
        if (const auto container = RecordingIntake::containerPath())
            startFollowing(*container);
}

// The model owns both the folder watch and the memo exchange, and memos are applied again whenever
// the exchange's entries or the list change. The exchange is seeded with memos found through
// fileNameToUUID_, so it starts here only once the identities are read; otherwise
// installIdentities starts it.
void RecorderModel::startFollowing(const QString& container)
{
    memoExchange_ = std::make_unique<MemoExchange>(container, options_.loading == RecordingLoading::Synchronous);
    folderWatch_ = std::make_unique<ArchiveFolderWatch>(container, memoExchange_->memoFolder());
    connect(folderWatch_.get(), &ArchiveFolderWatch::changed, this, &RecorderModel::folderChanged);
    connect(memoExchange_.get(), &MemoExchange::entriesChanged, this, &RecorderModel::applySharedMemos);
    connect(this, &RecorderModel::recordingsChanged, this, &RecorderModel::applySharedMemos);
    if (identitiesRead_)
        startMemoExchange();
}

// Only names whose UUID has a memo go into the seed. Names without a memo, and memos whose UUID
// has no name, are left out.
void RecorderModel::startMemoExchange()
{
    memoExchangeStarted_ = true;
    QHash<QString, QString> local;
    for (auto it = fileNameToUUID_.cbegin(); it != fileNameToUUID_.cend(); ++it)
        if (const auto memo = memos_.constFind(it.value()); memo != memos_.cend())
            local.insert(it.key(), *memo);
    memoExchange_->start(local);
}

// Memo file changes are passed on at once. Recording changes only schedule a reload, and
// reloadScheduled_ folds every change within folderQuietTime (0.15 s) of the first one into a
// single loadRecordings.
void RecorderModel::folderChanged()
{
    const auto changes = folderWatch_->takeChanges();
    // Before the exchange starts, its start reads every memo file.
    if (memoExchangeStarted_ && (!changes.memoFiles.isEmpty() || changes.rescanMemos))
        memoExchange_->reread(changes.memoFiles, changes.rescanMemos);
    if (!changes.recordings || reloadScheduled_)
        return;
    reloadScheduled_ = true;
    QPointer<RecorderModel> self(this);
    // The QPointer makes the delayed call do nothing if the model has been destroyed before it
    // runs.
    scheduler().mainAsyncAfter(folderQuietTime, [self] {
        if (!self)
            return;
        self->reloadScheduled_ = false;
        self->loadRecordings();
    });
}

// Runs on a background thread and adds each name to the stored list under existingAudioFiles, at
// most once.
void RecorderModel::markAnnounced(const QStringList& names)
{
    // Files that others put into the folder did not come from the watch: the background scan
    // must not announce them as received. Arrivals through the link were announced already.
    scheduler().background([names] {
        const QString key = QStringLiteral("existingAudioFiles");
        // Returns the list with the missing names appended, or none when all are present, so an
        // unchanged list is never written. Example: known [a, b] and names [b, c] give [a, b, c];
        // names [a] give none.
        const auto added = [&](QStringList known) -> std::optional<QStringList> {
            const QSet<QString> present(known.cbegin(), known.cend());
            bool any = false;
            for (const QString& name : names)
                if (!present.contains(name)) {
                    known.append(name);
                    any = true;
                }
            return any ? std::optional(known) : std::nullopt;
        };
        // Added under the store's lock, so that a scan in another process never misses them.
        const bool changed = defaults().modify(key, [&](const QVariant& stored) {
            if (!stored.isValid())
                return stored; // the first scan takes every file there as known
            QStringList known;
            for (const QVariant& name : stored.toList())
                if (name.typeId() == QMetaType::QString)
                    known.append(name.toString());
            const auto next = added(known);
            return next ? QVariant(*next) : stored;
        });
        // When modify reports no change, the list is read again as strings, and it is written only
        // if names are still missing from it.
        if (changed)
            return;
        if (const auto known = defaults().stringArrayForKey(key))
            if (const auto next = added(*known))
                defaults().setObject(*next, key);
    });
}

// Walks the list by position and looks up each listed name in the exchange. Each memo that differs
// is saved and announced on its own, and memosChanged is emitted once at the end.
void RecorderModel::applySharedMemos()
{
    if (!memoExchange_)
        return;
    QList<QUuid> changed;
    for (qsizetype i = 0; i < recordings_.size() && i < names_.size(); ++i) {
        if (!provisional_.isEmpty() && provisional_.contains(names_.at(i)))
            continue; // its lasting identity comes with the next listing
        const auto entry = memoExchange_->entry(names_.at(i));
        if (!entry)
            continue;
        const QUuid& id = recordings_.at(i).id;
        const auto memo = memos_.constFind(id);
        // An equal text needs nothing. A recording with no memo and an empty text from the
        // exchange also needs nothing, so no empty memo is created.
        if (memo == memos_.cend() ? entry->text.isEmpty() : *memo == entry->text)
            continue;
        memos_.insert(id, entry->text);
        changed.append(id);
    }
    for (const QUuid& id : std::as_const(changed)) {
        saveMemo(id);
        emit memoChanged(id);
    }
    if (!changed.isEmpty())
        emit memosChanged();
}

// The shared cancelled flag tells a running worker to stop measuring and not to write the duration
// cache. The worker's queued main-thread calls find their QPointer null.
RecorderModel::~RecorderModel()
{
    cancelled_->store(true);
    if (session_)
        session_->clearDelegate(this);
    stopTimer();
}

// Runs on the main thread for synchronous loading and on a scan's worker otherwise. Example: three
// stored entries, one of them not a UUID, give a map of two, needsSave true and no stored form, so
// the next save rebuilds the stored map from those two.
RecorderModel::StoredIdentities RecorderModel::readStoredIdentities()
{
    StoredIdentities read;
    const auto stored = textDictionary(fileNameMapKey);
    // The first listing writes the map when what is stored differs from what is kept.
    read.needsSave = !stored;
    if (!stored)
        return read;
    read.map.reserve(stored->size());
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        // parseUuid yields a null UUID for text that is not one, and such an entry is dropped.
        const QUuid id = parseUuid(it.value().toString());
        if (!id.isNull())
            read.map.insert(it.key(), id);
        else
            read.needsSave = true;
    }
    // The stored form is kept (shared with the store) and changed entry by entry, so saving the map
    // after an arrival does not rebuild 100,000 entries.
    if (!read.needsSave)
        read.stored = *stored;
    return read;
}

// The first read wins; reads from scans that started before it arrived are dropped. needsSave is
// OR-ed in, so a save already pending stays pending.
void RecorderModel::installIdentities(StoredIdentities read)
{
    if (identitiesRead_)
        return; // another scan's worker read them first
    identitiesRead_ = true;
    fileNameToUUID_ = std::move(read.map);
    fileNameMapNeedsSave_ = fileNameMapNeedsSave_ || read.needsSave;
    if (read.stored) {
        storedFileNameMap_ = std::move(*read.stored);
        storedFileNameMapValid_ = true;
    }
    if (memoExchange_ && !memoExchangeStarted_)
        startMemoExchange();
}

// The result of merging one listing. It is built on the worker, or on the main thread for
// synchronous loading, and published by applyListing.
struct RecorderModel::ListingUpdate {
    quint64 basedOn = 0; // the library version the listing was merged into
    // True when the merged list differs from the current one by a removed, added or rebuilt entry.
    bool changed = false;
    QList<Recording> recordings;
    QStringList names;
    // UUIDs made for listed names that had none, keyed by the listing's name.
    QHash<QString, QUuid> newIdentities;
    // The stored map with the new identities added, made on the worker (the copy of a large map
    // happens there); used while the stored map on the main thread is still the one it came from.
    std::optional<QVariantMap> storedMap;
};

// Holds only lengths that differ from the ones already known, plus the measuring errors.
struct RecorderModel::DurationsUpdate {
    QHash<RecordingFile, double> changed;
    QStringList errors;
    // For each of `errors`: the file's name and what it was when it failed.
    std::vector<std::pair<QString, std::optional<Platform::FileIdentity>>> failedFiles;
};

// Walks the listing and the current names together, both in descending order. An entry present in
// both is reused with its UUID unless it is provisional or its URL is not a local file; current
// names the listing skips past count as removed. Example: current [3, 2, 1] and listing [4, 3, 1]:
// 4 is new (stored or fresh UUID), 3 is kept, 2 is skipped as gone, 1 is kept, and changed is
// true.
void RecorderModel::mergeListing(const QString& container, const ContainerListing::Listing& listing,
                                 const QList<Recording>& current, const QStringList& currentNames,
                                 const QHash<QString, QUuid>& identities, const QSet<QString>& provisional,
                                 ListingUpdate& update)
{
    update.recordings.reserve(static_cast<qsizetype>(listing.size()));
    update.names.reserve(static_cast<qsizetype>(listing.size()));
    qsizetype j = 0;
    const qsizetype count = std::min(current.size(), currentNames.size());
    for (const ContainerListing::File& file : listing) {
        while (j < count && currentNames.at(j) > file.name) {
            ++j; // gone from the folder
            update.changed = true;
        }
        if (j < count && currentNames.at(j) == file.name) {
            // A provisional entry is rebuilt rather than kept, so its UUID comes from the identity
            // map or is made anew below.
            const bool lasting = provisional.isEmpty() || !provisional.contains(file.name);
            ++j;
            if (lasting && current.at(j - 1).url.isLocalFile()) {
                update.recordings.append(current.at(j - 1));
                update.names.append(currentNames.at(j - 1));
                continue;
            }
        }
        update.changed = true;
        // The stored name's text is kept, shared with the identity map, and the listing's dropped.
        QString name = file.name;
        QUuid id;
        if (const auto known = identities.constFind(file.name); known != identities.cend()) {
            name = known.key();
            id = known.value();
        }
        // A name not in the map gets a fresh UUID, which is recorded so that applyListing adds it
        // to the map and saves it.
        if (id.isNull()) {
            id = QUuid::createUuid();
            update.newIdentities.insert(file.name, id);
        }
        update.recordings.append({id, RecordingFile(container, name)});
        update.names.append(name);
    }
    // Current entries left over after the walk were removed. A current list longer than its names
    // also forces a replacement.
    if (j < count || count != current.size())
        update.changed = true;
}

// measured is indexed like the listing, and the merged list follows the listing's order, so index
// i of measured.seconds belongs to recordings[i]. Failed indices become name and identity pairs,
// with an empty name or no identity when out of range. Example: a known length of 12.5 measured
// again as 12.5 is dropped, while 13 is kept.
RecorderModel::DurationsUpdate RecorderModel::durationChanges(const ContainerListing::Durations& measured,
                                                              const QList<Recording>& recordings,
                                                              const QHash<RecordingFile, double>& known)
{
    DurationsUpdate update;
    update.errors = measured.errors;
    for (const std::size_t index : measured.failed) {
        const auto position = static_cast<qsizetype>(index);
        update.failedFiles.emplace_back(position < recordings.size() ? recordings.at(position).fileName() : QString(),
                                        index < measured.identities.size() ? measured.identities[index] : std::nullopt);
    }
    const std::size_t count = std::min(measured.seconds.size(), static_cast<std::size_t>(recordings.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (!measured.seconds[i])
            continue;
        const RecordingFile& url = recordings.at(static_cast<qsizetype>(i)).url;
        const auto before = known.constFind(url);
        if (before == known.cend() || *before != *measured.seconds[i])
            update.changed.insert(url, *measured.seconds[i]);
    }
    return update;
}

// Without a container the model only marks itself loaded. Background loading runs one scan at a
// time and folds later requests into one follow-up pass. Synchronous loading does everything on
// this thread except writing the duration cache.
void RecorderModel::loadRecordings()
{
    const auto container = RecordingIntake::containerPath();
    if (!container) {
        if (!hasLoaded_) {
            hasLoaded_ = true;
            emit hasLoadedChanged();
        }
        return;
    }
    if (options_.loading == RecordingLoading::Background) {
        if (scanRunning_)
            scanAgain_ = true; // one more pass once the running one is done
        else
            startScan(*container);
        return;
    }
    // Scan numbers let applyListing ignore a result from a scan older than the last one applied.
    const int scan = ++scansStarted_;
    setArchiveWritable(!RecordingIntake::unwritableProblem(*container));
    durationCache_->loadOnce(options_.durationCacheFile);
    const ContainerListing::Result result = options_.lister(*container);
    const auto* listing = std::get_if<ContainerListing::Listing>(&result);
    if (!listing) {
        applyListing(scan, result, nullptr);
        return;
    }
    ListingUpdate update;
    update.basedOn = libraryVersion_;
    mergeListing(*container, *listing, recordings_, names_, fileNameToUUID_, provisional_, update);
    applyListing(scan, result, &update);
    // Held by a shared pointer so that the background task can still use it after this method
    // returns.
    auto measured = std::make_shared<const ContainerListing::Durations>(
        ContainerListing::measure(*container, *listing, *durationCache_));
    applyDurations(durationChanges(*measured, update.recordings, recordingDurations_));
    scheduler().background([cache = durationCache_, file = options_.durationCacheFile, measured] {
        keepDurationCache(*cache, file, *measured);
    });
}

// The worker gets only by-value snapshots and reports back in posts made in this order: the
// identities (when read), writability, the listing, then the durations together with scanFinished.
// When the lister fails, the listing post ends the scan instead.
void RecorderModel::startScan(const QString& container)
{
    scanRunning_ = true;
    const int scan = ++scansStarted_;
    Platform::Scheduler* main = &scheduler();
    QPointer<RecorderModel> self(this);
    // Snapshots: implicitly shared copies, read on the worker while the main thread goes on.
    auto update = std::make_shared<ListingUpdate>();
    update->basedOn = libraryVersion_;
    // Each scan until the identities are in reads them, so that none lists without them.
    const bool readIdentities = !identitiesRead_;
    main->background([self, main, scan, container, update, readIdentities, recordings = recordings_, names = names_,
                      identities = fileNameToUUID_, provisional = provisional_, durations = recordingDurations_,
                      stored = storedFileNameMap_, storedValid = storedFileNameMapValid_,
                      lister = options_.lister, cache = durationCache_, cacheFile = options_.durationCacheFile,
                      cancelled = cancelled_]() mutable {
        if (readIdentities) {
            // Published before the listing below, which merges with them here too.
            auto read = std::make_shared<StoredIdentities>(readStoredIdentities());
            // The freshly read identities replace the snapshot, so the merge below reuses stored
            // UUIDs even in the first scan.
            identities = read->map;
            stored = read->stored.value_or(QVariantMap());
            storedValid = read->stored.has_value();
            main->mainAsync([self, read] {
                if (self)
                    self->installIdentities(std::move(*read));
            });
        }
        cache->loadOnce(cacheFile);
        const bool writable = !RecordingIntake::unwritableProblem(container);
        main->mainAsync([self, writable] {
            if (self)
                self->setArchiveWritable(writable);
        });
        auto result = std::make_shared<const ContainerListing::Result>(lister(container));
        const auto* listing = std::get_if<ContainerListing::Listing>(result.get());
        if (!listing) {
            main->mainAsync([self, scan, result] {
                if (!self)
                    return;
                self->applyListing(scan, *result, nullptr);
                self->scanFinished();
            });
            return;
        }
        mergeListing(container, *listing, recordings, names, identities, provisional, *update);
        // Made only if the stored map was valid when the snapshot was taken. applyListing then
        // takes this copy whole instead of inserting the new entries one by one on the main
        // thread.
        if (storedValid && !update->newIdentities.isEmpty()) {
            update->storedMap = stored;
            for (auto it = update->newIdentities.cbegin(); it != update->newIdentities.cend(); ++it)
                update->storedMap->insert(it.key(), uuidText(it.value()));
        }
        main->mainAsync([self, scan, result, update] {
            if (self)
                self->applyListing(scan, *result, update.get());
        });
        // The cancelled flag lets measuring stop early once the model is destroyed.
        const ContainerListing::Durations measured = ContainerListing::measure(container, *listing, *cache, cancelled.get());
        auto changes = std::make_shared<const DurationsUpdate>(durationChanges(measured, update->recordings, durations));
        main->mainAsync([self, changes] {
            if (!self)
                return;
            self->applyDurations(*changes);
            self->scanFinished();
        });
        if (!cancelled->load())
            keepDurationCache(*cache, cacheFile, measured);
    });
}

void RecorderModel::setArchiveWritable(bool writable)
{
    if (archiveWritable_ == writable)
        return;
    archiveWritable_ = writable;
    emit archiveWritableChanged();
}

// Called on the main thread after a scan's last post. A reload requested while the scan ran
// (scanAgain_) starts the next pass here.
void RecorderModel::scanFinished()
{
    scanRunning_ = false;
    // A large listing leaves its snapshots and the replaced lists behind once published.
    if (recordings_.size() >= largeArchive)
        Platform::Heap::trimSoon();
    emit reloadFinished();
    if (scanAgain_) {
        scanAgain_ = false;
        loadRecordings();
    }
}

// Returns false and changes nothing when the lister failed (logged here), when there is no update,
// when the result comes from an older scan, or when the list was edited on this thread after the
// snapshot, which asks for another pass. Otherwise new identities are added to the map and to its
// stored form, and the list is replaced only if it changed.
bool RecorderModel::applyListing(int scan, const ContainerListing::Result& result, const ListingUpdate* update)
{
    if (const auto* error = std::get_if<QString>(&result)) {
        consoleLine("Error loading recordings: " + *error);
        return false;
    }
    if (!update || scan < lastListingScan_)
        return false;
    if (update->basedOn != libraryVersion_) {
        // The list changed on this thread while the folder was read: read it again.
        scanAgain_ = true;
        return false;
    }
    lastListingScan_ = scan;
    // The worker's copy is used only when there is one and the main thread's stored map is valid
    // now.
    const bool storedMapMade = storedFileNameMapValid_ && update->storedMap;
    for (auto it = update->newIdentities.cbegin(); it != update->newIdentities.cend(); ++it) {
        fileNameToUUID_.insert(it.key(), it.value());
        if (storedFileNameMapValid_ && !storedMapMade)
            storedFileNameMap_.insert(it.key(), uuidText(it.value()));
    }
    if (storedMapMade)
        storedFileNameMap_ = *update->storedMap;
    fileNameMapNeedsSave_ = fileNameMapNeedsSave_ || !update->newIdentities.isEmpty();
    // Only once the first load is done and the folder is followed: new names found by a reload are
    // recorded as already known.
    if (folderWatch_ && hasLoaded_ && !update->newIdentities.isEmpty())
        markAnnounced(update->newIdentities.keys());
    // Every accepted listing ends all provisional entries, because the merge rebuilt them from the
    // folder.
    provisional_.clear();
    if (update->changed) {
        recordings_ = update->recordings;
        names_ = update->names;
        changedLibrary();
        emit recordingsChanged();
        stopWhenGone();
    }
    if (fileNameMapNeedsSave_)
        saveFileNameToUUID();
    if (!hasLoaded_) {
        hasLoaded_ = true;
        emit hasLoadedChanged();
    }
    return true;
}

// Example: a file that fails twice with the same identity is logged once, and logged again once
// its identity changes. Errors without a matching failedFiles entry are always logged.
void RecorderModel::applyDurations(const DurationsUpdate& update)
{
    if (recordingDurations_.isEmpty())
        recordingDurations_ = update.changed; // the first lengths: shared, not copied entry by entry
    else
        for (auto it = update.changed.cbegin(); it != update.changed.cend(); ++it)
            recordingDurations_.insert(it.key(), it.value());
    // A file that cannot be measured is reported once, and again only once it changed.
    for (qsizetype i = 0; i < update.errors.size(); ++i) {
        if (std::size_t(i) < update.failedFiles.size()) {
            const auto& [name, identity] = update.failedFiles[std::size_t(i)];
            const auto reported = reportedFailures_.constFind(name);
            if (reported != reportedFailures_.cend() && *reported == identity)
                continue;
            reportedFailures_.insert(name, identity);
        }
        consoleLine("Error getting recording duration: " + update.errors.at(i));
    }
    if (!update.changed.isEmpty())
        emit recordingDurationsChanged();
}

// Rebuilds the stored form from the live map only when no valid one is kept; otherwise the kept
// form, already edited entry by entry, is written as it is.
void RecorderModel::saveFileNameToUUID()
{
    if (!storedFileNameMapValid_) {
        // Inserted in key order, each at the end: linear instead of a search per entry.
        QStringList names = fileNameToUUID_.keys();
        std::sort(names.begin(), names.end());
        storedFileNameMap_.clear();
        for (const QString& name : std::as_const(names))
            storedFileNameMap_.insert(storedFileNameMap_.cend(), name, uuidText(fileNameToUUID_.value(name)));
        storedFileNameMapValid_ = true;
    }
    defaults().setObject(storedFileNameMap_, fileNameMapKey);
    fileNameMapNeedsSave_ = false;
}

// savedForm holds only while every key is exactly the text uuidText gives for its own parse. A
// single key spelled differently drops the kept form, and the next saveMemo rebuilds the whole map
// from memos_. Keys that do not parse are dropped.
void RecorderModel::loadMemos()
{
    const auto stored = textDictionary(memosKey);
    if (!stored)
        return;
    QHash<QUuid, QString> loaded;
    // The stored form is kept when it is exactly what saving gives, so a keystroke changes one entry.
    bool savedForm = true;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        const QUuid id = parseUuid(it.key());
        savedForm = savedForm && !id.isNull() && uuidText(id) == it.key();
        if (!id.isNull())
            loaded.insert(id, it.value().toString());
    }
    storedMemosValid_ = savedForm;
    storedMemos_ = savedForm ? *stored : QVariantMap();
    memos_ = loaded;
    emit memosChanged();
}

// Rebuilds the whole stored form from memos_, so that from now on single entries can be edited in
// place.
void RecorderModel::saveMemos()
{
    storedMemos_.clear();
    for (auto it = memos_.cbegin(); it != memos_.cend(); ++it)
        storedMemos_.insert(uuidText(it.key()), it.value());
    storedMemosValid_ = true;
    defaults().setObject(storedMemos_, memosKey);
}

// Edits one entry of the kept form: inserts the memo, or removes its key when the memo is gone.
void RecorderModel::saveMemo(const QUuid& id)
{
    if (!storedMemosValid_) {
        saveMemos();
        return;
    }
    if (const auto memo = memos_.constFind(id); memo != memos_.cend())
        storedMemos_.insert(uuidText(id), *memo);
    else
        storedMemos_.remove(uuidText(id));
    defaults().setObject(storedMemos_, memosKey);
}

// The exchange is written only when the text changed and the recording is listed, using its file
// name. The store is written in either case.
void RecorderModel::setMemo(const QUuid& id, const QString& text)
{
    const auto found = memos_.constFind(id);
    if (found == memos_.cend() || *found != text) {
        if (memoExchange_) {
            const auto recording = std::find_if(recordings_.cbegin(), recordings_.cend(),
                                                [&](const Recording& r) { return r.id == id; });
            if (recording != recordings_.cend())
                memoExchange_->write(names_.at(recording - recordings_.cbegin()), text);
        }
        memos_.insert(id, text);
        emit memoChanged(id);
        emit memosChanged();
    }
    saveMemo(id);
}

// position must be a valid index. The URL is copied before removeAt, and its player, remembered
// position and length are forgotten along with the entry.
void RecorderModel::removeFromList(int position)
{
    const RecordingFile url = recordings_.at(position).url;
    forgetPlayerOf(url);
    provisional_.remove(names_.at(position));
    recordings_.removeAt(position);
    names_.removeAt(position);
    changedLibrary();
    emit recordingsChanged();
    recordingDurations_.remove(url);
    emit recordingDurationsChanged();
}

// Positions out of range are ignored. The file is removed from disk first, so the list stays as it
// was when that fails.
void RecorderModel::deleteRecording(int position)
{
    if (position < 0 || position >= recordings_.size())
        return;
    if (const auto error = removeFile(recordings_.at(position).path())) {
        consoleLine("Error deleting recording: " + *error);
        return;
    }
    removeFromList(position);
}

// Besides the list entry, this also drops the name's UUID from both map forms, the memo locally
// and in the store, and the memo on other computers through the exchange. The recording is copied
// because removeFromList invalidates found.
void RecorderModel::deleteRecordingAtURL(const QUrl& url)
{
    const RecordingFile file(url);
    const auto found = std::find_if(recordings_.cbegin(), recordings_.cend(),
                                    [&](const Recording& recording) { return recording.url == file; });
    if (found == recordings_.cend())
        return;
    const Recording recording = *found;
    if (const auto error = removeFile(url.toLocalFile())) {
        consoleLine("Error deleting recording: " + *error);
        return;
    }
    removeFromList(static_cast<int>(found - recordings_.cbegin()));
    fileNameToUUID_.remove(recording.fileName());
    storedFileNameMap_.remove(recording.fileName());
    saveFileNameToUUID();
    memos_.remove(recording.id);
    emit memosChanged();
    saveMemo(recording.id);
    // The removal travels: other computers drop the memo of the deleted recording too.
    if (memoExchange_)
        memoExchange_->write(recording.fileName(), QString());
}

void RecorderModel::setPlaying(bool playing)
{
    if (isPlaying_ == playing)
        return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void RecorderModel::setCurrentTime(double seconds)
{
    currentTime_ = seconds;
    emit currentTimeChanged();
}

void RecorderModel::setDuration(double seconds)
{
    duration_ = seconds;
    emit durationChanged();
}

// Pauses only when this URL's player is playing; any other case plays the URL.
void RecorderModel::togglePlayback(const QUrl& url)
{
    if (holdsPlayer(url) && audioPlayer_->isPlaying())
        pause();
    else
        play(url);
}

// Opening a different file stops the current player and remembers its place. The new player starts
// at the place remembered for its file, which is then forgotten because the live player holds it.
// Returns true when this file is already playing.
bool RecorderModel::play(const QUrl& url)
{
    if (!holdsPlayer(url)) {
        QString error;
        auto player = Platform::AudioPlayer::open(url.toLocalFile(), &error);
        if (!player) {
            consoleLine("Error playing recording: " + error);
            return false;
        }
        if (audioPlayer_) {
            rememberPlayerPosition();
            audioPlayer_->stop();
        }
        const RecordingFile file(url);
        player->setCurrentTime(positions_.value(file, 0));
        positions_.remove(file);
        audioPlayer_ = std::move(player);
        playerURL_ = url;
        setDuration(audioPlayer_->duration());
        emit playerChanged();
    } else if (audioPlayer_->isPlaying()) {
        return true;
    }
    // A recording that reached its end starts over.
    if (audioPlayer_->currentTime() >= audioPlayer_->duration())
        audioPlayer_->setCurrentTime(0);
    setCurrentTime(audioPlayer_->currentTime());
    // When playing fails, playing stays false and no timer runs.
    if (!audioPlayer_->play())
        return false;
    setPlaying(true);
    startTimer();
    return true;
}

void RecorderModel::pause()
{
    if (!audioPlayer_)
        return;
    audioPlayer_->stop();
    stopTimer();
    setCurrentTime(audioPlayer_->currentTime());
    setPlaying(false);
}

// The place is remembered before the player is released, so the next play of this file resumes
// there.
void RecorderModel::stopPlayback()
{
    if (!audioPlayer_)
        return;
    pause();
    rememberPlayerPosition();
    audioPlayer_.reset();
    playerURL_.clear();
    emit playerChanged();
}

void RecorderModel::rememberPlayerPosition()
{
    if (audioPlayer_)
        positions_.insert(RecordingFile(playerURL_), audioPlayer_->currentTime());
}

// Acts only on a player whose file lies directly in the container and whose name is no longer
// listed.
void RecorderModel::stopWhenGone()
{
    // A recording taken away from the folder by others stops playing too.
    if (!audioPlayer_ || !playerURL_.isLocalFile())
        return;
    const RecordingFile file(playerURL_);
    if (const auto container = RecordingIntake::containerPath();
        container && QFileInfo(file.toLocalFile()).absolutePath() == QDir(*container).absolutePath() &&
        !names_.contains(file.fileName()))
        forgetPlayerOf(file);
}

// The remembered place is forgotten in every case, and the player is released only if it holds
// this file.
void RecorderModel::forgetPlayerOf(const RecordingFile& url)
{
    positions_.remove(url);
    if (!audioPlayer_ || RecordingFile(playerURL_) != url)
        return;
    pause();
    audioPlayer_.reset();
    playerURL_.clear();
    emit playerChanged();
}

double RecorderModel::positionOf(const QUrl& url) const
{
    if (holdsPlayer(url))
        return currentTime_;
    return positions_.value(RecordingFile(url), 0);
}

double RecorderModel::durationOf(const QUrl& url) const
{
    if (holdsPlayer(url))
        return audioPlayer_->duration();
    return recordingDurations_.value(RecordingFile(url), 0);
}

// Non-finite targets are ignored. Example with a length of 30: 45 becomes 30 and -3 becomes 0;
// with the length still unknown (0), 45 stays 45. A file not in the player keeps its target as a
// remembered place, and 0 removes the entry, which reads back as 0 anyway.
void RecorderModel::seek(const QUrl& url, double seconds)
{
    if (!std::isfinite(seconds))
        return;
    const double length = durationOf(url);
    // Before the length is known only the start bounds it; the player keeps to the end itself.
    const double target = length > 0 ? std::clamp(seconds, 0.0, length) : std::max(seconds, 0.0);
    if (holdsPlayer(url)) {
        audioPlayer_->setCurrentTime(target);
        setCurrentTime(audioPlayer_->currentTime());
        emit seeked(currentTime_);
        return;
    }
    const RecordingFile file(url);
    if (target == 0)
        positions_.remove(file);
    else
        positions_.insert(file, target);
    emit positionChanged(url);
}

void RecorderModel::skip(const QUrl& url, double seconds)
{
    // From the player's own place: the published one may be a tick behind.
    seek(url, (holdsPlayer(url) ? audioPlayer_->currentTime() : positionOf(url)) + seconds);
}

void RecorderModel::stopTimer()
{
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

// Publishes the player's place every 0.1 s while it plays. The QPointer check ends the ticks' work
// once the model or the player is gone.
void RecorderModel::startTimer()
{
    stopTimer();
    QPointer<RecorderModel> self(this);
    timer_ = scheduler().scheduleRepeating(0.1, [self] {
        if (!self || !self->audioPlayer_)
            return;
        RecorderModel* model = self.data();
        model->setCurrentTime(model->audioPlayer_->currentTime());
        // Played to its end (or the output failed): it shows as paused where it stopped. Stopping
        // the timer ends this function's own closure: only locals are used after it.
        if (!model->audioPlayer_->isPlaying()) {
            model->stopTimer();
            model->setPlaying(false);
        }
    });
}

// The session is activated again whenever it deactivates, as long as one is set.
void RecorderModel::sessionDidDeactivate()
{
    if (session_)
        session_->activate();
}

// RecordingIntake keeps the transfer before this returns, and a refusal is logged and returned to
// the session. The list change is posted to the main thread and guarded by QPointer.
std::optional<Platform::FileRefusal> RecorderModel::didReceiveFile(const QString& temporaryFile, const QVariantMap& metadata)
{
    const auto kept = RecordingIntake::keepTransfer(temporaryFile, metadata);
    if (const auto* refusal = std::get_if<Platform::FileRefusal>(&kept)) {
        consoleLine("Error receiving file: " + refusal->reason);
        return *refusal;
    }
    const QString path = std::get<QString>(kept);
    const QString fileName = QFileInfo(path).fileName();
    const QUrl url = QUrl::fromLocalFile(path);
    QPointer<RecorderModel> self(this);
    scheduler().mainAsync([self, url, fileName] {
        if (self)
            self->appendReceived(url, fileName);
    });
    return std::nullopt;
}

std::optional<QString> RecorderModel::receivingFolder() const { return RecordingIntake::containerPath(); }

void RecorderModel::appendReceived(const QUrl& url, const QString& fileName)
{
    // Newest first: the arrival takes its place by name, usually the top. A name already listed
    // (a reload found the file first) is not shown twice.
    const auto place = std::lower_bound(names_.cbegin(), names_.cend(), fileName, std::greater<QString>());
    if (place == names_.cend() || *place != fileName) {
        const auto position = place - names_.cbegin();
        recordings_.insert(position, {QUuid::createUuid(), url});
        names_.insert(position, fileName);
        provisional_.insert(fileName);
        changedLibrary();
        emit recordingsChanged();
    }
    // The notification is sent only when the stored boolean under noti_status is true.
    // rememberAnnounced runs in any case.
    if (defaults().boolForKey(QStringLiteral("noti_status")))
        sendNotification(fileName);
    RecordingIntake::rememberAnnounced(fileName);
    // The reload replaces the provisional entry with one that carries its lasting UUID.
    loadRecordings();
}

// The announcer groups arrivals that come close together into one notification. The completion
// only logs whether posting worked.
void RecorderModel::sendNotification(const QString& fileName)
{
    consoleLine(QStringLiteral("sendNotification start"));
    announcer_.announce(fileName, [](std::optional<QString> error) {
        if (error)
            consoleLine(QStringLiteral("알림 전송 오류: ") + *error);
        else
            consoleLine(QStringLiteral("알림 전송 성공"));
    });
}
