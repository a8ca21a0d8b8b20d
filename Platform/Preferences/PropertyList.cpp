#include "Platform/Preferences/PropertyList.h"

#include <QDateTime>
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

    // <string>MARKERdate</string> -> <date>date</date>
    QByteArray datesToElements(const QByteArray& xml) const
    {
        const QByteArray opening = "<string>" + marker_.toUtf8();
        const QByteArray closing = "</string>";
        if (!xml.contains(opening))
            return xml;
        QByteArray result;
        result.reserve(xml.size());
        qsizetype from = 0;
        for (qsizetype at; (at = xml.indexOf(opening, from)) >= 0;) {
            const qsizetype start = at + opening.size();
            const qsizetype end = xml.indexOf(closing, start);
            if (end < 0)
                break;
            result.append(xml.constData() + from, at - from);
            result.append("<date>").append(xml.constData() + start, end - start).append("</date>");
            from = end + closing.size();
        }
        result.append(xml.constData() + from, xml.size() - from);
        return result;
    }

    // <date> date </date> -> <string>MARKERdate</string>
    QByteArray elementsToDates(const QByteArray& xml) const
    {
        const QByteArray opening = "<date>";
        const QByteArray closing = "</date>";
        if (!xml.contains(opening))
            return xml;
        const QByteArray marker = marker_.toUtf8();
        QByteArray result;
        result.reserve(xml.size());
        qsizetype from = 0;
        for (qsizetype at; (at = xml.indexOf(opening, from)) >= 0;) {
            const qsizetype start = at + opening.size();
            const qsizetype end = xml.indexOf(closing, start);
            if (end < 0)
                break;
            result.append(xml.constData() + from, at - from);
            const QByteArray date = QByteArray(xml.constData() + start, end - start).trimmed();
            result.append("<string>").append(marker).append(date).append("</string>");
            from = end + closing.size();
        }
        result.append(xml.constData() + from, xml.size() - from);
        return result;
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
        char* text = nullptr;
        plist_get_string_val(node, &text);
        QString value = QString::fromUtf8(text ? text : "");
        free(text);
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

std::optional<QString> problemWithText(const QString& text)
{
    const auto* cursor = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = cursor + text.size();
    for (; cursor != end; ++cursor) {
        const char16_t c = *cursor;
        if (c >= 0x20 && c < 0xD800)
            continue;
        bool bad;
        if (c < 0x20) {
            bad = c != u'\t' && c != u'\n' && c != u'\r';
        } else if (c < 0xDC00) { // a high surrogate: a low one must follow
            bad = cursor + 1 == end || cursor[1] < 0xDC00 || cursor[1] >= 0xE000;
            if (!bad)
                ++cursor;
        } else if (c < 0xE000) { // a low surrogate alone
            bad = true;
        } else {
            bad = c == 0xFFFE || c == 0xFFFF;
        }
        if (bad)
            return QStringLiteral("U+%1").arg(QString::number(unsigned(c), 16).toUpper(), 4, QChar('0'));
    }
    return std::nullopt;
}

std::optional<QString> problemWith(const QVariant& value)
{
    const auto ofType = [&] {
        return QStringLiteral("a value of type %1")
            .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "(none)"));
    };
    if (isInteger(value))
        return fitsInSigned64(value) ? std::nullopt : std::optional<QString>(ofType());
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QByteArray:
        return std::nullopt;
    case QMetaType::QString:
        if (const auto character = problemWithText(value.toString()))
            return QStringLiteral("text holding %1").arg(*character);
        return std::nullopt;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (const QVariant& item : list)
            if (auto problem = problemWith(item))
                return problem;
        return std::nullopt;
    }
    case QMetaType::QDateTime:
        return isWritableDate(value.toDateTime()) ? std::nullopt : std::optional<QString>(ofType());
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (const auto character = problemWithText(it.key()))
                return QStringLiteral("a dictionary key holding %1").arg(*character);
            if (auto problem = problemWith(it.value()))
                return problem;
        }
        return std::nullopt;
    }
    default:
        return ofType();
    }
}

bool isRepresentable(const QVariant& value) { return !problemWith(value); }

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
    result = dates.datesToElements(result);
    if (result.contains('\r'))
        result.replace("\r", "&#13;");
    return result;
}

} // namespace Platform::PropertyList
