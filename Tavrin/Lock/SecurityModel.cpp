/*
 * Keeps the passcode as a keychain verifier and checks passcode entries and biometrics for the
 * lock. Entry checks run either on the calling thread or on a background thread, with their
 * results posted back to the main thread. Each check passes through outcome(), which resets the
 * wrong-entry count on a match, or counts a mismatch and stores a lockout end once
 * attemptsBeforeLockout is reached. While that end lies ahead, remainingLockSeconds() gates every
 * check. Overlapping biometric requests share one running check, and finishBiometricCheck answers
 * all of its callers together.
 */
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
// Both the availability query and the evaluation use this single policy, so they agree on what
// counts as usable.
QString biometricReason() { return SecurityModel::tr("앱 잠금을 해제하려면 인증이 필요합니다."); }
QString biometricsUnavailable() { return SecurityModel::tr("생체인증을 사용할 수 없습니다."); }

} // namespace

SecurityModel::SecurityModel(QObject* parent) : QObject(parent) {}

SecurityModel::~SecurityModel()
{
    // A biometric prompt still showing is cancelled when the model goes away. Its waiting callers
    // are still answered by the main-thread lambdas, which call the completions directly once the
    // model is gone.
    if (runningCheck_ && runningCheck_->context)
        runningCheck_->context->cancel();
}

bool SecurityModel::savePasscode(const QString& passcode)
{
    // Hashing runs on the calling thread here; savePasscodeAsync does the same work on a
    // background thread.
    const QByteArray verifier = PasscodeVerifier::make(passcode);
    if (verifier.isEmpty())
        return false;
    // One replacing write: when it fails, the previous passcode still unlocks.
    return Keychain::shared().replace(keychainService, keychainAccount, verifier) == Platform::errSecSuccess;
}

SecurityModel::Verdict SecurityModel::verifyStored(const QString& passcode, bool unlockIfLocked)
{
    Keychain& keychain = Keychain::shared();
    QByteArray stored;
    int status = keychain.copyMatching(keychainService, keychainAccount, &stored);
    // Only with unlockIfLocked: a locked keychain is unlocked once and read again. If the unlock
    // fails, the status stays InteractionNotAllowed and the result is Locked.
    if (status == Platform::errSecInteractionNotAllowed && unlockIfLocked &&
        keychain.unlock(keychainService, keychainAccount) == Platform::errSecSuccess)
        status = keychain.copyMatching(keychainService, keychainAccount, &stored);
    switch (status) {
    case Platform::errSecSuccess:
        // A stored item that is not a valid verifier also yields Mismatch, so it counts as a wrong
        // entry.
        return PasscodeVerifier::matches(stored, passcode) ? Verdict::Match : Verdict::Mismatch;
    case Platform::errSecItemNotFound:
        return Verdict::Missing;
    case Platform::errSecInteractionNotAllowed:
        return Verdict::Locked;
    default:
        return Verdict::Unavailable;
    }
}

bool SecurityModel::verifyPasscode(const QString& passcode) const
{
    // Unlike check(), this leaves the wrong-entry count and the lockout untouched.
    return verifyStored(passcode, false) == Verdict::Match;
}

bool SecurityModel::hasPasscode() const
{
    QByteArray ignored;
    // Any status other than success, including a locked keychain, reads as having no passcode.
    return Keychain::shared().copyMatching(keychainService, keychainAccount, &ignored) == Platform::errSecSuccess;
}

bool SecurityModel::deletePasscode()
{
    const int status = Keychain::shared().remove(keychainService, keychainAccount);
    // An item that is already absent counts as deleted.
    return status == Platform::errSecSuccess || status == Platform::errSecItemNotFound;
}

bool SecurityModel::checkPasscode(const QString& passcode) { return check(passcode) == CheckResult::Correct; }

SecurityModel::CheckResult SecurityModel::check(const QString& passcode)
{
    // During a lockout the keychain is not read and the entry is not counted.
    if (remainingLockSeconds())
        return CheckResult::LockedOut;
    return record(verifyStored(passcode, false));
}

void SecurityModel::checkAsync(const QString& passcode, CheckAnswer answer)
{
    if (remainingLockSeconds()) {
        // The lockout answer is posted to the main thread too, so answer always runs later, just
        // as on the background path.
        Platform::Scheduler::current().mainAsync([answer = std::move(answer)] { answer(CheckResult::LockedOut); });
        return;
    }
    QPointer<SecurityModel> self(this);
    // The entry is copied into the task and wiped there after hashing; the caller's string is not
    // overwritten.
    Platform::Scheduler::current().background([self, entry = QString(passcode), answer = std::move(answer)]() mutable {
        const Verdict verdict = verifyStored(entry, true);
        PasscodeVerifier::wipe(entry);
        Platform::Scheduler::current().mainAsync([self, verdict, answer = std::move(answer)] {
            // outcome runs on the main thread even when the model is gone, so the attempt is still
            // counted and a lockout still stored.
            const CheckResult result = outcome(verdict);
            if (result == CheckResult::Correct && self)
                self->setAuthenticated(true);
            answer(result);
        });
    });
}

