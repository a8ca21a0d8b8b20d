/*
 * Converts between the watch link's wire forms and Qt values with QJsonDocument: JSON objects to
 * and from QVariantMap, a header-safe form of that JSON, and Content-Digest fields. The parsers
 * report problems as none plus a reason in `error` instead of throwing.
 */
#include "Platform/WatchLink/WatchLinkProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace Platform::WatchLinkProtocol {

std::optional<QVariantMap> parseObject(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // The offset is the byte position in `json` where parsing failed.
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("malformed JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return std::nullopt;
    }
    // Valid JSON that is an array or a scalar is rejected.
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

std::optional<ContentDigest> parseContentDigest(const QByteArray& field, QString* error)
{
    std::optional<ContentDigest> strongest;
    // Every member must be well formed, even one whose algorithm is skipped later.
    for (const QByteArray& rawMember : field.split(',')) {
        const QByteArray member = rawMember.trimmed();
        const qsizetype equals = member.indexOf('=');
        // equals <= 0 rejects both a member with no '=' and one with an empty key.
        if (member.isEmpty() || equals <= 0) {
            *error = QStringLiteral("malformed Content-Digest");
            return std::nullopt;
        }
        const QByteArray key = member.left(equals).trimmed().toLower();
        QByteArray value = member.mid(equals + 1).trimmed();
        // Parameters after ';' are dropped before the value is checked.
        if (const qsizetype parameters = value.indexOf(';'); parameters >= 0)
            value = value.left(parameters).trimmed();
        // The value must be a byte sequence wrapped in colons; a size under 2 rejects a lone ':'.
        if (value.size() < 2 || !value.startsWith(':') || !value.endsWith(':')) {
            *error = QStringLiteral("malformed Content-Digest: the value of %1 is not a byte sequence").arg(QString::fromLatin1(key));
            return std::nullopt;
        }
        const auto decoded = QByteArray::fromBase64Encoding(value.mid(1, value.size() - 2), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            *error = QStringLiteral("malformed Content-Digest: the value of %1 is not base64").arg(QString::fromLatin1(key));
            return std::nullopt;
        }
        const bool sha512 = key == "sha-512";
        // Other algorithms are skipped, but only after their value passed the checks above.
        if (!sha512 && key != "sha-256")
            continue;
        const auto algorithm = sha512 ? QCryptographicHash::Sha512 : QCryptographicHash::Sha256;
        if (decoded.decoded.size() != QCryptographicHash::hashLength(algorithm)) {
            *error = QStringLiteral("malformed Content-Digest: %1 has the wrong length").arg(QString::fromLatin1(key));
            return std::nullopt;
        }
        // sha-512 replaces any earlier choice, while sha-256 is taken only when nothing is chosen
        // yet, so sha-512 wins in either order and the first sha-256 wins among several.
        if (!strongest || sha512)
            strongest = ContentDigest{algorithm, decoded.decoded};
    }
    return strongest;
}

QByteArray contentDigestField(const QByteArray& sha256)
{
    // Takes the raw digest bytes and base64-encodes them.
    return "sha-256=:" + sha256.toBase64() + ":";
}

QByteArray errorBody(const QString& text)
{
    return encodeObject({{QStringLiteral("error"), text}});
}

} // namespace Platform::WatchLinkProtocol
