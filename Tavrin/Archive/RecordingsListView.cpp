/*
 * Runs the archive list screen on top of one RecorderModel it owns, which feeds the row model, the
 * now-playing view and any detail sheet. Until the library's first listing arrives it can show
 * rows from the previous run's snapshot, and a tap on one of those rows is held until the listing
 * arrives. The library, load-state and row-count signals all lead to updateStates, which emits
 * only when the empty, loading or no-results state really changes. Dismissed detail and guide
 * sheets are moved aside and deleted later, not at once. Deletion waits for a confirm alert, and
 * export copies files on a background thread before reporting a short-lived status line.
 */
#include "Tavrin/Archive/RecordingsListView.h"

#include "Tavrin/Archive/GuideView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Library/RecordingNaming.h"

#include "Tavrin/Archive/RecordingExport.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/DesktopServices.h"
#include "Platform/Time/Scheduler.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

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

// The recorder model is created first because rows_ and nowPlaying_ are both built from
// *recorderModel_.
RecordingsListView::RecordingsListView(Platform::WatchSession* session, QObject* parent, RecordingLoading loading,
                                       QString snapshotFile)
    : QObject(parent), recorderModel_(std::make_unique<RecorderModel>(session, nullptr, optionsFor(loading))),
      rows_(*recorderModel_), nowPlaying_(*recorderModel_), snapshotFile_(std::move(snapshotFile))
{
    connect(&nowPlaying_, &NowPlayingView::openRequested, this, &RecordingsListView::openRecording);
    // A snapshot is shown only when a file is set and the library has not loaded yet. If the
    // container path is unknown or the file can't be read, no snapshot is shown and the list just
    // waits for the listing.
    if (!snapshotFile_.isEmpty() && !recorderModel_->hasLoaded())
        if (const auto container = RecordingIntake::containerPath())
            if (const auto snapshot = FirstScreenSnapshot::read(snapshotFile_, *container))
                rows_.showSnapshot(*snapshot);
    // The starting values are stored so that updateStates emits only on a real change.
    wasEmpty_ = isEmpty();
    wasLoading_ = isLoading();
    connect(recorderModel_.get(), &RecorderModel::recordingsChanged, this, &RecordingsListView::updateStates);
    connect(recorderModel_.get(), &RecorderModel::hasLoadedChanged, this, &RecordingsListView::updateStates);
    // A row of the snapshot tapped meanwhile opens once the listing has put its recording behind it.
    connect(recorderModel_.get(), &RecorderModel::hasLoadedChanged, this, [this] {
        // The name is taken and cleared in one step, so it opens at most once. Its row is looked
        // up again by name because the listing may have moved it.
        if (const QString name = std::exchange(pendingSelection_, QString()); !name.isEmpty())
            selectRow(rows_.rowNamed(name));
    });
    connect(recorderModel_.get(), &RecorderModel::archiveWritableChanged, this, &RecordingsListView::archiveNoticeChanged);
    connect(&rows_, &RecordingListModel::countChanged, this, &RecordingsListView::updateStates);
}

QString RecordingsListView::archiveNotice() const
{
    return recorderModel_->archiveWritable() ? QString() : tr("보관함 폴더에 쓸 수 없습니다");
}

void RecordingsListView::updateStates()
{
    // A single isEmptyChanged signal covers both the empty and the loading flag.
    if (isEmpty() != wasEmpty_ || isLoading() != wasLoading_) {
        wasEmpty_ = isEmpty();
        wasLoading_ = isLoading();
        emit isEmptyChanged();
    }
    // An empty library shows its empty state, not "no results", so this needs search text, no
    // rows, and at least one recording in the library.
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
                // An archive with no rows removes the old file, so the next start shows no stale
                // rows.
                if (snapshot->rows.isEmpty())
                    QFile::remove(snapshotFile_);
                else
                    snapshot->write(snapshotFile_);
            }
    // The sheets refer to the library; they go first, closing ones too.
    detail_.reset();
    // A QPointer is null once its sheet has already been deleted, and deleting null does nothing.
    for (const QPointer<RecordingDetailView>& closing : std::as_const(closingDetails_))
        delete closing.data();
    guide_.reset();
    closingGuide_.reset();
}

// Until the first listing arrives the archive is neither empty nor shown: the card must not flash.
bool RecordingsListView::isEmpty() const
{
    return recorderModel_->hasLoaded() && recorderModel_->recordings().isEmpty();
}

