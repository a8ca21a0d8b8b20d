#pragma once

#include "Tavrin/Settings/MailView.h"
#include "Tavrin/Kit/NotificationCenter.h"
#include "Tavrin/Lock/AuthenticationView.h"
#include "Tavrin/Lock/PasscodeSetupView.h"
#include "Tavrin/Lock/SecurityModel.h"

#include "Prefs/Pref.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

// The settings tab: the receipt notification, the app lock and its passcode, the shortcut link,
// the support mail and the developer's page. Every lasting choice is a preference key; the
// screen's own state is the flags below. The lock switch reports the user's flips through
// userToggledSecurity(); writes of "security_enabled" made anywhere else never run that handler.
class SettingsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsViewModel)
    QML_UNCREATABLE("made by the root screen")
    Q_PROPERTY(Prefs::Pref* noti_status READ notiStatus CONSTANT)
    Q_PROPERTY(Prefs::Pref* security_enabled READ securityEnabled CONSTANT)
    Q_PROPERTY(Prefs::Pref* use_face_id READ useFaceId CONSTANT)
    Q_PROPERTY(Prefs::Pref* use_passcode READ usePasscode CONSTANT)
    Q_PROPERTY(int permissionStatus READ permissionStatus NOTIFY permissionStatusChanged)
    Q_PROPERTY(bool isShowingMailView READ isShowingMailView WRITE setShowingMailView NOTIFY isShowingMailViewChanged)
    Q_PROPERTY(bool showPasscodeSetup READ showPasscodeSetup NOTIFY showPasscodeSetupChanged)
    Q_PROPERTY(bool showRemovePasscodeAlert READ showRemovePasscodeAlert NOTIFY showRemovePasscodeAlertChanged)
    Q_PROPERTY(bool showDisableSecurityAlert READ showDisableSecurityAlert NOTIFY showDisableSecurityAlertChanged)
    Q_PROPERTY(bool showCurrentPasscodePrompt READ showCurrentPasscodePrompt NOTIFY showCurrentPasscodePromptChanged)
    Q_PROPERTY(AuthenticationView* currentPasscodePrompt READ currentPasscodePrompt NOTIFY showCurrentPasscodePromptChanged)
    Q_PROPERTY(QString currentPasscodePromptTitle READ currentPasscodePromptTitle CONSTANT)
    Q_PROPERTY(SecurityModel* securityModel READ securityModel CONSTANT)
    Q_PROPERTY(PasscodeSetupView* setupView READ setupView NOTIFY showPasscodeSetupChanged)
    Q_PROPERTY(MailView* mailView READ mailView NOTIFY isShowingMailViewChanged)

    Q_PROPERTY(QString navigationTitle READ navigationTitle CONSTANT)
    Q_PROPERTY(QString generalHeader READ generalHeader CONSTANT)
    Q_PROPERTY(QString notificationToggleTitle READ notificationToggleTitle CONSTANT)
    Q_PROPERTY(bool notificationToggleEnabled READ notificationToggleEnabled NOTIFY permissionStatusChanged)
    Q_PROPERTY(QString generalFooter READ generalFooter NOTIFY permissionStatusChanged)
    Q_PROPERTY(bool generalFooterOpensSettings READ generalFooterOpensSettings NOTIFY permissionStatusChanged)
    Q_PROPERTY(QString securityHeader READ securityHeader CONSTANT)
    Q_PROPERTY(QString securityToggleTitle READ securityToggleTitle CONSTANT)
    Q_PROPERTY(bool hasPasscode READ hasPasscode NOTIFY securityStateChanged)
    Q_PROPERTY(QString relockDelayTitle READ relockDelayTitle CONSTANT)
    Q_PROPERTY(QVariantList relockDelayOptions READ relockDelayOptions CONSTANT)
    Q_PROPERTY(int relockDelayIndex READ relockDelayIndex NOTIFY relockDelayChanged)
    Q_PROPERTY(bool biometricToggleVisible READ biometricToggleVisible NOTIFY securityStateChanged)
    Q_PROPERTY(QString biometricToggleTitle READ biometricToggleTitle NOTIFY securityStateChanged)
    Q_PROPERTY(bool passcodeRowsVisible READ passcodeRowsVisible NOTIFY securityStateChanged)
    Q_PROPERTY(QString changePasscodeTitle READ changePasscodeTitle CONSTANT)
    Q_PROPERTY(QString removePasscodeTitle READ removePasscodeTitle CONSTANT)
    Q_PROPERTY(QString removePasscodeColor READ removePasscodeColor CONSTANT)
    Q_PROPERTY(QString securityFooter READ securityFooter NOTIFY securityStateChanged)
    Q_PROPERTY(QString labHeader READ labHeader CONSTANT)
    Q_PROPERTY(bool shortcutVisible READ shortcutVisible CONSTANT)
    Q_PROPERTY(QString shortcutTitle READ shortcutTitle CONSTANT)
    Q_PROPERTY(QString labFooter READ labFooter CONSTANT)
    Q_PROPERTY(QString otherHeader READ otherHeader CONSTANT)
    Q_PROPERTY(QString contactTitle READ contactTitle CONSTANT)
    Q_PROPERTY(bool developerRowVisible READ developerRowVisible CONSTANT)
    Q_PROPERTY(QString developerTitle READ developerTitle CONSTANT)
    Q_PROPERTY(QString developerSubtitle READ developerSubtitle CONSTANT)
    Q_PROPERTY(QString developerSymbol READ developerSymbol CONSTANT)
    Q_PROPERTY(QString developerSymbolColor READ developerSymbolColor CONSTANT)
    Q_PROPERTY(QString disableAlertTitle READ disableAlertTitle CONSTANT)
    Q_PROPERTY(QString disableAlertMessage READ disableAlertMessage CONSTANT)
    Q_PROPERTY(QVariantList disableAlertButtons READ disableAlertButtons CONSTANT)
    Q_PROPERTY(QString removeAlertTitle READ removeAlertTitle CONSTANT)
    Q_PROPERTY(QString removeAlertMessage READ removeAlertMessage CONSTANT)
    Q_PROPERTY(QVariantList removeAlertButtons READ removeAlertButtons CONSTANT)

