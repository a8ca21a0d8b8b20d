#pragma once

#include "Platform/Desktop/BackgroundTasks.h"
#include "Platform/Desktop/UserNotificationCenter.h"
#include "Platform/WatchLink/WatchSession.h"
#include "Tavrin/Library/ReceiptAnnouncer.h"

#include <QObject>

#include <QDateTime>
#include <QSet>

#include <atomic>
#include <mutex>

// The application delegate: prepares notifications, the watch session, background work and the
// audio session at launch, and handles watch transfers until the recordings list takes over.
class AppDelegate : public QObject,
                    public Platform::WatchSessionDelegate,
                    public Platform::UserNotificationCenterDelegate {
    Q_OBJECT

public:
    static inline const QString backgroundTaskIdentifier = QStringLiteral("com.kestrune.tavrin.watchConnectivity");

    // `session` is the watch session (none where the platform has no watch session).
    explicit AppDelegate(Platform::WatchSession* session, QObject* parent = nullptr);
    ~AppDelegate() override;

    bool didFinishLaunching();
    void performFetch(const std::function<void(Platform::BackgroundFetch::Result)>& completion);
    // Announces recordings that reached the container since the last check. Runs on a worker.
    void checkForNewFiles();
    // `joinRun`: an arrival of the watch session, which joins the notification of the arrivals just
    // before it; otherwise a notification of its own.
    void postReceiptNotification(const QString& fileName, bool joinRun = false);
    void notifyRecordingCompleted(const QString& fileName);

    // Notification center delegate.
    void willPresent(const Platform::NotificationRequest& request, const std::function<void(int)>& completion) override;
    void didReceiveResponse(const QString& identifier, const std::function<void()>& completion) override;

    // Watch session delegate; called on the link's thread.
    void activationDidComplete(Platform::WatchActivationState state, const std::optional<QString>& error) override;
    void sessionDidBecomeInactive() override;
    void sessionDidDeactivate() override;
    std::optional<Platform::FileRefusal> didReceiveFile(const QString& temporaryFile, const QVariantMap& metadata) override;
    std::optional<QString> receivingFolder() const override;
    void didReceiveMessage(const QVariantMap& message, const Reply& reply) override;

signals:
    // A scan of checkForNewFiles and every notification post it started have finished.
    void newFileCheckFinished();
    // The watch sent a file or a message (emitted on the link's thread).
    void watchActivity();

private:
    void announceSaved(const QString& path);
    // Files what an earlier run left staged. Runs on a worker.
    void recoverStagedFiles();
    void scanContainer();
    void finishPost();

    Platform::WatchSession* session_;
    QDateTime launched_; // file times are the file system's, not the scheduler's
    std::atomic<int> pendingPosts_{0};
    ReceiptAnnouncer announcer_{QStringLiteral("FILE_RECEIVED_CATEGORY"),
                                [](const QString& fileName) { return "file_received_" + fileName; }};
};

// The text form of a message dictionary, as the console shows it: ["key": "value", ...].
QString describeMessage(const QVariantMap& message);