// True only while there is neither a listing nor a snapshot to show, so snapshot rows hide the
// loading state.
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
    // There is no recording for a row out of range or for a snapshot row before the listing. In
    // the snapshot case the row's name is kept for later; for row -1 that name is empty, so
    // nothing is pending.
    const auto recording = rows_.recordingAt(row);
    if (!recording) {
        if (rows_.showsSnapshot())
            pendingSelection_ = rows_.nameAt(row);
        return;
    }
    pendingSelection_.clear();
    rows_.select(row, RecordingListModel::SelectionMode::Only);
    showDetail(*recording);
}

// Finds the recording by its file. It does nothing if the file is unknown or its detail is already
// open.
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
    showDetail(*found);
}

void RecordingsListView::showDetail(const Recording& recording)
{
    selectedRecording_ = recording;
    // Beside the list another row can open while one is shown: the shown one closes as a sheet does.
    if (auto closing = std::move(detail_)) {
        closing->dismiss();
        closingDetails_.removeIf([](const QPointer<RecordingDetailView>& gone) { return gone.isNull(); });
        closingDetails_.append(closing.get());
        closing.release()->deleteLater();
    }
    detail_ = std::make_unique<RecordingDetailView>(*recorderModel_, recording);
    // Because the connection is queued, dismissDetail runs on a later turn of the event loop, not
    // inside the detail's own signal.
    connect(detail_.get(), &RecordingDetailView::closeRequested, this, &RecordingsListView::dismissDetail,
            Qt::QueuedConnection);
    emit detailChanged();
}

