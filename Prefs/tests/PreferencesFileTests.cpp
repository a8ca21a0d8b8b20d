/*
 * Checks the standard store's file on disk. A fresh store answers its registered defaults without
 * creating the file. Writes produce an XML property list whose entries Python's plistlib reads
 * back as native types. locked_until survives a reopen and is removed by nullopt, and memo text
 * with carriage returns and tabs reads the same in plistlib and after reopening. reopen() rereads
 * the file, so checks made after it see what reached disk, not what was held in memory.
 */
#include "PrefsTestSupport.h"

#include "Platform/Preferences/PropertyList.h"
#include "Prefs/Keys.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

class PreferencesFileTest : public Testing::AppTest {
protected:
    Platform::UserDefaults& standard() { return Platform::UserDefaults::standard(); }
    // The standard store's file under the test's temporary config home.
    QString path() const { return home.configHome() + "/tavrin/preferences.plist"; }
};

} // namespace

TEST_F(PreferencesFileTest, AFreshStoreAnswersTheRegisteredDefaultsAndWritesNothing)
{
    using namespace Prefs::Keys;
    EXPECT_TRUE(Prefs::get(use_face_id()));
    EXPECT_FALSE(Prefs::get(security_enabled()));
    EXPECT_FALSE(Prefs::get(use_passcode()));
    EXPECT_FALSE(Prefs::get(noti_status()));
    EXPECT_FALSE(standard().boolForKey("noti_status")) << "the plain read agrees";
    EXPECT_EQ(Prefs::get(incorrect_attempt_count()), 0);
    EXPECT_EQ(Prefs::get(locked_until()), std::nullopt);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(PreferencesFileTest, TheFileIsAPropertyListOfNativeTypesThatOtherToolsRead)
{
    using namespace Prefs::Keys;
    Prefs::set(noti_status(), true);
    Prefs::set(security_enabled(), false);
    Prefs::set(incorrect_attempt_count(), 3);
    Prefs::set(locked_until(), QDateTime(QDate(2026, 6, 1), QTime(12, 0, 30), Qt::UTC));
    standard().setDouble(1780315200.25, "firstLaunchDate");
    standard().setInteger(-2, "numberOfVisits");
    // Key and value contain <, > and &, which the XML writer must escape for plistlib to read them
    // back unchanged.
    standard().setObject(QVariantMap{{"20260601_120000_1.m4a", "회의 <메모> & 할 일"}}, "memos");
    standard().setObject(QStringList{"20260601_120000_1.m4a", "b.wav"}, "existingAudioFiles");
    ASSERT_TRUE(standard().synchronize());

    const QJsonObject kinds =
        QJsonDocument::fromJson(Testing::runPython(Testing::plistKindsScript, {path()}).toUtf8()).object();
    // Each script entry is [kind, str(value)], joined here as "kind: value".
    const auto entry = [&](const char* key) { return kinds.value(key).toArray().at(0).toString() + ": " +
                                                     kinds.value(key).toArray().at(1).toString(); };
    EXPECT_EQ(entry("noti_status"), "bool: True");
    EXPECT_EQ(entry("security_enabled"), "bool: False");
    EXPECT_EQ(entry("incorrect_attempt_count"), "int: 3");
    EXPECT_EQ(entry("locked_until"), "date: 2026-06-01 12:00:30");
    EXPECT_EQ(entry("firstLaunchDate"), "real: 1780315200.25");
    EXPECT_EQ(entry("numberOfVisits"), "int: -2");
    EXPECT_EQ(entry("memos"), "dict of strings: {'20260601_120000_1.m4a': '회의 <메모> & 할 일'}");
    EXPECT_EQ(entry("existingAudioFiles"), "array of strings: ['20260601_120000_1.m4a', 'b.wav']");
    // Only the eight written keys are in the file; registered defaults such as use_face_id and
    // use_passcode are not written out.
    EXPECT_EQ(kinds.size(), 8);

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    // Checks the raw XML as well: bools as empty true and false elements on the tab-indented line
    // after their key, an ISO date ending in Z, and real, dict and array elements.
    for (const char* tag : {"<key>noti_status</key>\n\t<true/>", "<key>security_enabled</key>\n\t<false/>",
                            "<integer>3</integer>", "<date>2026-06-01T12:00:30Z</date>", "<real>", "<dict>",
                            "<array>"})
        EXPECT_TRUE(xml.contains(tag)) << tag;
}

TEST_F(PreferencesFileTest, LockedUntilReadsBackAndNoneRemovesIt)
{
    const auto& key = Prefs::Keys::locked_until();
    const QDateTime until = scheduler.now().addSecs(30);
    Prefs::set(key, until);
    EXPECT_EQ(Prefs::get(key), until);
    // Rereads the file, so this second check sees what was written to disk.
    standard().reopen(path());
    EXPECT_EQ(Prefs::get(key), until);
    Prefs::set(key, std::nullopt);
    EXPECT_FALSE(standard().persistentDomain().contains("locked_until"));
}

TEST_F(PreferencesFileTest, LineEndsAndTabsOfAMemoReadTheSameInOtherTools)
{
    // XML readers turn CRLF and a lone CR into LF unless the carriage return is written as a
    // character reference, so this passes only if the store keeps them distinct.
    const QString memo = "첫 줄\r\n둘째 줄\r셋째\t칸\n끝";
    standard().setObject(QVariantMap{{"id", memo}}, "memos");
    ASSERT_TRUE(standard().synchronize());
    const QString printed = Testing::runPython(
        "import plistlib, sys, json\n"
        "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))['memos']['id']))",
        {path()});
    // The script prints a JSON string literal; wrapping it in brackets makes an array, which
    // QJsonDocument can parse at top level.
    EXPECT_EQ(QJsonDocument::fromJson(("[" + printed + "]").toUtf8()).array().at(0).toString(), memo);
    standard().reopen(path());
    EXPECT_EQ(standard().dictionaryForKey("memos")->value("id").toString(), memo);
}
