/*
 * Tests a single UserDefaults store on its own file. They cover values of each type surviving
 * reopening, registered defaults, typed reads that treat wrong types as absent, corrupt files and
 * leftover temporary files, observers, and the limits of what the file can hold: integer range,
 * four-digit years and characters. Each test gets a temporary home and a preferences path inside
 * it. The last tests write the file directly, with hand-made XML or PropertyList::toXml, to check
 * reads and changes made before the store has parsed a large file.
 */
#include "Platform/Preferences/PropertyList.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>

#include <limits>

#include <gtest/gtest.h>

using Platform::UserDefaults;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    Testing::TemporaryHome home;
    QString path() const { return home.configHome() + "/tavrin/preferences.plist"; }
};

} // namespace

TEST_F(UserDefaultsTest, ValuesSurviveReopeningWithTheirTypes)
{
    // Whole seconds only, so the date survives the file unchanged.
    const QDateTime date = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    {
        // This store is destroyed before the second one opens, and the test relies on its values
        // being in the file without a synchronize call.
        UserDefaults store(path());
        store.setBool(true, "flag");
        store.setInteger(-3, "count");
        store.setDouble(1.25, "real");
        store.setObject(QString("텍스트"), "text");
        store.setObject(date, "date");
        store.setObject(QVariantMap{{"a.m4a", "x"}}, "map");
        store.setObject(QStringList{"one", "two"}, "list");
    }
    UserDefaults store(path());
    EXPECT_TRUE(store.boolForKey("flag"));
    EXPECT_EQ(store.integerForKey("count"), -3);
    EXPECT_DOUBLE_EQ(store.doubleForKey("real"), 1.25);
    EXPECT_EQ(store.stringForKey("text"), "텍스트");
    EXPECT_EQ(store.objectForKey("date").toDateTime(), date);
    // Typed reads return an empty optional when the value is absent or of another type, so these
    // dereferences assume the values came back.
    EXPECT_EQ(store.dictionaryForKey("map")->value("a.m4a").toString(), "x");
    EXPECT_EQ(*store.stringArrayForKey("list"), (QStringList{"one", "two"}));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerButAreNeverWritten)
{
    UserDefaults store(path());
    // Registered defaults answer reads, but the file is never created for them.
    store.registerDefaults({{"use_face_id", true}});
    EXPECT_TRUE(store.boolForKey("use_face_id"));
    EXPECT_FALSE(QFile::exists(path()));
    // Setting and then removing the stored value lets the registered default answer again. The
    // removal leaves no entry in the persistent domain.
    store.setBool(false, "use_face_id");
    store.removeObject("use_face_id");
    EXPECT_TRUE(store.boolForKey("use_face_id"));
    EXPECT_FALSE(store.persistentDomain().contains("use_face_id"));
}

TEST_F(UserDefaultsTest, WrongTypesReadAsAbsent)
{
    UserDefaults store(path());
    // Text is stored under "map", and a list mixing text and an integer under "list", so the typed
    // reads find the wrong type.
    store.setObject(QString("text"), "map");
    store.setObject(QVariantList{QString("a"), qint64(1)}, "list");
    EXPECT_FALSE(store.dictionaryForKey("map"));
    EXPECT_FALSE(store.stringArrayForKey("list"));
    EXPECT_EQ(store.integerForKey("missing"), 0);
    EXPECT_FALSE(store.boolForKey("missing"));
}

