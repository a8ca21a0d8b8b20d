/*
 * Converts type-erased preference values to and from the store's QVariant form and gives them
 * structural equality and hashing. Arrays and dictionaries are built by nesting the stored
 * variants of their items. Values read from the store are accepted only when every nested part is
 * of a storable kind. Equality and hashing walk the same nested structure and compare type ids
 * first, so values of different kinds never match.
 */
#include "AnySerializable.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Prefs {

namespace {

// Recursive: one unsupported value anywhere rejects the whole value, while an empty list or map
// passes. A plain int variant falls to the default and is rejected; integers must arrive as
// qint64.
bool holdsStorableKind(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QDateTime:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), holdsStorableKind);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), holdsStorableKind);
    }
    default:
        return false;
    }
}

bool sameValue(const QVariant& lhs, const QVariant& rhs)
{
    // Differing type ids never compare equal, so a bool never matches an integer.
    if (lhs.typeId() != rhs.typeId())
        return false;
    if (lhs.typeId() == QMetaType::QVariantList) {
        const QVariantList left = lhs.toList(), right = rhs.toList();
        return std::equal(left.cbegin(), left.cend(), right.cbegin(), right.cend(), sameValue);
    }
    if (lhs.typeId() == QMetaType::QVariantMap) {
        const QVariantMap left = lhs.toMap(), right = rhs.toMap();
        // Keys are compared first because the element-wise comparison looks only at values; both
        // maps iterate in key order, so the values line up.
        return left.keys() == right.keys() &&
            std::equal(left.cbegin(), left.cend(), right.cbegin(), right.cend(), sameValue);
    }
    return lhs == rhs;
}

std::size_t hashValue(const QVariant& value, std::size_t basis)
{
    // The type id is mixed in first, matching sameValue, which separates kinds before comparing
    // payloads.
    basis = qHashMulti(basis, value.typeId());
    switch (value.typeId()) {
    case QMetaType::Bool:
        return qHash(value.toBool(), basis);
    case QMetaType::LongLong:
        return qHash(value.toLongLong(), basis);
    case QMetaType::Double:
        return qHash(value.toDouble(), basis);
    case QMetaType::QString:
        return qHash(value.toString(), basis);
    case QMetaType::QDateTime:
        return qHash(value.toDateTime(), basis);
    case QMetaType::QByteArray:
        return qHash(value.toByteArray(), basis);
    case QMetaType::QVariantList:
        for (const QVariant& item : value.toList())
            basis = hashValue(item, basis);
        return basis;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            basis = hashValue(it.value(), qHash(it.key(), basis));
        return basis;
    }
    default:
        // Other kinds hash by their type id alone.
        return basis;
    }
}

} // namespace

AnySerializable::AnySerializable(const Array& array)
{
    QVariantList list;
    for (const AnySerializable& item : array)
        list.append(item.value_);
    value_ = list;
}

AnySerializable::AnySerializable(std::initializer_list<Entry> dictionary)
{
    QVariantMap map;
    for (const auto& [key, item] : dictionary) {
        // A repeated key in a dictionary literal prints the key and aborts rather than keeping one
        // of the values.
        if (map.contains(key)) {
            std::fprintf(stderr, "Duplicate values for key: '%s'\n", qPrintable(key));
            std::abort();
        }
        map.insert(key, item.value_);
    }
    value_ = map;
}

std::optional<AnySerializable> AnySerializable::fromStored(const QVariant& stored)
{
    // An invalid variant, an absent entry, becomes null rather than a failure.
    if (!stored.isValid())
        return AnySerializable();
    if (!holdsStorableKind(stored))
        return std::nullopt;
    AnySerializable value;
    value.value_ = stored;
    return value;
}

bool operator==(const AnySerializable& lhs, const AnySerializable& rhs) { return sameValue(lhs.value_, rhs.value_); }

std::size_t AnySerializable::hash(std::size_t basis) const { return hashValue(value_, basis); }

} // namespace Prefs
