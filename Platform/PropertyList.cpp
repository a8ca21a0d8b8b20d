/*
 * Converts between XML property lists and QVariant trees through libplist's C API. fromXml parses
 * bytes into a plist_t tree, copies it out with the recursive toVariant and frees the tree through
 * PlistPtr. toXml goes the other way: it builds a tree with fromVariant, serializes it, and frees
 * both the tree and libplist's text buffer. isRepresentable applies the same integer and date
 * limits as fromVariant, so callers can check a value before writing it. Dates cross the boundary
 * as offsets from referenceDateMs, and integers travel as libplist's 64-bit UINT node.
 */
#include "PropertyList.h"

#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace Platform::PropertyList {

namespace {

// Property-list dates count from 2001-01-01T00:00:00Z.
constexpr qint64 referenceDateMs = 978307200000LL;

// Lets std::unique_ptr free libplist trees; PlistPtr holds void*, so each libplist call casts it
// back to plist_t.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Only the unsigned types can exceed the signed 64-bit range, and every other type passes: 2^63 as
// ULongLong fails, while any Int or LongLong passes.
bool fitsInSigned64(const QVariant& value)
{
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    return true;
}

// Dates are stored as whole seconds from the reference date in 32 bits.
std::optional<int32_t> secondsSinceReferenceDate(const QDateTime& date)
{
    if (!date.isValid())
        return std::nullopt;
    const qint64 ms = date.toMSecsSinceEpoch() - referenceDateMs;
    // Rounds towards negative infinity, not zero: ms = -1500 gives -((1500 + 999) / 1000) = -2,
    // while ms = 1500 gives 1.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // A second count outside int32_t makes the date unrepresentable, and both fromVariant and
    // isRepresentable refuse it.
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(seconds);
}

// Node types outside the cases below give an invalid QVariant, which the array and dict cases drop
// instead of storing.
QVariant toVariant(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The bits are reinterpreted, so stored values at or above 2^63 come back negative.
        return QVariant::fromValue<qint64>(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        QString value = QString::fromUtf8(text ? text : "");
        // The string is allocated by libplist and freed here after the copy; a null result becomes
        // an empty QString.
        free(text);
        return value;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray value(bytes, static_cast<qsizetype>(length));
        free(bytes);
        return value;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // usec / 1000 truncates to whole milliseconds; for example, sec = -1 and usec = 500000
        // give referenceDateMs - 1000 + 500.
        const qint64 ms = referenceDateMs + qint64(sec) * 1000 + usec / 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i)
            if (QVariant item = toVariant(plist_array_get_item(node, i)); item.isValid())
                list.append(item);
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        while (iter) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            // A null key marks the end; each key belongs to the caller and is freed after the
            // insert, and the iterator is freed after the loop.
            if (!key)
                break;
            if (QVariant value = toVariant(item); value.isValid())
                map.insert(QString::fromUtf8(key), value);
            free(key);
        }
        free(iter);
        return map;
    }
    default:
        return {};
    }
}

// Returns a new tree owned by the caller, or nullptr when value or anything nested in it has no
// property-list form.
plist_t fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        // libplist keeps the two's complement bits and writes them as a signed number.
        return fitsInSigned64(value) ? plist_new_uint(static_cast<uint64_t>(value.toLongLong())) : nullptr;
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const auto seconds = secondsSinceReferenceDate(value.toDateTime());
        // libplist writes sec + usec truncated towards zero, so a fraction would move dates
        // before 2001 one second later: hand it whole seconds only.
        return seconds ? plist_new_date(*seconds, 0) : nullptr;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        for (const QVariant& item : value.toList()) {
            plist_t node = fromVariant(item);
            // Returning here lets array's PlistPtr free the items appended so far, so no partial
            // tree escapes; release below hands ownership over only after every item has
            // converted.
            if (!node)
                return nullptr;
            plist_array_append_item(static_cast<plist_t>(array.get()), node);
        }
        return static_cast<plist_t>(array.release());
    }
    case QMetaType::QVariantMap: {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t node = fromVariant(it.value());
            if (!node)
                return nullptr;
            plist_dict_set_item(static_cast<plist_t>(dict.get()), it.key().toUtf8().constData(), node);
        }
        return static_cast<plist_t>(dict.release());
    }
    default:
        return nullptr;
    }
}

} // namespace

ParseResult fromXml(const QByteArray& xml)
{
    // The size is narrowed to uint32_t for plist_from_xml, so anything above INT32_MAX bytes is
    // refused before that cast.
    if (xml.isEmpty() || xml.size() > std::numeric_limits<int32_t>::max())
        return {std::nullopt, QStringLiteral("empty or oversized file")};
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
    // A null root is the only failure signal checked, so malformed XML and non-plist documents
    // give the same error.
    if (!root)
        return {std::nullopt, QStringLiteral("not an XML property list")};
    PlistPtr owner(root);
    // owner frees the tree only after toVariant has copied everything out of it.
    return {toVariant(root), {}};
}

bool isRepresentable(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return fitsInSigned64(value);
    case QMetaType::QDateTime:
        return secondsSinceReferenceDate(value.toDateTime()).has_value();
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), [](const QVariant& item) { return isRepresentable(item); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        // Iterating a QVariantMap yields its values, so only the values are checked; the keys are
        // already strings.
        return std::all_of(map.cbegin(), map.cend(), [](const QVariant& item) { return isRepresentable(item); });
    }
    default:
        return false;
    }
}

QByteArray toXml(const QVariant& value)
{
    // A null tree means some nested part of value is not representable, and the whole document is
    // then dropped as an empty QByteArray.
    PlistPtr root(fromVariant(value));
    if (!root)
        return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    QByteArray result(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return result;
}

} // namespace Platform::PropertyList
