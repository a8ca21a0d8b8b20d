/*
 * Tests SecurityModel's passcode and biometric behaviour against the in-memory keychain, scripted
 * biometrics and virtual-time scheduler that SecurityTest installs. Passcode tests drive save,
 * verify, check and delete through the keychain fake. They then read the stored verifier, the
 * attempt count and the lockout end straight from the keychain map and the preferences, to see
 * what each call left behind. Asynchronous calls only queue work, so a test runs
 * scheduler.runPending(), or deliverReply() when a biometric reply arrives on its own thread,
 * before it looks at answers. Lockout tests move the virtual clock with advance and setNow to step
 * across the 30-second window that the fifth wrong entry starts.
 */
#include "Tavrin/Lock/tests/SecurityFakes.h"
#include "Tavrin/Lock/SecurityModel.h"

#include "Platform/Security/FileKeychain.h"
#include "Prefs/Keys.h"

#include <QFile>

#include <gtest/gtest.h>

using Platform::LAError;

namespace {

class SecurityModelTest : public SecurityTest {
protected:
    SecurityModel model;

    // An empty optional means no lockout end has been stored; tests compare a set value with exact
    // virtual-clock dates.
    std::optional<QDateTime> lockedUntil() const { return Prefs::get(Prefs::Keys::locked_until()); }
    // The count lives in preferences rather than in the model, so a newly built SecurityModel goes
    // on from it, as LockoutSurvivesARestart shows.
    qint64 attempts() const { return Prefs::get(Prefs::Keys::incorrect_attempt_count()); }
    // operator[] inserts an empty entry when the key is absent, so this is called only after a
    // save has succeeded.
    QByteArray storedItem() { return keychain.items[{"com.kestrune.Tavrin", "passcode"}]; }
    // "000000" is never the saved passcode in the tests that use this, so each call is a real
    // mismatch; during a lockout these calls still return false but add nothing to the count.
    void enterWrong(int times)
    {
        for (int i = 0; i < times; ++i)
            EXPECT_FALSE(model.checkPasscode("000000"));
    }
};

} // namespace

// A second save replaces the first: one item remains, it is an argon2id verifier rather than the
// digits, and verifyPasscode matches exactly, so a trailing space fails.
TEST_F(SecurityModelTest, SavingTwiceKeepsOneVerifierOfTheSecondPasscode)
{
    ASSERT_TRUE(model.savePasscode("123456"));
    ASSERT_TRUE(model.savePasscode("654321"));
    EXPECT_EQ(keychain.items.size(), 1u);
    EXPECT_TRUE(storedItem().startsWith("$argon2id$"));
    EXPECT_FALSE(storedItem().contains("654321"));
    EXPECT_TRUE(model.verifyPasscode("654321"));
    EXPECT_FALSE(model.verifyPasscode("123456"));
    EXPECT_FALSE(model.verifyPasscode("654321 "));
    EXPECT_EQ(attempts(), 0) << "verifyPasscode does not count";
}

TEST_F(SecurityModelTest, HasAndDeleteFollowTheItem)
{
    EXPECT_FALSE(model.hasPasscode());
    // Deleting with no item stored still reports success; hasPasscode follows the item's presence
    // in the map.
    EXPECT_TRUE(model.deletePasscode()) << "nothing to delete is still a success";
    ASSERT_TRUE(model.savePasscode("123456"));
    EXPECT_TRUE(model.hasPasscode());
    EXPECT_TRUE(model.deletePasscode());
    EXPECT_FALSE(model.hasPasscode());
    EXPECT_FALSE(model.verifyPasscode("123456"));
}

// The boolean calls fold keychain errors into false. In the fake, copyStatus is tested before
// anything else, so every read fails without the verifier being seen, and nothing is counted.
TEST_F(SecurityModelTest, KeychainFailuresShowAsFalse)
{
    keychain.addStatus = Platform::errSecNotAvailable;
    EXPECT_FALSE(model.savePasscode("123456"));
    keychain.addStatus = Platform::errSecSuccess;
    ASSERT_TRUE(model.savePasscode("123456"));
    keychain.copyStatus = Platform::errSecInteractionNotAllowed;
    EXPECT_FALSE(model.hasPasscode());
    EXPECT_FALSE(model.checkPasscode("123456"));
    EXPECT_EQ(attempts(), 0) << "a keychain that cannot answer is not a wrong entry";
}

