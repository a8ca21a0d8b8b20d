#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace Platform {

// Watches the desktop for the moments the app must treat as going to the background: the login
// session being locked (logind's Lock for this session, or its LockedHint turning true, on the
// system bus; or ActiveChanged(true) of org.freedesktop.ScreenSaver or org.gnome.ScreenSaver on
// the session bus, whichever exists) and the system preparing to sleep
// (logind's PrepareForSleep(true)). Buses are reached and subscribed to on a background worker;
// signals arrive on the thread the monitor lives on. A missing bus or service is only a console
// line: that trigger simply never fires.
class SessionMonitor : public QObject {
    Q_OBJECT

public:
    enum class Trigger { SessionLocked, ScreenSaverActive, PreparingForSleep };
    Q_ENUM(Trigger)

    // Provides a bus connection; called on the background worker. A disconnected one means "no bus".
    using BusProvider = std::function<QDBusConnection()>;

    explicit SessionMonitor(QObject* parent = nullptr);
    SessionMonitor(BusProvider systemBus, BusProvider sessionBus, QObject* parent = nullptr);
    ~SessionMonitor() override;

    // Subscribes; returns at once. started() follows when both buses have been tried.
    void start();
    // The logind session whose Lock is followed, once known.
    std::optional<QString> sessionPath() const { return sessionPath_; }

signals:
    void triggered(Platform::SessionMonitor::Trigger trigger);
    void started();
    // The session object's Lock is subscribed (or cannot be).
    void sessionResolved();

private slots:
    void onPrepareForSleep(bool start);
    void onSessionLock();
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);
    void onSessionFound(const QDBusObjectPath& path);
    void onSessionNotFound(const QDBusError& error);

private:
    void subscribe();
    void askSessionById();

    BusProvider systemProvider_;
    BusProvider sessionProvider_;
    std::optional<QDBusConnection> systemBus_;
    std::optional<QString> sessionPath_;
    bool askedById_ = false;
};

} // namespace Platform
