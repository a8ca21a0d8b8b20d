// The lock screen, the set-up flow and the keypad drawn by QML offscreen, bound to real view
// models and driven by taps, screen-reader actions and the keyboard.
#include "Tavrin/Kit/Palette.h"
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Lock/AuthenticationView.h"
#include "Tavrin/Lock/PasscodeSetupView.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"

#include "Prefs/Keys.h"

#include <QColor>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

const QColor blue = Palette::color(Palette::Scheme::Light, "blue");

class LockScreenViewTest : public SecurityTest {
protected:
    std::unique_ptr<Testing::QmlHarness> harness = std::make_unique<Testing::QmlHarness>();

    void TearDown() override
    {
        harness.reset(); // the views go before their view models
        SecurityTest::TearDown();
    }

    void load(const QString& file, QObject* model)
    {
        ASSERT_TRUE(harness->load(file, {{"model", QVariant::fromValue(model)}})) << harness->errorString().toStdString();
    }
    void expectNoWarnings() const
    {
        EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
    }
    QQuickItem* button(const QString& name) const { return harness->findAccessible(name, Role::Button); }
    bool shows(const QString& text) const { return harness->findAccessible(text, Role::StaticText) != nullptr; }
    void tap(const QString& name)
    {
        QQuickItem* item = button(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        harness->tap(item);
    }
    void tapDigits(const QString& digits)
    {
        for (const QChar digit : digits)
            tap(digit);
        scheduler.runPending(); // a complete entry is checked on the worker and answered
    }
    // A screen reader's press on each digit key.
    void pressDigits(const QString& digits)
    {
        for (const QChar digit : digits) {
            QQuickItem* key = button(digit);
            ASSERT_NE(key, nullptr) << digit.toLatin1();
            ASSERT_TRUE(harness->accessibleAction(key));
        }
        scheduler.runPending(); // a complete entry is checked on the worker and answered
    }
    int blueDots() const { return blueDotsUnder(qobject_cast<QQuickItem*>(harness->root())); }
    static int blueDotsUnder(QQuickItem* item)
    {
        if (!item || !item->isVisible())
            return 0;
        int count = item->objectName() == "passcodeDot" && item->property("color").value<QColor>() == blue;
        for (QQuickItem* child : item->childItems())
            count += blueDotsUnder(child);
        return count;
    }
};

// The keypad on its own, editing a passcode kept by the test.
class KeypadViewTest : public LockScreenViewTest {
protected:
    NumericPadView pad;
    QString passcode;
    int submits = 0;
    int faceIDPresses = 0;
    int settingsOpenings = 0;