// check() separates errSecInteractionNotAllowed (KeychainLocked) from other read failures
// (KeychainUnavailable); a keychain that cannot be read is never treated as a wrong entry.
TEST_F(SecurityModelTest, AKeychainThatCannotAnswerNeverCountsNorLocksOut)
{
    ASSERT_TRUE(model.savePasscode("123456"));
    const std::pair<int, SecurityModel::CheckResult> cases[] = {
        {Platform::errSecInteractionNotAllowed, SecurityModel::CheckResult::KeychainLocked},
        {Platform::errSecNotAvailable, SecurityModel::CheckResult::KeychainUnavailable},
        {Platform::errSecIO, SecurityModel::CheckResult::KeychainUnavailable},
    };
    for (const auto& [status, expected] : cases) {
        keychain.copyStatus = status;
        // Six rounds of two entries make twelve checks per status, well past the five real
        // mismatches that would start a lockout, yet the count stays 0 and no end date is written.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(model.check("000000"), expected) << status;
            EXPECT_EQ(model.check("123456"), expected) << status;
        }
        EXPECT_EQ(attempts(), 0);
        EXPECT_FALSE(lockedUntil());
        EXPECT_FALSE(model.isAuthenticated());
    }
    // Restoring the read status shows the stored verifier was untouched by the failed checks.
    keychain.copyStatus = Platform::errSecSuccess;
    EXPECT_EQ(model.check("123456"), SecurityModel::CheckResult::Correct);
}

TEST_F(SecurityModelTest, DuringALockoutACheckCountsNothingAndChecksNothing)
{
    ASSERT_TRUE(model.savePasscode("123456"));
    // Five wrong entries store a lockout end; the empty entry below is also answered LockedOut
    // rather than checked.
    enterWrong(5);
    const auto until = lockedUntil();
    ASSERT_TRUE(until);
    for (const char* entry : {"000000", "123456", ""}) {
        EXPECT_EQ(model.check(entry), SecurityModel::CheckResult::LockedOut) << entry;
        EXPECT_FALSE(model.checkPasscode(entry)) << entry;
    }
    EXPECT_EQ(attempts(), 5);
    EXPECT_EQ(lockedUntil(), until);
    EXPECT_FALSE(model.isAuthenticated()) << "even the right passcode waits for the lockout";

    // Thirty seconds puts the clock exactly on the end. Zero milliseconds left reads as no lockout
    // (see RemainingLockSecondsTruncatesTowardZero), so this check runs and resets the count.
    scheduler.advance(30);
    EXPECT_EQ(model.check("123456"), SecurityModel::CheckResult::Correct);
    EXPECT_EQ(attempts(), 0);
}

// failingAdds = 1 makes only the next add return errSecIO. After that failed change, the old
// passcode must still verify and the new one must not.
TEST_F(SecurityModelTest, AFailedChangeKeepsThePreviousPasscode)
{
    ASSERT_TRUE(model.savePasscode("111111"));
    keychain.failingAdds = 1; // the new item cannot be stored
    EXPECT_FALSE(model.savePasscode("222222"));
    EXPECT_TRUE(model.hasPasscode());
    EXPECT_TRUE(model.verifyPasscode("111111"));
    EXPECT_FALSE(model.verifyPasscode("222222"));
}

// Any stored item makes hasPasscode true, even when it is not a well-formed verifier, but such an
// item never verifies.
TEST_F(SecurityModelTest, UnreadableItemsReadAsAWrongPasscode)
{
    const QByteArray unreadable[] = {
        "123456",                                 // the passcode in clear, not a verifier
        "$argon2id$v=19$m=65536,t=2,p=1$broken",  // a cut-off verifier
        QByteArray("$argon2id$\0tail", 15),       // embedded NUL
        QByteArray(200, 'x'),                     // longer than any verifier
        "\xff\xfe",                               // not UTF-8
    };
    for (const QByteArray& data : unreadable) {
        // Writing into the map directly bypasses add and its duplicate check, so each case
        // replaces the one before.
        keychain.items[{"com.kestrune.Tavrin", "passcode"}] = data;
        EXPECT_TRUE(model.hasPasscode());
        EXPECT_FALSE(model.verifyPasscode("123456")) << data.toHex().constData();
    }
    // With no item, check answers NoPasscode and the count stays where it was.
    keychain.items.clear();
    EXPECT_FALSE(model.checkPasscode("123456"));
    EXPECT_EQ(model.check("123456"), SecurityModel::CheckResult::NoPasscode);
    EXPECT_EQ(attempts(), 0) << "a missing item is not a wrong entry: no entry could succeed";
}