public:
    static constexpr int authorizedStatus = 2;
    // Alert buttons, in the order the alerts list them.
    enum AlertButton { CancelButton = 0, ConfirmButton = 1 };

    // The two web links; the build's configuration unless a test sets others before a screen is made.
    struct Links {
        QString shortcut;
        QString store;
    };
    static Links& links();
    // A link the build really set: a valid web address outside the reserved example and test
    // domains that stand in for it until then.
    static bool isConfiguredLink(const QString& text);

    explicit SettingsView(QObject* parent = nullptr);
    ~SettingsView() override;
    // The root screen's settings factory (ContentView::SettingsFactory).
    static QObject* make(QObject* parent);

    Prefs::Pref* notiStatus() const { return notiStatus_; }
    Prefs::Pref* securityEnabled() const { return securityEnabled_; }
    Prefs::Pref* useFaceId() const { return useFaceId_; }
    Prefs::Pref* usePasscode() const { return usePasscode_; }
    int permissionStatus() const { return permissionStatus_; }
    bool isShowingMailView() const { return isShowingMailView_; }
    void setShowingMailView(bool showing);
    bool showPasscodeSetup() const { return showPasscodeSetup_; }
    bool showRemovePasscodeAlert() const { return showRemovePasscodeAlert_; }
    bool showDisableSecurityAlert() const { return showDisableSecurityAlert_; }
    // "비밀번호 변경" and "비밀번호 제거" first ask for the current passcode in this prompt (the
    // lock screen's entry, counting and lockout, without biometrics).
    bool showCurrentPasscodePrompt() const { return currentPasscodePrompt_ != nullptr; }
    AuthenticationView* currentPasscodePrompt() const { return currentPasscodePrompt_; }
    static QString currentPasscodePromptTitle() { return tr("현재 비밀번호 확인"); }
    SecurityModel* securityModel() const { return securityModel_; }
    PasscodeSetupView* setupView() const { return setupView_; }
    MailView* mailView() const { return mailView_; }

    static QString navigationTitle() { return tr("⚙️ Tavrin 설정"); }
    static QString generalHeader() { return tr("일반"); }
    static QString notificationToggleTitle() { return tr("녹음파일 수신 시 알림"); }
    bool notificationToggleEnabled() const { return permissionStatus_ == authorizedStatus; }
    QString generalFooter() const;
    bool generalFooterOpensSettings() const { return !notificationToggleEnabled(); }
    static QString securityHeader() { return tr("보안 설정"); }
    static QString securityToggleTitle() { return tr("앱 잠금 사용"); }
    bool hasPasscode() const { return hasPasscode_; }
    // Shown whenever a reader exists, usable or not, so "use_face_id" can always be switched off.
    bool biometricToggleVisible() const { return hasPasscode_ && biometrics_.type != Platform::LABiometryType::None; }
    QString biometricToggleTitle() const;
    bool passcodeRowsVisible() const { return hasPasscode_; }
    // How long the app may be out of focus before the lock comes back.
    static QString relockDelayTitle() { return tr("잠금까지 시간"); }
    static QVariantList relockDelayOptions();
    int relockDelayIndex() const;
    Q_INVOKABLE void chooseRelockDelay(int index);
    static QString changePasscodeTitle() { return tr("비밀번호 변경"); }
    static QString removePasscodeTitle() { return tr("비밀번호 제거"); }
    static QString removePasscodeColor() { return QStringLiteral("red"); }
    QString securityFooter() const;
    // Rows whose link is still a placeholder are not shown, and their action does nothing.
    bool shortcutVisible() const { return shortcutVisible_; }
    bool developerRowVisible() const { return developerRowVisible_; }
    static QString labHeader() { return tr("실험실"); }
    static QString shortcutTitle() { return tr("화면 조작 없이 녹음하기(단축어)"); }
    static QString labFooter() { return tr("정식 업데이트 도입 전 새로운 기능을 테스트하기 위한 설정입니다."); }
    static QString otherHeader() { return tr("기타"); }
    static QString contactTitle() { return tr("개발자에게 문의하기"); }
    static QString developerTitle() { return tr("개발자"); }
    static QString developerSubtitle() { return QStringLiteral("KEST"); }
    static QString developerSymbol() { return QStringLiteral("arrow.up.right"); }
    static QString developerSymbolColor() { return QStringLiteral("blue"); }
    static QString disableAlertTitle() { return tr("보안 해제"); }
    static QString disableAlertMessage() { return tr("앱 잠금을 해제하시겠습니까? 비밀번호 설정은 유지됩니다."); }
    static QVariantList disableAlertButtons();
    static QString removeAlertTitle() { return tr("비밀번호 제거"); }
    static QString removeAlertMessage() { return tr("비밀번호를 제거하시겠습니까? 앱 잠금이 해제됩니다."); }
    static QVariantList removeAlertButtons();

    // Reads the passcode's presence and biometricAvailability() again, as a redraw of the screen
    // would; both are answered from the background worker.
    Q_INVOKABLE void refresh();
    // The screen is shown: asks for the notification permission and listens for a finished set-up.
    Q_INVOKABLE void appear();
    // The screen is gone: stops listening.
    Q_INVOKABLE void disappear();

    Q_INVOKABLE void userToggledNotifications(bool wanted);
    // The lock switch's change handler, for the user's own flips only.
    Q_INVOKABLE void userToggledSecurity(bool wanted);
    Q_INVOKABLE void userToggledFaceID(bool wanted);
    Q_INVOKABLE void changePasscode();
    Q_INVOKABLE void requestRemovePasscode();
    // A button of the "보안 해제" or "비밀번호 제거" alert (an AlertButton); the alert closes.
    Q_INVOKABLE void chooseDisableAlertButton(int button);
    Q_INVOKABLE void chooseRemoveAlertButton(int button);
    // The set-up sheet went away, by the user or because the set-up flow closed itself.
    Q_INVOKABLE void setupSheetDismissed();
    // The current-passcode prompt went away without the passcode: nothing follows.
    Q_INVOKABLE void currentPasscodePromptDismissed();
    Q_INVOKABLE void openShortcut();
    Q_INVOKABLE void openStorePage();
    // The permission footer: the desktop's notification settings, when there are any.
    Q_INVOKABLE void openAppSettings();
    Q_INVOKABLE void toggleMailView();
    // The lock screen comes back over the archive: every sheet and alert of this screen closes as
    // its own dismissal would (alerts by their cancel button).
    Q_INVOKABLE void dismissPresentations();

