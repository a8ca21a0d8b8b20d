/*
 * Tests the RecordingNaming helpers that read a recording's file name: the number after the last
 * underscore, the date and time in a "yyMMdd_HHmmss" head, duration text, display titles, and
 * relative labels measured against a given "now". Tests that depend on the clock run in the
 * SeoulTime fixture. It makes Asia/Seoul ICU's default zone for the test body and restores the
 * host zone afterwards, so names and expected labels are read in one known zone on any machine.
 * One test checks the digit-by-digit parser against ICU's strict SimpleDateFormat in four zones.
 */
#include "Tavrin/Library/RecordingNaming.h"

#include <QTimeZone>

#include <gtest/gtest.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

using namespace RecordingNaming;

namespace {

// Only the file name varies between cases; the fixed directory gives recordingNumber the same
// local-file URL form each time.
QUrl file(const QString& name) { return QUrl::fromLocalFile("/archive/" + name); }

class SeoulTime : public ::testing::Test {
protected:
    // adoptDefault takes ownership of the created zone; the name readers follow ICU's default
    // zone, as the four-zone test below shows.
    void SetUp() override { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Seoul")); }
    // Restores the host zone so tests outside this fixture are not left running in Seoul.
    void TearDown() override { icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone()); }
    // Builds "now" values in the same zone the fixture installs, so a name and its reference
    // moment are compared in one zone.
    static QDateTime seoul(int y, int mo, int d, int h, int mi, int s)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Asia/Seoul"));
    }
};

} // namespace

