/*
 * Runs the lock screen's model: a six-digit keypad and dot row bound to the passcode, passcode and
 * biometric checks through SecurityModel, a timed lockout countdown, and a fade before the unlock
 * is reported. SecurityModel answers through callbacks. Each callback holds a QPointer and the
 * round_ it was started in, and relock() advances round_, so answers from before a relock are
 * dropped. The flags for passcode use, stored and missing passcode, lockout, leaving and checking
 * together decide keypadVisible and whether keys act. Setters emit stateChanged only on a real
 * change. appear() starts a visit: it reads the preferences, restores any lockout, and asks for
 * biometric availability and the passcode state.
 */
#include "Tavrin/Lock/AuthenticationView.h"

#include "Tavrin/Lock/PasscodeVerifier.h"

#include "Platform/Desktop/DesktopServices.h"
#include "Prefs/Keys.h"

#include <QEasingCurve>
#include <QUrl>

namespace {

// A cancelled biometric prompt is not shown as an error; the message is matched on a Korean word
// or on "cancel" in any case.
bool isCancellation(const QString& message)
{
    return message.contains(QStringLiteral("취소")) || message.contains(QStringLiteral("cancel"), Qt::CaseInsensitive) ||
        message.contains(QStringLiteral("cancelled"));
}

} // namespace

AuthenticationView::AuthenticationView(SecurityModel* securityModel, AuthenticatedAction onAuthenticated,
                                       QObject* parent)
    : QObject(parent), securityModel_(securityModel), onAuthenticated_(std::move(onAuthenticated)),
      keypad_(new NumericPadView(this)), dots_(new PasscodeDotsView(this))
{
    // The getter and setter route every key press through setPasscode, which keeps the dots in
    // step with the entry.
    keypad_->bind({[this] { return passcode_; }, [this](const QString& value) { setPasscode(value); }});
    keypad_->setMaxLength(6);
    keypad_->setOnSubmit([this] { submit(); });
    keypad_->setOnFaceIDPressed([this] { startBiometricCheck(); });
    keypad_->setOnOpenSettings([this] { openSettings(); });
    dots_->setMaxLength(6);
    // readPreferences only updates the keypad when a value differs from the field defaults, so
    // updateKeypad follows to set the first enabled state in any case.
    readPreferences();
    updateKeypad();
    // Each change to either preference re-reads both and refreshes the screen.
    observePreference(Prefs::Keys::use_face_id().name());
    observePreference(Prefs::Keys::use_passcode().name());
}

AuthenticationView::~AuthenticationView()
{
    // Stops the countdown so no tick reaches a destroyed object.
    if (lockTimer_)
        lockTimer_->invalidate();
    PasscodeVerifier::wipe(passcode_);
    // Both observers were added on use_face_id's suite, so they are removed from that same suite.
    for (const Platform::ObservationToken token : observations_)
        Prefs::Keys::use_face_id().suite().removeObserver(token);
}

int AuthenticationView::fadeEasingType() { return QEasingCurve::InOutQuad; }

// The lockout title comes first, then the missing-passcode title. A stored passcode asks for the
// passcode even when the use_passcode preference is off.
QString AuthenticationView::title() const
{
    if (isLocked_)
        return tr("앱이 일시적으로 잠김");
    if (passcodeMissing_)
        return noPasscodeTitle();
    return usePasscode_ || passcodeStored_ ? tr("비밀번호 입력") : tr("인증 필요");
}

QString AuthenticationView::noPasscodeMessage()
{
    // The path of the preference file is filled into the recovery instructions.
    return tr("키체인에 저장된 비밀번호가 없어 잠금을 해제할 수 없습니다. 앱을 종료한 뒤 %1 파일에서 "
                          "security_enabled를 false로 바꾸고 다시 열어 설정에서 비밀번호를 새로 설정하세요.")
        .arg(Prefs::Keys::security_enabled().suite().filePath());
}