SecurityModel::CheckResult SecurityModel::record(Verdict verdict)
{
    const CheckResult result = outcome(verdict);
    if (result == CheckResult::Correct)
        setAuthenticated(true);
    return result;
}

SecurityModel::CheckResult SecurityModel::outcome(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Match:
        // A match resets the count, so after three wrong entries the next wrong one counts as 1
        // again.
        Prefs::set(Prefs::Keys::incorrect_attempt_count(), qint64(0));
        return CheckResult::Correct;
    case Verdict::Missing:
        return CheckResult::NoPasscode;
    case Verdict::Locked:
        return CheckResult::KeychainLocked;
    case Verdict::Unavailable:
        return CheckResult::KeychainUnavailable;
    case Verdict::Mismatch:
        break;
    }
    // Only Mismatch reaches this point, so keychain failures never count as wrong entries.
    return recordWrongEntry();
}

SecurityModel::CheckResult SecurityModel::recordWrongEntry()
{
    const qint64 count = Prefs::get(Prefs::Keys::incorrect_attempt_count()) + 1;
    Prefs::set(Prefs::Keys::incorrect_attempt_count(), count);
    // The count is reset only by a match or a successful biometric check. Once the threshold is
    // reached, every wrong entry after a lockout ends starts a new one from now.
    if (count >= attemptsBeforeLockout) {
        const QDateTime until = Platform::Scheduler::current().now().addMSecs(lockoutMilliseconds);
        Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>(until));
    }
    Prefs::Keys::incorrect_attempt_count().suite().synchronize(); // on disk before the result shows
    return CheckResult::Wrong;
}

void SecurityModel::passcodeState(PasscodeStateAnswer answer) const
{
    Platform::Scheduler::current().background([answer = std::move(answer)] {
        QByteArray ignored;
        // Starts as KeychainUnavailable, so any status not listed below maps to it.
        PasscodeState state = PasscodeState::KeychainUnavailable;
        switch (Keychain::shared().copyMatching(keychainService, keychainAccount, &ignored)) {
        case Platform::errSecSuccess:
            state = PasscodeState::Stored;
            break;
        case Platform::errSecItemNotFound:
            state = PasscodeState::Missing;
            break;
        case Platform::errSecInteractionNotAllowed:
            state = PasscodeState::KeychainLocked;
            break;
        default:
            break;
        }
        // answer runs on the main thread.
        Platform::Scheduler::current().mainAsync([answer, state] { answer(state); });
    });
}

void SecurityModel::savePasscodeAsync(const QString& passcode, SaveAnswer answer)
{
    Platform::Scheduler::current().background([entry = QString(passcode), answer = std::move(answer)]() mutable {
        const QByteArray verifier = PasscodeVerifier::make(entry);
        PasscodeVerifier::wipe(entry);
        // An empty verifier, meaning hashing failed, skips the keychain write and answers false.
        const bool saved = !verifier.isEmpty() && Keychain::shared().replace(keychainService, keychainAccount, verifier) ==
                                                      Platform::errSecSuccess;
        Platform::Scheduler::current().mainAsync([answer, saved] { answer(saved); });
    });
}

std::optional<int> SecurityModel::remainingLockSeconds() const
{
    const std::optional<QDateTime> until = Prefs::get(Prefs::Keys::locked_until());
    if (!until)
        return std::nullopt;
    const QDateTime now = Platform::Scheduler::current().now();
    // Zero or negative once the end has passed. An expired end is not removed from the
    // preferences; it simply reads as no lockout.
    qint64 left = now.msecsTo(*until);
    if (left <= 0)
        return std::nullopt;
    if (left > lockoutMilliseconds) {
        // No lockout lasts longer: an end further ahead (the clock was set back, or the file was
        // edited) is read as a lockout starting now, and stored so, so that it ends.
        left = lockoutMilliseconds;
        Prefs::set(Prefs::Keys::locked_until(), std::optional<QDateTime>(now.addMSecs(left)));
    }
    // Whole seconds cut toward zero. A reading in the very millisecond of the write still comes
    // after it, so a fresh 30 s lockout reads 29, as 29.8 s would.
    return static_cast<int>(std::min<qint64>((left - 1) / 1000, INT_MAX));
}

