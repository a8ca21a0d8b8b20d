/*
 * Declares the passcode-setup view model that QML sees. It owns a SecurityModel, a keypad and a
 * dots view as QObject children and exposes them as constant properties. It turns its private
 * flags (stage, saving, success, closed) into titles, visibility and enabled states. QML calls the
 * two button methods, while the presenter listens for closeRequested and calls end() when the
 * sheet goes away; stateChanged notifies every property that depends on those flags.
 */
#pragma once

#include "Tavrin/Lock/NumericPadView.h"
#include "Tavrin/Lock/PasscodeDotsView.h"
#include "Tavrin/Lock/SecurityModel.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

// Choosing a new passcode: first entry, confirmation, then a confirmation screen that announces
// "PasscodeSetupCompleted" and asks to be closed 1.5 s after the passcode was saved.
class PasscodeSetupView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PasscodeSetupViewModel)
    QML_UNCREATABLE("created by the app, not by QML")
    Q_PROPERTY(NumericPadView* keypad READ keypad CONSTANT)
    Q_PROPERTY(PasscodeDotsView* dots READ dots CONSTANT)
    Q_PROPERTY(SecurityModel* securityModel READ securityModel CONSTANT)
    Q_PROPERTY(QString navigationTitle READ navigationTitle CONSTANT)
    Q_PROPERTY(int stage READ stage NOTIFY stateChanged)
    Q_PROPERTY(bool showSuccess READ showSuccess NOTIFY stateChanged)
    Q_PROPERTY(QString stageTitle READ stageTitle NOTIFY stateChanged)
    Q_PROPERTY(QString stageSubtitle READ stageSubtitle NOTIFY stateChanged)
    Q_PROPERTY(QString stageSubtitleColor READ stageSubtitleColor CONSTANT)
    Q_PROPERTY(QString stageNote READ stageNote CONSTANT)
    Q_PROPERTY(bool stageNoteVisible READ stageNoteVisible NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString errorColor READ errorColor CONSTANT)
    Q_PROPERTY(QString trailingButtonTitle READ trailingButtonTitle NOTIFY stateChanged)
    Q_PROPERTY(bool trailingButtonEnabled READ trailingButtonEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString leadingButtonTitle READ leadingButtonTitle CONSTANT)
    Q_PROPERTY(bool leadingButtonVisible READ leadingButtonVisible NOTIFY stateChanged)
    Q_PROPERTY(QString successSymbol READ successSymbol CONSTANT)
    Q_PROPERTY(QString successSymbolColor READ successSymbolColor CONSTANT)
    Q_PROPERTY(int successSymbolSize READ successSymbolSize CONSTANT)
    Q_PROPERTY(QString successTitle READ successTitle CONSTANT)
    Q_PROPERTY(QString successLine1 READ successLine1 CONSTANT)
    Q_PROPERTY(QString successLine2 READ successLine2 CONSTANT)
    Q_PROPERTY(QString successLinesColor READ successLinesColor CONSTANT)
    Q_PROPERTY(QString successWarning READ successWarning CONSTANT)
    Q_PROPERTY(QString successWarningColor READ successWarningColor CONSTANT)
    Q_PROPERTY(int successWarningSpacing READ successWarningSpacing CONSTANT)

