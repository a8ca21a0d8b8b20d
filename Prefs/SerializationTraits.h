#pragma once

#include <QJsonValue>
#include <QVariant>

#include <concepts>
#include <optional>
#include <type_traits>
#include <vector>

// What a value type can declare so that it can be stored, and the shared shape of bridges.
namespace Prefs {

// The storable value types. The bridge is chosen automatically (see Serializable.h); a type can
// also specialize this with its own `Bridge` and `isNativelySupported`.
template <class T> struct Serializable;

// Stored form of a value, none when it cannot be serialized.
template <class T> std::optional<QVariant> toStored(const T& value);
// Value of a stored form, none when the form does not convert.
template <class T> std::optional<T> fromStored(const QVariant& stored);

// Raw-representable types: enums get this for their underlying type. Other types specialize it
// with `RawValue`, `rawValue(const T&)` and `fromRawValue(const RawValue&) -> std::optional<T>`.
template <class T> struct RawRepresentation {};

template <class T>
    requires std::is_enum_v<T>
struct RawRepresentation<T> {
    using RawValue = std::underlying_type_t<T>;
    static RawValue rawValue(T value) { return static_cast<RawValue>(value); }
    static std::optional<T> fromRawValue(RawValue raw) { return static_cast<T>(raw); }
};

template <class T>
concept RawRepresentable = requires(const T& value) {
    typename RawRepresentation<T>::RawValue;
    { RawRepresentation<T>::rawValue(value) } -> std::convertible_to<typename RawRepresentation<T>::RawValue>;
};

// Codable types specialize this with `encode(const T&) -> QJsonValue` (QJsonValue::Undefined when
// the value cannot be encoded) and `decode(const QJsonValue&) -> std::optional<T>`.
template <class T> struct JsonCoding {};

template <class T>
concept Codable = requires(const T& value, const QJsonValue& json) {
    { JsonCoding<T>::encode(value) } -> std::convertible_to<QJsonValue>;
    { JsonCoding<T>::decode(json) } -> std::same_as<std::optional<T>>;
};

// Securely archivable types (QDataStream operators) opt in by specializing this as true.
template <class T> struct SecureArchivable : std::false_type {};

template <class T>
concept Archivable = SecureArchivable<T>::value;

// Choices for types that could use two bridges.
template <class T> struct PreferRawRepresentable : std::false_type {}; // raw value over JSON
template <class T> struct PreferNSSecureCoding : std::false_type {};   // archive over JSON

// Custom collections opt in by specializing this as true; they need `value_type`, begin/end and
// construction from an iterator range.
template <class T> struct CollectionSerializable : std::false_type {};

// Set-algebra types specialize this with `Element`, `toArray(const T&) -> std::vector<Element>`
// and `fromArray(const std::vector<Element>&) -> T`. QFlags have it (see SetAlgebraBridge.h).
template <class T> struct SetAlgebraSerializable {};

template <class T>
concept SetAlgebra = requires(const T& value) {
    typename SetAlgebraSerializable<T>::Element;
    { SetAlgebraSerializable<T>::toArray(value) };
};

// Types whose values can be "none": an entry holding none is absent from the store.
template <class T> struct PrefsOptionalProtocol {
    static constexpr bool adopted = false;
    static bool isNil(const T&) { return false; }
};

template <class T> struct PrefsOptionalProtocol<std::optional<T>> {
    static constexpr bool adopted = true;
    static bool isNil(const std::optional<T>& value) { return !value.has_value(); }
};

template <class T> bool isNil(const T& value) { return PrefsOptionalProtocol<T>::isNil(value); }

// The common shape of a bridge: none in, none out; `Derived` converts present values.
template <class Derived, class Value> struct BridgeFor {
    using ValueType = Value;

    static std::optional<QVariant> serialize(const std::optional<Value>& value)
    {
        if (!value)
            return std::nullopt;
        return Derived::serializeValue(*value);
    }

    static std::optional<Value> deserialize(const std::optional<QVariant>& stored)
    {
        if (!stored || !stored->isValid())
            return std::nullopt;
        return Derived::deserializeValue(*stored);
    }
};

} // namespace Prefs
