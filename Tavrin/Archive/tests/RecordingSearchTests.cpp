#include "Tavrin/Archive/RecordingSearch.h"

#include <QDateTime>

#include <gtest/gtest.h>
#include <unicode/timezone.h>

namespace {

Recording recordingNamed(const QString& name) { return {QUuid::createUuid(), QUrl::fromLocalFile("/c/" + name)}; }

} // namespace

// Typing on searches only the rows the shorter text matched; every answer equals a search made
// afresh, through deletions, memo edits and new recordings in between.
TEST(RecordingSearchTest, TypingOnGivesWhatAFreshSearchGives)
{
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    QStringList names{"240501_093000_3.m4a", "240501_093000_2.wav", "240430_080000_1.m4a"};
    QList<Recording> recordings;
    for (const QString& name : names)
        recordings.append(recordingNamed(name));
    QHash<QUuid, QString> memos{{recordings[1].id, QStringLiteral("Project 장보기")}};

    RecordingSearch search;
    search.setRecordings(names, recordings);
    search.setMemos(memos);
    const auto fresh = [&](const QString& text) {
        RecordingSearch other;
        other.setRecordings(names, recordings);
        other.setMemos(memos);
        return other.filter(text, now);
    };
    const auto check = [&](const QString& text) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(search.filter(text, now), fresh(text));
    };

    for (const char* text : {"p", "pr", "pro", "proj", "proja", "pro", "PRO", "장", "장보", "2", "24", "240430"})
        check(QString::fromUtf8(text));
    check("p");
    memos.insert(recordings[0].id, QStringLiteral("project two"));
    search.setMemos(memos);
    check("pr"); // the memo edited after "p" counts
    names.prepend("240601_110000_4.m4a");
    recordings.prepend(recordingNamed(names.front()));
    search.setRecordings(names, recordings);
    check("녹음 4");
    names.removeAt(1);
    recordings.removeAt(1);
    search.setRecordings(names, recordings);
    check("녹음"); // rows moved: positions follow the new list
}

// Texts made on a worker are taken in, whole or entry by entry, without losing texts made here
// meanwhile; searches answer as a fresh search does either way.
TEST(RecordingSearchTest, TextsMadeElsewhereJoinThoseMadeHere)
{
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    const QStringList names{"240501_093000_2.wav", "240430_080000_1.m4a"};
    const QList<Recording> recordings{recordingNamed(names[0]), recordingNamed(names[1])};
    for (const bool madeHereFirst : {false, true}) {
        SCOPED_TRACE(madeHereFirst ? "a keystroke came first" : "nothing made here yet");
        RecordingSearch search;
        search.setRecordings(names, recordings);
        RecordingSearch::TextCache texts;
        RecordingSearch::prepare(texts, {names[1]}, now); // the worker knew one row only
        if (madeHereFirst) {
            EXPECT_EQ(search.filter("녹음 2", now), QList<int>{0}); // makes both rows' texts here
        }
        search.adopt(texts);
        EXPECT_EQ(search.texts().size(), madeHereFirst ? 2 : 1);
        EXPECT_EQ(search.filter("녹음", now), (QList<int>{0, 1}));
        EXPECT_EQ(search.filter("2024.04.30", now), QList<int>{1});
    }
}

// Every row is found by its full date in the shown form, whether the row shows an age, a date or,
// for a moment ahead of the clock, that date; "오늘" and "어제" find the recordings of those days.
TEST(RecordingSearchTest, DatesAreFoundInTheShownFormWhateverTheRowShows)
{
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    const QDateTime now(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC);
    const QStringList names{
        "261217_093000_9.m4a", // four days ahead of the clock
        "261213_143000_8.m4a", // half an hour ago: "30분 전"
        "261212_230000_7.m4a", // yesterday: "16시간 전"
        "261211_093000_6.m4a", // "2일 전"
        "261201_080000_5.m4a", // "12일 전"
        "261101_080000_4.m4a", // shown as its date
    };
    QList<Recording> recordings;
    for (const QString& name : names)
        recordings.append(recordingNamed(name));
    RecordingSearch search;
    search.setRecordings(names, recordings);
    const std::vector<std::pair<QString, QList<int>>> cases = {
        {"2026.12.17. 09:30", {0}},
        {"2026.12.01.", {4}},
        {"2026.12", {0, 1, 2, 3, 4}},
        {"12.01", {4}},
        {"11.01", {5}},
        {"2026.12.1", {0, 1, 2, 3}},
        {"오늘", {1}},
        {"어제", {2}},
        {"30분 전", {1}},
        {"일 전", {3, 4}},
        {"-", {}}, // no negative age anywhere
    };
    for (const auto& [text, rows] : cases)
        EXPECT_EQ(search.filter(text, now), rows) << text.toStdString();
    // A day later the words move on with the clock.
    const QDateTime tomorrow = now.addDays(1);
    EXPECT_EQ(search.filter("오늘", tomorrow), QList<int>{});
    EXPECT_EQ(search.filter("어제", tomorrow), QList<int>{1});
    EXPECT_EQ(search.filter("오늘", now.addDays(4)), QList<int>{0});
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
}
