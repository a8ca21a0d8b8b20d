#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// What travels over the watch link: paths, header names and the JSON forms of its objects.
namespace Platform::WatchLinkProtocol {

inline constexpr const char* filesPath = "/v1/files";
inline constexpr const char* messagesPath = "/v1/messages";
inline constexpr const char* metadataHeader = "X-Watch-Metadata";

// A JSON object; none (with the reason in `error`) for anything else.
std::optional<QVariantMap> parseObject(const QByteArray& json, QString* error = nullptr);

// Compact JSON text of an object; numbers stay JSON numbers.
QByteArray encodeObject(const QVariantMap& object);

// Compact JSON with every character outside printable ASCII escaped, fit for a header value.
QByteArray encodeObjectForHeader(const QVariantMap& object);

// {"error": text}
QByteArray errorBody(const QString& text);

} // namespace Platform::WatchLinkProtocol