TEST(RecordingNaming, RecordingNumberReadsTheLastUnderscorePart)
{
    // The part after the last underscore counts only if it is all digits once the extension is
    // dropped: "x1" gives 0, "__.wav" has an empty last part and gives 0, and "v1.2_3.wav" gives
    // 3.
    const std::vector<std::pair<QString, qint64>> cases = {
        {"240501_093000_7.m4a", 7}, {"memo.m4a", 0},  {"240501_093000_12", 12},
        {"__.wav", 0},              {"a_b_x1.wav", 0}, {"v1.2_3.wav", 3},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(recordingNumber(file(name)), number) << name.toStdString();
}

TEST(RecordingNaming, FormatDurationTruncatesAndDoesNotCapMinutes)
{
    // Seconds are truncated, not rounded: 59.9 gives "00:59". Minutes never roll into hours: 7260
    // s is 121 min, so "121:00". 754.2 s is 12 min 34 s.
    const std::vector<std::pair<double, QString>> cases = {
        {0, "00:00"}, {59.9, "00:59"}, {60, "01:00"}, {754.2, "12:34"}, {7260, "121:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), text) << seconds;
}

TEST(RecordingNaming, ReceiptNumberTakesTheLastPartBeforeItsDot)
{
    // A name with no underscore comes back whole, as in "unknown" and the dashed identifier. An
    // empty name, or "a_..." whose last part is empty before its dot, gives "0".
    const std::vector<std::pair<QString, QString>> cases = {
        {"240501_093000_7.m4a", "7"},
        {"F3A1C2D4-0000-4000-8000-000000000000", "F3A1C2D4-0000-4000-8000-000000000000"},
        {"", "0"},
        {"a_...", "0"},
        {"unknown", "unknown"},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(receiptNumber(name), number) << name.toStdString();
}

TEST_F(SeoulTime, DateAndTimeUsesTheCalendarYear)
{
    // Any name whose head fails to read (month 13, no head, or only four characters) gives two
    // empty strings, never a partial date.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"240501_093000_7.m4a", "2024.05.01.", "09:30"},
        {"241230_235900_1.wav", "2024.12.30.", "23:59"}, // the week-based year would say 2025
        {"250102_000100_2.wav", "2025.01.02.", "00:01"},
        {"memo.m4a", "", ""},
        {"241330_000000_1.wav", "", ""},
        {"2405", "", ""},
    };
    for (const auto& [name, date, time] : cases) {
        // The pair is a date ending in a dot and an "HH:mm" time without seconds.
        const auto [gotDate, gotTime] = dateAndTime(name);
        EXPECT_EQ(gotDate, date) << name.toStdString();
        EXPECT_EQ(gotTime, time) << name.toStdString();
    }
}

TEST_F(SeoulTime, DateLabelCountsBackFromNow)
{
    // The name has no extension and is still read by its 13-character head.
    const QString name = "240501_093000_7";
    const QDateTime taken = seoul(2024, 5, 1, 9, 30, 0);
    // Elapsed time is truncated to its unit: 3 h 20 min still gives the three-hour label. Days are
    // counted up to at least 15, and by 20 days the full date and time are shown. A clock 30 s
    // behind the recording counts as drift, but 5 minutes behind shows the date.
    const std::vector<std::pair<QDateTime, QString>> cases = {
        {taken.addSecs(40), "방금"},
        {taken.addSecs(5 * 60), "5분 전"},
        {taken.addSecs(3 * 3600), "3시간 전"},
        {taken.addSecs(3 * 3600 + 20 * 60), "3시간 전"},
        {taken.addDays(1), "1일 전"},
        {taken.addDays(3), "3일 전"},
        {taken.addDays(15), "15일 전"},
        {taken.addDays(20), "2024.05.01. 09:30"},
        // Ahead of the clock: a few seconds are drift, more is a wrong clock and shows the date.
        {taken.addSecs(-30), "방금"},
        {taken.addSecs(-5 * 60), "2024.05.01. 09:30"},
        {taken.addDays(-2), "2024.05.01. 09:30"},
        {taken.addDays(-400), "2024.05.01. 09:30"},
    };
    for (const auto& [now, label] : cases)
        EXPECT_EQ(dateLabel(name, now), label) << now.toString(Qt::ISODate).toStdString();
    // A name without a timestamp gives an empty label.
    EXPECT_EQ(dateLabel("memo", taken), "");
}

// "오늘" and "어제" follow the calendar days of the local zone, not 24-hour spans.
TEST_F(SeoulTime, DayWordNamesTodayAndYesterdayByTheCalendar)
{
    // The recording is at 23:30, so "now" values just past midnight test the calendar rule.
    const QString name = "240501_233000_7.m4a";
    const std::vector<std::pair<QDateTime, QString>> cases = {
        {seoul(2024, 5, 1, 23, 45, 0), "오늘"},
        {seoul(2024, 5, 1, 8, 0, 0), "오늘"}, // later the same day: still today
        {seoul(2024, 5, 2, 0, 10, 0), "어제"},  // 40 minutes ago, but yesterday
        {seoul(2024, 5, 2, 23, 59, 0), "어제"},
        {seoul(2024, 5, 3, 0, 0, 0), ""},
        {seoul(2024, 4, 30, 23, 0, 0), ""}, // tomorrow is neither
    };
    for (const auto& [now, word] : cases)
        EXPECT_EQ(dayWord(name, now), word) << now.toString(Qt::ISODate).toStdString();
    // A name with no timestamp gets no day word.
    EXPECT_EQ(dayWord("memo.m4a", seoul(2024, 5, 1, 12, 0, 0)), "");
    // Across the first of the month and the year.
    EXPECT_EQ(dayWord("241231_120000_1.wav", seoul(2025, 1, 1, 1, 0, 0)), "어제");
    // timestamp gives milliseconds since the epoch for the head read in the default zone, and
    // nullopt when the name has none.
    EXPECT_EQ(timestamp("240501_093000_7.m4a"), seoul(2024, 5, 1, 9, 30, 0).toMSecsSinceEpoch());
    EXPECT_EQ(timestamp("memo.m4a"), std::nullopt);
}

// Names of the watch's form are read digit by digit; the date formatter's strict parse is the
// reference for every one of them, invalid dates, far years and clock changes included.
TEST(RecordingNamingTimestamps, ReadTheSameAsTheDateFormatter)
{
    // The names cover invalid fields (Feb 29 in 2023, Apr 31, month 13 or 00, day 00, hour 24,
    // minute or second 60), years at both ends of the two-digit range, local times on clock-change
    // dates, a wrong separator, a letter, short heads and a full-width digit.
    const QStringList names = {
        "240501_093000_7.m4a", "241231_235959_1.wav", "000101_000000_1.wav", "991231_120000_1.wav",
        "450101_000000_1.wav", "460101_000000_1.wav", "470101_000000_1.wav", "240229_120000_1.wav",
        "230229_120000_1.wav", "240431_120000_1.wav", "241301_000000_1.wav", "240001_000000_1.wav",
        "240100_000000_1.wav", "240101_240000_1.wav", "240101_236000_1.wav", "240101_235960_1.wav",
        "240310_023000_1.wav", "241103_013000_1.wav", "240501-093000_7.m4a", "24050a_093000_7.m4a",
        "240501_09300",        "240501_093000",       "240501_093000x",      "２40501_093000_1.wav",
    };
    // The formatters are built after each adoptDefault, so they take that zone as their own.
    for (const char* zone : {"Asia/Seoul", "America/New_York", "Europe/Berlin", "UTC"}) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat reference(icu::UnicodeString(u"yyMMdd_HHmmss"), status);
        icu::SimpleDateFormat shown(icu::UnicodeString(u"yyyy.MM.dd. HH:mm:ss"), status);
        ASSERT_TRUE(U_SUCCESS(status));
        // Strict parsing rejects out-of-range fields such as minute 60 instead of rolling them
        // into the next hour.
        reference.setLenient(false);
        for (const QString& name : names) {
            // The reference reads only the 13-character head; whatever follows it in the name is
            // ignored.
            const QString head = name.left(13);
            const icu::UnicodeString text(reinterpret_cast<const char16_t*>(head.utf16()), static_cast<int32_t>(head.size()));
            icu::ParsePosition position(0);
            const UDate moment = reference.parse(text, position);
            QString expected;
            // A parse counts only with no error index and the whole head consumed, so
            // "240501_09300" (12 characters) gives an empty expected value.
            if (position.getErrorIndex() < 0 && position.getIndex() == text.length()) {
                icu::UnicodeString out;
                shown.format(moment, out);
                expected = QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
            }
            const auto [date, time] = dateAndTime(name);
            // The first 17 characters of the reference drop the seconds: "2024.05.01. 09:30:00"
            // becomes "2024.05.01. 09:30", the same as date + " " + time.
            EXPECT_EQ(date.isEmpty() ? QString() : date + " " + time, expected.left(expected.isEmpty() ? 0 : 17))
                << zone << " " << name.toStdString();
        }
    }
    // This test is not in the fixture, so it restores the host zone itself.
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
}

TEST(RecordingNaming, TitlesAreTheWatchNumberOrTheNamesOwnWords)
{
    struct Case {
        QString name;
        QString title;
        QString deletion;
    };
    // Digits after a timestamp head give the numbered label. Any other text after the head is kept
    // as is, even spaces or a second timestamp. Without a head, only the extension is dropped, so
    // "memo_3" is not numbered, and ".wav" has no base and stays whole.
    const std::vector<Case> cases = {
        {"240501_093000_7.m4a", "녹음 7", "7번 녹음파일"},
        {"240501_093000_12.wav", "녹음 12", "12번 녹음파일"},
        {"250309_140507_lecture-physics-03.m4a", "lecture-physics-03", "lecture-physics-03 녹음파일"},
        {QStringLiteral("250309_140507_가져옴 12.wav"), QStringLiteral("가져옴 12"), QStringLiteral("가져옴 12 녹음파일")},
        {"250309_140507_take (2).wav", "take (2)", "take (2) 녹음파일"},
        {"250309_140507_240501_093000_7.wav", "240501_093000_7", "240501_093000_7 녹음파일"},
        {"memo.m4a", "memo", "memo 녹음파일"},
        {QStringLiteral("회의 메모.wav"), QStringLiteral("회의 메모"), QStringLiteral("회의 메모 녹음파일")},
        {"memo_3.wav", "memo_3", "memo_3 녹음파일"},
        {".wav", ".wav", ".wav 녹음파일"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(title(test.name), test.title) << test.name.toStdString();
        EXPECT_EQ(deletionSubject(test.name), test.deletion) << test.name.toStdString();
    }
}