QString AuthenticationView::lockedText() const
{
    // %n picks the plural form for the seconds left.
    return tr("%n초 후에 다시 시도하세요.", nullptr, lockedTimeRemaining_);
}

void AuthenticationView::observePreference(const QString& key)
{
    // The observer may fire on another thread. The work is moved to the main thread, and the
    // QPointer drops it if this view is gone by then.
    QPointer<AuthenticationView> self(this);
    observations_.push_back(Prefs::Keys::use_face_id().suite().addObserver(
        key, Platform::ObserveNew, [self](const Platform::KeyValueChange&) {
            Platform::Scheduler::current().mainAsync([self] {
                if (self)
                    self->readPreferences();
            });
        }));
}

void AuthenticationView::askForCurrentPasscode()
{
    // A new subtitle and biometrics switched off are set before readPreferences, so useFaceID_
    // recomputes to false. stateChanged is emitted even when readPreferences returns early,
    // because the subtitle changed.
    subtitle_ = currentPasscodeSubtitle();
    biometricsAllowed_ = false;
    readPreferences();
    emit stateChanged();
}

void AuthenticationView::readPreferences()
{
    const bool usePasscode = Prefs::get(Prefs::Keys::use_passcode());
    const bool useFaceID = biometricsAllowed_ && Prefs::get(Prefs::Keys::use_face_id());
    // The keypad gets the Face ID flag on every call, even when the early return below skips the
    // rest.
    keypad_->setUseFaceID(useFaceID);
    if (usePasscode == usePasscode_ && useFaceID == useFaceID_)
        return;
    usePasscode_ = usePasscode;
    useFaceID_ = useFaceID;
    updateKeypad();
    emit stateChanged();
}

// Keys act only while the keypad is shown, not while a check runs and not once the screen is leaving.
void AuthenticationView::updateKeypad() { keypad_->setEnabled(keypadVisible() && !leaving_ && !checking_); }

// Passes availability on to the keypad. It starts a check only once after appear():
// availabilityAsked_ is read and cleared in the answer.
void AuthenticationView::refreshBiometricAvailability()
{
    if (!securityModel_ || !biometricsAllowed_)
        return;
    QPointer<AuthenticationView> self(this);
    securityModel_->biometricAvailability([self](SecurityModel::BiometricAvailability availability) {
        if (!self)
            return;
        self->keypad_->setCanUseBiometrics(availability.available);
        self->keypad_->setBiometryType(availability.type);
        // The check that appearing starts waits for the answer: the service is never asked on
        // the main thread.
        const bool startCheck = self->availabilityAsked_;
        self->availabilityAsked_ = false;
        if (startCheck && self->useFaceID_ && !self->isLocked_ && !self->leaving_ && availability.available)
            self->startBiometricCheck();
    });
}

void AuthenticationView::appear()
{
    readPreferences();
    checkLockout();
    // Set before the request so the availability answer can start the automatic biometric check.
    availabilityAsked_ = true;
    refreshBiometricAvailability();
    if (!securityModel_)
        return;
    QPointer<AuthenticationView> self(this);
    const quint64 round = round_;
    // An answer from before a relock carries an old round and is ignored.
    securityModel_->passcodeState([self, round](SecurityModel::PasscodeState state) {
        if (self && self->round_ == round)
            self->passcodeStateAnswered(state);
    });
}

// A missing passcode shows the recovery message. A locked keychain shows its message only when no
// other message is up. Any other answer removes a leftover recovery message. The flags are
// compared with their old values, and updateKeypad and stateChanged run only if one changed.
void AuthenticationView::passcodeStateAnswered(SecurityModel::PasscodeState state)
{
    const bool stored = state == SecurityModel::PasscodeState::Stored;
    const bool missing = state == SecurityModel::PasscodeState::Missing;
    if (missing)
        setErrorMessage(noPasscodeMessage());
    else if (state == SecurityModel::PasscodeState::KeychainLocked && errorMessage_.isEmpty())
        setErrorMessage(keychainLockedMessage());
    else if (passcodeMissing_ && errorMessage_ == noPasscodeMessage())
        setErrorMessage(QString());
    if (stored == passcodeStored_ && missing == passcodeMissing_)
        return;
    passcodeStored_ = stored;
    passcodeMissing_ = missing;
    updateKeypad();
    emit stateChanged();
}

