/*
 * Tests how each kind of value type is mapped to a stored form and back. The Prefs trait
 * specializations below opt test types into raw values, JSON coding, archiving or collection
 * handling. The static_asserts pin which bridge Serializable picks for each combination. The
 * BridgeTest fixture writes through one key, reopens the store and reads through another, so every
 * check reads what reached the file. Further tests store hand-written entries of the wrong shape
 * and expect the key's default back.
 */
#include "PrefsTestSupport.h"

#include "Prefs/Key.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

using Prefs::Key;

namespace {

enum class Level : quint8 { low = 1, high = 2 };

// Raw-representable through its text code; unknown codes do not read.
struct Weekday {
    QString code;
    friend bool operator==(const Weekday&, const Weekday&) = default;
};

struct Profile {
    QString name;
    int age = 0;
    double score = 0;
    friend bool operator==(const Profile&, const Profile&) = default;
};

enum class Mode { automatic, manual };
enum class RawMode { automatic, manual };

struct Point {
    qint32 x = 0;
    qint32 y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    friend QDataStream& operator<<(QDataStream& out, const Point& p) { return out << p.x << p.y; }
    friend QDataStream& operator>>(QDataStream& in, Point& p) { return in >> p.x >> p.y; }
};

struct Marker {
    QString label;
    friend bool operator==(const Marker&, const Marker&) = default;
    friend QDataStream& operator<<(QDataStream& out, const Marker& m) { return out << m.label; }
    friend QDataStream& operator>>(QDataStream& in, Marker& m) { return in >> m.label; }
};
struct ArchivedMarker : Marker {};

enum class Style : unsigned { bold = 0x1, italic = 0x2, underline = 0x8 };
Q_DECLARE_FLAGS(Styles, Style)

QJsonValue modeJson(int index) { return QStringList{"automatic", "manual"}.at(index); }
// Maps JSON text to an enum by its position in the same name list modeJson uses, so "manual" gives
// index 1. Any other text, or a non-string JSON value, gives nullopt, which makes the key answer
// its default.
template <class E> std::optional<E> modeFromJson(const QJsonValue& json)
{
    const int index = QStringList{"automatic", "manual"}.indexOf(json.toString());
    return index < 0 ? std::nullopt : std::optional<E>(static_cast<E>(index));
}

} // namespace

// Weekday is stored as its code text. fromRawValue accepts only "mon" and "tue", so any other
// stored text yields no value.
template <> struct Prefs::RawRepresentation<Weekday> {
    using RawValue = QString;
    static QString rawValue(const Weekday& day) { return day.code; }
    static std::optional<Weekday> fromRawValue(const QString& raw)
    {
        return QStringList{"mon", "tue"}.contains(raw) ? std::optional<Weekday>(Weekday{raw}) : std::nullopt;
    }
};

template <> struct Prefs::JsonCoding<Profile> {
    static QJsonValue encode(const Profile& p) { return QJsonObject{{"name", p.name}, {"age", p.age}, {"score", p.score}}; }
    static std::optional<Profile> decode(const QJsonValue& json)
    {
        const QJsonObject object = json.toObject();
        if (!object.value("name").isString() || !object.value("age").isDouble())
            return std::nullopt;
        return Profile{object.value("name").toString(), object.value("age").toInt(), object.value("score").toDouble()};
    }
};

template <> struct Prefs::JsonCoding<Mode> {
    static QJsonValue encode(Mode mode) { return modeJson(int(mode)); }
    static std::optional<Mode> decode(const QJsonValue& json) { return modeFromJson<Mode>(json); }
};
template <> struct Prefs::JsonCoding<RawMode> {
    static QJsonValue encode(RawMode mode) { return modeJson(int(mode)); }
    static std::optional<RawMode> decode(const QJsonValue& json) { return modeFromJson<RawMode>(json); }
};
// Mode and RawMode share the same JSON coding. This flag alone moves RawMode to the
// raw-representable-and-codable bridge instead of the JSON-only one, as asserted below.
template <> struct Prefs::PreferRawRepresentable<RawMode> : std::true_type {};

template <> struct Prefs::SecureArchivable<Point> : std::true_type {};

