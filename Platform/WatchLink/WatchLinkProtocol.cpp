#include "Platform/WatchLink/WatchLinkProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace Platform::WatchLinkProtocol {

std::optional<QVariantMap> parseObject(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("malformed JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("expected a JSON object");
        return std::nullopt;
    }
    return document.object().toVariantMap();
}

QByteArray encodeObject(const QVariantMap& object)
{
    return QJsonDocument(QJsonObject::fromVariantMap(object)).toJson(QJsonDocument::Compact);
}

QByteArray encodeObjectForHeader(const QVariantMap& object)
{
    // Outside string values JSON text is plain ASCII, so escaping every other character is safe.
    const QString text = QString::fromUtf8(encodeObject(object));
    QByteArray header;
    header.reserve(text.size());
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit >= 0x20 && unit < 0x7f)
            header.append(static_cast<char>(unit));
        else
            header.append(QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0')).toLatin1());
    }
    return header;
}

QByteArray errorBody(const QString& text)
{
    return encodeObject({{QStringLiteral("error"), text}});
}

} // namespace Platform::WatchLinkProtocol
