/*
 * Tests that a ContentView with the passcode lock on returns to its lock screen when the desktop
 * puts the app in the background. The triggers are a minimised or hidden window and the session
 * monitor's lock, screen-saver and sleep signals. When the lock returns, the view closes sheets,
 * alerts and playback and removes exported copies. The fixture installs a shared audio session and
 * turns face id off. unlock() types "123456" on the lock screen's keypad and advances one second
 * so its fade completes. Two further tests cover a first passcode setup and a relock during the
 * unlock fade.
 */
#include "Tavrin/App/ContentView.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"
#include "Tavrin/Settings/SettingsView.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/Desktop/SessionMonitor.h"
#include "Platform/testing/AudioFixtures.h"
#include "Prefs/Keys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWindow>

#include <gtest/gtest.h>

using Trigger = Platform::SessionMonitor::Trigger;

namespace {

// The only override reports a fixed output volume of 0.5. It is installed as the shared session
// for the playback in these tests.
class SilentSession final : public Platform::AudioSession {
public:
    float outputVolume() const override { return 0.5f; }
};

class ContentViewLockTest : public SecurityTest {
protected:
    SilentSession audio;
    std::unique_ptr<ContentView> view;

    void SetUp() override
    {
        SecurityTest::SetUp();
        Platform::AudioSession::setShared(&audio);
        // Face id is switched off, so each test runs with only the lock preferences it sets
        // itself.
        Prefs::set(Prefs::Keys::use_face_id(), false);
    }
    void TearDown() override
    {
        // The view is destroyed before the shared audio slot is cleared and before the base
        // teardown runs.
        view.reset();
        Platform::AudioSession::setShared(nullptr);
        SecurityTest::TearDown();
    }
    void lockOnWithPasscode()
    {
        // The passcode is saved through a standalone SecurityModel, and then the lock preferences
        // are switched on.
        ASSERT_TRUE(SecurityModel().savePasscode("123456"));
        Prefs::set(Prefs::Keys::use_passcode(), true);
        Prefs::set(Prefs::Keys::security_enabled(), true);
    }
    // SettingsView::make is passed as the settings factory, so settings() can cast the tab to
    // SettingsView.
    void make() { view = std::make_unique<ContentView>(nullptr, [] {}, &SettingsView::make); }
    void unlock()
    {
        ASSERT_TRUE(view->showsLockScreen());
        // The lock screen must appear, and its queued work must run, before digits are accepted.
        view->lockScreen()->appear();
        scheduler.runPending();
        for (const char digit : std::string("123456"))
            view->lockScreen()->keypad()->pressDigit(digit - '0');
        scheduler.advance(1.0);
        ASSERT_FALSE(view->showsLockScreen());
    }
    SettingsView& settings() { return *qobject_cast<SettingsView*>(view->settings()); }
};

struct TriggerCase {
    const char* name;
    // fire uses either the window or the monitor; locks says whether the lock screen should show
    // afterwards.
    std::function<void(QWindow&, Platform::SessionMonitor&)> fire;
    bool locks;
};

class ContentViewTriggers : public ContentViewLockTest, public ::testing::WithParamInterface<TriggerCase> {};

} // namespace