// The lock screen's check: the keychain, its unlock prompt and the hash run on the worker, the
// count on the main thread. Whatever the keychain cannot answer is never counted.
TEST_F(SecurityModelTest, AsyncCheckCountsOnlyRealMismatches)
{
    // stored decides whether the verifier is placed, locked and promptUnlocks script the fake
    // keyring, attemptsAfter is the count expected from a preset 2, and prompts is the number of
    // unlock prompts expected.
    struct Case {
        const char* what;
        bool stored;
        bool locked;
        bool promptUnlocks;
        const char* entry;
        SecurityModel::CheckResult expected;
        qint64 attemptsAfter;
        int prompts;
    };
    // Worked: a real mismatch takes the preset 2 to 3. A dismissed prompt keeps 2 even for a wrong
    // entry, because the verifier was never read. An answered prompt unlocks the keyring, so the
    // case then behaves as unlocked, with one prompt counted.
    const Case cases[] = {
        {"right passcode", true, false, false, "123456", SecurityModel::CheckResult::Correct, 0, 0},
        {"wrong passcode", true, false, false, "000000", SecurityModel::CheckResult::Wrong, 3, 0},
        {"no item", false, false, false, "123456", SecurityModel::CheckResult::NoPasscode, 2, 0},
        {"locked, prompt dismissed", true, true, false, "123456", SecurityModel::CheckResult::KeychainLocked, 2, 1},
        {"locked, prompt dismissed, wrong entry", true, true, false, "000000",
         SecurityModel::CheckResult::KeychainLocked, 2, 1},
        {"locked, prompt answered", true, true, true, "123456", SecurityModel::CheckResult::Correct, 0, 1},
        {"locked, prompt answered, wrong entry", true, true, true, "000000", SecurityModel::CheckResult::Wrong, 3, 1},
    };
    ASSERT_TRUE(model.savePasscode("123456"));
    // The verifier is hashed once and copied into every case, so no case pays for another save.
    const QByteArray verifier = storedItem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keychain.items.clear();
        if (c.stored)
            keychain.items[{"com.kestrune.Tavrin", "passcode"}] = verifier;
        keychain.locked = c.locked;
        keychain.promptUnlocks = c.promptUnlocks;
        keychain.prompts = 0;
        // Presetting 2 makes a counted mismatch visible as 3 while staying below the five that
        // would start a lockout.
        Prefs::set(Prefs::Keys::incorrect_attempt_count(), qint64(2));
        // A fresh model per case keeps a Correct answer from an earlier case from leaking into
        // isAuthenticated.
        SecurityModel fresh;
        std::vector<SecurityModel::CheckResult> answers;
        fresh.checkAsync(c.entry, [&](SecurityModel::CheckResult result) { answers.push_back(result); });
        EXPECT_TRUE(answers.empty()) << "never answered within the call";
        EXPECT_EQ(keychain.prompts, 0) << "the keychain is not asked on the caller's turn";
        // A single runPending is enough, so the work the worker posts back to the main thread also
        // runs within this call.
        scheduler.runPending();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], c.expected);
        EXPECT_EQ(attempts(), c.attemptsAfter);
        EXPECT_EQ(keychain.prompts, c.prompts);
        // Only a Correct answer leaves the model authenticated.
        EXPECT_EQ(fresh.isAuthenticated(), c.expected == SecurityModel::CheckResult::Correct);
    }
}

// The model is destroyed before the queue runs, yet the queued check still answers once and still
// counts the mismatch.
TEST_F(SecurityModelTest, AWrongEntryCountsEvenWhenTheScreenWentAwayDuringTheCheck)
{
    ASSERT_TRUE(model.savePasscode("123456"));
    int answers = 0;
    {
        SecurityModel gone;
        gone.checkAsync("000000", [&](SecurityModel::CheckResult result) {
            ++answers;
            EXPECT_EQ(result, SecurityModel::CheckResult::Wrong);
        });
    }
    scheduler.runPending();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(attempts(), 1);
}

