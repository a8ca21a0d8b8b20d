#pragma once

#include "JsonText.h"
#include "SerializationTraits.h"

namespace Prefs {

// Stored as text: the value encoded as JSON with sorted object keys. A value that cannot be
// encoded is reported on the console and not stored.
template <Codable Value> struct TopLevelCodableBridge : BridgeFor<TopLevelCodableBridge<Value>, Value> {
    static std::optional<QVariant> serializeValue(const Value& value)
    {
        if (auto text = JsonText::encode(JsonCoding<Value>::encode(value)))
            return QVariant(*text);
        return std::nullopt;
    }

    static std::optional<Value> deserializeValue(const QVariant& stored)
    {
        if (stored.typeId() != QMetaType::QString)
            return std::nullopt;
        if (auto json = JsonText::decode(stored.toString()))
            return JsonCoding<Value>::decode(*json);
        return std::nullopt;
    }
};

} // namespace Prefs
