#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// XML property lists: written in one pass, read in one streaming pass or through libplist's C API.
namespace Platform::PropertyList {

// The deepest nesting of arrays and dictionaries that the readers take and the writer writes:
// a deeper file is refused as not parsing, before any reader recurses into it.
inline constexpr int maxNesting = 512;

struct ParseResult {
    std::optional<QVariant> value; // none when the data is not a property list
    QString error;
    // Values left out because they cannot be read (a date that does not parse, an integer beyond
    // the signed 64-bit range), each naming the key it was under.
    QStringList warnings = {};
};

ParseResult fromXml(const QByteArray& xml);
// The top-level dictionary's entries whose values take at most `sizeLimit` bytes of `xml`, read
// as fromXml reads them but without the larger values, whose keys come in `leftOut`. None unless
// `xml` is a dictionary in the layout toXml writes (each top-level key on a line of its own,
// indented by one tab) and holds no comment, CDATA section or processing instruction, so that
// the entries are found without reading the large values. fromXml of the whole file has the
// last word: the file may still turn out not to parse.
struct SmallEntries {
    QVariantMap values;
    QStringList leftOut;
};
std::optional<SmallEntries> smallEntries(const QByteArray& xml, qsizetype sizeLimit);
// The two readers fromXml chooses between: a streaming one for the plain form the store writes
// (none when the file holds anything else), and libplist's, which takes any property list. Both
// refuse nesting deeper than maxNesting, XML namespaces and entity declarations with an error
// (the streaming one answers that itself), and leave out with a warning what they cannot read.
std::optional<ParseResult> fromXmlStreaming(const QByteArray& xml);
ParseResult fromXmlThroughLibrary(const QByteArray& xml);
// Why toXml cannot write the value with nothing left out ("a value of type QUrl", "text holding
// U+0000"); none when it can: bool, integers that fit in 64 signed bits, double, text, QByteArray,
// valid QDateTime of the years 1 to 9999, and lists and maps of those, nested at most maxNesting
// deep. Text (also a map's keys)
// holds no character that XML 1.0 cannot carry: no NUL or other control character apart from
// tab, line feed and carriage return, no unpaired surrogate, neither U+FFFE nor U+FFFF.
std::optional<QString> problemWith(const QVariant& value);
bool isRepresentable(const QVariant& value);
// The first character of `text` that the file cannot carry, as "U+0000"; none when there is none.
std::optional<QString> problemWithText(const QString& text);
// Empty when the value is not representable. Dates keep whole seconds (rounded down), as the
// format does. Carriage returns are written as character references, so XML readers that
// normalise line ends read them back too.
QByteArray toXml(const QVariant& value);

} // namespace Platform::PropertyList