public:
    // Name posted on the default NotificationCenter once a save has succeeded.
    static inline const QString completedNotification = QStringLiteral("PasscodeSetupCompleted");
    // Seconds between a successful save's answer and the notification together with the close
    // request.
    static constexpr double completionDelaySeconds = 1.5;
    // Number of digits in a passcode. It is also the maxLength of the keypad and the dots, and the
    // length each stage must reach.
    static constexpr int passcodeLength = 6;

    explicit PasscodeSetupView(QObject* parent = nullptr);

    // "다음", "확인" or "완료", whichever the trailing button shows.
    Q_INVOKABLE void pressTrailingButton();
    // "이전".
    Q_INVOKABLE void pressLeadingButton();
    // The flow is over (its sheet went away): the entries are overwritten and dropped, and no
    // key acts any more. The scheduled completion still posts its notification.
    void end();
    // True after end() or close(); nothing sets it back to false.
    bool hasEnded() const { return closed_; }

    NumericPadView* keypad() const { return keypad_; }
    PasscodeDotsView* dots() const { return dots_; }
    SecurityModel* securityModel() const { return securityModel_; }
    // The first entry; empty after a successful save or after end().
    const QString& passcode() const { return passcode_; }
    const QString& confirmPasscode() const { return confirmPasscode_; }
    static QString navigationTitle() { return tr("비밀번호 설정"); }
    int stage() const { return stage_; }
    bool showSuccess() const { return showSuccess_; }
    bool isSaving() const { return saving_; }
    QString stageTitle() const;
    QString stageSubtitle() const;
    static QString stageSubtitleColor() { return QStringLiteral("gray"); }
    static QString stageNote() { return tr("비밀번호는 로컬 키체인에 안전하게 저장되며, 복구할 수 없습니다"); }
    // The keychain note shows only on the first stage, and never once success is showing.
    bool stageNoteVisible() const { return stage_ == 0 && !showSuccess_; }
    const QString& errorMessage() const { return errorMessage_; }
    bool hasErrorMessage() const { return !errorMessage_.isEmpty(); }
    static QString errorColor() { return QStringLiteral("red"); }
    QString trailingButtonTitle() const;
    bool trailingButtonEnabled() const;
    static QString leadingButtonTitle() { return tr("이전"); }
    // "이전" shows only on the confirmation stage before success, and pressLeadingButton checks this
    // same rule.
    bool leadingButtonVisible() const { return stage_ == 1 && !showSuccess_; }
    static QString successSymbol() { return QStringLiteral("checkmark.circle.fill"); }
    static QString successSymbolColor() { return QStringLiteral("green"); }
    static int successSymbolSize() { return 100; }
    static QString successTitle() { return tr("비밀번호 설정 완료"); }
    static QString successLine1() { return tr("앱이 잠금 상태이면 설정한 비밀번호로 접근할 수 있습니다."); }
    static QString successLine2() { return tr("중요한 녹음 파일과 녹음 목록이 안전하게 보호됩니다."); }
    static QString successLinesColor() { return QStringLiteral("gray"); }
    static QString successWarning()
    {
        return tr("비밀번호는 로컬 키체인에 안전하게 저장되며\n분실 시 복구할 수 없으니 주의하세요.");
    }
    static QString successWarningColor() { return QStringLiteral("orange"); }
    static int successWarningSpacing() { return 8; }

signals:
    void stateChanged();
    // The screen asks its presenter to close it; emitted at most once.
    void closeRequested();

private:
    void continueToConfirmation();
    void confirm();
    void saveAnswered(bool saved);
    void back();
    void close();
    // Stage 0 edits passcode_ and any other stage edits confirmPasscode_. The reference lets
    // writers change the field itself.
    QString& currentEntry() { return stage_ == 0 ? passcode_ : confirmPasscode_; }
    void setCurrentEntry(const QString& value);
    void setErrorMessage(const QString& message);
    // Runs the change and then emits stateChanged once, so QML sees every field set inside the
    // lambda together.
    void changeState(const std::function<void()>& change);
    void wipeEntries();

    // Created in the constructor with this view as parent, so the three objects are deleted along
    // with it.
    SecurityModel* securityModel_;
    NumericPadView* keypad_;
    PasscodeDotsView* dots_;
    QString passcode_;
    QString confirmPasscode_;
    // 0 for the first entry and 1 for the confirmation; no other value is ever set.
    int stage_ = 0;
    QString errorMessage_;
    // Set once the save succeeds. It blocks entry edits and switches the trailing button to "완료".
    bool showSuccess_ = false;
    // Set by end(). It stops both button methods and every entry write.
    bool closed_ = false;
    bool saving_ = false; // the save runs on the worker
};
