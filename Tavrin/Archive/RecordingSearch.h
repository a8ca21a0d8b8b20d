#pragma once

#include "Tavrin/Library/Recording.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The archive's search: a recording matches when the text is found, case-insensitively, in its
// base file name, in what its row shows (the title "녹음 N" and the date line), in its full date
// and time ("2026.12.01. 09:30") whatever the row shows, in "오늘" or "어제" on those days, or in its
// memo when it has one. Folded texts of all rows sit in one buffer, so a keystroke is one scan of it.
class RecordingSearch {
public:
    // Folded texts of one recording besides its memo, for a given moment (the date line is relative).
    struct RowText {
        QByteArray folded;     // "name\0title\0date\0full date\0day word" in UTF-8
        bool dependsOnNow = false;
    };
    using TextCache = QHash<QString, RowText>; // by file name
    static RowText rowText(const QString& fileName, const QDateTime& now);
    // Fills `cache` with the texts of `names` it lacks or that went stale; safe on a worker for a
    // cache of its own.
    static void prepare(TextCache& cache, const QStringList& names, const QDateTime& now);
    // Adds texts made elsewhere (on a worker) for the same moment or a later one.
    void adopt(const TextCache& texts);
    const TextCache& texts() const { return texts_; }

    void setRecordings(const QStringList& names, const QList<Recording>& recordings);
    void setMemos(const QHash<QUuid, QString>& memos);
    // Positions in the recordings (as last given) that match, in order; all of them for "".
    QList<int> filter(const QString& searchText, const QDateTime& now);

    static bool matches(const Recording& recording, const QHash<QUuid, QString>& memos, const QString& searchText,
                        const QDateTime& now);

private:
    void rebuild(const QDateTime& now);
    QList<int> filterAll(const QByteArray& needle) const;
    QList<int> filterRows(const QByteArray& needle, const QList<int>& rows) const;

    QStringList names_;
    QList<Recording> recordings_;
    QHash<QUuid, QString> memos_;
    TextCache texts_;
    qint64 textsMinute_ = -1; // the minute that relative texts in `texts_` were made for
    bool stale_ = true;
    QByteArray haystack_;          // every row's folded texts, each ended by '\0'
    std::vector<qsizetype> rowEnds_; // offset just past each row's texts
    QByteArray lastNeedle_;          // the last search over the buffer as it is, and its rows
    QList<int> lastPositions_;
};
