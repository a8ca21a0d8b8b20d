/*
 * Takes pictures of the lock screen and the passcode set-up under a scripted platform. A
 * LockEnvironment installs a file keychain inside the scenario home and a biometric factory whose
 * checks never answer, and removes both when the scenario owner deletes it. lockScreenIn stores a
 * passcode, shows the authentication view and runs the virtual scheduler after its appearance and
 * after each full entry, then types a partial entry. setupScreenAfter types each entry into a
 * set-up view. Each Registration overrides only the LockState fields or entries its state needs.
 */
#include "ScreenshotRegistry.h"

#include "Tavrin/Lock/AuthenticationView.h"
#include "Tavrin/Lock/PasscodeSetupView.h"

#include "Platform/Security/FileKeychain.h"
#include "Platform/Security/LocalAuthentication.h"
#include "Prefs/Keys.h"

namespace {

using Screenshots::Registration;
using Screenshots::ScenarioContext;

const QUrl lockScreen{QStringLiteral("qrc:/qt/qml/Tavrin/Lock/AuthenticationView.qml")};
const QUrl setupScreen{QStringLiteral("qrc:/qt/qml/Tavrin/Lock/PasscodeSetupView.qml")};

// A biometric reader as the device reports it. A check that the screen starts stays open while
// the picture is taken: it never replies.
class StillBiometrics final : public Platform::LAContext {
public:
    // `available` decides both answers: true reports TouchID, and false reports None plus an
    // error.
    explicit StillBiometrics(bool available) : available_(available) {}

    // The error is written only when biometrics are unavailable and the caller passed a place for
    // it; otherwise it is left untouched.
    bool canEvaluatePolicy(Platform::LAPolicy, std::optional<Platform::LAError>* error) override
    {
        if (!available_ && error)
            *error = Platform::LAError{Platform::LAErrorDomain, Platform::LAErrorBiometryNotAvailable,
                                       QStringLiteral("생체인증을 사용할 수 없습니다")};
        return available_;
    }
    Platform::LABiometryType biometryType() const override
    {
        return available_ ? Platform::LABiometryType::TouchID : Platform::LABiometryType::None;
    }
    // The reply is dropped, so an evaluation the screen starts stays pending for the whole
    // picture.
    void evaluatePolicy(Platform::LAPolicy, const QString&, Reply) override {}

private:
    bool available_;
};

// A keychain whose keyring can be locked, as a desktop's keyring can be during a session.
class LockableKeychain final : public Platform::Keychain {
public:
    explicit LockableKeychain(const QString& path) : store_(path) {}
    // Scenarios set this after start-up. While it is true, every call returns
    // errSecInteractionNotAllowed without reaching the file store.
    bool locked = false;

    int add(const QString& service, const QString& account, const QByteArray& data) override
    {
        return locked ? int(Platform::errSecInteractionNotAllowed) : store_.add(service, account, data);
    }
    int copyMatching(const QString& service, const QString& account, QByteArray* data) override
    {
        return locked ? int(Platform::errSecInteractionNotAllowed) : store_.copyMatching(service, account, data);
    }
    int remove(const QString& service, const QString& account) override
    {
        return locked ? int(Platform::errSecInteractionNotAllowed) : store_.remove(service, account);
    }

private:
    Platform::FileKeychain store_;
};

// The passcode's keychain inside the scenario's home and scripted biometrics, both put back
// when the scenario ends, so no picture touches the user's own keyring or reader.
class LockEnvironment final : public QObject {
public:
    // The parent is the scenario owner, so the destructor runs when the owner is deleted. Every
    // context the factory makes is a new StillBiometrics with the same availability.
    LockEnvironment(ScenarioContext& context, bool biometricsAvailable)
        : QObject(&context.owner()), keychain_(context.home() + QStringLiteral("/keychain.plist"))
    {
        Platform::Keychain::setShared(&keychain_);
        Platform::setLAContextFactory(
            [biometricsAvailable] { return std::make_shared<StillBiometrics>(biometricsAvailable); });
    }
    // The shared keychain points at this object's member, so it is cleared here before keychain_
    // is destroyed.
    ~LockEnvironment() override
    {
        Platform::setLAContextFactory({});
        Platform::Keychain::setShared(nullptr);
    }

