/*
 * Converts between QVariant trees and XML property lists. Reading first tries fromXmlStreaming, a
 * one-pass QXmlStreamReader parser that accepts only the plain form toXml writes and declines
 * anything else. Files it declines go to libplist after structuralProblem has refused deep
 * nesting, namespaces and entity declarations, and after DateMarker has rewritten dates,
 * out-of-range integers and unpadded base64 so that they come through libplist intact. Values that
 * cannot be read are left out and reported as warnings instead of failing the read. Writing is
 * checked by problemWith and done by appendValue, and smallEntries splits a top-level dictionary
 * so that large entries are read only for their keys.
 */
#include "Platform/Preferences/PropertyList.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUuid>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

namespace Platform::PropertyList {

namespace {

// Lets a unique_ptr own a libplist tree, so the root read in fromXmlThroughLibrary is freed on
// every return path.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Seconds only, with a literal Z: appendValue converts to UTC first, so any fraction of a second
// is dropped on writing.
const QString dateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

// Char, Short and their unsigned forms are not in this list, so they reach the type switches and
// are refused there as unsupported types.
bool isInteger(const QVariant& value)
{
    static const std::array types{QMetaType::Int,      QMetaType::LongLong, QMetaType::UInt,
                                  QMetaType::ULongLong, QMetaType::Long,    QMetaType::ULong};
    return std::find(types.begin(), types.end(), value.typeId()) != types.end();
}

// An unsigned value above the signed maximum, such as 2^63, gives false; appendValue and
// problemWith then refuse it instead of letting toLongLong wrap it to a negative number.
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
    // The year is taken in UTC because that is the form that gets written: a local time in year 1
    // east of UTC can fall in year 0 after conversion.
    const int year = date.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

// Whether `text` is a decimal integer in the plain form both readers take: an optional minus and
// digits without a leading zero (libplist reads one as octal).
bool isPlainDecimal(QByteArrayView text)
{
    // Examples: "-12", "0" and "-0" pass; "", "-", "007" and "1e3" fail. The leading-zero test
    // applies only when more digits follow the zero.
    qsizetype at = text.startsWith('-') ? 1 : 0;
    if (at == text.size() || (text[at] == '0' && text.size() - at > 1))
        return false;
    for (; at < text.size(); ++at)
        if (text[at] < '0' || text[at] > '9')
            return false;
    return true;
}

// Whether a plain decimal integer lies outside the signed 64-bit range.
bool beyondSigned64(QByteArrayView text)
{
    // toLongLong fails both on overflow and on malformed text; callers pass only plain decimals,
    // so a failure here means out of range, e.g. 9223372036854775808.
    bool ok = false;
    QByteArray(text.data(), text.size()).toLongLong(&ok);
    return !ok;
}

// "the date "x"" or "the integer x": what was left out, for a warning.
QString leftOut(const QString& what, const QString& where) { return QStringLiteral("%1 %2 cannot be read; left out").arg(what, where); }

// libplist 2.2 passes dates through 32-bit seconds from 2001 (years 1933 to 2069 only), and
// truncates fractions towards zero; integers beyond the signed range come back as their bits,
// and base64 without padding is read differently. Read dates and such integers therefore travel
// through it as strings starting with a marker that no real text can hold, and base64 padded.
class DateMarker {
public:
    struct Unwrapped {
        QVariant value;  // invalid when left out
        QString problem; // what was left out
    };

    // Ordinary text gives nullopt and stays a string. Marked text gives either a UTC date, or an
    // invalid value together with the problem for the warning. The '#' tells integers from dates
    // because date text does not begin with it.
    std::optional<Unwrapped> unwrap(const QString& text) const
    {
        if (!text.startsWith(marker_))
            return std::nullopt;
        const QString rest = text.mid(marker_.size());
        if (rest.startsWith(u'#'))
            return Unwrapped{{}, QStringLiteral("the integer %1, beyond the signed 64-bit range,").arg(rest.mid(1))};
        // Qt's ISO parser reads the text that libplist passed back unchanged, so years outside
        // libplist's own range and fractions of a second come through intact.
        const QDateTime date = QDateTime::fromString(rest, Qt::ISODate);
        if (!date.isValid())
            return Unwrapped{{}, QStringLiteral("the date \"%1\"").arg(rest)};
        return Unwrapped{date.toUTC(), {}};
    }

