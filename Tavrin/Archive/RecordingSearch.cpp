#include "Tavrin/Archive/RecordingSearch.h"

#include <QFileInfo>

namespace {

QString baseName(const Recording& recording) { return QFileInfo(recording.fileName()).completeBaseName(); }

} // namespace

void RecordingSearch::rebuild(const QList<Recording>& recordings, const QHash<QUuid, QString>& memos)
{
    entries_.clear();
    entries_.reserve(recordings.size());
    for (const Recording& recording : recordings) {
        Entry entry{baseName(recording).toCaseFolded(), std::nullopt};
        const auto memo = memos.constFind(recording.id);
        if (memo != memos.cend())
            entry.foldedMemo = memo->toCaseFolded();
        entries_.append(std::move(entry));
    }
}

QList<int> RecordingSearch::filter(const QString& searchText) const
{
    QList<int> positions;
    positions.reserve(entries_.size());
    if (searchText.isEmpty()) {
        for (int i = 0; i < entries_.size(); ++i)
            positions.append(i);
        return positions;
    }
    const QString needle = searchText.toCaseFolded();
    for (int i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_.at(i);
        if (entry.foldedName.contains(needle) || (entry.foldedMemo && entry.foldedMemo->contains(needle)))
            positions.append(i);
    }
    return positions;
}

bool RecordingSearch::matches(const Recording& recording, const QHash<QUuid, QString>& memos, const QString& searchText)
{
    RecordingSearch search;
    search.rebuild({recording}, memos);
    return !search.filter(searchText).isEmpty();
}
