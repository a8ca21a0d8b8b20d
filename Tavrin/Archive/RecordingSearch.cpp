#include "Tavrin/Archive/RecordingSearch.h"

#include "Tavrin/Library/RecordingNaming.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

qint64 minuteOf(const QDateTime& now) { return now.toSecsSinceEpoch() / 60; }

QByteArray folded(const QString& text) { return text.toCaseFolded().toUtf8(); }

// Past this age a row's date line is its full date and it is neither today nor yesterday.
constexpr qint64 changingAgeMs = 18LL * 24 * 3600 * 1000;

} // namespace

RecordingSearch::RowText RecordingSearch::rowText(const QString& fileName, const QDateTime& now)
{
    const QString base = QFileInfo(fileName).completeBaseName();
    const QString title = RecordingNaming::title(QFileInfo(fileName).fileName());
    const QString date = RecordingNaming::dateLabel(base, now);
    RowText text;
    text.folded = folded(base) + '\0' + folded(title) + '\0' + folded(date);
    // The full date and time whatever the row shows, and "오늘" or "어제" on those days.
    const auto [day, time] = RecordingNaming::dateAndTime(base);
    if (!day.isEmpty())
        text.folded += '\0' + folded(day + QLatin1Char(' ') + time);
    if (const QString word = RecordingNaming::dayWord(base, now); !word.isEmpty())
        text.folded += '\0' + folded(word);
    // Relative lines and day words change as time goes on; so does a date ahead of the clock.
    const auto moment = RecordingNaming::timestamp(base);
    text.dependsOnNow = moment && now.toMSecsSinceEpoch() - *moment < changingAgeMs;
    return text;
}

void RecordingSearch::prepare(TextCache& cache, const QStringList& names, const QDateTime& now)
{
    for (const QString& name : names) {
        const auto found = cache.constFind(name);
        if (found == cache.cend() || found->dependsOnNow)
            cache.insert(name, rowText(name, now));
    }
}

void RecordingSearch::adopt(const TextCache& texts)
{
    // Usually the given texts hold every one known here (they were made from a copy of them): then
    // they are taken whole, shared rather than copied entry by entry.
    const bool holdsAll = std::all_of(texts_.keyBegin(), texts_.keyEnd(),
                                      [&texts](const QString& name) { return texts.contains(name); });
    if (holdsAll) {
        texts_ = texts;
    } else {
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            texts_.insert(it.key(), it.value());
    }
    stale_ = true;
}

void RecordingSearch::setRecordings(const QStringList& names, const QList<Recording>& recordings)
{
    names_ = names;
    recordings_ = recordings;
    stale_ = true;
}

void RecordingSearch::setMemos(const QHash<QUuid, QString>& memos)
{
    memos_ = memos;
    stale_ = true;
}

void RecordingSearch::rebuild(const QDateTime& now)
{
    const qint64 minute = minuteOf(now);
    if (minute != textsMinute_) {
        // Relative date lines are made again for the new minute; fixed ones stay.
        for (auto it = texts_.begin(); it != texts_.end();)
            it = it->dependsOnNow ? texts_.erase(it) : std::next(it);
        textsMinute_ = minute;
    }
    const qsizetype count = std::min(names_.size(), recordings_.size());
    haystack_.clear();
    haystack_.reserve(count * 64);
    rowEnds_.clear();
    rowEnds_.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        const QString& name = names_.at(i);
        auto text = texts_.constFind(name);
        if (text == texts_.cend())
            text = texts_.insert(name, rowText(name, now));
        haystack_.append(text->folded);
        haystack_.append('\0');
        const auto memo = memos_.constFind(recordings_.at(i).id);
        if (memo != memos_.cend() && !memo->isEmpty()) {
            haystack_.append(folded(*memo));
            haystack_.append('\0');
        }
        rowEnds_.push_back(haystack_.size());
    }
    stale_ = false;
    lastNeedle_.clear();
    lastPositions_.clear();
}

QList<int> RecordingSearch::filter(const QString& searchText, const QDateTime& now)
{
    QList<int> positions;
    if (searchText.isEmpty()) {
        const qsizetype count = std::min(names_.size(), recordings_.size());
        positions.reserve(count);
        for (int i = 0; i < count; ++i)
            positions.append(i);
        return positions;
    }
    if (stale_ || minuteOf(now) != textsMinute_)
        rebuild(now);
    const QByteArray needle = folded(searchText);
    if (needle.contains('\0'))
        return positions; // texts never hold NUL
    // Typing on: only the rows that held the shorter text can hold the longer one.
    const bool narrowing = !lastNeedle_.isEmpty() && needle.startsWith(lastNeedle_);
    const QList<int> candidates = narrowing ? lastPositions_ : QList<int>();
    positions = narrowing ? filterRows(needle, candidates) : filterAll(needle);
    lastNeedle_ = needle;
    lastPositions_ = positions;
    return positions;
}

QList<int> RecordingSearch::filterRows(const QByteArray& needle, const QList<int>& rows) const
{
    QList<int> positions;
    const char* const begin = haystack_.constData();
    for (const int row : rows) {
        const qsizetype start = row == 0 ? 0 : rowEnds_[static_cast<std::size_t>(row) - 1];
        const qsizetype length = rowEnds_[static_cast<std::size_t>(row)] - start;
        if (::memmem(begin + start, static_cast<std::size_t>(length), needle.constData(),
                     static_cast<std::size_t>(needle.size())))
            positions.append(row);
    }
    return positions;
}

QList<int> RecordingSearch::filterAll(const QByteArray& needle) const
{
    QList<int> positions;
    const char* const begin = haystack_.constData();
    const char* const end = begin + haystack_.size();
    const char* from = begin;
    std::size_t row = 0;
    while (from < end) {
        const void* hit = ::memmem(from, static_cast<std::size_t>(end - from), needle.constData(),
                                   static_cast<std::size_t>(needle.size()));
        if (!hit)
            break;
        const qsizetype offset = static_cast<const char*>(hit) - begin;
        while (row < rowEnds_.size() && rowEnds_[row] <= offset)
            ++row;
        if (row >= rowEnds_.size())
            break;
        positions.append(static_cast<int>(row));
        from = begin + rowEnds_[row]; // one hit per row is enough
        ++row;
    }
    return positions;
}

bool RecordingSearch::matches(const Recording& recording, const QHash<QUuid, QString>& memos,
                              const QString& searchText, const QDateTime& now)
{
    RecordingSearch search;
    search.setRecordings({recording.fileName()}, {recording});
    search.setMemos(memos);
    return !search.filter(searchText, now).isEmpty();
}