    // <date> date </date> -> <string>MARKERdate</string>; <integer>beyond range</integer> ->
    // <string>MARKER#digits</string>; <data> unpadded </data> -> padded.
    QByteArray rewrite(const QByteArray& xml) const
    {
        const QByteArray marker = marker_.toUtf8();
        QByteArray text = rewriteElements(xml, "date", [&](const QByteArray& date) {
            // Only the white space around the date is dropped; the marker and the date text go
            // into one string element.
            return "<string>" + marker + date.trimmed() + "</string>";
        });
        text = rewriteElements(text, "integer", [&](const QByteArray& number) -> std::optional<QByteArray> {
            const QByteArray digits = number.trimmed();
            // Integers with white space around them, in a form that is not plain, or inside the
            // signed range are left for libplist. For example 18446744073709551615 becomes a
            // marked string, while 42 stays an integer.
            if (digits != number || !isPlainDecimal(digits) || !beyondSigned64(digits))
                return std::nullopt;
            return "<string>" + marker + '#' + digits + "</string>";
        });
        return rewriteElements(text, "data", [](const QByteArray& data) -> std::optional<QByteArray> {
            // White space is not counted, so base64 split over several lines is measured by its
            // significant characters only.
            const qsizetype significant = std::count_if(data.cbegin(), data.cend(), [](char c) {
                return c != ' ' && c != '\t' && c != '\n' && c != '\r';
            });
            // Text that is already padded or a whole number of quads is left alone; otherwise,
            // e.g. "QUI" (3 significant characters) gets one '=' and becomes "QUI=".
            if (significant % 4 == 0 || data.contains('='))
                return std::nullopt;
            return "<data>" + data + QByteArray(4 - significant % 4, '=') + "</data>";
        });
    }

private:
    // Replaces each <name>text</name> with what `replace` makes of the text (none: as it was).
    template <class Replace>
    static QByteArray rewriteElements(const QByteArray& xml, const QByteArray& name, Replace replace)
    {
        // Only the bare opening tag matches, so an element with attributes or the empty form
        // <name/> is copied unchanged.
        const QByteArray opening = '<' + name + '>';
        const QByteArray closing = "</" + name + '>';
        if (!xml.contains(opening))
            return xml;
        QByteArray result;
        result.reserve(xml.size());
        qsizetype from = 0;
        for (qsizetype at; (at = xml.indexOf(opening, from)) >= 0;) {
            const qsizetype start = at + opening.size();
            const qsizetype end = xml.indexOf(closing, start);
            // An opening tag without a closing tag stops the rewriting; the append after the loop
            // copies the rest unchanged.
            if (end < 0)
                break;
            // Copies the text between the previous element and this one.
            result.append(xml.constData() + from, at - from);
            const QByteArray inner(xml.constData() + start, end - start);
            if (const std::optional<QByteArray> replaced = replace(inner))
                result.append(*replaced);
            else
                result.append(xml.constData() + at, end + closing.size() - at);
            // Searching resumes after this element's closing tag, so a replacement is never
            // searched again.
            from = end + closing.size();
        }
        result.append(xml.constData() + from, xml.size() - from);
        return result;
    }

