// The real main window offscreen with the app lock on: the lock screen owns the window.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/App/ContentView.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"
#include "Tavrin/Settings/SettingsView.h"

#include "Prefs/Keys.h"

#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

class MainWindowLockTest : public SecurityTest {
protected:
    // The app's root view, created only after the lock prefs are set.
    std::unique_ptr<ContentView> root;
    std::unique_ptr<Testing::QmlHarness> harness;

    void SetUp() override
    {
        SecurityTest::SetUp();
        // A stored six-digit passcode plus these three prefs turn the app lock on with passcode
        // only, all before the root view is built; the first test expects the root to start on the
        // lock screen.
        ASSERT_TRUE(SecurityModel().savePasscode("123456"));
        Prefs::set(Prefs::Keys::use_passcode(), true);
        Prefs::set(Prefs::Keys::use_face_id(), false);
        Prefs::set(Prefs::Keys::security_enabled(), true);
        root = std::make_unique<ContentView>(nullptr, [] {}, &SettingsView::make);
        harness = std::make_unique<Testing::QmlHarness>();
        ASSERT_TRUE(harness->load("Main.qml", {{"root", QVariant::fromValue(root.get())}}))
            << harness->errorString().toStdString();
        // Runs whatever loading left queued on the manual scheduler before any test looks at the
        // window.
        scheduler.runPending();
    }
    void TearDown() override
    {
        // The QML refers to root, so the window goes first; both are held by pointer so they go
        // before the base TearDown.
        harness.reset();
        root.reset();
        SecurityTest::TearDown();
    }
    // Every item in the window, shown or not, with its accessible name.
    QStringList everyAccessibleName() const
    {
        QStringList names;
        // A std::function lets the lambda call itself; visibility is not checked, so hidden items
        // are listed too and a name absent here means no such item is built at all.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            names.append(Testing::QmlHarness::accessibleName(item));
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        visit(harness->window()->contentItem());
        return names;
    }
    void expectArchiveAbsent()
    {
        const QStringList names = everyAccessibleName();
        // Names from the archive and settings screens; any of them in the tree means those screens
        // exist behind the lock, even if hidden.
        for (const char* covered : {"보관함", "설정", "앱 잠금 사용", "비밀번호 제거", "개발자에게 문의하기", "검색"})
            EXPECT_FALSE(names.contains(QString::fromUtf8(covered))) << covered << " is there behind the lock screen";
        EXPECT_EQ(harness->findByObjectName("recordingsTab"), nullptr);
    }
    void typeUnlock()
    {
        // The keys go to the focused lock screen; advancing the manual clock by a second lets any
        // delayed unlock step run before waiting for the settings tab to appear.
        harness->typeText("123456");
        scheduler.advance(1.0);
        ASSERT_TRUE(harness->waitFor([&] { return harness->findAccessible("설정", Role::PageTab); }));
    }
};

} // namespace

TEST_F(MainWindowLockTest, TheArchiveIsNotThereBehindTheLockScreenAndTheKeyboardUnlocks)
{
    ASSERT_TRUE(root->showsLockScreen());
    ASSERT_TRUE(harness->findAccessible("비밀번호 입력", Role::StaticText));
    expectArchiveAbsent();
    typeUnlock();
    EXPECT_NE(harness->findAccessible("🗃️ Tavrin 보관함", Role::Heading), nullptr);
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

TEST_F(MainWindowLockTest, AnAlertOpenWhenTheLockComesBackIsGoneAndDrawsUnderTheLockScreen)
{
    typeUnlock();
    harness->accessibleAction(harness->findAccessible("설정", Role::PageTab));
    auto* settings = qobject_cast<SettingsView*>(root->settings());
    // Removing the passcode first asks for the current one, entered here through the prompt's
    // keypad rather than the keyboard.
    settings->requestRemovePasscode();
    AuthenticationView* prompt = settings->currentPasscodePrompt();
    ASSERT_NE(prompt, nullptr) << "the current passcode first";
    for (const int digit : {1, 2, 3, 4, 5, 6})
        prompt->keypad()->pressDigit(digit);
    scheduler.advance(1.0);
    QQuickItem* card = nullptr;
    ASSERT_TRUE(harness->waitFor([&] { return (card = harness->findByObjectName("alertCard")) != nullptr; }));
    // The alert presents itself inside the archive's layer, which the lock screen covers.
    QQuickItem* host = card->parentItem()->parentItem();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->objectName(), "archive");

    // Sending the app to the background brings the lock back.
    root->setScenePhase(ContentView::ScenePhase::Background);
    ASSERT_TRUE(harness->waitFor([&] { return harness->findAccessible("비밀번호 입력", Role::StaticText) != nullptr; }));
    expectArchiveAbsent();
    EXPECT_EQ(harness->findByObjectName("alertCard"), nullptr);
    // The alert's flag is cleared along with its card, so after unlocking it does not reappear and
    // the passcode is kept.
    EXPECT_FALSE(settings->showRemovePasscodeAlert());

    typeUnlock();
    harness->accessibleAction(harness->findAccessible("설정", Role::PageTab));
    ASSERT_TRUE(harness->waitFor([&] { return harness->findAccessible("⚙️ Tavrin 설정", Role::Heading); }));
    EXPECT_EQ(harness->findByObjectName("alertCard"), nullptr) << "it does not come back";
    EXPECT_TRUE(settings->hasPasscode());
}

TEST_F(MainWindowLockTest, EscapeClosesAnOpenSheet)
{
    typeUnlock();
    harness->accessibleAction(harness->findAccessible("설정", Role::PageTab));
    auto* settings = qobject_cast<SettingsView*>(root->settings());
    // Opens the mail sheet directly on the view; its send button shows once it is on screen.
    settings->toggleMailView();
    ASSERT_TRUE(harness->waitFor([&] { return harness->findAccessible("보내기", Role::Button) != nullptr; }));
    // The key goes to the window, not to an item; the sheet's flag is read right after, since
    // keyClick delivers the event synchronously.
    QTest::keyClick(static_cast<QWindow*>(harness->window()), Qt::Key_Escape);
    EXPECT_FALSE(settings->isShowingMailView());
}
