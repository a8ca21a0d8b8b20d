#include "Platform/Preferences/PropertyList.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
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
    EXPECT_FALSE(QFile::exists(path()));
    store.setBool(false, "use_face_id");
    store.removeObject("use_face_id");
    EXPECT_TRUE(store.boolForKey("use_face_id"));
    EXPECT_FALSE(store.persistentDomain().contains("use_face_id"));
}

TEST_F(UserDefaultsTest, WrongTypesReadAsAbsent)
{
    UserDefaults store(path());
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
    file.write("<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    file.close();

    Testing::StderrCapture err;
    UserDefaults store(path());
    EXPECT_FALSE(store.objectForKey("a").isValid());
    EXPECT_EQ(err.lines().size(), 1);
    const QStringList aside = QDir(home.configHome() + "/tavrin").entryList({"preferences.plist.corrupt-*"});
    EXPECT_EQ(aside.size(), 1);
    store.setBool(true, "b");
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
    EXPECT_EQ(store.objectForKey("unsigned"), QVariant::fromValue<qint64>(7));
}

TEST_F(UserDefaultsTest, DatesOfAnyFourDigitYearKeepWholeSecondsRoundedDownOnDisk)
{
    struct Case {
        QDateTime written;
        QDateTime reread;
    };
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
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).join(' '), "other.tmp-abcdef preferences.plist.tmp-ghijkl");
}

TEST_F(UserDefaultsTest, TextThatLooksLikeADateElementStaysText)
{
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