    // A new UUID for every DateMarker, so text in the file is unlikely to carry a marker this
    // reader recognises.
    QString marker_ = "\x7f" + QUuid::createUuid().toString(QUuid::Id128) + ":";
};

// The value of `node`; invalid, with `problem` saying what, when it is left out.
QVariant toVariant(plist_t node, const DateMarker& dates, QString* problem, QStringList& warnings)
{
    // Recurses into arrays and dictionaries. A child that comes back invalid is dropped, with a
    // warning only when it set a problem; node types that are not handled are dropped without one.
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
        // Negative values are cast back, e.g. 18446744073709551615 becomes -1.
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
        // A null pointer gives an empty string.
        QString value = text ? QString::fromUtf8(text, static_cast<qsizetype>(length)) : QString();
        // Marked strings turn back into the dates and out-of-range integers that rewrite hid in
        // them.
        if (auto unwrapped = dates.unwrap(value)) {
            *problem = unwrapped->problem;
            return unwrapped->value;
        }
        return value;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray value(bytes, static_cast<qsizetype>(length));
        // The bytes libplist hands out are freed here once QByteArray has copied them.
        free(bytes);
        return value;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i) {
            QString left;
            if (QVariant item = toVariant(plist_array_get_item(node, i), dates, &left, warnings); item.isValid())
                list.append(item);
            else if (!left.isEmpty())
                warnings.append(leftOut(left, QStringLiteral("in an array")));
        }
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
            // A null key marks the end of the dictionary.
            if (!key)
                break;
            QString left;
            if (QVariant value = toVariant(item, dates, &left, warnings); value.isValid())
                map.insert(QString::fromUtf8(key), value);
            else if (!left.isEmpty())
                warnings.append(leftOut(left, QStringLiteral("under \"%1\"").arg(QString::fromUtf8(key))));
            // Keys handed out by the iterator are freed after each use, whether the value was kept
            // or left out.
            free(key);
        }
        free(iter);
        return map;
    }
    default:
        return {};
    }
}

// Escapes only '&', '<', '>' and carriage returns, because quotes need no escaping outside
// attributes. Runs of plain bytes are copied in one append: "a<b" appends "a", then "&lt;", then
// "b".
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
    // One tab per level, matching libplist's layout; smallEntries relies on top-level keys having
    // exactly one leading tab.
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
        // 17 significant digits are enough to read every double back exactly; floats are widened
        // to double first.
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
        // Base64 is written in lines of 68 characters, each at the element's own indentation.
        for (qsizetype at = 0; at < encoded.size(); at += 68)
            out.append(indent).append(encoded.mid(at, 68)).append('\n');
        out.append(indent).append("</data>\n");
        return true;
    }
    case QMetaType::QDateTime:
        // A date outside years 1 to 9999 makes the whole write fail.
        if (!isWritableDate(value.toDateTime()))
            return false;
        out.append("<date>").append(value.toDateTime().toUTC().toString(dateFormat).toLatin1()).append("</date>\n");
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        // Empty containers use the self-closing form.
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
            // Keys sit one tab deeper than the dict tag, at the same depth as their values.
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

// Reads the file in one streaming pass, for the plain form the store writes. Anything it is not
// sure to read exactly as libplist does (other encodings, raw carriage returns, CDATA, declared
// entities, attributes, unusual numbers or unknown elements) is left to libplist: none.
class StreamReader {
public:
    explicit StreamReader(const QString& text) : xml_(text) {}

    // Whether reading stopped at a nesting deeper than maxNesting.
    bool tooDeep() const { return tooDeep_; }
    QStringList warnings() const { return warnings_; }

    // Expects <plist>, exactly one value and </plist>, followed only by content that carries
    // nothing. nullopt at any other point tells fromXml to try libplist. A top-level value that is
    // left out still returns an invalid QVariant and adds a warning.
    std::optional<QVariant> read()
    {
        if (!nextElement() || xml_.name() != u"plist")
            return std::nullopt;
        if (!nextElement())
            return std::nullopt;
        std::optional<QVariant> value = readValue();
        if (!value || !nextEnd() || xml_.name() != u"plist")
            return std::nullopt;
        if (!value->isValid())
            noteLeftOut(QStringLiteral("at the top"));
        // Text, elements or entity references after </plist> send the file to libplist.
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Characters
                || token == QXmlStreamReader::EntityReference)
                return std::nullopt;
        }
        if (xml_.hasError())
            return std::nullopt;
        return value;
    }

