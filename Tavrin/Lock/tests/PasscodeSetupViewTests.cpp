/*
 * Tests of the two-stage setup flow without QML. A first six-digit entry moves on to the
 * confirmation. A matching confirmation is saved in the fake keychain on the scheduler's worker,
 * and a mismatch stays in confirmation. After a save the flow shows success, turns the lock
 * preferences on, posts "PasscodeSetupCompleted" 1.5 s later and requests closing. enter presses
 * keypad digits and then runs the pending work, so each call completes any check or save it
 * starts.
 */
#include "Tavrin/Kit/NotificationCenter.h"
#include "Tavrin/Lock/PasscodeSetupView.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"

#include "Prefs/Keys.h"

#include <gtest/gtest.h>

namespace {

// Snapshot taken when the notification arrives: the scheduler time and both lock preferences. It
// shows that the preferences are already set when the announcement goes out.
struct Announcement {
    QDateTime at;
    bool usePasscode;
    bool securityEnabled;
};

class PasscodeSetupViewTest : public SecurityTest {
protected:
    std::unique_ptr<PasscodeSetupView> view;
    std::vector<Announcement> announcements;
    int closeRequests = 0;
    // Kept so that TearDown can remove the observer, whose lambda captures this fixture.
    NotificationCenter::Token observer = 0;

    void SetUp() override
    {
        SecurityTest::SetUp();
        view = std::make_unique<PasscodeSetupView>();
        QObject::connect(view.get(), &PasscodeSetupView::closeRequested, [this] { ++closeRequests; });
        observer = NotificationCenter::defaultCenter().addObserver("PasscodeSetupCompleted", [this] {
            announcements.push_back({scheduler.now(), Prefs::get(Prefs::Keys::use_passcode()),
                                     Prefs::get(Prefs::Keys::security_enabled())});
        });
    }
    void TearDown() override
    {
        // Removed before anything else so that no later notification calls into a fixture that has
        // been destroyed.
        NotificationCenter::defaultCenter().removeObserver(observer);
        view.reset();
        SecurityTest::TearDown();
    }
    void enter(const QString& digits)
    {
        // digitValue maps '0' to '9' onto 0 to 9, the values pressDigit accepts.
        for (const QChar digit : digits)
            view->keypad()->pressDigit(digit.digitValue());
        scheduler.runPending(); // a confirmed passcode is saved on the worker
    }
};

} // namespace

TEST_F(PasscodeSetupViewTest, MismatchKeepsTheFirstEntryAndBackReturnsToIt)
{
    EXPECT_EQ(view->trailingButtonTitle(), "다음");
    EXPECT_FALSE(view->trailingButtonEnabled());
    EXPECT_FALSE(view->leadingButtonVisible());
    // Six digits move the flow to stage 1 by themselves, with no press on the trailing button.
    enter("123456");
    EXPECT_EQ(view->stage(), 1);
    EXPECT_EQ(view->stageTitle(), "비밀번호 확인");
    EXPECT_EQ(view->trailingButtonTitle(), "확인");
    EXPECT_FALSE(view->trailingButtonEnabled());
    EXPECT_TRUE(view->leadingButtonVisible());
    EXPECT_EQ(view->dots()->filledCount(), 0);

    // The mismatch clears only the confirmation; the first entry stays, for the back button to
    // return to.
    enter("654321");
    EXPECT_EQ(view->errorMessage(), "비밀번호가 일치하지 않습니다.");
    EXPECT_EQ(view->confirmPasscode(), "");
    EXPECT_EQ(view->dots()->filledCount(), 0);
    EXPECT_EQ(view->stage(), 1);

    // Back restores the first entry with six filled dots and an enabled "다음", and nothing has been
    // saved.
    view->pressLeadingButton();
    EXPECT_EQ(view->stage(), 0);
    EXPECT_EQ(view->passcode(), "123456");
    EXPECT_EQ(view->errorMessage(), "");
    EXPECT_EQ(view->dots()->filledCount(), 6);
    EXPECT_TRUE(view->trailingButtonEnabled());
    EXPECT_FALSE(keychain.items.size());
}

