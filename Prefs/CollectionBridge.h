#pragma once

#include "ElementCoding.h"

namespace Prefs {

// Custom collections (CollectionSerializable), stored as an array element by element.
template <class Collection>
    requires CollectionSerializable<Collection>::value
struct CollectionBridge : BridgeFor<CollectionBridge<Collection>, Collection> {
    static std::optional<QVariant> serializeValue(const Collection& value) { return detail::serializeElements(value); }

    static std::optional<Collection> deserializeValue(const QVariant& stored)
    {
        return detail::deserializeSequence<Collection>(stored);
    }
};

} // namespace Prefs
