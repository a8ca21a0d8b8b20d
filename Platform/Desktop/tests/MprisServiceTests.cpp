/*
 * Exercises MprisService on a private session bus, with a separate "panel" connection acting as
 * the desktop's media client. startService builds a service whose factory gives it its own
 * connection, starts it, and waits for registered, which carries the bus name it took. property()
 * and metadata() read values with Properties.Get, and call() invokes methods and fails the test on
 * an error reply. MediaPanel collects PropertiesChanged and Seeked signals. Times go in through
 * setState and announceSeek in seconds and are read back on the bus in microseconds.
 */
#include "Platform/Desktop/MprisService.h"
#include "Platform/testing/PrivateSessionBus.h"
#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// The name that startService's default player name should register as: the MPRIS prefix plus the
// name given.
const QString busName = QStringLiteral("org.mpris.MediaPlayer2.tavrintest");
const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Track object path used as trackId. SetPosition is accepted only when it names this track.
const QString track = QStringLiteral("/org/kestrune/tavrin/track/3");

} // namespace

// Collects the player's signals as a desktop's media panel sees them.
class MediaPanel : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;
public slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        // Changes to any other interface are not recorded.
        if (interface == playerInterface)
            changes.append(changed);
    }
    void onSeeked(qlonglong position) { seeks.append(position); }
};

namespace {

class MprisServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Unlike the portal and session monitor fixtures, this fixture fails instead of skipping
        // when no private bus runs.
        ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.failure());
        client = bus.connect(QStringLiteral("panel"));
        ASSERT_TRUE(client.isConnected());
    }

    std::unique_ptr<MprisService> startService(const QString& name = QStringLiteral("tavrintest"))
    {
        // Each service gets its own "service" connection from the factory, so two services in one
        // test own names on separate connections.
        auto service = std::make_unique<MprisService>(name, QStringLiteral("Tavrin"), QStringLiteral("com.kestrune.Tavrin"),
                                                      [this] { return bus.connect(QStringLiteral("service")); });
        QSignalSpy registered(service.get(), &MprisService::registered);
        service->start();
        // Registration is asynchronous: start() returns first, and registered is awaited for up to
        // 10 s.
        EXPECT_TRUE(registered.wait(10000));
        // Empty when the signal never came, so later name checks fail instead of reading from an
        // empty spy.
        registeredName = registered.isEmpty() ? QString() : registered.first().first().toString();
        return service;
    }

    QVariant property(const QString& interface, const QString& name, const QString& service = busName)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << interface << name;
        // Blocking call with a 5 s timeout. An error reply fails the test and yields an invalid
        // QVariant.
        const QDBusMessage reply = client.call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << "Get " << qPrintable(name) << ": " << qPrintable(reply.errorMessage());
            return {};
        }
        // Get replies with a variant that wraps the value, so the inner QVariant is unwrapped.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QVariantMap metadata()
    {
        const QVariant value = property(playerInterface, QStringLiteral("Metadata"));
        QVariantMap map;
        // Metadata arrives as an a{sv} still in D-Bus form and needs explicit demarshalling into a
        // map.
        value.value<QDBusArgument>() >> map;
        return map;
    }

    void call(const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(busName, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = client.call(message, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(method) << ": " << qPrintable(reply.errorMessage());
    }

    static MediaPlayerState playing(double position = 11)
    {
        MediaPlayerState state;
        state.status = MediaPlayerState::Status::Playing;
        state.trackId = track;
        state.title = QStringLiteral("녹음 7");
        state.length = 180;
        state.position = position;
        return state;
    }

    Testing::PrivateSessionBus bus;
    QDBusConnection client{QString()};
    QString registeredName;
};

} // namespace

