#include "Tavrin/Archive/RecordingsListView.h"

#include "Tavrin/Archive/GuideView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Library/RecordingNaming.h"

#include <QFile>

#include <algorithm>

namespace {

RecorderModelOptions optionsFor(RecordingLoading loading)
{
    RecorderModelOptions options;
    options.loading = loading;
    // The running app follows its folder; tests that load synchronously drive reloads themselves.
    options.followFolder = loading == RecordingLoading::Background;
    return options;
}

} // namespace

RecordingsListView::RecordingsListView(Platform::WatchSession* session, QObject* parent, RecordingLoading loading,
                                       QString snapshotFile)
    : QObject(parent), recorderModel_(std::make_unique<RecorderModel>(session, nullptr, optionsFor(loading))),
      rows_(*recorderModel_), nowPlaying_(*recorderModel_), snapshotFile_(std::move(snapshotFile))
{
    connect(&nowPlaying_, &NowPlayingView::openRequested, this, &RecordingsListView::openRecording);
    if (!snapshotFile_.isEmpty() && !recorderModel_->hasLoaded())
        if (const auto container = RecordingIntake::containerPath())
            if (const auto snapshot = FirstScreenSnapshot::read(snapshotFile_, *container))
                rows_.showSnapshot(*snapshot);
    wasEmpty_ = isEmpty();
    wasLoading_ = isLoading();
    connect(recorderModel_.get(), &RecorderModel::recordingsChanged, this, &RecordingsListView::updateStates);
    connect(recorderModel_.get(), &RecorderModel::hasLoadedChanged, this, &RecordingsListView::updateStates);
    // A row of the snapshot tapped meanwhile opens once the listing has put its recording behind it.
    connect(recorderModel_.get(), &RecorderModel::hasLoadedChanged, this, [this] {
        if (const QString name = std::exchange(pendingSelection_, QString()); !name.isEmpty())
            selectRow(rows_.rowNamed(name));
    });
    connect(recorderModel_.get(), &RecorderModel::archiveWritableChanged, this, &RecordingsListView::archiveNoticeChanged);
    connect(&rows_, &RecordingListModel::countChanged, this, &RecordingsListView::updateStates);
}

QString RecordingsListView::archiveNotice() const
{
    return recorderModel_->archiveWritable() ? QString() : QStringLiteral("보관함 폴더에 쓸 수 없습니다");
}

void RecordingsListView::updateStates()
{
    if (isEmpty() != wasEmpty_ || isLoading() != wasLoading_) {
        wasEmpty_ = isEmpty();
        wasLoading_ = isLoading();
        emit isEmptyChanged();
    }
    const bool noResults = !searchText_.isEmpty() && rows_.count() == 0 && !recorderModel_->recordings().isEmpty();
    if (noResults != showsNoResults_) {
        showsNoResults_ = noResults;
        emit showsNoResultsChanged();
    }
}

RecordingsListView::~RecordingsListView()
{
    // What the first screen shows, for the next start; an empty archive needs none.
    if (!snapshotFile_.isEmpty())
        if (const auto container = RecordingIntake::containerPath())
            if (const auto snapshot = FirstScreenSnapshot::of(*recorderModel_, *container)) {
                if (snapshot->rows.isEmpty())
                    QFile::remove(snapshotFile_);
                else
                    snapshot->write(snapshotFile_);
            }
    // The sheets refer to the library; they go first.
    detail_.reset();
    guide_.reset();
    closingGuide_.reset();
}

// Until the first listing arrives the archive is neither empty nor shown: the card must not flash.
bool RecordingsListView::isEmpty() const
{
    return recorderModel_->hasLoaded() && recorderModel_->recordings().isEmpty();
}

bool RecordingsListView::isLoading() const { return !recorderModel_->hasLoaded() && !rows_.showsSnapshot(); }

void RecordingsListView::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    rows_.setSearchText(text);
    emit searchTextChanged();
    updateStates();
}

void RecordingsListView::appear() { recorderModel_->loadRecordings(); }

void RecordingsListView::selectRow(int row)
{
    const auto recording = rows_.recordingAt(row);
    if (!recording) {
        if (rows_.showsSnapshot())
            pendingSelection_ = rows_.nameAt(row);
        return;
    }
    pendingSelection_.clear();
    showDetail(*recording);
}

void RecordingsListView::openRecording(const QUrl& url)
{
    const RecordingFile file(url);
    const auto& recordings = recorderModel_->recordings();
    const auto found = std::find_if(recordings.cbegin(), recordings.cend(),
                                    [&](const Recording& recording) { return recording.url == file; });
    if (found == recordings.cend())
        return;
    if (detail_ && detail_->recording().id == found->id)
        return;
    dismissDetail();
    showDetail(*found);
}

void RecordingsListView::showDetail(const Recording& recording)
{
    selectedRecording_ = recording;
    detail_ = std::make_unique<RecordingDetailView>(*recorderModel_, recording);
    connect(detail_.get(), &RecordingDetailView::closeRequested, this, &RecordingsListView::dismissDetail,
            Qt::QueuedConnection);
    emit detailChanged();
}

void RecordingsListView::dismissDetail()
{
    if (!detail_)
        return;
    selectedRecording_.reset();
    auto closing = std::move(detail_);
    emit detailChanged();
    closing->dismiss();
    closing.release()->deleteLater();
}

void RecordingsListView::toggleGuide()
{
    if (guide_) {
        dismissGuide();
        return;
    }
    guide_ = std::make_unique<GuideView>();
    emit callGuideChanged();
}

void RecordingsListView::dismissGuide()
{
    if (!guide_)
        return;
    if (closingGuide_)
        closingGuide_.release()->deleteLater();
    closingGuide_ = std::move(guide_);
    emit callGuideChanged();
}

void RecordingsListView::guideSheetClosed()
{
    if (closingGuide_)
        closingGuide_.release()->deleteLater();
}

QString RecordingsListView::deleteAlertMessage() const
{
    if (!recordingToDelete_)
        return {};
    return RecordingNaming::deletionSubject(recordingToDelete_->fileName()) +
           QStringLiteral("\n이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.");
}

void RecordingsListView::setDeleteAlert(bool shown)
{
    showDeleteAlert_ = shown;
    emit deleteAlertChanged();
}

void RecordingsListView::requestDelete(int row)
{
    const auto recording = rows_.recordingAt(row);
    if (!recording)
        return;
    recordingToDelete_ = recording;
    setDeleteAlert(true);
}

void RecordingsListView::confirmDelete()
{
    if (recordingToDelete_) {
        const auto& recordings = recorderModel_->recordings();
        for (int i = 0; i < recordings.size(); ++i) {
            if (recordings.at(i).id == recordingToDelete_->id) {
                recorderModel_->deleteRecording(i);
                break;
            }
        }
    }
    setDeleteAlert(false);
}

void RecordingsListView::cancelDelete() { setDeleteAlert(false); }
