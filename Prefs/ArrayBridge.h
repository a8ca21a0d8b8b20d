#pragma once

#include "ElementCoding.h"

#include <QList>

namespace Prefs {

template <class T> struct IsArray : std::false_type {};
template <class E, class A> struct IsArray<std::vector<E, A>> : std::true_type {};
template <class E> struct IsArray<QList<E>> : std::true_type {};

// Arrays (std::vector, QList) of serializable elements, stored as an array element by element.
template <class Array>
    requires IsArray<Array>::value
struct ArrayBridge : BridgeFor<ArrayBridge<Array>, Array> {
    static std::optional<QVariant> serializeValue(const Array& value) { return detail::serializeElements(value); }

    static std::optional<Array> deserializeValue(const QVariant& stored)
    {
        return detail::deserializeSequence<Array>(stored);
    }
};

} // namespace Prefs