    LockableKeychain& keychain() { return keychain_; }

private:
    LockableKeychain keychain_;
};

// Each character is sent as its digit value, so "123" presses 1, 2, then 3.
void press(NumericPadView* keypad, const QString& digits)
{
    for (const QChar digit : digits)
        keypad->pressDigit(digit.digitValue());
}

QVariantMap modelProperty(QObject* model)
{
    return {{QStringLiteral("model"), QVariant::fromValue(model)}};
}

// The defaults are: a passcode is stored, biometrics are available, no wrong entries, nothing
// typed, and an unlocked keyring. Designated initializers in each registration change only the
// fields they name.
struct LockState {
    bool usePasscode = true;
    bool biometricsAvailable = true;
    int wrongEntries = 0;
    QString entered = {};
    bool keyringLocked = false;
};

QVariantMap lockScreenIn(ScenarioContext& context, const LockState& state)
{
    // The environment is not kept here; its parent, the owner, deletes it.
    auto* environment = new LockEnvironment(context, state.biometricsAvailable);
    Prefs::set(Prefs::Keys::use_passcode(), state.usePasscode);
    // The Face ID preference is always on, so whether biometrics are offered depends only on what
    // StillBiometrics reports.
    Prefs::set(Prefs::Keys::use_face_id(), true);
    auto* vault = new SecurityModel(&context.owner());
    if (state.usePasscode) // without: no passcode is stored at all
        vault->savePasscode(QStringLiteral("123456"));
    auto* view = new AuthenticationView(vault, {}, &context.owner());
    // The device answers whether biometrics can be used before the picture.
    view->appear();
    context.scheduler().runPending();
    // The lock is set only after the passcode is saved and the appearance work has run. Only the
    // later checks meet the locked keyring: "keychain-locked" types the correct 123456 and still
    // cannot read it.
    environment->keychain().locked = state.keyringLocked;
    // Each full entry is checked on the worker: its answer comes before the next key.
    for (int entry = 0; entry < state.wrongEntries; ++entry) {
        press(view->keypad(), QStringLiteral("000000"));
        context.scheduler().runPending();
    }
    // A short entry such as "123" fills three of six places. A full one such as "123456" is
    // checked by the following run.
    press(view->keypad(), state.entered);
    context.scheduler().runPending();
    return modelProperty(view);
}

// "1234" leaves the first stage partly filled. "123456" then "654321" gives a mismatch, and two
// "123456" entries give success, with the save done by the scheduler run.
QVariantMap setupScreenAfter(ScenarioContext& context, const QStringList& entries)
{
    // Biometrics are reported unavailable. The environment is owned by the scenario owner and not
    // kept.
    new LockEnvironment(context, false);
    auto* view = new PasscodeSetupView(&context.owner());
    for (const QString& entry : entries) {
        press(view->keypad(), entry);
        context.scheduler().runPending(); // a confirmed passcode is saved on the worker
    }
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

// The smallest window the app allows.
constexpr QSize minimumWindow{320, 480};

Registration lockMinimum{{"lock", "minimum-window", lockScreen,
                          [](ScenarioContext& context) {
                              return lockScreenIn(context, {.biometricsAvailable = false, .entered = QStringLiteral("12")});
                          },
                          minimumWindow}};
Registration lockKeyringLocked{{"lock", "keychain-locked", lockScreen, [](ScenarioContext& context) {
                                    return lockScreenIn(context, {.entered = QStringLiteral("123456"), .keyringLocked = true});
                                }}};
// The height 432 is 48 points less than minimumWindow's 480; the width stays 320.
Registration setupMinimum{{"setup", "minimum-window", setupScreen,
                           [](ScenarioContext& context) {
                               return setupScreenAfter(context, {QStringLiteral("1234")});
                           },
                           // The set-up sheet's share of the smallest window, under its grabber.
                           QSize{320, 432}}};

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
