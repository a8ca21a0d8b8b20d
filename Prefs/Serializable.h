/*
 * Picks, at compile time, the bridge that converts each preference value type to and from its
 * stored QVariant. It also offers toStored and fromStored as the entry points other bridges use
 * for nested values. Element, bound and raw types recurse through these functions, so a type's
 * storage follows from the bridges of its parts. A type that matches no branch fails to compile
 * with the static_assert message.
 */
#pragma once

#include "AnyBridge.h"
#include "ArrayBridge.h"
#include "CodableNSSecureCodingBridge.h"
#include "CollectionBridge.h"
#include "ColorBridge.h"
#include "DictionaryBridge.h"
#include "NSSecureCodingBridge.h"
#include "NativeBridge.h"
#include "OptionalBridge.h"
#include "RangeBridge.h"
#include "RawRepresentableBridge.h"
#include "RawRepresentableCodableBridge.h"
#include "SerializationTraits.h"
#include "SetAlgebraBridge.h"
#include "SetBridge.h"
#include "TopLevelCodableBridge.h"
#include "URLBridge.h"
#include "UUIDBridge.h"

namespace Prefs {

namespace detail {

// Detects std::optional so it gets the optional bridge instead of falling through to the later
// checks.
template <class T> struct IsStdOptional : std::false_type {};
template <class T> struct IsStdOptional<std::optional<T>> : std::true_type {};

// Dependent false, so the static_assert fires only when that branch is actually instantiated for
// some T.
template <class> inline constexpr bool unsupportedType = false;

// The bridge of a value type. Specific kinds come first; of two possible bridges, the marker
// traits PreferNSSecureCoding and PreferRawRepresentable choose.
template <class T> constexpr auto automaticBridge()
{
    // Order matters: a natively stored type never reaches the range or collection checks. A type
    // that is codable and archivable takes one of those bridges before any raw-value branch is
    // tried.
    if constexpr (NativelyStored<T>)
        return std::type_identity<NativeBridge<T>>{};
    else if constexpr (IsStdOptional<T>::value)
        return std::type_identity<OptionalBridge<typename T::value_type>>{};
    else if constexpr (std::same_as<T, AnySerializable>)
        return std::type_identity<AnyBridge>{};
    else if constexpr (std::same_as<T, QUrl>)
        return std::type_identity<URLBridge>{};
    else if constexpr (std::same_as<T, QUuid>)
        return std::type_identity<UUIDBridge>{};
    else if constexpr (std::same_as<T, QColor>)
        return std::type_identity<ColorBridge>{};
    else if constexpr (IsRange<T>::value)
        return std::type_identity<RangeBridge<T>>{};
    else if constexpr (IsArray<T>::value)
        return std::type_identity<ArrayBridge<T>>{};
    else if constexpr (IsSet<T>::value)
        return std::type_identity<SetBridge<T>>{};
    else if constexpr (IsDictionary<T>::value)
        return std::type_identity<DictionaryBridge<T>>{};
    else if constexpr (SetAlgebra<T>)
        return std::type_identity<SetAlgebraBridge<T>>{};
    else if constexpr (CollectionSerializable<T>::value)
        return std::type_identity<CollectionBridge<T>>{};
    else if constexpr (Codable<T> && Archivable<T>) {
        // With both JSON and an archive available, JSON wins unless the type sets
        // PreferNSSecureCoding.
        if constexpr (PreferNSSecureCoding<T>::value)
            return std::type_identity<CodableNSSecureCodingBridge<T>>{};
        else
            return std::type_identity<TopLevelCodableBridge<T>>{};
    } else if constexpr (Archivable<T>)
        return std::type_identity<NSSecureCodingBridge<T>>{};
    else if constexpr (Codable<T> && RawRepresentable<T>) {
        // JSON likewise wins over the raw value unless PreferRawRepresentable is set; for example,
        // an enum given a JsonCoding is stored as JSON text by default.
        if constexpr (PreferRawRepresentable<T>::value)
            return std::type_identity<RawRepresentableCodableBridge<T>>{};
        else
            return std::type_identity<TopLevelCodableBridge<T>>{};
    } else if constexpr (RawRepresentable<T>)
        return std::type_identity<RawRepresentableBridge<T>>{};
    else if constexpr (Codable<T>)
        return std::type_identity<TopLevelCodableBridge<T>>{};
    else
        static_assert(unsupportedType<T>, "Not a storable preference value type: give it a bridge");
}

} // namespace detail

// Bridge is the type wrapped in the type_identity that automaticBridge returns, so the function is
// only evaluated for its return type.
template <class T> struct Serializable {
    using Bridge = typename decltype(detail::automaticBridge<T>())::type;
    // Stored directly, without conversion.
    static constexpr bool isNativelySupported = NativelyStored<T>;
};

template <class T> std::optional<QVariant> toStored(const T& value)
{
    // Wrapping in optional reuses BridgeFor::serialize; a present value always reaches the
    // bridge's serializeValue.
    return Serializable<T>::Bridge::serialize(std::optional<T>(value));
}

template <class T> std::optional<T> fromStored(const QVariant& stored)
{
    // An invalid QVariant becomes none in BridgeFor::deserialize before the bridge's
    // deserializeValue sees it.
    return Serializable<T>::Bridge::deserialize(std::optional<QVariant>(stored));
}

} // namespace Prefs
