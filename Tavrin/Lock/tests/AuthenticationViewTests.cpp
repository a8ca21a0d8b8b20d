/*
 * Drives AuthenticationView over a real SecurityModel whose keychain, biometric service, clock and
 * worker are the fakes of SecurityTest, and checks what the lock screen shows and reports. Each
 * test builds the screen with open(), types through enter() and moves the fake scheduler forward
 * so that worker answers, countdown ticks and the fade-out run. Preferences set before open()
 * choose the screen's mode, and the keychain fake's status and items decide what a passcode check
 * can answer. reports records each unlock callback with the time and the view's look at that
 * moment, so a test can tell when the fade ended and whether it reported once.
 */
#include "Tavrin/Lock/AuthenticationView.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"

#include "Platform/Preferences/UserDefaults.h"
#include "Prefs/Keys.h"

#include <gtest/gtest.h>

using Platform::LAError;

namespace {

// One call of the view's completion: the success flag, the fake time, and the opacity and scale
// read at that moment, which show whether the fade-out had finished before the report.
struct Report {
    bool success;
    QDateTime at;
    double opacity;
    double scale;
};

class AuthenticationViewTest : public SecurityTest {
public: // the table cases below reach the fixture
    // The view keeps a pointer to this vault; members are destroyed in reverse order, so view
    // always goes before vault.
    SecurityModel vault;
    std::unique_ptr<AuthenticationView> view;
    std::vector<Report> reports;

    void SetUp() override
    {
        SecurityTest::SetUp();
        // Every test starts with passcode 123456 stored, the passcode preference on and biometrics
        // off; tests that need biometrics or no passcode change these before open().
        ASSERT_TRUE(vault.savePasscode("123456"));
        Prefs::set(Prefs::Keys::use_passcode(), true);
        Prefs::set(Prefs::Keys::use_face_id(), false);
    }
    void TearDown() override
    {
        // The view goes before the base teardown, so its callback, which captures this, ends while
        // the fixture's fakes are still set up.
        view.reset();
        SecurityTest::TearDown();
    }
    AuthenticationView& open()
    {
        // The callback reads view when it runs, so it reports the fade state of whichever view is
        // current then.
        view = std::make_unique<AuthenticationView>(&vault, [this](bool success) {
            reports.push_back({success, scheduler.now(), view->opacity(), view->scale()});
        });
        view->appear();
        scheduler.runPending(); // the device answers whether biometrics can be used
        return *view;
    }
    void enter(const QString& digits)
    {
        // Each digit comes 0.2 s of fake time after the previous one, so a six-digit entry moves
        // the clock 1.2 s before its check is answered.
        for (const QChar digit : digits) {
            scheduler.advance(0.2);
            view->keypad()->pressDigit(digit.digitValue());
        }
        scheduler.runPending(); // a complete entry is checked on the worker and answered
    }
};

} // namespace

// Five wrong entries match attemptsBeforeLockout, and the fifth starts the 30 s lockout. It shows
// 29 s at first and 0 after 29 s while still locked, and it lifts at 30 s, after which no
// countdown work stays queued.
TEST_F(AuthenticationViewTest, FifthWrongEntryLocksTheScreenWithACountdown)
{
    open();
    for (int attempt = 1; attempt <= 4; ++attempt) {
        enter("000000");
        EXPECT_EQ(view->errorMessage(), "잘못된 비밀번호입니다");
        EXPECT_EQ(view->passcode(), "");
        EXPECT_FALSE(view->isLocked());
    }
    enter("000000");
    EXPECT_EQ(view->errorMessage(), "잘못된 비밀번호입니다");
    EXPECT_EQ(view->dots()->filledCount(), 0);
    EXPECT_TRUE(view->isLocked());
    EXPECT_FALSE(view->keypadVisible());
    EXPECT_FALSE(view->dotsVisible());
    EXPECT_EQ(view->title(), "앱이 일시적으로 잠김");
    EXPECT_EQ(view->lockedText(), "29초 후에 다시 시도하세요.");

    scheduler.advance(29);
    EXPECT_EQ(view->lockedTimeRemaining(), 0);
    EXPECT_TRUE(view->isLocked()) << "0 is shown for one tick";
    scheduler.advance(1);
    EXPECT_FALSE(view->isLocked());
    EXPECT_TRUE(view->keypadVisible());
    EXPECT_EQ(view->title(), "비밀번호 입력");
    EXPECT_EQ(view->errorMessage(), "잘못된 비밀번호입니다") << "the message stays when the lockout ends";
    scheduler.advance(5);
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "the countdown timer stopped";
}

