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
// truncates fractions towards zero. Read dates therefore travel through it as strings starting
// with a marker that no real text can hold.
class DateMarker {
public:
    std::optional<QDateTime> unwrap(const QString& text) const
    {
        if (!text.startsWith(marker_))
            return std::nullopt;
        const QDateTime date = QDateTime::fromString(text.mid(marker_.size()), Qt::ISODate);
        return date.isValid() ? date.toUTC() : QDateTime();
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

void appendText(QByteArray& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    qsizetype start = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const char* escaped = nullptr;
        switch (bytes[at]) {
        case '&':
            escaped = "&amp;";
            break;
        case '<':
            escaped = "&lt;";
            break;
        case '>':
            escaped = "&gt;";
            break;
        case '\r': // XML readers turn a raw one into a line feed
            escaped = "&#13;";
            break;
        default:
            continue;
        }
        out.append(bytes.constData() + start, at - start).append(escaped);
        start = at + 1;
    }
    out.append(bytes.constData() + start, bytes.size() - start);
}

// Writes the XML of a value in the layout libplist gives it, in one pass: libplist 2.2 takes
// time in the square of a dictionary's size to build one.
bool appendValue(QByteArray& out, const QVariant& value, int depth)
{
    const QByteArray indent(depth, '\t');
    out.append(indent);
    if (isInteger(value)) {
        if (!fitsInSigned64(value))
            return false;
        out.append("<integer>").append(QByteArray::number(value.toLongLong())).append("</integer>\n");
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.append(value.toBool() ? "<true/>\n" : "<false/>\n");
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        out.append("<real>").append(QByteArray::number(value.toDouble(), 'g', 17)).append("</real>\n");
        return true;
    case QMetaType::QString:
        out.append("<string>");
        appendText(out, value.toString());
        out.append("</string>\n");
        return true;
    case QMetaType::QByteArray: {
        const QByteArray encoded = value.toByteArray().toBase64();
        out.append("<data>\n");
        for (qsizetype at = 0; at < encoded.size(); at += 68)
            out.append(indent).append(encoded.mid(at, 68)).append('\n');
        out.append(indent).append("</data>\n");
        return true;
    }
    case QMetaType::QDateTime:
        if (!isWritableDate(value.toDateTime()))
            return false;
        out.append("<date>").append(value.toDateTime().toUTC().toString(dateFormat).toLatin1()).append("</date>\n");
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        if (list.isEmpty()) {
            out.append("<array/>\n");
            return true;
        }
        out.append("<array>\n");
        for (const QVariant& item : list)
            if (!appendValue(out, item, depth + 1))
                return false;
        out.append(indent).append("</array>\n");
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        if (map.isEmpty()) {
            out.append("<dict/>\n");
            return true;
        }
        out.append("<dict>\n");
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out.append(indent).append("\t<key>");
            appendText(out, it.key());
            out.append("</key>\n");
            if (!appendValue(out, it.value(), depth + 1))
                return false;
        }
        out.append(indent).append("</dict>\n");
        return true;
    }
    default:
        return false;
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
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n";
    if (!appendValue(out, value, 0))
        return {};
    out.append("</plist>\n");
    return out;
}

} // namespace Platform::PropertyList
