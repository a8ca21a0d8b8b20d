/*
 * Presents the recorder's recordings, filtered by the current search text, as list rows. Three
 * parallel lists keep each row's position in the recorder's list, its file name and its ID; sync
 * compares old and new names in one pass and emits only the inserts and removals between them, or
 * a reset for a large change of search text. Before the library's first listing, rows may come
 * from a first-screen snapshot with no positions or IDs, which that listing replaces. Selection is
 * a set of IDs plus an anchor for ranges, so it follows rows through edits.
 */
#include "Tavrin/Archive/RecordingListModel.h"

#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Library/RecordingNaming.h"

#include "Platform/Desktop/Heap.h"
#include "Platform/Time/Scheduler.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// Above this many separate inserts and removals a new search text resets the rows instead.
constexpr qsizetype largestEditScript = 32;
// Search texts of so many rows leave enough freed memory behind to hand back to the system.
constexpr qsizetype largeArchive = 10000;

Platform::Scheduler& scheduler() { return Platform::Scheduler::current(); }

} // namespace

// Memos are given to the search before recordingsChanged builds the first rows, since the search
// may match memo text.
RecordingListModel::RecordingListModel(RecorderModel& recorder, QObject* parent)
    : QAbstractListModel(parent), recorder_(recorder)
{
    connect(&recorder_, &RecorderModel::recordingsChanged, this, &RecordingListModel::recordingsChanged);
    connect(&recorder_, &RecorderModel::memoChanged, this, &RecordingListModel::memoChanged);
    connect(&recorder_, &RecorderModel::memosChanged, this, &RecordingListModel::memosChanged);
    // Every row's length and date depend on the known durations, so all rows refresh.
    connect(&recorder_, &RecorderModel::recordingDurationsChanged, this, [this] {
        if (!positions_.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(positions_.size()) - 1),
                             {HasDurationRole, DateTextRole, DurationTextRole});
    });
    // A first listing that finds the folder empty changes no recordings: it still ends a snapshot.
    connect(&recorder_, &RecorderModel::hasLoadedChanged, this, [this] {
        if (showsSnapshot())
            sync(false);
    });
    connect(&recorder_, &RecorderModel::reloadFinished, this, [this] {
        // The library's lengths are known now; rows without one show none.
        if (snapshotLengths_.isEmpty() || showsSnapshot())
            return;
        snapshotLengths_.clear();
        if (!positions_.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(positions_.size()) - 1),
                             {HasDurationRole, DateTextRole, DurationTextRole});
    });
    search_.setMemos(recorder_.memos());
    recordingsChanged();
}

void RecordingListModel::showSnapshot(const FirstScreenSnapshot& snapshot)
{
    // A snapshot only fills an empty, unsearched list before the library has loaded; an empty
    // snapshot adds nothing.
    if (recorder_.hasLoaded() || !positions_.isEmpty() || !searchText_.isEmpty() || snapshot.rows.isEmpty())
        return;
    const int rows = static_cast<int>(snapshot.rows.size());
    beginInsertRows({}, 0, rows - 1);
    snapshotRows_ = snapshot.rows;
    // Position -1 makes recordingAt give none, and null IDs make select ignore these rows.
    positions_ = QList<int>(rows, -1);
    rowIds_ = QList<QUuid>(rows);
    rowNames_.clear();
    for (const FirstScreenSnapshot::Row& row : snapshot.rows) {
        rowNames_.append(row.name);
        if (row.seconds)
            snapshotLengths_.insert(row.name, *row.seconds);
    }
    endInsertRows();
    emit countChanged();
}

// Takes the snapshot's rows away without waiting for the listing.
void RecordingListModel::endSnapshot()
{
    if (!showsSnapshot())
        return;
    beginRemoveRows({}, 0, static_cast<int>(positions_.size()) - 1);
    snapshotRows_.clear();
    snapshotLengths_.clear();
    positions_.clear();
    rowNames_.clear();
    rowIds_.clear();
    endRemoveRows();
    emit countChanged();
}

int RecordingListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : static_cast<int>(positions_.size());
}

std::optional<Recording> RecordingListModel::recordingAt(int row) const
{
    // The row must exist and its position must still point inside the recorder's list; snapshot
    // rows hold -1.
    if (row < 0 || row >= positions_.size())
        return std::nullopt;
    const int position = positions_.at(row);
    if (position < 0 || position >= recorder_.recordings().size())
        return std::nullopt;
    return recorder_.recordings().at(position);
}

int RecordingListModel::rowOf(const QString& recordingId) const
{
    return static_cast<int>(rowIds_.indexOf(QUuid::fromString(recordingId)));
}

