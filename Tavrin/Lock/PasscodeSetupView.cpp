/*
 * Drives the two-stage choice of a passcode. The keypad edits whichever entry the current stage
 * points to and the dots follow that entry. A full entry moves stage 0 to the confirmation stage,
 * and a full confirmation leads to an asynchronous save. Every state change goes through
 * changeState, which emits stateChanged. After a successful save the entries are wiped, the
 * passcode preferences are turned on, the success screen shows, and a delayed task posts the
 * completion notification and closes the view.
 */
#include "Tavrin/Lock/PasscodeSetupView.h"

#include "Tavrin/Kit/NotificationCenter.h"
#include "Tavrin/Lock/PasscodeVerifier.h"

#include "Platform/Time/Scheduler.h"
#include "Prefs/Keys.h"

#include <QPointer>

PasscodeSetupView::PasscodeSetupView(QObject* parent)
    : QObject(parent), securityModel_(new SecurityModel(this)), keypad_(new NumericPadView(this)),
      dots_(new PasscodeDotsView(this))
{
    // The keypad edits through currentEntry, so one binding serves both stages without rebinding.
    keypad_->bind({[this] { return currentEntry(); }, [this](const QString& value) { setCurrentEntry(value); }});
    keypad_->setMaxLength(passcodeLength);
    // A sixth digit submits through the same paths as the trailing button: stage 0 moves to
    // confirmation, stage 1 compares and saves.
    keypad_->setOnSubmit([this] { stage_ == 0 ? continueToConfirmation() : confirm(); });
    dots_->setMaxLength(passcodeLength);
}

QString PasscodeSetupView::stageTitle() const
{
    return stage_ == 0 ? tr("비밀번호 입력") : tr("비밀번호 확인");
}

QString PasscodeSetupView::stageSubtitle() const
{
    return stage_ == 0 ? tr("6자리 비밀번호를 입력해주세요") : tr("비밀번호를 한번 더 입력해주세요");
}

QString PasscodeSetupView::trailingButtonTitle() const
{
    if (showSuccess_)
        return tr("완료");
    return stage_ == 0 ? tr("다음") : tr("확인");
}

bool PasscodeSetupView::trailingButtonEnabled() const
{
    if (showSuccess_)
        return true;
    if (saving_)
        return false;
    // Enabled only for a full entry of the current stage; five digits of six leave the button
    // disabled.
    const QString& entry = stage_ == 0 ? passcode_ : confirmPasscode_;
    return entry.size() == passcodeLength;
}

void PasscodeSetupView::pressTrailingButton()
{
    if (closed_)
        return;
    // On the success screen, "완료" closes at once without waiting for the delayed completion.
    if (showSuccess_)
        close();
    else if (!trailingButtonEnabled())
        return;
    else if (stage_ == 0)
        continueToConfirmation();
    else
        confirm();
}

void PasscodeSetupView::pressLeadingButton()
{
    if (!closed_ && leadingButtonVisible())
        back();
}

void PasscodeSetupView::continueToConfirmation()
{
    if (passcode_.size() != passcodeLength) {
        setErrorMessage(tr("비밀번호는 6자리여야 합니다."));
        return;
    }
    changeState([this] { stage_ = 1; });
    // The dots switch to the confirmation entry, which back() and a mismatch both leave empty.
    dots_->setPasscode(confirmPasscode_);
}

void PasscodeSetupView::confirm()
{
    // A second submit while the save is still running is ignored.
    if (saving_)
        return;
    if (passcode_ != confirmPasscode_) {
        setErrorMessage(tr("비밀번호가 일치하지 않습니다."));
        // Stage is 1 here, so only the confirmation is cleared. The first entry is kept and the
        // user retypes just the second.
        setCurrentEntry(QString());
        return;
    }
    // Hashing and the keychain run on the worker; no key acts until they answer.
    changeState([this] { saving_ = true; });
    keypad_->setEnabled(false);
    // The answer comes back later on the main thread. The guarded pointer drops it if this view
    // was destroyed in the meantime.
    QPointer<PasscodeSetupView> self(this);
    securityModel_->savePasscodeAsync(passcode_, [self](bool saved) {
        if (self)
            self->saveAnswered(saved);
    });
}

void PasscodeSetupView::saveAnswered(bool saved)
{
    // saving_ is cleared first so that trailingButtonEnabled reflects the answer in every branch
    // below.
    changeState([this] { saving_ = false; });
    if (closed_)
        return; // closed meanwhile: a stored passcode is picked up by the sheet's dismissal
    if (!saved) {
        // On failure the keypad comes back and both entries are kept, so the same full
        // confirmation can be submitted again.
        keypad_->setEnabled(true);
        setErrorMessage(tr("비밀번호 저장에 실패했습니다."));
        return;
    }
    // The entries are not needed past this point, and no key acts on the confirmation screen.
    wipeEntries();
    // The same guard serves the delayed task and the check after the preference writes. If this
    // view is destroyed during those writes, the check stops before any member is touched.
    QPointer<PasscodeSetupView> self(this);
    // After completionDelaySeconds (1.5 s) the notification is posted whether or not the view
    // still exists. close() does nothing if the view has already closed.
    Platform::Scheduler::current().mainAsyncAfter(completionDelaySeconds, [self] {
        // Posted even when the screen was closed early with "완료" or went away.
        NotificationCenter::defaultCenter().post(completedNotification);
        if (self)
            self->close();
    });
    // The passcode is stored: the keypad's key, then the lock.
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::security_enabled(), true);
    if (!self)
        return;
    // Success also clears any earlier message, such as a mismatch error.
    changeState([this] {
        showSuccess_ = true;
        errorMessage_.clear();
    });
}

void PasscodeSetupView::back()
{
    changeState([this] {
        stage_ = 0;
        confirmPasscode_.clear();
        errorMessage_.clear();
    });
    // The dots return to the first entry that was kept, for example six filled dots if it was
    // complete.
    dots_->setPasscode(passcode_);
}

void PasscodeSetupView::close()
{
    if (closed_)
        return;
    // end() runs before the signal, so a presenter handling closeRequested already finds the
    // entries wiped and closed_ set. The closed_ check above limits the signal to one emission.
    end();
    emit closeRequested();
}

void PasscodeSetupView::end()
{
    closed_ = true;
    keypad_->setEnabled(false);
    wipeEntries();
}

void PasscodeSetupView::wipeEntries()
{
    // Overwrites both entries in place before they are emptied, and resets the dots to zero.
    PasscodeVerifier::wipe(passcode_);
    PasscodeVerifier::wipe(confirmPasscode_);
    dots_->setPasscode(QString());
}

void PasscodeSetupView::setCurrentEntry(const QString& value)
{
    // After success or after closing, keypad writes are ignored, so neither entry can be filled
    // again.
    if (showSuccess_ || closed_)
        return;
    // currentEntry() returns a reference, so the value lands in passcode_ or confirmPasscode_
    // depending on the stage.
    changeState([this, &value] { currentEntry() = value; });
    dots_->setPasscode(value);
}

void PasscodeSetupView::setErrorMessage(const QString& message)
{
    changeState([this, &message] { errorMessage_ = message; });
}

void PasscodeSetupView::changeState(const std::function<void()>& change)
{
    change();
    emit stateChanged();
}