void RecordingsListView::dismissDetail()
{
    if (!detail_)
        return;
    selectedRecording_.reset();
    // detail_ is emptied before detailChanged, so listeners already see no detail, while `closing`
    // keeps the object alive until it is dismissed.
    auto closing = std::move(detail_);
    emit detailChanged();
    closing->dismiss();
    closingDetails_.removeIf([](const QPointer<RecordingDetailView>& gone) { return gone.isNull(); });
    closingDetails_.append(closing.get());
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
    // A guide still closing from an earlier dismissal is handed to deleteLater before the newly
    // dismissed one takes its place.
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

QString RecordingsListView::deleteAlertTitle() const
{
    //: Asks about one recording or, with a selection, about several.
    return tr("삭제하시겠습니까?", nullptr, recordingsToDelete_.isEmpty() ? 1 : static_cast<int>(recordingsToDelete_.size()));
}

QString RecordingsListView::deleteAlertMessage() const
{
    if (!recordingsToDelete_.isEmpty())
        return tr("녹음 %n개\n이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.", nullptr,
                  static_cast<int>(recordingsToDelete_.size()));
    if (!recordingToDelete_)
        return {};
    //: %1 names the recording, e.g. "7번 녹음파일".
    return tr("%1\n이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.")
        .arg(RecordingNaming::deletionSubject(recordingToDelete_->fileName()));
}

void RecordingsListView::setDeleteAlert(bool shown)
{
    showDeleteAlert_ = shown;
    emit deleteAlertChanged();
}

// Clears the list of several, so confirmDelete takes the single-recording path.
void RecordingsListView::requestDelete(int row)
{
    const auto recording = rows_.recordingAt(row);
    if (!recording)
        return;
    recordingsToDelete_.clear();
    recordingToDelete_ = recording;
    setDeleteAlert(true);
}

void RecordingsListView::confirmDelete()
{
    // The list is taken and emptied in one step. Without a list, the single recording pending is
    // deleted.
    QList<Recording> doomed = std::exchange(recordingsToDelete_, {});
    if (doomed.isEmpty() && recordingToDelete_)
        doomed.append(*recordingToDelete_);
    for (const Recording& recording : std::as_const(doomed)) {
        // Looked up afresh each time: every deletion moves the ones after it.
        const auto& recordings = recorderModel_->recordings();
        // Deletion is by index, so each id is looked up again. For example, when positions 2 and 5
        // are doomed, the second one sits at 4 once 2 is gone.
        for (int i = 0; i < recordings.size(); ++i) {
            if (recordings.at(i).id == recording.id) {
                recorderModel_->deleteRecording(i);
                break;
            }
        }
    }
    // The open recording went with them: its detail goes too.
    if (selectedRecording_) {
        const auto& recordings = recorderModel_->recordings();
        const QUuid open = selectedRecording_->id;
        if (std::none_of(recordings.cbegin(), recordings.cend(), [&open](const Recording& r) { return r.id == open; }))
            dismissDetail();
    }
    setDeleteAlert(false);
}

void RecordingsListView::cancelDelete()
{
    recordingsToDelete_.clear();
    setDeleteAlert(false);
}

void RecordingsListView::clickRow(int row, int modifiers)
{
    // With both keys held, Ctrl wins. A plain click also opens the row's detail.
    if (modifiers & Qt::ControlModifier)
        rows_.select(row, RecordingListModel::SelectionMode::Toggle);
    else if (modifiers & Qt::ShiftModifier)
        rows_.select(row, RecordingListModel::SelectionMode::Range);
    else
        selectRow(row);
}

void RecordingsListView::selectOnly(int row) { rows_.select(row, RecordingListModel::SelectionMode::Only); }

void RecordingsListView::clearSelection() { rows_.clearSelection(); }

void RecordingsListView::playRow(int row)
{
    // selectRow may open nothing, as for a snapshot row, so the open detail must be this row's. A
    // row without a recording is compared through a default Recording's id. Play is not restarted
    // if it is already playing.
    selectRow(row);
    if (detail_ && detail_->recording().id == rows_.recordingAt(row).value_or(Recording{}).id && !detail_->isPlaying())
        detail_->play();
}

void RecordingsListView::exportRow(int row)
{
    selectRow(row);
    if (detail_ && detail_->recording().id == rows_.recordingAt(row).value_or(Recording{}).id)
        detail_->exportRecording();
}

void RecordingsListView::showRowInFileManager(int row)
{
    const auto recording = rows_.recordingAt(row);
    if (!recording)
        return;
    // The callback may run after this view is gone, so the error is always logged but only shown
    // when the view still exists.
    QPointer<RecordingsListView> self(this);
    Platform::DesktopServices::showItemInFileManager(recording->url.toLocalFile(), this, [self](std::optional<QString> error) {
        if (!error)
            return;
        Platform::consoleLine("Could not show the file in a file manager: " + *error);
        if (self)
            self->setActionStatus(tr("파일 관리자를 열 수 없습니다."));
    });
}

void RecordingsListView::requestDeleteSelection()
{
    // A single selected row takes the single-recording path, so the alert names that recording.
    const QList<int> selected = rows_.selectedRows();
    if (selected.size() == 1)
        return requestDelete(selected.first());
    if (selected.isEmpty())
        return;
    recordingToDelete_.reset();
    recordingsToDelete_ = rows_.selectedRecordings();
    setDeleteAlert(true);
}

void RecordingsListView::exportSelection(const QUrl& folder)
{
    QStringList sources;
    for (const Recording& recording : rows_.selectedRecordings())
        sources.append(recording.url.toLocalFile());
    const QString destination = folder.toLocalFile();
    if (sources.isEmpty() || destination.isEmpty())
        return;
    auto& scheduler = Platform::Scheduler::current();
    QPointer<RecordingsListView> self(this);
    scheduler.background([self, sources, destination, &scheduler] {
        int copied = 0;
        QString failure;
        for (const QString& source : sources) {
            const QFileInfo info(source);
            const QString name = RecordingExport::exportName(info.fileName());
            // Clashes get numbers starting at 2: if "Tavrin_x.wav" exists, the target becomes
            // "Tavrin_x (2).wav", then "(3)", using the source file's suffix.
            QString target = destination + QLatin1Char('/') + name;
            // Never over a file that is there: "Tavrin_x (2).wav" and on.
            for (int n = 2; QFileInfo::exists(target); ++n)
                target = destination + QLatin1Char('/') + QFileInfo(name).completeBaseName() +
                         QStringLiteral(" (%1).").arg(n) + info.suffix();
            QFile file(source);
            // Counts the copies that succeed and keeps only the first error for the message.
            if (file.copy(target))
                ++copied;
            else if (failure.isEmpty())
                failure = file.errorString();
        }
        if (!failure.isEmpty())
            Platform::consoleLine("Failed to copy file: " + failure);
        // Back on the main thread the view may be gone, so self is checked. For example, with 5
        // sources and 3 copied, the message reports 5 recordings and 2 not exported.
        scheduler.mainAsync([self, copied, total = sources.size(), failure] {
            if (!self)
                return;
            if (copied == total)
                self->setActionStatus(tr("녹음 %n개를 내보냈습니다.", nullptr, copied));
            else
                //: %n recordings were to be exported, %1 of them failed; %2 is the first error.
                self->setActionStatus(tr("녹음 %n개 중 %1개를 내보내지 못했습니다: %2", nullptr, static_cast<int>(total))
                                          .arg(QString::number(total - copied), failure));
        });
    });
}

void RecordingsListView::setActionStatus(const QString& status)
{
    actionStatus_ = status;
    emit actionStatusChanged();
    // Said for a while, then the line goes.
    const quint64 shown = ++actionStatusShown_;
    QPointer<RecordingsListView> self(this);
    Platform::Scheduler::current().mainAsyncAfter(actionStatusSeconds, [self, shown] {
        if (!self || self->actionStatusShown_ != shown)
            return;
        self->actionStatus_.clear();
        emit self->actionStatusChanged();
    });
}
