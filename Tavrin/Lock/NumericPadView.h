/*
 * Declares the keypad view model that QML sees: inputs set by the owning C++ code, fixed layout
 * constants, and biometric-key values derived from useFaceID, canUseBiometrics and the biometry
 * type. The owner calls bind() with a getter and setter for its entry and installs the actions;
 * QML calls the three Q_INVOKABLE press methods. Every input-dependent property shares
 * inputsChanged, so a change to any one input makes QML re-read all of them.
 */
#pragma once

#include "Platform/Security/LocalAuthentication.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

// The on-screen numeric keypad. It edits a passcode that its owner keeps (through a getter and a
// setter) and holds no state of its own beyond its inputs.
class NumericPadView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NumericPadViewModel)
    QML_UNCREATABLE("created by the app, not by QML")
    Q_PROPERTY(int maxLength READ maxLength NOTIFY inputsChanged)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY inputsChanged)
    Q_PROPERTY(bool useFaceID READ useFaceID NOTIFY inputsChanged)
    Q_PROPERTY(bool canUseBiometrics READ canUseBiometrics NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList digitRows READ digitRows CONSTANT)
    Q_PROPERTY(QString bottomDigit READ bottomDigit CONSTANT)
    Q_PROPERTY(QString deleteSymbol READ deleteSymbol CONSTANT)
    Q_PROPERTY(QString deleteColor READ deleteColor CONSTANT)
    Q_PROPERTY(QString deleteAccessibleName READ deleteAccessibleName CONSTANT)
    Q_PROPERTY(QString digitBackgroundColor READ digitBackgroundColor CONSTANT)
    Q_PROPERTY(double digitBackgroundOpacity READ digitBackgroundOpacity CONSTANT)
    Q_PROPERTY(int keySize READ keySize CONSTANT)
    Q_PROPERTY(int keyCornerRadius READ keyCornerRadius CONSTANT)
    Q_PROPERTY(int rowSpacing READ rowSpacing CONSTANT)
    Q_PROPERTY(int keySpacing READ keySpacing CONSTANT)
    Q_PROPERTY(bool biometricKeyVisible READ biometricKeyVisible NOTIFY inputsChanged)
    Q_PROPERTY(QString biometricSymbol READ biometricSymbol NOTIFY inputsChanged)
    Q_PROPERTY(QString biometricColor READ biometricColor NOTIFY inputsChanged)
    Q_PROPERTY(QString biometricAccessibleName READ biometricAccessibleName NOTIFY inputsChanged)
    Q_PROPERTY(bool noticeVisible READ noticeVisible NOTIFY inputsChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY inputsChanged)
    Q_PROPERTY(QString noticeColor READ noticeColor CONSTANT)
    Q_PROPERTY(int noticeSpacing READ noticeSpacing CONSTANT)

public:
    using Action = std::function<void()>;
    // Getter and setter for the owner's entry. Either may be empty: then the entry reads as empty
    // and writes are dropped.
    struct Binding {
        std::function<QString()> get;
        std::function<void(const QString&)> set;
    };

    explicit NumericPadView(QObject* parent = nullptr);

    // Replaces the binding without emitting a signal, because the keypad caches nothing about the
    // entry.
    void bind(Binding passcode) { passcode_ = std::move(passcode); }
    void setMaxLength(int maxLength);
    void setUseFaceID(bool value);
    void setCanUseBiometrics(bool value);
    // The owner shows the keypad exactly while it is enabled; a disabled keypad ignores every key.
    void setEnabled(bool value);
    // Runs once a digit brings the entry to exactly maxLength characters.
    void setOnSubmit(Action action) { onSubmit_ = std::move(action); }
    void setOnFaceIDPressed(Action action) { onFaceIDPressed_ = std::move(action); }
    void setOnOpenSettings(Action action) { onOpenSettings_ = std::move(action); }

    Q_INVOKABLE void pressDigit(int digit);
    Q_INVOKABLE void pressDelete();
    Q_INVOKABLE void pressBiometric();

    int maxLength() const { return maxLength_; }
    bool isEnabled() const { return enabled_; }
    bool useFaceID() const { return useFaceID_; }
    bool canUseBiometrics() const { return canUseBiometrics_; }
    // Three rows of three digit strings, 1 to 9; the 0 key comes from bottomDigit.
    static QVariantList digitRows();
    static QString bottomDigit() { return QStringLiteral("0"); }
    static QString deleteSymbol() { return QStringLiteral("delete.left"); }
    static QString deleteColor() { return QStringLiteral("red"); }
    static QString deleteAccessibleName() { return tr("지우기"); }
    static QString digitBackgroundColor() { return QStringLiteral("gray"); }
    static double digitBackgroundOpacity() { return 0.2; }
    static int keySize() { return 80; }
    // Half of keySize (80), so the corners of a square key meet in a full circle.
    static int keyCornerRadius() { return 40; }
    static int rowSpacing() { return 15; }
    static int keySpacing() { return 20; }
    // The kind of reader the device reports (none: no reader at all, so no key and no notice).
    void setBiometryType(Platform::LABiometryType type);
    Platform::LABiometryType biometryType() const { return biometryType_; }
    // Visible only when the owner turned Face ID on and the device reports some reader.
    // canUseBiometrics never hides the key; it only changes its colour, its name and the notice.
    bool biometricKeyVisible() const { return useFaceID_ && biometryType_ != Platform::LABiometryType::None; }
    QString biometricSymbol() const;
    QString biometricColor() const;
    QString biometricAccessibleName() const;
    // A visible key that cannot be used yet brings up the notice. For example, useFaceID true,
    // TouchID reported and canUseBiometrics false shows it.
    bool noticeVisible() const { return biometricKeyVisible() && !canUseBiometrics_; }
    // "지문 사용을 위해 설정이 필요합니다" for a fingerprint reader without an enrolled finger.
    QString noticeText() const;
    static QString noticeColor() { return QStringLiteral("orange"); }
    static int noticeSpacing() { return 5; }

signals:
    void inputsChanged();

private:
    // Without a getter the entry reads as empty, so presses still run but their digits go nowhere.
    QString currentPasscode() const { return passcode_.get ? passcode_.get() : QString(); }
    void writePasscode(const QString& value);

    Binding passcode_;
    // Six until the owner calls setMaxLength.
    int maxLength_ = 6;
    bool enabled_ = true;
    bool useFaceID_ = false;
    bool canUseBiometrics_ = false;
    // None until setBiometryType is called, so the biometric key starts hidden.
    Platform::LABiometryType biometryType_ = Platform::LABiometryType::None;
    Action onSubmit_;
    Action onFaceIDPressed_;
    Action onOpenSettings_;
};
