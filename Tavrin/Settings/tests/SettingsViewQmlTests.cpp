// The settings screen driven as a user (taps) and as a screen reader (accessibility actions).
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Config/AppConfiguration.h"
#include "Tavrin/Settings/SettingsView.h"
#include "Tavrin/Lock/RelockDelay.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"

#include "Platform/testing/FakeNotificationCenter.h"
#include "Prefs/Keys.h"

#include <QQuickWindow>
#include <QUrlQuery>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Each test that loops over both values reloads the screen and repeats the same steps. A tap and a
// screen reader's action are then held to the same outcome.
enum class Input { Tap, Accessibility };

// Links as a finished build sets them, so their rows show; restored afterwards.
struct ConfiguredLinks {
    // The current links are copied first, before the constructor body overwrites them. The
    // destructor writes that copy back, so later tests see the values they had before this
    // fixture.
    SettingsView::Links saved = SettingsView::links();
    // With real-looking addresses, the shortcut and developer rows are shown.
    // RowsWhoseLinkIsAPlaceholderAreNotShown replaces them with the build's defaults to hide those
    // rows.
    ConfiguredLinks() { SettingsView::links() = {"https://kestrune.net/shortcut/record", "https://apps.kestrune.net/kest"}; }
    ~ConfiguredLinks() { SettingsView::links() = saved; }
};

// Builds SettingsView.qml around a SettingsView and finds each control by its accessible name and
// role, the same lookup a screen reader relies on. The scheduler, prefs, keychain, biometrics and
// openedUrls come from SecurityTest.
class SettingsViewQmlTest : public SecurityTest {
protected:
    // As a member it is set before SetUp runs and restored only when the fixture is destroyed,
    // after TearDown. So every step of a test sees the configured links.
    ConfiguredLinks links;
    void TearDown() override
    {
        // Warnings are read before the reset, because checkWarnings returns early once the harness
        // is gone.
        checkWarnings();
        // The scene is destroyed here, ahead of the base teardown, while the view it draws still
        // exists.
        harness.reset();
        SecurityTest::TearDown();
    }
    void checkWarnings()
    {
        // No screen has been loaded yet, so there is nothing to check.
        if (!harness)
            return;
        const QStringList warnings = harness->warnings();
        // Any QML warning fails the test, and all of them are printed together.
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    }

    // May run several times in one test, as the loops do. Each call first checks the warnings of
    // the screen it replaces, then builds a fresh harness and a fresh view.
    void load()
    {
        checkWarnings();
        harness.reset(); // before the view model it draws
        harness = std::make_unique<Testing::QmlHarness>();
        // The previous view is freed only here, after the scene that drew it has already gone.
        view = std::make_unique<SettingsView>();
        // The view is handed to the QML file as its "model" property. Every binding in the screen
        // reads from this object.
        ASSERT_TRUE(harness->load("SettingsView.qml", {{"model", QVariant::fromValue<QObject*>(view.get())}}))
            << harness->errorString().toStdString();
        scheduler.runPending(); // the permission answer and the biometric reader's
        // The rows those answers show are laid out before anything is tapped.
        bool drawn = false;
        // frameSwapped fires once a frame has been presented. Forcing an update and waiting for
        // that signal means at least one full frame, with the rows revealed by the scheduler's
        // answers, is on screen before the first tap lands.
        QObject::connect(harness->window(), &QQuickWindow::frameSwapped, harness->window(), [&drawn] { drawn = true; });
        harness->window()->update();
        ASSERT_TRUE(harness->waitFor([&drawn] { return drawn; }));
    }
    QQuickItem* accessible(const QString& name, Role role)
    {
        // A missing control counts as a non-fatal failure that names it. The nullptr it returns
        // then stops act at its ASSERT_NE.
        QQuickItem* item = harness->findAccessible(name, role);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item;
    }
    // Defaults to the press action. Toggles pass toggleAction instead, as flipLockSwitch does.
    void act(Input input, QQuickItem* item, const QString& action = QAccessibleActionInterface::pressAction())
    {
        ASSERT_NE(item, nullptr);
        // A tap sends pointer input to the item. The other path invokes the named action through
        // the accessibility interface, and the harness must report that action as handled.
        if (input == Input::Tap)
            harness->tap(item);
        else
            EXPECT_TRUE(harness->accessibleAction(item, action));
    }
    void flipLockSwitch(Input input)
    {
        act(input, accessible("앱 잠금 사용", Role::CheckBox), QAccessibleActionInterface::toggleAction());
    }
    // Sheets are found by objectName ("setupSheet", "mailSheet", "syncSheet"). Null is returned
    // when the sheet or its backdrop is absent.
    QQuickItem* sheetBackdrop(const char* sheet)
    {
        QObject* found = harness->root()->findChild<QObject*>(sheet);
        return found ? found->findChild<QQuickItem*>("sheetBackdrop") : nullptr;
    }
    bool sheetSettled(const char* sheet)
    {
        QObject* found = harness->root()->findChild<QObject*>(sheet);
        auto* panel = found ? found->findChild<QQuickItem*>("sheetPanel") : nullptr;
        // True only once the panel's bottom edge sits exactly on the window's bottom. A panel 500
        // high at y 344 in an 844-high window is settled; while it is still sliding in, the sum
        // differs.
        return panel && panel->y() + panel->height() == harness->window()->height();
    }
    // Unlike accessible(), a missing control is not a failure here. This lets tests wait for a
    // control to disappear.
    bool shown(const QString& name, Role role) { return harness->findAccessible(name, role) != nullptr; }
    // Reads the QML "checked" property. A null item counts as unchecked.
    static bool checked(QQuickItem* item) { return item && item->property("checked").toBool(); }

