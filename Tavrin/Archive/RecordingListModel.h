#pragma once

#include "Tavrin/Archive/FirstScreenSnapshot.h"
#include "Tavrin/Archive/RecordingSearch.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

class RecorderModel;

// The rows of the archive list: the recordings that match the search text, in the library's order
// (newest first). Changes arrive as row inserts, removals and data changes, so the view keeps its
// place and its selection; a new search text resets only when most rows change.
class RecordingListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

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
    int count() const { return static_cast<int>(positions_.size()); }

    void setSearchText(const QString& text);
    // The recording shown in `row`, if any.
    std::optional<Recording> recordingAt(int row) const;
    // The row showing the recording `id`, or -1.
    Q_INVOKABLE int rowOf(const QString& recordingId) const;

    // Shows the snapshot's rows until the library's first listing arrives, which then keeps the rows
    // it still has, removes the others and inserts the new ones. Only before that listing.
    void showSnapshot(const FirstScreenSnapshot& snapshot);
    // Rows of a snapshot are shown, not yet the library's.
    bool showsSnapshot() const { return !snapshotRows_.isEmpty(); }
    // The file name of `row`, empty for none; the row of the file `name`, or -1.
    QString nameAt(int row) const { return rowNames_.value(row); }
    int rowNamed(const QString& name) const { return static_cast<int>(rowNames_.indexOf(name)); }

signals:
    void countChanged();

private:
    void recordingsChanged();
    void memoChanged(const QUuid& id);
    void memosChanged();
    void sync(bool resetOnLargeChange);
    void prepareSearchTexts();
    void rowsChanged(const QList<int>& rows, const QList<int>& roles);
    void endSnapshot();

    RecorderModel& recorder_;
    RecordingSearch search_;
    QString searchText_;
    QList<int> positions_;  // row -> position in the library's recordings
    QStringList rowNames_;  // file name of each row, the key rows are matched by
    QList<QUuid> rowIds_;   // identity of each row
    bool memoSignalled_ = false;
    QList<FirstScreenSnapshot::Row> snapshotRows_; // the rows while a snapshot is shown
    QHash<QString, double> snapshotLengths_;       // lengths by name until the library's are known
};
