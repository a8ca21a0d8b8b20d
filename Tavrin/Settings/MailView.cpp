/*
 * Builds the support mail and sends it by handing a mailto: URL to the desktop's URL handler
 * through openUrl. send() marks the view as sending and clears any old error. On success the
 * Coordinator closes the composer with Result::Sent. On failure sendFailed() writes the message as
 * an .eml draft on the background worker and reports the outcome in errorMessage_ on the main
 * thread. saveDraft() and cancel() also end through the Coordinator, which sets the presenter's
 * flag to false. Every asynchronous callback holds a QPointer, so an answer that arrives after the
 * view is gone does nothing.
 */
#include "Tavrin/Settings/MailView.h"

#include "Tavrin/Config/AppConfiguration.h"

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Desktop/SystemIdentity.h"
#include "Platform/Time/Scheduler.h"

#include <QPointer>

namespace {

// A missing dictionary, a missing key (an invalid QVariant) and a non-string value all give "N/A".
QString infoText(const std::optional<QVariantMap>& info, const QString& key)
{
    if (!info)
        return QStringLiteral("N/A");
    const QVariant value = info->value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("N/A");
}

// toPercentEncoding leaves only unreserved ASCII unencoded, so fromLatin1 cannot lose anything;
// for example, "a b@c" becomes "a%20b%40c".
QString percentEncoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

// The result and error are ignored: every outcome closes the composer.
void MailView::Coordinator::mailComposeControllerDidFinish(Result, const std::optional<QString>&)
{
    isShowing_.set(false);
}

MailView::MailView(Binding isShowing, QObject* parent)
    : QObject(parent),
      coordinator_(std::move(isShowing)),
      recipients_{AppConfiguration::supportEmail()},
      subject_(tr("[Tavrin] 문의 사항")),
      body_(makeBody(AppConfiguration::infoDictionary(), Platform::SystemIdentity::current().model,
                     Platform::SystemIdentity::current().systemName))
{
    // The default handler, with this view as its context object; a test can assign its own.
    openUrl = [this](const QUrl& url, Platform::DesktopServices::Completion done) {
        Platform::DesktopServices::openUrlAsync(url, this, std::move(done));
    };
}

QString MailView::makeBody(const std::optional<QVariantMap>& infoDictionary, const std::optional<QString>& deviceModel,
                           const QString& systemName)
{
    // %1 the computer's model, %2 the system's name, %3 the version, %4 the build number.
    return tr("[문의 기초정보]\n기기정보 : %1\nOS 버전 : %2\n앱 버전 : %3(%4)\n추가정보 :\n\n\n문의사항 내용 :\n\n스크린샷 :")
        .arg(deviceModel.value_or(tr("<기종을 입력해주세요.>")), systemName,
             infoText(infoDictionary, QStringLiteral("CFBundleShortVersionString")),
             infoText(infoDictionary, QStringLiteral("CFBundleVersion")));
}

QUrl MailView::mailtoUrl(const QStringList& recipients, const QString& subject, const QString& body)
{
    QStringList to;
    for (const QString& recipient : recipients)
        to.append(percentEncoded(recipient));
    // Each address is encoded before the addresses are joined, so a comma inside an address
    // becomes %2C and only the joining commas separate recipients.
    return QUrl(QStringLiteral("mailto:") + to.join(',') + QStringLiteral("?subject=") + percentEncoded(subject) +
                    QStringLiteral("&body=") + percentEncoded(body),
                QUrl::StrictMode);
}

void MailView::setBody(const QString& body)
{
    // The equality check keeps a two-way QML binding from emitting bodyChanged for a value it just
    // wrote.
    if (body == body_)
        return;
    body_ = body;
    emit bodyChanged();
}

void MailView::send()
{
    // A second press while the first hand-off is pending is ignored.
    if (isSending_)
        return;
    isSending_ = true;
    errorMessage_.clear();
    emit stateChanged();
    QPointer<MailView> self(this);
    openUrl(mailtoUrl(recipients_, subject_, body_), [self](std::optional<QString> error) {
        if (!self)
            return;
        // isSending_ stays true until the draft is written, so the user cannot send again in
        // between.
        if (error) {
            self->sendFailed(*error);
            return;
        }
        self->isSending_ = false;
        emit self->stateChanged();
        // The composer closes only after a successful hand-off; a failure leaves it open with the
        // message kept.
        self->coordinator_.mailComposeControllerDidFinish(Result::Sent, std::nullopt);
    });
}

void MailView::sendFailed(const QString& reason)
{
    Platform::consoleLine("No mail handler accepted the support mail: " + reason);
    QPointer<MailView> self(this);
    writeDraft([self](std::optional<QString> error) {
        if (!self)
            return;
        self->isSending_ = false;
        // The message depends only on whether the draft was saved.
        self->errorMessage_ = error ? tr("메일 프로그램을 열 수 없습니다. 임시 저장도 하지 못했습니다.")
                                    : tr("메일 프로그램을 열 수 없습니다. 작성한 내용은 임시 저장했습니다.");
        emit self->stateChanged();
    });
}

void MailView::writeDraft(std::function<void(std::optional<QString>)> done)
{
    const QString folder = Platform::Paths::dataHome() + "/tavrin/drafts";
    const QString name = Platform::Scheduler::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss")) + ".eml";
    // The subject is sent as a UTF-8 base64 encoded word, and each LF in the body becomes CRLF;
    // for example, "a\nb" is written as "a\r\nb\r\n".
    const QByteArray message = "To: " + recipients_.join(", ").toUtf8() + "\r\nSubject: =?UTF-8?B?" +
                               subject_.toUtf8().toBase64() +
                               "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n" +
                               QByteArray(body_.toUtf8()).replace("\n", "\r\n") + "\r\n";
    auto& scheduler = Platform::Scheduler::current();
    scheduler.background([folder, name, message, done, &scheduler] {
        std::optional<QString> error;
        if (!Platform::Paths::ensurePrivateDirectory(folder)) {
            error = QStringLiteral("cannot create ") + folder;
        } else {
            QString writeError;
            if (!Platform::writeFileAtomically(folder + "/" + name, message, &writeError))
                error = writeError;
        }
        if (error)
            Platform::consoleLine("Could not save the support mail draft: " + *error);
        // The result is posted back so that `done` runs on the main thread, where the view lives.
        scheduler.mainAsync([done, error] { done(error); });
    });
}

void MailView::saveDraft()
{
    QPointer<MailView> self(this);
    writeDraft([self](std::optional<QString> error) {
        if (self)
            self->coordinator_.mailComposeControllerDidFinish(error ? Result::Failed : Result::Saved, error);
    });
}

void MailView::cancel() { coordinator_.mailComposeControllerDidFinish(Result::Cancelled, std::nullopt); }
