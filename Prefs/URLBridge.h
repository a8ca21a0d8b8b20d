#pragma once

#include "SerializationTraits.h"

#include <QUrl>

namespace Prefs {

// Stored as the fully encoded URL text; an invalid URL is not stored.
struct URLBridge : BridgeFor<URLBridge, QUrl> {
    static std::optional<QVariant> serializeValue(const QUrl& value);
    static std::optional<QUrl> deserializeValue(const QVariant& stored);
};

} // namespace Prefs
