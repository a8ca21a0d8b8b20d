/*
 * Drives SettingsView directly, without any QML: the lock switch, the current-passcode prompt,
 * set-up and removal of the passcode, the notification permission, the biometric row, the composer
 * and the link rows. Each test sets prefs and the keychain held by SecurityTest, builds a view,
 * calls the methods a screen would call, and runs the scheduler so answers from the worker and the
 * main queue arrive. It then checks the prefs, the keychain and the view's flags. Helpers finish a
 * set-up, answer the current-passcode prompt and record every write of the two lock keys through
 * UserDefaults observers.
 */
#include "Tavrin/Config/AppConfiguration.h"
#include "Tavrin/Settings/SettingsView.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"

#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/FakeNotificationCenter.h"
#include "Prefs/Keys.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Platform::AuthorizationStatus;

class SettingsViewTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        // The checker answers from settingsPageExists, so a test can make the settings page
        // unavailable. TearDown clears it so other fixtures get the default.
        Platform::DesktopServices::setUrlChecker([this](const QUrl&) { return settingsPageExists; });
    }
    void TearDown() override
    {
        Platform::DesktopServices::setUrlChecker({});
        SecurityTest::TearDown();
    }

    // The passcode every helper and test assumes, unless one passes another.
    static void givePasscode() { ASSERT_TRUE(SecurityModel().savePasscode("123456")); }
    static bool lockOn() { return Prefs::get(Prefs::Keys::security_enabled()); }
    static bool usePasscode() { return Prefs::get(Prefs::Keys::use_passcode()); }
    // Finishes a set-up in the sheet's flow: both entries, then the 1.5 s confirmation.
    void completeSetUp(SettingsView& view)
    {
        ASSERT_NE(view.setupView(), nullptr);
        for (int round = 0; round < 2; ++round)
            for (const char digit : std::string("654321"))
                view.setupView()->keypad()->pressDigit(digit - '0');
        scheduler.runPending(); // saved on the worker
        ASSERT_TRUE(view.setupView()->showSuccess());
        scheduler.advance(PasscodeSetupView::completionDelaySeconds);
        // Runs the work queued when the flow announces it has finished, so the completion observer
        // has written before the helper returns.
        scheduler.runPending();
    }
    // Answers the current-passcode prompt that "비밀번호 변경" and "비밀번호 제거" open first.
    void proveCurrentPasscode(SettingsView& view, const std::string& passcode = "123456")
    {
        ASSERT_TRUE(view.showCurrentPasscodePrompt());
        AuthenticationView* prompt = view.currentPasscodePrompt();
        // The prompt is started and its queued answers delivered before any key is pressed.
        prompt->appear();
        scheduler.runPending();
        for (const char digit : passcode)
            prompt->keypad()->pressDigit(digit - '0');
        scheduler.advance(1.0); // the check, then the prompt's fade
        // A correct passcode closes the prompt, so a wrong one, or a lockout, stops the calling
        // test here.
        ASSERT_FALSE(view.showCurrentPasscodePrompt());
    }
    // Every write of the two lock keys, in order.
    QStringList recordLockWrites()
    {
        for (const QString& key : {QStringLiteral("use_passcode"), QStringLiteral("security_enabled")})
            tokens.push_back(Platform::UserDefaults::standard().addObserver(
                key, Platform::ObserveNew, [this, key](const Platform::KeyValueChange&) { lockWrites.append(key); }));
        return lockWrites;
    }

    // Built with default completions, unlike the QML fixture's Immediate ones, so permission
    // answers wait for the scheduler.
    Testing::FakeNotificationCenter notifications;
    bool settingsPageExists = true;
    QStringList lockWrites;
    std::vector<Platform::ObservationToken> tokens;

    // The observers capture this, so they are removed before the fixture's members go away.
    ~SettingsViewTest() override
    {
        for (auto token : tokens)
            Platform::UserDefaults::standard().removeObserver(token);
    }
};

} // namespace