void AuthenticationView::relock()
{
    // Advanced first, so any check, state answer or pending fade-out still running is answered
    // into a dead round and ignored.
    ++round_;
    // Taken before the reset, so stateChanged is emitted once and only if one of the two flags was
    // set.
    const bool changed = leaving_ || checking_;
    leaving_ = false;
    checking_ = false;
    availabilityAsked_ = false;
    setPasscode(QString());
    // The recovery message stays while no passcode is stored, because no entry could succeed.
    setErrorMessage(passcodeMissing_ ? noPasscodeMessage() : QString());
    if (opacity_ != 1.0 || scale_ != 1.0) {
        opacity_ = 1.0;
        scale_ = 1.0;
        emit appearanceChanged();
    }
    updateKeypad();
    if (changed)
        emit stateChanged();
    // A lockout still in force is shown again with its countdown.
    checkLockout();
}

void AuthenticationView::startBiometricCheck()
{
    // Does nothing after askForCurrentPasscode, which turns biometrics off.
    if (!securityModel_ || !biometricsAllowed_)
        return;
    QPointer<AuthenticationView> self(this);
    const quint64 round = round_;
    securityModel_->authenticateWithBiometrics([self, round](bool success, std::optional<QString> message) {
        if (self && self->round_ == round)
            self->biometricCompleted(success, message);
    });
}

void AuthenticationView::biometricCompleted(bool success, const std::optional<QString>& message)
{
    if (success) {
        successExit();
        return;
    }
    // A failure without a message changes nothing on screen.
    if (!message)
        return;
    QPointer<AuthenticationView> self(this);
    // The message is copied into the task, and it is shown on the main thread only if this view
    // still exists.
    Platform::Scheduler::current().mainAsync([self, text = *message] {
        if (self && !isCancellation(text))
            self->setErrorMessage(text);
    });
}

void AuthenticationView::openSettings()
{
    const QUrl url(Platform::DesktopServices::openSettingsUrlString());
    // An empty or malformed settings URL is not opened.
    if (url.isValid())
        Platform::DesktopServices::openUrl(url);
}

void AuthenticationView::submit()
{
    // The keypad is disabled while hidden, leaving or checking, so this also blocks a second
    // submit while a check is running.
    if (!securityModel_ || !keypad_->isEnabled())
        return;
    // Disabling the keypad before the async call keeps keys from changing the entry while it is
    // being checked.
    setChecking(true);
    QPointer<AuthenticationView> self(this);
    const quint64 round = round_;
    securityModel_->checkAsync(passcode_, [self, round](SecurityModel::CheckResult result) {
        if (self && self->round_ == round)
            self->checkAnswered(result);
    });
}

void AuthenticationView::checkAnswered(SecurityModel::CheckResult result)
{
    // The keypad is enabled again before the result is handled.
    setChecking(false);
    switch (result) {
    case SecurityModel::CheckResult::Correct:
        setErrorMessage(QString());
        successExit();
        return;
    case SecurityModel::CheckResult::Wrong:
        setErrorMessage(wrongPasscodeMessage());
        break;
    case SecurityModel::CheckResult::LockedOut:
        break; // nothing was checked: the lockout shows again
    case SecurityModel::CheckResult::KeychainLocked:
        setErrorMessage(keychainLockedMessage());
        break;
    case SecurityModel::CheckResult::KeychainUnavailable:
        setErrorMessage(keychainUnavailableMessage());
        break;
    case SecurityModel::CheckResult::NoPasscode:
        // Takes the same path as a Missing passcode-state answer: recovery message and hidden
        // keypad.
        passcodeStateAnswered(SecurityModel::PasscodeState::Missing);
        break;
    }
    // Every outcome except Correct clears the entry. A lockout that began with this wrong entry is
    // then shown by checkLockout.
    setPasscode(QString());
    checkLockout();
}

