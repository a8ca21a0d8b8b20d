#pragma once

#include "RawRepresentableBridge.h"
#include "TopLevelCodableBridge.h"

namespace Prefs {

// Raw-representable and codable types that prefer the raw value: stored as the raw value; an
// entry written earlier as JSON text still reads.
template <class Value>
    requires RawRepresentable<Value> && Codable<Value>
struct RawRepresentableCodableBridge : BridgeFor<RawRepresentableCodableBridge<Value>, Value> {
    static std::optional<QVariant> serializeValue(const Value& value)
    {
        return RawRepresentableBridge<Value>::serializeValue(value);
    }

    static std::optional<Value> deserializeValue(const QVariant& stored)
    {
        if (auto value = RawRepresentableBridge<Value>::deserializeValue(stored))
            return value;
        return TopLevelCodableBridge<Value>::deserializeValue(stored);
    }
};

} // namespace Prefs
