/*
 * Drives SessionMonitor against fake logind and screen saver services on two private buses, one in
 * place of the system bus and one in place of the session bus. SetUp claims login1's name and
 * exports the manager, our session and another session on the first bus. It exports both screen
 * saver objects on the second. startMonitor hands the monitor a connection factory for each bus,
 * records each triggered signal, and waits for sessionResolved. After that the fakes emit signals,
 * and waitFor pumps the scheduler and Qt events until the expected triggers arrive.
 */
#include "Platform/Desktop/SessionMonitor.h"
#include "Platform/testing/PrivateSessionBus.h"
#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Platform;
using Trigger = SessionMonitor::Trigger;

namespace {

// The fake manager resolves both the pid and the id to this path, and only this session's signals
// should lock.
const QString ourSession = QStringLiteral("/org/freedesktop/login1/session/_37");
// A second exported session whose Lock and LockedHint must not trigger.
const QString otherSession = QStringLiteral("/org/freedesktop/login1/session/_2");

} // namespace

// logind's manager on a test bus: answers which session a process belongs to, emits PrepareForSleep.
class FakeLogindManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // False makes GetSessionByPID fail with NoSessionForPID, so the monitor has to look the
    // session up by XDG_SESSION_ID.
    bool knowsPid = true;
    QString sessionIdForLookup; // GetSession answers only this id
    QList<uint> askedPids;
    QStringList askedIds;

public slots:
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        askedPids.append(pid);
        if (!knowsPid) {
            // After sendErrorReply the call's reply is the error; the empty path returned is not
            // sent.
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), QStringLiteral("not in a session"));
            return {};
        }
        return QDBusObjectPath(ourSession);
    }
    QDBusObjectPath GetSession(const QString& id)
    {
        askedIds.append(id);
        if (id != sessionIdForLookup) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("no such session"));
            return {};
        }
        return QDBusObjectPath(ourSession);
    }
signals:
    // logind emits true before sleep and false after waking.
    void PrepareForSleep(bool start);
};

// Exported twice, at our session's path and at another, so lock signals can also come from a
// session that must be ignored.
class FakeLogindSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
signals:
    void Lock();
    void Unlock();
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
signals:
    void ActiveChanged(bool active);
};

// The same signal under the second screen saver interface, at its own object path.
class FakeGnomeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")
signals:
    void ActiveChanged(bool active);
};

namespace {

class SessionMonitorTest : public Testing::AppTest {
public: // the signal cases below reach the fakes
    Testing::PrivateSessionBus systemBus;
    Testing::PrivateSessionBus sessionBus;
    FakeLogindManager manager;
    FakeLogindSession session;
    FakeLogindSession unrelatedSession;
    FakeScreenSaver screenSaver;
    FakeGnomeScreenSaver gnomeScreenSaver;
    // Both server connections start disconnected and get live ones in SetUp.
    QDBusConnection systemServer{QString()};
    QDBusConnection sessionServer{QString()};
    std::unique_ptr<SessionMonitor> monitor;
    std::vector<Trigger> triggers;
    // Saved at construction, so TearDown can restore the variable that the id lookup tests change.
    QByteArray savedSessionId = qgetenv("XDG_SESSION_ID");

