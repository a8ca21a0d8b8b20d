/*
 * Unit tests for the keypad and dot models with no QML drawn. The pad reads and writes a passcode
 * through the getter and setter given to bind. It plays a light haptic for each edit and calls the
 * submit callback when an entry reaches the maximum length. From the biometric flags and the
 * reader type it decides whether its extra key shows, how it looks and which callback a press
 * calls. The dots model turns a passcode into one filled flag per entered digit.
 */
#include "Tavrin/Kit/Haptics.h"
#include "Tavrin/Lock/NumericPadView.h"
#include "Tavrin/Lock/PasscodeDotsView.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from an empty passcode, zeroed callback counters and zeroed haptic counts. The
// pad edits the fixture's own string, so each press can be checked directly on passcode.
class NumericPadViewTest : public ::testing::Test {
protected:
    QString passcode;
    int submits = 0;
    int faceIDPresses = 0;
    int settingsOpens = 0;
    NumericPadView pad;

    void SetUp() override
    {
        Haptics::resetCounts();
        pad.bind({[this] { return passcode; }, [this](const QString& value) { passcode = value; }});
        // With six as the maximum, the sixth accepted digit is the one that submits.
        pad.setMaxLength(6);
        pad.setOnSubmit([this] { ++submits; });
        pad.setOnFaceIDPressed([this] { ++faceIDPresses; });
        pad.setOnOpenSettings([this] { ++settingsOpens; });
    }
};

} // namespace

// Trace: digits 1 to 5 give "12345" with no submit, and 0 gives "123450" and one submit. Then 7 is
// dropped. A delete gives "12345", and 9 reaches six digits again for a second submit.
TEST_F(NumericPadViewTest, SubmitsOnceOnTheLastDigitAndIgnoresFurtherDigits)
{
    for (int digit : {1, 2, 3, 4, 5}) {
        pad.pressDigit(digit);
        EXPECT_EQ(submits, 0);
    }
    pad.pressDigit(0);
    EXPECT_EQ(passcode, "123450");
    EXPECT_EQ(submits, 1);
    // One light impact for each accepted digit, six in all.
    EXPECT_EQ(Haptics::lightImpactCount(), 6);

    pad.pressDigit(7);
    EXPECT_EQ(passcode, "123450");
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(Haptics::lightImpactCount(), 6) << "a seventh press plays no haptic";

    pad.pressDelete();
    EXPECT_EQ(passcode, "12345");
    pad.pressDigit(9);
    EXPECT_EQ(submits, 2) << "completing again after a delete submits again";
}

// Only a delete that removes a digit plays a haptic.
TEST_F(NumericPadViewTest, DeleteOnEmptyIsSilentAndDeleteNeverSubmits)
{
    pad.pressDelete();
    EXPECT_EQ(passcode, "");
    EXPECT_EQ(Haptics::lightImpactCount(), 0);

    // Set directly past the maximum: the delete still trims one digit to "123456" and does not
    // submit, though six is a complete length.
    passcode = "1234567";
    pad.pressDelete();
    EXPECT_EQ(passcode, "123456");
    EXPECT_EQ(submits, 0);
    EXPECT_EQ(Haptics::lightImpactCount(), 1);
}

// Only the values 0 to 9 are keys; -1 and 10 leave the passcode and the haptic count untouched.
TEST_F(NumericPadViewTest, KeysOutsideTheDigitsDoNothing)
{
    pad.pressDigit(-1);
    pad.pressDigit(10);
    EXPECT_EQ(passcode, "");
    EXPECT_EQ(Haptics::lightImpactCount(), 0);
}

TEST_F(NumericPadViewTest, BiometricSlotFollowsBothFlags)
{
    using Type = Platform::LABiometryType;
    struct Case {
        bool useFaceID, canUseBiometrics;
        Type reader;
        bool visible;
        QString symbol, color;
        bool notice;
        int faceIDPresses, settingsOpens;
    };
    // The key shows only when the preference is on and a reader exists. It is blue and unlocks
    // when biometrics can be used, and orange and opens the settings when they cannot. The symbol
    // stays "touchid" even for a FaceID reader. The notice shows only for the orange case.
    const Case cases[] = {
        {true, true, Type::TouchID, true, "touchid", "blue", false, 1, 0},
        {true, false, Type::TouchID, true, "touchid", "orange", true, 0, 1},
        {true, true, Type::FaceID, true, "touchid", "blue", false, 1, 0},
        {false, true, Type::TouchID, false, "", "", false, 0, 0},
        {false, false, Type::TouchID, false, "", "", false, 0, 0},
        // No reader at all: neither the key nor the notice, whatever the preference says.
        {true, false, Type::None, false, "", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The counters are reset per row and the press comes before the checks, so each row
        // expects zero or one callback.
        faceIDPresses = settingsOpens = 0;
        pad.setUseFaceID(c.useFaceID);
        pad.setCanUseBiometrics(c.canUseBiometrics);
        pad.setBiometryType(c.reader);
        pad.pressBiometric();
        SCOPED_TRACE(testing::Message() << c.useFaceID << "/" << c.canUseBiometrics << "/" << int(c.reader));
        EXPECT_EQ(pad.biometricKeyVisible(), c.visible);
        EXPECT_EQ(pad.biometricSymbol(), c.symbol);
        EXPECT_EQ(pad.biometricColor(), c.color);
        EXPECT_EQ(pad.noticeVisible(), c.notice);
        EXPECT_EQ(faceIDPresses, c.faceIDPresses);
        EXPECT_EQ(settingsOpens, c.settingsOpens);
    }
    pad.setBiometryType(Type::TouchID);
    EXPECT_EQ(pad.noticeText(), "지문 사용을 위해 설정이 필요합니다");
    pad.setBiometryType(Type::FaceID);
    EXPECT_EQ(pad.noticeText(), "지문 사용을 위해 설정이 필요합니다") << "the desktop names no face unlock";
}

// With no callbacks set, the biometric presses do nothing in either flag state. With no maximum
// length set, a sixth digit is still added.
TEST(NumericPadViewWithoutActions, PressesDoNothingBeyondEditing)
{
    QString passcode = "12345";
    NumericPadView pad;
    pad.bind({[&] { return passcode; }, [&](const QString& value) { passcode = value; }});
    pad.setUseFaceID(true);
    pad.pressBiometric();
    pad.setCanUseBiometrics(true);
    pad.pressBiometric();
    pad.pressDigit(6);
    EXPECT_EQ(passcode, "123456");
}

TEST(PasscodeDotsView, FillsOneDotPerEnteredDigit)
{
    PasscodeDotsView dots;
    dots.setMaxLength(6);
    dots.setPasscode("123");
    // Three digits out of six give three true flags, then three false ones.
    EXPECT_EQ(dots.dots(), (QVariantList{true, true, true, false, false, false}));
    dots.setPasscode("");
    EXPECT_EQ(dots.filledCount(), 0);
}