// A stored end 12.5 s ahead reads as 12 s, then 11 one second later. A lockout found at opening
// keeps the biometric check from starting even though face ID is on.
TEST_F(AuthenticationViewTest, OpeningDuringAStoredLockoutShowsItWithoutABiometricCheck)
{
    Prefs::set(Prefs::Keys::use_face_id(), true);
    Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>(scheduler.now().addMSecs(12500)));
    open();
    EXPECT_TRUE(view->isLocked());
    EXPECT_EQ(view->lockedTimeRemaining(), 12);
    EXPECT_EQ(biometrics.evaluations, 0);
    scheduler.advance(1);
    EXPECT_EQ(view->lockedTimeRemaining(), 11);
}

TEST_F(AuthenticationViewTest, AppearingStartsABiometricCheckOnlyWhenAllowedAndAvailable)
{
    struct Case {
        bool useFaceID, available;
        int evaluations;
    };
    // Only the case with the preference on and a usable reader evaluates; with the preference on
    // and no usable reader the keypad shows a notice instead. holdReplies keeps a started check
    // from answering, so no case unlocks before the next view replaces this one.
    for (const Case c : {Case{true, true, 1}, Case{false, true, 0}, Case{true, false, 0}}) {
        Prefs::set(Prefs::Keys::use_face_id(), c.useFaceID);
        biometrics.canEvaluate = c.available;
        biometrics.evaluations = 0;
        biometrics.holdReplies = true;
        open();
        EXPECT_EQ(biometrics.evaluations, c.evaluations) << c.useFaceID << "/" << c.available;
        EXPECT_EQ(view->keypad()->noticeVisible(), c.useFaceID && !c.available);
    }
}

TEST_F(AuthenticationViewTest, BiometricSuccessFadesOutAndReports)
{
    Prefs::set(Prefs::Keys::use_face_id(), true);
    open();
    // The success authenticates the vault and starts the fade: opacity is 0 at once, and the
    // report waits for 0.8 s of fake time.
    deliverReply();
    EXPECT_TRUE(vault.isAuthenticated());
    EXPECT_EQ(view->opacity(), 0.0);
    EXPECT_TRUE(reports.empty());
    scheduler.advance(0.8);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].success);
}

TEST_F(AuthenticationViewTest, CancelledBiometricChecksLeaveTheMessageOthersReplaceIt)
{
    open();
    // A wrong entry puts the wrong-entry message up first, so each cancel code can be seen to
    // leave it in place.
    enter("000000");
    biometrics.replySuccess = false;
    for (const int code : {Platform::LAErrorUserCancel, Platform::LAErrorSystemCancel, Platform::LAErrorAppCancel}) {
        biometrics.replyError = LAError{Platform::LAErrorDomain, code, "x"};
        view->keypad()->setUseFaceID(true);
        view->startBiometricCheck();
        deliverReply();
        scheduler.runPending();
        EXPECT_EQ(view->errorMessage(), "잘못된 비밀번호입니다") << code;
    }
    // A biometry lockout is not a cancel, so its own message replaces the earlier one; no failed
    // check reports.
    biometrics.replyError = LAError{Platform::LAErrorDomain, Platform::LAErrorBiometryLockout, "x"};
    view->startBiometricCheck();
    deliverReply();
    scheduler.runPending();
    EXPECT_EQ(view->errorMessage(), "너무 많은 시도로 생체인증이 잠겼습니다");
    EXPECT_TRUE(reports.empty());
}

TEST_F(AuthenticationViewTest, WithoutAPasscodeOnlyTheBiometricCheckIsOffered)
{
    Prefs::set(Prefs::Keys::use_passcode(), false);
    // With the preference off and the keychain unable to say whether a passcode exists, only the
    // biometric path is shown. Turning the preference on redraws the screen once pending work
    // runs.
    keychain.copyStatus = Platform::errSecNotAvailable; // whether a passcode is stored is unknown
    open();
    EXPECT_EQ(view->title(), "인증 필요");
    EXPECT_FALSE(view->keypadVisible());
    EXPECT_FALSE(view->dotsVisible());
    EXPECT_FALSE(view->subtitleVisible());

    Prefs::set(Prefs::Keys::use_passcode(), true);
    scheduler.runPending();
    EXPECT_EQ(view->title(), "비밀번호 입력") << "a preference change redraws the screen";
    EXPECT_TRUE(view->keypadVisible());
    EXPECT_EQ(view->subtitle(), "앱 잠금을 해제하려면 비밀번호를 입력하세요");
}

