/*
 * Implements the keypad's setters, the biometric key's derived strings and the three key presses.
 * Each setter returns early when the value is unchanged and otherwise emits inputsChanged, the one
 * signal behind every input-dependent property. Digit and delete presses read the owner's entry
 * through the bound getter, write the edited text back through the bound setter and give a light
 * haptic. pressBiometric runs one of two owner actions.
 */
#include "Tavrin/Lock/NumericPadView.h"

#include "Tavrin/Kit/Haptics.h"

NumericPadView::NumericPadView(QObject* parent) : QObject(parent) {}

void NumericPadView::setMaxLength(int maxLength)
{
    if (maxLength_ == maxLength)
        return;
    maxLength_ = maxLength;
    emit inputsChanged();
}

void NumericPadView::setUseFaceID(bool value)
{
    if (useFaceID_ == value)
        return;
    useFaceID_ = value;
    emit inputsChanged();
}

void NumericPadView::setEnabled(bool value)
{
    if (enabled_ == value)
        return;
    enabled_ = value;
    emit inputsChanged();
}

void NumericPadView::setCanUseBiometrics(bool value)
{
    if (canUseBiometrics_ == value)
        return;
    canUseBiometrics_ = value;
    emit inputsChanged();
}

QVariantList NumericPadView::digitRows()
{
    return {QStringList{"1", "2", "3"}, QStringList{"4", "5", "6"}, QStringList{"7", "8", "9"}};
}

void NumericPadView::setBiometryType(Platform::LABiometryType type)
{
    if (type == biometryType_)
        return;
    biometryType_ = type;
    emit inputsChanged();
}

QString NumericPadView::biometricSymbol() const
{
    if (!biometricKeyVisible())
        return {};
    return QStringLiteral("touchid");
}

QString NumericPadView::noticeText() const
{
    return tr("지문 사용을 위해 설정이 필요합니다");
}

QString NumericPadView::biometricColor() const
{
    if (!biometricKeyVisible())
        return {};
    return canUseBiometrics_ ? QStringLiteral("blue") : QStringLiteral("orange");
}

QString NumericPadView::biometricAccessibleName() const
{
    if (!biometricKeyVisible())
        return {};
    return canUseBiometrics_ ? tr("지문으로 잠금 해제") : tr("지문 설정 열기");
}

void NumericPadView::writePasscode(const QString& value)
{
    if (passcode_.set)
        passcode_.set(value);
}

void NumericPadView::pressDigit(int digit)
{
    // A digit is dropped when the keypad is disabled, when it is outside 0 to 9, or when the entry
    // already has maxLength_ characters. With maxLength 6 and five digits entered, the sixth digit
    // is taken and then submits.
    if (!enabled_ || digit < 0 || digit > 9 || currentPasscode().size() >= maxLength_)
        return;
    writePasscode(currentPasscode() + QString::number(digit));
    Haptics::lightImpact();
    // The entry is read again after the write, so submit fires only if the owner's setter really
    // stored the new digit; an entry that stays at five characters never submits.
    if (currentPasscode().size() == maxLength_ && onSubmit_)
        onSubmit_();
}

void NumericPadView::pressDelete()
{
    const QString passcode = currentPasscode();
    if (!enabled_ || passcode.isEmpty())
        return;
    // chopped(1) drops the last character. The empty case returned above because chopped needs at
    // least one character to remove.
    writePasscode(passcode.chopped(1));
    Haptics::lightImpact();
}

void NumericPadView::pressBiometric()
{
    if (!enabled_ || !biometricKeyVisible())
        return;
    // When biometrics are usable the key runs the Face ID action, otherwise the settings action.
    // If the chosen action was never set, the press does nothing.
    const Action& action = canUseBiometrics_ ? onFaceIDPressed_ : onOpenSettings_;
    if (action)
        action();
}
