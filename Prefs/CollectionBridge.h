#pragma once

#include "ElementCoding.h"

namespace Prefs {

// Custom collections (CollectionSerializable), stored as an array element by element.
template <class Collection>
    requires CollectionSerializable<Collection>::value
struct CollectionBridge : BridgeFor<CollectionBridge<Collection>, Collection> {
    using Element = typename Collection::value_type;

    static std::optional<QVariant> serializeValue(const Collection& value) { return detail::serializeElements(value); }

    static std::optional<Collection> deserializeValue(const QVariant& stored)
    {
        auto elements = detail::deserializeElements<Element>(stored);
        if (!elements)
            return std::nullopt;
        return Collection(std::make_move_iterator(elements->begin()), std::make_move_iterator(elements->end()));
    }
};

} // namespace Prefs