void AuthenticationView::setChecking(bool checking)
{
    if (checking_ == checking)
        return;
    checking_ = checking;
    updateKeypad();
    emit stateChanged();
}

void AuthenticationView::successExit()
{
    // Also keeps a second success from starting another fade and a second report.
    if (leaving_)
        return; // a second success (biometrics and passcode together) reports nothing more
    leaving_ = true;
    updateKeypad();
    // Opacity 0 and scale 0.95 are the targets of the fade; fadeSeconds (0.8) matches the 800 ms
    // QML animation.
    opacity_ = 0.0;
    scale_ = 0.95;
    emit appearanceChanged();
    QPointer<AuthenticationView> self(this);
    const quint64 round = round_;
    Platform::Scheduler::current().mainAsyncAfter(fadeSeconds, [self, round] {
        // A re-lock during the fade cancels the unlock.
        if (!self || self->round_ != round)
            return;
        // The owner's callback runs before the signal, and both get true.
        if (self->onAuthenticated_)
            self->onAuthenticated_(true);
        emit self->authenticated(true);
    });
}

void AuthenticationView::checkLockout()
{
    // With no model, or no lockout, remaining is nullopt: the screen unlocks and keeps its last
    // count. For example, 30 locks the screen at 30 and starts the countdown.
    const std::optional<int> remaining = securityModel_ ? securityModel_->remainingLockSeconds() : std::nullopt;
    setLocked(remaining.has_value(), remaining.value_or(lockedTimeRemaining_));
    if (remaining)
        startCountdown();
}

void AuthenticationView::startCountdown()
{
    // Only one countdown ticks at a time; a restart replaces the old timer.
    if (lockTimer_)
        lockTimer_->invalidate();
    QPointer<AuthenticationView> self(this);
    lockTimer_ = Platform::Scheduler::current().scheduleRepeating(1.0, [self] {
        if (self)
            self->tick();
    });
}

void AuthenticationView::tick()
{
    // The count reaches 0 first and unlocks on the following tick: from 3 it shows 2, 1 and 0, and
    // the fourth tick unlocks.
    if (lockedTimeRemaining_ < 1) {
        setLocked(false, lockedTimeRemaining_);
        if (lockTimer_)
            lockTimer_->invalidate();
        // The timer is released after this tick has returned, not from inside it.
        Platform::Scheduler::current().mainAsync([finished = std::move(lockTimer_)] {});
        return;
    }
    // Each tick takes one second off and keeps the locked flag unchanged.
    setLocked(isLocked_, lockedTimeRemaining_ - 1);
}

void AuthenticationView::setLocked(bool locked, int remaining)
{
    if (isLocked_ == locked && lockedTimeRemaining_ == remaining)
        return;
    isLocked_ = locked;
    lockedTimeRemaining_ = remaining;
    // keypadVisible depends on isLocked_, so the keypad's enabled state is recomputed.
    updateKeypad();
    emit stateChanged();
}

void AuthenticationView::setPasscode(const QString& value)
{
    // The old entry's buffer is wiped before the empty value replaces it.
    if (value.isEmpty())
        PasscodeVerifier::wipe(passcode_);
    passcode_ = value;
    dots_->setPasscode(value);
}

void AuthenticationView::setErrorMessage(const QString& message)
{
    // errorMessageChanged is emitted only on a real change, so repeated equal messages cause no
    // signal.
    if (errorMessage_ == message)
        return;
    errorMessage_ = message;
    emit errorMessageChanged();
}
