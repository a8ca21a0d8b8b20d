/*
 * Turns a range of elements into a stored QVariantList and back, converting each element with its
 * own type's rules. A sequence type is then built from the decoded vector.
 */
#pragma once

#include "SerializationTraits.h"

#include <QVariantList>

// Element-by-element conversion shared by the collection bridges: all elements or nothing.
namespace Prefs::detail {

template <class Elements> std::optional<QVariant> serializeElements(const Elements& elements)
{
    QVariantList list;
    for (const auto& element : elements) {
        auto stored = toStored(element);
        if (!stored)
            return std::nullopt;
        list.append(std::move(*stored));
    }
    return QVariant(list);
}

template <class Element> std::optional<std::vector<Element>> deserializeElements(const QVariant& stored)
{
    // A stored value that is not a list gives none, even if it would decode as a single element.
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = stored.toList();
    std::vector<Element> elements;
    // QVariantList sizes are signed, hence the cast; reserving once avoids regrowth during the
    // loop.
    elements.reserve(static_cast<std::size_t>(list.size()));
    for (const QVariant& item : list) {
        auto element = fromStored<Element>(item);
        if (!element)
            return std::nullopt;
        elements.push_back(std::move(*element));
    }
    return elements;
}

// A sequence built from its stored elements, in order.
template <class Sequence> std::optional<Sequence> deserializeSequence(const QVariant& stored)
{
    auto elements = deserializeElements<typename Sequence::value_type>(stored);
    if (!elements)
        return std::nullopt;
    // Elements are moved, not copied, into the target container's iterator-range constructor,
    // keeping their stored order.
    return Sequence(std::make_move_iterator(elements->begin()), std::make_move_iterator(elements->end()));
}

} // namespace Prefs::detail
