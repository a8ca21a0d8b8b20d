#include "ScreenshotRegistry.h"

#include "Tavrin/Lock/AuthenticationView.h"
#include "Tavrin/Lock/PasscodeSetupView.h"

#include "Platform/Security/FileKeychain.h"
#include "Platform/Security/LocalAuthentication.h"
#include "Prefs/Keys.h"

namespace {

using Screenshots::Registration;
using Screenshots::ScenarioContext;

const QUrl lockScreen{QStringLiteral("qrc:/Tavrin/AuthenticationView.qml")};
const QUrl setupScreen{QStringLiteral("qrc:/Tavrin/PasscodeSetupView.qml")};

// A biometric reader as the device reports it. A check that the screen starts stays open while
// the picture is taken: it never replies.
class StillBiometrics final : public Platform::LAContext {
public:
    explicit StillBiometrics(bool available) : available_(available) {}

    bool canEvaluatePolicy(Platform::LAPolicy, std::optional<Platform::LAError>* error) override
    {
        if (!available_ && error)
            *error = Platform::LAError{Platform::LAErrorDomain, Platform::LAErrorBiometryNotAvailable,
                                       QStringLiteral("생체인증을 사용할 수 없습니다")};
        return available_;
    }
    Platform::LABiometryType biometryType() const override
    {
        return available_ ? Platform::LABiometryType::FaceID : Platform::LABiometryType::None;
    }
    void evaluatePolicy(Platform::LAPolicy, const QString&, Reply) override {}

private:
    bool available_;
};

// The passcode's keychain inside the scenario's home and scripted biometrics, both put back
// when the scenario ends, so no picture touches the user's own keyring or reader.
class LockEnvironment final : public QObject {
public:
    LockEnvironment(ScenarioContext& context, bool biometricsAvailable)
        : QObject(&context.owner()), keychain_(context.home() + QStringLiteral("/keychain.plist"))
    {
        Platform::Keychain::setShared(&keychain_);
        Platform::setLAContextFactory(
            [biometricsAvailable] { return std::make_shared<StillBiometrics>(biometricsAvailable); });
    }
    ~LockEnvironment() override
    {
        Platform::setLAContextFactory({});
        Platform::Keychain::setShared(nullptr);
    }

private:
    Platform::FileKeychain keychain_;
};

void press(NumericPadView* keypad, const QString& digits)
{
    for (const QChar digit : digits)
        keypad->pressDigit(digit.digitValue());
}

QVariantMap modelProperty(QObject* model)
{
    return {{QStringLiteral("model"), QVariant::fromValue(model)}};
}

struct LockState {
    bool usePasscode = true;
    bool biometricsAvailable = true;
    int wrongEntries = 0;
    QString entered = {};
};

QVariantMap lockScreenIn(ScenarioContext& context, const LockState& state)
{
    new LockEnvironment(context, state.biometricsAvailable);
    Prefs::set(Prefs::Keys::use_passcode(), state.usePasscode);
    Prefs::set(Prefs::Keys::use_face_id(), true);
    auto* vault = new SecurityModel(&context.owner());
    vault->savePasscode(QStringLiteral("123456"));
    auto* view = new AuthenticationView(vault, {}, &context.owner());
    for (int entry = 0; entry < state.wrongEntries; ++entry)
        press(view->keypad(), QStringLiteral("000000"));
    press(view->keypad(), state.entered);
    return modelProperty(view);
}

QVariantMap setupScreenAfter(ScenarioContext& context, const QStringList& entries)
{
    new LockEnvironment(context, false);
    auto* view = new PasscodeSetupView(&context.owner());
    for (const QString& entry : entries)
        press(view->keypad(), entry);
    return modelProperty(view);
}

Registration lockEntering{{"lock", "entering", lockScreen, [](ScenarioContext& context) {
                               return lockScreenIn(context, {.entered = QStringLiteral("123")});
                           }}};
Registration lockWrongEntry{{"lock", "wrong-entry", lockScreen, [](ScenarioContext& context) {
                                 return lockScreenIn(context, {.wrongEntries = 1});
                             }}};
Registration lockLocked{{"lock", "locked", lockScreen, [](ScenarioContext& context) {
                             return lockScreenIn(context, {.wrongEntries = 5});
                         }}};
Registration lockNoPasscode{{"lock", "no-passcode", lockScreen, [](ScenarioContext& context) {
                                 return lockScreenIn(context, {.usePasscode = false});
                             }}};
Registration lockBiometricsUnavailable{{"lock", "biometrics-unavailable", lockScreen, [](ScenarioContext& context) {
                                            return lockScreenIn(context, {.biometricsAvailable = false});
                                        }}};

Registration setupStage0{{"setup", "stage0", setupScreen, [](ScenarioContext& context) {
                              return setupScreenAfter(context, {QStringLiteral("1234")});
                          }}};
Registration setupMismatch{{"setup", "mismatch", setupScreen, [](ScenarioContext& context) {
                                return setupScreenAfter(context, {QStringLiteral("123456"), QStringLiteral("654321")});
                            }}};
Registration setupSuccess{{"setup", "success", setupScreen, [](ScenarioContext& context) {
                               return setupScreenAfter(context, {QStringLiteral("123456"), QStringLiteral("123456")});
                           }}};

} // namespace
