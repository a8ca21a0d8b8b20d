#pragma once

#include "Platform/Desktop/UserNotificationCenter.h"

#include <QDBusConnection>
#include <QObject>

#include <map>

class QDBusPendingCallWatcher;

namespace Platform {

// Notifications through the desktop's notification server (org.freedesktop.Notifications) on a
// D-Bus connection, normally the session bus. Calls from other threads are handed to the thread
// the center lives on (the main thread); completions run on the main thread. Every notification
// carries the default action: clicking it opens the app and reaches the delegate as a response;
// closing it is no response.
class DesktopNotificationCenter final : public QObject, public UserNotificationCenter {
    Q_OBJECT

public:
    using InFront = std::function<bool()>;

    // `appInFront` tells whether the app is the active one, when the delegate is asked how to present.
    explicit DesktopNotificationCenter(QDBusConnection connection, InFront appInFront = applicationIsActive);
    static bool applicationIsActive();

    void requestAuthorization(int options, std::function<void(bool granted, std::optional<QString> error)> completion) override;
    void getNotificationSettings(std::function<void(AuthorizationStatus)> completion) override;
    void add(const NotificationRequest& request, std::function<void(std::optional<QString> error)> completion) override;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onActivationToken(uint id, const QString& token);
    void onNotificationClosed(uint id, uint reason);

private:
    using AddCompletion = std::function<void(std::optional<QString> error)>;
    void onOwnThread(std::function<void()> work);
    // Whether a notification server answers on the bus.
    void queryServer(std::function<void(bool answered)> answer);
    void present(const NotificationRequest& request, int options, AddCompletion completion);
    void post(const NotificationRequest& request, bool withSound, AddCompletion completion);
    void remember(const QString& identifier, uint id);
    void forget(uint id);
    void whenFinished(QDBusPendingCallWatcher* watcher, std::function<void(QDBusPendingCallWatcher&)> handler);

    QDBusConnection connection_;
    InFront appInFront_;
    std::map<QString, uint> idsByIdentifier_;
    std::map<uint, QString> identifiersById_;
    std::map<uint, QString> activationTokens_;
};

} // namespace Platform