TEST_F(SettingsViewTest, LockSwitchFlipsByPasscodeAndDirection)
{
    // The fields are: whether a passcode is stored, the lock pref before the flip, the direction
    // the user asked for, then the expected pref, disable alert and set-up sheet.
    struct Case {
        bool hasPasscode;
        bool stored;
        bool wanted;
        bool lockAfter;
        bool asksToDisable;
        bool opensSetUp;
    };
    // For example, the third row: with a passcode and the lock on, asking for off leaves the pref
    // on and shows the disable alert. The last row: a stored passcode lets the lock go straight
    // on, with no set-up.
    const Case cases[] = {
        {false, false, true, false, false, true}, // held off until a passcode exists
        {false, true, false, false, false, false},
        {true, true, false, true, true, false}, // springs back until confirmed
        {true, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        // Cleared each round so a passcode exists only where the row says so.
        keychain.items.clear();
        if (c.hasPasscode)
            givePasscode();
        Prefs::set(Prefs::Keys::security_enabled(), c.stored);
        SettingsView view;
        view.userToggledSecurity(c.wanted);
        SCOPED_TRACE(testing::Message() << "passcode " << c.hasPasscode << ", wanted " << c.wanted);
        EXPECT_EQ(lockOn(), c.lockAfter);
        EXPECT_EQ(view.securityEnabled()->value().toBool(), c.lockAfter);
        EXPECT_EQ(view.showDisableSecurityAlert(), c.asksToDisable);
        EXPECT_EQ(view.showPasscodeSetup(), c.opensSetUp);
        // A set-up flow object exists exactly when its sheet is shown.
        EXPECT_EQ(view.setupView() != nullptr, c.opensSetUp);
    }
}

// Changes to the pref from outside update the switch's value but are never taken as the user's
// flip. So neither the set-up sheet nor the disable alert opens.
TEST_F(SettingsViewTest, WritesOfTheLockKeyMadeElsewhereNeverRunTheSwitchHandler)
{
    SettingsView view;
    Prefs::set(Prefs::Keys::security_enabled(), true);
    EXPECT_FALSE(view.showPasscodeSetup()) << "on without a passcode, but not by the user";
    EXPECT_TRUE(view.securityEnabled()->value().toBool());

    givePasscode();
    // Refreshed so the view knows a passcode exists before the outside write switches the lock
    // off.
    view.refresh();
    Prefs::set(Prefs::Keys::security_enabled(), false);
    EXPECT_FALSE(view.showDisableSecurityAlert());
    EXPECT_FALSE(lockOn());
}

TEST_F(SettingsViewTest, SwitchingOffAskedThenCancelledOrConfirmed)
{
    givePasscode();
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::security_enabled(), true);
    SettingsView view;
    // Cancel comes first and the destructive "해제" second. The button constants used below select
    // between the two.
    EXPECT_EQ(SettingsView::disableAlertButtons(),
              (QVariantList{QVariantMap{{"text", "취소"}, {"role", "cancel"}}, QVariantMap{{"text", "해제"}, {"role", "destructive"}}}));

    view.userToggledSecurity(false);
    ASSERT_TRUE(view.showDisableSecurityAlert());
    view.chooseDisableAlertButton(SettingsView::CancelButton);
    EXPECT_FALSE(view.showDisableSecurityAlert());
    EXPECT_TRUE(lockOn());

    view.userToggledSecurity(false);
    view.chooseDisableAlertButton(SettingsView::ConfirmButton);
    EXPECT_FALSE(view.showDisableSecurityAlert());
    EXPECT_FALSE(lockOn());
    // Confirming clears only the lock pref. The keypad pref and the stored passcode stay, so
    // switching on again needs no new set-up.
    EXPECT_TRUE(usePasscode());
    EXPECT_TRUE(view.securityModel()->hasPasscode());
    scheduler.runPending(); // the rows follow the keychain's answer from the worker
    EXPECT_TRUE(view.passcodeRowsVisible()) << "change and remove stay";

    view.userToggledSecurity(true);
    EXPECT_TRUE(lockOn()) << "on again without a new set-up";
    EXPECT_FALSE(view.showPasscodeSetup());

    // No alert is open now, so the confirm choice is ignored.
    view.chooseDisableAlertButton(SettingsView::ConfirmButton);
    EXPECT_TRUE(lockOn()) << "a button of an alert that is not shown does nothing";
}