signals:
    void permissionStatusChanged();
    void isShowingMailViewChanged();
    void showPasscodeSetupChanged();
    void showRemovePasscodeAlertChanged();
    void showDisableSecurityAlertChanged();
    void showCurrentPasscodePromptChanged();
    void securityStateChanged();
    void relockDelayChanged();

private:
    void setPermissionStatus(int status);
    void setShowPasscodeSetup(bool show);
    void setShowRemovePasscodeAlert(bool show);
    void setShowDisableSecurityAlert(bool show);
    void startObservingSetupCompletion();
    void stopObservingSetupCompletion();
    // The lock goes on only while a passcode exists.
    void switchLockOnIfPasscodeExists();
    void passcodeFound(bool has);
    enum class AfterProof { ChangePasscode, RemovePasscode };
    void askForCurrentPasscode(AfterProof next);
    void currentPasscodeProven(AfterProof next);
    void closeCurrentPasscodePrompt();

    Prefs::Pref* notiStatus_;
    Prefs::Pref* securityEnabled_;
    Prefs::Pref* useFaceId_;
    Prefs::Pref* usePasscode_;
    Prefs::Pref* relockDelay_;
    const bool shortcutVisible_ = isConfiguredLink(links().shortcut);
    const bool developerRowVisible_ = isConfiguredLink(links().store);
    int permissionStatus_ = 0;
    bool isShowingMailView_ = false;
    bool showPasscodeSetup_ = false;
    bool showRemovePasscodeAlert_ = false;
    bool showDisableSecurityAlert_ = false;
    SecurityModel* securityModel_;

    bool hasPasscode_ = false;
    SecurityModel::BiometricAvailability biometrics_;
    PasscodeSetupView* setupView_ = nullptr;
    AuthenticationView* currentPasscodePrompt_ = nullptr;
    MailView* mailView_ = nullptr;
    std::optional<NotificationCenter::Token> setupCompletionObserver_;
};
