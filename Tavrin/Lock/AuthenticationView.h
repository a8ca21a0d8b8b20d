#pragma once

#include "Tavrin/Lock/NumericPadView.h"
#include "Tavrin/Lock/PasscodeDotsView.h"
#include "Tavrin/Lock/SecurityModel.h"

#include "Platform/Time/Scheduler.h"
#include "Platform/Preferences/UserDefaults.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// The lock screen: passcode entry, the automatic biometric check, the timed lockout with its
// countdown, and the fade-out before reporting a successful unlock to the owner.
class AuthenticationView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AuthenticationViewModel)
    QML_UNCREATABLE("created by the app, not by QML")
    Q_PROPERTY(NumericPadView* keypad READ keypad CONSTANT)
    Q_PROPERTY(PasscodeDotsView* dots READ dots CONSTANT)
    Q_PROPERTY(SecurityModel* securityModel READ securityModel CONSTANT)
    Q_PROPERTY(bool usePasscode READ usePasscode NOTIFY stateChanged)
    Q_PROPERTY(bool useFaceID READ useFaceID NOTIFY stateChanged)
    Q_PROPERTY(QString lockSymbol READ lockSymbol CONSTANT)
    Q_PROPERTY(QString lockSymbolColor READ lockSymbolColor CONSTANT)
    Q_PROPERTY(int lockSymbolWidth READ lockSymbolWidth CONSTANT)
    Q_PROPERTY(int lockSymbolHeight READ lockSymbolHeight CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(bool subtitleVisible READ subtitleVisible NOTIFY stateChanged)
    Q_PROPERTY(bool dotsVisible READ dotsVisible NOTIFY stateChanged)
    Q_PROPERTY(bool keypadVisible READ keypadVisible NOTIFY stateChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY stateChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY stateChanged)
    Q_PROPERTY(QString checkingText READ checkingText CONSTANT)
    Q_PROPERTY(bool passcodeMissing READ passcodeMissing NOTIFY stateChanged)
    Q_PROPERTY(int lockedTimeRemaining READ lockedTimeRemaining NOTIFY stateChanged)
    Q_PROPERTY(QString lockedText READ lockedText NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorColor READ errorColor CONSTANT)
    Q_PROPERTY(double opacity READ opacity NOTIFY appearanceChanged)
    Q_PROPERTY(double scale READ scale NOTIFY appearanceChanged)
    Q_PROPERTY(int fadeDurationMs READ fadeDurationMs CONSTANT)
    Q_PROPERTY(int fadeEasingType READ fadeEasingType CONSTANT)

public:
    using AuthenticatedAction = std::function<void(bool)>;
    static constexpr double fadeSeconds = 0.8;

    AuthenticationView(SecurityModel* securityModel, AuthenticatedAction onAuthenticated, QObject* parent = nullptr);
    ~AuthenticationView() override;

    Q_INVOKABLE void appear();
    Q_INVOKABLE void startBiometricCheck();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void refreshBiometricAvailability();
    // The lock came back (or stays) over this screen: a pending unlock is cancelled, a check that
    // is still running is no longer answered here, and the entry and its message are cleared.
    Q_INVOKABLE void relock();

    NumericPadView* keypad() const { return keypad_; }
    PasscodeDotsView* dots() const { return dots_; }
    SecurityModel* securityModel() const { return securityModel_; }
    const QString& passcode() const { return passcode_; }
    bool usePasscode() const { return usePasscode_; }
    bool useFaceID() const { return useFaceID_; }
    static QString lockSymbol() { return QStringLiteral("lock.fill"); }
    static QString lockSymbolColor() { return QStringLiteral("blue"); }
    static int lockSymbolWidth() { return 50; }
    static int lockSymbolHeight() { return 70; }
    QString title() const;
    const QString& subtitle() const { return subtitle_; }
    static QString currentPasscodeSubtitle() { return tr("현재 비밀번호를 입력해주세요"); }
    // Makes this a prompt for the current passcode before it is changed or removed: its own line,
    // and the passcode only (no biometric check).
    void askForCurrentPasscode();
    bool subtitleVisible() const { return keypadVisible(); }
    bool dotsVisible() const { return keypadVisible(); }
    // A stored passcode shows the keypad even when "use_passcode" was lost (a reset preference
    // file): the owner is never left without a way in.
    bool keypadVisible() const { return (usePasscode_ || passcodeStored_) && !passcodeMissing_ && !isLocked_; }
    bool isLocked() const { return isLocked_; }
    // A passcode check runs on the worker: the keypad takes no key until it answers.
    bool isChecking() const { return checking_; }
    static QString checkingText() { return tr("확인 중…"); }
    // The lock is on but the keychain holds no passcode: no entry could ever succeed.
    bool passcodeMissing() const { return passcodeMissing_; }
    int lockedTimeRemaining() const { return lockedTimeRemaining_; }
    QString lockedText() const;
    const QString& errorMessage() const { return errorMessage_; }
    bool hasErrorMessage() const { return !errorMessage_.isEmpty(); }
    static QString errorColor() { return QStringLiteral("red"); }
    static QString wrongPasscodeMessage() { return tr("잘못된 비밀번호입니다"); }
    static QString keychainLockedMessage()
    {
        return tr("키체인이 잠겨 있어 비밀번호를 확인할 수 없습니다. 키링의 잠금을 해제한 뒤 다시 시도하세요.");
    }
    static QString noPasscodeTitle() { return tr("저장된 비밀번호 없음"); }
    // The recovery is the one the README describes: the lock is switched off in the preference file.
    static QString noPasscodeMessage();
    static QString keychainUnavailableMessage()
    {
        return tr("키체인에 연결할 수 없어 비밀번호를 확인할 수 없습니다. 잠시 후 다시 시도하세요.");
    }
    double opacity() const { return opacity_; }
    double scale() const { return scale_; }
    static int fadeDurationMs() { return 800; }
    static int fadeEasingType(); // QEasingCurve::InOutQuad

signals:
    void stateChanged();
    void errorMessageChanged();
    void appearanceChanged();
    void authenticated(bool success);

private:
    void submit();
    void checkAnswered(SecurityModel::CheckResult result);
    void passcodeStateAnswered(SecurityModel::PasscodeState state);
    void setChecking(bool checking);
    void successExit();
    void biometricCompleted(bool success, const std::optional<QString>& message);
    void checkLockout();
    void startCountdown();
    void tick();
    void setPasscode(const QString& value);
    void setErrorMessage(const QString& message);
    void setLocked(bool locked, int remaining);
    void readPreferences();
    void observePreference(const QString& key);
    void updateKeypad();

    QPointer<SecurityModel> securityModel_;
    AuthenticatedAction onAuthenticated_;
    NumericPadView* keypad_;
    PasscodeDotsView* dots_;
    bool usePasscode_ = false;
    bool useFaceID_ = true;
    QString passcode_;
    QString errorMessage_;
    bool isLocked_ = false;
    int lockedTimeRemaining_ = 0;
    std::shared_ptr<Platform::RepeatingTimer> lockTimer_;
    double opacity_ = 1.0;
    double scale_ = 1.0;
    bool leaving_ = false;
    bool checking_ = false;
    bool passcodeStored_ = false;
    bool biometricsAllowed_ = true;
    QString subtitle_ = tr("앱 잠금을 해제하려면 비밀번호를 입력하세요");
    bool passcodeMissing_ = false;
    // Moves on at every re-lock: answers and delayed work of an earlier round are dropped.
    quint64 round_ = 0;
    bool availabilityAsked_ = false;
    std::vector<Platform::ObservationToken> observations_;
};
