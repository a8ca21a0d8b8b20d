/*
 * Converts URLs to and from fully encoded text, refusing invalid URLs in both directions.
 */
#include "URLBridge.h"

namespace Prefs {

std::optional<QVariant> URLBridge::serializeValue(const QUrl& value)
{
    if (!value.isValid())
        return std::nullopt;
    return QVariant(value.toString(QUrl::FullyEncoded));
}

std::optional<QUrl> URLBridge::deserializeValue(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    // Strict parsing makes malformed text read as none instead of being tolerantly repaired.
    const QUrl url(stored.toString(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace Prefs
