#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace Platform {

enum class AuthorizationStatus { NotDetermined = 0, Denied = 1, Authorized = 2, Provisional = 3, Ephemeral = 4 };
// The platform's own description of a status, e.g. "UNAuthorizationStatus(rawValue: 1)".
QString describe(AuthorizationStatus status);

enum AuthorizationOption : int { AuthorizationBadge = 1, AuthorizationSound = 2, AuthorizationAlert = 4 };
enum PresentationOption : int { PresentationBadge = 1, PresentationSound = 2, PresentationAlert = 4 };

struct NotificationContent {
    QString title;
    QString body;
    bool defaultSound = false;
    QString categoryIdentifier;
};

struct NotificationRequest {
    QString identifier;
    NotificationContent content;
};

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // A notification arriving while the app is in front: which presentation options to use.
    virtual void willPresent(const NotificationRequest& request, const std::function<void(int options)>& completion) = 0;
    // The user opened one of the app's notifications.
    virtual void didReceiveResponse(const QString& identifier, const std::function<void()>& completion) = 0;
};

// Local notifications, shown through the desktop's notification server (org.freedesktop.Notifications
// on the session bus). Authorized exactly when a server answers. Completions run on the main thread.
class UserNotificationCenter {
public:
    static UserNotificationCenter& current();
    static void setCurrent(UserNotificationCenter* center); // tests; nullptr restores the real one

    virtual ~UserNotificationCenter() = default;
    void setDelegate(UserNotificationCenterDelegate* delegate) { delegate_ = delegate; }
    UserNotificationCenterDelegate* delegate() const { return delegate_; }

    // What opening one of the app's notifications does before the delegate hears of it: bring the
    // app to the front. `activationToken` is the server's permission to take the focus, or empty.
    using OpenApp = std::function<void(const QString& activationToken)>;
    void setOpenApp(OpenApp openApp) { openApp_ = std::move(openApp); }

    virtual void requestAuthorization(int options, std::function<void(bool granted, std::optional<QString> error)> completion) = 0;
    virtual void getNotificationSettings(std::function<void(AuthorizationStatus)> completion) = 0;
    // A second request with the same identifier replaces the first on screen.
    virtual void add(const NotificationRequest& request, std::function<void(std::optional<QString> error)> completion) = 0;

protected:
    void openApp(const QString& activationToken) const
    {
        if (openApp_)
            openApp_(activationToken);
    }

private:
    UserNotificationCenterDelegate* delegate_ = nullptr;
    OpenApp openApp_;
};

} // namespace Platform