TEST_F(AuthenticationViewTest, CorrectPasscodeReportsOnceAfterTheFade)
{
    open();
    enter("000000");
    enter("123456");
    // The fade starts at the sixth digit, and the single report comes 800 ms later with opacity 0
    // and scale 0.95.
    const QDateTime sixthDigit = scheduler.now();
    EXPECT_EQ(view->errorMessage(), "");
    EXPECT_EQ(view->passcode(), "123456") << "not cleared on success";
    EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 0);

    // At 0.79 s nothing has reported yet, and the biometric success delivered next must not add a
    // second report.
    scheduler.advance(0.79);
    EXPECT_TRUE(reports.empty());
    view->keypad()->setUseFaceID(true);
    view->startBiometricCheck(); // a second success while leaving
    deliverReply();
    scheduler.advance(5);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].success);
    EXPECT_EQ(sixthDigit.msecsTo(reports[0].at), 800);
    EXPECT_EQ(reports[0].opacity, 0.0);
    EXPECT_EQ(reports[0].scale, 0.95);
}

TEST_F(AuthenticationViewTest, UnavailableBiometricKeyOpensTheSettings)
{
    Prefs::set(Prefs::Keys::use_face_id(), true);
    biometrics.canEvaluate = false;
    open();
    // With face ID wanted but no usable reader, the key turns orange and opens the app settings
    // instead of starting a check.
    EXPECT_EQ(view->keypad()->biometricColor(), "orange");
    view->keypad()->pressBiometric();
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0].toString(), "app-settings:");
    EXPECT_EQ(biometrics.evaluations, 0);
}

