/*
 * Tests DesktopNotificationCenter against FakeNotificationServer on a private session bus. The
 * fixture registers the fake server on one connection and builds the center on another, with a
 * callback saying whether the app is in front and a delegate that records its calls. The helpers
 * turn the center's callback APIs into plain values by waiting while draining the scheduler,
 * because completions are delivered through it on the main thread. The tests cover authorization
 * with and without a server, an offline bus, the posted arguments and replacement, a thread hop,
 * the delegate's choices while in front, error reporting, and how server signals become responses.
 */
#include "Platform/Desktop/DesktopNotificationCenter.h"
#include "Platform/testing/FakeNotificationServer.h"
#include "Platform/testing/PrivateSessionBus.h"
#include "Platform/testing/TestEnvironment.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;
using Testing::FakeNotificationServer;

namespace {

// One cap shared by every wait for a bus reply.
constexpr int replyTimeoutMs = 10000;

// Summary and body are fixed; sound and category vary, and the identifier decides whether a later
// post replaces an earlier one.
NotificationRequest receipt(const QString& identifier, bool sound = true, const QString& category = {})
{
    return {identifier, {"[Tavrin] 파일 수신 완료", "워치로부터 7번 녹음파일을 정상적으로 수신하였습니다.", sound, category}};
}

class RecordingDelegate final : public UserNotificationCenterDelegate {
public:
    // Alert plus sound by default; the in-front test sets other combinations per case.
    int options = PresentationAlert | PresentationSound;
    QStringList askedToPresent;
    QStringList responses;

