#pragma once

#include "Platform/Security/LocalAuthentication.h"

#include <QDBusConnection>

#include <chrono>

namespace Platform {

// Fingerprint checks through fprintd (net.reactivated.Fprint) on the system bus: biometry type
// Touch ID when a reader exists. The check runs on a thread of its own and replies there.
class FprintdContext final : public LAContext {
public:
    explicit FprintdContext(QDBusConnection bus = QDBusConnection::systemBus(),
                            std::chrono::milliseconds verifyTimeout = std::chrono::seconds(60));
    ~FprintdContext() override;

    bool canEvaluatePolicy(LAPolicy policy, std::optional<LAError>* error) override;
    LABiometryType biometryType() const override { return biometryType_; }
    void evaluatePolicy(LAPolicy policy, const QString& localizedReason, Reply reply) override;
    void cancel() override;

    struct Run; // the state shared with a running check

private:
    QDBusConnection bus_;
    std::chrono::milliseconds verifyTimeout_;
    LABiometryType biometryType_ = LABiometryType::None;
    std::shared_ptr<Run> run_;
};

} // namespace Platform
