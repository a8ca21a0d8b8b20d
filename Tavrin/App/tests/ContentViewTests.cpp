/*
 * Tests ContentView's choice between the lock screen and the archive, and how the scene phase
 * brings the lock back. With the lock on, the Background phase locks at once, while Inactive locks
 * only after the delay chosen in RelockDelay. Regaining focus cancels a pending relock. Each lock
 * screen gets its own SecurityModel. A review request follows from the "numberOfVisits",
 * "numberOfEvents" and "firstLaunchDate" defaults, which each new view reads and updates.
 */
#include "Tavrin/App/ContentView.h"
#include "Tavrin/Lock/RelockDelay.h"
#include "Tavrin/Settings/SettingsView.h"

#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/TestEnvironment.h"
#include "Prefs/Keys.h"

#include <gtest/gtest.h>

namespace {

class ContentViewTest : public Testing::AppTest {
protected:
    std::unique_ptr<ContentView> makeView()
    {
        // Each review request the view makes is counted in reviewRequests.
        return std::make_unique<ContentView>(nullptr, [this] { ++reviewRequests; });
    }
    // The lock screen reports a successful unlock after its fade.
    static void unlock(ContentView& view, Platform::ManualScheduler& scheduler)
    {
        ASSERT_TRUE(view.lockScreen());
        // The passcode is saved through the lock screen's own model before it is typed.
        ASSERT_TRUE(view.lockScreen()->securityModel()->savePasscode("123456"));
        for (const char digit : std::string("123456"))
            view.lockScreen()->keypad()->pressDigit(digit - '0');
        scheduler.advance(1.0);
    }
    qint64 counter(const QString& key) { return Platform::UserDefaults::standard().integerForKey(key); }

    int reviewRequests = 0;
};

} // namespace

TEST_F(ContentViewTest, WithTheLockOffTheArchiveShowsAndTheLockScreenNever)
{
    auto view = makeView();
    EXPECT_FALSE(view->showsLockScreen());
    EXPECT_EQ(view->lockScreen(), nullptr);
    ASSERT_NE(view->recordingsList(), nullptr);
    view->setScenePhase(ContentView::ScenePhase::Background);
    EXPECT_FALSE(view->showsLockScreen());
    EXPECT_EQ(view->tabs().size(), 2);
    EXPECT_EQ(view->tabs().at(0).toMap().value("label").toString(), "보관함");
    EXPECT_EQ(view->tabs().at(1).toMap().value("symbol").toString(), "gearshape");
}

TEST_F(ContentViewTest, UnlockingShowsTheArchiveAndOnlyTheBackgroundLocksAgain)
{
    Prefs::set(Prefs::Keys::security_enabled(), true);
    Prefs::set(Prefs::Keys::use_passcode(), true);
    auto view = makeView();
    EXPECT_TRUE(view->showsLockScreen());
    EXPECT_EQ(view->recordingsList(), nullptr) << "the library is built with the archive";

    unlock(*view, scheduler);
    EXPECT_FALSE(view->showsLockScreen());
    ASSERT_NE(view->recordingsList(), nullptr);

    RelockDelay::choose(1); // "1분 후": out of focus for a moment is not the background
    view->setScenePhase(ContentView::ScenePhase::Inactive);
    EXPECT_FALSE(view->showsLockScreen());
    view->setScenePhase(ContentView::ScenePhase::Background);
    EXPECT_TRUE(view->showsLockScreen());
    EXPECT_FALSE(view->securityModel().isAuthenticated());
    view->setScenePhase(ContentView::ScenePhase::Active);
    EXPECT_TRUE(view->showsLockScreen());
}