    // Declared before view, so it is built before any view and destroyed after it.
    Testing::FakeNotificationCenter notifications{Testing::FakeNotificationCenter::Completions::Immediate};
    std::unique_ptr<SettingsView> view; // outlives the screen drawing it
    // Declared after view, so even member destruction removes the scene before the view.
    std::unique_ptr<Testing::QmlHarness> harness;
};

} // namespace

// Without a stored passcode, flipping the lock switch must open the set-up sheet and leave the
// switch off. Dismissing the sheet by its backdrop must then leave the lock pref off, for both
// inputs.
TEST_F(SettingsViewQmlTest, LockSwitchByTapOrAccessibilityActionWithoutAPasscodeOpensTheSetUp)
{
    for (Input input : {Input::Tap, Input::Accessibility}) {
        SCOPED_TRACE(input == Input::Tap ? "tap" : "accessibility");
        load();
        flipLockSwitch(input);
        EXPECT_TRUE(view->showPasscodeSetup());
        EXPECT_FALSE(checked(accessible("앱 잠금 사용", Role::CheckBox))) << "held off until a passcode exists";
        EXPECT_TRUE(harness->waitFor([&] { return shown("비밀번호 설정", Role::Dialog) && sheetSettled("setupSheet"); }));
        // The point (195, 10) is near the top of the backdrop, above the settled panel, so the tap
        // falls outside the sheet itself.
        harness->tap(sheetBackdrop("setupSheet"), QPointF(195, 10));
        EXPECT_FALSE(view->showPasscodeSetup());
        EXPECT_FALSE(Prefs::get(Prefs::Keys::security_enabled()));
    }
}