TEST_F(AuthenticationViewTest, AScreenThatWentAwayReportsNothing)
{
    open();
    enter("123456");
    // Destroying the view during its fade drops the pending report.
    view.reset();
    scheduler.advance(1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(AuthenticationViewTest, KeysOfAKeypadThatIsNotShownDoNothing)
{
    struct Case {
        const char* name;
        std::function<void(AuthenticationViewTest&)> arrange;
    };
    // The thirty zeros are expected to end in a lockout, and the second case removes the stored
    // passcode and shows the view again. In both cases the ASSERT below confirms the keypad is
    // hidden before any key is pressed.
    const Case cases[] = {
        {"during a lockout", [](auto& t) { t.enter("000000000000000000000000000000"); }},
        {"without a passcode",
         [](auto& t) {
             Prefs::set(Prefs::Keys::use_passcode(), false);
             Platform::Keychain::shared().remove(SecurityModel::keychainService, SecurityModel::keychainAccount);
             t.view->appear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is reused across cases, so the preferences a case changes are reset before
        // each open().
        Prefs::set(Prefs::Keys::use_passcode(), true);
        Prefs::set(Prefs::Keys::incorrect_attempt_count(), qint64(0));
        Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>());
        open();
        c.arrange(*this);
        scheduler.runPending();
        ASSERT_FALSE(view->keypadVisible());
        const qint64 attempts = Prefs::get(Prefs::Keys::incorrect_attempt_count());
        const auto lockedUntil = Prefs::get(Prefs::Keys::locked_until());
        // Eighteen digits and a delete on the hidden keypad must change neither the entry, the
        // count, the stored lockout end nor the authentication.
        for (int round = 0; round < 3; ++round)
            for (const int digit : {1, 2, 3, 4, 5, 6})
                view->keypad()->pressDigit(digit);
        view->keypad()->pressDelete();
        EXPECT_EQ(view->passcode(), "");
        EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), attempts);
        EXPECT_EQ(Prefs::get(Prefs::Keys::locked_until()), lockedUntil);
        EXPECT_FALSE(vault.isAuthenticated());
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(AuthenticationViewTest, TheKeypadStopsWhileTheScreenFadesOut)
{
    open();
    enter("123456");
    // After a correct entry the keypad is disabled during the fade, so the delete and digit keys
    // leave 123456 in place.
    EXPECT_FALSE(view->keypad()->isEnabled());
    view->keypad()->pressDelete();
    view->keypad()->pressDigit(1);
    EXPECT_EQ(view->passcode(), "123456");
}

TEST_F(AuthenticationViewTest, AKeychainThatCannotAnswerShowsAnErrorAndCountsNothing)
{
    // Each status is tried six times, one more than attemptsBeforeLockout, to show that a keychain
    // that cannot answer neither counts nor locks; once the status is success, the same entry
    // unlocks.
    const std::pair<int, QString> cases[] = {
        {Platform::errSecInteractionNotAllowed, AuthenticationView::keychainLockedMessage()},
        {Platform::errSecNotAvailable, AuthenticationView::keychainUnavailableMessage()},
    };
    open();
    for (const auto& [status, message] : cases) {
        keychain.copyStatus = status;
        for (int i = 0; i < 6; ++i) {
            enter("123456");
            EXPECT_EQ(view->errorMessage(), message);
            EXPECT_EQ(view->passcode(), "") << "the dots empty for the next try";
        }
        EXPECT_FALSE(view->isLocked());
        EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 0);
        EXPECT_FALSE(Prefs::get(Prefs::Keys::locked_until()));
    }
    keychain.copyStatus = Platform::errSecSuccess;
    enter("123456");
    EXPECT_EQ(view->errorMessage(), "");
    scheduler.advance(1);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(AuthenticationViewTest, TheBiometricKeyJoinsTheRunningCheck)
{
    Prefs::set(Prefs::Keys::use_face_id(), true);
    biometrics.holdReplies = true;
    open();
    ASSERT_EQ(biometrics.evaluations, 1);
    // A press while the held check runs joins it instead of starting a second evaluation.
    view->keypad()->pressBiometric();
    scheduler.runPending();
    EXPECT_EQ(biometrics.evaluations, 1);
    // Once the held reply is let go, runPending answers both waiters on the main thread from the
    // single check, so there is no in-use error and only one report.
    biometrics.releaseHeld();
    biometrics.joinAll();
    scheduler.runPending();
    EXPECT_EQ(view->errorMessage(), "") << "no second check, so no 'already in use' error";
    scheduler.advance(1);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(AuthenticationViewTest, ARelockDuringTheFadeCancelsTheUnlock)
{
    open();
    enter("123456");
    ASSERT_EQ(view->opacity(), 0.0);
    scheduler.advance(0.5);
    // A relock at 0.5 s of the 0.8 s fade restores full opacity and scale, empties the entry and
    // enables the keypad again. It also cancels the pending report, and the next correct entry
    // reports once.
    view->relock();
    EXPECT_EQ(view->opacity(), 1.0);
    EXPECT_EQ(view->scale(), 1.0);
    EXPECT_EQ(view->passcode(), "");
    EXPECT_TRUE(view->keypad()->isEnabled());
    scheduler.advance(5);
    EXPECT_TRUE(reports.empty()) << "the pending unlock was cancelled";

    enter("123456");
    scheduler.advance(1);
    ASSERT_EQ(reports.size(), 1u) << "the next right entry unlocks once";
}

TEST_F(AuthenticationViewTest, ARelockClearsAHalfTypedEntryAndItsMessage)
{
    open();
    enter("000000");
    // Five digits leave a half entry; after the relock a sixth digit starts a new one-digit entry
    // instead of completing 123456.
    enter("12345");
    ASSERT_EQ(view->dots()->filledCount(), 5);
    view->relock();
    EXPECT_EQ(view->passcode(), "");
    EXPECT_EQ(view->dots()->filledCount(), 0);
    EXPECT_EQ(view->errorMessage(), "");
    enter("6");
    EXPECT_EQ(view->passcode(), "6") << "one more digit completes nothing";
    EXPECT_TRUE(reports.empty());
}

TEST_F(AuthenticationViewTest, WhileACheckRunsTheKeypadIsBusyAndTakesNoKey)
{
    open();
    // Six digits start the check. Until runPending answers it, the keypad is busy, extra keys are
    // dropped and the count is still 0.
    for (const int digit : {0, 0, 0, 0, 0, 0})
        view->keypad()->pressDigit(digit);
    EXPECT_TRUE(view->isChecking());
    EXPECT_FALSE(view->keypad()->isEnabled());
    view->keypad()->pressDelete();
    view->keypad()->pressDigit(1);
    EXPECT_EQ(view->passcode(), "000000");
    EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 0) << "not answered yet";
    scheduler.runPending();
    EXPECT_FALSE(view->isChecking());
    EXPECT_TRUE(view->keypad()->isEnabled());
    EXPECT_EQ(view->errorMessage(), "잘못된 비밀번호입니다");
    EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 1);
}

TEST_F(AuthenticationViewTest, ARelockDuringACheckDropsItsAnswerButNotItsCount)
{
    open();
    for (const int digit : {0, 0, 0, 0, 0, 0})
        view->keypad()->pressDigit(digit);
    // A relock while the worker checks hides that round's answer, but the wrong entry is still
    // counted, as checkAsync counts even without a listener. A correct entry answered after a
    // relock must not unlock.
    view->relock();
    EXPECT_FALSE(view->isChecking());
    scheduler.runPending();
    EXPECT_EQ(view->errorMessage(), "") << "the earlier round's answer is not shown";
    EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 1) << "a wrong entry stays counted";

    for (const int digit : {1, 2, 3, 4, 5, 6})
        view->keypad()->pressDigit(digit);
    view->relock();
    scheduler.advance(5);
    EXPECT_TRUE(reports.empty()) << "a right entry answered after a re-lock does not unlock";
}

TEST_F(AuthenticationViewTest, AMissingPasscodeSaysSoOffersTheWayBackAndCountsNothing)
{
    // With no keychain item, the screen says so, hides the keypad and names the preferences file
    // and the security_enabled key in its message; nothing is counted.
    keychain.items.clear();
    open();
    EXPECT_TRUE(view->passcodeMissing());
    EXPECT_EQ(view->title(), "저장된 비밀번호 없음");
    EXPECT_FALSE(view->keypadVisible());
    EXPECT_EQ(view->errorMessage(), AuthenticationView::noPasscodeMessage());
    EXPECT_TRUE(view->errorMessage().contains(Platform::UserDefaults::standard().filePath()));
    EXPECT_TRUE(view->errorMessage().contains("security_enabled"));
    EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 0);

    // Gone while the screen showed the keypad: the entry finds it out, uncounted.
    ASSERT_TRUE(vault.savePasscode("123456"));
    view->appear();
    scheduler.runPending();
    ASSERT_TRUE(view->keypadVisible());
    EXPECT_EQ(view->errorMessage(), "");
    // The item disappears after the keypad was shown, so the entry's answer switches the screen to
    // the missing state without counting it.
    keychain.items.clear();
    enter("123456");
    EXPECT_TRUE(view->passcodeMissing());
    EXPECT_EQ(view->errorMessage(), AuthenticationView::noPasscodeMessage());
    EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 0);
}

