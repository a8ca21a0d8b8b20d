/*
 * Backs the sync setup page. The archive folder path is read once at construction; copyPath puts
 * it on the clipboard and sets the copied flag that copyTitle reads, and hiding the page clears
 * that flag. open shows the page and calls refresh, which runs SyncthingStatus::query on a
 * background worker and hands the answer back to the main scheduler as the status sentence. Each
 * refresh numbers its query so that only the newest answer is shown.
 */
#include "Tavrin/Settings/SyncSetupView.h"

#include "Tavrin/Library/RecordingIntake.h"

#include "Platform/Time/Scheduler.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

SyncSetupView::SyncSetupView(QObject* parent)
    : QObject(parent), folderPath_(RecordingIntake::containerPath().value_or(QString()))
{
}

SyncSetupView::~SyncSetupView() = default;

void SyncSetupView::setShowing(bool showing)
{
    if (showing == isShowing_)
        return;
    isShowing_ = showing;
    emit isShowingChanged();
    // Clearing the flag here lets the button show its uncopied title again the next time the page
    // opens.
    if (!showing && copied_) {
        copied_ = false;
        emit copiedChanged();
    }
}

QString SyncSetupView::copyTitle() const { return copied_ ? tr("복사됨") : tr("경로 복사"); }

QString SyncSetupView::shareText()
{
    return tr("Syncthing에서 이 폴더 전체를 다른 컴퓨터와 공유하세요. 녹음 파일과 메모가 함께 옮겨집니다.\n"
                          "앱 잠금, 비밀번호, 알림, 재생 속도는 컴퓨터마다 따로 유지됩니다.");
}

QString SyncSetupView::statusText(const SyncthingStatus::Sharing& sharing)
{
    if (!sharing.answered)
        return tr("이 컴퓨터에서 Syncthing이 실행 중이 아닙니다.");
    if (!sharing.shared)
        return tr("Syncthing이 실행 중이지만 이 폴더는 아직 공유되지 않았습니다.");
    if (sharing.devices == 0)
        return tr("이 폴더는 Syncthing 폴더이지만 아직 다른 기기와 공유되지 않았습니다.");
    // %n picks the plural form for the device count and inserts the number.
    return tr("이 폴더는 Syncthing에서 기기 %n대와 공유되고 있습니다.", nullptr, sharing.devices);
}

void SyncSetupView::open()
{
    setShowing(true);
    refresh();
}

void SyncSetupView::copyPath()
{
    if (folderPath_.isEmpty())
        return;
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(folderPath_);
    if (!copied_) {
        copied_ = true;
        emit copiedChanged();
    }
}

void SyncSetupView::setStatusText(const QString& text)
{
    if (text == statusText_)
        return;
    statusText_ = text;
    emit statusChanged();
}

void SyncSetupView::refresh()
{
    // The placeholder appears only before the first answer; later refreshes keep the previous
    // sentence until a newer one arrives.
    if (statusText_.isEmpty())
        setStatusText(tr("Syncthing 상태를 확인하는 중…"));
    // If two quick refreshes issue queries 1 and 2 and query 1 finishes last, its number no longer
    // matches queries_, so the later answer stays.
    const int query = ++queries_;
    // The worker can block for up to a second per request, so the view may be destroyed meanwhile;
    // the QPointer then reads null and the answer is dropped.
    QPointer<SyncSetupView> self(this);
    Platform::Scheduler* main = &Platform::Scheduler::current();
    // The folder is captured by value, so the worker never reads the object's members.
    main->background([self, main, query, folder = folderPath_] {
        const auto sharing = SyncthingStatus::query(folder);
        main->mainAsync([self, query, sharing] {
            if (self && query == self->queries_)
                self->setStatusText(statusText(sharing));
        });
    });
}
