#pragma once

#include "Platform/Desktop/DesktopServices.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// The support mail: recipient, subject and a body that carries the computer, its system and the app's version. The
// desktop has no compose service of its own: sending hands the message to the mail handler as a
// mailto: link. A send that no mail program takes keeps the composer open, says so and saves the
// draft, so nothing typed is lost.
class MailView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MailViewModel)
    QML_UNCREATABLE("made by the settings screen")
    Q_PROPERTY(QStringList recipients READ recipients CONSTANT)
    Q_PROPERTY(QString subject READ subject CONSTANT)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(QString recipientsText READ recipientsText CONSTANT)
    Q_PROPERTY(QString recipientsLabel READ recipientsLabel CONSTANT)
    Q_PROPERTY(QString subjectLabel READ subjectLabel CONSTANT)
    Q_PROPERTY(QString bodyLabel READ bodyLabel CONSTANT)
    Q_PROPERTY(QString sendTitle READ sendTitle CONSTANT)
    Q_PROPERTY(QString saveDraftTitle READ saveDraftTitle CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
    Q_PROPERTY(bool isSending READ isSending NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    enum class Result { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

    // A two-way binding to the presenter's flag.
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    // The compose screen's delegate: closes the composer whatever the outcome.
    class Coordinator {
    public:
        Coordinator() = delete;
        explicit Coordinator(Binding isShowing) : isShowing_(std::move(isShowing)) {}
        void mailComposeControllerDidFinish(Result result, const std::optional<QString>& error);

    private:
        Binding isShowing_;
    };

    MailView(Binding isShowing, QObject* parent = nullptr);

    // The device line names the computer's model when it is known; the user fills it in otherwise.
    static QString makeBody(const std::optional<QVariantMap>& infoDictionary, const std::optional<QString>& deviceModel,
                            const QString& systemName);
    static QUrl mailtoUrl(const QStringList& recipients, const QString& subject, const QString& body);

    QStringList recipients() const { return recipients_; }
    QString subject() const { return subject_; }
    QString body() const { return body_; }
    void setBody(const QString& body);

    // What the compose sheet shows around the message.
    QString recipientsText() const { return recipients_.join(QStringLiteral(", ")); }
    static QString recipientsLabel() { return tr("받는 사람:"); }
    static QString subjectLabel() { return tr("제목:"); }
    static QString bodyLabel() { return tr("본문"); }
    static QString sendTitle() { return tr("보내기"); }
    static QString saveDraftTitle() { return tr("임시 저장"); }
    static QString cancelTitle() { return tr("취소"); }

    bool isSending() const { return isSending_; }
    QString errorMessage() const { return errorMessage_; }

    Q_INVOKABLE void send();
    Q_INVOKABLE void saveDraft();
    Q_INVOKABLE void cancel();

    // Where send() hands the link to; the desktop's URL handler unless a test replaces it. The
    // completion gets the reason when no mail program took it.
    std::function<void(const QUrl&, Platform::DesktopServices::Completion)> openUrl;

signals:
    void bodyChanged();
    void stateChanged();

private:
    // Writes the draft off the main thread; `done` gets the error, if any, on the main thread.
    void writeDraft(std::function<void(std::optional<QString>)> done);
    void sendFailed(const QString& reason);

    bool isSending_ = false;
    QString errorMessage_;
    Coordinator coordinator_;
    QStringList recipients_;
    QString subject_;
    QString body_;
};
