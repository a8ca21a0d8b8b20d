#pragma once

#include "Tavrin/Library/Recording.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <memory>
#include <optional>

class RecorderModel;
#include "Tavrin/Archive/ShareSheet.h"
#include "Tavrin/Archive/PlaybackSpeed.h"
#include "Tavrin/Archive/WaveformView.h"

// The sheet of one recording: playback with skips and scrubbing, date and time, the memo, export of
// a copy through the share sheet, and deletion.
class RecordingDetailView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RecordingDetailViewModel)
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString dateText READ dateText CONSTANT)
    Q_PROPERTY(QString timeText READ timeText CONSTANT)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY playbackChanged)
    Q_PROPERTY(double duration READ duration NOTIFY playbackChanged)
    Q_PROPERTY(QString currentTimeText READ currentTimeText NOTIFY playbackChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY playbackChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY playbackChanged)
    Q_PROPERTY(QString memoText READ memoText WRITE setMemoText NOTIFY memoTextChanged)
    Q_PROPERTY(QString memoCounterText READ memoCounterText NOTIFY memoTextChanged)
    Q_PROPERTY(QString memoPlaceholder READ memoPlaceholder CONSTANT)
    // Said for a while under the editor when a change went past the limit and was cut; empty otherwise.
    Q_PROPERTY(QString memoNotice READ memoNotice NOTIFY memoNoticeChanged)
    Q_PROPERTY(bool isCopying READ isCopying NOTIFY exportChanged)
    Q_PROPERTY(double copyingProgress READ copyingProgress NOTIFY exportChanged)
    Q_PROPERTY(QString copyingTitle READ copyingTitle CONSTANT)
    Q_PROPERTY(QString copyingProgressText READ copyingProgressText NOTIFY exportChanged)
    Q_PROPERTY(bool isShareSheetPresented READ isShareSheetPresented NOTIFY exportChanged)
    Q_PROPERTY(ShareSheet* shareSheet READ shareSheet NOTIFY exportChanged)
    Q_PROPERTY(bool showDeleteAlert READ showDeleteAlert NOTIFY alertsChanged)
    Q_PROPERTY(QString deleteAlertTitle READ deleteAlertTitle CONSTANT)
    Q_PROPERTY(QString deleteAlertMessage READ deleteAlertMessage CONSTANT)
    Q_PROPERTY(bool isNoSoundAlert READ isNoSoundAlert NOTIFY alertsChanged)
    Q_PROPERTY(QString noSoundText READ noSoundText CONSTANT)
    Q_PROPERTY(WaveformView* waveform READ waveform CONSTANT)
    Q_PROPERTY(PlaybackSpeed* playbackSpeed READ playbackSpeed CONSTANT)

public:
    static constexpr int memoLimit = 500;
    static constexpr double skipSeconds = 10;
    // How long the notice of a cut memo stays.
    static constexpr double memoNoticeSeconds = 4;

    RecordingDetailView(RecorderModel& recorderModel, Recording recording, QObject* parent = nullptr);
    ~RecordingDetailView() override;

    const Recording& recording() const { return recording_; }
    QString title() const;
    QString dateText() const;
    QString timeText() const;
    double currentTime() const;
    double duration() const;
    QString currentTimeText() const;
    QString durationText() const;
    bool isPlaying() const;
    QString playSymbol() const;
    QString memoText() const { return memoText_; }
    void setMemoText(const QString& text);
    QString memoCounterText() const;
    QString memoPlaceholder() const { return tr("메모를 입력해주세요."); }
    QString memoNotice() const { return memoNotice_; }
    bool isCopying() const { return isCopying_; }
    double copyingProgress() const { return copyingProgress_; }
    QString copyingTitle() const { return tr("녹음파일 유효성 검사와 추출 중..."); }
    QString copyingProgressText() const;
    bool isShareSheetPresented() const { return isShareSheetPresented_; }
    ShareSheet* shareSheet() const { return shareSheet_.get(); }
    std::optional<QString> tempFileURL() const { return tempFileURL_; }
    bool showDeleteAlert() const { return showDeleteAlert_; }
    QString deleteAlertTitle() const { return tr("삭제하시겠습니까?"); }
    QString deleteAlertMessage() const;
    bool isNoSoundAlert() const { return isNoSoundAlert_; }
    QString noSoundText() const { return tr("미디어 음량을 확인하고 다시 재생해 주세요.\n팝업을 누르면 창이 닫힙니다."); }
    WaveformView* waveform() const { return waveform_.get(); }
    PlaybackSpeed* playbackSpeed() const { return playbackSpeed_.get(); }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void play();
    Q_INVOKABLE void skipBackward();
    Q_INVOKABLE void skipForward();
    // Moves to `seconds` of the recording (the accessible slider, Home); where play starts when
    // it is not playing.
    Q_INVOKABLE void seekTo(double seconds);
    // A press or drag at `x` inside a progress bar `barWidth` wide: that fraction of the duration,
    // within the recording.
    Q_INVOKABLE void scrub(double x, double barWidth);
    Q_INVOKABLE void exportRecording();
    Q_INVOKABLE void dismissShareSheet();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void dismissNoSound();
    // The sheet is going away: its export copies go; its playback goes on.
    void dismiss();
    // Whether the model's player holds this recording; the sheet shows no other one's playback.
    bool holdsPlayer() const;

    // Grapheme clusters, as a person counts characters.
    static int characterCount(const QString& text);
    static QString firstCharacters(const QString& text, int count);

signals:
    void playbackChanged();
    void memoTextChanged();
    void memoNoticeChanged();
    void exportChanged();
    void alertsChanged();
    void closeRequested();

private:
    void saveMemo(const QString& text);
    void showMemoNotice();
    void finishExport(const std::optional<QString>& copy);

    RecorderModel& recorderModel_;
    Recording recording_;
    QString memoText_;
    QString memoNotice_;
    quint64 memoNoticeShown_ = 0; // which showing of the notice a scheduled hiding belongs to
    bool isCopying_ = false;
    double copyingProgress_ = 0;
    bool isShareSheetPresented_ = false;
    std::optional<QString> tempFileURL_;
    std::unique_ptr<ShareSheet> shareSheet_;
    bool showDeleteAlert_ = false;
    bool isNoSoundAlert_ = false;
    bool dismissed_ = false;
    std::unique_ptr<WaveformView> waveform_;
    std::unique_ptr<PlaybackSpeed> playbackSpeed_;
};