TEST_F(AuthenticationViewTest, AStoredPasscodeShowsTheKeypadWhenItsPreferenceWasLost)
{
    Prefs::set(Prefs::Keys::use_passcode(), false); // a reset preference file
    // A stored passcode shows the keypad even though use_passcode is off, and a correct entry
    // unlocks.
    open();
    EXPECT_EQ(view->title(), "비밀번호 입력");
    EXPECT_TRUE(view->keypadVisible());
    enter("123456");
    scheduler.advance(1);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(AuthenticationViewTest, TheCurrentPasscodePromptAsksWithoutBiometrics)
{
    Prefs::set(Prefs::Keys::use_face_id(), true);
    // The view is built here instead of by open() so that askForCurrentPasscode is set before
    // appear(). deliverReply then finds no biometric check, the biometric key is hidden, and the
    // passcode alone unlocks.
    view = std::make_unique<AuthenticationView>(&vault, [this](bool success) {
        reports.push_back({success, scheduler.now(), view->opacity(), view->scale()});
    });
    view->askForCurrentPasscode();
    view->appear();
    deliverReply();
    EXPECT_EQ(view->subtitle(), "현재 비밀번호를 입력해주세요");
    EXPECT_EQ(biometrics.evaluations, 0);
    EXPECT_FALSE(view->keypad()->biometricKeyVisible());
    enter("123456");
    scheduler.advance(1);
    EXPECT_EQ(reports.size(), 1u);
}