// Shared by Marker and ArchivedMarker. decode default-constructs M and sets only label, so it also
// builds the derived type.
template <class M> struct MarkerJson {
    static QJsonValue encode(const M& m) { return QJsonObject{{"label", m.label}}; }
    static std::optional<M> decode(const QJsonValue& json)
    {
        if (!json.toObject().value("label").isString())
            return std::nullopt;
        M marker;
        marker.label = json.toObject().value("label").toString();
        return marker;
    }
};
template <> struct Prefs::JsonCoding<Marker> : MarkerJson<Marker> {};
template <> struct Prefs::JsonCoding<ArchivedMarker> : MarkerJson<ArchivedMarker> {};
// Marker is both codable and archivable, yet the asserts below show it still gets the JSON bridge.
// Only PreferNSSecureCoding moves ArchivedMarker to the archiving one.
template <> struct Prefs::SecureArchivable<Marker> : std::true_type {};
template <> struct Prefs::SecureArchivable<ArchivedMarker> : std::true_type {};
template <> struct Prefs::PreferNSSecureCoding<ArchivedMarker> : std::true_type {};

// std::deque needs this explicit opt-in before it is handled as a collection.
template <> struct Prefs::CollectionSerializable<std::deque<int>> : std::true_type {};

static_assert(std::is_same_v<Prefs::Serializable<Level>::Bridge, Prefs::RawRepresentableBridge<Level>>);
static_assert(std::is_same_v<Prefs::Serializable<Mode>::Bridge, Prefs::TopLevelCodableBridge<Mode>>);
static_assert(std::is_same_v<Prefs::Serializable<RawMode>::Bridge, Prefs::RawRepresentableCodableBridge<RawMode>>);
static_assert(std::is_same_v<Prefs::Serializable<Marker>::Bridge, Prefs::TopLevelCodableBridge<Marker>>);
static_assert(std::is_same_v<Prefs::Serializable<ArchivedMarker>::Bridge,
                             Prefs::CodableNSSecureCodingBridge<ArchivedMarker>>);
static_assert(std::is_same_v<Prefs::Serializable<Point>::Bridge, Prefs::NSSecureCodingBridge<Point>>);
static_assert(std::is_same_v<Prefs::Serializable<Styles>::Bridge, Prefs::SetAlgebraBridge<Styles>>);
// qint64 is stored natively. QUrl is not, so it goes through a conversion bridge.
static_assert(Prefs::Serializable<qint64>::isNativelySupported && !Prefs::Serializable<QUrl>::isNativelySupported);

namespace {

class BridgeTest : public Testing::PrefsTest {
protected:
    // Writes through a key, checks that a later launch reads exactly the value back, and answers
    // the stored form.
    template <class Value> QVariant roundTrip(const Value& value, const Value& fallback)
    {
        // Each call makes a new entry name (key1, key2, and so on), so several round trips in one
        // test never overwrite one another.
        const QString name = QString("key%1").arg(++keys_);
        Key<Value>(name, fallback, store()).write(value);
        // The persistent domain holds only written values, not registered defaults, so this shows
        // what the write actually stored.
        const QVariant stored = store().persistentDomain().value(name);
        EXPECT_TRUE(stored.isValid()) << "nothing stored under " << qPrintable(name);
        // The reading key sits on the reopened store, so the value must come back from the file
        // rather than from memory.
        EXPECT_TRUE(Key<Value>(name, fallback, reopen()).read() == value) << "read back differs: " << qPrintable(name);
        return stored;
    }

    int keys_ = 0;
};

} // namespace