TEST_F(UserDefaultsTest, CorruptFileIsMovedAsideAndTheStoreStartsEmpty)
{
    QDir().mkpath(home.configHome() + "/tavrin");
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A truncated document that does not parse.
    file.write("<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    file.close();

    Testing::StderrCapture err;
    UserDefaults store(path());
    EXPECT_FALSE(store.objectForKey("a").isValid());
    // Exactly one line about the corrupt file is expected on stderr.
    EXPECT_EQ(err.lines().size(), 1);
    const QStringList aside = QDir(home.configHome() + "/tavrin").entryList({"preferences.plist.corrupt-*"});
    EXPECT_EQ(aside.size(), 1);
    store.setBool(true, "b");
    // A second store on the same path reads "b", so the fresh file was usable after the damaged
    // one was moved aside.
    EXPECT_TRUE(UserDefaults(path()).boolForKey("b"));
}

TEST_F(UserDefaultsTest, ObserversSeeOldAndNewValuesAndPriorNotices)
{
    UserDefaults store(path());
    store.setInteger(1, "k");
    std::vector<Platform::KeyValueChange> changes;
    const auto token = store.addObserver("k", Platform::ObserveNew | Platform::ObserveOld | Platform::ObservePrior,
                                         [&](const Platform::KeyValueChange& change) { changes.push_back(change); });
    store.setInteger(2, "k");
    // Within one thread, delivery is synchronous: both records exist as soon as setInteger
    // returns. The prior notice carries the old value 1.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].isPrior);
    EXPECT_EQ(changes[0].oldValue.toLongLong(), 1);
    EXPECT_FALSE(changes[1].isPrior);
    EXPECT_EQ(changes[1].newValue.toLongLong(), 2);
    store.removeObserver(token);
    store.setInteger(3, "k");
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(UserDefaultsTest, ExtremeIntegersReadBackAfterReopening)
{
    // Covers both ends of the qint64 range and 2^32 = 4294967296, a value too large for 32 bits.
    const std::vector<qint64> values{-1, -3, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                                     quint64(1) << 32};
    {
        UserDefaults store(path());
        for (std::size_t i = 0; i < values.size(); ++i)
            store.setInteger(values[i], QString::number(i));
        store.setObject(QVariant::fromValue<quint64>(7), "unsigned");
    }
    UserDefaults store(path());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(store.objectForKey(QString::number(i)), QVariant::fromValue(values[i])) << values[i];
    // An unsigned 7 reads back as a signed qint64 7.
    EXPECT_EQ(store.objectForKey("unsigned"), QVariant::fromValue<qint64>(7));
}

TEST_F(UserDefaultsTest, DatesOfAnyFourDigitYearKeepWholeSecondsRoundedDownOnDisk)
{
    struct Case {
        QDateTime written;
        QDateTime reread;
    };
    // Builds a UTC date, with milliseconds defaulting to 0.
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    const std::vector<Case> cases{
        {utc(2026, 6, 1, 12, 0, 30, 700), utc(2026, 6, 1, 12, 0, 30)},
        {utc(2000, 12, 31, 23, 58, 20, 500), utc(2000, 12, 31, 23, 58, 20)},
        {utc(1990, 6, 1, 10, 20, 30, 999), utc(1990, 6, 1, 10, 20, 30)},
        {utc(2001, 1, 1, 0, 0, 0), utc(2001, 1, 1, 0, 0, 0)},
        {utc(1900, 5, 5, 5, 5, 5, 5), utc(1900, 5, 5, 5, 5, 5)},
        {utc(9999, 12, 31, 23, 59, 59, 999), utc(9999, 12, 31, 23, 59, 59)},
        {utc(1, 1, 1, 0, 0, 0), utc(1, 1, 1, 0, 0, 0)},
    };
    {
        UserDefaults store(path());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            store.setObject(cases[i].written, QString::number(i));
            // Before reopening, the store returns the date exactly, including its milliseconds.
            EXPECT_EQ(store.objectForKey(QString::number(i)).toDateTime(), cases[i].written);
        }
    }
    UserDefaults store(path());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(store.objectForKey(QString::number(i)).toDateTime(), cases[i].reread) << i;
}

TEST_F(UserDefaultsTest, ValuesTheFileCannotHoldAreRefusedAndTheOldValueStays)
{
    const std::vector<std::pair<const char*, QVariant>> refused{
        {"unsigned beyond the signed range", QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"invalid date", QDateTime()},
        {"date with a five-digit year", QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)},
        {"url", QUrl("file:///tmp")},
        {"list holding a url", QVariantList{1, QUrl("file:///tmp")}},
        {"map holding a null", QVariantMap{{"a", QVariant()}}},
    };
    UserDefaults store(path());
    store.setInteger(5, "k");
    int observed = 0;
    store.addObserver("k", Platform::ObserveNew | Platform::ObserveOld,
                      [&](const Platform::KeyValueChange&) { ++observed; });
    // Each refused value logs exactly one line beginning "Cannot store a value of type ", leaves 5
    // in place and fires no observer.
    for (const auto& [what, value] : refused) {
        Testing::StderrCapture err;
        store.setObject(value, "k");
        EXPECT_EQ(store.integerForKey("k"), 5) << what;
        ASSERT_EQ(err.lines().size(), 1) << what;
        EXPECT_TRUE(err.lines().first().startsWith("Cannot store a value of type ")) << qPrintable(err.text());
    }
    EXPECT_EQ(observed, 0);
    EXPECT_EQ(UserDefaults(path()).integerForKey("k"), 5);
}