// passcodeState reports Missing, Stored, KeychainLocked or KeychainUnavailable according to the
// keychain's state; each ask runs the queue so its answer arrives before the next change.
TEST_F(SecurityModelTest, AsyncSaveAndStateAnswerOnTheMainThread)
{
    std::vector<SecurityModel::PasscodeState> states;
    const auto ask = [&] {
        model.passcodeState([&](SecurityModel::PasscodeState state) { states.push_back(state); });
        scheduler.runPending();
    };
    ask();
    bool saved = false;
    model.savePasscodeAsync("246810", [&](bool ok) { saved = ok; });
    // Straight after the call nothing is stored yet, because the hash and the add wait on the
    // queue.
    EXPECT_TRUE(keychain.items.empty()) << "hashed and stored on the worker";
    scheduler.runPending();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(model.verifyPasscode("246810"));
    ask();
    keychain.locked = true;
    ask();
    keychain.locked = false;
    // The fake tests copyStatus before locked, so this ask sees errSecNotAvailable whatever the
    // lock state.
    keychain.copyStatus = Platform::errSecNotAvailable;
    ask();
    scheduler.runPending();
    using State = SecurityModel::PasscodeState;
    EXPECT_EQ(states, (std::vector<State>{State::Missing, State::Stored, State::KeychainLocked, State::KeychainUnavailable}));
}

// Four mismatches store nothing; the fifth stores now + 30 s.
TEST_F(SecurityModelTest, FifthWrongEntryStartsALockoutThatEachFurtherWrongEntryRestarts)
{
    ASSERT_TRUE(model.savePasscode("123456"));
    enterWrong(4);
    EXPECT_FALSE(lockedUntil());
    EXPECT_FALSE(model.remainingLockSeconds());

    enterWrong(1);
    // At the instant the lockout starts, 30000 ms remain, which the truncation table reads as 29.
    const QDateTime firstEnd = scheduler.now().addSecs(30);
    EXPECT_EQ(lockedUntil(), firstEnd);
    EXPECT_EQ(model.remainingLockSeconds(), 29);

    // Expiry does not reset the count, so the sixth mismatch counts (6) and at once starts a fresh
    // 30-second lockout.
    scheduler.advance(31);
    EXPECT_FALSE(model.remainingLockSeconds()) << "an expired date reads as no lockout";
    enterWrong(1);
    EXPECT_EQ(attempts(), 6);
    EXPECT_EQ(lockedUntil(), scheduler.now().addSecs(30));

    // Reaching the end exactly leaves 0 ms, which reads as no lockout, so the right passcode
    // authenticates and resets the count.
    scheduler.advance(30);
    EXPECT_TRUE(model.checkPasscode("123456"));
    EXPECT_TRUE(model.isAuthenticated());
    EXPECT_EQ(attempts(), 0);
    // Success clears the count but leaves the old end date, which lies in the past and so reads as
    // no lockout.
    EXPECT_TRUE(lockedUntil()) << "the old date stays";
    EXPECT_FALSE(model.remainingLockSeconds());
}

TEST_F(SecurityModelTest, RemainingLockSecondsTruncatesTowardZero)
{
    const QDateTime end = scheduler.now().addSecs(60);
    Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>(end));
    const std::pair<qint64, std::optional<int>> cases[] = {
        {30000, 29}, {29800, 29}, {1000, 0}, {600, 0}, {1, 0}, {0, std::nullopt}, {-500, std::nullopt}};
    for (const auto& [msecondsLeft, expected] : cases) {
        scheduler.setNow(end.addMSecs(-msecondsLeft));
        EXPECT_EQ(model.remainingLockSeconds(), expected) << msecondsLeft << " ms left";
    }
    // Only a positive answer is asserted here; the next test shows an end beyond one lockout being
    // restarted as 30 seconds from now.
    Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>(QDateTime(QDate(9999, 1, 1), QTime(0, 0), Qt::UTC)));
    EXPECT_GT(model.remainingLockSeconds().value_or(0), 0) << "a far date neither overflows nor reads as none";
}

