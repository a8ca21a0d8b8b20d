#include "Tavrin/Lock/AuthenticationView.h"

#include "Platform/Desktop/DesktopServices.h"
#include "Prefs/Keys.h"

#include <QEasingCurve>
#include <QUrl>

namespace {

bool isCancellation(const QString& message)
{
    return message.contains(QStringLiteral("취소")) || message.contains(QStringLiteral("cancel")) ||
        message.contains(QStringLiteral("cancelled"));
}

} // namespace

AuthenticationView::AuthenticationView(SecurityModel* securityModel, AuthenticatedAction onAuthenticated,
                                       QObject* parent)
    : QObject(parent), securityModel_(securityModel), onAuthenticated_(std::move(onAuthenticated)),
      keypad_(new NumericPadView(this)), dots_(new PasscodeDotsView(this))
{
    keypad_->bind({[this] { return passcode_; }, [this](const QString& value) { setPasscode(value); }});
    keypad_->setMaxLength(6);
    keypad_->setOnSubmit([this] { submit(); });
    keypad_->setOnFaceIDPressed([this] { startBiometricCheck(); });
    keypad_->setOnOpenSettings([this] { openSettings(); });
    dots_->setMaxLength(6);
    readPreferences();
    observePreference(Prefs::Keys::use_face_id().name());
    observePreference(Prefs::Keys::use_passcode().name());
}

AuthenticationView::~AuthenticationView()
{
    if (lockTimer_)
        lockTimer_->invalidate();
    for (const Platform::ObservationToken token : observations_)
        Prefs::Keys::use_face_id().suite().removeObserver(token);
}

int AuthenticationView::fadeEasingType() { return QEasingCurve::InOutQuad; }

QString AuthenticationView::title() const
{
    if (isLocked_)
        return QStringLiteral("앱이 일시적으로 잠김");
    return usePasscode_ ? QStringLiteral("비밀번호 입력") : QStringLiteral("인증 필요");
}

QString AuthenticationView::lockedText() const
{
    return QString::number(lockedTimeRemaining_) + QStringLiteral("초 후에 다시 시도하세요.");
}

void AuthenticationView::observePreference(const QString& key)
{
    QPointer<AuthenticationView> self(this);
    observations_.push_back(Prefs::Keys::use_face_id().suite().addObserver(
        key, Platform::ObserveNew, [self](const Platform::KeyValueChange&) {
            Platform::Scheduler::current().mainAsync([self] {
                if (self)
                    self->readPreferences();
            });
        }));
}

void AuthenticationView::readPreferences()
{
    const bool usePasscode = Prefs::get(Prefs::Keys::use_passcode());
    const bool useFaceID = Prefs::get(Prefs::Keys::use_face_id());
    keypad_->setUseFaceID(useFaceID);
    if (usePasscode == usePasscode_ && useFaceID == useFaceID_)
        return;
    usePasscode_ = usePasscode;
    useFaceID_ = useFaceID;
    emit stateChanged();
}

void AuthenticationView::refreshBiometricAvailability()
{
    if (securityModel_)
        keypad_->setCanUseBiometrics(securityModel_->biometricAvailability().available);
}

void AuthenticationView::appear()
{
    readPreferences();
    refreshBiometricAvailability();
    checkLockout();
    if (useFaceID_ && !isLocked_ && keypad_->canUseBiometrics())
        startBiometricCheck();
}

void AuthenticationView::startBiometricCheck()
{
    if (!securityModel_)
        return;
    QPointer<AuthenticationView> self(this);
    securityModel_->authenticateWithBiometrics([self](bool success, std::optional<QString> message) {
        if (self)
            self->biometricCompleted(success, message);
    });
}

void AuthenticationView::biometricCompleted(bool success, const std::optional<QString>& message)
{
    if (success) {
        successExit();
        return;
    }
    if (!message)
        return;
    QPointer<AuthenticationView> self(this);
    Platform::Scheduler::current().mainAsync([self, text = *message] {
        if (self && !isCancellation(text))
            self->setErrorMessage(text);
    });
}

void AuthenticationView::openSettings()
{
    const QUrl url(Platform::DesktopServices::openSettingsUrlString());
    if (url.isValid())
        Platform::DesktopServices::openUrl(url);
}

void AuthenticationView::submit()
{
    if (!securityModel_)
        return;
    if (!securityModel_->checkPasscode(passcode_)) {
        setErrorMessage(QStringLiteral("잘못된 비밀번호입니다"));
        setPasscode(QString());
        checkLockout();
        return;
    }
    setErrorMessage(QString());
    successExit();
}

void AuthenticationView::successExit()
{
    if (leaving_)
        return; // a second success (biometrics and passcode together) reports nothing more
    leaving_ = true;
    opacity_ = 0.0;
    scale_ = 0.95;
    emit appearanceChanged();
    QPointer<AuthenticationView> self(this);
    Platform::Scheduler::current().mainAsyncAfter(fadeSeconds, [self] {
        if (!self)
            return;
        if (self->onAuthenticated_)
            self->onAuthenticated_(true);
        emit self->authenticated(true);
    });
}

void AuthenticationView::checkLockout()
{
    const std::optional<int> remaining = securityModel_ ? securityModel_->remainingLockSeconds() : std::nullopt;
    setLocked(remaining.has_value(), remaining.value_or(lockedTimeRemaining_));
    if (remaining)
        startCountdown();
}

void AuthenticationView::startCountdown()
{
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
    if (lockedTimeRemaining_ < 1) {
        setLocked(false, lockedTimeRemaining_);
        if (lockTimer_)
            lockTimer_->invalidate();
        // The timer is released after this tick has returned, not from inside it.
        Platform::Scheduler::current().mainAsync([finished = std::move(lockTimer_)] {});
        return;
    }
    setLocked(isLocked_, lockedTimeRemaining_ - 1);
}

void AuthenticationView::setLocked(bool locked, int remaining)
{
    if (isLocked_ == locked && lockedTimeRemaining_ == remaining)
        return;
    isLocked_ = locked;
    lockedTimeRemaining_ = remaining;
    emit stateChanged();
}

void AuthenticationView::setPasscode(const QString& value)
{
    passcode_ = value;
    dots_->setPasscode(value);
}

void AuthenticationView::setErrorMessage(const QString& message)
{
    if (errorMessage_ == message)
        return;
    errorMessage_ = message;
    emit errorMessageChanged();
}
