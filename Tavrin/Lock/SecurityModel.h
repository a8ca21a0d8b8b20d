#pragma once

#include "Platform/Security/LocalAuthentication.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The app-lock vault: the passcode's keychain item, wrong-entry counting with the timed lockout,
// and biometric checks. Every operation is called on the main thread.
class SecurityModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the app, not by QML")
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
        // The kind of reader present, usable or not (none: no reader at all).
        Platform::LABiometryType type = Platform::LABiometryType::None;
    };
    using BiometricCompletion = std::function<void(bool success, std::optional<QString> message)>;
    using AvailabilityAnswer = std::function<void(BiometricAvailability)>;

    // What a passcode check found.
    enum class CheckResult {
        Correct,
        Wrong,
        // A lockout runs: nothing was checked and nothing counted.
        LockedOut,
        // The keychain could not answer (locked or unreachable): nothing counted.
        KeychainLocked,
        KeychainUnavailable,
        // No passcode is stored at all: nothing counted, no entry can succeed.
        NoPasscode,
    };
    Q_ENUM(CheckResult)
    using CheckAnswer = std::function<void(CheckResult)>;

    // What the keychain holds for the passcode.
    enum class PasscodeState { Stored, Missing, KeychainLocked, KeychainUnavailable };
    Q_ENUM(PasscodeState)
    using PasscodeStateAnswer = std::function<void(PasscodeState)>;
    using SaveAnswer = std::function<void(bool saved)>;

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
    // checkPasscode with the reason of a refusal.
    CheckResult check(const QString& passcode);
    // check() on the background worker: the keychain read, the unlock prompt of a locked keyring
    // and the Argon2id check run there; the count, the lockout and the answer come on the main
    // thread, never within this call. Wrong entries are counted even when this model is gone by
    // then.
    void checkAsync(const QString& passcode, CheckAnswer answer);
    // What the keychain holds, read on the background worker; answered on the main thread.
    void passcodeState(PasscodeStateAnswer answer) const;
    // savePasscode on the background worker (hashing included); answered on the main thread.
    void savePasscodeAsync(const QString& passcode, SaveAnswer answer);
    // A stored end more than one lockout ahead is read, and stored again, as one lockout from now.
    std::optional<int> remainingLockSeconds() const;
    // Asks the biometric service on the background worker; the answer comes on the main thread.
    void biometricAvailability(AvailabilityAnswer answer) const;
    // The completion runs exactly once, on the main thread, never within this call. A call while
    // a check runs joins that check: one check at a time, every caller answered.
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
    struct PendingCheck {
        std::shared_ptr<Platform::LAContext> context;
        std::vector<BiometricCompletion> completions;
    };
    void evaluate(const std::shared_ptr<PendingCheck>& check, bool canEvaluate,
                  const std::optional<Platform::LAError>& error);
    void finishBiometricCheck(const std::shared_ptr<PendingCheck>& check, bool success,
                              const std::optional<QString>& message);
    enum class Verdict { Match, Mismatch, Missing, Locked, Unavailable };
    // Reads the stored verifier and compares; with `unlockIfLocked` a locked keyring is first
    // offered to the user through its own prompt (worker threads only).
    static Verdict verifyStored(const QString& passcode, bool unlockIfLocked);
    // The outcome of a verdict: counting, lockout, authentication.
    CheckResult record(Verdict verdict);
    static CheckResult outcome(Verdict verdict);
    static CheckResult recordWrongEntry();

    bool isAuthenticated_ = false;
    bool isAuthenticating_ = false;
    std::optional<QString> authError_;
    // The running check and everyone waiting for it; a model that goes away ends it so the
    // reader is released.
    std::shared_ptr<PendingCheck> runningCheck_;
};
