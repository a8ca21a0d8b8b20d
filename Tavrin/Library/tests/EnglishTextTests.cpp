/*
 * Tests the English texts of recording names, dates and receipt notifications under a Seoul clock
 * and a Korean default date locale, so English output cannot come from the locale by chance.
 * English installs the app's English translation for one scope; without it the Korean source texts
 * are expected. The date tests also check that formatters kept between calls follow whichever
 * translator is installed at each call.
 */
#include "Tavrin/Library/ReceiptAnnouncer.h"
#include "Tavrin/Library/RecordingNaming.h"

#include "Platform/Time/ManualScheduler.h"
#include "Platform/testing/FakeNotificationCenter.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QTranslator>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

using namespace RecordingNaming;

namespace {

// The English translation of the recordings' texts, installed for the scope, as the app does at start.
class English {
public:
    English()
    {
        // Loads from the built-in resources; the tests assert loaded(), so a missing translation
        // fails the test instead of quietly running it in Korean.
        loaded_ = translator_.load(QStringLiteral(":/i18n/tavrin_library_en.qm"));
        if (loaded_)
            QCoreApplication::installTranslator(&translator_);
    }
    ~English() { QCoreApplication::removeTranslator(&translator_); }
    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

// Seoul time, and Korean as the default locale of dates: English names must not follow it.
class EnglishTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Seoul"));
        UErrorCode status = U_ZERO_ERROR;
        // The status is not checked; TearDown puts back the locale that was captured when the
        // fixture was made.
        icu::Locale::setDefault(icu::Locale("ko_KR"), status);
    }
    void TearDown() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previousLocale, status);
        icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
    }
    static QDateTime seoul(int y, int mo, int d, int h, int mi, int s)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Asia/Seoul"));
    }
    // This is set when the fixture is built, before SetUp changes the default, so it holds the
    // locale that was in force before the test.
    const icu::Locale previousLocale = icu::Locale::getDefault();
};

} // namespace

TEST_F(EnglishTexts, DateLabelsCountInEnglishWithPluralsAndEnglishMonthNames)
{
    English english;
    ASSERT_TRUE(english.loaded());
    // The name encodes 24-05-01 09:30:00, the same moment as taken, so each case below is an
    // offset from the recording time.
    const QString name = "240501_093000_7";
    const QDateTime taken = seoul(2024, 5, 1, 9, 30, 0);
    // Short gaps count up in minutes, hours and days, in singular and plural forms; 20 days later,
    // or any time before the recording, falls back to the full date.
    const std::vector<std::pair<QDateTime, QString>> cases = {
        {taken.addSecs(40), "Just now"},
        {taken.addSecs(60), "1 minute ago"},
        {taken.addSecs(5 * 60), "5 minutes ago"},
        {taken.addSecs(3600), "1 hour ago"},
        {taken.addSecs(3 * 3600 + 20 * 60), "3 hours ago"},
        {taken.addDays(1), "1 day ago"},
        {taken.addDays(15), "15 days ago"},
        {taken.addDays(20), "May 1, 2024 09:30"},
        {taken.addDays(-2), "May 1, 2024 09:30"},
    };
    for (const auto& [now, label] : cases)
        EXPECT_EQ(dateLabel(name, now), label) << now.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(dateAndTime("241230_235900_1.wav"), std::make_pair(QString("Dec 30, 2024"), QString("23:59")));
    // At 23:45 on the same day the word is Today, while at 00:10 on the next day it is Yesterday,
    // although only 40 minutes have passed.
    EXPECT_EQ(dayWord("240501_233000_7.m4a", seoul(2024, 5, 1, 23, 45, 0)), "Today");
    EXPECT_EQ(dayWord("240501_233000_7.m4a", seoul(2024, 5, 2, 0, 10, 0)), "Yesterday");
}

