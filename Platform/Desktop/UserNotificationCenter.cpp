#include "Platform/Desktop/UserNotificationCenter.h"

#include "Platform/Desktop/DesktopNotificationCenter.h"

#include <QCoreApplication>

#include <atomic>

namespace Platform {

namespace {
std::atomic<UserNotificationCenter*> installed{nullptr};
}

QString describe(AuthorizationStatus status)
{
    return QStringLiteral("UNAuthorizationStatus(rawValue: %1)").arg(static_cast<int>(status));
}

UserNotificationCenter& UserNotificationCenter::current()
{
    if (auto* center = installed.load())
        return *center;
    // Kept for the whole process: its bus connection must not be torn down after the application.
    static auto* desktop = [] {
        auto* center = new DesktopNotificationCenter(QDBusConnection::sessionBus());
        if (auto* app = QCoreApplication::instance())
            center->moveToThread(app->thread()); // its D-Bus replies arrive through the main loop
        return center;
    }();
    return *desktop;
}

void UserNotificationCenter::setCurrent(UserNotificationCenter* center) { installed.store(center); }

} // namespace Platform