QVariant RecordingListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    QString name;
    QString memo;
    QString id;
    std::optional<double> seconds;
    // Snapshot rows read their stored texts; library rows read the recorder, memos by ID and
    // lengths by file URL.
    if (showsSnapshot()) {
        const FirstScreenSnapshot::Row& row = snapshotRows_.at(index.row());
        name = row.name;
        memo = row.memo;
        seconds = row.seconds;
    } else {
        const auto recording = recordingAt(index.row());
        if (!recording)
            return {};
        name = recording->fileName();
        memo = recorder_.memos().value(recording->id);
        id = uuidText(recording->id);
        // A measured length wins over one remembered from the snapshot.
        if (const auto duration = recorder_.recordingDurations().constFind(recording->url);
            duration != recorder_.recordingDurations().cend())
            seconds = *duration;
        else if (const auto remembered = snapshotLengths_.constFind(name); remembered != snapshotLengths_.cend())
            seconds = *remembered; // until the library has measured it
    }
    switch (role) {
    case RecordingIdRole:
        return id;
    case TitleRole:
    case Qt::DisplayRole:
        // A memo, when there is one, takes the place of the title made from the file name.
        return memo.isEmpty() ? RecordingNaming::title(name) : memo;
    case ShowsMemoRole:
        return !memo.isEmpty();
    case HasDurationRole:
        return seconds.has_value();
    case DateTextRole:
        // No date until a length is known, so a row's date and length appear together.
        return seconds ? RecordingNaming::dateLabel(QFileInfo(name).completeBaseName(), scheduler().now()) : QString();
    case DurationTextRole:
        return seconds ? RecordingNaming::formatDuration(*seconds) : QString();
    case SelectedRole:
        return isSelected(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingListModel::roleNames() const
{
    return {{RecordingIdRole, "recordingId"}, {TitleRole, "title"},           {ShowsMemoRole, "showsMemo"},
            {HasDurationRole, "hasDuration"}, {DateTextRole, "dateText"},     {DurationTextRole, "durationText"},
            {SelectedRole, "selected"}};
}

void RecordingListModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    endSnapshot(); // the search runs over the library's rows
    // true allows a reset when the new text changes many rows at once.
    sync(true);
}

void RecordingListModel::recordingsChanged()
{
    // The search gets the new recordings before sync filters by them; texts for new names are
    // prepared afterwards on a worker.
    search_.setRecordings(recorder_.recordingNames(), recorder_.recordings());
    sync(false);
    prepareSearchTexts();
}

void RecordingListModel::memoChanged(const QUuid& id)
{
    // Marks that the memosChanged following this one is already handled.
    memoSignalled_ = true;
    search_.setMemos(recorder_.memos());
    // With a search, a changed memo may change which rows match.
    if (!searchText_.isEmpty())
        sync(false);
    QList<int> rows;
    for (qsizetype row = 0; row < rowIds_.size(); ++row)
        if (rowIds_.at(row) == id)
            rows.append(static_cast<int>(row));
    // Rows are collected in ascending order, as rowsChanged needs.
    rowsChanged(rows, {TitleRole, ShowsMemoRole, Qt::DisplayRole});
}

void RecordingListModel::memosChanged()
{
    // exchange clears the flag either way, so only one memosChanged after a memoChanged is
    // skipped.
    if (std::exchange(memoSignalled_, false))
        return; // already handled row by row
    search_.setMemos(recorder_.memos());
    if (!searchText_.isEmpty())
        sync(false);
    if (!positions_.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(positions_.size()) - 1),
                         {TitleRole, ShowsMemoRole, Qt::DisplayRole});
}

void RecordingListModel::rowsChanged(const QList<int>& rows, const QList<int>& roles)
{
    // Groups ascending rows into runs of neighbours: e.g. rows 2, 3, 4 and 7 give one dataChanged
    // for 2 to 4 and one for 7. An empty role list means every role.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype last = i;
        while (last + 1 < rows.size() && rows.at(last + 1) == rows.at(last) + 1)
            ++last;
        emit dataChanged(index(rows.at(i)), index(rows.at(last)), roles);
        i = last + 1;
    }
}

