/*
 * Exports the fake on a D-Bus connection under the standard notifications object path and service
 * name, so a client under test talks to it as it would to a desktop server. Notify records each
 * call together with the id it answers, or returns a D-Bus error when failNotifyWith is set.
 * Closing and action signals come from CloseNotification or from the header's helpers.
 */
#include "FakeNotificationServer.h"

namespace Testing {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(QDBusConnection connection) : connection_(std::move(connection))
{
    // The service name is requested only after the object is registered, and registered_ is true
    // only when both steps succeed.
    registered_ = connection_.registerObject(objectPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
                  && connection_.registerService(service);
}

FakeNotificationServer::~FakeNotificationServer()
{
    // When registration failed, the destructor unregisters nothing.
    if (!registered_)
        return;
    connection_.unregisterService(service);
    connection_.unregisterObject(objectPath);
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
{
    if (failNotifyWith) {
        // The caller receives this D-Bus error reply, and the returned 0 is not sent.
        sendErrorReply(QDBusError::Failed, *failNotifyWith);
        return 0;
    }
    // A nonzero replacesId is answered as is; otherwise ids count up from 1. The first new
    // notification gets 1, and replacing 5 answers 5 and leaves lastId_ unchanged.
    const uint id = replacesId != 0 ? replacesId : ++lastId_;
    received.push_back({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

// Closing reason 3 marks a close requested through CloseNotification, unlike 2 (dismissed by the
// user) and 1 (expired) from the header's helpers.
void FakeNotificationServer::CloseNotification(uint id) { emit NotificationClosed(id, 3); }

// Advertises only the body and sound capabilities.
QStringList FakeNotificationServer::GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("sound")}; }

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("Tests");
    version = QStringLiteral("1.0");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
}

} // namespace Testing
