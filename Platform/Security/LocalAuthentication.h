#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

enum class LAPolicy : int {
    DeviceOwnerAuthenticationWithBiometrics = 1,
    DeviceOwnerAuthentication = 2,
};

enum class LABiometryType : int { None = 0, TouchID = 1, FaceID = 2 };

// Error codes with the values of the platform they stand in for.
enum LAErrorCode : int {
    LAErrorAuthenticationFailed = -1,
    LAErrorUserCancel = -2,
    LAErrorUserFallback = -3,
    LAErrorSystemCancel = -4,
    LAErrorPasscodeNotSet = -5,
    LAErrorBiometryNotAvailable = -6,
    LAErrorBiometryNotEnrolled = -7,
    LAErrorBiometryLockout = -8,
    LAErrorAppCancel = -9,
    LAErrorInvalidContext = -10,
};

inline const QString LAErrorDomain = QStringLiteral("LAErrorDomain");

struct LAError {
    QString domain = LAErrorDomain; // another domain: not an authentication error
    int code = 0;
    QString localizedDescription;

    bool isAuthenticationError() const { return domain == LAErrorDomain; }
};

// One authentication context; create a fresh one for each check.
class LAContext {
public:
    using Reply = std::function<void(bool success, std::optional<LAError> error)>;

    virtual ~LAContext() = default;
    // Whether the policy can be evaluated now; fills `error` (when given) with the reason if not.
    virtual bool canEvaluatePolicy(LAPolicy policy, std::optional<LAError>* error) = 0;
    // Known after canEvaluatePolicy.
    virtual LABiometryType biometryType() const = 0;
    // Runs one check; `reply` runs exactly once, on a thread of its own.
    virtual void evaluatePolicy(LAPolicy policy, const QString& localizedReason, Reply reply) = 0;
    // Ends a running check; its reply then reports LAErrorUserCancel.
    virtual void cancel() {}
};

using LAContextFactory = std::function<std::shared_ptr<LAContext>()>;

// A fresh context: fingerprint readers through fprintd on the system bus, unless a test
// installed another factory.
std::shared_ptr<LAContext> makeLAContext();
// Tests: an empty factory restores the real one.
void setLAContextFactory(LAContextFactory factory);

} // namespace Platform
