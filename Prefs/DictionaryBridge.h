/*
 * Converts dictionaries keyed by QString (std::map, std::unordered_map, QMap, QHash) to and from a
 * stored QVariantMap, passing each value through its own type's serialization. Conversion is all
 * or nothing: if one value fails to serialize or deserialize, the whole result is none. The
 * IsDictionary trait restricts the bridge to these four container families.
 */
#pragma once

#include "SerializationTraits.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <map>
#include <unordered_map>

namespace Prefs {

// Only text-keyed maps qualify; a map keyed by int stays false, and the bridge's requires clause
// rejects it.
template <class T> struct IsDictionary : std::false_type {};
template <class V, class C, class A> struct IsDictionary<std::map<QString, V, C, A>> : std::true_type {};
template <class V, class H, class E, class A> struct IsDictionary<std::unordered_map<QString, V, H, E, A>> : std::true_type {};
template <class V> struct IsDictionary<QMap<QString, V>> : std::true_type {};
template <class V> struct IsDictionary<QHash<QString, V>> : std::true_type {};

// Dictionaries with text keys and serializable values, stored as a dictionary value by value.
template <class Dictionary>
    requires IsDictionary<Dictionary>::value
struct DictionaryBridge : BridgeFor<DictionaryBridge<Dictionary>, Dictionary> {
    using Element = typename Dictionary::mapped_type;

    static std::optional<QVariant> serializeValue(const Dictionary& value)
    {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it) {
            auto stored = toStored(entryValue(it));
            if (!stored)
                return std::nullopt;
            // QVariantMap orders its keys, so an unordered source is stored sorted by key.
            map.insert(entryKey(it), std::move(*stored));
        }
        return QVariant(map);
    }

    static std::optional<Dictionary> deserializeValue(const QVariant& stored)
    {
        // Any stored form other than a map, such as a list, gives none rather than an empty
        // dictionary.
        if (stored.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = stored.toMap();
        Dictionary dictionary;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto element = fromStored<Element>(it.value());
            if (!element)
                return std::nullopt;
            // Standard maps provide insert_or_assign, while Qt's insert already replaces an
            // existing key. Keys are unique in the source map either way, so no entry is
            // overwritten.
            if constexpr (requires { dictionary.insert_or_assign(it.key(), std::move(*element)); })
                dictionary.insert_or_assign(it.key(), std::move(*element));
            else
                dictionary.insert(it.key(), std::move(*element));
        }
        return dictionary;
    }

private:
    // Qt's and the standard library's iterators name their key and value differently.
    template <class It> static const QString& entryKey(const It& it)
    {
        if constexpr (requires { it->first; })
            return it->first;
        else
            return it.key();
    }
    template <class It> static const Element& entryValue(const It& it)
    {
        if constexpr (requires { it->first; })
            return it->second;
        else
            return it.value();
    }
};

} // namespace Prefs
