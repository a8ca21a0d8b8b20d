/*
 * Backs the settings screen. Preference keys are exposed as Pref objects, and a change to any
 * bound key re-reads the vault through refresh(). The vault answers asynchronously, first whether
 * a passcode exists and then what biometrics are available, and those answers drive the security
 * rows. Changing or removing a passcode first passes through an AuthenticationView prompt that is
 * created per request, which then opens the set-up sheet or the removal alert. The set-up flow and
 * the mail composer are also made fresh for each showing and released with deleteLater. appear()
 * and disappear() start and stop listening for a finished set-up.
 */
#include "Tavrin/Settings/SettingsView.h"

#include "Tavrin/Config/AppConfiguration.h"
#include "Tavrin/Lock/RelockDelay.h"

#include "Platform/Desktop/DesktopServices.h"
#include "Platform/Desktop/SystemIdentity.h"
#include "Platform/Time/Scheduler.h"
#include "Platform/Desktop/UserNotificationCenter.h"
#include "Prefs/Keys.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <utility>

namespace {

// Cancel comes first and confirm second, so a button's index in this list equals its AlertButton
// value.
QVariantList alertButtons(const QString& confirmText)
{
    return {QVariantMap{{"text", SettingsView::tr("취소")}, {"role", "cancel"}},
            QVariantMap{{"text", confirmText}, {"role", "destructive"}}};
}

// Any other integer coming from QML is rejected, and the callers then do nothing.
bool isAlertButton(int button) { return button == SettingsView::CancelButton || button == SettingsView::ConfirmButton; }

void openLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        Platform::DesktopServices::openUrl(url);
}

} // namespace

// Built once, on first use. A test must assign it before a screen is made, because each screen
// reads it once in its member initialisers.
SettingsView::Links& SettingsView::links()
{
    static Links configured{AppConfiguration::shortcutUrl(), AppConfiguration::storeUrl()};
    return configured;
}

bool SettingsView::isConfiguredLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    // Reserved for documentation and tests: never a real page.
    for (const char* reserved : {"example", "invalid", "test", "localhost", "example.com", "example.net", "example.org"}) {
        const QString name = QLatin1String(reserved);
        if (host == name || host.endsWith(QLatin1Char('.') + name))
            return false;
    }
    return true;
}

SettingsView::SettingsView(QObject* parent)
    : QObject(parent),
      notiStatus_(new Prefs::Pref(Prefs::Keys::noti_status(), this)),
      securityEnabled_(new Prefs::Pref(Prefs::Keys::security_enabled(), this)),
      useFaceId_(new Prefs::Pref(Prefs::Keys::use_face_id(), this)),
      usePasscode_(new Prefs::Pref(Prefs::Keys::use_passcode(), this)),
      relockDelay_(new Prefs::Pref(RelockDelay::key(), this)),
      securityModel_(new SecurityModel(this))
{
    // A change of a bound key redraws the screen, and a redraw asks the vault again.
    for (Prefs::Pref* pref : {notiStatus_, securityEnabled_, useFaceId_, usePasscode_})
        connect(pref, &Prefs::Pref::valueChanged, this, &SettingsView::refresh);
    // A new delay only changes the chosen index, so it re-emits that index without asking the
    // vault again.
    connect(relockDelay_, &Prefs::Pref::valueChanged, this, &SettingsView::relockDelayChanged);
    // Fills the security rows right away, before the screen first appears.
    refresh();
    // The support mail names this computer; its few files are read now, off the main thread.
    Platform::SystemIdentity::warmUp();
}

// Removes the registration so the notification centre keeps no observer for a view that no longer
// exists.
SettingsView::~SettingsView() { stopObservingSetupCompletion(); }

QObject* SettingsView::make(QObject* parent) { return new SettingsView(parent); }

QString SettingsView::generalFooter() const
{
    // The footer text follows the permission: an explanation when notifications are allowed, a
    // pointer to the settings otherwise.
    if (notificationToggleEnabled())
        return tr("녹음 길이에 따라 시간이 소요될 수 있어,\n워치에서 내보낸 녹음파일을 수신 시 알림을 받습니다.");
    return tr("앱 알림 권한이 없는 상태입니다. <이곳>을 눌러 설정 창으로 이동합니다.\n"
                          "권한이 허용 시 해당 기능을 사용할 수 있습니다.");
}

