#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace Testing {

// A desktop notification server (org.freedesktop.Notifications) on a test bus that records the
// notifications it is sent and can close them or report actions as a user would.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the id answered
    };

    explicit FakeNotificationServer(QDBusConnection connection);
    ~FakeNotificationServer() override;
    bool isRegistered() const { return registered_; }

    std::vector<Notification> received;
    std::optional<QString> failNotifyWith; // answer Notify with this error message

    void closeAsUser(uint id) { emit NotificationClosed(id, 2); }
    void expire(uint id) { emit NotificationClosed(id, 1); }
    void invokeDefaultAction(uint id) { emit ActionInvoked(id, QStringLiteral("default")); }
    void invokeAction(uint id, const QString& key) { emit ActionInvoked(id, key); }
    // A click that comes with a token for raising the window (as servers of version 1.2 send it).
    void invokeDefaultActionWithToken(uint id, const QString& token)
    {
        emit ActivationToken(id, token);
        invokeDefaultAction(id);
    }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);
    void ActivationToken(uint id, const QString& activationToken);

private:
    QDBusConnection connection_;
    bool registered_ = false;
    uint lastId_ = 0;
};

} // namespace Testing