TEST_F(SettingsViewQmlTest, LockSwitchByTapOrAccessibilityActionWithAPasscodeAsksFirst)
{
    // The passcode is saved once for both rounds. The lock pref is set again on each round because
    // the previous round switched it off.
    ASSERT_TRUE(SecurityModel().savePasscode("123456"));
    for (Input input : {Input::Tap, Input::Accessibility}) {
        SCOPED_TRACE(input == Input::Tap ? "tap" : "accessibility");
        Prefs::set(Prefs::Keys::security_enabled(), true);
        load();
        flipLockSwitch(input);
        // Right after the flip the switch still reads on. Only the "해제" button in the alert turns
        // it off.
        EXPECT_TRUE(checked(accessible("앱 잠금 사용", Role::CheckBox))) << "springs back until confirmed";
        ASSERT_TRUE(harness->waitFor([&] { return shown("해제", Role::Button); }));
        // The alert's confirm button is pressed the same way the switch was flipped.
        act(input, accessible("해제", Role::Button));
        EXPECT_FALSE(Prefs::get(Prefs::Keys::security_enabled()));
        // Waited for, because the switch follows the pref through QML bindings rather than at
        // once.
        EXPECT_TRUE(harness->waitFor([&] { return !checked(harness->findAccessible("앱 잠금 사용", Role::CheckBox)); }));
        EXPECT_TRUE(harness->waitFor([&] { return !shown("해제", Role::Button); }));
    }
}

TEST_F(SettingsViewQmlTest, EveryControlHasARoleANameAndAnActionThatDoesWhatATapDoes)
{
    ASSERT_TRUE(SecurityModel().savePasscode("123456"));
    // A fingerprint reader makes the "지문 사용" row appear, so it can be checked with the other
    // toggles.
    biometrics.type = Platform::LABiometryType::TouchID;
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::security_enabled(), true);
    load();

    for (const QString name : {"녹음파일 수신 시 알림", "앱 잠금 사용", "지문 사용"}) {
        QQuickItem* toggle = accessible(name, Role::CheckBox);
        EXPECT_TRUE(harness->accessibleActions(toggle).contains(QAccessibleActionInterface::toggleAction()));
    }
    for (const QString name : {"비밀번호 변경", "비밀번호 제거", "화면 조작 없이 녹음하기(단축어)", "개발자에게 문의하기", "개발자"})
        EXPECT_TRUE(harness->accessibleActions(accessible(name, Role::Button)).contains(QAccessibleActionInterface::pressAction()));

    act(Input::Accessibility, accessible("녹음파일 수신 시 알림", Role::CheckBox), QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(Prefs::get(Prefs::Keys::noti_status()));
    act(Input::Accessibility, accessible("지문 사용", Role::CheckBox), QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(Prefs::get(Prefs::Keys::use_face_id()));
    act(Input::Accessibility, accessible("화면 조작 없이 녹음하기(단축어)", Role::Button));
    act(Input::Accessibility, accessible("개발자", Role::Button));
    // The two link rows open the shortcut address, then the store address, in the order pressed,
    // using the values set by ConfiguredLinks.
    ASSERT_EQ(openedUrls.size(), 2u);
    EXPECT_EQ(openedUrls[0].toString(), SettingsView::links().shortcut);
    EXPECT_EQ(openedUrls[1].toString(), SettingsView::links().store);

    // How long out of focus before the lock comes back: one choice of four, each a radio button.
    for (const QString name : {"즉시", "1분 후", "5분 후", "15분 후"})
        EXPECT_TRUE(harness->accessibleActions(accessible(name, Role::RadioButton)).contains(QAccessibleActionInterface::pressAction()));
    // Shadows the fixture's checked(). This one reads the accessibility state, which is what a
    // screen reader announces for a radio button.
    const auto checked = [](QQuickItem* item) {
        QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return interface && interface->state().checked;
    };
    EXPECT_TRUE(checked(accessible("즉시", Role::RadioButton)));
    act(Input::Accessibility, accessible("5분 후", Role::RadioButton));
    // The third choice of four stores 300, i.e. five minutes in seconds. The view reports it as
    // index 2 (0 for "즉시", 1 for "1분 후", 2 for "5분 후").
    EXPECT_EQ(Prefs::get(RelockDelay::key()), 300);
    EXPECT_TRUE(harness->waitFor([&] {
        return checked(accessible("5분 후", Role::RadioButton)) && !checked(accessible("즉시", Role::RadioButton));
    }));
    EXPECT_EQ(view->relockDelayIndex(), 2);

    // Changing and removing the passcode first ask for the current one, on the prompt's keypad.
    const auto proveCurrentPasscode = [&] {
        ASSERT_TRUE(harness->waitFor([&] { return shown("현재 비밀번호를 입력해주세요", Role::StaticText); }));
        EXPECT_FALSE(view->showPasscodeSetup());
        EXPECT_FALSE(view->showRemovePasscodeAlert());
        for (const QString digit : {"1", "2", "3", "4", "5", "6"})
            act(Input::Accessibility, accessible(digit, Role::Button));
        scheduler.runPending();
        scheduler.advance(1.0);
    };
    act(Input::Accessibility, accessible("비밀번호 변경", Role::Button));
    proveCurrentPasscode();
    EXPECT_TRUE(view->showPasscodeSetup());
    // Closes the new set-up without entering anything, so the removal below still starts from
    // 123456.
    view->setupSheetDismissed();

    act(Input::Accessibility, accessible("비밀번호 제거", Role::Button));
    proveCurrentPasscode();
    ASSERT_TRUE(harness->waitFor([&] { return shown("제거", Role::Button); }));
    act(Input::Accessibility, accessible("제거", Role::Button));
    scheduler.runPending(); // the keychain answers from the worker
    EXPECT_TRUE(keychain.items.empty());
    EXPECT_TRUE(harness->waitFor([&] { return !shown("비밀번호 제거", Role::Button) && !shown("지문 사용", Role::CheckBox); }))
        << "the section falls back to the lock switch alone";
}

TEST_F(SettingsViewQmlTest, DeniedPermissionDisablesTheSwitchAndTheWholeFooterOpensTheSettings)
{
    notifications.status = Platform::AuthorizationStatus::Denied;
    // Every address counts as openable, so the footer's settings address is actually opened. The
    // checker is cleared at the end of the test.
    Platform::DesktopServices::setUrlChecker([](const QUrl&) { return true; });
    load();
    QQuickItem* toggle = accessible("녹음파일 수신 시 알림", Role::CheckBox);
    EXPECT_FALSE(toggle->isEnabled());
    // The switch is disabled under a denied permission, so the tap must write nothing.
    harness->tap(toggle);
    EXPECT_FALSE(Prefs::get(Prefs::Keys::noti_status()));

    // The footer's accessible name is its full text, taken from the view.
    QQuickItem* footer = accessible(view->generalFooter(), Role::Button);
    // Tapping 20 px from the right and 8 px from the bottom shows that the whole footer is the
    // target, not only one phrase in it.
    harness->tap(footer, QPointF(footer->width() - 20, footer->height() - 8));
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0].toString(), "app-settings:");
    // The screen reader's press opens the same page a second time.
    act(Input::Accessibility, footer);
    EXPECT_EQ(openedUrls.size(), 2u);
    Platform::DesktopServices::setUrlChecker({});
}