TEST_P(ContentViewTriggers, EachDesktopBackgroundLocksAgainAsTheBackgroundPhaseDoes)
{
    lockOnWithPasscode();
    make();
    QWindow window;
    window.resize(320, 480);
    window.show();
    // Both connection factories return unnamed connections. The cases emit the monitor's triggered
    // signal themselves.
    Platform::SessionMonitor monitor([] { return QDBusConnection(QString()); }, [] { return QDBusConnection(QString()); });
    view->followWindow(&window);
    view->followSession(&monitor);
    unlock();

    GetParam().fire(window, monitor);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->showsLockScreen(), GetParam().locks);
    // Authentication is dropped in every case, including the maximise that does not show the lock
    // screen.
    EXPECT_FALSE(view->securityModel().isAuthenticated());
    if (GetParam().locks) {
        // Coming back does nothing more: the lock screen stays until the passcode is entered.
        window.showNormal();
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->showsLockScreen());
        unlock();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, ContentViewTriggers,
    ::testing::Values(
        TriggerCase{"WindowMinimised", [](QWindow& w, auto&) { w.showMinimized(); }, true},
        TriggerCase{"WindowHidden", [](QWindow& w, auto&) { w.hide(); }, true},
        TriggerCase{"WindowMaximised", [](QWindow& w, auto&) { w.showMaximized(); }, false},
        TriggerCase{"SessionLocked", [](auto&, Platform::SessionMonitor& m) { emit m.triggered(Trigger::SessionLocked); }, true},
        TriggerCase{"ScreenSaverActive", [](auto&, Platform::SessionMonitor& m) { emit m.triggered(Trigger::ScreenSaverActive); }, true},
        TriggerCase{"PreparingForSleep", [](auto&, Platform::SessionMonitor& m) { emit m.triggered(Trigger::PreparingForSleep); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With the lock off, a minimised window leaves the view unlocked and keeps the mail sheet open.
TEST_F(ContentViewLockTest, WithTheLockOffADesktopBackgroundKeepsTheArchiveAndItsSheets)
{
    make();
    QWindow window;
    window.show();
    view->followWindow(&window);
    settings().toggleMailView();
    window.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->showsLockScreen());
    EXPECT_TRUE(settings().isShowingMailView());
}

TEST_F(ContentViewLockTest, SheetsAndAlertsCloseWhenTheLockComesBack)
{
    QDir().mkpath(home.containerDir());
    ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/240501_093000_7.wav", 2));
    lockOnWithPasscode();
    make();
    unlock();

    // Every sheet, alert and the playback below is opened before the background. This lets one
    // phase change be checked for closing them all.
    RecordingsListView& list = *view->recordingsList();
    list.selectRow(0);
    ASSERT_NE(list.detail(), nullptr);
    list.detail()->play();
    ASSERT_TRUE(list.nowPlaying()->isPlaying());
    list.detail()->exportRecording();
    scheduler.advance(1.0);
    ASSERT_TRUE(list.detail()->isShareSheetPresented());
    // The exported temporary copy exists while its share sheet is presented.
    const QString copy = *list.detail()->tempFileURL();
    ASSERT_TRUE(QFile::exists(copy));
    list.detail()->requestDelete();
    list.requestDelete(0);
    list.toggleGuide();
    settings().toggleMailView();
    settings().requestRemovePasscode();
    settings().changePasscode();

    int contentChanges = 0;
    // Inside contentChanged, the detail and the passcode setup are already closed, so the lock
    // screen never draws over them.
    QObject::connect(view.get(), &ContentView::contentChanged, [&] {
        ++contentChanges;
        // Nothing of the archive is open any more when the lock screen shows.
        EXPECT_EQ(list.detail(), nullptr);
        EXPECT_FALSE(settings().showPasscodeSetup());
    });
    view->setScenePhase(ContentView::ScenePhase::Background);
    ASSERT_TRUE(view->showsLockScreen());
    EXPECT_GT(contentChanges, 0);
    EXPECT_EQ(list.detail(), nullptr);
    EXPECT_FALSE(list.nowPlaying()->shown()) << "playback stops and its title leaves the media controls";
    EXPECT_FALSE(list.showDeleteAlert());
    EXPECT_FALSE(list.callGuide());
    EXPECT_FALSE(QFile::exists(copy)) << "the exported copy goes as its sheet's closing removes it";
    EXPECT_FALSE(settings().isShowingMailView());
    EXPECT_FALSE(settings().showRemovePasscodeAlert());
    EXPECT_FALSE(settings().showPasscodeSetup());
    EXPECT_FALSE(settings().showCurrentPasscodePrompt());
    EXPECT_TRUE(settings().hasPasscode());
    // The open delete alerts are dismissed, not confirmed, so the one recording is still there.
    EXPECT_EQ(QDir(home.containerDir()).entryList(QDir::Files).size(), 1) << "no deletion was confirmed";

    unlock();
    EXPECT_EQ(list.detail(), nullptr) << "nothing reopens after the unlock";
}

TEST_F(ContentViewLockTest, AFinishedFirstSetUpShowsItsConfirmationAndKeepsThisRunUnlocked)
{
    // The lock is off and this run has never been unlocked.
    make(); // lock off, never unlocked in this run
    SettingsView& screen = settings();
    screen.appear();
    screen.userToggledSecurity(true);
    ASSERT_TRUE(screen.showPasscodeSetup());
    // The six digits are typed twice, once to enter the passcode and once to confirm it.
    for (int round = 0; round < 2; ++round)
        for (const char digit : std::string("135790"))
            screen.setupView()->keypad()->pressDigit(digit - '0');
    scheduler.runPending();
    EXPECT_TRUE(Prefs::get(Prefs::Keys::security_enabled()));
    EXPECT_TRUE(Prefs::get(Prefs::Keys::use_passcode()));
    EXPECT_FALSE(view->showsLockScreen()) << "the passcode was just entered twice";
    ASSERT_NE(screen.setupView(), nullptr);
    EXPECT_TRUE(screen.setupView()->showSuccess()) << "\"비밀번호 설정 완료\" and its warning are shown";
    // The success confirmation closes itself after two seconds.
    scheduler.advance(2);
    EXPECT_EQ(screen.setupView(), nullptr) << "the confirmation closes itself";
    EXPECT_FALSE(view->showsLockScreen());
    EXPECT_TRUE(screen.hasPasscode());

    // From now on the lock preference is on, so the next background locks.
    view->setScenePhase(ContentView::ScenePhase::Background);
    EXPECT_TRUE(view->showsLockScreen()) << "the next background locks";
}

TEST_F(ContentViewLockTest, ARelockDuringTheUnlockFadeKeepsTheLockScreen)
{
    lockOnWithPasscode();
    make();
    view->lockScreen()->appear();
    scheduler.runPending();
    for (const char digit : std::string("123456"))
        view->lockScreen()->keypad()->pressDigit(digit - '0');
    scheduler.runPending();
    // Opacity 0 right after the last digit means the fade has started.
    ASSERT_EQ(view->lockScreen()->opacity(), 0.0) << "fading out";
    scheduler.advance(0.4);
    // The background arrives 0.4 s into the fade.
    view->setScenePhase(ContentView::ScenePhase::Background);
    scheduler.advance(5);
    EXPECT_TRUE(view->showsLockScreen());
    EXPECT_EQ(view->recordingsList(), nullptr) << "the archive was never built";
    // The lock screen is back at full opacity with an empty passcode field, and the archive was
    // never built.
    EXPECT_EQ(view->lockScreen()->opacity(), 1.0);
    EXPECT_EQ(view->lockScreen()->passcode(), "");
    unlock();
}
