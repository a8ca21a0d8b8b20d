/*
 * Checks the property-list readers against one another. fromXmlStreaming gives one of three
 * answers: it declines a document (an empty optional), refuses it (a result with no value), or
 * reads it. fromXmlThroughLibrary always answers through libplist. fromXml is expected to match
 * the streaming answer where there is one and libplist's otherwise. Parameterised suites cover the
 * forms each reader takes, the nesting limit at PropertyList::maxNesting, and one rule for
 * out-of-range integers, bad dates and namespaces. Other tests check toXml round trips,
 * problemWith's refusals, and smallEntries on the store's own layout.
 */
#include "Platform/Preferences/PropertyList.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace PropertyList = Platform::PropertyList;

namespace {

// Wraps a case body in the XML declaration, DOCTYPE and plist element, so each case spells out
// only the value inside.
QByteArray document(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

// One parameter of the streaming suites: the name becomes the instance's test name, and the body
// is the plist element's content.
struct Case {
    const char* name;
    QByteArray body;
};

// gtest prints the parameter through this, so a failure shows the case name rather than the raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Takes holds forms the streaming reader must read itself; Declines holds forms where it must give
// no answer at all.
class StreamingReaderTakes : public ::testing::TestWithParam<Case> {};
class StreamingReaderDeclines : public ::testing::TestWithParam<Case> {};

} // namespace

// What the store writes, and the plain forms around it: read in one pass, to the very value
// libplist gives.
TEST_P(StreamingReaderTakes, AndReadsWhatLibplistReads)
{
    const QByteArray xml = document(GetParam().body);
    // An optional holding a value means the streaming reader read the document itself; the ASSERT
    // stops before any dereference when it declined or refused.
    const auto streamed = PropertyList::fromXmlStreaming(xml);
    ASSERT_TRUE(streamed && streamed->value);
    const auto library = PropertyList::fromXmlThroughLibrary(xml);
    ASSERT_TRUE(library.value);
    EXPECT_EQ(*streamed->value, *library.value);
    // fromXml must agree as well, so taking the streaming path never changes a value.
    EXPECT_EQ(*PropertyList::fromXml(xml).value, *library.value);
}

// The cases cover every value type, escapes, white space kept inside text, repeated keys, the
// 64-bit extremes, several real spellings, a date that does not parse, comments and deep nesting.
// The lambda names each instance by Case::name, so names must be valid test identifiers.
INSTANTIATE_TEST_SUITE_P(
    PropertyList, StreamingReaderTakes,
    ::testing::Values(
        Case{"EveryType", "<dict>\n\t<key>b</key>\n\t<true/>\n\t<key>c</key>\n\t<false/>\n\t<key>i</key>\n\t<integer>-42</integer>"
                          "\n\t<key>r</key>\n\t<real>0.10000000000000001</real>\n\t<key>s</key>\n\t<string>회의 메모</string>"
                          "\n\t<key>d</key>\n\t<data>\n\tAAEC/w==\n\t</data>\n\t<key>t</key>\n\t<date>2026-03-04T05:06:07Z</date>"
                          "\n\t<key>a</key>\n\t<array>\n\t\t<integer>1</integer>\n\t\t<string></string>\n\t</array>\n</dict>"},
        Case{"EmptyContainers", "<dict><key>a</key><array/><key>d</key><dict/><key>s</key><string/></dict>"},
        Case{"EscapedText", "<dict><key>&lt;k&amp;&gt;</key><string>a&#13;b&#10;c &quot;q&quot; &apos;</string></dict>"},
        Case{"WhiteSpaceInTextKept", "<dict><key> k </key><string>\n  two  lines\n</string></dict>"},
        Case{"KeysOutOfOrderAndRepeated", "<dict><key>z</key><integer>1</integer><key>a</key><integer>2</integer>"
                                          "<key>z</key><integer>3</integer></dict>"},
        Case{"ExtremeIntegers", "<array><integer>9223372036854775807</integer><integer>-9223372036854775808</integer>"
                                "<integer>0</integer></array>"},
        Case{"Reals", "<array><real>1e300</real><real>-2.5E-3</real><real>3</real><real>.5</real></array>"},
        Case{"InvalidDateDropped", "<dict><key>d</key><date>yesterday</date><key>k</key><true/></dict>"},
        Case{"CommentsIgnored", "<!-- a --><dict><!-- b --><key>k</key><!-- c --><string>v</string></dict>"},
        Case{"NestedDeep", "<array><array><dict><key>k</key><array><dict/></array></dict></array></array>"},
        Case{"AStringAtTheTop", "<string>only</string>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Forms the streaming reader is not sure to read as libplist does go to libplist, whose answer
// fromXml gives.
TEST_P(StreamingReaderDeclines, AndLibplistDecides)
{
    // A body starting with RAW: is used whole once its four-character prefix is cut, so a case can
    // omit the plist element, change the encoding or not be XML at all.
    const QByteArray xml = GetParam().body.startsWith("RAW:") ? GetParam().body.mid(4) : document(GetParam().body);
    // Declining means an empty optional; a refusal would be an optional holding a result without a
    // value, and this test expects the empty one.
    EXPECT_FALSE(PropertyList::fromXmlStreaming(xml));
    const auto library = PropertyList::fromXmlThroughLibrary(xml);
    const auto chosen = PropertyList::fromXml(xml);
    // Only whether both give a value is compared, since libplist may refuse some of these forms
    // (Unclosed, NotXml). Values are compared only when both have one.
    EXPECT_EQ(chosen.value.has_value(), library.value.has_value());
    if (chosen.value && library.value) {
        EXPECT_EQ(*chosen.value, *library.value);
    }
}

// Integer spellings the streaming reader does not check (leading zero, hex, spaces, beyond 64
// bits), real words, CDATA, a raw carriage return, attributes, unknown elements, unpaired keys and
// values, bad base64, stray text, unclosed or doubled values, and documents whose prolog or
// encoding differs.
INSTANTIATE_TEST_SUITE_P(
    PropertyList, StreamingReaderDeclines,
    ::testing::Values(
        Case{"OctalLookingInteger", "<integer>010</integer>"},
        Case{"HexInteger", "<integer>0x10</integer>"},
        Case{"IntegerWithSpaces", "<integer> 5 </integer>"},
        Case{"IntegerBeyond64Bits", "<integer>18446744073709551615</integer>"},
        Case{"RealWords", "<array><real>inf</real><real>0x1p3</real></array>"},
        Case{"CData", "<string><![CDATA[<x>]]></string>"},
        Case{"RawCarriageReturn", "<string>a\rb</string>"},
        Case{"Attributes", "<dict><key>k</key><string id=\"1\">v</string></dict>"},
        Case{"UnknownElement", "<dict><key>k</key><uid>1</uid></dict>"},
        Case{"KeyWithoutValue", "<dict><key>k</key></dict>"},
        Case{"ValueWithoutKey", "<dict><string>v</string></dict>"},
        Case{"BadBase64", "<data>!!!!</data>"},
        Case{"TextBetweenElements", "<array>x<true/></array>"},
        Case{"Unclosed", "<dict><key>k</key><string>v</string>"},
        Case{"TwoValues", "<true/><false/>"},
        Case{"NoPlistElement", "RAW:<?xml version=\"1.0\"?><dict><key>k</key><true/></dict>"},
        Case{"OtherEncoding", "RAW:<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xe9</string></plist>"},
        Case{"InvalidUtf8", "RAW:<plist><string>\xff\xfe</string></plist>"},
        Case{"NotXml", "RAW:hello"}),
    [](const auto& info) { return std::string(info.param.name); });

// The store's own file at archive size: written, then read back whole by the streaming reader.
TEST(PropertyListTest, ALargeStoreFileReadsBackInOnePass)
{
    QVariantMap identities;
    // The key pads i % 60 to two digits and ends in i, so keys never repeat: i = 65 gives
    // 240501_093005_65.m4a. The value ends in i as four upper-cased hex digits, so i = 255 ends in
    // 00FF.
    for (int i = 0; i < 5000; ++i)
        identities.insert(QStringLiteral("240501_0930%1_%2.m4a").arg(i % 60, 2, 10, QChar('0')).arg(i),
                          QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC9%1").arg(i, 4, 16, QChar('0')).toUpper());
    // Alongside the large map are a memo with a carriage return, an ampersand and angle brackets
    // that must be escaped, and a UTC date at whole seconds, which the file keeps without loss.
    const QVariantMap stored{{QStringLiteral("fileNameToUUID"), identities},
                             {QStringLiteral("memos"), QVariantMap{{QStringLiteral("A"), QStringLiteral("x\ry & <z>")}}},
                             {QStringLiteral("locked_until"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc())}};
    const QByteArray xml = PropertyList::toXml(stored);
    const auto streamed = PropertyList::fromXmlStreaming(xml);
    ASSERT_TRUE(streamed && streamed->value);
    // Comparing with QVariant(stored) needs the read to give back the very types toXml was given:
    // QVariantMap, QString and a UTC QDateTime.
    EXPECT_EQ(*streamed->value, QVariant(stored));
    EXPECT_EQ(*streamed->value, *PropertyList::fromXmlThroughLibrary(xml).value);
}

namespace {

// `depth` arrays (or dictionaries) one inside the other, with `filler` inside the deepest.
QByteArray nested(int depth, bool dictionaries = false, const QByteArray& filler = "<true/>")
{
    // In dictionary mode each level opens with key k, which pairs with the next level; the filler
    // is then ignored and the deepest value is always <true/>.
    const QByteArray open = dictionaries ? "<dict><key>k</key>" : "<array>";
    const QByteArray close = dictionaries ? "</dict>" : "</array>";
    QByteArray body;
    // Reserving once keeps the 60000-level case from growing the buffer over and over.
    body.reserve(depth * (open.size() + close.size()) + filler.size());
    for (int i = 0; i < depth; ++i)
        body.append(open);
    body.append(dictionaries ? QByteArray("<true/>") : filler);
    for (int i = 0; i < depth; ++i)
        body.append(close);
    return document(body);
}

struct NestingCase {
    const char* name;
    QByteArray xml;
    // Whether libplist and fromXml must both return a value; when false, the streaming reader must
    // refuse rather than decline.
    bool taken;
};

void PrintTo(const NestingCase& c, std::ostream* os) { *os << c.name; }

class NestingLimit : public ::testing::TestWithParam<NestingCase> {};

} // namespace

// A damaged or hostile file nested without end is refused as not parsing by each reader, and
// what the readers take at the limit they take alike; nothing recurses past the limit.
TEST_P(NestingLimit, BothReadersDrawTheSameLine)
{
    const NestingCase& c = GetParam();
    const auto library = PropertyList::fromXmlThroughLibrary(c.xml);
    const auto chosen = PropertyList::fromXml(c.xml);
    EXPECT_EQ(library.value.has_value(), c.taken) << library.error.toStdString();
    EXPECT_EQ(chosen.value.has_value(), c.taken) << chosen.error.toStdString();
    const auto streamed = PropertyList::fromXmlStreaming(c.xml);
    if (c.taken) {
        ASSERT_TRUE(streamed && streamed->value);
        EXPECT_EQ(*streamed->value, *library.value);
    } else {
        // Refused outright, not handed to the other reader.
        ASSERT_TRUE(streamed);
        EXPECT_FALSE(streamed->value);
        EXPECT_TRUE(chosen.error.contains("nested deeper than 512")) << chosen.error.toStdString();
        EXPECT_TRUE(library.error.contains("nested deeper than 512")) << library.error.toStdString();
    }
}

// An empty <array/> filler counts as one more level, so EmptyContainersBeyond, with maxNesting
// arrays around it, reaches maxNesting + 1 and is refused. EmptyContainersAtTheLimit wraps its
// empty containers in maxNesting - 1 levels, so they sit exactly at the limit. Tags inside a
// comment or escaped text add no depth.
INSTANTIATE_TEST_SUITE_P(
    PropertyList, NestingLimit,
    ::testing::Values(NestingCase{"ArraysAtTheLimit", nested(PropertyList::maxNesting), true},
                      NestingCase{"ArraysOneBeyond", nested(PropertyList::maxNesting + 1), false},
                      NestingCase{"DictionariesAtTheLimit", nested(PropertyList::maxNesting, true), true},
                      NestingCase{"DictionariesOneBeyond", nested(PropertyList::maxNesting + 1, true), false},
                      NestingCase{"SixtyThousandArrays", nested(60000), false},
                      NestingCase{"EmptyContainersBeyond", nested(PropertyList::maxNesting, false, "<array/>"), false},
                      NestingCase{"EmptyContainersAtTheLimit", nested(PropertyList::maxNesting - 1, false, "<array/><dict></dict>"), true},
                      NestingCase{"TagsInCommentsDoNotCount",
                                  nested(PropertyList::maxNesting, false, "<!-- <array><array> --><string>&lt;array&gt;</string>"),
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// The libplist path is taken for forms the streaming reader declines: its guard holds there too.
TEST(PropertyListTest, DeepNestingInAFormOnlyLibplistReadsIsRefused)
{
    QByteArray xml = nested(60000);
    // nested(60000) puts <true/> at the bottom. Swapping it for a string with a raw carriage
    // return makes the streaming reader decline (see RawCarriageReturn), so fromXml must reach
    // libplist and still stop at the depth guard.
    xml.replace("<true/>", "<string>a\rb</string>"); // a raw carriage return sends it to libplist
    const auto parsed = PropertyList::fromXml(xml);
    EXPECT_FALSE(parsed.value);
    EXPECT_TRUE(parsed.error.contains("nested deeper than 512")) << parsed.error.toStdString();
}

// The store never writes what its readers would refuse.
TEST(PropertyListTest, ValuesNestedBeyondTheLimitAreNotWritable)
{
    // true wrapped in maxNesting lists has the same depth that nested(maxNesting) writes. One more
    // list, or a dictionary around it, goes past the limit, and problemWith must then report a
    // problem.
    QVariant atLimit = true;
    for (int i = 0; i < PropertyList::maxNesting; ++i)
        atLimit = QVariantList{atLimit};
    EXPECT_FALSE(PropertyList::problemWith(atLimit));
    const QByteArray written = PropertyList::toXml(atLimit);
    ASSERT_FALSE(written.isEmpty());
    // At the limit, what toXml writes must read back as exactly the same value.
    EXPECT_EQ(*PropertyList::fromXml(written).value, atLimit);
    EXPECT_TRUE(PropertyList::problemWith(QVariantList{atLimit}));
    EXPECT_TRUE(PropertyList::problemWith(QVariantMap{{"k", atLimit}}));
}

namespace {

struct ParityCase {
    const char* name;
    QByteArray body;
    std::optional<QVariant> value; // none: refused as not parsing
    const char* warning;           // part of the one warning expected, or none
    // Set when the streaming reader must decline, so only libplist and fromXml are checked against
    // the expected value.
    bool streamingDeclines = false; // a form only libplist reads
};

void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.name; }

class ReaderParity : public ::testing::TestWithParam<ParityCase> {};

} // namespace

// One set of rules for both readers: each case is run against each.
TEST_P(ReaderParity, BothReadersFollowOneRule)
{
    const ParityCase& c = GetParam();
    const QByteArray xml = c.body.startsWith("RAW:") ? c.body.mid(4) : document(c.body);
    // libplist and fromXml always answer. The streaming reader joins only when it does not
    // decline, after checking that it declines exactly when streamingDeclines is set.
    std::vector<std::pair<const char*, PropertyList::ParseResult>> results{
        {"libplist", PropertyList::fromXmlThroughLibrary(xml)}, {"chosen", PropertyList::fromXml(xml)}};
    const auto streamed = PropertyList::fromXmlStreaming(xml);
    EXPECT_EQ(streamed.has_value(), !c.streamingDeclines);
    if (streamed)
        results.emplace_back("streaming", *streamed);
    for (const auto& [reader, result] : results) {
        // Names the reader in any failure below, since all of them share one set of expectations.
        SCOPED_TRACE(reader);
        ASSERT_EQ(result.value.has_value(), c.value.has_value()) << result.error.toStdString();
        if (c.value) {
            EXPECT_EQ(*result.value, *c.value);
        }
        if (c.warning) {
            // Exactly one warning is required, so a reader that warns twice or drops the warning
            // fails. Its text must contain the case's fragment, such as the quoted key or "in an
            // array".
            ASSERT_EQ(result.warnings.size(), 1);
            EXPECT_TRUE(result.warnings.first().contains(QString::fromUtf8(c.warning))) << result.warnings.first().toStdString();
        } else {
            EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join('\n').toStdString();
        }
    }
}

// Namespaces and declared entities are refused by every reader, and unpadded base64 reads like
// padded. 9223372036854775807 is kept; one above it, or one below the minimum, drops only that
// entry with a warning naming its key. The unsigned maximum is dropped the same way, with the
// streaming reader declining it. A date that does not parse is dropped with a warning, in an array
// too.
INSTANTIATE_TEST_SUITE_P(
    PropertyList, ReaderParity,
    ::testing::Values(
        ParityCase{"NamespacedElement", "<p:dict xmlns:p=\"urn:x\"><key>k</key><true/></p:dict>", std::nullopt, nullptr},
        ParityCase{"NamespaceDeclaration", "<dict xmlns=\"urn:x\"><key>k</key><true/></dict>", std::nullopt, nullptr},
        ParityCase{"DeclaredEntity",
                   "RAW:<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><dict><key>k</key><string>&e;</string></dict></plist>",
                   std::nullopt, nullptr},
        ParityCase{"Base64Padded", "<array><data>AAE=</data><data>AA==</data></array>",
                   QVariantList{QByteArray("\0\1", 2), QByteArray("\0", 1)}, nullptr},
        ParityCase{"Base64Unpadded", "<array><data>AAE</data><data>AA</data></array>",
                   QVariantList{QByteArray("\0\1", 2), QByteArray("\0", 1)}, nullptr},
        ParityCase{"LargestInteger", "<dict><key>k</key><integer>9223372036854775807</integer></dict>",
                   QVariantMap{{"k", QVariant::fromValue<qint64>(9223372036854775807)}}, nullptr},
        ParityCase{"IntegerAtTwoToThe63", "<dict><key>big</key><integer>9223372036854775808</integer><key>k</key><true/></dict>",
                   QVariantMap{{"k", true}}, "\"big\""},
        ParityCase{"IntegerBelowTheRange", "<dict><key>low</key><integer>-9223372036854775809</integer></dict>",
                   QVariantMap(), "\"low\""},
        ParityCase{"LargestUnsignedInteger", "<dict><key>max</key><integer>18446744073709551615</integer></dict>",
                   QVariantMap(), "\"max\"", true},
        ParityCase{"UnparseableDate", "<dict><key>when</key><date>yesterday</date><key>k</key><true/></dict>",
                   QVariantMap{{"k", true}}, "\"when\""},
        ParityCase{"UnparseableDateInAnArray", "<array><date>soon</date><true/></array>", QVariantList{true}, "in an array"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// The same generator as the large-file test: count distinct file-name keys, each mapped to an
// identity string.
QVariantMap identityMap(int count)
{
    QVariantMap identities;
    for (int i = 0; i < count; ++i)
        identities.insert(QStringLiteral("240501_0930%1_%2.m4a").arg(i % 60, 2, 10, QChar('0')).arg(i),
                          QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC9%1").arg(i, 4, 16, QChar('0')).toUpper());
    return identities;
}

} // namespace

// The small entries of the store's file are read without its large values, as the whole read
// gives them; text and nested keys that look like a top-level key do not split an entry.
TEST(PropertyListTest, SmallEntriesOfTheStoresFileReadAsTheWholeFileDoes)
{
    QVariantMap identities = identityMap(1000);
    // This entry's key and value hold newline, tab and <key> text that looks like the file's own
    // entry lines; it must stay inside the large map and not start a top-level entry.
    identities.insert(QStringLiteral("x\n\t<key>y</key>\n"), QStringLiteral("a\n\t<key>b</key>\n<true/>"));
    const QVariantMap stored{
        {QStringLiteral("fileNameToUUID"), identities},
        {QStringLiteral("existingAudioFiles"), QVariant(QStringList(identities.keys()))},
        {QStringLiteral("security_enabled"), true},
        {QStringLiteral("locked_until"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
        {QStringLiteral("a & <b>\n\t<key>c</key>"), QStringLiteral("\n\t<key>d</key>\n")},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("inner"), QVariantList{1, QStringLiteral("t")}}}},
        {QStringLiteral("zz"), QVariantMap()}};
    const QByteArray xml = PropertyList::toXml(stored);
    // With a bound of 4096, fileNameToUUID and existingAudioFiles (1001 entries each) are too
    // large and are named in leftOut in that order. Every other entry, including the markup-like
    // key and the empty dictionary zz, must equal what the whole read gives.
    const auto entries = PropertyList::smallEntries(xml, 4096);
    ASSERT_TRUE(entries);
    QVariantMap small = PropertyList::fromXml(xml).value->toMap();
    small.remove(QStringLiteral("fileNameToUUID"));
    small.remove(QStringLiteral("existingAudioFiles"));
    EXPECT_EQ(entries->values, small);
    EXPECT_EQ(entries->leftOut, (QStringList{QStringLiteral("existingAudioFiles"), QStringLiteral("fileNameToUUID")}));
    // A limit above every value leaves nothing out; an empty dictionary has no entries.
    EXPECT_EQ(PropertyList::smallEntries(xml, xml.size())->values, PropertyList::fromXml(xml).value->toMap());
    // A bound of 0 leaves every entry out: the result is still present, with an empty values map.
    EXPECT_TRUE(PropertyList::smallEntries(PropertyList::toXml(QVariantMap{{"k", 1}}), 0)->values.isEmpty());
}

// Files whose entries cannot be told apart without reading it all are left to the whole read.
TEST(PropertyListTest, SmallEntriesAreNotGuessedOutsideTheStoresLayout)
{
    // The 200-entry map keeps the file well above the 1024 bound. hiddenIn swaps the
    // security_enabled key line for wrapper text, hiding look-alike key lines in a comment, CDATA
    // or a processing instruction, or repeating key big.
    const QByteArray large = PropertyList::toXml(QVariantMap{{QStringLiteral("big"), identityMap(200)},
                                                             {QStringLiteral("security_enabled"), true}});
    const auto hiddenIn = [&](const QByteArray& wrapper) {
        QByteArray xml = large;
        return xml.replace("\t<key>security_enabled</key>", wrapper);
    };
    const struct {
        const char* name;
        QByteArray xml;
    } cases[] = {
        {"empty dictionary", PropertyList::toXml(QVariantMap())},
        {"top level not a dictionary", PropertyList::toXml(QVariantList{1, 2})},
        {"other layout", document("<dict> <key>security_enabled</key> <true/> </dict>")},
        {"comment", hiddenIn("\t<!--\n\t<key>security_enabled</key>-->\n\t<key>security_enabled</key>")},
        {"CDATA", hiddenIn("\t<key>s</key>\n\t<string><![CDATA[\n\t<key>]]></string>\n\t<key>security_enabled</key>")},
        {"processing instruction", hiddenIn("\t<?x\n\t<key>?>\n\t<key>security_enabled</key>")},
        {"a key twice", hiddenIn("\t<key>big</key>\n\t<true/>\n\t<key>security_enabled</key>")},
        {"cut short", large.left(large.size() - 20) + "</dict>\n</plist>\n"},
    };
    // Each case must give an empty optional rather than a partial map.
    for (const auto& c : cases)
        EXPECT_FALSE(PropertyList::smallEntries(c.xml, 1024)) << c.name;
}