// Runs three rounds: cancel, save draft and send. Each round opens a fresh composer, checks
// recipient, subject and body, types into the body, then leaves by one button. Only the send round
// hands a URL on.
TEST_F(SettingsViewQmlTest, ComposeSheetShowsTheMessageTakesEditsAndClosesOnEachWayOut)
{
    load();
    std::vector<QUrl> handed;
    for (const QString way : {"취소", "임시 저장", "보내기"}) {
        SCOPED_TRACE(way.toStdString());
        act(Input::Tap, accessible("개발자에게 문의하기", Role::Button));
        ASSERT_TRUE(view->isShowingMailView());
        // Reassigned on every round because each presentation creates a new composer.
        // done(std::nullopt) reports that the mail program took the message.
        view->mailView()->openUrl = [&handed](const QUrl& url, Platform::DesktopServices::Completion done) {
            handed.push_back(url);
            done(std::nullopt);
        };
        ASSERT_TRUE(harness->waitFor([&] { return sheetSettled("mailSheet"); }));
        EXPECT_NE(harness->findByText(AppConfiguration::supportEmail()), nullptr);
        EXPECT_NE(harness->findByText("[Tavrin] 문의 사항"), nullptr);
        QQuickItem* body = harness->findByObjectName("mailBody");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->property("text").toString(), view->mailView()->body());
        // The body is tapped first so it has focus before the typed text arrives.
        harness->tap(body, QPointF(40, 20));
        harness->typeText("안녕");
        EXPECT_TRUE(view->mailView()->body().contains("안녕"));

        // The draft button is driven by the screen reader and the other two by taps, so both
        // inputs close the sheet.
        act(way == "임시 저장" ? Input::Accessibility : Input::Tap, accessible(way, Role::Button));
        scheduler.runPending();
        EXPECT_FALSE(view->isShowingMailView());
        EXPECT_TRUE(harness->waitFor([&] { return !shown(way, Role::Button); }));
    }
    ASSERT_EQ(handed.size(), 1u);
    // The typed text reaches the handed-over URL as its decoded "body" query item.
    EXPECT_TRUE(QUrlQuery(handed[0]).queryItemValue("body", QUrl::FullyDecoded).contains("안녕"));
}

