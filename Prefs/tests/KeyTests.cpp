/*
 * Tests the typed Key: reading its default, then what was written, then the default after a reset.
 * It checks that registering a default writes nothing to disk, and the strict type rules that make
 * a mismatched entry read as the default. It also covers computed defaults and read-modify-write
 * through Prefs::update and the Prefs::values subscript, counting store change notices to show how
 * many writes each operation makes.
 */
#include "PrefsTestSupport.h"

#include "Prefs/Entry.h"
#include "Prefs/Key.h"
#include "Prefs/UserDefaultsKeyObservation.h"

#include <gtest/gtest.h>

using Prefs::Key;

namespace {

class KeyTest : public Testing::PrefsTest {
protected:
    // Counts the store's change notices for a key.
    int& countChanges(const QString& key)
    {
        // The observer increments the fixture's own counter, and the returned reference lets a
        // test read it as notices arrive.
        store().addObserver(key, Platform::ObserveNew, [this](const Platform::KeyValueChange&) { ++changes; });
        return changes;
    }
    int changes = 0;
};

} // namespace

static_assert(!std::is_constructible_v<Key<bool>, QString, Platform::UserDefaults&>,
              "a typed key is only created with a default");
static_assert(!std::is_default_constructible_v<Prefs::UserDefaultsKeyObservation>);

TEST_F(KeyTest, ReadsTheDefaultThenWhatWasWrittenThenTheDefaultAfterReset)
{
    const Key<bool> key("flag", false, store());
    EXPECT_FALSE(key.read());
    Prefs::set(key, true);
    EXPECT_TRUE(Prefs::get(key));
    EXPECT_EQ(store().persistentDomain().value("flag"), QVariant(true));
    key.reset();
    EXPECT_FALSE(key.read());
    EXPECT_FALSE(store().persistentDomain().contains("flag"));
}

TEST_F(KeyTest, RegisteringTheDefaultWritesNothing)
{
    const Key<bool> flag("flag", true, store());
    const Key<qint64> count("count", 7, store());
    const Key<std::optional<QDateTime>> until("until", std::nullopt, store());
    EXPECT_FALSE(fileExists());
    // Registration only changes the answers for absent entries. Nothing reaches the file or the
    // persistent domain.
    EXPECT_TRUE(store().persistentDomain().isEmpty());
    EXPECT_EQ(store().objectForKey("flag"), QVariant(true));
    EXPECT_EQ(store().objectForKey("count"), QVariant::fromValue<qint64>(7));
    EXPECT_FALSE(store().objectForKey("until").isValid()) << "an optional holding none registers nothing";

    Prefs::set(flag, false);
    flag.reset();
    EXPECT_TRUE(store().boolForKey("flag")) << "the registered default answers after a reset";
    // A new store over the same file carries none of the registrations.
    EXPECT_FALSE(reopen().objectForKey("flag").isValid()) << "registered defaults are never persisted";
}

TEST_F(KeyTest, OptionalKeyStoresANativeDateAndNoneRemovesTheEntry)
{
    const Key<std::optional<QDateTime>> key("until", std::nullopt, store());
    EXPECT_EQ(key.read(), std::nullopt);
    const QDateTime date(QDate(2026, 6, 1), QTime(12, 0, 30), Qt::UTC);
    Prefs::set(key, date);
    EXPECT_EQ(store().objectForKey("until").typeId(), QMetaType::QDateTime);
    EXPECT_EQ(reopen().objectForKey("until").toDateTime(), date);
    const Key<std::optional<QDateTime>> reopened("until", std::nullopt, store());
    EXPECT_EQ(reopened.read(), date);
    Prefs::set(reopened, std::nullopt);
    EXPECT_FALSE(store().persistentDomain().contains("until"));
    EXPECT_EQ(reopened.read(), std::nullopt);
}

TEST_F(KeyTest, EntriesOfTheWrongTypeReadAsTheDefault)
{
    store().setObject(QString("yes"), "bool");
    store().setObject(QString("12"), "int");
    store().setObject(1.5, "int from real");
    store().setObject(QVariant::fromValue<qint64>(300), "small int");
    store().setObject(true, "text");
    store().setObject(QString("2026-06-01"), "date");
    store().setObject(QVariant::fromValue<qint64>(1), "optional date");
    store().setObject(QVariantList{QString("a"), 1}, "strings");

    // Each key reads an entry of a type it cannot convert: text for bool and integer, a real for
    // int, 300 beyond qint8's range, a bool for text, a date-like string for a date, an integer
    // for an optional date, and a list containing an integer for strings.
    EXPECT_TRUE(Key<bool>("bool", true, store()).read());
    EXPECT_EQ(Key<qint64>("int", 4, store()).read(), 4);
    EXPECT_EQ(Key<int>("int from real", 4, store()).read(), 4);
    EXPECT_EQ(Key<qint8>("small int", 4, store()).read(), 4);
    EXPECT_EQ(Key<QString>("text", "fallback", store()).read(), "fallback");
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(Key<QDateTime>("date", fallback, store()).read(), fallback);
    EXPECT_EQ(Key<std::optional<QDateTime>>("optional date", std::nullopt, store()).read(), std::nullopt);
    EXPECT_EQ(Key<std::vector<QString>>("strings", {"x"}, store()).read(), std::vector<QString>{"x"});
}

TEST_F(KeyTest, ComputedDefaultIsRegisteredOnceAndComputedAgainForUnreadableEntries)
{
    int calls = 0;
    // The getter runs once at construction to register the default, giving 10. After that it runs
    // again only when the stored entry cannot be read.
    const Key<qint64> key("computed", Key<qint64>::DefaultGetter([&] { return ++calls * 10; }), store());
    EXPECT_EQ(key.read(), 10) << "the registered default answers an absent entry";
    store().setObject(QString("not a number"), "computed");
    // Each unreadable read calls the getter again, giving 20 and then 30.
    EXPECT_EQ(key.read(), 20);
    EXPECT_EQ(key.read(), 30);
}

TEST_F(KeyTest, ReadModifyWriteWritesOnce)
{
    const Key<qint64> key("count", 0, store());
    int& writes = countChanges("count");

    Prefs::update(key, [](qint64& value) { value += 2; });
    EXPECT_EQ(key.read(), 2);
    EXPECT_EQ(writes, 1);

    // Each compound operation on the subscript writes once, so the count goes from 1 to 3, and the
    // value becomes 2 + 3 + 1 = 6.
    Prefs::values[key] += 3;
    ++Prefs::values[key];
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(qint64(Prefs::values[key]), 6);
    Prefs::values[key] = 1;
    EXPECT_EQ(key.read(), 1);
}

TEST_F(KeyTest, SubscriptCopiesValuesBetweenKeys)
{
    const Key<QString> from("from", "a", store());
    const Key<QString> to("to", "b", store());
    // The right side reads the default "a" of "from", and the assignment writes it to "to" as a
    // persistent entry.
    Prefs::values[to] = Prefs::values[from];
    EXPECT_EQ(to.read(), "a");
    EXPECT_EQ(store().persistentDomain().value("to"), QVariant(QString("a")));
}
