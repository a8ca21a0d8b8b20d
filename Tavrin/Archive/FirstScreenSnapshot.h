#pragma once

#include <QList>
#include <QString>

#include <optional>

class RecorderModel;

// What the archive's first screen showed at the last quit: the newest rows (file name, memo as the
// row shows it, length) and how many recordings there were. Drawn at once at the next start while
// the folder is listed in the background; the listing then corrects it.
struct FirstScreenSnapshot {
    struct Row {
        QString name;   // file name in the container
        QString memo;   // the memo on one line (shortened in the middle when long); empty without one
        std::optional<double> seconds;
        bool operator==(const Row&) const = default;
    };

    // Enough rows for the tallest window.
    static constexpr qsizetype rowLimit = 60;

    QString container; // the folder the rows were listed from
    qsizetype count = 0;
    QList<Row> rows; // newest first, as the list shows them

    // The first rows of `recorder`'s archive without a search; none before its first listing.
    static std::optional<FirstScreenSnapshot> of(const RecorderModel& recorder, const QString& container);
    // The snapshot in `file` when it is whole, is of `container` and lists its rows newest first.
    static std::optional<FirstScreenSnapshot> read(const QString& file, const QString& container);
    // Replaces `file` (private to the user); false when it cannot be written.
    bool write(const QString& file) const;
    // $XDG_CACHE_HOME/tavrin/first-screen.json (~/.cache when unset).
    static QString defaultFile();
};
