#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QVariantMap>

#include <optional>

// What travels over the watch link: paths, header names and the JSON forms of its objects.
namespace Platform::WatchLinkProtocol {

inline constexpr const char* filesPath = "/v1/files";
inline constexpr const char* messagesPath = "/v1/messages";
inline constexpr const char* metadataHeader = "X-Watch-Metadata";
inline constexpr const char* contentDigestHeader = "Content-Digest";

// One digest of a Content-Digest field: the algorithm and the digest's bytes.
struct ContentDigest {
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha256;
    QByteArray value;
};

// The strongest digest of a Content-Digest field that this side can check ("sha-512" or
// "sha-256"). None without one: with the reason in `error` when the field is malformed, with
// `error` left empty when it only names other algorithms.
std::optional<ContentDigest> parseContentDigest(const QByteArray& field, QString* error);
// The field for a body whose SHA-256 is `sha256`: sha-256=:<base64>:
QByteArray contentDigestField(const QByteArray& sha256);

// A JSON object; none (with the reason in `error`) for anything else.
std::optional<QVariantMap> parseObject(const QByteArray& json, QString* error = nullptr);

// Compact JSON text of an object; numbers stay JSON numbers.
QByteArray encodeObject(const QVariantMap& object);

// Compact JSON with every character outside printable ASCII escaped, fit for a header value.
QByteArray encodeObjectForHeader(const QVariantMap& object);

// {"error": text}
QByteArray errorBody(const QString& text);

} // namespace Platform::WatchLinkProtocol