// Brings the rows to the recordings that match now. Rows are matched by file name; both the old and
// the new rows are newest first, so one walk finds what went and what came.
void RecordingListModel::sync(bool resetOnLargeChange)
{
    // A snapshot's rows wait for the library's first listing, and that listing replaces them.
    if (showsSnapshot() && !recorder_.hasLoaded())
        return;
    // Read before the edits, which clear the snapshot rows.
    const bool endingSnapshot = showsSnapshot();
    const QStringList& names = recorder_.recordingNames();
    const QList<Recording>& recordings = recorder_.recordings();
    // Indexes of the matches into names and recordings, newest first.
    const QList<int> positions = search_.filter(searchText_, scheduler().now());
    QStringList newNames;
    QList<QUuid> newIds;
    newNames.reserve(positions.size());
    newIds.reserve(positions.size());
    for (const int position : positions) {
        newNames.append(names.at(position));
        newIds.append(recordings.at(position).id);
    }

    struct Edit {
        bool insert;
        int at;
        int count;
        // at is the row in the list as it stands when this edit is applied, after all earlier
        // edits.
        int from; // first new row of an insert
    };
    QList<Edit> edits;
    // For each old row, its index in the new list, or -1 if it goes.
    QList<int> oldToNew(rowNames_.size(), -1);
    QList<int> changedIds; // rows (after the edits) whose identity changed
    const qsizetype oldCount = rowNames_.size();
    const qsizetype newCount = newNames.size();
    qsizetype i = 0;
    qsizetype j = 0;
    int row = 0;
    // Equal names keep a row. An old name greater than the current new one sorts before it, so it
    // is missing from the new list and a run of such rows is removed; otherwise a run of new names
    // is inserted. row follows the list as edited so far, so it passes inserted and kept rows but
    // not removed ones. E.g. old c, b, a and new d, b give insert d at 0, remove c at 1, keep b,
    // remove a at 2.
    while (i < oldCount || j < newCount) {
        if (i < oldCount && j < newCount && rowNames_.at(i) == newNames.at(j)) {
            oldToNew[i] = static_cast<int>(j);
            // Same file name, other ID: the row stays but its identity changes.
            if (rowIds_.at(i) != newIds.at(j))
                changedIds.append(row);
            ++i, ++j, ++row;
        } else if (i < oldCount && (j >= newCount || rowNames_.at(i) > newNames.at(j))) {
            qsizetype k = i;
            while (k < oldCount && (j >= newCount || rowNames_.at(k) > newNames.at(j)))
                ++k;
            edits.append({false, row, static_cast<int>(k - i), 0});
            i = k;
        } else {
            qsizetype k = j;
            while (k < newCount && (i >= oldCount || newNames.at(k) > rowNames_.at(i)))
                ++k;
            edits.append({true, row, static_cast<int>(k - j), static_cast<int>(j)});
            row += static_cast<int>(k - j);
            j = k;
        }
    }

    const int countBefore = count();
    // edits counts runs of rows, not rows.
    if (resetOnLargeChange && edits.size() > largestEditScript) {
        beginResetModel();
        positions_ = positions;
        rowNames_ = newNames;
        rowIds_ = newIds;
        endResetModel();
    } else {
        // Rows that stay point at their recording's new position before any signal goes out.
        for (qsizetype k = 0; k < oldCount; ++k)
            positions_[k] = oldToNew.at(k) >= 0 ? positions.at(oldToNew.at(k)) : -1;
        // From here data reads library rows, also during the signals below.
        snapshotRows_.clear();
        for (const Edit& edit : std::as_const(edits)) {
            if (edit.insert) {
                beginInsertRows({}, edit.at, edit.at + edit.count - 1);
                // Placeholders go in first and are then filled, since QList's insert takes one
                // value for the whole count.
                positions_.insert(edit.at, edit.count, 0);
                rowNames_.insert(edit.at, edit.count, QString());
                rowIds_.insert(edit.at, edit.count, QUuid());
                for (int k = 0; k < edit.count; ++k) {
                    positions_[edit.at + k] = positions.at(edit.from + k);
                    rowNames_[edit.at + k] = newNames.at(edit.from + k);
                    rowIds_[edit.at + k] = newIds.at(edit.from + k);
                }
                endInsertRows();
            } else {
                beginRemoveRows({}, edit.at, edit.at + edit.count - 1);
                positions_.remove(edit.at, edit.count);
                rowNames_.remove(edit.at, edit.count);
                rowIds_.remove(edit.at, edit.count);
                endRemoveRows();
            }
        }
        // changedIds hold rows after all edits, which is what rowIds_ now holds.
        for (const int changed : std::as_const(changedIds)) {
            // A recording that got its lasting identity stays selected.
            const QUuid before = std::exchange(rowIds_[changed], newIds.at(changed));
            if (selected_.remove(before))
                selected_.insert(newIds.at(changed));
            if (anchor_ == before)
                anchor_ = newIds.at(changed);
        }
        if (endingSnapshot) {
            // Every text of a kept row now comes from the library.
            QList<int> kept;
            for (const int row : std::as_const(oldToNew))
                if (row >= 0)
                    kept.append(row);
            // oldToNew lists new rows in ascending order, as rowsChanged needs; the empty role
            // list asks for every role.
            rowsChanged(kept, {});
        } else {
            rowsChanged(changedIds, {RecordingIdRole});
        }
    }
    // One comparison with the count before covers a reset and any edits alike.
    if (count() != countBefore)
        emit countChanged();
    // Selected IDs whose rows went are dropped without row signals.
    dropLeftSelection();
}