TEST_F(MprisServiceTest, AnswersTheRootAndPlayerPropertiesWithAndWithoutATrack)
{
    auto service = startService();
    ASSERT_EQ(registeredName, busName);
    EXPECT_EQ(property(rootInterface, "Identity").toString(), "Tavrin");
    EXPECT_EQ(property(rootInterface, "DesktopEntry").toString(), "com.kestrune.Tavrin");
    EXPECT_TRUE(property(rootInterface, "CanRaise").toBool());
    EXPECT_TRUE(property(rootInterface, "CanQuit").toBool());
    EXPECT_FALSE(property(rootInterface, "HasTrackList").toBool());

    // Before any setState the service reports Stopped, the noTrack id and CanPlay false, while
    // CanControl is true.
    EXPECT_EQ(property(playerInterface, "PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), MprisService::noTrack);
    EXPECT_FALSE(property(playerInterface, "CanPlay").toBool());
    EXPECT_TRUE(property(playerInterface, "CanControl").toBool());

    service->setState(playing());
    // setState reaches the bus asynchronously, so the test polls until the new status shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return property(playerInterface, "PlaybackStatus").toString() == "Playing"; }, 5000));
    const QVariantMap shown = metadata();
    EXPECT_EQ(shown.value("mpris:trackid").value<QDBusObjectPath>().path(), track);
    EXPECT_EQ(shown.value("mpris:length").toLongLong(), 180'000'000);
    EXPECT_EQ(shown.value("xesam:title").toString(), "녹음 7");
    EXPECT_EQ(property(playerInterface, "Position").toLongLong(), 11'000'000);
    EXPECT_TRUE(property(playerInterface, "CanPlay").toBool());
    EXPECT_TRUE(property(playerInterface, "CanSeek").toBool());

    MediaPlayerState paused = playing(12.5);
    paused.status = MediaPlayerState::Status::Paused;
    service->setState(paused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return property(playerInterface, "PlaybackStatus").toString() == "Paused"; }, 5000));
    // 12.5 s becomes 12,500,000 µs, so fractional seconds are kept.
    EXPECT_EQ(property(playerInterface, "Position").toLongLong(), 12'500'000);
}

