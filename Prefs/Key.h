#pragma once

#include "Platform/UserDefaults.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace Prefs {

// A named entry of a store.
class _AnyKey {
public:
    _AnyKey(QString name, Platform::UserDefaults& suite) : name_(std::move(name)), suite_(&suite) {}
    virtual ~_AnyKey() = default;

    const QString& name() const { return name_; }
    Platform::UserDefaults& suite() const { return *suite_; }
    // Removes the entry, so the next read yields the default.
    void reset() const { suite_->removeObject(name_); }

private:
    QString name_;
    Platform::UserDefaults* suite_;
};

namespace detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// Native store values (bool, integer, double, text, date) and optionals of them.
template <class Value> std::optional<QVariant> toStored(const Value& value)
{
    if constexpr (IsOptional<Value>::value) {
        if (!value)
            return std::nullopt;
        return toStored(*value);
    } else if constexpr (std::is_same_v<Value, bool>) {
        return QVariant(value);
    } else if constexpr (std::is_integral_v<Value>) {
        return QVariant::fromValue<qint64>(value);
    } else if constexpr (std::is_floating_point_v<Value>) {
        return QVariant(double(value));
    } else if constexpr (std::is_same_v<Value, QDateTime>) {
        return QVariant(value.toUTC());
    } else {
        return QVariant::fromValue(value);
    }
}

template <class Value> std::optional<Value> fromStored(const QVariant& stored)
{
    if constexpr (IsOptional<Value>::value) {
        using Inner = typename Value::value_type;
        if (auto inner = fromStored<Inner>(stored))
            return Value(*inner);
        return std::nullopt;
    } else if constexpr (std::is_same_v<Value, bool>) {
        if (stored.typeId() != QMetaType::Bool)
            return std::nullopt;
        return stored.toBool();
    } else if constexpr (std::is_integral_v<Value>) {
        if (stored.typeId() != QMetaType::LongLong)
            return std::nullopt;
        return static_cast<Value>(stored.toLongLong());
    } else if constexpr (std::is_floating_point_v<Value>) {
        if (stored.typeId() != QMetaType::Double && stored.typeId() != QMetaType::LongLong)
            return std::nullopt;
        return static_cast<Value>(stored.toDouble());
    } else {
        if (stored.typeId() != QMetaType::fromType<Value>().id())
            return std::nullopt;
        return stored.value<Value>();
    }
}

} // namespace detail

// A typed key: a name in a store, a value type and a default.
template <class Value> class Key : public _AnyKey {
public:
    Key(QString name, Value defaultValue, Platform::UserDefaults& suite = Platform::UserDefaults::standard(),
        bool iCloud = false)
        : Key(std::move(name), [defaultValue] { return defaultValue; }, suite, iCloud) {}

    Key(QString name, std::function<Value()> defaultGetter,
        Platform::UserDefaults& suite = Platform::UserDefaults::standard(), bool iCloud = false)
        : _AnyKey(std::move(name), suite), defaultGetter_(std::move(defaultGetter))
    {
        (void)iCloud; // no synchronizer on this platform
        if (auto stored = detail::toStored(defaultGetter_()))
            suite.registerDefaults({{this->name(), *stored}});
    }

    Value defaultValue() const { return defaultGetter_(); }

    Value read() const
    {
        const QVariant stored = suite().objectForKey(name());
        if (!stored.isValid())
            return defaultValue();
        if (auto value = detail::fromStored<Value>(stored))
            return *value;
        return defaultValue();
    }

    void write(const Value& value) const
    {
        if (auto stored = detail::toStored(value))
            suite().setObject(*stored, name());
        else
            suite().removeObject(name());
    }

private:
    std::function<Value()> defaultGetter_;
};

template <class Value> Value get(const Key<Value>& key) { return key.read(); }
template <class Value> void set(const Key<Value>& key, const Value& value) { key.write(value); }

} // namespace Prefs