TEST_F(UserDefaultsTest, ObserversLearnWhichStoreNotified)
{
    UserDefaults store(path());
    const UserDefaults* notifier = nullptr;
    store.addObserver("k", Platform::ObserveNew, [&](const Platform::KeyValueChange& change) { notifier = change.object; });
    store.setBool(true, "k");
    EXPECT_EQ(notifier, &store);
}

TEST_F(UserDefaultsTest, LifetimeExpiresWithTheStore)
{
    // A weak pointer to the store's lifetime expires when the store is destroyed, so holders can
    // tell whether the store still exists.
    std::weak_ptr<const void> lifetime;
    {
        UserDefaults store(path());
        lifetime = store.lifetime();
        EXPECT_FALSE(lifetime.expired());
    }
    EXPECT_TRUE(lifetime.expired());
}

TEST_F(UserDefaultsTest, OldTemporaryFilesOfKilledWritersAreRemovedAtOpening)
{
    const QString folder = home.configHome() + "/tavrin";
    QDir().mkpath(folder);
    // Creates a partial file and backdates its modification time by ageSeconds.
    const auto touch = [&](const QString& name, int ageSeconds) {
        QFile file(folder + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
        file.flush();
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
    };
    touch("preferences.plist.tmp-abcdef", 3600);
    touch("preferences.plist.tmp-ghijkl", 0);
    touch("other.tmp-abcdef", 3600);
    UserDefaults store(path());
    store.persistentDomain(); // opened: the file is read on the store's thread
    // Only the hour-old temporary file of this preferences file is removed. The fresh one and
    // another file's temporary file stay. entryList sorts by name, so the expected string is
    // fixed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).join(' '), "other.tmp-abcdef preferences.plist.tmp-ghijkl");
}

TEST_F(UserDefaultsTest, TextThatLooksLikeADateElementStaysText)
{
    // Markup inside text must be escaped on write, so it does not read back as a date element.
    const QString text = "<date>2020-01-01T00:00:00Z</date>";
    {
        UserDefaults store(path());
        store.setObject(text, "text");
        store.setObject(QVariantMap{{text, text}}, "map");
    }
    UserDefaults store(path());
    EXPECT_EQ(store.objectForKey("text"), QVariant(text));
    EXPECT_EQ(store.dictionaryForKey("map")->value(text), QVariant(text));
}

TEST_F(UserDefaultsTest, TextTheFileCannotCarryIsRefusedWholeNotCut)
{
    struct Case {
        const char* what;
        QString key;
        QVariant value;
        QString line;
    };
    const QString nul = QString("before") + QChar(0) + "after";
    const std::vector<Case> refused{
        {"NUL inside text", "k", nul, "Cannot store text holding U+0000 under \"k\" in the preferences"},
        {"escape character", "k", QString("a\x1b[0m"), "Cannot store text holding U+001B under \"k\" in the preferences"},
        {"form feed in a list", "k", QVariantList{QString("ok"), QString("a\fb")},
         "Cannot store text holding U+000C under \"k\" in the preferences"},
        {"NUL in a dictionary key", "k", QVariantMap{{nul, QString("x")}},
         "Cannot store a dictionary key holding U+0000 under \"k\" in the preferences"},
        {"lone surrogate", "k", QString(QChar(0xD800)) + "x", "Cannot store text holding U+D800 under \"k\" in the preferences"},
        {"non-character", "k", QString(QChar(0xFFFF)), "Cannot store text holding U+FFFF under \"k\" in the preferences"},
        {"NUL in the name", QString("k") + QChar(0), QString("x"),
         "Cannot store a value under a name holding U+0000 in the preferences"},
    };
    UserDefaults store(path());
    store.setObject(QString("kept"), "k");
    for (const Case& c : refused) {
        Testing::StderrCapture err;
        // The whole value is refused, not cut at the bad character. The message names the code
        // point, and "k" keeps "kept".
        store.setObject(c.value, c.key);
        EXPECT_EQ(store.stringForKey("k"), "kept") << c.what;
        EXPECT_EQ(err.lines(), QStringList{c.line}) << c.what;
    }
    // Only "k" is present, so neither the refused values nor the key holding NUL were stored.
    EXPECT_EQ(store.persistentDomain().size(), 1);

    // Tab, newline, CRLF, a lone CR, an emoji, Hangul and DEL must all survive.
    const QString carried = "tab\there\nline\r\nreturn\r 😀 한글 \x7f";
    store.setObject(carried, "carried");
    store.setObject(QVariantMap{{carried, carried}}, "map");
    ASSERT_TRUE(store.synchronize());
    // A separate store on a copy reads the text, which shows that the value came from the disk and
    // not from memory.
    ASSERT_TRUE(QFile::copy(path(), path() + "-other"));
    UserDefaults other(path() + "-other");
    EXPECT_EQ(other.stringForKey("carried"), carried);
    EXPECT_EQ(other.dictionaryForKey("map")->value(carried), QVariant(carried));
}

TEST_F(UserDefaultsTest, IntegerReadsOfRealsOutsideTheRangeAreAbsent)
{
    struct Case {
        const char* stored;
        std::optional<qint64> read; // none: absent, the registered default answers
    };
    // Reals are truncated toward zero: 2.9 reads as 2 and -2.9 as -2. 9223372036854775808 is 2^63,
    // one past the qint64 maximum, so it is absent, while -2^63 fits exactly. Text that parses as
    // a number counts, and true reads as 1.
    const std::vector<Case> cases{
        {"<real>1e300</real>", {}},
        {"<real>-1e300</real>", {}},
        {"<real>nan</real>", {}},
        {"<real>inf</real>", {}},
        {"<real>9223372036854775808</real>", {}},
        {"<real>-9223372036854775808</real>", std::numeric_limits<qint64>::min()},
        {"<real>-2.9</real>", -2},
        {"<real>2.9</real>", 2},
        {"<integer>5</integer>", 5},
        {"<string>12</string>", 12},
        {"<string>twelve</string>", {}},
        {"<true/>", 1},
    };
    QDir().mkpath(home.configHome() + "/tavrin");
    for (const Case& c : cases) {
        QFile file(path());
        // The file is truncated and a new store opened for each case, so no case sees another's
        // value.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>n</key>") + c.stored + "</dict></plist>\n");
        file.close();
        UserDefaults store(path());
        // With nothing registered an absent value reads as 0, and with 7 registered it reads as 7.
        // This tells absent apart from a stored 0.
        EXPECT_EQ(store.integerForKey("n"), c.read.value_or(0)) << c.stored << ", nothing registered";
        store.registerDefaults({{"n", 7}});
        EXPECT_EQ(store.integerForKey("n"), c.read.value_or(7)) << c.stored;
    }
}

TEST_F(UserDefaultsTest, BoolReadsTakeBooleansAndTheNumbersZeroAndOne)
{
    struct Case {
        QVariant stored;
        std::optional<bool> read; // none: not a Bool, the registered default answers
    };
    // Only booleans, and the numbers 0 and 1 as integers or reals, read as Bool. Other numbers,
    // strings that look boolean and an empty list read as absent.
    const std::vector<Case> cases{
        {true, true},           {false, false},         {qint64(1), true}, {qint64(0), false}, {1.0, true},
        {0.0, false},           {qint64(2), {}},        {0.5, {}},         {QString("YES"), {}},
        {QString("true"), {}}, {QString("1"), {}},      {QVariantList{}, {}},
    };
    UserDefaults store(path());
    for (const Case& c : cases) {
        store.setObject(c.stored, "flag");
        // Registering again replaces the "flag" default. Trying both true and false tells absent
        // apart from a stored value.
        store.registerDefaults({{"flag", true}});
        EXPECT_EQ(store.boolForKey("flag"), c.read.value_or(true)) << c.stored.toString().toStdString();
        store.registerDefaults({{"flag", false}});
        EXPECT_EQ(store.boolForKey("flag"), c.read.value_or(false)) << c.stored.toString().toStdString();
        // storedBool is the conversion behind boolForKey, with nullopt for values that are not
        // Bool.
        EXPECT_EQ(Platform::storedBool(c.stored), c.read);
    }
}

namespace {

// A store's file with a value too large to wait for (every recording's identity) and small ones.
QVariantMap largeFile()
{
    QVariantMap identities;
    // Builds 2000 identities, each ending in i padded to four digits.
    for (int i = 0; i < 2000; ++i)
        identities.insert(QStringLiteral("a%1.m4a").arg(i), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC9%1").arg(i, 4, 10, QChar('0')));
    return {{"fileNameToUUID", identities}, {"security_enabled", true}, {"count", 1}};
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE here returns only from this helper. The calling test keeps running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

// Opening returns before the file is read: what is read meanwhile waits for the file's value, and
// changes made meanwhile win over the file, in the order they were made, and reach the disk.
TEST_F(UserDefaultsTest, ReadsAndChangesRightAfterOpeningSeeTheFileAndKeepTheirOrder)
{
    const QVariantMap stored = largeFile();
    writeFile(path(), Platform::PropertyList::toXml(stored));
    {
        UserDefaults store(path());
        QVariantList oldValues;
        // The one old value must be the file's map, which shows the first change waited for the
        // file instead of replacing an absent value.
        const auto token = store.addObserver("fileNameToUUID", Platform::ObserveOld, [&](const Platform::KeyValueChange& change) {
            oldValues.append(change.oldValue);
        });
        store.setInteger(2, "count");
        store.setObject(QVariantMap{{"b.m4a", "X"}}, "fileNameToUUID");
        store.setInteger(3, "count");
        // Reads made right after opening see the file's value together with the latest change.
        EXPECT_TRUE(store.boolForKey("security_enabled"));
        EXPECT_EQ(store.integerForKey("count"), 3);
        store.removeObserver(token);
        ASSERT_EQ(oldValues.size(), 1);
        EXPECT_EQ(oldValues.first(), stored.value("fileNameToUUID")); // the file's, not absent
    }
    UserDefaults store(path());
    EXPECT_EQ(store.integerForKey("count"), 3);
    EXPECT_EQ(store.dictionaryForKey("fileNameToUUID"), (QVariantMap{{"b.m4a", "X"}}));
    EXPECT_TRUE(store.boolForKey("security_enabled"));
}

// The whole file has the last word over its small entries: one whose large value is damaged is
// moved aside like any damaged file, and the small entries read first go with it.
TEST_F(UserDefaultsTest, AFileDamagedInALargeValueIsMovedAsideWholeThoughItsSmallEntriesRead)
{
    QByteArray xml = Platform::PropertyList::toXml(largeFile());
    // Adds an extra key element after one entry in the middle of the large dictionary, so the
    // document no longer parses, although its first entries still do.
    xml.replace("<key>a1000.m4a</key>", "<key>a1000.m4a</key><key>");
    ASSERT_TRUE(Platform::PropertyList::smallEntries(xml, 1024)); // the first entries do read
    writeFile(path(), xml);
    UserDefaults store(path());
    // The whole file is rejected: even the small entry that smallEntries could read is gone, and
    // the file is no longer at its path.
    EXPECT_TRUE(store.persistentDomain().isEmpty());
    EXPECT_FALSE(store.boolForKey("security_enabled"));
    EXPECT_FALSE(QFile::exists(path()));
}

// The large values are parsed once something needs them: a change made before that, and a store
// closed before that, still leave every value of the file in it.
TEST_F(UserDefaultsTest, ChangesMadeBeforeTheLargeValuesAreParsedKeepThemInTheFile)
{
    const QVariantMap stored = largeFile();
    const QByteArray xml = Platform::PropertyList::toXml(stored);
    writeFile(path(), xml);
    { UserDefaults opened(path()); }
    QFile unchanged(path());
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), xml);
    {
        UserDefaults store(path());
        EXPECT_TRUE(store.boolForKey("security_enabled"));
        store.setInteger(2, "count");
        // Changing one small value before the large values are needed must still write every entry
        // of the file, with count now 2.
        EXPECT_TRUE(store.synchronize());
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QVariantMap expected = stored;
    expected.insert("count", 2);
    EXPECT_EQ(Platform::PropertyList::fromXml(file.readAll()).value, QVariant(expected));
}