// No mail program takes the message: the composer stays up with the reason, and the text is in a
// draft on disk.
TEST_F(SettingsViewQmlTest, AFailedSendKeepsTheComposerWithAMessageAndADraft)
{
    load();
    act(Input::Tap, accessible("개발자에게 문의하기", Role::Button));
    ASSERT_TRUE(harness->waitFor([&] { return sheetSettled("mailSheet"); }));
    // Passing a reason to done makes the hand-over fail. The composer must then show its own
    // message instead of closing.
    view->mailView()->openUrl = [](const QUrl&, Platform::DesktopServices::Completion done) {
        done(QStringLiteral("xdg-open found no handler (exit status 3)"));
    };
    harness->tap(harness->findByObjectName("mailBody"), QPointF(40, 20));
    harness->typeText("소리가 안 나요");
    act(Input::Tap, accessible("보내기", Role::Button));
    scheduler.runPending();
    EXPECT_TRUE(view->isShowingMailView());
    const QString message = "메일 프로그램을 열 수 없습니다. 작성한 내용은 임시 저장했습니다.";
    EXPECT_TRUE(harness->waitFor([&] { return harness->findByText(message) != nullptr; }));
    EXPECT_TRUE(sheetSettled("mailSheet")) << "still up";
    // The draft folder under the test's data home must hold exactly one file, and that file
    // contains the typed text.
    const QDir drafts(home.dataHome() + "/tavrin/drafts");
    ASSERT_EQ(drafts.entryList(QDir::Files).size(), 1);
    QFile draft(drafts.filePath(drafts.entryList(QDir::Files).first()));
    ASSERT_TRUE(draft.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(draft.readAll()).contains("소리가 안 나요"));
}

TEST_F(SettingsViewQmlTest, SetUpSheetCarriesTheFlowThatSwitchesTheLockOnAndClosesIt)
{
    load();
    flipLockSwitch(Input::Tap);
    ASSERT_TRUE(harness->waitFor([&] { return sheetSettled("setupSheet"); }));
    // Two rounds of the same six digits: the entry, then its confirmation.
    for (int round = 0; round < 2; ++round)
        for (const QString digit : {"2", "4", "6", "8", "0", "1"})
            act(Input::Tap, accessible(digit, Role::Button));
    scheduler.runPending(); // saved on the worker
    ASSERT_TRUE(view->setupView()->showSuccess());
    // Once the completion delay has passed, the flow closes the sheet and the lock pref is on.
    scheduler.advance(PasscodeSetupView::completionDelaySeconds);
    EXPECT_FALSE(view->showPasscodeSetup());
    EXPECT_TRUE(Prefs::get(Prefs::Keys::security_enabled()));
    EXPECT_TRUE(harness->waitFor([&] {
        // The switch is on, the remove row has appeared, and the sheet's "완료" button is gone with
        // the sheet.
        return checked(harness->findAccessible("앱 잠금 사용", Role::CheckBox)) && shown("비밀번호 제거", Role::Button) &&
               !shown("완료", Role::Button);
    }));
}