private:
    // Skips what carries nothing; stops on an element's start, end, or text that matters.
    QXmlStreamReader::TokenType next()
    {
        // White space in CDATA is returned rather than skipped, so the container readers refuse it
        // and the file goes to libplist.
        for (;;) {
            const auto token = xml_.readNext();
            switch (token) {
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::StartDocument:
                continue;
            case QXmlStreamReader::Characters:
                if (xml_.isWhitespace() && !xml_.isCDATA())
                    continue;
                return token;
            default:
                return token;
            }
        }
    }
    bool nextElement() { return next() == QXmlStreamReader::StartElement; }
    bool nextEnd() { return next() == QXmlStreamReader::EndElement; }

    // The text of the element just started, up to its end; none when it holds anything else.
    std::optional<QString> readText()
    {
        // Adjacent text tokens are joined; the first is taken whole. CDATA, child elements or
        // entity references give nullopt.
        QString text;
        for (;;) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::EndElement)
                return text;
            if (token == QXmlStreamReader::Characters && !xml_.isCDATA()) {
                if (text.isEmpty())
                    text = xml_.text().toString();
                else
                    text += xml_.text();
                continue;
            }
            if (token == QXmlStreamReader::Comment)
                continue;
            return std::nullopt;
        }
    }

    // Without the white space around it that C's isspace knows, as libplist's path trims it.
    static QString trimmedAscii(const QString& text)
    {
        // Space together with tab through carriage return: the six characters C's isspace accepts
        // in the C locale.
        const auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
        qsizetype from = 0;
        qsizetype to = text.size();
        while (from < to && blank(text.at(from)))
            ++from;
        while (to > from && blank(text.at(to - 1)))
            --to;
        return text.sliced(from, to - from);
    }

    static bool isDecimal(const QString& text)
    {
        qsizetype at = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        // More than 19 digits is refused and goes to libplist. A 19-digit value beyond the range,
        // such as 9999999999999999999, still passes and is left out with a warning by readValue.
        if (at == text.size() || text.size() - at > 19)
            return false;
        if (text.at(at) == QLatin1Char('0') && text.size() - at > 1)
            return false; // libplist reads a leading zero as octal
        for (; at < text.size(); ++at)
            if (text.at(at) < QLatin1Char('0') || text.at(at) > QLatin1Char('9'))
                return false;
        return true;
    }

    static bool isPlainReal(const QString& text)
    {
        // Accepts an optional minus, digits with an optional fraction, and an optional exponent:
        // "-1.5e+3", ".5" and "1." pass, while "+1", "1e", "inf" and "nan" fail.
        qsizetype at = 0;
        const auto digits = [&] {
            const qsizetype from = at;
            while (at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9'))
                ++at;
            return at - from;
        };
        if (at < text.size() && text.at(at) == QLatin1Char('-'))
            ++at;
        qsizetype count = digits();
        if (at < text.size() && text.at(at) == QLatin1Char('.')) {
            ++at;
            count += digits();
        }
        if (count == 0)
            return false;
        if (at < text.size() && (text.at(at) == QLatin1Char('e') || text.at(at) == QLatin1Char('E'))) {
            ++at;
            if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+')))
                ++at;
            if (digits() == 0)
                return false;
        }
        return at == text.size();
    }

    // The value whose element just started.
    std::optional<QVariant> readValue()
    {
        // Attributes on a value element send the file to libplist.
        if (!xml_.attributes().isEmpty())
            return std::nullopt;
        const QStringView name = xml_.name();
        if (name == u"string")
            return readText();
        if (name == u"dict" || name == u"array") {
            // The nesting is checked before entering. tooDeep_ stays set, so fromXmlStreaming
            // reports an error instead of falling back.
            if (depth_ >= maxNesting) {
                tooDeep_ = true;
                return std::nullopt;
            }
            ++depth_;
            auto value = name == u"dict" ? readDict() : readArray();
            --depth_;
            return value;
        }
        if (name == u"true" || name == u"false") {
            const bool value = name == u"true";
            // <true/> yields a start and an end token, so the end must come next and nothing may
            // sit inside.
            if (!nextEnd())
                return std::nullopt;
            return QVariant(value);
        }
        if (name == u"integer") {
            const auto text = readText();
            if (!text || !isDecimal(*text))
                return std::nullopt;
            bool ok = false;
            const qint64 value = text->toLongLong(&ok);
            if (!ok) {
                // The integer is left out with a warning while the rest of the file is still read,
                // matching the marked integers on libplist's path.
                left_ = QStringLiteral("the integer %1, beyond the signed 64-bit range,").arg(*text);
                return QVariant();
            }
            return QVariant::fromValue<qint64>(value);
        }
        if (name == u"real") {
            const auto text = readText();
            if (!text || !isPlainReal(*text))
                return std::nullopt;
            bool ok = false;
            const double value = text->toDouble(&ok);
            if (!ok)
                return std::nullopt;
            return QVariant(value);
        }
        if (name == u"data") {
            auto text = readText();
            if (!text)
                return std::nullopt;
            // Only space, tab and line feed are dropped: carriage returns were already refused,
            // and anything else makes the decoding fail.
            text->removeIf([](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; });
            // For example "QUI" becomes "QUI=", while text that already holds '=' is decoded as it
            // stands.
            if (text->size() % 4 != 0 && !text->contains(u'=')) // padding is optional
                text->append(QString(4 - text->size() % 4, u'='));
            const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            return QVariant(*decoded);
        }
        if (name == u"date") {
            const auto text = readText();
            if (!text)
                return std::nullopt;
            // Trimmed the way libplist's path trims it, so both paths accept, and warn about, the
            // same dates.
            const QDateTime date = QDateTime::fromString(trimmedAscii(*text), Qt::ISODate);
            if (!date.isValid()) {
                left_ = QStringLiteral("the date \"%1\"").arg(trimmedAscii(*text));
                return QVariant();
            }
            return QVariant(date.toUTC());
        }
        return std::nullopt;
    }

    std::optional<QVariant> readDict()
    {
        QVariantMap map;
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::EndElement)
                return map;
            // A dictionary holds only <key>/value pairs without attributes; anything else sends
            // the file to libplist.
            if (token != QXmlStreamReader::StartElement || xml_.name() != u"key" || !xml_.attributes().isEmpty())
                return std::nullopt;
            auto key = readText();
            if (!key || !nextElement())
                return std::nullopt;
            auto value = readValue();
            if (!value)
                return std::nullopt;
            // The store writes keys in order: each goes at the end without a search.
            if (value->isValid())
                map.insert(map.cend(), std::move(*key), std::move(*value));
            else
                noteLeftOut(QStringLiteral("under \"%1\"").arg(*key));
        }
    }

    std::optional<QVariant> readArray()
    {
        QVariantList list;
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::EndElement)
                return list;
            if (token != QXmlStreamReader::StartElement || !xml_.attributes().isEmpty())
                return std::nullopt;
            auto value = readValue();
            if (!value)
                return std::nullopt;
            if (value->isValid())
                list.append(std::move(*value));
            else
                noteLeftOut(QStringLiteral("in an array"));
        }
    }

    // Turns the reason readValue left into a warning at the place the caller names, then clears it
    // so it is reported once. An invalid value with no reason adds nothing.
    void noteLeftOut(const QString& where)
    {
        if (!left_.isEmpty())
            warnings_.append(leftOut(left_, where));
        left_.clear();
    }

    QXmlStreamReader xml_;
    int depth_ = 0;
    bool tooDeep_ = false;
    // Set by readValue for an integer or date it left out, and consumed by noteLeftOut in the
    // caller.
    QString left_; // what the value just read left out
    QStringList warnings_;
};