// A stored end an hour ahead is replaced by now + 30 s and written back, so it cannot hold the
// screen for the full hour.
TEST_F(SecurityModelTest, AStoredEndTooFarAheadReadsAsOneLockoutFromNow)
{
    // The clock was set back an hour after a lockout started, or the file was edited.
    Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>(scheduler.now().addSecs(3600)));
    EXPECT_EQ(model.remainingLockSeconds(), 29);
    EXPECT_EQ(lockedUntil(), scheduler.now().addSecs(30)) << "stored again, so it ends";
    // Ten seconds later 20000 ms remain, read as 19; twenty more reach the end, which reads as
    // none.
    scheduler.advance(10);
    EXPECT_EQ(model.remainingLockSeconds(), 19);
    scheduler.advance(20);
    EXPECT_FALSE(model.remainingLockSeconds());

    // An end exactly one lockout ahead is within bounds, so it is left as stored.
    Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>(scheduler.now().addSecs(30)));
    EXPECT_EQ(model.remainingLockSeconds(), 29) << "a full lockout is kept as it is";
    EXPECT_EQ(lockedUntil(), scheduler.now().addSecs(30));
}

TEST_F(SecurityModelTest, AFingerprintUnlockResetsTheWrongEntryCount)
{
    ASSERT_TRUE(model.savePasscode("123456"));
    enterWrong(5);
    // Thirty-one seconds passes the lockout end, so the biometric check is not blocked by it.
    scheduler.advance(31);
    bool succeeded = false;
    model.authenticateWithBiometrics([&](bool success, std::optional<QString>) { succeeded = success; });
    // deliverReply runs the queued device query and check, joins the reply thread, and then runs
    // the main-queue work that thread posted.
    deliverReply();
    ASSERT_TRUE(succeeded);
    EXPECT_EQ(attempts(), 0);
    enterWrong(1);
    // The fingerprint success reset the count to 0, so one mistake only makes it 1, far below
    // five.
    EXPECT_FALSE(model.remainingLockSeconds()) << "one mistake after a fingerprint unlock does not lock again";
}

TEST_F(SecurityModelTest, LockoutSurvivesARestart)
{
    ASSERT_TRUE(model.savePasscode("123456"));
    enterWrong(5);
    scheduler.advance(10);
    const QString preferences = Platform::UserDefaults::standard().filePath();
    // Reopening the same file makes the new model read its count and end date back from disk.
    Platform::UserDefaults::standard().reopen(preferences);

    SecurityModel afterRestart;
    // Ten seconds into a 30-second lockout, 20000 ms remain, read as 19.
    EXPECT_EQ(afterRestart.remainingLockSeconds(), 19);
    EXPECT_FALSE(afterRestart.isAuthenticated());
    EXPECT_FALSE(afterRestart.checkPasscode("111111"));
    EXPECT_EQ(attempts(), 5) << "nothing counts while the stored lockout runs";
    // Twenty more seconds reach the stored end, so this mismatch is counted, taking the stored 5
    // to 6.
    scheduler.advance(20);
    EXPECT_FALSE(afterRestart.checkPasscode("111111"));
    EXPECT_EQ(attempts(), 6) << "the count went on from the stored one";
}

TEST_F(SecurityModelTest, PasscodeIsInNeitherTheKeychainStoreNorThePreferences)
{
    // A file-backed keychain under the temporary home replaces the fake for this test; TearDown
    // later clears the shared keychain.
    Platform::FileKeychain fileKeychain(home.dataHome() + "/tavrin/keychain.plist");
    Platform::Keychain::setShared(&fileKeychain);
    ASSERT_TRUE(model.savePasscode("482915"));
    enterWrong(5);
    // The lockout and the later success also write the count and the end date, so the preferences
    // file has more in it than the save alone would leave.
    scheduler.advance(30);
    ASSERT_TRUE(model.checkPasscode("482915"));

    // Neither file may hold the digits, either in clear text or in base64.
    for (const QString& path : {fileKeychain.path(), Platform::UserDefaults::standard().filePath()}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains("482915")) << qPrintable(path);
        EXPECT_FALSE(content.contains(QByteArray("482915").toBase64())) << qPrintable(path);
    }
}

