/*
 * Answers the platform's launch, notification, background and paired-session callbacks for
 * received recordings. didFinishLaunching registers this object with the notification center, the
 * session, the background task and background fetch, sets up playback audio and queues a
 * background recovery of staged files. Recordings reach the archive through RecordingIntake. They
 * arrive either as transfers accepted in didReceiveFile or through a scan that compares the
 * container's listing with the existingAudioFiles list in the store and posts a notification for
 * each new name. pendingPosts_ counts scans and posts still open, and newFileCheckFinished fires
 * when it falls back to zero; callbacks hold a QPointer, so queued work does nothing once the
 * delegate is gone.
 */
#include "Tavrin/App/AppDelegate.h"

#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Library/RecordingNaming.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Time/Scheduler.h"
#include "Platform/Preferences/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>


using Platform::consoleLine;

namespace {

Platform::Scheduler& scheduler() { return Platform::Scheduler::current(); }
Platform::UserDefaults& defaults() { return Platform::UserDefaults::standard(); }
// Read with the store's plain bool read at each use, so a change to the setting applies to the
// next post.
bool notificationsWanted() { return defaults().boolForKey(QStringLiteral("noti_status")); }

// Formats a value for the console log: strings quoted, maps and lists rendered recursively to any
// depth, invalid and null values as <null>.
QString describeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return '"' + value.toString() + '"';
    case QMetaType::QVariantMap:
        return describeMessage(value.toMap());
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : value.toList())
            items.append(describeValue(item));
        return '[' + items.join(", ") + ']';
    }
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QStringLiteral("<null>");
    default:
        // Other types use QVariant::toString; a bool prints true or false, and a type it cannot
        // convert prints as an empty string.
        return value.toString();
    }
}

} // namespace

// Renders entries in key order, as QVariantMap keeps them; {action: recordingCompleted} prints as
// ["action": "recordingCompleted"].
QString describeMessage(const QVariantMap& message)
{
    // An empty map prints [:] rather than [].
    if (message.isEmpty())
        return QStringLiteral("[:]");
    QStringList entries;
    for (auto it = message.cbegin(); it != message.cend(); ++it)
        entries.append('"' + it.key() + "\": " + describeValue(it.value()));
    return '[' + entries.join(", ") + ']';
}

// session may be null; every use below checks it first.
AppDelegate::AppDelegate(Platform::WatchSession* session, QObject* parent) : QObject(parent), session_(session) {}

AppDelegate::~AppDelegate()
{
    if (session_)
        session_->clearDelegate(this);
    // Clears the center's delegate only while it still points here, leaving any other delegate in
    // place.
    if (Platform::UserNotificationCenter::current().delegate() == this)
        Platform::UserNotificationCenter::current().setDelegate(nullptr);
}

bool AppDelegate::didFinishLaunching()
{
    auto& center = Platform::UserNotificationCenter::current();
    center.setDelegate(this);
    // The outcome is only logged; each post asks the center for its settings again.
    center.requestAuthorization(Platform::AuthorizationAlert | Platform::AuthorizationSound,
                                [](bool granted, std::optional<QString> error) {
                                    if (error)
                                        consoleLine(QStringLiteral("알림 권한 요청 오류: ") + *error);
                                    else if (granted)
                                        consoleLine(QStringLiteral("알림 권한이 허용되었습니다."));
                                    else
                                        consoleLine(QStringLiteral("알림 권한이 거부되었습니다."));
                                });
    QPointer<AppDelegate> self(this);
    // Set before the recovery is queued, so the background run reads it; one second before now is
    // the cutoff handed to removeLeftoverParts.
    launched_ = QDateTime::currentDateTime().addSecs(-1);
    // Recovery works on files, so it runs off the main thread; the QPointer makes it a no-op if
    // the delegate is deleted first.
    scheduler().background([self] {
        if (self)
            self->recoverStagedFiles();
    });
    if (session_) {
        session_->setDelegate(this);
        session_->activate();
    }
    Platform::BackgroundTaskScheduler::shared().registerTask(backgroundTaskIdentifier,
                                                             [self](Platform::BackgroundProcessingTask& task) {
                                                                 if (self)
                                                                     self->checkForNewFiles();
                                                                 task.setTaskCompleted(true);
                                                             });
    auto& fetch = Platform::BackgroundFetch::shared();
    fetch.setHandler([self](std::function<void(Platform::BackgroundFetch::Result)> completion) {
        if (self)
            self->performFetch(completion);
    });
    fetch.setMinimumInterval(Platform::BackgroundFetch::minimumInterval);

    auto& audio = Platform::AudioSession::shared();
    Platform::AudioSessionError error;
    // Audio failures are logged with the error's user info but do not stop the launch, which still
    // answers true.
    if (!audio.setCategory(Platform::AVAudioSessionCategoryPlayback, &error))
        consoleLine("Error : " + error.description + ", " + describeMessage(error.userInfo));
    if (!audio.setActive(true, &error))
        consoleLine("Error: Could not setActive to true: " + error.description + ", " + describeMessage(error.userInfo));
    return true;
}

