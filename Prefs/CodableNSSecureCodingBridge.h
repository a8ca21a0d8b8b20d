#pragma once

#include "NSSecureCodingBridge.h"
#include "TopLevelCodableBridge.h"

namespace Prefs {

// Codable and archivable types that prefer archiving: stored as an archive; an entry written
// earlier as JSON text still reads.
template <class Value>
    requires Archivable<Value> && Codable<Value>
struct CodableNSSecureCodingBridge : BridgeFor<CodableNSSecureCodingBridge<Value>, Value> {
    static std::optional<QVariant> serializeValue(const Value& value)
    {
        return NSSecureCodingBridge<Value>::serializeValue(value);
    }

    static std::optional<Value> deserializeValue(const QVariant& stored)
    {
        if (auto value = NSSecureCodingBridge<Value>::deserializeValue(stored))
            return value;
        return TopLevelCodableBridge<Value>::deserializeValue(stored);
    }
};

} // namespace Prefs
