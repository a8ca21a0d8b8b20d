#pragma once

#include "SerializationTraits.h"

#include <QUuid>

namespace Prefs {

// Stored as the UUID text without braces.
struct UUIDBridge : BridgeFor<UUIDBridge, QUuid> {
    static std::optional<QVariant> serializeValue(const QUuid& value);
    static std::optional<QUuid> deserializeValue(const QVariant& stored);
};

} // namespace Prefs