// Shared by the streaming reader, structuralProblem and problemWith, so reading and writing refuse
// nesting with the same message.
const QString tooDeepError = QStringLiteral("arrays and dictionaries nested deeper than %1 levels").arg(maxNesting);

// Whether `tag` (after its '<' or "</") names an array or a dictionary.
bool isContainerTag(const char* tag, const char* end)
{
    // "array>" and "dict/" match, while "arrays>" and "dictx" do not; at least one byte must
    // follow the name.
    for (const QByteArrayView name : {QByteArrayView("array"), QByteArrayView("dict")}) {
        if (end - tag > name.size() && QByteArrayView(tag, name.size()) == name) {
            const char after = tag[name.size()];
            if (after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\n' || after == '\r')
                return true;
        }
    }
    return false;
}

// What the format does not have, found without building anything: arrays and dictionaries nested
// deeper than maxNesting, XML namespaces (a prefixed name or an xmlns attribute) and entity
// declarations. Comments, CDATA sections and processing instructions are stepped over.
std::optional<QString> structuralProblem(const QByteArray& xml)
{
    const char* at = xml.constData();
    const char* const end = at + xml.size();
    const auto skipPast = [&](const char* from, const char* terminator) {
        const QByteArrayView rest(from, end - from);
        const qsizetype found = rest.indexOf(QByteArrayView(terminator));
        return found < 0 ? end : from + found + qstrlen(terminator);
    };
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    int depth = 0;
    // Jumps from one '<' to the next; text between tags is never examined.
    while ((at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at))))) {
        const QByteArrayView rest(at, end - at);
        if (rest.startsWith("<!--")) {
            at = skipPast(at + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            at = skipPast(at + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            at = skipPast(at + 2, "?>");
        } else if (rest.startsWith("<!")) {
            // A declaration, with an internal subset in brackets.
            const char* const start = at;
            // Brackets are counted so that a '>' inside the internal subset does not end the
            // declaration.
            int brackets = 0;
            for (++at; at < end; ++at) {
                if (*at == '[')
                    ++brackets;
                else if (*at == ']')
                    --brackets;
                else if (*at == '>' && brackets <= 0)
                    break;
            }
            // Only an entity declaration is refused; a plain DOCTYPE passes.
            if (QByteArrayView(start, at - start).contains("<!ENTITY"))
                return QStringLiteral("an entity declaration");
        } else if (rest.startsWith("</")) {
            // Closing tags lower the depth without checking that they match; the parsers check
            // that later.
            if (isContainerTag(at + 2, end))
                --depth;
            at += 2;
        } else {
            // A start tag, up to its '>' outside quoted attribute values.
            char quote = 0;
            // A '>' inside a quoted attribute value does not end the tag.
            const char* close = at + 1;
            for (; close < end; ++close) {
                if (quote) {
                    if (*close == quote)
                        quote = 0;
                } else if (*close == '"' || *close == '\'') {
                    quote = *close;
                } else if (*close == '>') {
                    break;
                }
            }
            if (close >= end)
                return std::nullopt; // unfinished: the parser refuses it
            const QByteArrayView tag(at + 1, close - at - 1);
            qsizetype nameEnd = 0;
            while (nameEnd < tag.size() && !isBlank(tag[nameEnd]) && tag[nameEnd] != '/')
                ++nameEnd;
            // "xmlns" anywhere in the tag, even inside an attribute value, counts as a namespace.
            if (tag.first(nameEnd).contains(':') || tag.contains("xmlns"))
                return QStringLiteral("an XML namespace");
            if (isContainerTag(at + 1, end)) {
                // A self-closing <array/> at maxNesting is refused too, but it does not raise the
                // depth for the tags after it.
                if (depth + 1 > maxNesting) // an empty one is a level too, as for the streaming reader
                    return tooDeepError;
                if (close[-1] != '/')
                    ++depth;
            }
            at = close + 1;
        }
        if (at >= end)
            break;
    }
    return std::nullopt;
}

} // namespace

