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
    if (runningCheck_ && runningCheck_->context)
        runningCheck_->context->cancel();
}

bool SecurityModel::savePasscode(const QString& passcode)
{
    const QByteArray verifier = PasscodeVerifier::make(passcode);
    if (verifier.isEmpty())
        return false;
    // One replacing write: when it fails, the previous passcode still unlocks.
    return Keychain::shared().replace(keychainService, keychainAccount, verifier) == Platform::errSecSuccess;
}

SecurityModel::Verdict SecurityModel::verify(const QString& passcode) const
{
    QByteArray stored;
    switch (Keychain::shared().copyMatching(keychainService, keychainAccount, &stored)) {
    case Platform::errSecSuccess:
        return PasscodeVerifier::matches(stored, passcode) ? Verdict::Match : Verdict::Mismatch;
    case Platform::errSecItemNotFound:
        return Verdict::Mismatch;
    case Platform::errSecInteractionNotAllowed:
        return Verdict::Locked;
    default:
        return Verdict::Unavailable;
    }
}

bool SecurityModel::verifyPasscode(const QString& passcode) const { return verify(passcode) == Verdict::Match; }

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

bool SecurityModel::checkPasscode(const QString& passcode) { return check(passcode) == CheckResult::Correct; }

SecurityModel::CheckResult SecurityModel::check(const QString& passcode)
{
    if (remainingLockSeconds())
        return CheckResult::LockedOut;
    switch (verify(passcode)) {
    case Verdict::Match:
        setAuthenticated(true);
        Prefs::set(Prefs::Keys::incorrect_attempt_count(), qint64(0));
        return CheckResult::Correct;
    case Verdict::Locked:
        return CheckResult::KeychainLocked;
    case Verdict::Unavailable:
        return CheckResult::KeychainUnavailable;
    case Verdict::Mismatch:
        break;
    }
    const qint64 count = Prefs::get(Prefs::Keys::incorrect_attempt_count()) + 1;
    Prefs::set(Prefs::Keys::incorrect_attempt_count(), count);
    if (count >= attemptsBeforeLockout) {
        const QDateTime until = Platform::Scheduler::current().now().addMSecs(lockoutMilliseconds);
        Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>(until));
    }
    Prefs::Keys::incorrect_attempt_count().suite().synchronize(); // on disk before the result shows
    return CheckResult::Wrong;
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

namespace {

SecurityModel::BiometricAvailability availabilityOf(bool canEvaluate, Platform::LABiometryType type,
                                                    const std::optional<LAError>& error)
{
    if (canEvaluate) {
        switch (type) {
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

} // namespace

void SecurityModel::biometricAvailability(AvailabilityAnswer answer) const
{
    // The biometric service is asked over the system bus: never on the main thread.
    Platform::Scheduler::current().background([answer = std::move(answer)] {
        const auto context = Platform::makeLAContext();
        std::optional<LAError> error;
        const bool can = context->canEvaluatePolicy(biometricsOnly, &error);
        const BiometricAvailability availability = availabilityOf(can, context->biometryType(), error);
        Platform::Scheduler::current().mainAsync([answer, availability] { answer(availability); });
    });
}

void SecurityModel::authenticateWithBiometrics(BiometricCompletion completion)
{
    if (runningCheck_) {
        runningCheck_->completions.push_back(std::move(completion));
        return;
    }
    auto check = std::make_shared<PendingCheck>();
    check->completions.push_back(std::move(completion));
    runningCheck_ = check;
    QPointer<SecurityModel> self(this);
    Platform::Scheduler::current().background([self, check] {
        auto context = Platform::makeLAContext();
        std::optional<LAError> error;
        const bool can = context->canEvaluatePolicy(biometricsOnly, &error);
        Platform::Scheduler::current().mainAsync([self, check, context, can, error] {
            check->context = context;
            if (self)
                self->evaluate(check, can, error);
            else
                for (const auto& completion : check->completions)
                    completion(false, biometricFailureMessage(LAError{Platform::LAErrorDomain, Platform::LAErrorAppCancel, {}}));
        });
    });
}

void SecurityModel::evaluate(const std::shared_ptr<PendingCheck>& check, bool canEvaluate,
                             const std::optional<LAError>& error)
{
    if (!canEvaluate) {
        const QString message = error ? error->localizedDescription : biometricsUnavailable;
        setAuthError(message);
        finishBiometricCheck(check, false, message);
        return;
    }
    setAuthenticating(true);
    QPointer<SecurityModel> self(this);
    check->context->evaluatePolicy(biometricsOnly, biometricReason, [self, check](bool success, std::optional<LAError> error) {
        Platform::Scheduler::current().mainAsync([self, check, success, error] {
            const std::optional<QString> message =
                success ? std::nullopt : std::optional(biometricFailureMessage(error));
            if (self) {
                if (message)
                    self->setAuthError(*message);
                self->finishBiometricCheck(check, success, message);
            } else {
                for (const auto& completion : check->completions)
                    completion(success, message);
            }
        });
    });
}

void SecurityModel::finishBiometricCheck(const std::shared_ptr<PendingCheck>& check, bool success,
                                         const std::optional<QString>& message)
{
    if (runningCheck_ == check)
        runningCheck_.reset();
    setAuthenticating(false);
    if (success)
        setAuthenticated(true);
    const auto completions = std::move(check->completions);
    check->completions.clear();
    for (const auto& completion : completions)
        completion(success, message);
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