    void SetUp() override
    {
        // Needs both buses; if either is missing, the test is skipped.
        if (!systemBus.isRunning() || !sessionBus.isRunning())
            GTEST_SKIP() << qPrintable(systemBus.failure() + sessionBus.failure());
        systemServer = systemBus.connect("logind");
        sessionServer = sessionBus.connect("screensaver");
        ASSERT_TRUE(systemServer.registerService("org.freedesktop.login1"));
        // The manager exports slots for the session lookups and signals for PrepareForSleep.
        ASSERT_TRUE(systemServer.registerObject("/org/freedesktop/login1", &manager,
                                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(systemServer.registerObject(ourSession, &session, QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(systemServer.registerObject(otherSession, &unrelatedSession, QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(sessionServer.registerObject("/org/freedesktop/ScreenSaver", &screenSaver,
                                                 QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(sessionServer.registerObject("/org/gnome/ScreenSaver", &gnomeScreenSaver,
                                                 QDBusConnection::ExportAllSignals));
    }
    // logind's PropertiesChanged of a session object.
    void sendProperties(const QString& path, const QString& interface, const QVariantMap& changed)
    {
        // Built by hand, since the session fakes have no properties. The arguments follow
        // PropertiesChanged: interface, changed map, invalidated names.
        QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal.setArguments({interface, changed, QStringList()});
        ASSERT_TRUE(systemServer.send(signal));
    }
    void TearDown() override
    {
        monitor.reset();
        if (savedSessionId.isNull())
            qunsetenv("XDG_SESSION_ID");
        else
            qputenv("XDG_SESSION_ID", savedSessionId);
    }

    void startMonitor(bool withSystemBus = true, bool withSessionBus = true)
    {
        auto& system = systemBus;
        auto& sessionB = sessionBus;
        monitor = std::make_unique<SessionMonitor>(
            [&system, withSystemBus] { return withSystemBus ? system.connect("app-system") : QDBusConnection(QString()); },
            [&sessionB, withSessionBus] { return withSessionBus ? sessionB.connect("app-session") : QDBusConnection(QString()); });
        QObject::connect(monitor.get(), &SessionMonitor::triggered, [this](Trigger trigger) { triggers.push_back(trigger); });
        bool resolved = false;
        QObject::connect(monitor.get(), &SessionMonitor::sessionResolved, [&resolved] { resolved = true; });
        monitor->start();
        // The fakes only emit after this, so the monitor's subscriptions are in place before any
        // signal is sent.
        ASSERT_TRUE(waitFor([&] { return resolved; })) << "the monitor never finished subscribing";
    }

    // Runs the scheduler's queue and the bus traffic until the condition holds (generous limit).
    bool waitFor(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            // The scheduler is where the monitor reaches the buses, and Qt events are where bus
            // messages arrive, so both are pumped.
            scheduler.runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Waits for `count` triggers in all; what arrives before a later marker has arrived too.
    bool waitForTriggers(size_t count)
    {
        return waitFor([&] { return triggers.size() >= count; });
    }
};

struct SignalCase {
    const char* name;
    std::function<void(SessionMonitorTest&)> emitIgnored; // must not lock
    std::function<void(SessionMonitorTest&)> emitLocking;
    // The single trigger the locking emission should produce.
    Trigger expected;
};

class SessionMonitorSignals : public SessionMonitorTest, public ::testing::WithParamInterface<SignalCase> {};

} // namespace

TEST_P(SessionMonitorSignals, LocksOnlyOnTheSignalThatHidesTheSession)
{
    startMonitor();
    ASSERT_EQ(monitor->sessionPath(), ourSession);
    // The pid lookup happened exactly once, with this process's pid.
    ASSERT_EQ(manager.askedPids, QList<uint>{uint(::getpid())});
    GetParam().emitIgnored(*this);
    GetParam().emitLocking(*this);
    ASSERT_TRUE(waitForTriggers(1));
    // The ignored signal was sent first on the same connection, so it would have arrived first.
    EXPECT_EQ(triggers, std::vector<Trigger>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, SessionMonitorSignals,
    ::testing::Values(
        SignalCase{"SleepStarts", [](auto& t) { emit t.manager.PrepareForSleep(false); },
                   [](auto& t) { emit t.manager.PrepareForSleep(true); }, Trigger::PreparingForSleep},
        SignalCase{"OurSessionLocks", [](auto& t) { emit t.unrelatedSession.Lock(); emit t.session.Unlock(); },
                   [](auto& t) { emit t.session.Lock(); }, Trigger::SessionLocked},
        SignalCase{"ScreenSaverTurnsOn", [](auto& t) { emit t.screenSaver.ActiveChanged(false); },
                   [](auto& t) { emit t.screenSaver.ActiveChanged(true); }, Trigger::ScreenSaverActive},
        SignalCase{"GnomeScreenSaverTurnsOn", [](auto& t) { emit t.gnomeScreenSaver.ActiveChanged(false); },
                   [](auto& t) { emit t.gnomeScreenSaver.ActiveChanged(true); }, Trigger::ScreenSaverActive},
        SignalCase{"OurSessionIsHintedLocked",
                   [](auto& t) {
                       // Only LockedHint true on our session's Session interface counts. False,
                       // another property, another interface or another session do not.
                       t.sendProperties(ourSession, "org.freedesktop.login1.Session", {{"LockedHint", false}});
                       t.sendProperties(ourSession, "org.freedesktop.login1.Session", {{"IdleHint", true}});
                       t.sendProperties(ourSession, "org.freedesktop.login1.User", {{"LockedHint", true}});
                       t.sendProperties(otherSession, "org.freedesktop.login1.Session", {{"LockedHint", true}});
                   },
                   [](auto& t) { t.sendProperties(ourSession, "org.freedesktop.login1.Session", {{"LockedHint", true}}); },
                   Trigger::SessionLocked}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionMonitorTest, FindsTheSessionByItsIdWhenThePidIsOutsideIt)
{
    // The pid is unknown, so the monitor falls back to XDG_SESSION_ID and asks GetSession for 37.
    manager.knowsPid = false;
    manager.sessionIdForLookup = "37";
    qputenv("XDG_SESSION_ID", "37");
    startMonitor();
    EXPECT_EQ(manager.askedIds, QStringList{"37"});
    ASSERT_EQ(monitor->sessionPath(), ourSession);
    emit session.Lock();
    ASSERT_TRUE(waitForTriggers(1));
    EXPECT_EQ(triggers, std::vector<Trigger>{Trigger::SessionLocked});
}

TEST_F(SessionMonitorTest, WithoutASessionSleepAndTheScreenSaverStillLock)
{
    manager.knowsPid = false;
    qunsetenv("XDG_SESSION_ID");
    Testing::StderrCapture console;
    startMonitor();
    // With no session there is no path, but sleep and the screen saver are still watched.
    EXPECT_FALSE(monitor->sessionPath());
    EXPECT_TRUE(console.text().contains("Session monitor: no login session found")) << qPrintable(console.text());
    emit manager.PrepareForSleep(true);
    ASSERT_TRUE(waitForTriggers(1));
    emit screenSaver.ActiveChanged(true);
    ASSERT_TRUE(waitForTriggers(2));
    EXPECT_EQ(triggers, (std::vector<Trigger>{Trigger::PreparingForSleep, Trigger::ScreenSaverActive}));
}

TEST_F(SessionMonitorTest, AMissingBusIsAConsoleLineAndTheOtherBusStillWorks)
{
    Testing::StderrCapture console;
    startMonitor(/*withSystemBus=*/false);
    EXPECT_TRUE(console.text().contains("Session monitor: no system bus")) << qPrintable(console.text());
    // Without the system bus the manager is never asked.
    EXPECT_TRUE(manager.askedPids.isEmpty());
    emit screenSaver.ActiveChanged(true);
    ASSERT_TRUE(waitForTriggers(1));
    EXPECT_EQ(triggers, std::vector<Trigger>{Trigger::ScreenSaverActive});
}

TEST_F(SessionMonitorTest, StartReturnsBeforeAnyBusIsReached)
{
    // Counts the factory calls to show when the buses are reached.
    int reached = 0;
    monitor = std::make_unique<SessionMonitor>(
        [this, &reached] { ++reached; return systemBus.connect("app-system"); },
        [this, &reached] { ++reached; return sessionBus.connect("app-session"); });
    monitor->start();
    EXPECT_EQ(reached, 0) << "the buses are reached on the background worker, not in start()";
    scheduler.runPending();
    // Both factories ran during the one scheduler run.
    EXPECT_EQ(reached, 2);
}

#include "SessionMonitorTests.moc"