TEST_F(SettingsViewTest, RemovingThePasscodeCancelledFailedOrDone)
{
    givePasscode();
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::security_enabled(), true);
    SettingsView view;
    // The second entry of the remove alert is its destructive "제거" button.
    EXPECT_EQ(SettingsView::removeAlertButtons()[1].toMap()["text"], "제거");

    view.requestRemovePasscode();
    proveCurrentPasscode(view);
    ASSERT_TRUE(view.showRemovePasscodeAlert());
    view.chooseRemoveAlertButton(SettingsView::CancelButton);
    EXPECT_FALSE(view.showRemovePasscodeAlert());
    EXPECT_TRUE(lockOn());
    EXPECT_TRUE(view.hasPasscode());

    // The keychain's removal now fails with an I/O status.
    keychain.removeStatus = Platform::errSecIO;
    view.requestRemovePasscode();
    proveCurrentPasscode(view);
    view.chooseRemoveAlertButton(SettingsView::ConfirmButton);
    EXPECT_FALSE(view.showRemovePasscodeAlert());
    EXPECT_TRUE(lockOn()) << "a failed removal changes no key";
    EXPECT_TRUE(usePasscode());
    EXPECT_TRUE(view.passcodeRowsVisible());

    // From here removal succeeds: both lock keys go off, the keychain empties, the passcode and
    // fingerprint rows hide, and the footer changes.
    keychain.removeStatus = Platform::errSecSuccess;
    view.requestRemovePasscode();
    proveCurrentPasscode(view);
    view.chooseRemoveAlertButton(SettingsView::ConfirmButton);
    scheduler.runPending();
    EXPECT_FALSE(lockOn());
    EXPECT_FALSE(usePasscode());
    EXPECT_TRUE(keychain.items.empty());
    EXPECT_FALSE(view.passcodeRowsVisible());
    EXPECT_FALSE(view.biometricToggleVisible());
    EXPECT_TRUE(view.securityFooter().startsWith("앱 잠금을 사용하려면"));
}

TEST_F(SettingsViewTest, SetUpSheetDismissedWithoutAPasscodeLeavesTheLockOff)
{
    SettingsView view;
    view.appear();
    view.userToggledSecurity(true);
    ASSERT_TRUE(view.showPasscodeSetup());
    view.setupSheetDismissed();
    // Five seconds is longer than any delay in the flow, so no late completion can switch the lock
    // on afterwards.
    scheduler.advance(5);
    EXPECT_FALSE(view.showPasscodeSetup());
    EXPECT_FALSE(lockOn());
    EXPECT_FALSE(usePasscode());
    EXPECT_FALSE(view.hasPasscode());
}

TEST_F(SettingsViewTest, FinishedSetUpClosesTheSheetAndSwitchesTheLockOn)
{
    SettingsView view;
    view.appear();
    scheduler.runPending();
    view.userToggledSecurity(true);
    // Started after the flip, so only the writes of the set-up and its close are recorded.
    recordLockWrites();
    completeSetUp(view);
    EXPECT_FALSE(view.showPasscodeSetup()) << "the flow closed itself";
    EXPECT_TRUE(lockOn());
    EXPECT_TRUE(usePasscode());
    EXPECT_TRUE(view.passcodeRowsVisible());
    // The flow, its sheet's dismiss handler, then the completion observer: each writes both, in order.
    EXPECT_EQ(lockWrites, (QStringList{"use_passcode", "security_enabled", "use_passcode", "security_enabled",
                                       "use_passcode", "security_enabled"}));

    // Closing early with "완료" is the same dismissal; the notice still comes later.
    view.changePasscode();
    // The helper above stored 654321, so that is now the current passcode.
    proveCurrentPasscode(view, "654321");
    PasscodeSetupView* second = view.setupView();
    for (int round = 0; round < 2; ++round)
        for (const char digit : std::string("111111"))
            second->keypad()->pressDigit(digit - '0');
    scheduler.runPending();
    // Closes the sheet at once, before the completion delay has passed.
    second->pressTrailingButton();
    EXPECT_FALSE(view.showPasscodeSetup());
    scheduler.advance(PasscodeSetupView::completionDelaySeconds);
    // After the delay, the second set-up's passcode is the one that verifies.
    EXPECT_TRUE(view.securityModel()->verifyPasscode("111111"));
}

