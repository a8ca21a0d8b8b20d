/*
 * Drives PreferencesStatus over a store on its own file in a temporary home, apart from the
 * standard store. One test makes the file read-only, so a save fails and raises the banner, then
 * makes it writable again so a later save clears it. The other writes a truncated file, checks
 * that exactly one set-aside copy exists and is named in the notice, and that dismissing the
 * notice clears it for good.
 */
#include "Platform/Preferences/PropertyList.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/TestEnvironment.h"
#include "Prefs/PreferencesStatus.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

// What the window shows of the store: a banner while changes cannot be saved, gone once they are,
// and a one-time notice of a damaged file set aside.

namespace {

class PreferencesStatusTest : public ::testing::Test {
protected:
    Testing::TemporaryHome home;
    QString folder() const { return home.configHome() + "/tavrin"; }
    QString path() const { return folder() + "/preferences.plist"; }
};

} // namespace

TEST_F(PreferencesStatusTest, TheBannerShowsWhileChangesCannotBeSavedAndGoesOnceTheyAre)
{
    {
        Platform::UserDefaults store(path());
        store.setBool(true, "noti_status");
        ASSERT_TRUE(store.synchronize());
    }
    // Read-only after the first save, so a later synchronize of the new store fails.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    Platform::UserDefaults store(path());
    Prefs::PreferencesStatus status(store);
    // Opening the read-only file raises no banner; only a failed save does.
    EXPECT_EQ(status.message(), QString());
    QSignalSpy changed(&status, &Prefs::PreferencesStatus::messageChanged);
    store.setObject(QVariantMap{{"A1", "회의 메모"}}, "memos");
    EXPECT_FALSE(store.synchronize());
    // The message can change after synchronize returns, so the spy waits in the event loop for the
    // signal.
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_EQ(status.message(), Prefs::PreferencesStatus::readOnlyText());

    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0600), 0);
    EXPECT_TRUE(store.synchronize());
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_EQ(status.message(), QString());
}

TEST_F(PreferencesStatusTest, ADamagedFileSetAsideIsToldOnce)
{
    QDir().mkpath(folder());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Ends in the middle of the dict, so the file cannot be parsed when the store opens it.
    file.write("<plist><dict><key>security_enabled</key>");
    file.close();
    Platform::UserDefaults store(path());
    {
        Prefs::PreferencesStatus status(store);
        const QStringList aside = QDir(folder()).entryList({"preferences.plist.corrupt-*"});
        ASSERT_EQ(aside.size(), 1);
        // The status, made after the store, still reports the set-aside that happened when the
        // store opened the file.
        EXPECT_EQ(status.notice(), Prefs::PreferencesStatus::movedAsideText({folder() + "/" + aside.first()}));
        QSignalSpy dismissed(&status, &Prefs::PreferencesStatus::noticeChanged);
        status.dismissNotice();
        EXPECT_EQ(dismissed.count(), 1);
        EXPECT_EQ(status.notice(), QString());
    }
    EXPECT_EQ(Prefs::PreferencesStatus(store).notice(), QString()) << "not told again at the next start";
}
