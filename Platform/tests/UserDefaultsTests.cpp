/*
 * Tests the preference store against a file in a temporary home: typed values surviving a reopen,
 * registered defaults that answer but are not persisted, reads of the wrong type, recovery from an
 * unreadable file, and observer notifications. Each test gets a fresh TemporaryHome through the
 * fixture, so no file carries over between tests.
 */
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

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
    const QDateTime date = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    {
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
    EXPECT_EQ(store.dictionaryForKey("map")->value("a.m4a").toString(), "x");
    EXPECT_EQ(*store.stringArrayForKey("list"), (QStringList{"one", "two"}));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerButAreNeverWritten)
{
    UserDefaults store(path());
    store.registerDefaults({{"use_face_id", true}});
    EXPECT_TRUE(store.boolForKey("use_face_id"));
    // Registering defaults alone creates no file.
    EXPECT_FALSE(QFile::exists(path()));
    store.setBool(false, "use_face_id");
    // Removing the written value lets the registered default answer again, and the persistent
    // domain keeps no entry for it.
    store.removeObject("use_face_id");
    EXPECT_TRUE(store.boolForKey("use_face_id"));
    EXPECT_FALSE(store.persistentDomain().contains("use_face_id"));
}

TEST_F(UserDefaultsTest, WrongTypesReadAsAbsent)
{
    UserDefaults store(path());
    store.setObject(QString("text"), "map");
    // A list mixing text and an integer is not a string array, so it reads as absent, like text
    // read as a dictionary.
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
    // A plist cut off inside its dictionary, which the store cannot parse.
    file.write("<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    file.close();

    Testing::StderrCapture err;
    UserDefaults store(path());
    EXPECT_FALSE(store.objectForKey("a").isValid());
    // Exactly one console line is expected for the corrupt file, and exactly one renamed copy
    // beside it.
    EXPECT_EQ(err.lines().size(), 1);
    const QStringList aside = QDir(home.configHome() + "/tavrin").entryList({"preferences.plist.corrupt-*"});
    EXPECT_EQ(aside.size(), 1);
    store.setBool(true, "b");
    // A fresh store on the same path reads the new value, so writing works again after the
    // recovery.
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
    // With ObservePrior one change yields two notices: the prior one carrying the old value 1,
    // then one carrying the new value 2.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].isPrior);
    EXPECT_EQ(changes[0].oldValue.toLongLong(), 1);
    EXPECT_FALSE(changes[1].isPrior);
    EXPECT_EQ(changes[1].newValue.toLongLong(), 2);
    store.removeObserver(token);
    store.setInteger(3, "k");
    // Setting 3 after removeObserver must add no notice.
    EXPECT_EQ(changes.size(), 2u);
}
