#pragma once

#include "SerializationTraits.h"

#include <QString>
#include <QVariant>

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Prefs {

// A type-erased storable value: null, bool, integer, floating point, text, array or dictionary
// (and, when read from the store, a date or data). Values of different kinds are never equal.
class AnySerializable {
public:
    using Array = std::vector<AnySerializable>;
    using Entry = std::pair<QString, AnySerializable>;

    AnySerializable() = default; // null
    AnySerializable(std::nullptr_t) {}
    AnySerializable(bool value) : value_(value) {}
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    AnySerializable(Integer value) : value_(QVariant::fromValue(static_cast<qint64>(value)))
    {
    }
    template <std::floating_point Real> AnySerializable(Real value) : value_(static_cast<double>(value)) {}
    AnySerializable(const char* text) : value_(QString::fromUtf8(text)) {}
    AnySerializable(const QString& text) : value_(text) {}
    AnySerializable(const Array& array);
    // A dictionary literal. The same key twice is a programming error that stops the process.
    AnySerializable(std::initializer_list<Entry> dictionary);

    // None when the stored value is of a kind this type does not hold.
    static std::optional<AnySerializable> fromStored(const QVariant& stored);

    bool isNull() const { return !value_.isValid(); }
    // The store's form: bool, qint64, double, QString, QDateTime, QByteArray, QVariantList,
    // QVariantMap, or an invalid QVariant for null.
    const QVariant& storedValue() const { return value_; }
    template <class T> std::optional<T> get() const { return isNull() ? std::nullopt : Prefs::fromStored<T>(value_); }

    // Hidden friends, so that literals never convert to this type to reach them.
    friend bool operator==(const AnySerializable& lhs, const AnySerializable& rhs);
    friend std::size_t qHash(const AnySerializable& value, std::size_t basis = 0) { return value.hash(basis); }
    std::size_t hash(std::size_t basis = 0) const;

private:
    QVariant value_;
};

template <> struct PrefsOptionalProtocol<AnySerializable> {
    static constexpr bool adopted = true;
    static bool isNil(const AnySerializable& value) { return value.isNull(); }
};

} // namespace Prefs

template <> struct std::hash<Prefs::AnySerializable> {
    std::size_t operator()(const Prefs::AnySerializable& value) const { return value.hash(); }
};