TEST_F(ContentViewTest, OutOfFocusTheLockComesBackAfterTheChosenDelay)
{
    struct Case {
        const char* name;
        int choice; // index into RelockDelay::options()
        double outOfFocus; // seconds before the focus comes back (or the check)
        bool focusReturns;
        bool locked;
    };
    // Worked cases: with choice 1, 59 s out of focus stays unlocked and 60 s locks. With choice 2,
    // focus returning at 299 s cancels the relock for good.
    const Case cases[] = {
        {"즉시", 0, 0, false, true},
        {"즉시, back at once", 0, 0, true, true},
        {"1분 후, 59 s", 1, 59, false, false},
        {"1분 후, 60 s", 1, 60, false, true},
        {"5분 후, back after 299 s", 2, 299, true, false},
        {"15분 후, 900 s", 3, 900, false, true},
    };
    Prefs::set(Prefs::Keys::security_enabled(), true);
    Prefs::set(Prefs::Keys::use_passcode(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelockDelay::choose(c.choice);
        auto view = makeView();
        unlock(*view, scheduler);
        ASSERT_FALSE(view->showsLockScreen());
        view->setScenePhase(ContentView::ScenePhase::Inactive);
        scheduler.advance(c.outOfFocus);
        if (c.focusReturns)
            view->setScenePhase(ContentView::ScenePhase::Active);
        EXPECT_EQ(view->showsLockScreen(), c.locked);
        // After 1000 more seconds, the view is locked unless the focus came back before the delay
        // ran out.
        scheduler.advance(1000);
        EXPECT_EQ(view->showsLockScreen(), c.locked || !c.focusReturns)
            << "a delay cut short by the focus never fires later";
    }
    EXPECT_EQ(RelockDelay::options().size(), 4);
    // 42 is not one of the options, so it reads as 0 seconds.
    Prefs::set(RelockDelay::key(), qint64(42));
    EXPECT_EQ(RelockDelay::seconds(), 0) << "a value that is not a choice reads as 즉시";
}

TEST_F(ContentViewTest, EachLockScreenGetsAFreshSecurityModel)
{
    Prefs::set(Prefs::Keys::security_enabled(), true);
    Prefs::set(Prefs::Keys::use_passcode(), true);
    auto view = makeView();
    SecurityModel* first = view->lockScreen()->securityModel();
    // The lock screen's model is separate from the view's own model.
    EXPECT_NE(first, &view->securityModel());
    unlock(*view, scheduler);
    // After the background, the new lock screen's model starts unauthenticated.
    view->setScenePhase(ContentView::ScenePhase::Background);
    ASSERT_TRUE(view->lockScreen());
    EXPECT_FALSE(view->lockScreen()->securityModel()->isAuthenticated());
}

TEST_F(ContentViewTest, SwitchingTheLockOnFromTheOpenArchiveLocksAtTheNextBackground)
{
    auto view = makeView();
    int redraws = 0;
    QObject::connect(view.get(), &ContentView::contentChanged, [&] { ++redraws; });
    // Switching the lock on while the archive is open redraws the view but does not lock it until
    // the next background.
    Prefs::set(Prefs::Keys::security_enabled(), true);
    scheduler.runPending();
    EXPECT_FALSE(view->showsLockScreen()) << "the user at the window just chose the lock";
    EXPECT_GT(redraws, 0);
    view->setScenePhase(ContentView::ScenePhase::Background);
    EXPECT_TRUE(view->showsLockScreen());
}

TEST_F(ContentViewTest, AReviewIsRequestedOnTheSixthAppearanceAfterAReset)
{
    // Each new view reads the counter and then increments it; a read of 5 requests a review and
    // resets both counters to 0. Worked: 3 becomes 4, 4 becomes 5, and 5 requests and resets.
    Platform::UserDefaults::standard().setInteger(3, "numberOfVisits");
    makeView(); // reads 3: no request
    EXPECT_EQ(reviewRequests, 0);
    makeView(); // reads 4: the fifth appearance, no request
    EXPECT_EQ(reviewRequests, 0);
    EXPECT_EQ(counter("numberOfVisits"), 5);
    makeView(); // reads 5: request and reset
    EXPECT_EQ(reviewRequests, 1);
    EXPECT_EQ(counter("numberOfVisits"), 0);
    EXPECT_EQ(counter("numberOfEvents"), 0);
}

TEST_F(ContentViewTest, EventsCountOnlyThreeDaysAfterTheFirstLaunch)
{
    auto& defaults = Platform::UserDefaults::standard();
    defaults.setInteger(5, "numberOfEvents");
    // 259199 s is one second short of three days (259200 s), so the five events do not count yet.
    // One second later they do, and a review is requested.
    defaults.setDouble(Platform::secondsSince1970(scheduler.now()) - 259199, "firstLaunchDate");
    makeView();
    EXPECT_EQ(reviewRequests, 0);
    scheduler.advance(1);
    makeView();
    EXPECT_EQ(reviewRequests, 1);
}

TEST_F(ContentViewTest, RootScreenBuildsTheSettingsScreenAsItsSettingsTab)
{
    // Built with the settings factory, so the settings tab is a SettingsView.
    ContentView root(nullptr, [] {}, &SettingsView::make);
    EXPECT_NE(qobject_cast<SettingsView*>(root.settings()), nullptr);
}
