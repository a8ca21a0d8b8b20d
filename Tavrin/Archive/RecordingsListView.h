#pragma once

#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Library/Recording.h"
#include "Tavrin/Archive/RecordingListModel.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class RecorderModel;
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/GuideView.h"
#include "Tavrin/Archive/NowPlayingView.h"

namespace Platform {
class WatchSession;
}

// The archive tab: owns the recording library, shows the empty card or the searchable list, confirms
// deletions and opens a recording's detail sheet or the guide.
class RecordingsListView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RecordingsListViewModel)
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(QString navigationTitle READ navigationTitle CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    // One line over the list when nothing can be added to the archive folder; empty otherwise.
    Q_PROPERTY(QString archiveNotice READ archiveNotice NOTIFY archiveNoticeChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(RecordingListModel* rows READ rows CONSTANT)
    // A search text is set and no recording matches it (the archive itself is not empty).
    Q_PROPERTY(bool showsNoResults READ showsNoResults NOTIFY showsNoResultsChanged)
    // The first listing of the archive has not arrived yet.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isEmptyChanged)
    Q_PROPERTY(RecordingDetailView* detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(bool callGuide READ callGuide NOTIFY callGuideChanged)
    Q_PROPERTY(GuideView* guide READ guide NOTIFY callGuideChanged)
    Q_PROPERTY(bool showDeleteAlert READ showDeleteAlert NOTIFY deleteAlertChanged)
    Q_PROPERTY(QString deleteAlertTitle READ deleteAlertTitle NOTIFY deleteAlertChanged)
    Q_PROPERTY(QString deleteAlertMessage READ deleteAlertMessage NOTIFY deleteAlertChanged)
    Q_PROPERTY(NowPlayingView* nowPlaying READ nowPlaying CONSTANT)
    // What the last export of several recordings or showing one in the file manager came to; empty
    // until then.
    Q_PROPERTY(QString actionStatus READ actionStatus NOTIFY actionStatusChanged)
    // The text of the empty archive, which tells how recordings get in.
    Q_PROPERTY(QString dropHint READ dropHint CONSTANT)

public:
    // `snapshotFile`: where the first screen is kept across runs (drawn at once while the archive is
    // listed, written when the screen goes); none when empty.
    explicit RecordingsListView(Platform::WatchSession* session, QObject* parent = nullptr,
                                RecordingLoading loading = RecordingLoading::Synchronous, QString snapshotFile = {});
    ~RecordingsListView() override;

    RecorderModel& recorderModel() { return *recorderModel_; }
    QString navigationTitle() const { return tr("🗃️ Tavrin 보관함"); }
    bool isEmpty() const;
    QString archiveNotice() const;
    bool isLoading() const;
    bool showsNoResults() const { return showsNoResults_; }
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    RecordingListModel* rows() { return &rows_; }
    RecordingDetailView* detail() const { return detail_.get(); }
    bool callGuide() const { return guide_ != nullptr; }
    GuideView* guide() const { return guide_.get(); }
    bool showDeleteAlert() const { return showDeleteAlert_; }
    QString deleteAlertTitle() const;
    QString deleteAlertMessage() const;
    std::optional<Recording> selectedRecording() const { return selectedRecording_; }
    NowPlayingView* nowPlaying() { return &nowPlaying_; }
    QString actionStatus() const { return actionStatus_; }
    QString dropHint() const { return tr("오디오 파일을 이 창에 끌어다 놓아도 추가할 수 있습니다."); }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void dismissDetail();
    // Opens the detail of the recording at `url` (the one that plays); nothing when it is not listed.
    void openRecording(const QUrl& url);
    Q_INVOKABLE void toggleGuide();
    Q_INVOKABLE void dismissGuide();
    // The guide's sheet has finished closing: the dismissed guide goes only now.
    Q_INVOKABLE void guideSheetClosed();
    Q_INVOKABLE void requestDelete(int row);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    // A click on a row with the keyboard's modifiers: Ctrl adds or takes the row away, Shift
    // selects a range; neither opens it. A plain click opens the row (selectRow).
    Q_INVOKABLE void clickRow(int row, int modifiers);
    // Selects the row alone without opening it (a right click outside the selection).
    Q_INVOKABLE void selectOnly(int row);
    Q_INVOKABLE void clearSelection();
    // The row's context menu.
    Q_INVOKABLE void playRow(int row);
    Q_INVOKABLE void exportRow(int row);
    Q_INVOKABLE void showRowInFileManager(int row);
    // Asks once for every selected recording (naming how many); one selected asks as requestDelete.
    Q_INVOKABLE void requestDeleteSelection();
    // Copies every selected recording into `folder` as the export names it, off the main thread;
    // a name taken there gets a number. actionStatus tells the outcome.
    Q_INVOKABLE void exportSelection(const QUrl& folder);

signals:
    void isEmptyChanged();
    void archiveNoticeChanged();
    void showsNoResultsChanged();
    void searchTextChanged();
    void detailChanged();
    void callGuideChanged();
    void deleteAlertChanged();
    void actionStatusChanged();

private:
    void setDeleteAlert(bool shown);
    void updateStates();
    void showDetail(const Recording& recording);

    std::unique_ptr<RecorderModel> recorderModel_;
    RecordingListModel rows_;
    NowPlayingView nowPlaying_;
    QString searchText_;
    std::optional<Recording> selectedRecording_;
    std::unique_ptr<RecordingDetailView> detail_;
    QList<QPointer<RecordingDetailView>> closingDetails_; // closed, going once the views let go
    std::unique_ptr<GuideView> guide_;
    std::unique_ptr<GuideView> closingGuide_;
    bool showDeleteAlert_ = false;
    std::optional<Recording> recordingToDelete_;
    QList<Recording> recordingsToDelete_; // a selection of several
    QString actionStatus_;
    quint64 actionStatusShown_ = 0;
    static constexpr double actionStatusSeconds = 6;
    void setActionStatus(const QString& status);
    bool wasEmpty_ = true;
    bool wasLoading_ = true;
    bool showsNoResults_ = false;
    QString snapshotFile_;
    QString pendingSelection_; // a row of the snapshot tapped before the listing came
};