// The label names the biometric kind when one is available; otherwise it is the device's error
// text, or a fixed message when the device gives no error. A TouchID or FaceID device gets the
// same label.
TEST_F(SecurityModelTest, BiometricAvailabilityNamesTheKindOrTheReason)
{
    using Type = Platform::LABiometryType;
    struct Case {
        bool canEvaluate;
        Type type;
        std::optional<LAError> error;
        bool available;
        QString label;
    };
    const Case cases[] = {
        {true, Type::TouchID, {}, true, "지문"}, // a fingerprint reader
        {true, Type::FaceID, {}, true, "지문"}, // no face unlock is named on the desktop
        {true, Type::None, {}, false, "생체인증 불가"},
        {false, Type::None, LAError{Platform::LAErrorDomain, -6, "이 기기에서 지문 인식기를 찾을 수 없습니다."}, false,
         "이 기기에서 지문 인식기를 찾을 수 없습니다."},
        {false, Type::TouchID, {}, false, "생체인증을 사용할 수 없습니다."},
    };
    for (const Case& c : cases) {
        biometrics.canEvaluate = c.canEvaluate;
        biometrics.type = c.type;
        biometrics.unavailableError = c.error;
        std::optional<SecurityModel::BiometricAvailability> answer;
        // The query counter is taken before the call, to show the call itself does not ask the
        // device on the caller's turn.
        const int queries = biometrics.availabilityQueries;
        model.biometricAvailability([&](SecurityModel::BiometricAvailability availability) { answer = availability; });
        EXPECT_EQ(biometrics.availabilityQueries, queries) << "the device is asked on the background worker";
        scheduler.runPending();
        ASSERT_TRUE(answer);
        const auto availability = *answer;
        EXPECT_EQ(availability.available, c.available) << qPrintable(c.label);
        EXPECT_EQ(availability.label, c.label);
    }
}

// When the device cannot evaluate, the error text becomes both the completion message and
// authError, and no evaluation is started.
TEST_F(SecurityModelTest, UnavailableBiometricsFailWithoutAuthenticating)
{
    biometrics.canEvaluate = false;
    biometrics.unavailableError = LAError{Platform::LAErrorDomain, -7, "등록된 지문이 없습니다."};
    std::vector<std::optional<QString>> messages;
    model.authenticateWithBiometrics([&](bool success, std::optional<QString> message) {
        EXPECT_FALSE(success);
        messages.push_back(message);
    });
    EXPECT_TRUE(messages.empty()) << "the device is asked off the main thread first";
    scheduler.runPending();
    ASSERT_EQ(messages.size(), 1u) << "answered on the main queue";
    EXPECT_EQ(messages[0], "등록된 지문이 없습니다.");
    EXPECT_EQ(model.authError(), "등록된 지문이 없습니다.");
    EXPECT_EQ(biometrics.evaluations, 0);
    EXPECT_FALSE(model.isAuthenticating());
}

TEST_F(SecurityModelTest, SuccessfulCheckIsHandledOnTheMainQueue)
{
    // Holding replies keeps the check open until releaseHeld, so isAuthenticating can be seen
    // while the check is pending.
    biometrics.holdReplies = true;
    int completions = 0;
    model.authenticateWithBiometrics([&](bool success, std::optional<QString> message) {
        ++completions;
        EXPECT_TRUE(success);
        EXPECT_FALSE(message);
        EXPECT_TRUE(model.isAuthenticated());
    });
    scheduler.runPending();
    EXPECT_TRUE(model.isAuthenticating());
    biometrics.releaseHeld();
    biometrics.joinAll();
    // After joinAll the reply thread has run, but the completion and the authenticated state wait
    // for the main queue.
    EXPECT_EQ(completions, 0) << "nothing changes on the reply's own thread";
    EXPECT_FALSE(model.isAuthenticated());
    EXPECT_NE(biometrics.replyThreads.at(0), std::this_thread::get_id());

    scheduler.runPending();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(model.isAuthenticating());
    EXPECT_FALSE(model.hasAuthError());
}