// The row for other computers opens a page with the archive folder's path to copy and what the
// synchronizer on this computer says (here: none runs).
TEST_F(SettingsViewQmlTest, SyncPageShowsThePathCopiesItAndSaysWhetherTheSynchronizerRuns)
{
    // Whether the variable was set is remembered separately from its value. The restore at the end
    // can then unset it rather than leave it empty.
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const bool hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    // Points at a directory that does not exist under the temp path.
    qputenv("XDG_STATE_HOME", QDir::tempPath().toUtf8() + "/no-such-state-home");
    load();
    act(Input::Tap, accessible("다른 컴퓨터와 동기화", Role::Button));
    ASSERT_TRUE(harness->waitFor([&] { return sheetSettled("syncSheet"); }));
    const QString path = harness->findByObjectName("syncFolderPath")->property("text").toString();
    // The shown path ends in the group folder's name and exists as a directory on disk.
    EXPECT_TRUE(path.endsWith("/tavrin/group.kestrune.tavrin")) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    // The synchronizer's status arrives through the scheduler, so the message is waited for only
    // after pending work runs.
    scheduler.runPending();
    EXPECT_TRUE(harness->waitFor([&] { return harness->findByText("이 컴퓨터에서 Syncthing이 실행 중이 아닙니다.") != nullptr; }));

    act(Input::Accessibility, accessible("경로 복사", Role::Button));
    // The clipboard holds exactly the shown path, and the button's name changes to "복사됨".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
    EXPECT_TRUE(harness->waitFor([&] { return shown("복사됨", Role::Button); }));

    act(Input::Tap, accessible("완료", Role::Button));
    // After "완료" neither the copied nor the copy label is still accessible, so the page is closed.
    EXPECT_TRUE(harness->waitFor([&] { return !shown("복사됨", Role::Button) && !shown("경로 복사", Role::Button); }));
    if (hadState)
        qputenv("XDG_STATE_HOME", savedState);
    else
        qunsetenv("XDG_STATE_HOME");
}

TEST_F(SettingsViewQmlTest, RowsWhoseLinkIsAPlaceholderAreNotShown)
{
    // Replaces the configured links with the build's defaults, which
    // PlaceholderLinksHideTheirRowsAndOpenNothing shows to be placeholders.
    SettingsView::links() = {AppConfiguration::shortcutUrl(), AppConfiguration::storeUrl()};
    load();
    EXPECT_TRUE(shown("개발자에게 문의하기", Role::Button));
    EXPECT_FALSE(shown("화면 조작 없이 녹음하기(단축어)", Role::Button));
    EXPECT_FALSE(shown("개발자", Role::Button));
    // With both link rows hidden, their section header and footer are not drawn either.
    EXPECT_EQ(harness->findByText(SettingsView::labHeader()), nullptr);
    EXPECT_EQ(harness->findByText(SettingsView::labFooter()), nullptr);
}

// On a wide window the form keeps a readable column in the middle, as the archive's list does:
// a switch stands near its label.
TEST_F(SettingsViewQmlTest, AWideWindowKeepsTheFormInACentredReadableColumn)
{
    load();
    // Resized after the first frame, so the layout must react to a change, not just to its first
    // size.
    harness->window()->resize(1920, 1080);
    QQuickItem* toggle = harness->findByObjectName("notificationSwitch");
    ASSERT_NE(toggle, nullptr);
    // The switch's rectangle in scene coordinates, re-read on each call so the wait sees the
    // current layout.
    const auto area = [toggle] { return toggle->mapRectToScene(QRectF(0, 0, toggle->width(), toggle->height())); };
    // The centre must come within 1 px of 960, half of 1920. It is waited for because the relayout
    // follows the resize.
    ASSERT_TRUE(harness->waitFor([&] { return std::abs(area().center().x() - 1920 / 2.0) <= 1; }))
        << "centred: " << area().center().x();
    // The column is capped at 640 px, so the switch stays near its label. The navigation bar is
    // held to the same width.
    EXPECT_LE(area().width(), 640);
    QQuickItem* bar = harness->findByObjectName("navigationBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_LE(bar->width(), 640);
}
