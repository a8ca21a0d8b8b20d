/*
 * Stores flag sets and other set-algebra types as arrays of their elements. SetAlgebraSerializable
 * splits a value into elements and joins them back, and the shared element coding handles the
 * array itself.
 */
#pragma once

#include "ElementCoding.h"

#include <QFlags>

#include <bit>

namespace Prefs {

// Flag sets are sets of their single flags.
template <class Enum> struct SetAlgebraSerializable<QFlags<Enum>> {
    using Element = Enum;
    using Bits = std::make_unsigned_t<typename QFlags<Enum>::Int>;

    static std::vector<Enum> toArray(QFlags<Enum> flags)
    {
        std::vector<Enum> elements;
        // bits &= bits - 1 clears the lowest set bit each step, while bits & (~bits + 1) isolates
        // it. Example: flags 0b0110 give element 0b0010, then 0b0100, then bits reach 0 and the
        // loop ends. The unsigned type keeps this arithmetic well defined for the top bit.
        for (Bits bits = static_cast<Bits>(flags.toInt()); bits != 0; bits &= bits - 1)
            elements.push_back(static_cast<Enum>(bits & (~bits + 1)));
        return elements;
    }

    static QFlags<Enum> fromArray(const std::vector<Enum>& elements)
    {
        QFlags<Enum> flags;
        // A duplicate element only sets the same bit again, and an empty array gives no flags.
        for (Enum element : elements)
            flags |= element;
        return flags;
    }
};

// Set-algebra types (SetAlgebraSerializable), stored as an array of their elements.
template <SetAlgebra Value> struct SetAlgebraBridge : BridgeFor<SetAlgebraBridge<Value>, Value> {
    using Algebra = SetAlgebraSerializable<Value>;
    using Element = typename Algebra::Element;

    static std::optional<QVariant> serializeValue(const Value& value)
    {
        return detail::serializeElements(Algebra::toArray(value));
    }

    static std::optional<Value> deserializeValue(const QVariant& stored)
    {
        if (auto elements = detail::deserializeElements<Element>(stored))
            return Algebra::fromArray(*elements);
        return std::nullopt;
    }
};

} // namespace Prefs
