#include "Platform/Preferences/PropertyList.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <plist/plist.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace Platform::PropertyList {

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

const QString dateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

bool isInteger(const QVariant& value)
{
    static const std::array types{QMetaType::Int,      QMetaType::LongLong, QMetaType::UInt,
                                  QMetaType::ULongLong, QMetaType::Long,    QMetaType::ULong};
    return std::find(types.begin(), types.end(), value.typeId()) != types.end();
}

bool fitsInSigned64(const QVariant& value)
{
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    return true;
}

// The format writes dates as whole seconds with a four-digit year.
bool isWritableDate(const QDateTime& date)
{
    if (!date.isValid())
        return false;
    const int year = date.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

// libplist 2.2 passes dates through 32-bit seconds from 2001 (years 1933 to 2069 only), and
// truncates fractions towards zero. Dates therefore travel through it as strings starting with a
// marker that no real text can hold, and become <date> elements in the XML text.
class DateMarker {
public:
    QString wrap(const QDateTime& date) const { return marker_ + date.toUTC().toString(dateFormat); }

    std::optional<QDateTime> unwrap(const QString& text) const
    {
        if (!text.startsWith(marker_))
            return std::nullopt;
        const QDateTime date = QDateTime::fromString(text.mid(marker_.size()), Qt::ISODate);
        return date.isValid() ? date.toUTC() : QDateTime();
    }

    QByteArray datesToElements(const QByteArray& xml) const
    {
        static const QString pattern = QStringLiteral("<string>%1([-0-9T:Z]*)</string>");
        QString text = QString::fromUtf8(xml);
        text.replace(QRegularExpression(pattern.arg(QRegularExpression::escape(marker_))), "<date>\\1</date>");
        return text.toUtf8();
    }

    QByteArray elementsToDates(const QByteArray& xml) const
    {
        static const QRegularExpression element(QStringLiteral("<date>\\s*([^<]*?)\\s*</date>"));
        QString text = QString::fromUtf8(xml);
        text.replace(element, "<string>" + marker_ + "\\1</string>");
        return text.toUtf8();
    }

private:
    QString marker_ = "\x7f" + QUuid::createUuid().toString(QUuid::Id128) + ":";
};

QVariant toVariant(plist_t node, const DateMarker& dates)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        // Negative numbers come back as their two's complement bits.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant::fromValue<qint64>(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        // By pointer and length: text holding a NUL makes libplist's copying getter assert.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        QString value = text ? QString::fromUtf8(text, static_cast<qsizetype>(length)) : QString();
        if (auto date = dates.unwrap(value))
            return date->isValid() ? QVariant(*date) : QVariant();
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
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i)
            if (QVariant item = toVariant(plist_array_get_item(node, i), dates); item.isValid())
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
            if (!key)
                break;
            if (QVariant value = toVariant(item, dates); value.isValid())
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

plist_t fromVariant(const QVariant& value, const DateMarker& dates)
{
    // libplist keeps the two's complement bits and writes them as a signed number.
    if (isInteger(value))
        return fitsInSigned64(value) ? plist_new_uint(static_cast<uint64_t>(value.toLongLong())) : nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QDateTime:
        if (!isWritableDate(value.toDateTime()))
            return nullptr;
        return plist_new_string(dates.wrap(value.toDateTime()).toUtf8().constData());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        for (const QVariant& item : value.toList()) {
            plist_t node = fromVariant(item, dates);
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
            plist_t node = fromVariant(it.value(), dates);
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
    if (xml.isEmpty() || xml.size() > std::numeric_limits<int32_t>::max() / 2)
        return {std::nullopt, QStringLiteral("empty or oversized file")};
    const DateMarker dates;
    const QByteArray text = dates.elementsToDates(xml);
    plist_t root = nullptr;
    plist_from_xml(text.constData(), static_cast<uint32_t>(text.size()), &root);
    if (!root)
        return {std::nullopt, QStringLiteral("not an XML property list")};
    PlistPtr owner(root);
    return {toVariant(root, dates), {}};
}

bool isRepresentable(const QVariant& value)
{
    if (isInteger(value))
        return fitsInSigned64(value);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QDateTime:
        return isWritableDate(value.toDateTime());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), [](const QVariant& item) { return isRepresentable(item); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), [](const QVariant& item) { return isRepresentable(item); });
    }
    default:
        return false;
    }
}

QByteArray toXml(const QVariant& value)
{
    const DateMarker dates;
    PlistPtr root(fromVariant(value, dates));
    if (!root)
        return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    QByteArray result(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return dates.datesToElements(result);
}

} // namespace Platform::PropertyList
