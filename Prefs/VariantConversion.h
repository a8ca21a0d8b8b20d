/*
 * Converts a key's value between its C++ type and the QVariant that QML reads and writes. The
 * generic form accepts an exact type match or any conversion Qt offers. Booleans, integers and
 * optionals get stricter rules, so a QML value of the wrong kind is refused rather than coerced.
 */
#pragma once

#include "Platform/Preferences/UserDefaults.h"

#include <QDateTime>
#include <QVariant>

#include <concepts>
#include <optional>
#include <utility>

namespace Prefs {

// How a key's value travels to and from QML. Specialize for value types QVariant cannot carry.
template <class Value> struct VariantConversion {
    static QVariant toVariant(const Value& value) { return QVariant::fromValue(value); }

    static std::optional<Value> fromVariant(const QVariant& variant)
    {
        // An exact type match is taken without any conversion.
        if (variant.metaType() == QMetaType::fromType<Value>())
            return variant.value<Value>();
        QVariant converted = variant;
        // An invalid variant is refused before conversion is tried; otherwise it is refused when
        // Qt has no conversion to the type.
        if (variant.isValid() && converted.convert(QMetaType::fromType<Value>()))
            return converted.value<Value>();
        return std::nullopt;
    }
};

template <> struct VariantConversion<bool> {
    static QVariant toVariant(bool value) { return value; }
    static std::optional<bool> fromVariant(const QVariant& variant)
    {
        // Only a real bool passes; a number or the text "true" is refused, unlike with
        // QVariant::toBool.
        if (variant.typeId() != QMetaType::Bool)
            return std::nullopt;
        return variant.toBool();
    }
};

// Integers accept any number with a whole value in range; QML numbers are often doubles. Text,
// booleans, fractions, infinities and NaN are refused.
template <class Value>
    requires(std::integral<Value> && !std::same_as<Value, bool>)
struct VariantConversion<Value> {
    static QVariant toVariant(Value value) { return QVariant::fromValue(value); }
    static std::optional<Value> fromVariant(const QVariant& variant)
    {
        // Signed kinds are widened to qint64 and unsigned kinds to quint64, so the range check
        // always sees the exact value.
        switch (variant.typeId()) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::Char:
            return inRange(variant.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return inRange(variant.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = variant.toDouble();
            // A number is refused unless its whole part comes back equal to it. For example, 3.0
            // gives 3 and passes; 3.5 gives 3, which differs, and is refused.
            const std::optional<qint64> whole = Platform::wholePart(number);
            if (!whole || static_cast<double>(*whole) != number)
                return std::nullopt;
            return inRange(*whole);
        }
        default:
            return std::nullopt;
        }
    }

private:
    template <class Number> static std::optional<Value> inRange(Number number)
    {
        // std::in_range compares correctly across signedness; for a uint8_t key, both 300 and -1
        // are refused.
        if (!std::in_range<Value>(number))
            return std::nullopt;
        return static_cast<Value>(number);
    }
};

// None is null in QML, and null or undefined from QML is none.
template <class Wrapped> struct VariantConversion<std::optional<Wrapped>> {
    static QVariant toVariant(const std::optional<Wrapped>& value)
    {
        // None is sent as a QVariant holding nullptr, which QML sees as null.
        return value ? VariantConversion<Wrapped>::toVariant(*value) : QVariant::fromValue(nullptr);
    }
    static std::optional<std::optional<Wrapped>> fromVariant(const QVariant& variant)
    {
        // Undefined and null both give a present outer optional holding none, which clears the
        // key. Only a value of the wrong kind gives the outer none, which means the value is
        // refused.
        if (!variant.isValid() || variant.isNull())
            return std::optional<Wrapped>();
        if (auto value = VariantConversion<Wrapped>::fromVariant(variant))
            return std::optional<Wrapped>(std::move(*value));
        return std::nullopt;
    }
};

} // namespace Prefs