    // Records the identifier and answers at once with the current options.
    void willPresent(const NotificationRequest& request, const std::function<void(int)>& completion) override
    {
        askedToPresent.append(request.identifier);
        completion(options);
    }
    void didReceiveResponse(const QString& identifier, const std::function<void()>& completion) override
    {
        responses.append(identifier);
        completion();
    }
};

class DesktopNotificationCenterTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << qPrintable(bus.failure());
        server = std::make_unique<FakeNotificationServer>(bus.connect("server"));
        ASSERT_TRUE(server->isRegistered());
        // The lambda reads inFront each time it is called, so tests can switch it between posts.
        center = std::make_unique<DesktopNotificationCenter>(bus.connect("app"), [this] { return inFront; });
        center->setDelegate(&delegate);
    }

    // Lets D-Bus traffic flow and runs what was handed to the main thread, until `condition` holds.
    bool waitFor(const std::function<bool()>& condition)
    {
        // qWaitFor handles events between checks; draining the scheduler inside the condition lets
        // completions queued for the main thread run.
        return QTest::qWaitFor(
            [&] {
                scheduler.runPending();
                return condition();
            },
            replyTimeoutMs);
    }

    // The completion's error, or "no completion".
    std::optional<QString> add(const NotificationRequest& request)
    {
        // The outer optional says whether the completion ran, and the inner one holds its error. A
        // timeout returns "no completion", which differs from the empty success value.
        std::optional<std::optional<QString>> result;
        center->add(request, [&](std::optional<QString> error) { result = error; });
        if (!waitFor([&] { return result.has_value(); }))
            return QString("no completion");
        return *result;
    }

    AuthorizationStatus status()
    {
        std::optional<AuthorizationStatus> answer;
        center->getNotificationSettings([&](AuthorizationStatus value) { answer = value; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
        // After a timeout the failed EXPECT has already been logged, and NotDetermined is
        // returned.
        return answer.value_or(AuthorizationStatus::NotDetermined);
    }

    std::pair<bool, std::optional<QString>> requestAuthorization()
    {
        std::optional<std::pair<bool, std::optional<QString>>> answer;
        center->requestAuthorization(PresentationAlert | PresentationSound,
                                     [&](bool granted, std::optional<QString> error) { answer = {granted, error}; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
        // The timeout fallback pairs true with an error, which no test expects, so a missing
        // answer shows up as a mismatch.
        return answer.value_or(std::pair{true, QString("no answer")});
    }

    Testing::PrivateSessionBus bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<DesktopNotificationCenter> center;
    RecordingDelegate delegate;
    bool inFront = false;
};

} // namespace

TEST(UserNotificationCenter, DescribesStatusesAsThePlatformDoes)
{
    // Statuses render with raw values 1 for Denied and 2 for Authorized.
    EXPECT_EQ(describe(AuthorizationStatus::Denied), "UNAuthorizationStatus(rawValue: 1)");
    EXPECT_EQ(describe(AuthorizationStatus::Authorized), "UNAuthorizationStatus(rawValue: 2)");
}

TEST_F(DesktopNotificationCenterTest, AuthorizedExactlyWhileAServerAnswers)
{
    EXPECT_EQ(status(), AuthorizationStatus::Authorized);
    EXPECT_EQ(requestAuthorization(), std::pair(true, std::optional<QString>()));

    // Status drops to Denied once the server is gone, so the center asks the bus on each call
    // instead of remembering the earlier answer.
    server.reset();
    EXPECT_EQ(status(), AuthorizationStatus::Denied);
    EXPECT_EQ(requestAuthorization(), std::pair(false, std::optional<QString>()));
}

TEST_F(DesktopNotificationCenterTest, WithoutABusEverythingIsDeniedAndNothingCrashes)
{
    // Connecting to a socket that does not exist yields an unconnected connection; its name
    // "offline" is released by disconnectFromBus below.
    DesktopNotificationCenter offline(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "offline"));
    std::optional<AuthorizationStatus> settings;
    std::optional<std::pair<bool, std::optional<QString>>> authorization;
    std::optional<std::optional<QString>> added;
    offline.getNotificationSettings([&](AuthorizationStatus value) { settings = value; });
    offline.requestAuthorization(6, [&](bool granted, std::optional<QString> error) { authorization = {granted, error}; });
    offline.add(receipt("a"), [&](std::optional<QString> error) { added = error; });
    // A single run is enough: all three completions were queued without any bus traffic.
    scheduler.runPending();
    QDBusConnection::disconnectFromBus("offline");

    EXPECT_EQ(settings, AuthorizationStatus::Denied);
    // requestAuthorization reports the missing bus as an error, while getNotificationSettings only
    // answers Denied.
    EXPECT_EQ(authorization, std::pair(false, std::optional<QString>("No D-Bus session bus")));
    EXPECT_EQ(added, std::optional<QString>("No D-Bus session bus"));
}

TEST_F(DesktopNotificationCenterTest, PostsTheContentAndReplacesBySameIdentifier)
{
    bool completed = false;
    center->add(receipt("file_received_7.m4a", true, "FILE_RECEIVED_CATEGORY"), [&](auto) { completed = true; });
    // The completion waits for the main thread even though the reply is already in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }, replyTimeoutMs));
    // The reply has arrived, yet the completion runs only when the scheduler is drained.
    EXPECT_FALSE(completed);
    scheduler.runPending();
    EXPECT_TRUE(completed);

    // Reusing the first identifier makes the server see the first notification's id as replacesId.
    // With sound off the sound-name hint is absent, and with no category the category hint is too.
    EXPECT_EQ(add(receipt("file_received_7.m4a", false)), std::optional<QString>());
    EXPECT_EQ(add(receipt("uuid-text", false)), std::optional<QString>());

    ASSERT_EQ(server->received.size(), 3u);
    const auto& first = server->received[0];
    EXPECT_EQ(first.appName, "Tavrin");
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.appIcon, "");
    EXPECT_EQ(first.summary, "[Tavrin] 파일 수신 완료");
    EXPECT_EQ(first.body, "워치로부터 7번 녹음파일을 정상적으로 수신하였습니다.");
    EXPECT_EQ(first.actions, (QStringList{"default", "열기"})) << "a click on the notification opens the app";
    // -1 leaves the expiry to the notification server, as the notification specification defines
    // it.
    EXPECT_EQ(first.expireTimeout, -1);
    EXPECT_EQ(first.hints, (QVariantMap{{"sound-name", "message-new-instant"},
                                         {"category", "FILE_RECEIVED_CATEGORY"},
                                         {"desktop-entry", "tavrin"}}));

    EXPECT_EQ(server->received[1].replacesId, first.id);
    EXPECT_EQ(server->received[1].hints, (QVariantMap{{"desktop-entry", "tavrin"}}));
    // A new identifier is posted fresh, with no notification to replace.
    EXPECT_EQ(server->received[2].replacesId, 0u);
}

