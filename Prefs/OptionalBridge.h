#pragma once

#include "SerializationTraits.h"

namespace Prefs {

// An optional of a serializable type: none means that the entry is absent.
template <class Wrapped> struct OptionalBridge : BridgeFor<OptionalBridge<Wrapped>, std::optional<Wrapped>> {
    static std::optional<QVariant> serializeValue(const std::optional<Wrapped>& value)
    {
        if (!value)
            return std::nullopt;
        return toStored(*value);
    }

    static std::optional<std::optional<Wrapped>> deserializeValue(const QVariant& stored)
    {
        if (auto value = fromStored<Wrapped>(stored))
            return std::optional<Wrapped>(std::move(*value));
        return std::nullopt;
    }
};

} // namespace Prefs
