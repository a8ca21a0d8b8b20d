#pragma once

#include "Tavrin/Archive/FirstScreenSnapshot.h"
#include "Tavrin/Archive/RecordingSearch.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QSet>

class RecorderModel;

// The rows of the archive list: the recordings that match the search text, in the library's order
// (newest first). Changes arrive as row inserts, removals and data changes, so the view keeps its
// place and its selection; a new search text resets only when most rows change.
class RecordingListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // How many rows are selected.
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)

public:
    enum Role {
        RecordingIdRole = Qt::UserRole + 1,
        TitleRole,       // the memo, or "녹음 N"
        ShowsMemoRole,   // line 1 shows a memo
        HasDurationRole, // line 2 is shown
        DateTextRole,
        DurationTextRole,
        SelectedRole,
    };
    // How a click changes the selection: plain selects only the row, Toggle (Ctrl) adds or takes
    // it away, Range (Shift) selects from the last row clicked to it.
    enum class SelectionMode { Only, Toggle, Range };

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

    // The selection is of recordings, kept through inserts and removals of other rows; a row that
    // leaves the list leaves the selection.
    void select(int row, SelectionMode mode);
    void clearSelection();
    int selectedCount() const { return static_cast<int>(selected_.size()); }
    Q_INVOKABLE bool isSelected(int row) const { return row >= 0 && row < rowIds_.size() && selected_.contains(rowIds_.at(row)); }
    // The selected rows in list order, and their recordings.
    QList<int> selectedRows() const;
    QList<Recording> selectedRecordings() const;

signals:
    void countChanged();
    void selectionChanged();

private:
    void recordingsChanged();
    void memoChanged(const QUuid& id);
    void memosChanged();
    void sync(bool resetOnLargeChange);
    void prepareSearchTexts();
    void rowsChanged(const QList<int>& rows, const QList<int>& roles);
    void endSnapshot();
    void setSelection(QSet<QUuid> selected);
    void dropLeftSelection();

    RecorderModel& recorder_;
    RecordingSearch search_;
    QString searchText_;
    QList<int> positions_;  // row -> position in the library's recordings
    QStringList rowNames_;  // file name of each row, the key rows are matched by
    QList<QUuid> rowIds_;   // identity of each row
    bool memoSignalled_ = false;
    QSet<QUuid> selected_;
    QUuid anchor_; // the row a range starts from
    QList<FirstScreenSnapshot::Row> snapshotRows_; // the rows while a snapshot is shown
    QHash<QString, double> snapshotLengths_;       // lengths by name until the library's are known
};