TEST_F(DesktopNotificationCenterTest, CallsFromAnotherThreadCompleteOnTheMainThread)
{
    std::optional<std::thread::id> completedOn;
    // The worker is joined before waiting, so add returned on the worker thread; the completion
    // still runs where the scheduler is drained.
    std::thread caller([&] { center->add(receipt("from a worker"), [&](auto) { completedOn = std::this_thread::get_id(); }); });
    caller.join();
    ASSERT_TRUE(waitFor([&] { return completedOn.has_value(); }));
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    ASSERT_EQ(server->received.size(), 1u);
    EXPECT_EQ(server->received[0].summary, "[Tavrin] 파일 수신 완료");
}

TEST_F(DesktopNotificationCenterTest, InFrontTheDelegateChoosesThePresentation)
{
    // Without the alert flag nothing is posted, sound alone included; the sound hint appears only
    // when both flags are set.
    const struct {
        int options;
        bool posted;
        bool sound;
    } cases[] = {
        {PresentationAlert | PresentationSound, true, true},
        {PresentationAlert, true, false},
        {PresentationSound, false, false},
        {0, false, false},
    };
    inFront = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        server->received.clear();
        delegate.options = c.options;
        // The completion reports success even when the delegate's options cause nothing to be
        // posted.
        EXPECT_EQ(add(receipt("front")), std::optional<QString>());
        ASSERT_EQ(server->received.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(server->received[0].hints.contains("sound-name"), c.sound);
        }
    }
    EXPECT_EQ(delegate.askedToPresent.size(), 4);

    // Behind other windows the delegate is not asked, so its options of 0 are ignored and the
    // notification is posted.
    inFront = false;
    delegate.options = 0;
    EXPECT_EQ(add(receipt("behind")), std::optional<QString>());
    EXPECT_EQ(delegate.askedToPresent.size(), 4);
    EXPECT_EQ(server->received.size(), 1u);
}

TEST_F(DesktopNotificationCenterTest, AServerErrorReachesTheCompletion)
{
    // The fake server's error text is passed through unchanged as the completion's error.
    server->failNotifyWith = "Too many notifications";
    EXPECT_EQ(add(receipt("a")), std::optional<QString>("Too many notifications"));

    server.reset();
    // Without a server the error comes from D-Bus and names the notification service.
    const auto error = add(receipt("a"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains("org.freedesktop.Notifications")) << qPrintable(*error);
}

TEST_F(DesktopNotificationCenterTest, OpeningOneOfOurNotificationsOpensTheAppAndIsTheOnlyResponse)
{
    QStringList opened;
    center->setOpenApp([&](const QString& token) { opened.append(token); });
    // Five posts; idOf(n) gives the server id of the n-th, in posting order.
    for (const char* identifier : {"clicked", "dismissed", "expired", "other action", "with token"})
        ASSERT_EQ(add(receipt(identifier)), std::optional<QString>());
    auto idOf = [this](int index) { return server->received.at(static_cast<size_t>(index)).id; };

    // Expiry, a user close, a default action on an id that is not ours and a non-default action
    // should produce no response. Only the two default actions below count, the last one carrying
    // an activation token.
    server->expire(idOf(2));
    server->closeAsUser(idOf(1));
    server->invokeDefaultAction(999); // another program's
    server->invokeAction(idOf(3), "reply");
    server->invokeDefaultAction(idOf(0));
    server->invokeDefaultActionWithToken(idOf(4), "token-4");
    // Waits until both default actions have reached the delegate.
    ASSERT_TRUE(waitFor([&] { return delegate.responses.size() == 2; }));
    EXPECT_EQ(delegate.responses, (QStringList{"clicked", "with token"})) << "a dismissal is no response";
    // A default action without a token passes an empty string to the app opener.
    EXPECT_EQ(opened, (QStringList{"", "token-4"}));

    // A closed notification is not replaced: the next one with its identifier is new.
    ASSERT_EQ(add(receipt("dismissed")), std::optional<QString>());
    EXPECT_EQ(server->received.back().replacesId, 0u);
}
