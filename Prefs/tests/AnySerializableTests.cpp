/*
 * Tests the dynamic value type AnySerializable. It checks how literals pick a stored kind, and
 * that equality and hashing compare kind as well as value. It checks that a dictionary literal
 * with a repeated key ends the process. It also checks how a key holding such a value registers,
 * stores and removes its entry.
 */
#include "PrefsTestSupport.h"

#include "Prefs/Key.h"

#include <QSet>

#include <gtest/gtest.h>

#include <unordered_set>

using Prefs::AnySerializable;

TEST(AnySerializable, LiteralsKeepTheirKindAndEqualityIsByKindAndValue)
{
    EXPECT_TRUE(AnySerializable().isNull());
    EXPECT_TRUE(AnySerializable(nullptr).isNull());
    EXPECT_EQ(AnySerializable("a").storedValue(), QVariant(QString("a")));
    EXPECT_EQ(AnySerializable(7).storedValue(), QVariant::fromValue<qint64>(7));
    EXPECT_EQ(AnySerializable(true).storedValue(), QVariant(true));

    // An int literal is held as qint64, so it equals an explicit qint64. The lines below show that
    // a double, a bool, a string and null each stay distinct from the integer of the same face
    // value.
    EXPECT_EQ(AnySerializable(1), AnySerializable(qint64(1)));
    EXPECT_NE(AnySerializable(1), AnySerializable(1.0));
    EXPECT_NE(AnySerializable(1), AnySerializable(true));
    EXPECT_NE(AnySerializable("1"), AnySerializable(1));
    EXPECT_NE(AnySerializable(), AnySerializable(0));

    const AnySerializable nested{{"list", AnySerializable::Array{1, "two", 3.0, nullptr}}, {"flag", false}};
    // Dictionary equality ignores the order of the literal's pairs. Inside the array, 3.0 and 3
    // differ, so the second comparison is unequal.
    EXPECT_EQ(nested, (AnySerializable{{"flag", false}, {"list", AnySerializable::Array{1, "two", 3.0, nullptr}}}));
    EXPECT_NE(nested, (AnySerializable{{"flag", false}, {"list", AnySerializable::Array{1, "two", 3, nullptr}}}));
    EXPECT_EQ(AnySerializable(AnySerializable::Array{1, 2}).get<std::vector<int>>(), (std::vector<int>{1, 2}));
}

TEST(AnySerializable, EqualValuesHashAlike)
{
    // Each of these nine values is unequal to every other, including two arrays that differ only
    // in order and two dictionaries that differ only in 1 versus 1.0. Both sets must therefore
    // keep all nine.
    const std::vector<AnySerializable> values{
        1, 1.0, "1", true, nullptr, AnySerializable::Array{1, 2}, AnySerializable::Array{2, 1},
        AnySerializable{{"a", 1}}, AnySerializable{{"a", 1.0}}};
    std::unordered_set<AnySerializable> standardSet(values.begin(), values.end());
    QSet<AnySerializable> qtSet(values.begin(), values.end());
    EXPECT_EQ(standardSet.size(), values.size());
    EXPECT_EQ(qtSet.size(), qsizetype(values.size()));
    for (const AnySerializable& value : values) {
        const AnySerializable copy = value;
        EXPECT_EQ(copy.hash(), value.hash());
        EXPECT_TRUE(standardSet.contains(copy));
    }
}

TEST(AnySerializableDeathTest, ADictionaryLiteralWithARepeatedKeyStopsTheProcess)
{
    // The threadsafe style runs the death statement in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((AnySerializable{{"memo", 1}, {"other", 2}, {"memo", 3}}), "Duplicate values for key: 'memo'");
}

namespace {
class AnyKeyTest : public Testing::PrefsTest {};
} // namespace

TEST_F(AnyKeyTest, NullDefaultRegistersNothingAndWritingNullRemovesTheEntry)
{
    // A null default registers nothing, so the store answers no value at all until something is
    // written.
    const Prefs::Key<AnySerializable> key("any", AnySerializable(), store());
    EXPECT_FALSE(store().objectForKey("any").isValid());
    const AnySerializable value{{"when", 1.5}, {"names", AnySerializable::Array{"a", "b"}}};
    key.write(value);
    EXPECT_EQ(Prefs::Key<AnySerializable>("any", AnySerializable(), reopen()).read(), value);
    // Writing null through a new key on the same store deletes the persistent entry rather than
    // storing a null.
    Prefs::Key<AnySerializable>("any", AnySerializable(), store()).write(nullptr);
    EXPECT_FALSE(store().persistentDomain().contains("any"));

    const Prefs::Key<AnySerializable> registered("registered", AnySerializable("x"), store());
    EXPECT_EQ(store().objectForKey("registered"), QVariant(QString("x")));
}
