/*
 * Stores std::set, std::unordered_set and QSet as an array of their elements. Reading back goes
 * through the shared element coding, and the set is rebuilt by insertion.
 */
#pragma once

#include "ElementCoding.h"

#include <QSet>

#include <set>
#include <unordered_set>

namespace Prefs {

template <class T> struct IsSet : std::false_type {};
template <class E, class C, class A> struct IsSet<std::set<E, C, A>> : std::true_type {};
template <class E, class H, class Q, class A> struct IsSet<std::unordered_set<E, H, Q, A>> : std::true_type {};
template <class E> struct IsSet<QSet<E>> : std::true_type {};

// Sets of serializable elements, stored as an array of the elements.
template <class Set>
    requires IsSet<Set>::value
struct SetBridge : BridgeFor<SetBridge<Set>, Set> {
    using Element = typename Set::value_type;

    // The stored array follows the set's iteration order, so an unordered set or QSet may store
    // the same contents in a different order.
    static std::optional<QVariant> serializeValue(const Set& value) { return detail::serializeElements(value); }

    static std::optional<Set> deserializeValue(const QVariant& stored)
    {
        auto elements = detail::deserializeElements<Element>(stored);
        if (!elements)
            return std::nullopt;
        Set set;
        // Insertion drops duplicates, so a stored array with repeated elements reads back as a
        // smaller set.
        for (auto& element : *elements)
            set.insert(std::move(element));
        return set;
    }
};

} // namespace Prefs
