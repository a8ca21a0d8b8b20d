#pragma once

#include "Tavrin/Library/Recording.h"

#include <QHash>
#include <QList>
#include <QString>

// The archive's search: a recording matches when its base file name or its memo (when it has one)
// contains the text, case-insensitively. Folded texts are kept so each keystroke only scans.
class RecordingSearch {
public:
    void rebuild(const QList<Recording>& recordings, const QHash<QUuid, QString>& memos);
    // Positions in `recordings` (as given to rebuild) that match, in order; all of them for "".
    QList<int> filter(const QString& searchText) const;

    static bool matches(const Recording& recording, const QHash<QUuid, QString>& memos, const QString& searchText);

private:
    struct Entry {
        QString foldedName;
        std::optional<QString> foldedMemo;
    };
    QList<Entry> entries_;
};
