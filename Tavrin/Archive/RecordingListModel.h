#pragma once

#include "Tavrin/Archive/RecordingSearch.h"

#include <QAbstractListModel>

class RecorderModel;

// The rows of the archive list: the recordings that match the search text, in the library's order.
class RecordingListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        RecordingIdRole = Qt::UserRole + 1,
        TitleRole,       // the memo, or "녹음 N"
        ShowsMemoRole,   // line 1 shows a memo
        HasDurationRole, // line 2 is shown
        DateTextRole,
        DurationTextRole,
    };

    explicit RecordingListModel(RecorderModel& recorder, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSearchText(const QString& text);
    // The recording shown in `row`, if any.
    std::optional<Recording> recordingAt(int row) const;

private:
    void rebuild();
    void refilter();

    RecorderModel& recorder_;
    RecordingSearch search_;
    QString searchText_;
    QList<int> positions_;
};