namespace {

SecurityModel::BiometricAvailability availabilityOf(bool canEvaluate, Platform::LABiometryType type,
                                                    const std::optional<LAError>& error)
{
    // When evaluation is possible, only TouchID and FaceID count as available; any other type
    // gives "생체인증 불가" and carries the type along.
    if (canEvaluate) {
        switch (type) {
        // The desktop's readers are fingerprint readers; no other kind is named.
        case Platform::LABiometryType::TouchID:
        case Platform::LABiometryType::FaceID:
            return {true, SecurityModel::tr("지문"), type};
        default:
            return {false, SecurityModel::tr("생체인증 불가"), type};
        }
    }
    // Without evaluation, the error's own description is used, or the generic unavailable text
    // when no error was given.
    return {false, error ? error->localizedDescription : biometricsUnavailable(), type};
}

} // namespace

void SecurityModel::biometricAvailability(AvailabilityAnswer answer) const
{
    // The biometric service is asked over the system bus: never on the main thread.
    Platform::Scheduler::current().background([answer = std::move(answer)] {
        // A fresh context for each query, so nothing is kept between availability checks.
        const auto context = Platform::makeLAContext();
        std::optional<LAError> error;
        const bool can = context->canEvaluatePolicy(biometricsOnly, &error);
        const BiometricAvailability availability = availabilityOf(can, context->biometryType(), error);
        Platform::Scheduler::current().mainAsync([answer, availability] { answer(availability); });
    });
}

void SecurityModel::authenticateWithBiometrics(BiometricCompletion completion)
{
    // While a check is running, this caller waits for that same result instead of opening a second
    // prompt.
    if (runningCheck_) {
        runningCheck_->completions.push_back(std::move(completion));
        return;
    }
    auto check = std::make_shared<PendingCheck>();
    check->completions.push_back(std::move(completion));
    // Set before the background hop, so calls that arrive in the meantime join this check.
    runningCheck_ = check;
    QPointer<SecurityModel> self(this);
    Platform::Scheduler::current().background([self, check] {
        auto context = Platform::makeLAContext();
        std::optional<LAError> error;
        const bool can = context->canEvaluatePolicy(biometricsOnly, &error);
        Platform::Scheduler::current().mainAsync([self, check, context, can, error] {
            // The context is attached on the main thread before evaluation, so from here on the
            // destructor can cancel it.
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
    // When evaluation is impossible, the message is set on the model and passed to every waiting
    // caller.
    if (!canEvaluate) {
        const QString message = error ? error->localizedDescription : biometricsUnavailable();
        setAuthError(message);
        finishBiometricCheck(check, false, message);
        return;
    }
    setAuthenticating(true);
    QPointer<SecurityModel> self(this);
    check->context->evaluatePolicy(biometricsOnly, biometricReason(), [self, check](bool success, std::optional<LAError> error) {
        // The policy's reply is moved to the main thread before any state or completion is
        // touched.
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
    // Compared first so that only the check being finished is dropped as the running one.
    if (runningCheck_ == check)
        runningCheck_.reset();
    setAuthenticating(false);
    if (success) {
        // The owner proved who they are: wrong entries made before start counting from zero.
        Prefs::set(Prefs::Keys::incorrect_attempt_count(), qint64(0));
        setAuthenticated(true);
    }
    // The completions are moved out and the list cleared, so this check holds no callbacks once it
    // has answered.
    const auto completions = std::move(check->completions);
    check->completions.clear();
    for (const auto& completion : completions)
        completion(success, message);
}

QString SecurityModel::biometricFailureMessage(const std::optional<LAError>& error)
{
    if (!error)
        return tr("인증에 실패했습니다.");
    // Errors that are not authentication errors, or whose code lies outside the range from
    // LAErrorAppCancel to LAErrorUserCancel, keep their own localized description.
    if (!error->isAuthenticationError() || error->code < Platform::LAErrorAppCancel ||
        error->code > Platform::LAErrorUserCancel)
        return error->localizedDescription;
    switch (error->code) {
    case Platform::LAErrorAppCancel:
    case Platform::LAErrorSystemCancel:
    case Platform::LAErrorUserCancel:
        return tr("인증이 취소됨");
    case Platform::LAErrorBiometryLockout:
        return tr("너무 많은 시도로 생체인증이 잠겼습니다");
    case Platform::LAErrorBiometryNotEnrolled:
        return tr("기기에 생체인증이 등록되지 않았습니다");
    case Platform::LAErrorBiometryNotAvailable:
        return tr("생체인증을 사용할 수 없습니다");
    case Platform::LAErrorUserFallback:
        return tr("비밀번호 인증을 선택하세요");
    default: // LAErrorPasscodeNotSet
        return error->localizedDescription;
    }
}

void SecurityModel::setAuthenticated(bool value)
{
    // Like the other two setters below, this emits only when the value actually changes.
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
