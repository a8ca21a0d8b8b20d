/*
 * Backs the recording detail sheet: playback controls bound to one recording's URL in the shared
 * RecorderModel, a memo editor capped at memoLimit grapheme clusters, export to a temporary copy
 * offered through a share sheet, and deletion behind an alert. Getters read the model live, and
 * the model's playback signals all feed playbackChanged. dismiss() runs once when the sheet goes,
 * and the destructor calls it too. It cancels the waveform, releases a paused player's output and
 * removes any exported copy.
 */
#include "Tavrin/Archive/RecordingDetailView.h"

#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Archive/RecordingExport.h"
#include "Tavrin/Library/RecordingNaming.h"
#include "Tavrin/Archive/ShareSheet.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/Desktop/Console.h"
#include "Platform/Time/Scheduler.h"

#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>

RecordingDetailView::RecordingDetailView(RecorderModel& recorderModel, Recording recording, QObject* parent)
    : QObject(parent), recorderModel_(recorderModel), recording_(std::move(recording)),
      waveform_(std::make_unique<WaveformView>(recording_.path())),
      playbackSpeed_(std::make_unique<PlaybackSpeed>(recorderModel_))
{
    for (auto signal : {&RecorderModel::currentTimeChanged, &RecorderModel::durationChanged, &RecorderModel::isPlayingChanged,
                        &RecorderModel::playerChanged, &RecorderModel::recordingDurationsChanged})
        connect(&recorderModel_, signal, this, &RecordingDetailView::playbackChanged);
    // Position changes for other recordings are ignored; the URL is compared as a RecordingFile.
    connect(&recorderModel_, &RecorderModel::positionChanged, this, [this](const QUrl& url) {
        if (RecordingFile(url) == recording_.url)
            emit playbackChanged();
    });
    Platform::AudioPlayer::prepareOutput();
}

RecordingDetailView::~RecordingDetailView()
{
    // Also when replaced without a dismissal; nothing observes it any more.
    blockSignals(true);
    // This does nothing if the sheet was already dismissed.
    dismiss();
}

QString RecordingDetailView::title() const
{
    return RecordingNaming::title(recording_.fileName());
}

QString RecordingDetailView::dateText() const { return RecordingNaming::dateAndTime(recording_.fileName()).first; }
QString RecordingDetailView::timeText() const { return RecordingNaming::dateAndTime(recording_.fileName()).second; }
bool RecordingDetailView::holdsPlayer() const { return recorderModel_.holdsPlayer(recording_.url); }

double RecordingDetailView::currentTime() const { return recorderModel_.positionOf(recording_.url); }

// While the player holds this recording its live duration is used; otherwise the length the model
// knows for the URL.
double RecordingDetailView::duration() const
{
    if (holdsPlayer())
        return recorderModel_.duration();
    return recorderModel_.durationOf(recording_.url);
}

QString RecordingDetailView::currentTimeText() const { return RecordingNaming::formatDuration(currentTime()); }
QString RecordingDetailView::durationText() const { return RecordingNaming::formatDuration(duration()); }
bool RecordingDetailView::isPlaying() const { return holdsPlayer() && recorderModel_.isPlaying(); }

