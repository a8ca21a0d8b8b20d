/*
 * Stores a value as its raw value through RawRepresentation and reads it back through the raw
 * type's own bridge, so the stored form is whatever that bridge produces.
 */
#pragma once

#include "SerializationTraits.h"

namespace Prefs {

// Stored as the raw value.
template <RawRepresentable Value> struct RawRepresentableBridge : BridgeFor<RawRepresentableBridge<Value>, Value> {
    using Raw = typename RawRepresentation<Value>::RawValue;

    static std::optional<QVariant> serializeValue(const Value& value)
    {
        return toStored<Raw>(RawRepresentation<Value>::rawValue(value));
    }

    static std::optional<Value> deserializeValue(const QVariant& stored)
    {
        // A raw value that reads back but that fromRawValue refuses gives none; for enums every
        // raw value is accepted.
        if (auto raw = fromStored<Raw>(stored))
            return RawRepresentation<Value>::fromRawValue(*raw);
        return std::nullopt;
    }
};

} // namespace Prefs
