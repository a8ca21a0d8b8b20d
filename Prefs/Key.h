#pragma once

#include "AnyKey.h"
#include "Serializable.h"

#include <concepts>
#include <functional>
#include <type_traits>

namespace Prefs {

// A typed key: a name in a store, a value type and a default. Creating one registers the
// default's stored form in the store's registration domain (nothing for an optional holding none).
template <class Value> class Key : public AnyKey {
public:
    using DefaultGetter = std::function<Value()>;

    Key(QString name, Value defaultValue, Platform::UserDefaults& suite = Platform::UserDefaults::standard(),
        bool cloudSync = false)
        : Key(std::move(name), DefaultGetter([defaultValue] { return defaultValue; }), suite, cloudSync)
    {
    }

    // The default is computed when needed: at creation for registration, and at each read that
    // finds no value.
    template <std::invocable Getter>
        requires std::convertible_to<std::invoke_result_t<Getter>, Value>
    Key(QString name, Getter defaultGetter, Platform::UserDefaults& suite = Platform::UserDefaults::standard(),
        bool cloudSync = false)
        : AnyKey(std::move(name), suite), defaultGetter_(std::move(defaultGetter))
    {
        (void)cloudSync; // there is no cloud synchronizer to hand the key to
        registerDefault();
    }

    // A typed key always has a default.
    Key(QString name, Platform::UserDefaults& suite) = delete;

    Value defaultValue() const { return defaultGetter_(); }

    // The stored value, or the default when the entry is absent or does not convert.
    Value read() const { return valueOrDefault(suite().objectForKey(name())); }

    // Stores the value; none (or a value that does not serialize) removes the entry.
    void write(const Value& value) const
    {
        if (isNil(value)) {
            suite().removeObject(name());
            return;
        }
        if (auto stored = toStored(value))
            suite().setObject(*stored, name());
        else
            suite().removeObject(name());
    }

    // The read rules applied to a stored form, for change records.
    Value valueOrDefault(const QVariant& stored) const
    {
        if (!stored.isValid())
            return defaultValue();
        if (auto value = fromStored<Value>(stored))
            return std::move(*value);
        return defaultValue();
    }

private:
    void registerDefault() const
    {
        const Value initial = defaultValue();
        if (isNil(initial))
            return;
        if (auto stored = toStored(initial))
            suite().registerDefaults({{name(), *stored}});
    }

    DefaultGetter defaultGetter_;
};

template <class Value> Value get(const Key<Value>& key) { return key.read(); }

template <class Value> void set(const Key<Value>& key, const std::type_identity_t<Value>& value) { key.write(value); }

// Read-modify-write: reads once, lets `change` edit the value, writes once.
template <class Value, class Change> void update(const Key<Value>& key, Change&& change)
{
    Value value = key.read();
    std::forward<Change>(change)(value);
    key.write(value);
}

} // namespace Prefs