QString RecordingDetailView::playSymbol() const
{
    return isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

// Counts grapheme clusters, so a letter with a combining mark or an emoji sequence counts as one
// character. toNextBoundary returns -1 at the end, which ends the loop.
int RecordingDetailView::characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Returns the text up to the count-th grapheme boundary, or the whole text when it has fewer; a
// count of 0 gives an empty string.
QString RecordingDetailView::firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QString RecordingDetailView::memoCounterText() const
{
    return QString::number(characterCount(memoText_)) + QStringLiteral(" / ") + QString::number(memoLimit);
}

void RecordingDetailView::setMemoText(const QString& text)
{
    if (text == memoText_)
        return;
    memoText_ = text;
    emit memoTextChanged();
    // Every edit is saved at once, even text over the limit, which saveMemo then trims.
    saveMemo(text);
}

void RecordingDetailView::saveMemo(const QString& text)
{
    recorderModel_.setMemo(recording_.id, text);
    // Over the limit, the trimmed text goes back through setMemoText, which saves it again over
    // the longer memo. That second pass is at the limit, so the trimming normally stops there.
    if (characterCount(text) > memoLimit) {
        setMemoText(firstCharacters(text, memoLimit));
        showMemoNotice();
    }
}

// Nothing is cut silently: the editor says so for a few seconds.
void RecordingDetailView::showMemoNotice()
{
    // Each call takes a new sequence number, and only the timer of the latest notice clears it, so
    // a new cut restarts the full memoNoticeSeconds.
    const quint64 shown = ++memoNoticeShown_;
    // The signal fires only when the notice appears, not on each repeat.
    if (memoNotice_.isEmpty()) {
        memoNotice_ = tr("500자까지 입력할 수 있습니다");
        emit memoNoticeChanged();
    }
    QPointer<RecordingDetailView> self(this);
    Platform::Scheduler::current().mainAsyncAfter(memoNoticeSeconds, [self, shown] {
        if (!self || self->memoNoticeShown_ != shown || self->memoNotice_.isEmpty())
            return;
        self->memoNotice_.clear();
        emit self->memoNoticeChanged();
    });
}

void RecordingDetailView::appear()
{
    // The player's length stays while it holds a recording: the now-playing bar shows it.
    const auto known = recorderModel_.recordingDurations().constFind(recording_.url);
    if (known != recorderModel_.recordingDurations().cend() && !recorderModel_.audioPlayer())
        recorderModel_.setDuration(*known);
    // Loading the stored memo goes through setMemoText, so a non-empty memo is written back
    // unchanged, or trimmed if it is over the limit.
    setMemoText(recorderModel_.memos().value(recording_.id));
}

void RecordingDetailView::play()
{
    // At zero output volume playback is not started; the no-sound alert is raised instead.
    if (Platform::AudioSession::shared().outputVolume() == 0.0f) {
        isNoSoundAlert_ = true;
        emit alertsChanged();
        return;
    }
    recorderModel_.togglePlayback(recording_.url);
}

void RecordingDetailView::dismissNoSound()
{
    isNoSoundAlert_ = false;
    emit alertsChanged();
}

void RecordingDetailView::skipBackward() { recorderModel_.skip(recording_.url, -skipSeconds); }

void RecordingDetailView::skipForward() { recorderModel_.skip(recording_.url, skipSeconds); }

void RecordingDetailView::seekTo(double seconds) { recorderModel_.seek(recording_.url, seconds); }

void RecordingDetailView::scrub(double x, double barWidth)
{
    // A zero, negative or NaN width, or a non-finite x, is ignored. Otherwise the fraction is
    // clamped, e.g. x 150 on a bar 300 wide for a 60 s recording seeks to 30 s, and any x past the
    // bar seeks to the end.
    if (!(barWidth > 0) || !std::isfinite(x))
        return;
    const double total = std::max(duration(), 0.0);
    recorderModel_.seek(recording_.url, std::clamp(x / barWidth, 0.0, 1.0) * total);
}

QString RecordingDetailView::copyingProgressText() const
{
    // Below 1 the progress shows as a truncated percentage, e.g. 0.427 gives "42%"; at 1 or more a
    // wait message takes its place.
    if (copyingProgress_ < 1)
        return QString::number(static_cast<int>(copyingProgress_ * 100)) + "%";
    return tr("잠시만 기다려주세요...");
}

void RecordingDetailView::exportRecording()
{
    // Only one export runs at a time; a request made while copying is ignored.
    if (isCopying_)
        return;
    isCopying_ = true;
    emit exportChanged();
    RecordingExport::start(
        recording_.path(), this,
        [this](double progress) {
            copyingProgress_ = progress;
            emit exportChanged();
        },
        [this](const std::optional<QString>& copy) { finishExport(copy); });
}

void RecordingDetailView::finishExport(const std::optional<QString>& copy)
{
    if (dismissed_) {
        // The sheet closed during the export: nobody will share the copy.
        if (copy)
            RecordingExport::removeCopy(*copy);
        return;
    }
    // A failed export leaves copy empty: copying ends and no share sheet opens.
    tempFileURL_ = copy;
    isCopying_ = false;
    isShareSheetPresented_ = copy.has_value();
    if (copy)
        shareSheet_ = std::make_unique<ShareSheet>(
            QVariantList{QUrl::fromLocalFile(*copy), tr("이 파일은 Tavrin에 의한 녹음파일입니다.")}, nullptr);
    emit exportChanged();
}

void RecordingDetailView::dismissShareSheet()
{
    // The copy is forgotten only when its removal succeeds; on failure tempFileURL_ keeps it and
    // the error is logged.
    if (tempFileURL_) {
        if (const auto error = RecordingExport::removeCopy(*tempFileURL_))
            Platform::consoleLine("Failed to delete temporary file: " + *error);
        else
            tempFileURL_.reset();
    }
    isShareSheetPresented_ = false;
    isCopying_ = false;
    copyingProgress_ = 0;
    if (shareSheet_)
        shareSheet_.release()->deleteLater();
    emit exportChanged();
}

QString RecordingDetailView::deleteAlertMessage() const
{
    //: %1 names the recording, e.g. "7번 녹음파일".
    return tr("%1\n이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.")
        .arg(RecordingNaming::deletionSubject(recording_.fileName()));
}

void RecordingDetailView::requestDelete()
{
    showDeleteAlert_ = true;
    emit alertsChanged();
}

void RecordingDetailView::cancelDelete()
{
    showDeleteAlert_ = false;
    emit alertsChanged();
}

void RecordingDetailView::confirmDelete()
{
    // The alert closes before the recording is deleted, and then the sheet asks to be closed.
    showDeleteAlert_ = false;
    emit alertsChanged();
    recorderModel_.deleteRecordingAtURL(recording_.url);
    emit closeRequested();
}

void RecordingDetailView::dismiss()
{
    // Once: a dismissed sheet deleted later may outlive the library it showed.
    if (std::exchange(dismissed_, true))
        return;
    waveform_->cancel();
    // Playback goes on without the sheet; a paused player keeps its place, but not its output.
    if (holdsPlayer() && !recorderModel_.audioPlayer()->isPlaying())
        recorderModel_.audioPlayer()->releaseOutput();
    // This also retries removing a copy whose earlier removal failed, since tempFileURL_ is then
    // still set.
    if (isShareSheetPresented_ || tempFileURL_)
        dismissShareSheet();
}