QString SettingsView::securityFooter() const
{
    // hasPasscode_ is the vault's latest answer, so the footer may lag behind until refresh()
    // completes.
    if (hasPasscode_)
        return tr("앱 잠금 및 생체인증을 설정합니다.\n비밀번호는 로컬 키체인에 안전하게 저장되며, 분실 시 복구할 수 없습니다.");
    return tr("앱 잠금을 사용하려면 비밀번호를 설정해야 합니다.\n비밀번호 설정으로 녹음 목록과 파일이 안전하게 보호됩니다.");
}

QString SettingsView::biometricToggleTitle() const
{
    return tr("지문 사용");
}

QVariantList SettingsView::relockDelayOptions() { return RelockDelay::options(); }

int SettingsView::relockDelayIndex() const { return RelockDelay::chosenIndex(); }

void SettingsView::chooseRelockDelay(int index) { RelockDelay::choose(index); }

QVariantList SettingsView::disableAlertButtons() { return alertButtons(tr("해제")); }

QVariantList SettingsView::removeAlertButtons() { return alertButtons(tr("제거")); }

void SettingsView::refresh()
{
    // The keychain is read on the worker; the rows change when it answers.
    QPointer<SettingsView> self(this);
    // Any state other than Stored or Missing leaves the rows as they were.
    securityModel_->passcodeState([self](SecurityModel::PasscodeState state) {
        // A keychain that cannot answer now keeps the rows as they were.
        if (self && (state == SecurityModel::PasscodeState::Stored || state == SecurityModel::PasscodeState::Missing))
            self->passcodeFound(state == SecurityModel::PasscodeState::Stored);
    });
}

void SettingsView::passcodeFound(bool has)
{
    // Signals only on a real change. Losing the passcode also clears the biometrics, which hides
    // the biometric toggle.
    if (has != hasPasscode_) {
        hasPasscode_ = has;
        if (!has)
            biometrics_ = {};
        emit securityStateChanged();
    }
    if (!has)
        return;
    // The biometric service answers on the background worker.
    QPointer<SettingsView> self(this);
    // Biometrics are asked again on every refresh that finds a passcode. The answer is dropped if
    // the passcode has vanished meanwhile or if type, label and availability are all unchanged,
    // which avoids a redundant signal.
    securityModel_->biometricAvailability([self](SecurityModel::BiometricAvailability biometrics) {
        if (!self || !self->hasPasscode_ ||
            (biometrics.available == self->biometrics_.available && biometrics.label == self->biometrics_.label &&
             biometrics.type == self->biometrics_.type))
            return;
        self->biometrics_ = biometrics;
        emit self->securityStateChanged();
    });
}

void SettingsView::appear()
{
    QPointer<SettingsView> self(this);
    // The settings answer may come from another thread, so the status is applied through
    // mainAsync.
    Platform::UserNotificationCenter::current().getNotificationSettings([self](Platform::AuthorizationStatus status) {
        Platform::Scheduler::current().mainAsync([self, status] {
            if (self)
                self->setPermissionStatus(static_cast<int>(status));
        });
    });
    // startObservingSetupCompletion removes any earlier observer first, so repeated calls to
    // appear() register only one.
    startObservingSetupCompletion();
    refresh();
}

void SettingsView::disappear() { stopObservingSetupCompletion(); }

// Without permission the switch writes nothing, and the key keeps its old value.
void SettingsView::userToggledNotifications(bool wanted)
{
    if (notificationToggleEnabled())
        Prefs::set(Prefs::Keys::noti_status(), wanted);
}

void SettingsView::userToggledSecurity(bool wanted)
{
    // The switch's own write and the handler's write-back are one write, so that nobody bound to
    // the key sees the refused value for a moment.
    const bool has = securityModel_->hasPasscode();
    // Turning off with a passcode asks first through the alert, and the key is written back as
    // true until the alert is answered. Turning on without a passcode opens set-up, and the key
    // stays false until a passcode exists.
    if (!wanted && has) {
        setShowDisableSecurityAlert(true);
        Prefs::set(Prefs::Keys::security_enabled(), true);
    } else if (wanted && !has) {
        setShowPasscodeSetup(true);
        Prefs::set(Prefs::Keys::security_enabled(), false);
    } else {
        // Switched on over an existing passcode: the keypad's key goes first, so the lock never
        // comes back without it (a reset preference file loses "use_passcode").
        if (wanted)
            Prefs::set(Prefs::Keys::use_passcode(), true);
        Prefs::set(Prefs::Keys::security_enabled(), wanted);
    }
    refresh();
}

