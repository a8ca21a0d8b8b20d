// Clicking one of the app's notifications on the desktop's notification server raises the window.
#include "Tavrin/App/WindowActivation.h"

#include "Platform/Desktop/DesktopNotificationCenter.h"
#include "Platform/testing/FakeNotificationServer.h"
#include "Platform/testing/PrivateSessionBus.h"
#include "Platform/testing/TestEnvironment.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

namespace {

// Polls give up after ten seconds.
constexpr int timeoutMs = 10000;

class NotificationOpensWindow : public Testing::AppTest {
protected:
    void SetUp() override
    {
        // Without a private session bus there is nothing to talk to, so the test is skipped with
        // the bus's reason.
        if (!bus.isRunning())
            GTEST_SKIP() << qPrintable(bus.failure());
        // The fake server and the app's notification center use separate connections on the same
        // private bus, as two processes would.
        server = std::make_unique<Testing::FakeNotificationServer>(bus.connect("server"));
        ASSERT_TRUE(server->isRegistered());
        center = std::make_unique<Platform::DesktopNotificationCenter>(bus.connect("app"), [] { return false; });
        // Connects opening a notification from the center to raising this window.
        Tavrin::raiseOnNotificationOpen(*center, &window);
        window.resize(390, 844);
        other.resize(200, 200);
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(
            [&] {
                // Each poll runs the manual scheduler's pending work as well as Qt events, so work
                // queued there is not left waiting.
                scheduler.runPending();
                return condition();
            },
            timeoutMs);
    }

    uint post(const QString& identifier)
    {
        // Empty until the center answers; then an empty inner value means the notification was
        // accepted and a string is its error. value_or turns no answer into a string so the check
        // below fails.
        std::optional<std::optional<QString>> result;
        center->add({identifier, {"[Tavrin] 파일 수신 완료", "워치로부터 7번 녹음파일을 정상적으로 수신하였습니다.", true, {}}},
                    [&](std::optional<QString> error) { result = error; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(result.value_or("no answer"), std::nullopt);
        // Zero when the server received nothing.
        return server->received.empty() ? 0 : server->received.back().id;
    }

    // Another window has the keyboard, and the app's window is in the given state.
    void putBehind(const std::function<void()>& hideApp)
    {
        // The other window takes focus first, so the app's window is moved out of the way while it
        // is not focused.
        other.show();
        other.requestActivate();
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == &other; }));
        hideApp();
    }

    bool raised() const
    {
        // Raised means shown, not minimised and holding the keyboard focus.
        return window.isVisible() && !(window.windowStates() & Qt::WindowMinimized)
               && QGuiApplication::focusWindow() == &window;
    }

    Testing::PrivateSessionBus bus;
    std::unique_ptr<Testing::FakeNotificationServer> server;
    std::unique_ptr<Platform::DesktopNotificationCenter> center;
    QQuickWindow window;
    QQuickWindow other;
};

} // namespace

TEST_F(NotificationOpensWindow, ClickingAReceiptRaisesTheWindowFromBehindMinimisedOrHidden)
{
    const struct {
        const char* state;
        std::function<void(QQuickWindow&)> hide;
    } cases[] = {
        {"behind another window", [](QQuickWindow& w) { w.show(); }},
        {"minimised", [](QQuickWindow& w) { w.showMinimized(); }},
        {"hidden", [](QQuickWindow& w) { w.hide(); }},
    };
    // Cases run in turn on one window: each posts a fresh notification and hides the window that
    // the case before raised.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const uint id = post("file_received_240501_093000_7.m4a");
        putBehind([&] { c.hide(window); });
        ASSERT_FALSE(raised());
        server->invokeDefaultAction(id);
        EXPECT_TRUE(waitFor([&] { return raised(); }));
    }
}
