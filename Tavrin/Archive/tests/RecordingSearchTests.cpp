#include "Tavrin/Archive/RecordingSearch.h"

#include <QDateTime>

#include <gtest/gtest.h>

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