TEST_F(MprisServiceTest, AnnouncesChangesButNotTheRunOfThePositionAndSendsSeeked)
{
    auto service = startService();
    MediaPanel panel;
    ASSERT_TRUE(client.connect(busName, path, "org.freedesktop.DBus.Properties", "PropertiesChanged", &panel,
                               SLOT(onPropertiesChanged(QString,QVariantMap,QStringList))));
    ASSERT_TRUE(client.connect(busName, path, playerInterface, "Seeked", &panel, SLOT(onSeeked(qlonglong))));

    service->setState(playing(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.changes.isEmpty(); }, 5000));
    EXPECT_EQ(panel.changes.first().value("PlaybackStatus").toString(), "Playing");
    EXPECT_TRUE(panel.changes.first().contains("Metadata"));
    // The first announcement carries the status and the metadata, but no Position.
    EXPECT_FALSE(panel.changes.first().contains("Position"));

    for (double position : {1.1, 1.2, 1.3})
        service->setState(playing(position));
    // announceSeek sends Seeked with 42.25 s as 42,250,000 µs and also changes what Position
    // reports.
    service->announceSeek(42.25);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.seeks.isEmpty(); }, 5000));
    EXPECT_EQ(panel.seeks, QList<qlonglong>{42'250'000});
    EXPECT_EQ(panel.changes.size(), 1) << "the position runs on without announcements";
    EXPECT_EQ(property(playerInterface, "Position").toLongLong(), 42'250'000);

    // An empty state means Stopped with no track. It changes PlaybackStatus and CanPlay, so a
    // second announcement follows.
    service->setState({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.changes.size() == 2; }, 5000));
    EXPECT_EQ(panel.changes.last().value("PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(panel.changes.last().value("CanPlay").toBool(), false);
}

TEST_F(MprisServiceTest, MethodsFromTheBusArriveAsRequests)
{
    auto service = startService();
    QSignalSpy play(service.get(), &MprisService::playRequested);
    QSignalSpy pause(service.get(), &MprisService::pauseRequested);
    QSignalSpy playPause(service.get(), &MprisService::playPauseRequested);
    QSignalSpy stop(service.get(), &MprisService::stopRequested);
    QSignalSpy seek(service.get(), &MprisService::seekRequested);
    QSignalSpy setPosition(service.get(), &MprisService::setPositionRequested);
    QSignalSpy raise(service.get(), &MprisService::raiseRequested);
    QSignalSpy quit(service.get(), &MprisService::quitRequested);

    // Without a track only the root's methods do something.
    call(playerInterface, "Play");
    call(playerInterface, "PlayPause");
    call(rootInterface, "Raise");
    // Raise serves as a marker. The calls block and run in order, so by the time it arrives Play
    // and PlayPause have been handled.
    ASSERT_TRUE(raise.wait(5000));
    EXPECT_EQ(play.count() + playPause.count(), 0);

    service->setState(playing());
    // Player methods only act with a playable track, so the test waits until the state has reached
    // the bus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return property(playerInterface, "CanPlay").toBool(); }, 5000));
    call(playerInterface, "Play");
    call(playerInterface, "Pause");
    call(playerInterface, "PlayPause");
    // Seek takes a relative offset in µs: -5,000,000 arrives as -5 seconds.
    call(playerInterface, "Seek", {qlonglong(-5'000'000)});
    // SetPosition names the current track: 90,000,000 µs arrives as 90 s.
    call(playerInterface, "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(90'000'000)});
    // Another track, a place before the start or beyond the end: ignored.
    call(playerInterface, "SetPosition", {QVariant::fromValue(QDBusObjectPath("/org/kestrune/tavrin/track/2")), qlonglong(1)});
    call(playerInterface, "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(-1)});
    call(playerInterface, "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(181'000'000)});
    // Next has no request signal here, but it still has to get a normal reply, since call() fails
    // on an error reply.
    call(playerInterface, "Next");
    call(playerInterface, "Stop");
    call(rootInterface, "Quit");
    // Quit comes last and shows that every earlier call was handled.
    ASSERT_TRUE(quit.wait(5000));
    EXPECT_EQ(play.count(), 1);
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(playPause.count(), 1);
    EXPECT_EQ(stop.count(), 1);
    ASSERT_EQ(seek.count(), 1);
    EXPECT_DOUBLE_EQ(seek.first().first().toDouble(), -5);
    ASSERT_EQ(setPosition.count(), 1);
    EXPECT_DOUBLE_EQ(setPosition.first().first().toDouble(), 90);
}

TEST_F(MprisServiceTest, ASecondPlayerOfTheSameNameTakesANameWithItsProcessId)
{
    auto first = startService();
    ASSERT_EQ(registeredName, busName);
    auto second = startService();
    // The second service asking for the same name gets .instance plus the process id appended.
    EXPECT_EQ(registeredName, busName + ".instance" + QString::number(QCoreApplication::applicationPid()));
    second->setState(playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return property(playerInterface, "PlaybackStatus", registeredName).toString() == "Playing"; }, 5000));
    EXPECT_EQ(property(playerInterface, "PlaybackStatus").toString(), "Stopped") << "the first one is left alone";
}

TEST(MprisServiceWithoutBus, ReportsNoNameAndTakesStatesQuietly)
{
    // The factory returns a disconnected connection, so there is no bus at all.
    MprisService service(QStringLiteral("tavrintest"), QStringLiteral("Tavrin"), QString(),
                         [] { return QDBusConnection(QString()); });
    QSignalSpy registered(&service, &MprisService::registered);
    service.start();
    ASSERT_TRUE(registered.wait(5000));
    // registered still fires, with an empty name.
    EXPECT_EQ(registered.first().first().toString(), QString());
    MediaPlayerState state;
    state.status = MediaPlayerState::Status::Playing;
    state.trackId = track;
    // With no bus these calls have nothing to send. The test passes as long as they return.
    service.setState(state);
    service.announceSeek(3);
}

#include "MprisServiceTests.moc"