    void SetUp() override
    {
        SecurityTest::SetUp();
        pad.bind({[this] { return passcode; }, [this](const QString& value) { passcode = value; }});
        pad.setOnSubmit([this] { ++submits; });
        pad.setOnFaceIDPressed([this] { ++faceIDPresses; });
        pad.setOnOpenSettings([this] { ++settingsOpenings; });
    }
};

TEST_F(KeypadViewTest, KeysEditThePasscodeByTapScreenReaderAndKeyboard)
{
    load("NumericPadView.qml", &pad);
    QQuickItem* one = button("1");
    QQuickItem* two = button("2");
    QQuickItem* four = button("4");
    ASSERT_TRUE(one && two && four);
    EXPECT_EQ(one->size(), QSizeF(80, 80));
    EXPECT_EQ(two->mapToScene({}).x() - one->mapToScene({}).x(), 100) << "80-point keys 20 apart";
    EXPECT_EQ(four->mapToScene({}).y() - one->mapToScene({}).y(), 95) << "rows 15 apart";

    tapDigits("12");
    pressDigits("3");
    EXPECT_EQ(passcode, "123");
    ASSERT_TRUE(harness->accessibleAction(button("지우기")));
    EXPECT_EQ(passcode, "12");
    harness->typeText("90");
    EXPECT_EQ(passcode, "1290");
    tapDigits("456");
    EXPECT_EQ(passcode, "129045") << "the seventh digit is ignored";
    EXPECT_EQ(submits, 1);
    tap("지우기");
    EXPECT_EQ(passcode, "12904");
    expectNoWarnings();
}

struct BiometricSlotCase {
    const char* label;
    bool useFaceID;
    bool canUseBiometrics;
    QString keyName; // empty: no key
    bool noticeShown;
    int faceIDPresses;
    int settingsOpenings;
};

void PrintTo(const BiometricSlotCase& slotCase, std::ostream* out) { *out << slotCase.label; }

class BiometricSlot : public KeypadViewTest, public ::testing::WithParamInterface<BiometricSlotCase> {};

TEST_P(BiometricSlot, FollowsTheFlags)
{
    const BiometricSlotCase& slotCase = GetParam();
    pad.setUseFaceID(slotCase.useFaceID);
    pad.setCanUseBiometrics(slotCase.canUseBiometrics);
    pad.setBiometryType(Platform::LABiometryType::TouchID); // a fingerprint reader
    load("NumericPadView.qml", &pad);

    EXPECT_EQ(shows("지문 사용을 위해 설정이 필요합니다"), slotCase.noticeShown);
    QQuickItem* key = harness->findByObjectName("biometricKey");
    EXPECT_EQ(key != nullptr, !slotCase.keyName.isEmpty());
    if (key) {
        EXPECT_EQ(Testing::QmlHarness::accessibleName(key), slotCase.keyName);
        harness->tap(key);
        harness->accessibleAction(key);
    }
    EXPECT_EQ(faceIDPresses, slotCase.faceIDPresses);
    EXPECT_EQ(settingsOpenings, slotCase.settingsOpenings);
    expectNoWarnings();
}

INSTANTIATE_TEST_SUITE_P(Keypad, BiometricSlot,
                         ::testing::Values(BiometricSlotCase{"Available", true, true, "지문으로 잠금 해제", false, 2, 0},
                                           BiometricSlotCase{"Unavailable", true, false, "지문 설정 열기", true, 0, 2},
                                           BiometricSlotCase{"NotAllowed", false, true, {}, false, 0, 0},
                                           BiometricSlotCase{"NotAllowedNorAvailable", false, false, {}, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

class AuthenticationScreenTest : public LockScreenViewTest {
protected:
    SecurityModel vault;
    std::unique_ptr<AuthenticationView> view;
    int reports = 0;

    void SetUp() override
    {
        SecurityTest::SetUp();
        ASSERT_TRUE(vault.savePasscode("123456"));
        Prefs::set(Prefs::Keys::use_passcode(), true);
        Prefs::set(Prefs::Keys::use_face_id(), false);
    }
    void open()
    {
        view = std::make_unique<AuthenticationView>(&vault, [this](bool success) { reports += success; });
        load("AuthenticationView.qml", view.get());
    }
};

TEST_F(AuthenticationScreenTest, WrongEntriesShowTheErrorThenTheLockoutUntilItsCountdownEnds)
{
    open();
    EXPECT_TRUE(shows("비밀번호 입력"));
    EXPECT_TRUE(shows("앱 잠금을 해제하려면 비밀번호를 입력하세요"));
    tapDigits("000");
    EXPECT_EQ(blueDots(), 3);
    tapDigits("000");
    EXPECT_TRUE(shows("잘못된 비밀번호입니다"));
    EXPECT_EQ(blueDots(), 0);

    for (int attempt = 2; attempt <= 5; ++attempt)
        pressDigits("999999");
    EXPECT_TRUE(shows("앱이 일시적으로 잠김"));
    EXPECT_TRUE(shows("29초 후에 다시 시도하세요."));
    EXPECT_TRUE(shows("잘못된 비밀번호입니다"));
    EXPECT_EQ(button("1"), nullptr) << "no keypad while locked";
    EXPECT_EQ(harness->findByObjectName("passcodeDot"), nullptr);

    scheduler.advance(10);
    EXPECT_TRUE(shows("19초 후에 다시 시도하세요."));
    scheduler.advance(20);
    EXPECT_TRUE(shows("비밀번호 입력"));
    EXPECT_NE(button("1"), nullptr);
    harness->typeText("12");
    EXPECT_EQ(blueDots(), 2) << "the keyboard reaches the keypad again";
    expectNoWarnings();
}

TEST_F(AuthenticationScreenTest, CorrectPasscodeFadesAndShrinksTheScreenBeforeReporting)
{
    open();
    tapDigits("123");
    pressDigits("456");
    EXPECT_FALSE(shows("잘못된 비밀번호입니다"));
    QQuickItem* screen = qobject_cast<QQuickItem*>(harness->root());
    QQuickItem* title = harness->findByObjectName("title");
    ASSERT_TRUE(screen && title);
    EXPECT_TRUE(harness->waitFor([&] { return screen->opacity() == 0 && title->parentItem()->scale() == 0.95; }));
    EXPECT_EQ(reports, 0);
    scheduler.advance(0.8);
    EXPECT_EQ(reports, 1);
}

TEST_F(AuthenticationScreenTest, AppearingStartsTheBiometricCheckWhenAvailable)
{
    Prefs::set(Prefs::Keys::use_face_id(), true);
    biometrics.replySuccess = false;
    biometrics.replyError = Platform::LAError{Platform::LAErrorDomain, Platform::LAErrorUserCancel, "cancelled"};
    open();
    scheduler.runPending(); // the device answers on the background worker
    EXPECT_EQ(biometrics.evaluations, 1) << "without any key press";
    EXPECT_FALSE(shows("지문 사용을 위해 설정이 필요합니다"));
    biometrics.joinAll();
    scheduler.runPending(); // the user cancelled that check
    tap("지문으로 잠금 해제");
    scheduler.runPending();
    EXPECT_EQ(biometrics.evaluations, 2);
}

// Every item of the window, shown or not.
static void collect(QQuickItem* item, QList<QQuickItem*>& into)
{
    into.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, into);
}

TEST_F(AuthenticationScreenTest, DuringALockoutNeitherHiddenKeysNorTheKeyboardDoAnything)
{
    open();
    for (int attempt = 1; attempt <= 5; ++attempt)
        pressDigits("999999");
    ASSERT_TRUE(shows("앱이 일시적으로 잠김"));
    const qint64 attempts = Prefs::get(Prefs::Keys::incorrect_attempt_count());
    const auto lockedUntil = Prefs::get(Prefs::Keys::locked_until());

    QList<QQuickItem*> items;
    collect(harness->window()->contentItem(), items);
    int hiddenKeys = 0;
    for (QQuickItem* item : items) {
        if (!item->objectName().startsWith("digitKey") && item->objectName() != "deleteKey")
            continue;
        ++hiddenKeys;
        for (int press = 0; press < 6; ++press)
            harness->accessibleAction(item);
    }
    EXPECT_EQ(hiddenKeys, 11);
    harness->typeText("123456");
    QTest::keyClick(static_cast<QWindow*>(harness->window()), Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(view->passcode(), "");
    EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), attempts);
    EXPECT_EQ(Prefs::get(Prefs::Keys::locked_until()), lockedUntil);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(shows("29초 후에 다시 시도하세요."));
}

TEST_F(AuthenticationScreenTest, ThePasscodeTypedOnTheKeyboardUnlocks)
{
    open();
    harness->typeText("1234");
    QTest::keyClick(static_cast<QWindow*>(harness->window()), Qt::Key_Backspace);
    QTest::keyClick(static_cast<QWindow*>(harness->window()), Qt::Key_4, Qt::KeypadModifier);
    QTest::keyClick(static_cast<QWindow*>(harness->window()), Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(static_cast<QWindow*>(harness->window()), Qt::Key_6, Qt::KeypadModifier);
    EXPECT_EQ(view->passcode(), "123456");
    scheduler.advance(0.8);
    EXPECT_EQ(reports, 1);
}

TEST_F(AuthenticationScreenTest, EveryKeyFitsTheSmallestWindow)
{
    Prefs::set(Prefs::Keys::use_face_id(), true);
    // The automatic fingerprint check stays unanswered: a success would close the screen before the tap.
    biometrics.holdReplies = true;
    view = std::make_unique<AuthenticationView>(&vault, [this](bool success) { reports += success; });
    ASSERT_TRUE(harness->load("AuthenticationView.qml", {{"model", QVariant::fromValue(view.get())}}, QSize(320, 480)));
    scheduler.runPending();
    const QRectF window(QPointF(0, 0), harness->window()->size());
    ASSERT_TRUE(harness->waitFor([&] { return harness->findByObjectName("deleteKey") != nullptr; }));
    for (const char* name : {"lockColumn", "digitKey1", "digitKey3", "digitKey0", "deleteKey", "biometricKey", "title"}) {
        QQuickItem* item = harness->findByObjectName(QString::fromUtf8(name));
        ASSERT_NE(item, nullptr) << name;
        const QRectF onScreen = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_TRUE(window.contains(onScreen)) << name << " lies outside the window";
    }
    QQuickItem* zero = harness->findByObjectName("digitKey0");
    ASSERT_TRUE(harness->waitFor([&] { scheduler.runPending(); return zero->isEnabled(); }));
    harness->tap(zero);
    EXPECT_EQ(view->passcode(), "0") << "the bottom row takes taps";
    expectNoWarnings();
}

TEST_F(AuthenticationScreenTest, UnavailableBiometricsShowTheNoticeAndOpenTheSettings)
{
    Prefs::set(Prefs::Keys::use_face_id(), true);
    biometrics.canEvaluate = false;
    open();
    scheduler.runPending(); // the device answers: a reader without an enrolled finger
    EXPECT_TRUE(shows("지문 사용을 위해 설정이 필요합니다"));
    tap("지문 설정 열기");
    EXPECT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(biometrics.evaluations, 0);
}

TEST_F(AuthenticationScreenTest, WithoutAPasscodeOnlyTheTitleIsShown)
{
    Prefs::set(Prefs::Keys::use_passcode(), false);
    open();
    EXPECT_TRUE(shows("인증 필요"));
    EXPECT_FALSE(shows("앱 잠금을 해제하려면 비밀번호를 입력하세요"));
    EXPECT_EQ(button("1"), nullptr);
    EXPECT_EQ(harness->findByObjectName("passcodeDot"), nullptr);
    expectNoWarnings();
}

class SetupScreenTest : public LockScreenViewTest {
protected:
    std::unique_ptr<PasscodeSetupView> view;

    void SetUp() override
    {
        SecurityTest::SetUp();
        view = std::make_unique<PasscodeSetupView>();
        load("PasscodeSetupView.qml", view.get());
    }
};

TEST_F(SetupScreenTest, NextWaitsForSixDigitsAndAMismatchIsEnteredAgain)
{
    EXPECT_TRUE(harness->findByText("비밀번호 설정"));
    EXPECT_EQ(button("이전"), nullptr);
    tapDigits("12345");
    QQuickItem* next = button("다음");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isEnabled());
    harness->tap(next);
    harness->accessibleAction(next);
    EXPECT_EQ(view->stage(), 0);
    EXPECT_TRUE(shows("비밀번호 입력"));

    tapDigits("6");
    EXPECT_TRUE(shows("비밀번호 확인"));
    EXPECT_FALSE(button("확인")->isEnabled());
    pressDigits("654321");
    EXPECT_TRUE(shows("비밀번호가 일치하지 않습니다."));
    EXPECT_EQ(blueDots(), 0);

    ASSERT_TRUE(harness->accessibleAction(button("이전")));
    EXPECT_TRUE(shows("비밀번호 입력"));
    EXPECT_FALSE(shows("비밀번호가 일치하지 않습니다."));
    EXPECT_EQ(blueDots(), 6);
    tap("다음");
    EXPECT_TRUE(shows("비밀번호 확인"));
    expectNoWarnings();
}

TEST_F(SetupScreenTest, MatchingEntriesShowTheSuccessScreenWhoseDoneButtonCloses)
{
    int closeRequests = 0;
    QObject::connect(view.get(), &PasscodeSetupView::closeRequested, [&] { ++closeRequests; });
    tapDigits("123456");
    tapDigits("12345");
    tap("확인");
    EXPECT_EQ(view->stage(), 1) << "disabled until six digits";
    tapDigits("6");

    EXPECT_TRUE(shows("비밀번호 설정 완료"));
    EXPECT_TRUE(shows("앱이 잠금 상태이면 설정한 비밀번호로 접근할 수 있습니다."));
    EXPECT_TRUE(shows(PasscodeSetupView::successWarning()));
    EXPECT_EQ(button("1"), nullptr);
    EXPECT_EQ(keychain.items.size(), 1u);
    const auto stored = keychain.items;
    harness->typeText("7");
    QTest::keyClick(static_cast<QWindow*>(harness->window()), Qt::Key_Backspace);
    harness->typeText("123456");
    EXPECT_EQ(keychain.items, stored) << "no key acts on the confirmation screen";
    tap("완료");
    EXPECT_EQ(closeRequests, 1);
    expectNoWarnings();
}

TEST_F(SetupScreenTest, TheKeyboardEntersBothEntries)
{
    harness->typeText("24680");
    QTest::keyClick(static_cast<QWindow*>(harness->window()), Qt::Key_Backspace);
    harness->typeText("1");
    EXPECT_EQ(view->passcode(), "24681");
    harness->typeText("3");
    ASSERT_EQ(view->stage(), 1);
    harness->typeText("246813");
    scheduler.runPending(); // saved on the worker
    EXPECT_TRUE(view->showSuccess());
}

TEST_F(SetupScreenTest, EveryKeyFitsTheSheetInTheSmallestWindow)
{
    harness->window()->resize(320, 432);
    const QRectF window(QPointF(0, 0), QSizeF(320, 432));
    ASSERT_TRUE(harness->waitFor([&] {
        QQuickItem* column = harness->findByObjectName("setupColumn");
        return column && column->scale() < 1;
    }));
    for (const char* name : {"stageTitle", "digitKey1", "digitKey0", "deleteKey"}) {
        QQuickItem* item = harness->findByObjectName(QString::fromUtf8(name));
        ASSERT_NE(item, nullptr) << name;
        const QRectF onScreen = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_TRUE(window.contains(onScreen)) << name << " lies outside the sheet";
    }
}

} // namespace
