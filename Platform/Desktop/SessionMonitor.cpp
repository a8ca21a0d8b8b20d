/*
 * Runs subscription work on a background worker, then hands the outcome back to the monitor's
 * thread. start() subscribes PrepareForSleep on the system bus and ActiveChanged on the session
 * bus, then on the main thread keeps the system bus, emits started() and calls subscribe().
 * subscribe() asks logind for this process's session by PID, falls back once to XDG_SESSION_ID,
 * and on success subscribes to that session's Lock and PropertiesChanged before emitting
 * sessionResolved(). Each path through the lookup ends in exactly one sessionResolved(), and only
 * the "true" edge of each signal becomes a triggered() emission.
 */
#include "Platform/Desktop/SessionMonitor.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Time/Scheduler.h"

#include <QDBusMessage>
#include <QPointer>

#include <unistd.h>

namespace Platform {

namespace {

// Well-known D-Bus names: logind's service, object and interfaces, and the two screen saver
// interfaces.
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString gnomeScreenSaverInterface = QStringLiteral("org.gnome.ScreenSaver");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Signals are matched by interface and path, not by sender: a forged one can only lock the app.
bool subscribeSleep(QDBusConnection& bus, QObject* receiver)
{
    return bus.connect(QString(), login1Path, managerInterface, QStringLiteral("PrepareForSleep"), receiver,
                       SLOT(onPrepareForSleep(bool)));
}

// True when at least one of the two interfaces could be subscribed; the other may simply not exist
// on this desktop.
bool subscribeScreenSaver(QDBusConnection& bus, QObject* receiver)
{
    // Desktops emit it on /ScreenSaver or /org/freedesktop/ScreenSaver, and GNOME's own lock on
    // its own interface: any path is followed, on both.
    bool subscribed = false;
    // An empty path in connect() matches any object path, which covers both paths the desktops
    // use.
    for (const QString& interface : {screenSaverInterface, gnomeScreenSaverInterface})
        subscribed |= bus.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), receiver,
                                  SLOT(onScreenSaverActiveChanged(bool)));
    return subscribed;
}

} // namespace

// Uses the real system and session buses; the other constructor lets tests supply their own
// connections.
SessionMonitor::SessionMonitor(QObject* parent)
    : SessionMonitor([] { return QDBusConnection::systemBus(); }, [] { return QDBusConnection::sessionBus(); },
                     parent)
{
}

SessionMonitor::SessionMonitor(BusProvider systemBus, BusProvider sessionBus, QObject* parent)
    : QObject(parent), systemProvider_(std::move(systemBus)), sessionProvider_(std::move(sessionBus))
{
    // The reply slots are found by their argument types.
    qRegisterMetaType<QDBusObjectPath>();
    qRegisterMetaType<QDBusError>();
}

SessionMonitor::~SessionMonitor() = default;

void SessionMonitor::start()
{
    // The QPointer becomes null if the monitor is destroyed before the worker finishes, so every
    // use below checks it first.
    QPointer<SessionMonitor> self(this);
    Scheduler::current().background([self, system = systemProvider_, session = sessionProvider_] {
        // Stays empty unless the sleep subscription worked; an empty value later makes subscribe()
        // skip the session lookup entirely.
        std::optional<QDBusConnection> systemBus;
        if (QDBusConnection bus = system(); bus.isConnected()) {
            if (self && subscribeSleep(bus, self.data()))
                systemBus = bus;
            else
                consoleLine(QStringLiteral("Session monitor: cannot follow sleep on the system bus"));
        } else {
            consoleLine(QStringLiteral("Session monitor: no system bus; session lock and sleep are not followed there"));
        }
        if (QDBusConnection bus = session(); bus.isConnected()) {
            if (!self || !subscribeScreenSaver(bus, self.data()))
                consoleLine(QStringLiteral("Session monitor: cannot follow the screen saver on the session bus"));
        } else {
            consoleLine(QStringLiteral("Session monitor: no session bus; the screen saver is not followed"));
        }
        // The member write, started() and the session lookup all happen on the main thread, never
        // on the worker.
        Scheduler::current().mainAsync([self, systemBus] {
            if (!self)
                return;
            self->systemBus_ = systemBus;
            emit self->started();
            // Must follow the assignment above, because subscribe() reads systemBus_ to decide
            // whether a lookup is possible.
            self->subscribe();
        });
    });
}