void SettingsView::userToggledFaceID(bool wanted) { Prefs::set(Prefs::Keys::use_face_id(), wanted); }

void SettingsView::changePasscode() { askForCurrentPasscode(AfterProof::ChangePasscode); }

void SettingsView::requestRemovePasscode() { askForCurrentPasscode(AfterProof::RemovePasscode); }

void SettingsView::askForCurrentPasscode(AfterProof next)
{
    if (currentPasscodePrompt_)
        return;
    // Checks synchronously: with no passcode the next step opens directly, without a prompt.
    if (!securityModel_->hasPasscode()) {
        currentPasscodeProven(next); // nothing to prove: there is no passcode to keep
        return;
    }
    QPointer<SettingsView> self(this);
    // The prompt is parented to this view. A failed or abandoned proof does nothing, and the
    // prompt stays open until it is dismissed.
    currentPasscodePrompt_ = new AuthenticationView(
        securityModel_,
        [self, next](bool proven) {
            if (self && proven)
                self->currentPasscodeProven(next);
        },
        this);
    currentPasscodePrompt_->askForCurrentPasscode();
    emit showCurrentPasscodePromptChanged();
}

void SettingsView::currentPasscodeProven(AfterProof next)
{
    // The prompt closes before the next sheet or alert opens, so the two never show at once.
    closeCurrentPasscodePrompt();
    if (next == AfterProof::ChangePasscode)
        setShowPasscodeSetup(true);
    else
        setShowRemovePasscodeAlert(true);
}

void SettingsView::currentPasscodePromptDismissed() { closeCurrentPasscodePrompt(); }

void SettingsView::closeCurrentPasscodePrompt()
{
    if (!currentPasscodePrompt_)
        return;
    // The member is cleared before the prompt is touched, so any call back into this method during
    // relock() returns early.
    AuthenticationView* prompt = std::exchange(currentPasscodePrompt_, nullptr);
    prompt->relock(); // its entry is wiped and a pending answer dropped
    // deleteLater rather than delete, because this can run inside the prompt's own callback.
    prompt->deleteLater();
    emit showCurrentPasscodePromptChanged();
}

void SettingsView::chooseDisableAlertButton(int button)
{
    // The guard makes the cancel calls in dismissPresentations harmless when no alert is open.
    if (!showDisableSecurityAlert_ || !isAlertButton(button))
        return;
    setShowDisableSecurityAlert(false);
    // "해제" keeps the passcode and "use_passcode": the switch can turn the lock on again.
    Prefs::set(Prefs::Keys::security_enabled(), button == CancelButton);
    refresh();
}

void SettingsView::chooseRemoveAlertButton(int button)
{
    if (!showRemovePasscodeAlert_ || !isAlertButton(button))
        return;
    setShowRemovePasscodeAlert(false);
    if (button == ConfirmButton) {
        // The lock goes off, on disk, before the passcode goes: a crash in between leaves the app
        // unlocked with a passcode kept, never locked without one.
        const bool wasOn = Prefs::get(Prefs::Keys::security_enabled());
        const bool usedPasscode = Prefs::get(Prefs::Keys::use_passcode());
        Prefs::set(Prefs::Keys::security_enabled(), false);
        Prefs::set(Prefs::Keys::use_passcode(), false);
        // Flushes both writes to disk before the passcode is touched, which is what gives the
        // crash ordering above.
        Prefs::Keys::security_enabled().suite().synchronize();
        if (!securityModel_->deletePasscode()) {
            // The restore writes use_passcode before security_enabled, so the lock is never on
            // without the keypad's key.
            Prefs::set(Prefs::Keys::use_passcode(), usedPasscode);
            Prefs::set(Prefs::Keys::security_enabled(), wasOn);
        }
    }
    refresh();
}

void SettingsView::setupSheetDismissed()
{
    // The guard makes the sheet's own closeRequested and the user's dismissal safe to both arrive.
    if (!showPasscodeSetup_)
        return;
    setShowPasscodeSetup(false);
    // The flow may have saved a passcode; if so, the lock switches on now.
    switchLockOnIfPasscodeExists();
    refresh();
}

// Each step checks its own flag, so anything not showing is left as it is.
void SettingsView::dismissPresentations()
{
    setShowingMailView(false);
    closeCurrentPasscodePrompt();
    chooseDisableAlertButton(CancelButton);
    chooseRemoveAlertButton(CancelButton);
    setupSheetDismissed();
}

