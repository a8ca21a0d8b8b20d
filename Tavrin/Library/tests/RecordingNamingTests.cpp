#include "Tavrin/Library/RecordingNaming.h"

#include <QTimeZone>

#include <gtest/gtest.h>
#include <unicode/timezone.h>

using namespace RecordingNaming;

namespace {

QUrl file(const QString& name) { return QUrl::fromLocalFile("/archive/" + name); }

class SeoulTime : public ::testing::Test {
protected:
    void SetUp() override { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Seoul")); }
    void TearDown() override { icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone()); }
    static QDateTime seoul(int y, int mo, int d, int h, int mi, int s)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Asia/Seoul"));
    }
};

} // namespace

TEST(RecordingNaming, RecordingNumberReadsTheLastUnderscorePart)
{
    const std::vector<std::pair<QString, qint64>> cases = {
        {"240501_093000_7.m4a", 7}, {"memo.m4a", 0},  {"240501_093000_12", 12},
        {"__.wav", 0},              {"a_b_x1.wav", 0}, {"v1.2_3.wav", 3},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(recordingNumber(file(name)), number) << name.toStdString();
}

TEST(RecordingNaming, FormatDurationTruncatesAndDoesNotCapMinutes)
{
    const std::vector<std::pair<double, QString>> cases = {
        {0, "00:00"}, {59.9, "00:59"}, {60, "01:00"}, {754.2, "12:34"}, {7260, "121:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), text) << seconds;
}

TEST(RecordingNaming, ReceiptNumberTakesTheLastPartBeforeItsDot)
{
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
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"240501_093000_7.m4a", "2024.05.01.", "09:30"},
        {"241230_235900_1.wav", "2024.12.30.", "23:59"}, // the week-based year would say 2025
        {"250102_000100_2.wav", "2025.01.02.", "00:01"},
        {"memo.m4a", "", ""},
        {"241330_000000_1.wav", "", ""},
        {"2405", "", ""},
    };
    for (const auto& [name, date, time] : cases) {
        const auto [gotDate, gotTime] = dateAndTime(name);
        EXPECT_EQ(gotDate, date) << name.toStdString();
        EXPECT_EQ(gotTime, time) << name.toStdString();
    }
}

TEST_F(SeoulTime, DateLabelCountsBackFromNow)
{
    const QString name = "240501_093000_7";
    const QDateTime taken = seoul(2024, 5, 1, 9, 30, 0);
    const std::vector<std::pair<QDateTime, QString>> cases = {
        {taken.addSecs(40), "방금"},
        {taken.addSecs(5 * 60), "5분 전"},
        {taken.addSecs(3 * 3600), "3시간 전"},
        {taken.addSecs(3 * 3600 + 20 * 60), "3시간 전"},
        {taken.addDays(1), "1일 전"},
        {taken.addDays(3), "3일 전"},
        {taken.addDays(15), "15일 전"},
        {taken.addDays(20), "2024.05.01. 09:30"},
        {taken.addDays(-2), "-2일 전"},
    };
    for (const auto& [now, label] : cases)
        EXPECT_EQ(dateLabel(name, now), label) << now.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(dateLabel("memo", taken), "");
}
