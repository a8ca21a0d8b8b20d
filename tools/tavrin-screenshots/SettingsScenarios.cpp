// The settings tab without and with a passcode, without notification permission, asking before
// the lock goes off, and the support mail's compose sheet.
#include "ScreenshotRegistry.h"

#include "Tavrin/SettingsView.h"

#include "Platform/Keychain.h"
#include "Platform/LocalAuthentication.h"
#include "Platform/testing/FakeNotificationCenter.h"
#include "Prefs/Keys.h"

#include <map>

namespace {

using Platform::AuthorizationStatus;
using Screenshots::Registration;
using Screenshots::ScenarioContext;

const QUrl settingsScreen{QStringLiteral("qrc:/Tavrin/SettingsView.qml")};

class MemoryKeychain final : public Platform::Keychain {
public:
    int add(const QString& service, const QString& account, const QByteArray& data) override
    {
        return items_.emplace(std::pair(service, account), data).second ? int(Platform::errSecSuccess)
                                                                       : int(Platform::errSecDuplicateItem);
    }
    int copyMatching(const QString& service, const QString& account, QByteArray* data) override
    {
        const auto found = items_.find({service, account});
        if (found == items_.end())
            return Platform::errSecItemNotFound;
        if (data)
            *data = found->second;
        return Platform::errSecSuccess;
    }
    int remove(const QString& service, const QString& account) override
    {
        return items_.erase({service, account}) ? int(Platform::errSecSuccess) : int(Platform::errSecItemNotFound);
    }

private:
    std::map<std::pair<QString, QString>, QByteArray> items_;
};

// A face-recognition device that never gets asked to check.
class FaceIdContext final : public Platform::LAContext {
public:
    bool canEvaluatePolicy(Platform::LAPolicy, std::optional<Platform::LAError>*) override { return true; }
    Platform::LABiometryType biometryType() const override { return Platform::LABiometryType::FaceID; }
    void evaluatePolicy(Platform::LAPolicy, const QString&, Reply reply) override { reply(false, std::nullopt); }
};

// The platform as the scenario wants it, for as long as the scenario's objects live.
class SettingsPlatform final : public QObject {
public:
    SettingsPlatform(QObject* owner, AuthorizationStatus status)
        : QObject(owner), notifications(Testing::FakeNotificationCenter::Completions::Immediate)
    {
        notifications.status = status;
        Platform::Keychain::setShared(&keychain);
        Platform::setLAContextFactory([] { return std::make_shared<FaceIdContext>(); });
    }
    ~SettingsPlatform() override
    {
        Platform::setLAContextFactory({});
        Platform::Keychain::setShared(nullptr);
    }

    MemoryKeychain keychain;
    Testing::FakeNotificationCenter notifications;
};

struct State {
    AuthorizationStatus permission = AuthorizationStatus::Authorized;
    bool passcode = false;
};

SettingsView& settings(ScenarioContext& context, State state)
{
    new SettingsPlatform(&context.owner(), state.permission);
    if (state.passcode) {
        SecurityModel().savePasscode(QStringLiteral("123456"));
        Prefs::set(Prefs::Keys::use_passcode(), true);
        Prefs::set(Prefs::Keys::security_enabled(), true);
    }
    Prefs::set(Prefs::Keys::noti_status(), state.permission == AuthorizationStatus::Authorized);
    auto* view = new SettingsView(&context.owner());
    view->appear();
    context.scheduler().runPending();
    return *view;
}

QVariantMap showing(SettingsView& view) { return {{"viewModel", QVariant::fromValue<QObject*>(&view)}}; }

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
                               view.userToggledSecurity(false);
                               return showing(view);
                           }}};
Registration mailCompose{{"mail", "compose", settingsScreen, [](ScenarioContext& context) {
                              SettingsView& view = settings(context, {});
                              view.toggleMailView();
                              return showing(view);
                          }}};

} // namespace
