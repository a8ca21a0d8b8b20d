#include "Tavrin/Settings/MailView.h"

#include "Tavrin/App/AppConfiguration.h"

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Time/Scheduler.h"

#include <QDesktopServices>
#include <QSysInfo>

namespace {

QString infoText(const std::optional<QVariantMap>& info, const QString& key)
{
    if (!info)
        return QStringLiteral("N/A");
    const QVariant value = info->value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("N/A");
}

QString percentEncoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

void MailView::Coordinator::mailComposeControllerDidFinish(Result, const std::optional<QString>&)
{
    isShowing_.set(false);
}

MailView::MailView(Binding isShowing, QObject* parent)
    : QObject(parent),
      coordinator_(std::move(isShowing)),
      recipients_{AppConfiguration::supportEmail()},
      subject_(QStringLiteral("[Tavrin] 문의 사항")),
      body_(makeBody(AppConfiguration::infoDictionary(), QSysInfo::productVersion()))
{
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QString MailView::makeBody(const std::optional<QVariantMap>& infoDictionary, const QString& systemVersion)
{
    return QStringLiteral("[문의 기초정보]\n기기정보 : <기종을 입력해주세요.>\niOS 버전 : ") + systemVersion +
           QStringLiteral("\n앱 버전 : ") + infoText(infoDictionary, QStringLiteral("CFBundleShortVersionString")) +
           QStringLiteral("(") + infoText(infoDictionary, QStringLiteral("CFBundleVersion")) +
           QStringLiteral(")\n추가정보 :\n\n\n문의사항 내용 :\n\n스크린샷 :");
}

QUrl MailView::mailtoUrl(const QStringList& recipients, const QString& subject, const QString& body)
{
    QStringList to;
    for (const QString& recipient : recipients)
        to.append(percentEncoded(recipient));
    return QUrl(QStringLiteral("mailto:") + to.join(',') + QStringLiteral("?subject=") + percentEncoded(subject) +
                    QStringLiteral("&body=") + percentEncoded(body),
                QUrl::StrictMode);
}

void MailView::setBody(const QString& body)
{
    if (body == body_)
        return;
    body_ = body;
    emit bodyChanged();
}

void MailView::send()
{
    const bool handed = openUrl(mailtoUrl(recipients_, subject_, body_));
    if (!handed)
        Platform::consoleLine(QStringLiteral("No mail handler accepted the support mail"));
    coordinator_.mailComposeControllerDidFinish(handed ? Result::Sent : Result::Failed,
                                                handed ? std::nullopt : std::optional<QString>(QStringLiteral("no mail handler")));
}

void MailView::saveDraft()
{
    const QString folder = Platform::Paths::dataHome() + "/tavrin/drafts";
    std::optional<QString> error;
    if (!Platform::Paths::ensurePrivateDirectory(folder)) {
        error = QStringLiteral("cannot create ") + folder;
    } else {
        const QString name = Platform::Scheduler::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss")) + ".eml";
        const QByteArray message = "To: " + recipients_.join(", ").toUtf8() + "\r\nSubject: =?UTF-8?B?" +
                                   subject_.toUtf8().toBase64() +
                                   "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n" +
                                   body_.toUtf8().replace("\n", "\r\n") + "\r\n";
        QString writeError;
        if (!Platform::writeFileAtomically(folder + "/" + name, message, &writeError))
            error = writeError;
    }
    if (error)
        Platform::consoleLine("Could not save the support mail draft: " + *error);
    coordinator_.mailComposeControllerDidFinish(error ? Result::Failed : Result::Saved, error);
}

void MailView::cancel() { coordinator_.mailComposeControllerDidFinish(Result::Cancelled, std::nullopt); }