// auth builds an error in the platform domain whose text contains its code, so an expected
// "platform text" shows that code was passed through without a table wording. An error from
// another domain keeps its own text, and a reply with no error gets a fixed message.
TEST_F(SecurityModelTest, FailedChecksAreWordedByTheMessageTable)
{
    const auto auth = [](int code) { return LAError{Platform::LAErrorDomain, code, QString("platform text %1").arg(code)}; };
    const std::pair<std::optional<LAError>, QString> cases[] = {
        {auth(-9), "인증이 취소됨"},
        {auth(-8), "너무 많은 시도로 생체인증이 잠겼습니다"},
        {auth(-7), "기기에 생체인증이 등록되지 않았습니다"},
        {auth(-6), "생체인증을 사용할 수 없습니다"},
        {auth(-5), "platform text -5"},
        {auth(-4), "인증이 취소됨"},
        {auth(-3), "비밀번호 인증을 선택하세요"},
        {auth(-2), "인증이 취소됨"},
        {auth(-1), "platform text -1"},
        {auth(-10), "platform text -10"},
        {LAError{"org.freedesktop.DBus", -2, "bus text"}, "bus text"},
        {std::nullopt, "인증에 실패했습니다."},
    };
    // One model serves every case; each case's check has ended before the next one starts.
    for (const auto& [error, expected] : cases) {
        biometrics.replySuccess = false;
        biometrics.replyError = error;
        std::optional<QString> reported;
        model.authenticateWithBiometrics([&](bool success, std::optional<QString> message) {
            EXPECT_FALSE(success);
            reported = message;
        });
        deliverReply();
        EXPECT_EQ(reported, expected);
        EXPECT_EQ(model.authError(), expected);
        EXPECT_FALSE(model.isAuthenticated());
        EXPECT_FALSE(model.isAuthenticating());
    }
}

// This is a plain TEST, so it installs its own home, scheduler and factory, since there is no
// fixture to do so.
TEST(SecurityModelLifetime, AModelThatGoesAwayEndsItsRunningCheck)
{
    Testing::TemporaryHome home;
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    FakeBiometrics biometrics;
    biometrics.holdReplies = true;
    Platform::setLAContextFactory(biometrics.factory());
    int completions = 0;
    {
        SecurityModel model;
        model.authenticateWithBiometrics([&](bool, std::optional<QString> message) {
            ++completions;
            EXPECT_EQ(message, "인증이 취소됨");
        });
        scheduler.runPending(); // the check runs
    }
    // Destroying the model cancels the held check once. The fake's cancel replies with a
    // user-cancel error on a new thread.
    EXPECT_EQ(biometrics.cancels, 1);
    // waitForWork must find the completion posted from that reply thread before the count is
    // checked.
    ASSERT_TRUE(scheduler.waitForWork());
    EXPECT_EQ(completions, 1) << "the completion still runs exactly once";
    biometrics.joinAll();
    // Clearing the factory means the global no longer refers to this local fake once the fake goes
    // out of scope.
    Platform::setLAContextFactory({});
}

// A request made while a check is held joins that check instead of starting a second evaluation;
// releasing the one reply answers both callers in order.
TEST_F(SecurityModelTest, OneCheckAtATimeEveryCallerIsAnsweredOnce)
{
    biometrics.holdReplies = true;
    std::vector<std::pair<int, bool>> answers;
    model.authenticateWithBiometrics([&](bool success, std::optional<QString>) { answers.push_back({1, success}); });
    scheduler.runPending();
    ASSERT_EQ(biometrics.evaluations, 1);
    // The biometric key pressed while the automatic check runs joins it.
    model.authenticateWithBiometrics([&](bool success, std::optional<QString>) { answers.push_back({2, success}); });
    scheduler.runPending();
    EXPECT_EQ(biometrics.evaluations, 1) << "no second check: the reader would answer AlreadyInUse";
    biometrics.releaseHeld();
    biometrics.joinAll();
    scheduler.runPending();
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
    EXPECT_FALSE(model.isAuthenticating());

    // Once the first check has finished, a new request starts a second evaluation.
    model.authenticateWithBiometrics([&](bool success, std::optional<QString>) { answers.push_back({3, success}); });
    scheduler.runPending();
    EXPECT_EQ(biometrics.evaluations, 2) << "a later press starts a new check";
    biometrics.releaseHeld();
    biometrics.joinAll();
    scheduler.runPending();
    EXPECT_EQ(answers.size(), 3u);
}
