#pragma once

#include "Platform/Security/LocalAuthentication.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The app-lock vault: the passcode's keychain item, wrong-entry counting with the timed lockout,
// and biometric checks. Every operation is called on the main thread.
class SecurityModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY isAuthenticatingChanged)
    Q_PROPERTY(QString authError READ authErrorText NOTIFY authErrorChanged)
    Q_PROPERTY(bool hasAuthError READ hasAuthError NOTIFY authErrorChanged)

public:
    static inline const QString keychainService = QStringLiteral("com.kestrune.Tavrin");
    static inline const QString keychainAccount = QStringLiteral("passcode");
    static constexpr qint64 attemptsBeforeLockout = 5;
    static constexpr qint64 lockoutMilliseconds = 30000;

    struct BiometricAvailability {
        bool available = false;
        QString label;
    };
    using BiometricCompletion = std::function<void(bool success, std::optional<QString> message)>;

    explicit SecurityModel(QObject* parent = nullptr);
    ~SecurityModel() override;

    bool isAuthenticated() const { return isAuthenticated_; }
    // The owner ends this run's unlock (the app went to the background).
    void resetAuthentication() { setAuthenticated(false); }
    bool isAuthenticating() const { return isAuthenticating_; }
    const std::optional<QString>& authError() const { return authError_; }
    QString authErrorText() const { return authError_.value_or(QString()); }
    bool hasAuthError() const { return authError_.has_value(); }

    Q_INVOKABLE bool savePasscode(const QString& passcode);
    Q_INVOKABLE bool verifyPasscode(const QString& passcode) const;
    Q_INVOKABLE bool hasPasscode() const;
    Q_INVOKABLE bool deletePasscode();
    Q_INVOKABLE bool checkPasscode(const QString& passcode);
    std::optional<int> remainingLockSeconds() const;
    BiometricAvailability biometricAvailability() const;
    // The completion runs exactly once, on the main thread.
    void authenticateWithBiometrics(BiometricCompletion completion);

    // The user-facing message for a failed biometric check.
    static QString biometricFailureMessage(const std::optional<Platform::LAError>& error);

signals:
    void isAuthenticatedChanged();
    void isAuthenticatingChanged();
    void authErrorChanged();

private:
    void setAuthenticated(bool value);
    void setAuthenticating(bool value);
    void setAuthError(const QString& message);
    void finishBiometricCheck(bool success, const std::optional<Platform::LAError>& error,
                              const BiometricCompletion& completion);

    bool isAuthenticated_ = false;
    bool isAuthenticating_ = false;
    std::optional<QString> authError_;
    // Checks still running; a model that goes away ends them so the reader is released.
    std::vector<std::weak_ptr<Platform::LAContext>> runningChecks_;
};
