// The archive's screens: the empty card, the list with memos, a search, the detail sheet playing,
// with a four-line memo, exporting and muted, the share sheet with and without an error, and the
// guide; the detail and the share sheet also at a desktop size. The guide shows its clip only under a real
// X server: tests/e2e/run-under-xvfb.sh tavrin-screenshots --only guide
#include "SampleArchive.h"
#include "ScreenshotRegistry.h"

#include "Tavrin/Archive/GuideView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"

#include "Tavrin/Archive/ShareSheet.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/Desktop/DesktopServices.h"
#include "Platform/testing/AudioFixtures.h"

#include <QDir>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

using Screenshots::Registration;
using Screenshots::ScenarioContext;

const QUrl listScreen{QStringLiteral("qrc:/qt/qml/Tavrin/Archive/RecordingsListView.qml")};

using Screenshots::Sample;

// Named against the virtual clock (2026-06-01 12:00): minutes, hours and days ago, then older.
const Sample samples[] = {
    {"260601_114200_14.wav", 12, ""},
    {"260601_093000_13.wav", 95, "주간 회의 — 다음 주 발표 순서 정하기"},
    {"260531_181500_12.wav", 34, ""},
    {"260528_074000_11.wav", 7, "아침 산책 중 떠오른 아이디어"},
    {"260520_210000_10.wav", 61, ""},
    {"260415_133000_9.wav", 152, "회의록: 예산 검토와 일정 조율"},
    {"260402_090000_8.wav", 18, ""},
    {"260311_170500_7.wav", 43, "장보기 목록"},
    {"260228_083000_6.wav", 27, ""},
};

RecordingsListView& archive(ScenarioContext& context, bool withRecordings)
{
    return Screenshots::sampleArchive(context, withRecordings ? std::span<const Sample>(samples) : std::span<const Sample>());
}

QVariantMap showing(RecordingsListView& view) { return {{"viewModel", QVariant::fromValue<QObject*>(&view)}}; }

// The detail sheet of the second recording, open over the list.
RecordingDetailView& detail(RecordingsListView& view)
{
    view.selectRow(1);
    return *view.detail();
}

// The detail sheet `seconds` into an export: the progress runs for a second, then the share sheet.
QVariantMap exportedFor(ScenarioContext& context, double seconds)
{
    auto& view = archive(context, true);
    detail(view).exportRecording();
    context.scheduler().waitForWork();
    context.scheduler().advance(seconds);
    return showing(view);
}

class FixedVolume final : public Platform::AudioSession {
public:
    explicit FixedVolume(float volume) : volume_(volume) {}
    float outputVolume() const override { return volume_; }

private:
    float volume_;
};

// The output volume reads `volume` while the scenario lasts.
void setOutputVolume(ScenarioContext& context, float volume)
{
    static FixedVolume muted(0.0f);
    static FixedVolume audible(0.8f);
    Platform::AudioSession::setShared(volume == 0.0f ? &muted : &audible);
    QObject::connect(&context.owner(), &QObject::destroyed, [] { Platform::AudioSession::setShared(nullptr); });
}

Registration empty{{"archive", "empty", listScreen, [](ScenarioContext& context) {
                        return showing(archive(context, false));
                    }}};

Registration list{{"archive", "list", listScreen, [](ScenarioContext& context) {
                       return showing(archive(context, true));
                   }}};

Registration search{{"archive", "search", listScreen, [](ScenarioContext& context) {
                         auto& view = archive(context, true);
                         view.setSearchText(QStringLiteral("회의"));
                         return showing(view);
                     }}};

constexpr QSize desktopSize{1280, 800};

// The detail sheet playing, 38 % into the recording.
QVariantMap playingDetail(ScenarioContext& context)
{
    setOutputVolume(context, 0.8f);
    auto& view = archive(context, true);
    auto& sheet = detail(view);
    sheet.appear();
    sheet.play();
    sheet.scrub(0.38, 1.0);
    return showing(view);
}