void AppDelegate::performFetch(const std::function<void(Platform::BackgroundFetch::Result)>& completion)
{
    // checkForNewFiles only queues the scan, so NewData is answered before the scan has run.
    checkForNewFiles();
    completion(Platform::BackgroundFetch::NewData);
}

void AppDelegate::willPresent(const Platform::NotificationRequest&, const std::function<void(int)>& completion)
{
    completion(Platform::PresentationSound | Platform::PresentationAlert);
}

void AppDelegate::didReceiveResponse(const QString&, const std::function<void()>& completion)
{
    consoleLine(QStringLiteral("Notification received in background or closed state"));
    completion();
}

void AppDelegate::activationDidComplete(Platform::WatchActivationState state, const std::optional<QString>& error)
{
    if (error)
        consoleLine("WCSession activation failed: " + *error);
    else
        consoleLine("WCSession activated with state: " + QString::number(static_cast<int>(state)));
}

void AppDelegate::sessionDidBecomeInactive() { consoleLine(QStringLiteral("WCSession became inactive")); }

void AppDelegate::sessionDidDeactivate()
{
    consoleLine(QStringLiteral("WCSession deactivated, reactivating..."));
    // Deactivation is followed by activate() again, so the session is brought back up.
    if (session_)
        session_->activate();
}

std::optional<Platform::FileRefusal> AppDelegate::didReceiveFile(const QString& temporaryFile, const QVariantMap& metadata)
{
    // Emitted for every transfer, refused or not, before any check runs.
    emit watchActivity();
    consoleLine("Received file via WCSession: " + QFileInfo(temporaryFile).fileName());
    // The watch keeps its copy unless this accepts: every check that can refuse runs now, and the
    // file is at its place in the archive before the answer goes.
    const auto kept = RecordingIntake::keepTransfer(temporaryFile, metadata);
    // On refusal nothing is announced; the reason is logged and returned to the session.
    if (const auto* refusal = std::get_if<Platform::FileRefusal>(&kept)) {
        consoleLine("Error receiving file: " + refusal->reason);
        return *refusal;
    }
    // On success the variant holds the path the file was filed at.
    announceSaved(std::get<QString>(kept));
    return std::nullopt;
}

std::optional<QString> AppDelegate::receivingFolder() const { return RecordingIntake::containerPath(); }

void AppDelegate::announceSaved(const QString& path)
{
    consoleLine("File saved to: " + path);
    // Announced here, and only here: the background scan takes it as known.
    RecordingIntake::rememberAnnounced(QFileInfo(path).fileName());
    // The name is recorded above even when notifications are off.
    if (!notificationsWanted())
        return;
    QPointer<AppDelegate> self(this);
    // Goes through the main thread because announceSaved also runs from the background recovery;
    // the true argument joins the post into the announcer's run.
    scheduler().mainAsync([self, fileName = QFileInfo(path).fileName()] {
        if (self)
            self->postReceiptNotification(fileName, true);
    });
}

void AppDelegate::recoverStagedFiles()
{
    const auto container = RecordingIntake::containerPath();
    const auto staging = RecordingIntake::stagingFolder();
    if (!container || !staging)
        return;
    // Whatever this process writes comes later than its start.
    for (const QString& part : RecordingIntake::removeLeftoverParts(*container, launched_))
        consoleLine("Removed an unfinished copy: " + part);
    // Each filed path is announced like a fresh transfer; each kept file is logged with its
    // reason.
    const auto recovery = RecordingIntake::recoverStaged(*staging, *container, {});
    for (const QString& path : recovery.filed)
        announceSaved(path);
    // kept and reasons are paired by index; QList::value gives an empty reason if reasons is
    // shorter.
    for (qsizetype i = 0; i < recovery.kept.size(); ++i)
        consoleLine("Error receiving file: " + recovery.reasons.value(i) + "; the file is kept at " + recovery.kept[i]);
}

void AppDelegate::didReceiveMessage(const QVariantMap& message, const Reply& reply)
{
    emit watchActivity();
    consoleLine("Received wake-up message from Watch: " + describeMessage(message));
    // An empty message, or one whose action is not the string recordingCompleted, ends here with
    // no reply sent.
    if (message.isEmpty())
        return;
    const QVariant action = message.value(QStringLiteral("action"));
    if (action.typeId() != QMetaType::QString || action.toString() != QStringLiteral("recordingCompleted"))
        return;
    const QVariant name = message.value(QStringLiteral("filename"));
    // A missing or non-string filename is logged and posted as unknown.
    const QString fileName = name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral("unknown");
    consoleLine("Watch notified recording completed: " + fileName);
    QPointer<AppDelegate> self(this);
    // The post runs on the main thread, where notifyRecordingCompleted checks the setting at that
    // moment.
    scheduler().mainAsync([self, fileName] {
        if (self)
            self->notifyRecordingCompleted(fileName);
    });
    // timestamp is seconds since 1970, taken from the scheduler's clock.
    reply({{QStringLiteral("status"), QStringLiteral("received")},
           {QStringLiteral("timestamp"), Platform::secondsSince1970(scheduler().now())}});
}