TEST_F(SettingsViewTest, SetUpSheetDismissedWithAPasscodeSwitchesTheLockOn)
{
    SettingsView view;
    view.changePasscode();
    givePasscode(); // saved by the flow before the user swiped the sheet away
    Prefs::set(Prefs::Keys::security_enabled(), false);
    // Dismissing with a passcode stored turns both lock keys on. The runPending that follows lets
    // the keychain's answer reach the view.
    view.setupSheetDismissed();
    scheduler.runPending();
    EXPECT_TRUE(lockOn());
    EXPECT_TRUE(usePasscode());
    EXPECT_TRUE(view.hasPasscode());

    // The sheet is already closed, so this dismissal writes nothing.
    view.setupSheetDismissed();
    EXPECT_TRUE(lockOn()) << "a second dismissal of a closed sheet does nothing";
}

TEST_F(SettingsViewTest, RepeatedAppearancesLeaveExactlyOneCompletionObserver)
{
    givePasscode(); // the announcement switches the lock on only while a passcode exists
    SettingsView view;
    // Three appear/disappear pairs end with the screen away, so no observer is left.
    for (int cycle = 0; cycle < 3; ++cycle) {
        view.appear();
        view.disappear();
    }
    recordLockWrites();
    NotificationCenter::defaultCenter().post(PasscodeSetupView::completedNotification);
    scheduler.runPending();
    EXPECT_TRUE(lockWrites.isEmpty()) << "nobody listens while the screen is away";

    // Two appearances in a row still leave a single observer, so one announcement yields exactly
    // one pair of writes.
    view.appear();
    view.appear();
    NotificationCenter::defaultCenter().post(PasscodeSetupView::completedNotification);
    scheduler.runPending();
    EXPECT_EQ(lockWrites, (QStringList{"use_passcode", "security_enabled"}));
}

TEST_F(SettingsViewTest, CompletionObserverEndsWithTheScreen)
{
    // The view is destroyed after it has appeared. A later announcement must reach no observer of
    // a destroyed screen and write nothing.
    auto view = std::make_unique<SettingsView>();
    view->appear();
    view.reset();
    recordLockWrites();
    NotificationCenter::defaultCenter().post(PasscodeSetupView::completedNotification);
    scheduler.runPending();
    EXPECT_TRUE(lockWrites.isEmpty());
}

TEST_F(SettingsViewTest, PermissionStatusDecidesTheReceiptSwitchAndTheFooter)
{
    const QString notice = "앱 알림 권한이 없는 상태입니다. <이곳>을 눌러 설정 창으로 이동합니다.\n권한이 허용 시 해당 기능을 사용할 수 있습니다.";
    const QString described = "녹음 길이에 따라 시간이 소요될 수 있어,\n워치에서 내보낸 녹음파일을 수신 시 알림을 받습니다.";
    // Covers each status from 0 to 4. As PermissionIsAskedAtEachAppearanceOnly shows, 1 is denied
    // and 2 is authorized. Only 2 enables the switch and gives the descriptive footer.
    for (int status = 0; status <= 4; ++status) {
        SCOPED_TRACE(status);
        notifications.status = static_cast<AuthorizationStatus>(status);
        Prefs::set(Prefs::Keys::noti_status(), false);
        openedUrls.clear();
        SettingsView view;
        view.appear();
        EXPECT_EQ(view.permissionStatus(), 0) << "known only once the answer arrives on the main queue";
        scheduler.runPending();
        EXPECT_EQ(view.permissionStatus(), status);
        const bool authorized = status == 2;
        EXPECT_EQ(view.notificationToggleEnabled(), authorized);
        EXPECT_EQ(view.generalFooter(), authorized ? described : notice);
        EXPECT_EQ(view.generalFooterOpensSettings(), !authorized);

        // Only an authorized status lets the flip write the pref. No flip ever requests
        // permission.
        view.userToggledNotifications(true);
        EXPECT_EQ(Prefs::get(Prefs::Keys::noti_status()), authorized) << "a disabled switch writes nothing";
        EXPECT_TRUE(notifications.authorizationRequests.empty()) << "flipping never asks for permission";
        view.openAppSettings();
        // Only without permission does the footer open the settings page, one address per round.
        EXPECT_EQ(openedUrls.size(), authorized ? 0u : 1u);
    }
    // The first address opened across all rounds is the settings page's.
    EXPECT_EQ(openedUrls.at(0).toString(), "app-settings:");
}