void SessionMonitor::subscribe()
{
    // Without a system bus there is no session to look up, so resolution is reported at once and
    // waiters are not left hanging.
    if (!systemBus_) {
        emit sessionResolved();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(login1Service, login1Path, managerInterface,
                                                       QStringLiteral("GetSessionByPID"));
    // logind's GetSessionByPID takes an unsigned 32-bit PID, hence the uint conversion.
    call.setArguments({uint(::getpid())});
    systemBus_->callWithCallback(call, this, SLOT(onSessionFound(QDBusObjectPath)),
                                 SLOT(onSessionNotFound(QDBusError)));
}

void SessionMonitor::askSessionById()
{
    // Set before any early return, so a second failure in onSessionNotFound ends the fallback
    // instead of looping.
    askedById_ = true;
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (id.isEmpty()) {
        // A default QDBusError is invalid, so the console line reads "no session id".
        onSessionNotFound(QDBusError());
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(login1Service, login1Path, managerInterface,
                                                       QStringLiteral("GetSession"));
    call.setArguments({id});
    systemBus_->callWithCallback(call, this, SLOT(onSessionFound(QDBusObjectPath)),
                                 SLOT(onSessionNotFound(QDBusError)));
}

// Reached either from a D-Bus error reply or directly from askSessionById, in which case the error
// is invalid.
void SessionMonitor::onSessionNotFound(const QDBusError& error)
{
    // A process outside the session's scope (started by the user's service manager) asks by id.
    if (!askedById_) {
        askSessionById();
        return;
    }
    consoleLine(QStringLiteral("Session monitor: no login session found (%1); its lock is not followed")
                    .arg(error.isValid() ? error.message() : QStringLiteral("no session id")));
    emit sessionResolved();
}

void SessionMonitor::onSessionFound(const QDBusObjectPath& path)
{
    // Set before subscribing, so sessionPath() reports the session even when the subscription
    // below fails.
    sessionPath_ = path.path();
    QPointer<SessionMonitor> self(this);
    // The connection is copied into the worker, so systemBus_ is not touched off the main thread.
    Scheduler::current().background([self, bus = *systemBus_, path = path.path()]() mutable {
        // Lock asks the session's screen locker to lock; LockedHint becoming true says that it did
        // (desktops that lock by themselves announce only this).
        const bool subscribed =
            self &&
            bus.connect(QString(), path, sessionInterface, QStringLiteral("Lock"), self.data(), SLOT(onSessionLock())) &&
            bus.connect(QString(), path, propertiesInterface, QStringLiteral("PropertiesChanged"), self.data(),
                        SLOT(onSessionPropertiesChanged(QString,QVariantMap,QStringList)));
        if (!subscribed)
            consoleLine(QStringLiteral("Session monitor: cannot follow the lock of session ") + path);
        Scheduler::current().mainAsync([self] {
            if (self)
                emit self->sessionResolved();
        });
    });
}

// Only the start of sleep matters; the false sent on resume is ignored.
void SessionMonitor::onPrepareForSleep(bool start)
{
    if (start)
        emit triggered(Trigger::PreparingForSleep);
}

void SessionMonitor::onSessionLock() { emit triggered(Trigger::SessionLocked); }

void SessionMonitor::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                const QStringList&)
{
    // PropertiesChanged also fires for other interfaces on the same object path.
    if (interface != sessionInterface)
        return;
    const QVariant hint = changed.value(QStringLiteral("LockedHint"));
    // A missing key gives an invalid QVariant, whose type is not bool; a false hint (unlocking) is
    // also ignored.
    if (hint.metaType() == QMetaType::fromType<bool>() && hint.toBool())
        emit triggered(Trigger::SessionLocked);
}

void SessionMonitor::onScreenSaverActiveChanged(bool active)
{
    // Deactivation is ignored; only the screen saver turning on triggers.
    if (active)
        emit triggered(Trigger::ScreenSaverActive);
}

} // namespace Platform