// nullopt means "let libplist decide". A ParseResult carrying an error is returned only for the
// structural problems and for nesting too deep, which the libplist path refuses as well.
std::optional<ParseResult> fromXmlStreaming(const QByteArray& xml)
{
    // The declaration, when it names an encoding, must name UTF-8; raw carriage returns are read
    // differently by XML readers, and libplist reads them as they are.
    const qsizetype declarationEnd = xml.startsWith("<?xml") ? xml.indexOf("?>") : -1;
    if (declarationEnd >= 0) {
        // Lower-cased so that "UTF-8" and "utf-8" both match; a declaration without an encoding
        // passes.
        const QByteArray declaration = xml.left(declarationEnd).toLower();
        if (declaration.contains("encoding") && !declaration.contains("\"utf-8\"") && !declaration.contains("'utf-8'"))
            return std::nullopt;
    }
    if (const auto problem = structuralProblem(xml))
        return ParseResult{std::nullopt, QStringLiteral("the file holds %1").arg(*problem)};
    if (xml.contains('\r'))
        return std::nullopt;
    // Text that is not valid UTF-8 also goes to libplist.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(xml);
    if (decoder.hasError())
        return std::nullopt;
    StreamReader reader(text);
    auto value = reader.read();
    // Checked before the value: read stops at the container that is too deep and returns nullopt,
    // and that case must not fall back.
    if (reader.tooDeep())
        return ParseResult{std::nullopt, QStringLiteral("the file holds %1").arg(tooDeepError)};
    if (!value)
        return std::nullopt;
    return ParseResult{std::move(value), {}, reader.warnings()};
}