TEST_F(SettingsViewTest, PermissionFooterOpensNothingWithoutASettingsPage)
{
    notifications.status = AuthorizationStatus::Denied;
    // The checker now rejects every address, so openAppSettings must open nothing even under a
    // denied status.
    settingsPageExists = false;
    SettingsView view;
    view.appear();
    scheduler.runPending();
    view.openAppSettings();
    EXPECT_TRUE(openedUrls.empty());
}

TEST_F(SettingsViewTest, PermissionIsAskedAtEachAppearanceOnly)
{
    notifications.status = AuthorizationStatus::Denied;
    SettingsView view;
    view.appear();
    scheduler.runPending();
    notifications.status = AuthorizationStatus::Authorized;
    // A minute passes with the screen still up. The changed status is not read again until the
    // next appearance.
    scheduler.advance(60);
    EXPECT_EQ(view.permissionStatus(), 1) << "not refreshed while the screen stays";
    view.disappear();
    view.appear();
    scheduler.runPending();
    EXPECT_EQ(view.permissionStatus(), 2);
    // One settings request per appearance, two in all.
    EXPECT_EQ(notifications.settingsRequests, 2);
}

TEST_F(SettingsViewTest, BiometricRowFollowsTheDevice)
{
    struct Case {
        bool canEvaluate;
        Platform::LABiometryType type;
        bool visible;
        QString title;
    };
    // Any reader type other than None shows the row under the same title, even when it cannot
    // evaluate.
    const Case cases[] = {
        {true, Platform::LABiometryType::TouchID, true, "지문 사용"},
        {true, Platform::LABiometryType::FaceID, true, "지문 사용"},
        // A reader without an enrolled finger: the row stays, so the check can be switched off.
        {false, Platform::LABiometryType::TouchID, true, "지문 사용"},
        {false, Platform::LABiometryType::None, false, {}},
    };
    givePasscode();
    for (const Case& c : cases) {
        biometrics.canEvaluate = c.canEvaluate;
        biometrics.type = c.type;
        SettingsView view;
        scheduler.runPending(); // the device answers on the background worker
        EXPECT_EQ(view.biometricToggleVisible(), c.visible);
        if (c.visible) {
            EXPECT_EQ(view.biometricToggleTitle(), c.title);
        }
        // The passcode's rows and the lock footer show whatever the reader reports.
        EXPECT_TRUE(view.passcodeRowsVisible());
        EXPECT_TRUE(view.securityFooter().startsWith("앱 잠금 및 생체인증을 설정합니다."));
        // Switching the biometric check off writes false. The pref is then set back on so the next
        // case starts from on.
        view.userToggledFaceID(false);
        EXPECT_FALSE(Prefs::get(Prefs::Keys::use_face_id()));
        Prefs::set(Prefs::Keys::use_face_id(), true);
    }
    // With the keychain emptied, a view built now never shows the biometric row.
    keychain.items.clear();
    SettingsView withoutPasscode;
    EXPECT_FALSE(withoutPasscode.biometricToggleVisible()) << "only with a passcode";
}

TEST_F(SettingsViewTest, RedrawAsksTheVaultAgainAfterAKeyChangesElsewhere)
{
    SettingsView view;
    QSignalSpy redrawn(&view, &SettingsView::securityStateChanged);
    givePasscode(); // by another screen
    Prefs::set(Prefs::Keys::use_passcode(), true);
    scheduler.runPending(); // the keychain answers from the worker, then the reader
    EXPECT_TRUE(view.hasPasscode());
    // Two redraws follow outside changes: the keychain's answer from the worker first, then the
    // biometric reader's.
    EXPECT_EQ(redrawn.count(), 2) << "the passcode's rows, then the fingerprint row";
}