void AppDelegate::notifyRecordingCompleted(const QString& fileName)
{
    if (notificationsWanted())
        postReceiptNotification(fileName);
}

void AppDelegate::postReceiptNotification(const QString& fileName, bool joinRun)
{
    // Taken before the settings query, so the count stays open until that query's branch calls
    // finishPost.
    ++pendingPosts_;
    QPointer<AppDelegate> self(this);
    auto& center = Platform::UserNotificationCenter::current();
    center.getNotificationSettings([self, fileName, joinRun](Platform::AuthorizationStatus status) {
        // Without authorization the post ends at once, still releasing its count.
        if (status != Platform::AuthorizationStatus::Authorized) {
            consoleLine(QStringLiteral("알림 권한이 없음: ") + Platform::describe(status));
            if (self)
                self->finishPost();
            return;
        }
        const auto done = [self, fileName](std::optional<QString> error) {
            if (error)
                consoleLine(QStringLiteral("알림 전송 오류: ") + *error);
            else
                consoleLine(QStringLiteral("알림 전송 성공: ") + fileName);
            if (self)
                self->finishPost();
        };
        // If the delegate is gone, its announcer is gone too, and a single notification is posted
        // instead.
        if (joinRun && self) {
            self->announcer_.announce(fileName, done);
            return;
        }
        Platform::NotificationRequest request;
        // One identifier per file name, so two posts for the same name share it.
        request.identifier = "file_received_" + fileName;
        request.content.title = ReceiptAnnouncer::singleTitle();
        request.content.body = ReceiptAnnouncer::singleBody(fileName);
        request.content.defaultSound = true;
        request.content.categoryIdentifier = QStringLiteral("FILE_RECEIVED_CATEGORY");
        Platform::UserNotificationCenter::current().add(request, done);
    });
}

void AppDelegate::finishPost()
{
    // Emitted only when no scan or post is still open.
    if (--pendingPosts_ == 0)
        emit newFileCheckFinished();
}

void AppDelegate::checkForNewFiles()
{
    // Taken on the calling thread before the scan is queued, so the count cannot reach zero before
    // the scan's end.
    ++pendingPosts_;
    QPointer<AppDelegate> self(this);
    scheduler().background([self] {
        if (self)
            self->scanContainer();
    });
}

void AppDelegate::scanContainer()
{
    QPointer<AppDelegate> self(this);
    // Every exit of the scan queues done on the main thread, releasing the count taken in
    // checkForNewFiles.
    const auto done = [self] {
        if (self)
            self->finishPost();
    };
    const auto container = RecordingIntake::containerPath();
    if (!container)
        return scheduler().mainAsync(done);
    const auto listing = RecordingIntake::listRecordingFiles(*container);
    if (const auto* error = std::get_if<QString>(&listing)) {
        consoleLine("Error checking for new files: " + *error);
        return scheduler().mainAsync(done);
    }
    const QStringList current = std::get<QStringList>(listing);
    // Read and replaced under the store's lock, so that the app and the background task never
    // both take one arrival for new.
    const QString existingKey = QStringLiteral("existingAudioFiles");
    QStringList known;
    bool hadList = false;
    // The callback reads the old list and returns the new listing as its replacement in one locked
    // step; hadList tells a missing key from an empty list, and non-string entries are dropped.
    const bool swapped = defaults().modify(existingKey, [&](const QVariant& stored) {
        hadList = stored.isValid();
        for (const QVariant& name : stored.toList())
            if (name.typeId() == QMetaType::QString)
                known.append(name.toString());
        return QVariant(current);
    });
    if (!swapped) { // the store is not writable now: this process's view, kept in memory
        // Falls back to a plain read of the list as this process holds it.
        const auto stored = defaults().stringArrayForKey(existingKey);
        hadList = stored.has_value();
        known = stored.value_or(QStringList());
    }
    for (const QString& name : current) {
        // The first scan takes what is there as known: only later arrivals are news.
        if (!hadList || known.contains(name))
            continue;
        scheduler().mainAsync([self, name] {
            if (self)
                self->postReceiptNotification(name);
        });
    }
    // Without the locked swap, the listing is kept through a plain write so the next scan compares
    // against it.
    if (!swapped)
        defaults().setObject(current, existingKey);
    // Queued after the posts; if the main queue runs in order, each post takes its count before
    // the scan's count is released.
    scheduler().mainAsync(done);
}