ParseResult fromXmlThroughLibrary(const QByteArray& xml)
{
    // The bound keeps the length passed to plist_from_xml as uint32_t within range, with room for
    // the rewrite to add text.
    if (xml.isEmpty() || xml.size() > std::numeric_limits<int32_t>::max() / 2)
        return {std::nullopt, QStringLiteral("empty or oversized file")};
    // libplist recurses into nested values while reading, converting and freeing them.
    if (const auto problem = structuralProblem(xml))
        return {std::nullopt, QStringLiteral("the file holds %1").arg(*problem)};
    const DateMarker dates;
    const QByteArray text = dates.rewrite(xml);
    plist_t root = nullptr;
    plist_from_xml(text.constData(), static_cast<uint32_t>(text.size()), &root);
    // A null root is the only sign of a failed parse, so the error names no cause.
    if (!root)
        return {std::nullopt, QStringLiteral("not an XML property list")};
    PlistPtr owner(root);
    ParseResult result;
    QString left;
    // The top value's own problem is reported "at the top"; problems inside it were already added
    // by toVariant.
    result.value = toVariant(root, dates, &left, result.warnings);
    if (!left.isEmpty())
        result.warnings.append(leftOut(left, QStringLiteral("at the top")));
    return result;
}

ParseResult fromXml(const QByteArray& xml)
{
    if (xml.isEmpty() || xml.size() > std::numeric_limits<int32_t>::max() / 2)
        return {std::nullopt, QStringLiteral("empty or oversized file")};
    // A streaming result wins whenever one is produced, errors included; libplist sees only files
    // the streaming reader declines.
    if (auto result = fromXmlStreaming(xml))
        return std::move(*result);
    return fromXmlThroughLibrary(xml);
}

namespace {

// The exact header toXml writes; smallEntries relies on it byte for byte.
const QByteArray documentStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n";
const QByteArray dictionaryStart = documentStart + "<dict>\n";
const QByteArray dictionaryEnd = "</dict>\n</plist>\n";

// Where `needle` first occurs in `text` from `from` on; -1 when it does not (the C library's search,
// several times as fast as a plain scan on megabytes).
qsizetype find(QByteArrayView text, QByteArrayView needle, qsizetype from = 0)
{
    const void* found = ::memmem(text.data() + from, size_t(text.size() - from), needle.data(), size_t(needle.size()));
    return found ? static_cast<const char*>(found) - text.data() : -1;
}

// Whether `text` holds '<' followed by `mark`: the mark is rare, so it is searched for first.
bool holdsMarkup(QByteArrayView text, char mark)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    while ((at = static_cast<const char*>(std::memchr(at, mark, size_t(end - at))))) {
        // Only a mark that directly follows '<' counts, e.g. "<!" or "<?"; the same character in
        // ordinary text is skipped.
        if (at > text.data() && at[-1] == '<')
            return true;
        ++at;
    }
    return false;
}

} // namespace