TEST_F(SettingsViewTest, ContactRowTogglesTheComposerThatClosesItself)
{
    SettingsView view;
    // Opens the composer, and its own cancel closes it. A second toggle builds a new composer, and
    // a third toggle closes that one.
    view.toggleMailView();
    ASSERT_TRUE(view.isShowingMailView());
    MailView* first = view.mailView();
    ASSERT_NE(first, nullptr);
    first->cancel();
    EXPECT_FALSE(view.isShowingMailView());

    view.toggleMailView();
    EXPECT_TRUE(view.isShowingMailView());
    EXPECT_NE(view.mailView(), first) << "a fresh composer for each presentation";
    view.toggleMailView();
    EXPECT_FALSE(view.isShowingMailView());
}

TEST_F(SettingsViewTest, LinksOpenTheConfiguredAddresses)
{
    // Saved and written back by hand, since this fixture has no ConfiguredLinks.
    const SettingsView::Links saved = SettingsView::links();
    SettingsView::links() = {"https://kestrune.net/shortcut/record", "https://apps.kestrune.net/developer/kest"};
    {
        SettingsView view;
        EXPECT_TRUE(view.shortcutVisible());
        EXPECT_TRUE(view.developerRowVisible());
        view.openShortcut();
        view.openStorePage();
    }
    SettingsView::links() = saved;
    ASSERT_EQ(openedUrls.size(), 2u);
    EXPECT_EQ(openedUrls[0].toString(), "https://kestrune.net/shortcut/record");
    EXPECT_EQ(openedUrls[1].toString(), "https://apps.kestrune.net/developer/kest");
}

TEST_F(SettingsViewTest, PlaceholderLinksHideTheirRowsAndOpenNothing)
{
    // The build's defaults are placeholders.
    ASSERT_FALSE(SettingsView::isConfiguredLink(AppConfiguration::shortcutUrl()));
    ASSERT_FALSE(SettingsView::isConfiguredLink(AppConfiguration::storeUrl()));
    SettingsView view;
    EXPECT_FALSE(view.shortcutVisible());
    EXPECT_FALSE(view.developerRowVisible());
    view.openShortcut();
    view.openStorePage();
    EXPECT_TRUE(openedUrls.empty());

    // Going by these cases, only http and https addresses with a host count as configured. Hosts
    // under example domains, .test and localhost are rejected, while notexample.com is accepted,
    // so whole domain labels are matched, not substrings. Other schemes, a missing scheme, empty
    // text, an empty host and a host with a space are all rejected.
    const std::vector<std::pair<QString, bool>> cases = {
        {"https://kestrune.net/developer", true},
        {"http://kestrune.net/", true},
        {"https://tavrin.example/developer", false},
        {"https://shortcut.tavrin.example/x", false},
        {"https://www.example.com/", false},
        {"https://example.org", false},
        {"https://app.test/", false},
        {"https://localhost/", false},
        {"https://notexample.com/", true},
        {"mailto:someone@kestrune.net", false},
        {"file:///etc/passwd", false},
        {"kestrune.net/no-scheme", false},
        {"", false},
        {"https://", false},
        {"https://bad host/", false},
    };
    for (const auto& [text, configured] : cases)
        EXPECT_EQ(SettingsView::isConfiguredLink(text), configured) << qPrintable(text);
}

// The passcode is saved and the lock already on before the completion delay ends. The sheet is
// closed at once and the passcode removed half a second later. The announcement arriving
// afterwards must not switch the lock back on.
TEST_F(SettingsViewTest, RemovingThePasscodeBeforeTheSetUpAnnouncesLeavesTheLockOff)
{
    SettingsView view;
    view.appear();
    scheduler.runPending();
    view.userToggledSecurity(true);
    for (int round = 0; round < 2; ++round)
        for (const char digit : std::string("654321"))
            view.setupView()->keypad()->pressDigit(digit - '0');
    scheduler.runPending();
    // The lock is on right after the save, before any announcement.
    ASSERT_TRUE(lockOn());
    view.setupView()->pressTrailingButton(); // "완료" at once
    scheduler.advance(0.5);
    view.requestRemovePasscode();
    proveCurrentPasscode(view, "654321");
    view.chooseRemoveAlertButton(SettingsView::ConfirmButton);
    ASSERT_FALSE(lockOn());

    scheduler.advance(PasscodeSetupView::completionDelaySeconds);
    scheduler.runPending();
    EXPECT_FALSE(lockOn()) << "the announcement came after the removal: no lock without a passcode";
    EXPECT_FALSE(usePasscode());
    EXPECT_FALSE(view.hasPasscode());
}

