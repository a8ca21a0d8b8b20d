// The settings tab without and with a passcode, without notification permission, asking before
// the lock goes off, and the support mail's compose sheet.
#include "ScreenshotRegistry.h"

#include "Tavrin/Settings/SettingsView.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"

#include "Platform/testing/FakeNotificationCenter.h"
#include "Prefs/Keys.h"

namespace {

using Platform::AuthorizationStatus;
using Screenshots::Registration;
using Screenshots::ScenarioContext;

const QUrl settingsScreen{QStringLiteral("qrc:/qt/qml/Tavrin/Settings/SettingsView.qml")};

// The platform as the scenario wants it, for as long as the scenario's objects live.
class SettingsPlatform final : public QObject {
public:
    // The fake notification center completes requests immediately and reports the scenario's
    // permission. The fake biometrics report TouchID. Both fakes and the keychain are installed as
    // the platform's shared ones.
    SettingsPlatform(QObject* owner, AuthorizationStatus status)
        : QObject(owner), notifications(Testing::FakeNotificationCenter::Completions::Immediate)
    {
        notifications.status = status;
        biometrics.type = Platform::LABiometryType::TouchID;
        Platform::Keychain::setShared(&keychain);
        Platform::setLAContextFactory(biometrics.factory());
    }
    // The keychain is a member, so the shared pointer is cleared before members are destroyed.
    ~SettingsPlatform() override
    {
        Platform::setLAContextFactory({});
        Platform::Keychain::setShared(nullptr);
    }

    FakeKeychain keychain;
    FakeBiometrics biometrics;
    Testing::FakeNotificationCenter notifications;
};

// With `{}` the state is authorized with no passcode, which noPasscode and mailCompose use.
struct State {
    AuthorizationStatus permission = AuthorizationStatus::Authorized;
    bool passcode = false;
};

SettingsView& settings(ScenarioContext& context, State state)
{
    // The parent is the scenario owner, so the fakes stay installed until the scenario ends.
    new SettingsPlatform(&context.owner(), state.permission);
    if (state.passcode) {
        // A temporary SecurityModel saves the passcode. It runs after the platform is installed,
        // and the two preferences then switch the lock on.
        SecurityModel().savePasscode(QStringLiteral("123456"));
        Prefs::set(Prefs::Keys::use_passcode(), true);
        Prefs::set(Prefs::Keys::security_enabled(), true);
    }
    // The notification preference is true only for Authorized, so Denied shows it off.
    Prefs::set(Prefs::Keys::noti_status(), state.permission == AuthorizationStatus::Authorized);
    auto* view = new SettingsView(&context.owner());
    // Appearing queues work on the virtual scheduler. Running it here settles the view before the
    // picture.
    view->appear();
    context.scheduler().runPending();
    return *view;
}

QVariantMap showing(SettingsView& view) { return {{"model", QVariant::fromValue<QObject*>(&view)}}; }

Registration noPasscode{{"settings", "no-passcode", settingsScreen, [](ScenarioContext& context) {
                             return showing(settings(context, {}));
                         }}};
Registration withPasscode{{"settings", "with-passcode", settingsScreen, [](ScenarioContext& context) {
                               return showing(settings(context, {AuthorizationStatus::Authorized, true}));
                           }}};
Registration noPermission{{"settings", "no-permission", settingsScreen, [](ScenarioContext& context) {
                               return showing(settings(context, {AuthorizationStatus::Denied, false}));
                           }}};
Registration disableAlert{{"settings", "disable-alert", settingsScreen, [](ScenarioContext& context) {
                               SettingsView& view = settings(context, {AuthorizationStatus::Authorized, true});
                               // Switching security off from the passcode state gives the question
                               // asked before the lock goes off.
                               view.userToggledSecurity(false);
                               return showing(view);
                           }}};
Registration mailCompose{{"mail", "compose", settingsScreen, [](ScenarioContext& context) {
                              SettingsView& view = settings(context, {});
                              view.toggleMailView();
                              return showing(view);
                          }}};

} // namespace
