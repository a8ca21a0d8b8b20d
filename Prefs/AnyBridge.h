#pragma once

#include "AnySerializable.h"

namespace Prefs {

// AnySerializable values are stored as they are; null means that the entry is absent.
struct AnyBridge : BridgeFor<AnyBridge, AnySerializable> {
    static std::optional<QVariant> serializeValue(const AnySerializable& value)
    {
        if (value.isNull())
            return std::nullopt;
        return value.storedValue();
    }

    static std::optional<AnySerializable> deserializeValue(const QVariant& stored)
    {
        return AnySerializable::fromStored(stored);
    }
};

} // namespace Prefs