// Formatters are kept between calls: the language of the translator installed at the time of the
// call wins, either way.
TEST_F(EnglishTexts, DatesFollowTheTranslatorOfTheMomentPastTheKeptFormatters)
{
    const QString name = "240501_093000_7.m4a";
    const QDateTime later = seoul(2024, 6, 1, 12, 0, 0);
    // Before English is installed, the date uses the Korean form.
    EXPECT_EQ(dateAndTime(name).first, "2024.05.01.");
    EXPECT_EQ(dateLabel(name, later), "2024.05.01. 09:30");
    {
        English english;
        ASSERT_TRUE(english.loaded());
        EXPECT_EQ(dateAndTime(name).first, "May 1, 2024");
        EXPECT_EQ(dateLabel(name, later), "May 1, 2024 09:30");
        EXPECT_EQ(dayWord(name, seoul(2024, 5, 1, 10, 0, 0)), "Today");
    }
    EXPECT_EQ(dateAndTime(name).first, "2024.05.01.");
    EXPECT_EQ(dateLabel(name, later), "2024.05.01. 09:30");
    // After the scope ends, the day word is Korean again, so nothing kept from the English calls
    // lingers.
    EXPECT_EQ(dayWord(name, seoul(2024, 5, 1, 10, 0, 0)), "오늘");
}

TEST(EnglishNames, TitlesAndDeletionSubjectsKeepTheNamesOwnWords)
{
    English english;
    ASSERT_TRUE(english.loaded());
    // Only the timestamp form becomes Recording N; other names show without their extension, and
    // %1 %2 in a name must stay as typed instead of being filled in.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"240501_093000_7.m4a", "Recording 7", "Recording 7"},
        {"250309_140507_lecture-physics-03.m4a", "lecture-physics-03", "Recording “lecture-physics-03”"},
        {QStringLiteral("회의 메모.wav"), QStringLiteral("회의 메모"), QStringLiteral("Recording “회의 메모”")},
        {"memo %1 %2.wav", "memo %1 %2", "Recording “memo %1 %2”"},
    };
    for (const auto& [name, shown, deletion] : cases) {
        EXPECT_EQ(title(name), shown) << name.toStdString();
        EXPECT_EQ(deletionSubject(name), deletion) << name.toStdString();
    }
}

// The announcer exists before any translator (the app makes it early); its texts are made when
// posted, in the language installed by then, one and many alike.
TEST(EnglishReceipts, AnnouncementsAreMadeInTheLanguageOfTheirPost)
{
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed{scheduler};
    Testing::FakeNotificationCenter center{Testing::FakeNotificationCenter::Completions::Immediate};
    // Made before the translator exists; the second argument maps each name to itself.
    ReceiptAnnouncer announcer{QStringLiteral("CATEGORY"), [](const QString& name) { return name; }};
    English english;
    ASSERT_TRUE(english.loaded());

    announcer.announce(QStringLiteral("261213_093007_7.m4a"), [](std::optional<QString>) {});
    ASSERT_EQ(center.added.size(), 1u);
    EXPECT_EQ(center.added[0].content.title, "[Tavrin] Recording received");
    EXPECT_EQ(center.added[0].content.body, "Recording 7 was received from the watch.");
    // A second receipt within longestWait joins a run, which is posted as one more notification
    // with a count title once the wait has passed.
    announcer.announce(QStringLiteral("261213_093008_8.m4a"), [](std::optional<QString>) {});
    scheduler.advance(ReceiptAnnouncer::longestWait);
    ASSERT_EQ(center.added.size(), 2u);
    EXPECT_EQ(center.added[1].content.title, "Received 2 recordings");
    EXPECT_EQ(center.added[1].content.body, "Recording 8 was received from the watch.");

    EXPECT_EQ(ReceiptAnnouncer::runTitle(1), "Received 1 recording");
    EXPECT_EQ(ReceiptAnnouncer::singleBody(QStringLiteral("F3A1C2D4")), "Recording F3A1C2D4 was received from the watch.");
}

TEST(KoreanReceipts, CountsAndNumbersFillTheKoreanSentences)
{
    const std::vector<std::pair<int, QString>> titles = {
        {1, "녹음 1개를 받았습니다"}, {2, "녹음 2개를 받았습니다"}, {1000, "녹음 1000개를 받았습니다"}};
    for (const auto& [count, text] : titles)
        EXPECT_EQ(ReceiptAnnouncer::runTitle(count), text) << count;
    // The recording number 12 comes from the end of the name.
    EXPECT_EQ(ReceiptAnnouncer::singleBody(QStringLiteral("240501_093000_12.m4a")),
              "워치로부터 12번 녹음파일을 정상적으로 수신하였습니다.");
    EXPECT_EQ(ReceiptAnnouncer::singleTitle(), "[Tavrin] 파일 수신 완료");
}
