#include "Tavrin/Lock/SecurityModel.h"

#include "Tavrin/Lock/PasscodeVerifier.h"

#include "Platform/Security/Keychain.h"
#include "Platform/Time/Scheduler.h"
#include "Prefs/Keys.h"

#include <QPointer>

#include <algorithm>
#include <climits>

using Platform::Keychain;
using Platform::LAError;
using Platform::LAPolicy;

namespace {

constexpr LAPolicy biometricsOnly = LAPolicy::DeviceOwnerAuthenticationWithBiometrics;
const QString biometricReason = QStringLiteral("앱 잠금을 해제하려면 인증이 필요합니다.");
const QString biometricsUnavailable = QStringLiteral("생체인증을 사용할 수 없습니다.");

} // namespace

SecurityModel::SecurityModel(QObject* parent) : QObject(parent) {}

SecurityModel::~SecurityModel()
{
    for (const auto& check : runningChecks_) {
        if (auto context = check.lock())
            context->cancel();
    }
}

bool SecurityModel::savePasscode(const QString& passcode)
{
    const QByteArray verifier = PasscodeVerifier::make(passcode);
    if (verifier.isEmpty())
        return false;
    Keychain& keychain = Keychain::shared();
    keychain.remove(keychainService, keychainAccount);
    return keychain.add(keychainService, keychainAccount, verifier) == Platform::errSecSuccess;
}

bool SecurityModel::verifyPasscode(const QString& passcode) const
{
    QByteArray stored;
    if (Keychain::shared().copyMatching(keychainService, keychainAccount, &stored) != Platform::errSecSuccess)
        return false;
    return PasscodeVerifier::matches(stored, passcode);
}

bool SecurityModel::hasPasscode() const
{
    QByteArray ignored;
    return Keychain::shared().copyMatching(keychainService, keychainAccount, &ignored) == Platform::errSecSuccess;
}

bool SecurityModel::deletePasscode()
{
    const int status = Keychain::shared().remove(keychainService, keychainAccount);
    return status == Platform::errSecSuccess || status == Platform::errSecItemNotFound;
}

bool SecurityModel::checkPasscode(const QString& passcode)
{
    const bool ok = verifyPasscode(passcode);
    if (ok) {
        setAuthenticated(true);
        Prefs::set(Prefs::Keys::incorrect_attempt_count(), qint64(0));
        return true;
    }
    const qint64 count = Prefs::get(Prefs::Keys::incorrect_attempt_count()) + 1;
    Prefs::set(Prefs::Keys::incorrect_attempt_count(), count);
    if (count >= attemptsBeforeLockout) {
        const QDateTime until = Platform::Scheduler::current().now().addMSecs(lockoutMilliseconds);
        Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>(until));
    }
    Prefs::Keys::incorrect_attempt_count().suite().synchronize(); // on disk before the result shows
    return false;
}

std::optional<int> SecurityModel::remainingLockSeconds() const
{
    const std::optional<QDateTime> until = Prefs::get(Prefs::Keys::locked_until());
    if (!until)
        return std::nullopt;
    const qint64 left = Platform::Scheduler::current().now().msecsTo(*until);
    if (left <= 0)
        return std::nullopt;
    // Whole seconds cut toward zero. A reading in the very millisecond of the write still comes
    // after it, so a fresh 30 s lockout reads 29, as 29.8 s would.
    return static_cast<int>(std::min<qint64>((left - 1) / 1000, INT_MAX));
}

SecurityModel::BiometricAvailability SecurityModel::biometricAvailability() const
{
    const auto context = Platform::makeLAContext();
    std::optional<LAError> error;
    if (context->canEvaluatePolicy(biometricsOnly, &error)) {
        switch (context->biometryType()) {
        case Platform::LABiometryType::TouchID:
            return {true, QStringLiteral("Touch ID")};
        case Platform::LABiometryType::FaceID:
            return {true, QStringLiteral("Face ID")};
        default:
            return {false, QStringLiteral("생체인증 불가")};
        }
    }
    return {false, error ? error->localizedDescription : biometricsUnavailable};
}

void SecurityModel::authenticateWithBiometrics(BiometricCompletion completion)
{
    const auto context = Platform::makeLAContext();
    std::optional<LAError> error;
    if (!context->canEvaluatePolicy(biometricsOnly, &error)) {
        const QString message = error ? error->localizedDescription : biometricsUnavailable;
        setAuthError(message);
        completion(false, message);
        return;
    }
    setAuthenticating(true);
    std::erase_if(runningChecks_, [](const auto& check) { return check.expired(); });
    runningChecks_.push_back(context);
    QPointer<SecurityModel> self(this);
    context->evaluatePolicy(biometricsOnly, biometricReason,
                            [self, context, completion = std::move(completion)](bool success, std::optional<LAError> error) {
                                Platform::Scheduler::current().mainAsync([self, success, error, completion] {
                                    if (self)
                                        self->finishBiometricCheck(success, error, completion);
                                    else
                                        completion(success, success ? std::nullopt : std::optional(biometricFailureMessage(error)));
                                });
                            });
}

void SecurityModel::finishBiometricCheck(bool success, const std::optional<LAError>& error,
                                         const BiometricCompletion& completion)
{
    setAuthenticating(false);
    if (success) {
        setAuthenticated(true);
        completion(true, std::nullopt);
        return;
    }
    const QString message = biometricFailureMessage(error);
    setAuthError(message);
    completion(false, message);
}

QString SecurityModel::biometricFailureMessage(const std::optional<LAError>& error)
{
    if (!error)
        return QStringLiteral("인증에 실패했습니다.");
    if (!error->isAuthenticationError() || error->code < Platform::LAErrorAppCancel ||
        error->code > Platform::LAErrorUserCancel)
        return error->localizedDescription;
    switch (error->code) {
    case Platform::LAErrorAppCancel:
    case Platform::LAErrorSystemCancel:
    case Platform::LAErrorUserCancel:
        return QStringLiteral("인증이 취소됨");
    case Platform::LAErrorBiometryLockout:
        return QStringLiteral("너무 많은 시도로 생체인증이 잠겼습니다");
    case Platform::LAErrorBiometryNotEnrolled:
        return QStringLiteral("기기에 생체인증이 등록되지 않았습니다");
    case Platform::LAErrorBiometryNotAvailable:
        return QStringLiteral("생체인증을 사용할 수 없습니다");
    case Platform::LAErrorUserFallback:
        return QStringLiteral("비밀번호 인증을 선택하세요");
    default: // LAErrorPasscodeNotSet
        return error->localizedDescription;
    }
}

void SecurityModel::setAuthenticated(bool value)
{
    if (isAuthenticated_ == value)
        return;
    isAuthenticated_ = value;
    emit isAuthenticatedChanged();
}

void SecurityModel::setAuthenticating(bool value)
{
    if (isAuthenticating_ == value)
        return;
    isAuthenticating_ = value;
    emit isAuthenticatingChanged();
}

void SecurityModel::setAuthError(const QString& message)
{
    if (authError_ == message)
        return;
    authError_ = message;
    emit authErrorChanged();
}