// The detail sheet with a memo of four lines.
QVariantMap memoDetail(ScenarioContext& context)
{
    auto& view = archive(context, true);
    auto& sheet = detail(view);
    sheet.appear();
    sheet.setMemoText(QStringLiteral("발표 준비물\n- 노트북 충전기\n- 발표 자료 20부 인쇄\n- 회의실 예약 확인"));
    return showing(view);
}

// The share sheet after "파일 관리자에서 보기" found no way to show the file.
QVariantMap shareError(ScenarioContext& context)
{
    auto properties = exportedFor(context, 1.5);
    auto* view = qobject_cast<RecordingsListView*>(properties.value("viewModel").value<QObject*>());
    Platform::DesktopServices::setAsyncUrlOpener([](const QUrl&, Platform::DesktopServices::Completion done) {
        done(QStringLiteral("no program opens addresses (xdg-open, gio)"));
    });
    QObject::connect(&context.owner(), &QObject::destroyed, [] { Platform::DesktopServices::setAsyncUrlOpener({}); });
    view->detail()->shareSheet()->showInFileManager();
    return properties;
}

QQuickItem* findItem(QQuickItem* item, const QString& objectName)
{
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, objectName))
            return found;
    return nullptr;
}

// Typing at the end of the memo, as a user adding a line: the sheet shows the whole editor.
void editMemoAtItsEnd(Tavrin::ViewWindow& view)
{
    if (QQuickItem* input = findItem(view.window()->contentItem(), QStringLiteral("memoInput"))) {
        input->forceActiveFocus();
        input->setProperty("cursorPosition", input->property("length"));
    }
}

Registration playing{{"detail", "playing", listScreen, playingDetail}};
Registration playingDesktop{{"detail", "playing-desktop", listScreen, playingDetail, desktopSize}};
Registration memo{{"detail", "memo", listScreen, memoDetail, Tavrin::ViewWindow::phoneSize, 400, editMemoAtItsEnd}};
Registration memoDesktop{{"detail", "memo-desktop", listScreen, memoDetail, desktopSize, 400, editMemoAtItsEnd}};

Registration exporting{{"detail", "export-progress", listScreen, [](ScenarioContext& context) {
                            return exportedFor(context, 0.55);
                        }}};

Registration noSound{{"detail", "no-sound", listScreen, [](ScenarioContext& context) {
                          setOutputVolume(context, 0.0f);
                          auto& view = archive(context, true);
                          detail(view).play();
                          return showing(view);
                      }}};

Registration share{{"share", "sheet", listScreen, [](ScenarioContext& context) {
                        return exportedFor(context, 1.5);
                    }}};
Registration shareFailed{{"share", "error", listScreen, shareError}};

// "파일로 저장" on a desktop without a file chooser portal: the app's own save dialog.
QPointer<ShareSheet> savingSheet;
Registration shareSaveDialog{{"share", "save-dialog", listScreen,
                              [](ScenarioContext& context) {
                                  auto properties = exportedFor(context, 1.5);
                                  auto* view = qobject_cast<RecordingsListView*>(properties.value("viewModel").value<QObject*>());
                                  savingSheet = view->detail()->shareSheet();
                                  savingSheet->chooser = [](const Platform::FileChooserPortal::Request&, QObject*,
                                                            Platform::FileChooserPortal::Completion done) { done({}); };
                                  return properties;
                              },
                              Tavrin::ViewWindow::phoneSize, 400, [](Tavrin::ViewWindow& window) {
                                  if (savingSheet)
                                      savingSheet->chooseSaveLocation(window.window());
                              }}};
Registration shareFailedDesktop{{"share", "error-desktop", listScreen, shareError, desktopSize}};

Registration guide{{"guide", {}, listScreen,
                    [](ScenarioContext& context) {
                        auto& view = archive(context, false);
                        view.toggleGuide();
                        view.guide()->appear();
                        context.scheduler().advance(3.0);
                        return showing(view);
                    },
                    Tavrin::ViewWindow::phoneSize, 2500}};

} // namespace