TEST_F(SettingsViewTest, AFailedChangeKeepsTheOldPasscodeAndTheLock)
{
    givePasscode(); // 123456
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::security_enabled(), true);
    SettingsView view;
    view.appear();
    view.changePasscode();
    proveCurrentPasscode(view);
    // The next keychain add fails, so saving 999999 does not succeed.
    keychain.failingAdds = 1;
    for (int round = 0; round < 2; ++round)
        for (const char digit : std::string("999999"))
            view.setupView()->keypad()->pressDigit(digit - '0');
    scheduler.runPending();
    EXPECT_EQ(view.setupView()->errorMessage(), "비밀번호 저장에 실패했습니다.");
    view.setupSheetDismissed();
    // Five seconds outlast any completion delay. The lock and the old passcode stay as they were.
    scheduler.advance(5);
    EXPECT_TRUE(lockOn());
    EXPECT_TRUE(view.securityModel()->verifyPasscode("123456")) << "the old passcode still unlocks";
    EXPECT_FALSE(view.securityModel()->verifyPasscode("999999"));
}

TEST_F(SettingsViewTest, AClosedSetUpFlowIsDroppedWithItsEntries)
{
    SettingsView view;
    view.userToggledSecurity(true);
    // QPointer becomes null once the flow is deleted, which lets the test see when that happens.
    QPointer<PasscodeSetupView> flow = view.setupView();
    ASSERT_TRUE(flow);
    // Only three digits are entered, so the flow holds a partial entry when the sheet closes.
    for (const char digit : std::string("123"))
        flow->keypad()->pressDigit(digit - '0');
    view.setupSheetDismissed();
    EXPECT_EQ(view.setupView(), nullptr);
    ASSERT_TRUE(flow) << "the closing sheet may still draw it until the event loop runs";
    EXPECT_EQ(flow->passcode(), "");
    EXPECT_TRUE(flow->hasEnded());
    // Delivers pending deferred deletions. The flow was queued for deleteLater, so it is gone
    // after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(flow) << "no finished flow stays alive";
}

TEST_F(SettingsViewTest, DismissingPresentationsClosesEverySheetAndAlertAsTheirCancel)
{
    givePasscode();
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::security_enabled(), true);
    SettingsView view;
    view.toggleMailView();
    // Each request opens only after its prompt is answered, and all four presentations end up open
    // at once.
    view.requestRemovePasscode();
    proveCurrentPasscode(view);
    view.userToggledSecurity(false); // asks "보안 해제"
    view.changePasscode();
    proveCurrentPasscode(view);
    ASSERT_TRUE(view.isShowingMailView() && view.showRemovePasscodeAlert() && view.showDisableSecurityAlert() &&
                view.showPasscodeSetup());
    view.dismissPresentations();
    EXPECT_FALSE(view.isShowingMailView());
    EXPECT_FALSE(view.showRemovePasscodeAlert());
    EXPECT_FALSE(view.showDisableSecurityAlert());
    EXPECT_FALSE(view.showPasscodeSetup());
    EXPECT_EQ(view.setupView(), nullptr);
    // Closing the disable alert acts as its cancel, so the lock pref stays on.
    EXPECT_TRUE(lockOn()) << "closing \"보안 해제\" is its cancel";
    EXPECT_TRUE(view.hasPasscode()) << "closing \"비밀번호 제거\" removes nothing";
}

