#include "Tavrin/Archive/RecordingListModel.h"

#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Library/RecordingNaming.h"

#include "Platform/Time/Scheduler.h"

#include <QFileInfo>

RecordingListModel::RecordingListModel(RecorderModel& recorder, QObject* parent)
    : QAbstractListModel(parent), recorder_(recorder)
{
    connect(&recorder_, &RecorderModel::recordingsChanged, this, &RecordingListModel::rebuild);
    connect(&recorder_, &RecorderModel::memosChanged, this, &RecordingListModel::rebuild);
    connect(&recorder_, &RecorderModel::recordingDurationsChanged, this, [this] {
        if (!positions_.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(positions_.size()) - 1),
                             {HasDurationRole, DateTextRole, DurationTextRole});
    });
    rebuild();
}

int RecordingListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(positions_.size());
}

std::optional<Recording> RecordingListModel::recordingAt(int row) const
{
    if (row < 0 || row >= positions_.size())
        return std::nullopt;
    const int position = positions_.at(row);
    if (position >= recorder_.recordings().size())
        return std::nullopt;
    return recorder_.recordings().at(position);
}

QVariant RecordingListModel::data(const QModelIndex& index, int role) const
{
    const auto recording = recordingAt(index.row());
    if (!recording)
        return {};
    const QString memo = recorder_.memos().value(recording->id);
    const auto duration = recorder_.recordingDurations().constFind(recording->url);
    const bool hasDuration = duration != recorder_.recordingDurations().cend();
    switch (role) {
    case RecordingIdRole:
        return uuidText(recording->id);
    case TitleRole:
    case Qt::DisplayRole:
        return memo.isEmpty() ? QStringLiteral("녹음 ") + QString::number(RecordingNaming::recordingNumber(recording->url))
                              : memo;
    case ShowsMemoRole:
        return !memo.isEmpty();
    case HasDurationRole:
        return hasDuration;
    case DateTextRole:
        return hasDuration ? RecordingNaming::dateLabel(QFileInfo(recording->fileName()).completeBaseName(),
                                                        Platform::Scheduler::current().now())
                           : QString();
    case DurationTextRole:
        return hasDuration ? RecordingNaming::formatDuration(*duration) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingListModel::roleNames() const
{
    return {{RecordingIdRole, "recordingId"}, {TitleRole, "title"},           {ShowsMemoRole, "showsMemo"},
            {HasDurationRole, "hasDuration"}, {DateTextRole, "dateText"},     {DurationTextRole, "durationText"}};
}

void RecordingListModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    refilter();
}

void RecordingListModel::rebuild()
{
    search_.rebuild(recorder_.recordings(), recorder_.memos());
    refilter();
}

void RecordingListModel::refilter()
{
    beginResetModel();
    positions_ = search_.filter(searchText_);
    endResetModel();
}
