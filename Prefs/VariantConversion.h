#pragma once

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
        if (variant.metaType() == QMetaType::fromType<Value>())
            return variant.value<Value>();
        QVariant converted = variant;
        if (variant.isValid() && converted.convert(QMetaType::fromType<Value>()))
            return converted.value<Value>();
        return std::nullopt;
    }
};

template <> struct VariantConversion<bool> {
    static QVariant toVariant(bool value) { return value; }
    static std::optional<bool> fromVariant(const QVariant& variant)
    {
        if (variant.typeId() != QMetaType::Bool)
            return std::nullopt;
        return variant.toBool();
    }
};

// Integers accept any number with a whole value in range; QML numbers are often doubles.
template <class Value>
    requires(std::integral<Value> && !std::same_as<Value, bool>)
struct VariantConversion<Value> {
    static QVariant toVariant(Value value) { return QVariant::fromValue(value); }
    static std::optional<Value> fromVariant(const QVariant& variant)
    {
        bool ok = false;
        const double number = variant.toDouble(&ok);
        if (!ok || variant.typeId() == QMetaType::QString || variant.typeId() == QMetaType::Bool)
            return std::nullopt;
        if (number != static_cast<double>(static_cast<qint64>(number)))
            return std::nullopt;
        if (!std::in_range<Value>(static_cast<qint64>(number)))
            return std::nullopt;
        return static_cast<Value>(number);
    }
};

// None is null in QML, and null or undefined from QML is none.
template <class Wrapped> struct VariantConversion<std::optional<Wrapped>> {
    static QVariant toVariant(const std::optional<Wrapped>& value)
    {
        return value ? VariantConversion<Wrapped>::toVariant(*value) : QVariant::fromValue(nullptr);
    }
    static std::optional<std::optional<Wrapped>> fromVariant(const QVariant& variant)
    {
        if (!variant.isValid() || variant.isNull())
            return std::optional<Wrapped>();
        if (auto value = VariantConversion<Wrapped>::fromVariant(variant))
            return std::optional<Wrapped>(std::move(*value));
        return std::nullopt;
    }
};

} // namespace Prefs