void SettingsView::openShortcut()
{
    // Repeats the visibility check, so a call from QML for a hidden row does nothing.
    if (shortcutVisible_)
        openLink(links().shortcut);
}

void SettingsView::openStorePage()
{
    if (developerRowVisible_)
        openLink(links().store);
}

void SettingsView::openAppSettings()
{
    if (!generalFooterOpensSettings())
        return;
    // The desktop may give no settings URL, or one it cannot open; either way nothing happens.
    const QUrl url(Platform::DesktopServices::openSettingsUrlString(), QUrl::StrictMode);
    if (url.isValid() && Platform::DesktopServices::canOpenUrl(url))
        Platform::DesktopServices::openUrl(url);
}

void SettingsView::toggleMailView() { setShowingMailView(!isShowingMailView_); }

// Hiding keeps mailView_ alive, so the closing sheet keeps its content.
void SettingsView::setShowingMailView(bool showing)
{
    if (showing == isShowingMailView_)
        return;
    isShowingMailView_ = showing;
    if (showing) {
        // A fresh composer for each presentation; the last one stays until then, so the closing
        // sheet keeps its content.
        if (mailView_)
            mailView_->deleteLater();
        // The binding's lambdas capture this; the composer is parented to this view, so it never
        // outlives the lambdas.
        mailView_ = new MailView({[this] { return isShowingMailView_; }, [this](bool value) { setShowingMailView(value); }},
                                 this);
    }
    emit isShowingMailViewChanged();
}

void SettingsView::setPermissionStatus(int status)
{
    if (status == permissionStatus_)
        return;
    permissionStatus_ = status;
    emit permissionStatusChanged();
}

void SettingsView::setShowPasscodeSetup(bool show)
{
    if (show == showPasscodeSetup_)
        return;
    showPasscodeSetup_ = show;
    if (show) {
        // A fresh set-up flow for each presentation.
        setupView_ = new PasscodeSetupView(this);
        // A flow that closes itself goes through the same path as a dismissal by the user.
        connect(setupView_, &PasscodeSetupView::closeRequested, this, &SettingsView::setupSheetDismissed);
    } else if (setupView_) {
        // A finished flow is not kept: its entries are overwritten and the flow goes.
        PasscodeSetupView* finished = std::exchange(setupView_, nullptr);
        // Once disconnected, a closeRequested from the finished flow, including one during end(),
        // no longer reaches setupSheetDismissed.
        disconnect(finished, &PasscodeSetupView::closeRequested, this, &SettingsView::setupSheetDismissed);
        finished->end();
        finished->deleteLater();
    }
    emit showPasscodeSetupChanged();
}

void SettingsView::setShowRemovePasscodeAlert(bool show)
{
    if (show == showRemovePasscodeAlert_)
        return;
    showRemovePasscodeAlert_ = show;
    emit showRemovePasscodeAlertChanged();
}

void SettingsView::setShowDisableSecurityAlert(bool show)
{
    if (show == showDisableSecurityAlert_)
        return;
    showDisableSecurityAlert_ = show;
    emit showDisableSecurityAlertChanged();
}

void SettingsView::startObservingSetupCompletion()
{
    stopObservingSetupCompletion();
    QPointer<SettingsView> self(this);
    // The notification may arrive on another thread, so the work is posted to the main thread and
    // checks that the view still exists.
    setupCompletionObserver_ =
        NotificationCenter::defaultCenter().addObserver(PasscodeSetupView::completedNotification, [self] {
            Platform::Scheduler::current().mainAsync([self] {
                if (!self)
                    return;
                // A passcode removed since the set-up finished keeps the lock off.
                self->switchLockOnIfPasscodeExists();
                self->refresh();
            });
        });
}

void SettingsView::stopObservingSetupCompletion()
{
    if (!setupCompletionObserver_)
        return;
    // The token is released so that a later start does not try to remove it twice.
    NotificationCenter::defaultCenter().removeObserver(*setupCompletionObserver_);
    setupCompletionObserver_.reset();
}

void SettingsView::switchLockOnIfPasscodeExists()
{
    if (!securityModel_->hasPasscode())
        return;
    // use_passcode is written before security_enabled, in the same order userToggledSecurity uses.
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::security_enabled(), true);
}