TEST_F(SettingsViewTest, ChangeAndRemoveAskForTheCurrentPasscodeWithTheLockoutRules)
{
    struct Case {
        const char* name;
        void (SettingsView::*request)();
        // Pointers to member functions: one opens the request, the other tells whether its next
        // step was reached.
        bool (SettingsView::*next)() const;
    };
    const Case cases[] = {
        {"비밀번호 변경", &SettingsView::changePasscode, &SettingsView::showPasscodeSetup},
        {"비밀번호 제거", &SettingsView::requestRemovePasscode, &SettingsView::showRemovePasscodeAlert},
    };
    givePasscode();
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::security_enabled(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The attempt count and lockout time are reset for each case, so the second case starts
        // unlocked.
        Prefs::set(Prefs::Keys::incorrect_attempt_count(), qint64(0));
        Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>());
        SettingsView view;
        (view.*c.request)();
        ASSERT_TRUE(view.showCurrentPasscodePrompt());
        AuthenticationView* prompt = view.currentPasscodePrompt();
        prompt->appear();
        scheduler.runPending();
        EXPECT_EQ(prompt->subtitle(), "현재 비밀번호를 입력해주세요");
        EXPECT_FALSE((view.*c.next)());

        // Five wrong entries of 000000 bring the prompt's lockout.
        for (int attempt = 0; attempt < 5; ++attempt) {
            for (const int digit : {0, 0, 0, 0, 0, 0})
                prompt->keypad()->pressDigit(digit);
            scheduler.runPending();
        }
        EXPECT_EQ(prompt->errorMessage(), "잘못된 비밀번호입니다");
        EXPECT_TRUE(prompt->isLocked()) << "the same lockout as the lock screen";
        EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 5);
        // The correct passcode is ignored while locked out. Neither the next step opens nor the
        // prompt closes.
        for (const int digit : {1, 2, 3, 4, 5, 6})
            prompt->keypad()->pressDigit(digit);
        scheduler.advance(1);
        EXPECT_FALSE((view.*c.next)()) << "nothing is checked during the lockout";
        EXPECT_TRUE(view.showCurrentPasscodePrompt());

        // Dismissing the prompt closes it without reaching the next step.
        view.currentPasscodePromptDismissed();
        EXPECT_FALSE(view.showCurrentPasscodePrompt());
        EXPECT_FALSE((view.*c.next)());

        // Thirty seconds of scheduler time end the lockout. After that the correct passcode passes
        // and the attempt count goes back to 0.
        scheduler.advance(30);
        (view.*c.request)();
        proveCurrentPasscode(view);
        EXPECT_TRUE((view.*c.next)());
        EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 0);
    }
    // A fresh model still verifies 123456, so neither case changed or removed anything.
    EXPECT_TRUE(SecurityModel().verifyPasscode("123456")) << "nothing was changed or removed on the way";
}

TEST_F(SettingsViewTest, SwitchingTheLockOnOverAStoredPasscodeBringsTheKeypadBack)
{
    givePasscode();
    // A reset preference file: the lock and "use_passcode" are gone, the passcode is not.
    SettingsView view;
    recordLockWrites();
    // The passcode is stored while both lock keys are unset. Switching on writes the keypad key,
    // then the lock key, with no set-up sheet.
    view.userToggledSecurity(true);
    EXPECT_TRUE(lockOn());
    EXPECT_TRUE(usePasscode());
    EXPECT_EQ(lockWrites, (QStringList{"use_passcode", "security_enabled"})) << "the keypad's key goes first";
}

TEST_F(SettingsViewTest, RemovalSwitchesTheLockOffOnDiskBeforeThePasscodeGoes)
{
    givePasscode();
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::security_enabled(), true);
    // Writes the current prefs to the file, so the check below reads a lock that is on, on disk.
    Platform::UserDefaults::standard().synchronize(); // the lock is on, on disk
    SettingsView view;
    view.requestRemovePasscode();
    proveCurrentPasscode(view);
    std::optional<bool> lockOnDiskAtRemoval;
    // Runs when the keychain removes the item. It reads the pref file from disk at that moment,
    // and the lock counts as on if either key is true.
    keychain.onRemove = [&] {
        Platform::UserDefaults onDisk(Platform::UserDefaults::standard().filePath());
        lockOnDiskAtRemoval = onDisk.boolForKey("security_enabled") || onDisk.boolForKey("use_passcode");
    };
    view.chooseRemoveAlertButton(SettingsView::ConfirmButton);
    // A set optional shows the removal was actually attempted, so the value below says something.
    ASSERT_TRUE(lockOnDiskAtRemoval);
    EXPECT_FALSE(*lockOnDiskAtRemoval) << "a crash at the removal leaves the lock off";
    EXPECT_TRUE(keychain.items.empty());
    EXPECT_FALSE(lockOn());
}