void RecordingListModel::select(int row, SelectionMode mode)
{
    // Snapshot rows have null IDs and cannot be selected.
    if (row < 0 || row >= rowIds_.size() || rowIds_.at(row).isNull())
        return;
    const QUuid id = rowIds_.at(row);
    QSet<QUuid> selected;
    switch (mode) {
    case SelectionMode::Only:
        selected.insert(id);
        anchor_ = id;
        break;
    case SelectionMode::Toggle:
        selected = selected_;
        if (!selected.remove(id))
            selected.insert(id);
        anchor_ = id;
        break;
    // E.g. with the anchor at row 2, a range on row 5 selects rows 2 to 5 alone, dropping the
    // rest, and the anchor stays at row 2. Without an anchor row only the given row is selected
    // and becomes the anchor.
    case SelectionMode::Range: {
        const int anchorRow = anchor_.isNull() ? -1 : static_cast<int>(rowIds_.indexOf(anchor_));
        const int from = anchorRow < 0 ? row : std::min(anchorRow, row);
        const int to = anchorRow < 0 ? row : std::max(anchorRow, row);
        for (int k = from; k <= to; ++k)
            selected.insert(rowIds_.at(k));
        if (anchorRow < 0)
            anchor_ = id;
        break;
    }
    }
    setSelection(std::move(selected));
}

void RecordingListModel::clearSelection()
{
    anchor_ = QUuid();
    setSelection({});
}

QList<int> RecordingListModel::selectedRows() const
{
    // Rows come in ascending order, whatever order they were selected in.
    QList<int> rows;
    for (qsizetype row = 0; row < rowIds_.size(); ++row)
        if (selected_.contains(rowIds_.at(row)))
            rows.append(static_cast<int>(row));
    return rows;
}

QList<Recording> RecordingListModel::selectedRecordings() const
{
    QList<Recording> recordings;
    // Rows without a recording behind them are skipped.
    for (const int row : selectedRows())
        if (const auto recording = recordingAt(row))
            recordings.append(*recording);
    return recordings;
}

// Signals the rows whose state changed, in runs of neighbours.
void RecordingListModel::setSelection(QSet<QUuid> selected)
{
    if (selected == selected_)
        return;
    QList<int> changed;
    // Compared before selected_ changes, so each row whose state flips is signalled once.
    for (qsizetype row = 0; row < rowIds_.size(); ++row)
        if (selected_.contains(rowIds_.at(row)) != selected.contains(rowIds_.at(row)))
            changed.append(static_cast<int>(row));
    selected_ = std::move(selected);
    rowsChanged(changed, {SelectedRole});
    emit selectionChanged();
}

void RecordingListModel::dropLeftSelection()
{
    if (selected_.isEmpty())
        return;
    QSet<QUuid> kept;
    for (const QUuid& id : std::as_const(rowIds_))
        if (selected_.contains(id))
            kept.insert(id);
    // Nothing left the rows, so no signal.
    if (kept.size() == selected_.size())
        return;
    selected_ = std::move(kept); // the rows that left were signalled by their removal
    // The anchor stays while its row is still shown, even unselected, so a later range still
    // starts there.
    if (!anchor_.isNull() && !selected_.contains(anchor_) && !rowIds_.contains(anchor_))
        anchor_ = QUuid();
    emit selectionChanged();
}

void RecordingListModel::prepareSearchTexts()
{
    // The search's texts of new rows are made on a worker, so the first keystroke does not pay.
    Platform::Scheduler* main = &scheduler();
    QPointer<RecordingListModel> self(this);
    // The worker gets the names, the present texts and the time by value; the model's own texts
    // change only on the main thread.
    main->background([self, main, names = recorder_.recordingNames(), texts = search_.texts(), now = main->now()]() mutable {
        const qsizetype before = texts.size();
        RecordingSearch::prepare(texts, names, now);
        // No new names means nothing to adopt.
        if (texts.size() == before)
            return;
        // The model may be gone by then; self turns null and the texts are dropped.
        main->mainAsync([self, texts] {
            if (!self)
                return;
            self->search_.adopt(texts);
            // What the making of the texts freed goes back to the system.
            if (texts.size() >= largeArchive)
                Platform::Heap::trimSoon();
        });
    });
}
