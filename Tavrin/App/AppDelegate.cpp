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
bool notificationsWanted() { return defaults().boolForKey(QStringLiteral("noti_status")); }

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
        return value.toString();
    }
}

// A private folder on the container's file system where transfers wait for the worker.
std::optional<QString> stagingFolder()
{
    const QString path = Platform::Paths::dataHome() + "/tavrin/staging";
    if (!Platform::Paths::ensurePrivateDirectory(path))
        return std::nullopt;
    return path;
}

} // namespace

QString describeMessage(const QVariantMap& message)
{
    if (message.isEmpty())
        return QStringLiteral("[:]");
    QStringList entries;
    for (auto it = message.cbegin(); it != message.cend(); ++it)
        entries.append('"' + it.key() + "\": " + describeValue(it.value()));
    return '[' + entries.join(", ") + ']';
}

AppDelegate::AppDelegate(Platform::WatchSession* session, QObject* parent) : QObject(parent), session_(session) {}

AppDelegate::~AppDelegate()
{
    if (session_)
        session_->clearDelegate(this);
    if (Platform::UserNotificationCenter::current().delegate() == this)
        Platform::UserNotificationCenter::current().setDelegate(nullptr);
}

bool AppDelegate::didFinishLaunching()
{
    auto& center = Platform::UserNotificationCenter::current();
    center.setDelegate(this);
    center.requestAuthorization(Platform::AuthorizationAlert | Platform::AuthorizationSound,
                                [](bool granted, std::optional<QString> error) {
                                    if (error)
                                        consoleLine(QStringLiteral("알림 권한 요청 오류: ") + *error);
                                    else if (granted)
                                        consoleLine(QStringLiteral("알림 권한이 허용되었습니다."));
                                    else
                                        consoleLine(QStringLiteral("알림 권한이 거부되었습니다."));
                                });
    if (session_) {
        session_->setDelegate(this);
        session_->activate();
    }
    QPointer<AppDelegate> self(this);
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
    if (!audio.setCategory(Platform::AVAudioSessionCategoryPlayback, &error))
        consoleLine("Error : " + error.description + ", " + describeMessage(error.userInfo));
    if (!audio.setActive(true, &error))
        consoleLine("Error: Could not setActive to true: " + error.description + ", " + describeMessage(error.userInfo));
    return true;
}

void AppDelegate::performFetch(const std::function<void(Platform::BackgroundFetch::Result)>& completion)
{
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
    if (session_)
        session_->activate();
}

std::optional<QString> AppDelegate::didReceiveFile(const QString& temporaryFile, const QVariantMap& metadata)
{
    consoleLine("Received file via WCSession: " + QFileInfo(temporaryFile).fileName());
    // The link reclaims the transfer when this returns: take it over now, finish on the worker.
    const auto staging = stagingFolder();
    const QString stagedName = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<QString> error = staging ? RecordingIntake::moveWithoutReplacing(temporaryFile, *staging, stagedName)
                                           : std::optional<QString>(QStringLiteral("no staging folder"));
    if (error) {
        consoleLine("Error receiving file: " + *error);
        return error;
    }
    const QString stagedFile = *staging + "/" + stagedName;
    const QString fileName = RecordingIntake::fileNameFromMetadata(metadata);
    QPointer<AppDelegate> self(this);
    scheduler().background([self, stagedFile, fileName] {
        if (self)
            self->saveReceivedFile(stagedFile, fileName);
    });
    return std::nullopt;
}

void AppDelegate::saveReceivedFile(const QString& stagedFile, const QString& fileName)
{
    const auto container = RecordingIntake::containerPath();
    if (!container)
        return;
    auto error = RecordingIntake::fileNameProblem(fileName);
    if (!error)
        error = RecordingIntake::moveWithoutReplacing(stagedFile, *container, fileName);
    if (error) {
        consoleLine("Error receiving file: " + *error);
        return;
    }
    consoleLine("File saved to: " + *container + "/" + fileName);
    if (!notificationsWanted())
        return;
    QPointer<AppDelegate> self(this);
    scheduler().mainAsync([self, fileName] {
        if (self)
            self->postReceiptNotification(fileName);
    });
}

void AppDelegate::didReceiveMessage(const QVariantMap& message, const Reply& reply)
{
    consoleLine("Received wake-up message from Watch: " + describeMessage(message));
    if (message.isEmpty())
        return;
    const QVariant action = message.value(QStringLiteral("action"));
    if (action.typeId() != QMetaType::QString || action.toString() != QStringLiteral("recordingCompleted"))
        return;
    const QVariant name = message.value(QStringLiteral("filename"));
    const QString fileName = name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral("unknown");
    consoleLine("Watch notified recording completed: " + fileName);
    QPointer<AppDelegate> self(this);
    scheduler().mainAsync([self, fileName] {
        if (self)
            self->notifyRecordingCompleted(fileName);
    });
    reply({{QStringLiteral("status"), QStringLiteral("received")},
           {QStringLiteral("timestamp"), Platform::secondsSince1970(scheduler().now())}});
}

void AppDelegate::notifyRecordingCompleted(const QString& fileName)
{
    if (notificationsWanted())
        postReceiptNotification(fileName);
}

void AppDelegate::postReceiptNotification(const QString& fileName)
{
    ++pendingPosts_;
    QPointer<AppDelegate> self(this);
    auto& center = Platform::UserNotificationCenter::current();
    center.getNotificationSettings([self, fileName](Platform::AuthorizationStatus status) {
        if (status != Platform::AuthorizationStatus::Authorized) {
            consoleLine(QStringLiteral("알림 권한이 없음: ") + Platform::describe(status));
            if (self)
                self->finishPost();
            return;
        }
        Platform::NotificationRequest request;
        request.identifier = "file_received_" + fileName;
        request.content.title = QStringLiteral("[Tavrin] 파일 수신 완료");
        request.content.body = QStringLiteral("애플워치로부터 ") + RecordingNaming::receiptNumber(fileName) +
                               QStringLiteral("번 녹음파일을 정상적으로 수신하였습니다.");
        request.content.defaultSound = true;
        request.content.categoryIdentifier = QStringLiteral("FILE_RECEIVED_CATEGORY");
        Platform::UserNotificationCenter::current().add(request, [self, fileName](std::optional<QString> error) {
            if (error)
                consoleLine(QStringLiteral("알림 전송 오류: ") + *error);
            else
                consoleLine(QStringLiteral("알림 전송 성공: ") + fileName);
            if (self)
                self->finishPost();
        });
    });
}

void AppDelegate::finishPost()
{
    if (--pendingPosts_ == 0)
        emit newFileCheckFinished();
}

void AppDelegate::checkForNewFiles()
{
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
    const QStringList known = defaults().stringArrayForKey(QStringLiteral("existingAudioFiles")).value_or(QStringList());
    for (const QString& name : current) {
        if (known.contains(name))
            continue;
        scheduler().mainAsync([self, name] {
            if (self)
                self->postReceiptNotification(name);
        });
    }
    defaults().setObject(current, QStringLiteral("existingAudioFiles"));
    scheduler().mainAsync(done);
}
