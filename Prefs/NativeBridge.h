#pragma once

#include "SerializationTraits.h"

#include "Platform/Preferences/UserDefaults.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <utility>

namespace Prefs {

// Values the store holds as they are: bool, integers (as qint64), floating point (as double),
// text, dates (UTC) and data.
template <class T>
concept NativelyStored = std::integral<T> || std::floating_point<T> || std::same_as<T, QString> ||
    std::same_as<T, QDateTime> || std::same_as<T, QByteArray>;

template <NativelyStored Value> struct NativeBridge : BridgeFor<NativeBridge<Value>, Value> {
    static std::optional<QVariant> serializeValue(const Value& value)
    {
        if constexpr (std::same_as<Value, bool>)
            return QVariant(value);
        else if constexpr (std::integral<Value>)
            // Unsigned 64-bit values above the signed range keep their bits and read back the same.
            return QVariant::fromValue(static_cast<qint64>(value));
        else if constexpr (std::floating_point<Value>)
            return QVariant(static_cast<double>(value));
        else if constexpr (std::same_as<Value, QDateTime>)
            return QVariant(value.toUTC());
        else
            return QVariant(value);
    }

    // A type cast: a stored value of another type gives none. A Bool is a boolean, or a number
    // that is exactly 0 or 1.
    static std::optional<Value> deserializeValue(const QVariant& stored)
    {
        const int type = stored.typeId();
        if constexpr (std::same_as<Value, bool>) {
            // The plain boolForKey reads by the same rule.
            return Platform::storedBool(stored);
        } else if constexpr (std::same_as<Value, quint64>) {
            if (type == QMetaType::LongLong)
                return static_cast<quint64>(stored.toLongLong());
        } else if constexpr (std::integral<Value>) {
            if (type == QMetaType::LongLong && std::in_range<Value>(stored.toLongLong()))
                return static_cast<Value>(stored.toLongLong());
        } else if constexpr (std::floating_point<Value>) {
            if (type == QMetaType::Double || type == QMetaType::LongLong)
                return static_cast<Value>(stored.toDouble());
        } else {
            if (type == QMetaType::fromType<Value>().id())
                return stored.value<Value>();
        }
        return std::nullopt;
    }
};

} // namespace Prefs