// Works only on files in toXml's exact layout. Entries whose value text is longer than sizeLimit
// bytes are read only for their key, with <true/> in place of the value, and listed in leftOut;
// all other entries are read in full. nullopt whenever the layout differs or the split is in
// doubt, so the caller can read the whole file instead.
std::optional<SmallEntries> smallEntries(const QByteArray& xml, qsizetype sizeLimit)
{
    if (!xml.startsWith(dictionaryStart) || !xml.endsWith(dictionaryEnd))
        return std::nullopt;
    const QByteArrayView body(xml.constData() + dictionaryStart.size(),
                              xml.size() - dictionaryStart.size() - dictionaryEnd.size());
    // Markup that could hold a line looking like a top-level key.
    if (holdsMarkup(body, '!') || holdsMarkup(body, '?'))
        return std::nullopt;
    const QByteArrayView keyStart("\t<key>");
    const QByteArrayView keyEnd("</key>\n");
    if (!body.isEmpty() && !body.startsWith(keyStart))
        return std::nullopt;
    QByteArray small = dictionaryStart;
    QByteArray large = dictionaryStart;
    qsizetype largeCount = 0;
    for (qsizetype at = 0; at < body.size();) {
        // Text never holds a raw '<', and nested keys are indented deeper: the next line starting
        // with one tab and a key starts the next entry.
        qsizetype next = find(body, "\n\t<key>", at);
        // next now points past the line feed, at the tab that begins the following key.
        next = next < 0 ? body.size() : next + 1;
        const qsizetype nameEnd = find(body, keyEnd, at);
        // The key's closing tag must come before the next entry, or the layout is not the expected
        // one.
        if (nameEnd < 0 || nameEnd >= next)
            return std::nullopt;
        const qsizetype valueStart = nameEnd + keyEnd.size();
        // The size counted is the value text with its indentation and line feeds: with sizeLimit
        // 1000, a 5000-byte data element is replaced by <true/>.
        if (next - valueStart > sizeLimit) {
            large.append(body.sliced(at, valueStart - at)).append("\t<true/>\n");
            ++largeCount;
        } else {
            small.append(body.sliced(at, next - at));
        }
        at = next;
    }
    small.append(dictionaryEnd);
    large.append(dictionaryEnd);
    const ParseResult read = fromXml(small);
    if (!read.value || read.value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    SmallEntries entries{read.value->toMap(), {}};
    if (largeCount > 0) {
        const ParseResult keys = fromXml(large);
        if (!keys.value || keys.value->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        entries.leftOut = keys.value->toMap().keys();
        // A large key that appears twice collapses into one map entry, so the counts differ and
        // the split is abandoned.
        if (entries.leftOut.size() != largeCount)
            return std::nullopt;
        for (const QString& key : std::as_const(entries.leftOut))
            if (entries.values.contains(key))
                return std::nullopt; // a key twice: the whole file decides which value counts
    }
    return entries;
}

// Checks each UTF-16 unit against the characters XML allows: tab, line feed, carriage return,
// U+0020 and above, surrogates only in high-low pairs, and nothing equal to U+FFFE or U+FFFF. The
// first bad unit is returned padded to four hex digits, e.g. "U+0001".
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
            // A valid pair, such as U+D83D followed by U+DE00, is accepted and both units are
            // stepped over.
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

namespace {

std::optional<QString> problemWith(const QVariant& value, int depth)
{
    // Names the type for the message, or "(none)" when the QVariant holds no type.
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
        // The same depth rule as the readers, so anything that passes can be read back; a list at
        // maxNesting is refused even when empty.
        if (depth >= maxNesting)
            return tooDeepError;
        const QVariantList list = value.toList();
        for (const QVariant& item : list)
            if (auto problem = problemWith(item, depth + 1))
                return problem;
        return std::nullopt;
    }
    case QMetaType::QDateTime:
        return isWritableDate(value.toDateTime()) ? std::nullopt : std::optional<QString>(ofType());
    case QMetaType::QVariantMap: {
        if (depth >= maxNesting)
            return tooDeepError;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (const auto character = problemWithText(it.key()))
                return QStringLiteral("a dictionary key holding %1").arg(*character);
            if (auto problem = problemWith(it.value(), depth + 1))
                return problem;
        }
        return std::nullopt;
    }
    default:
        return ofType();
    }
}

} // namespace

// Starts at depth 0, so a top-level container counts as the first level.
std::optional<QString> problemWith(const QVariant& value) { return problemWith(value, 0); }

bool isRepresentable(const QVariant& value) { return !problemWith(value); }

// Returns an empty array when any part of the value cannot be written; problemWith gives the
// reason beforehand.
QByteArray toXml(const QVariant& value)
{
    QByteArray out = documentStart;
    // appendValue may already have written part of the value, so on failure nothing of out is
    // returned.
    if (!appendValue(out, value, 0))
        return {};
    out.append("</plist>\n");
    return out;
}

} // namespace Platform::PropertyList