TEST_F(PasscodeSetupViewTest, FailedSaveStaysInConfirmationWithBothEntries)
{
    // Every keychain add now fails, so the matching confirmation cannot be saved.
    keychain.addStatus = Platform::errSecNotAvailable;
    enter("123456");
    enter("123456");
    EXPECT_EQ(view->errorMessage(), "비밀번호 저장에 실패했습니다.");
    EXPECT_EQ(view->stage(), 1);
    EXPECT_EQ(view->passcode(), "123456");
    EXPECT_EQ(view->confirmPasscode(), "123456");
    EXPECT_FALSE(view->showSuccess());
    // A failed save leaves both lock preferences off.
    EXPECT_FALSE(Prefs::get(Prefs::Keys::use_passcode()));
    EXPECT_FALSE(Prefs::get(Prefs::Keys::security_enabled()));

    keychain.addStatus = Platform::errSecSuccess;
    EXPECT_TRUE(view->trailingButtonEnabled());
    // Both entries are still held, so the trailing button can retry the save. While the save runs,
    // isSaving turns the button off.
    view->pressTrailingButton();
    EXPECT_TRUE(view->isSaving());
    EXPECT_FALSE(view->trailingButtonEnabled()) << "no second save while one runs";
    scheduler.runPending();
    EXPECT_TRUE(view->showSuccess()) << "\"확인\" retries the save";
    // One announcement follows the retried save.
    scheduler.advance(2);
    EXPECT_EQ(announcements.size(), 1u);
}

TEST_F(PasscodeSetupViewTest, SuccessSwitchesTheLockOnThenAnnouncesOnceAndCloses)
{
    enter("246810");
    // Scheduler time before the confirmation. Running the pending work does not move the clock, so
    // the save happens at this time and the announcement comes 1500 ms after it.
    const QDateTime saved = scheduler.now();
    enter("246810");
    EXPECT_TRUE(view->showSuccess());
    EXPECT_EQ(view->errorMessage(), "");
    EXPECT_EQ(view->trailingButtonTitle(), "완료");
    EXPECT_FALSE(view->leadingButtonVisible());
    EXPECT_TRUE(view->securityModel()->verifyPasscode("246810"));

    // At 1.49 s neither the announcement nor the close request has come.
    scheduler.advance(1.49);
    EXPECT_TRUE(announcements.empty());
    EXPECT_EQ(closeRequests, 0);
    scheduler.advance(10);
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(saved.msecsTo(announcements[0].at), 1500);
    EXPECT_TRUE(announcements[0].usePasscode);
    EXPECT_TRUE(announcements[0].securityEnabled);
    EXPECT_EQ(closeRequests, 1);
}

TEST_F(PasscodeSetupViewTest, DoneClosesAtOnceAndTheAnnouncementStillFollows)
{
    enter("135790");
    enter("135790");
    // "완료" requests closing at once, without waiting for the announcement.
    view->pressTrailingButton();
    EXPECT_EQ(closeRequests, 1);
    // The announcement still arrives 1.5 s after the save, though the view is gone.
    view.reset();
    scheduler.advance(1.5);
    EXPECT_EQ(announcements.size(), 1u);
}

TEST_F(PasscodeSetupViewTest, AfterSuccessNoKeyActsAndTheEntriesAreGone)
{
    enter("112233");
    enter("112233");
    ASSERT_TRUE(view->showSuccess());
    const auto stored = keychain.items;
    // Success clears both entries and turns off the keypad.
    EXPECT_EQ(view->passcode(), "");
    EXPECT_EQ(view->confirmPasscode(), "");
    EXPECT_FALSE(view->keypad()->isEnabled());

    // Backspace then a digit on the hidden keypad once saved again and announced twice.
    view->keypad()->pressDelete();
    enter("4");
    view->keypad()->pressDelete();
    enter("445566");
    view->pressLeadingButton();
    // None of these presses reached the keychain. There is still one announcement, and the first
    // passcode still verifies.
    EXPECT_EQ(keychain.items, stored);
    EXPECT_TRUE(view->showSuccess());
    scheduler.advance(2);
    EXPECT_EQ(announcements.size(), 1u);
    EXPECT_TRUE(view->securityModel()->verifyPasscode("112233"));
}

TEST_F(PasscodeSetupViewTest, EndingTheFlowDropsItsEntriesAndItsKeys)
{
    struct Case {
        const char* name;
        QString first;
        QString second;
    };
    // The flow is ended once in each stage: with two digits of the first entry, and with three
    // digits of the confirmation.
    const Case cases[] = {{"first entry", "12", ""}, {"confirmation", "123456", "123"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = std::make_unique<PasscodeSetupView>();
        enter(c.first);
        enter(c.second);
        view->end();
        EXPECT_TRUE(view->hasEnded());
        EXPECT_EQ(view->passcode(), "");
        EXPECT_EQ(view->confirmPasscode(), "");
        EXPECT_EQ(view->dots()->filledCount(), 0);
        // After end, digits and the trailing button neither refill the entries nor save anything.
        enter("999999");
        view->pressTrailingButton();
        EXPECT_EQ(view->passcode(), "");
        EXPECT_TRUE(keychain.items.empty());
    }
}