TEST_F(BridgeTest, NativeValuesAreStoredAsTheyAre)
{
    EXPECT_EQ(roundTrip<qint64>(std::numeric_limits<qint64>::min(), 0).typeId(), QMetaType::LongLong);
    // Even the largest quint64 is stored with the LongLong kind and must still read back equal.
    EXPECT_EQ(roundTrip<quint64>(std::numeric_limits<quint64>::max(), 0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(roundTrip<int>(-7, 0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(roundTrip<float>(0.1f, 0).typeId(), QMetaType::Double);
    EXPECT_EQ(roundTrip<double>(-2.5e-300, 0).typeId(), QMetaType::Double);
    EXPECT_EQ(roundTrip<QString>("메모 <&>", "").typeId(), QMetaType::QString);
    EXPECT_EQ(roundTrip<QByteArray>(QByteArray("\0\1\2", 3), {}).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(roundTrip<QDateTime>(QDateTime(QDate(1999, 1, 2), QTime(3, 4, 5), Qt::UTC), {}).typeId(),
              QMetaType::QDateTime);
}

TEST_F(BridgeTest, RawRepresentableValuesAreStoredAsTheirRawValue)
{
    EXPECT_EQ(roundTrip(Level::high, Level::low), QVariant::fromValue<qint64>(2));
    EXPECT_EQ(roundTrip(Weekday{"tue"}, Weekday{"mon"}), QVariant(QString("tue")));

    // The text is stored under the entry named "unknown". It is not a known code, so the key
    // answers its default.
    store().setObject(QString("someday"), "unknown");
    EXPECT_EQ(Key<Weekday>("unknown", Weekday{"mon"}, store()).read(), Weekday{"mon"});
}

TEST_F(BridgeTest, CodableValuesAreStoredAsJsonTextWithSortedKeys)
{
    // The object's keys come out sorted as age, name, score, and the non-ASCII name is written as
    // is.
    EXPECT_EQ(roundTrip(Profile{"민지", 31, 0.5}, Profile{}), QVariant(QString(R"({"age":31,"name":"민지","score":0.5})")));
    EXPECT_EQ(roundTrip(Mode::manual, Mode::automatic), QVariant(QString(R"("manual")")));
}

TEST_F(BridgeTest, AValueThatCannotBeEncodedIsReportedAndNotStored)
{
    const Key<Profile> key("profile", Profile{"a", 1, 0}, store());
    key.write(Profile{"b", 2, 0});
    Testing::StderrCapture err;
    // NaN cannot be written as JSON. The write reports this on stderr and removes the entry rather
    // than keeping the earlier "b", so the key falls back to its default "a".
    key.write(Profile{"c", 3, std::nan("")});
    EXPECT_EQ(err.lines(), QStringList{"Could not encode a preference value as JSON: a number is not finite"});
    EXPECT_FALSE(store().persistentDomain().contains("profile"));
    EXPECT_EQ(key.read(), (Profile{"a", 1, 0}));
}

TEST_F(BridgeTest, PreferringTheRawValueStoresItAndStillReadsJsonText)
{
    // RawMode::manual is stored as its raw integer 1, yet an entry holding JSON text still reads.
    EXPECT_EQ(roundTrip(RawMode::manual, RawMode::automatic), QVariant::fromValue<qint64>(1));
    store().setObject(QString(R"("manual")"), "written as json");
    EXPECT_EQ(Key<RawMode>("written as json", RawMode::automatic, store()).read(), RawMode::manual);
}

TEST_F(BridgeTest, ArchivableValuesAreStoredAsArchivesOfTheirType)
{
    const QVariant archive = roundTrip(Point{3, -4}, Point{});
    EXPECT_EQ(archive.typeId(), QMetaType::QByteArray);

    // An archive of another type, or with bytes left over, does not read.
    Key<ArchivedMarker>("marker", ArchivedMarker{}, store()).write(ArchivedMarker{{"x"}});
    // Copies an ArchivedMarker archive under a Point key. The archive names another type, so it is
    // rejected.
    store().setObject(store().objectForKey("marker"), "other type");
    EXPECT_EQ(Key<Point>("other type", Point{9, 9}, store()).read(), (Point{9, 9}));
    // A single extra byte after a valid Point archive makes it unreadable.
    store().setObject(archive.toByteArray() + "!", "trailing");
    EXPECT_EQ(Key<Point>("trailing", Point{9, 9}, store()).read(), (Point{9, 9}));
}

TEST_F(BridgeTest, CodableArchivableValuesUseJsonUnlessArchivingIsPreferred)
{
    // Marker is stored as JSON text even though it is archivable. ArchivedMarker gets a byte
    // archive, yet still reads an entry written as JSON text.
    EXPECT_EQ(roundTrip(Marker{"m"}, Marker{}), QVariant(QString(R"({"label":"m"})")));
    EXPECT_EQ(roundTrip(ArchivedMarker{{"m"}}, ArchivedMarker{}).typeId(), QMetaType::QByteArray);
    store().setObject(QString(R"({"label":"old"})"), "written as json");
    EXPECT_EQ(Key<ArchivedMarker>("written as json", ArchivedMarker{}, store()).read().label, "old");
}

TEST_F(BridgeTest, UrlsUuidsAndColoursReadBackExactly)
{
    // A URL is stored as text. A local path with a space and non-ASCII characters, and a URL with
    // an escaped query and a fragment, must both read back exactly.
    EXPECT_EQ(roundTrip(QUrl::fromLocalFile("/tmp/녹음 1.m4a"), QUrl()).typeId(), QMetaType::QString);
    roundTrip(QUrl("https://example.org/a?b=c%20d#e"), QUrl());
    roundTrip(QUuid::createUuid(), QUuid());
    // A null UUID is written over a non-null default, so the null value itself must round trip.
    roundTrip(QUuid(), QUuid::createUuid());
    // Colours are stored as a list. 16-bit and out-of-range float components must survive exactly.
    EXPECT_EQ(roundTrip(QColor(12, 34, 56, 78), QColor()).typeId(), QMetaType::QVariantList);
    roundTrip(QColor::fromRgba64(1, 65534, 32768, 12345), QColor());
    roundTrip(QColor::fromRgbF(1.5f, -0.25f, 0.5f, 1.0f), QColor());

    store().setObject(QString("not a uuid"), "uuid");
    const QUuid fallback = QUuid::createUuid();
    EXPECT_EQ(Key<QUuid>("uuid", fallback, store()).read(), fallback);
    // A string among the numbers makes the list unreadable as a colour.
    store().setObject(QVariantList{1, 2, QString("3"), 4}, "colour");
    EXPECT_EQ(Key<QColor>("colour", QColor(Qt::red), store()).read(), QColor(Qt::red));
}

TEST_F(BridgeTest, CollectionsAreStoredElementByElement)
{
    EXPECT_EQ(roundTrip(std::vector<int>{3, 1, 2}, {}), (QVariantList{3, 1, 2}));
    roundTrip(QStringList{"a.m4a", "b.wav"}, {});
    roundTrip(std::vector<std::vector<bool>>{{true}, {}, {false, true}}, {});
    roundTrip(QList<Profile>{{"a", 1, 0}, {"b", 2, 0}}, {});
    roundTrip(std::deque<int>{5, 6}, {});
    roundTrip(std::set<QString>{"x", "y"}, {});
    roundTrip(QSet<int>{1, 2, 3}, {});
    // The stored map's keys come out sorted whatever the insertion order.
    EXPECT_EQ(roundTrip(std::map<QString, int>{{"b", 2}, {"a", 1}}, {}), (QVariantMap{{"a", 1}, {"b", 2}}));
    roundTrip(QMap<QString, QUrl>{{"home", QUrl("file:///home")}}, {});
    // Includes an empty string key and an empty vector value.
    roundTrip(QHash<QString, std::vector<qint64>>{{"x", {1, 2}}, {"", {}}}, {});
    // An optional holding an empty vector differs from none, so it must not come back as the
    // nullopt default.
    roundTrip(std::optional<std::vector<int>>(std::vector<int>{}), std::optional<std::vector<int>>());
}

TEST_F(BridgeTest, AnElementThatDoesNotConvertFailsTheWholeCollection)
{
    // One element of the wrong kind fails the whole read; no partial collection is kept.
    store().setObject(QVariantList{1, QString("2")}, "mixed");
    EXPECT_EQ(Key<std::vector<int>>("mixed", {9}, store()).read(), std::vector<int>{9});
    store().setObject(QVariantMap{{"a", 1}, {"b", true}}, "mixed map");
    EXPECT_EQ((Key<std::map<QString, int>>("mixed map", {}, store()).read()), (std::map<QString, int>{}));

    const Key<std::vector<QUrl>> urls("urls", {}, store());
    urls.write({QUrl("file:///a")});
    // The second list holds an invalid URL. The write fails as a whole and removes the entry
    // written just before.
    urls.write({QUrl("file:///a"), QUrl("http://[bad")});
    EXPECT_FALSE(store().persistentDomain().contains("urls")) << "an unserializable element removes the entry";
}

TEST_F(BridgeTest, RangesAndFlagSetsReadBackExactly)
{
    // A range is stored as the list of its lower and upper bound.
    EXPECT_EQ(roundTrip(Prefs::Range<int>{2, 5}, {}), (QVariantList{2, 5}));
    // A closed range may have equal bounds.
    roundTrip(Prefs::ClosedRange<double>{-1.5, -1.5}, {});
    roundTrip(Prefs::ClosedRange<QDateTime>{QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC),
                                            QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC)},
              {});
    // A flag set is stored as the list of its set flag values, here bold 1 and underline 8. The
    // empty set written over a non-empty default must stay empty.
    EXPECT_EQ(roundTrip(Styles(Style::bold) | Style::underline, Styles()), (QVariantList{1, 8}));
    roundTrip(Styles(), Styles(Style::italic));

    // The bounds are reversed, so the list does not read as a range.
    store().setObject(QVariantList{5, 2}, "reversed");
    EXPECT_EQ(Key<Prefs::Range<int>>("reversed", Prefs::Range<int>{0, 1}, store()).read(), (Prefs::Range<int>{0, 1}));
    const Key<Prefs::Range<int>> key("written reversed", Prefs::Range<int>{0, 1}, store());
    // Writing a reversed range fails and leaves no entry.
    key.write(Prefs::Range<int>{3, 1});
    EXPECT_FALSE(store().persistentDomain().contains("written reversed"));
}

namespace {

// The colour's own components, exactly.
std::vector<float> componentsOf(const QColor& colour)
{
    // Five slots fit CMYK's four components plus alpha. The other models leave the last slot at
    // zero.
    std::vector<float> c(5, 0.0f);
    // Components are read in the colour's own model without converting, so the comparison below
    // checks each stored component exactly.
    switch (colour.spec()) {
    case QColor::Hsv:
        colour.getHsvF(&c[0], &c[1], &c[2], &c[3]);
        break;
    case QColor::Hsl:
        colour.getHslF(&c[0], &c[1], &c[2], &c[3]);
        break;
    case QColor::Cmyk:
        colour.getCmykF(&c[0], &c[1], &c[2], &c[3], &c[4]);
        break;
    default:
        colour.getRgbF(&c[0], &c[1], &c[2], &c[3]);
    }
    return c;
}

} // namespace

TEST_F(BridgeTest, ColoursOfEveryModelReadBackEqualWithTheirModel)
{
    // Covers each model, including a hue of -1, which Qt uses for achromatic HSV and HSL colours.
    std::vector<QColor> colours{
        QColor::fromHsv(200, 120, 80, 255),   QColor::fromHsv(-1, 0, 128),        QColor::fromHsvF(0.999f, 1, 1, 0.5f),
        QColor::fromHsl(10, 20, 30, 40),      QColor::fromHsl(-1, 0, 255),        QColor::fromCmyk(1, 2, 3, 4, 5),
        QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f, 1), QColor(QColor::ExtendedRgb), QColor::fromRgbF(2, -1, 0.5f, 0.25f),
        QColor::fromRgba64(1, 65534, 32768, 12345),
    };
    colours[7].setRgbF(0.25f, 0.5f, 0.75f, 1); // extended, though within 0...1
    // Every step of each 16-bit component, sampled.
    for (int n = 0; n <= 65535; n += 257 * 3 + 1) {
        const float f = n / 65535.0f;
        colours.push_back(QColor::fromHsvF(f, f, 1 - f, f));
        colours.push_back(QColor::fromHslF(1 - f, f, f, 1 - f));
        colours.push_back(QColor::fromCmykF(f, 1 - f, f, f, f));
        colours.push_back(QColor::fromRgba64(quint16(n), quint16(65535 - n), quint16(n / 2), quint16(n)));
    }
    for (std::size_t i = 0; i < colours.size(); ++i)
        Key<QColor>(QString("colour %1").arg(i), QColor(), store()).write(colours[i]);
    reopen();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const QColor read = Key<QColor>(QString("colour %1").arg(i), QColor(), store()).read();
        EXPECT_EQ(read.spec(), colours[i].spec()) << i;
        EXPECT_TRUE(read == colours[i]) << i << " " << qPrintable(colours[i].name(QColor::HexArgb));
        EXPECT_EQ(componentsOf(read), componentsOf(colours[i])) << i;
    }

    // Each of these hand-written lists must be rejected by the colour reader, leaving the key's
    // default red.
    for (const QVariant& bad : {QVariant(QVariantList{QString("hsv"), 2.0, 0.5, 0.5, 1.0}),
                                QVariant(QVariantList{QString("cmyk"), 0.1, 0.2, 0.3, 1.0}),
                                QVariant(QVariantList{QString("lab"), 0.1, 0.2, 0.3, 1.0}),
                                QVariant(QVariantList{0.1, 0.2, 0.3, 2.0})}) {
        store().setObject(bad, "bad colour");
        EXPECT_EQ(Key<QColor>("bad colour", QColor(Qt::red), store()).read(), QColor(Qt::red));
    }
}
