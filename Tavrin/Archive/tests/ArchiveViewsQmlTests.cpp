// The archive's screens loaded offscreen, bound to real view models over a temporary container.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Archive/AmbienceVid.h"
#include "Tavrin/Archive/GuideView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"

#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVideoFrame>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Fixture that loads the archive's QML screens offscreen over a temporary container, with the
// default Korean strings and no translator.
class ArchiveViewsQml : public Testing::AppTest {
protected:
    void SetUp() override { QDir().mkpath(home.containerDir()); }
    void TearDown() override
    {
        // Checked in TearDown, so any QML warning fails every test, including ones whose
        // assertions passed.
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
    }
    // A 1.0-second WAV, which the list shows as "00:01".
    void add(const QString& name) { ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/" + name, 1.0)); }
    void load()
    {
        // The view is built only when load() is called, so recordings written earlier by add() are
        // in its first scan.
        view = std::make_unique<RecordingsListView>(nullptr);
        ASSERT_TRUE(harness.load("RecordingsListView.qml", {{"viewModel", QVariant::fromValue<QObject*>(view.get())}}))
            << harness.errorString().toStdString();
    }
    QQuickItem* label(const QString& text) { return harness.findAccessible(text, Role::StaticText); }
    // Finds the id by a linear search over file names. With no match it returns a null QUuid.
    QUuid idOf(const QString& fileName) const
    {
        for (const Recording& recording : view->recorderModel().recordings())
            if (recording.fileName() == fileName)
                return recording.id;
        return {};
    }
    // The open sheet has come to rest.
    bool sheetSettled() const
    {
        QQuickItem* panel = harness.findByObjectName("sheetPanel");
        // The sheet counts as settled only when its bottom edge equals the window height exactly,
        // that is, when its animation has ended.
        return panel && panel->y() + panel->height() == harness.window()->height();
    }
    // The list's delegates that show a row.
    int shownRows() const
    {
        auto* list = qobject_cast<QQuickItem*>(harness.findByObjectName("recordingList"));
        // Returns −1 when no list exists, as on the empty card, which keeps that case apart from a
        // list with 0 rows.
        return list ? list->property("count").toInt() : -1;
    }

    // Declared first so that they outlive the screens that show them.
    std::unique_ptr<RecordingsListView> view;
    std::unique_ptr<GuideView> guide;
    Testing::QmlHarness harness;
};

} // namespace

TEST_F(ArchiveViewsQml, EmptyArchiveShowsTheCardWhoseButtonOpensTheGuideThenTheListOnArrival)
{
    load();
    // With no translator installed, the screens show their Korean source strings.
    EXPECT_NE(harness.findAccessible("🗃️ Tavrin 보관함", Role::Heading), nullptr);
    EXPECT_NE(label("표시할 녹음 파일이 없습니다."), nullptr);
    EXPECT_NE(label("워치 'Tavrin' 앱에서\n저장한 녹음파일을 내보내기하여 관리해보세요."), nullptr);
    // The empty card has no search field. The list view brings it in.
    EXPECT_EQ(harness.findByObjectName("searchField"), nullptr) << "no search field on the empty card";

    QQuickItem* guideButton = harness.findAccessible("가이드 보기", Role::Button);
    ASSERT_NE(guideButton, nullptr);
    harness.tap(guideButton);
    // Tapping the button sets callGuide, and closing the guide through its 닫기 button clears it
    // again.
    ASSERT_TRUE(view->callGuide());
    EXPECT_TRUE(harness.waitFor([this] { return label("Tavrin") != nullptr; }));
    harness.accessibleAction(harness.findAccessible("닫기", Role::Button));
    EXPECT_FALSE(view->callGuide());

    add("240501_093000_1.wav");
    // appear() rescans the container. The new file's suffix 1 becomes the row title "녹음 1".
    view->appear();
    EXPECT_TRUE(harness.waitFor([this] { return label("녹음 1") != nullptr; }));
    EXPECT_EQ(label("표시할 녹음 파일이 없습니다."), nullptr);
    // The date line is read from the model, so the check does not depend on how dates are
    // formatted.
    const QString dateText = view->rows()->data(view->rows()->index(0), RecordingListModel::DateTextRole).toString();
    ASSERT_FALSE(dateText.isEmpty());
    EXPECT_NE(label(dateText), nullptr) << "the date line";
    EXPECT_NE(label("00:01"), nullptr) << "the duration";
}

TEST_F(ArchiveViewsQml, RowsShowMemosAndOpenTheDetailOnATapOrADeleteAlertOnTheSwipeAction)
{
    add("240501_093000_1.wav");
    add("240502_101500_2.wav");
    load();
    // The memo goes on the second file, and its row must show the memo text.
    view->recorderModel().setMemo(idOf("240502_101500_2.wav"), "장보기 목록");
    ASSERT_TRUE(harness.waitFor([this] { return label("장보기 목록") != nullptr; }));

    harness.tap(label("녹음 1"));
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->title(), "녹음 1");
    EXPECT_TRUE(harness.waitFor([this] { return harness.findAccessible("내보내기", Role::Button) != nullptr; }));
    // "09:30" comes from the 093000 time in the file name.
    EXPECT_NE(label("09:30"), nullptr) << "the detail's time";
    harness.accessibleAction(harness.findAccessible("닫기", Role::Button));
    // Closing the detail drops it, so detail() returns null.
    EXPECT_EQ(view->detail(), nullptr);
    EXPECT_TRUE(harness.waitFor([this] { return !harness.findAccessible("내보내기", Role::Button); }));

    QList<QQuickItem*> deletes = harness.findAllAccessible("삭제", Role::Button);
    ASSERT_EQ(deletes.size(), 2) << "one swipe action per row";
    // The first swipe action belongs to recording 2, dated 240502, so the newer recording is
    // listed first.
    harness.accessibleAction(deletes.at(0));
    EXPECT_TRUE(view->showDeleteAlert());
    EXPECT_EQ(view->deleteAlertMessage().section('\n', 0, 0), "2번 녹음파일");
    QQuickItem* cancel = nullptr;
    ASSERT_TRUE(harness.waitFor([&] { return (cancel = harness.findAccessible("취소", Role::Button)) != nullptr; }));
    harness.tap(cancel);
    EXPECT_FALSE(view->showDeleteAlert());
    // Cancelling deletes nothing, and both recordings remain.
    EXPECT_EQ(view->recorderModel().recordings().size(), 2);
}

TEST_F(ArchiveViewsQml, TypingIntoTheSearchNarrowsTheRowsAndNoMatchKeepsTheField)
{
    add("240501_093000_1.wav");
    add("240501_093000_2.wav");
    add("240501_093000_3.wav");
    load();
    view->recorderModel().setMemo(idOf("240501_093000_3.wav"), "회의 메모");
    // The three files share one timestamp and differ only in their suffix. Only the third has a
    // memo.
    ASSERT_TRUE(harness.waitFor([this] { return shownRows() == 3; }));

    harness.tap(harness.findByObjectName("searchInput"));
    harness.typeText("회의");
    EXPECT_EQ(view->searchText(), "회의");
    // The search matches the memo, so only that row stays and the "녹음 1" row is gone.
    EXPECT_TRUE(harness.waitFor([this] { return shownRows() == 1 && label("회의 메모") && !label("녹음 1"); }));

    // No recording matches this term.
    harness.typeText("없는 말");
    EXPECT_TRUE(harness.waitFor([this] { return shownRows() == 0; }));
    // The field stays visible, which keeps a search with no result apart from an empty archive.
    EXPECT_NE(harness.findByObjectName("searchField"), nullptr) << "no match is an empty list, not the card";
    EXPECT_EQ(label("표시할 녹음 파일이 없습니다."), nullptr);
}

TEST_F(ArchiveViewsQml, MemoTypedIntoTheDetailReachesTheModelAndTheCounter)
{
    add("240501_093000_4.wav");
    load();
    harness.tap(label("녹음 4"));
    QQuickItem* memo = nullptr;
    ASSERT_TRUE(harness.waitFor([&] { return (memo = harness.findByObjectName("memoInput")) != nullptr; }));
    // Waits for the sheet to stop moving, so the tap lands on the memo field where it rests.
    ASSERT_TRUE(harness.waitFor([this] { return sheetSettled(); }));
    EXPECT_NE(label("메모를 입력해주세요."), nullptr) << "the placeholder";

    harness.tap(memo);
    harness.typeText("회의 준비");
    EXPECT_EQ(view->recorderModel().memos().value(idOf("240501_093000_4.wav")), "회의 준비");
    // The counter counts characters: "회의 준비" is four syllables and a space, 5 in all, shown as "5
    // / 500".
    EXPECT_TRUE(harness.waitFor([this] { return label("5 / 500") != nullptr; }));
    EXPECT_EQ(label("메모를 입력해주세요."), nullptr);

    // 501 characters set through the view model come back as 500 in the editor, the counter's
    // limit.
    view->detail()->setMemoText(QString(501, QChar('a')));
    EXPECT_EQ(memo->property("text").toString(), QString(500, QChar('a'))) << "the editor shows the cut memo";
}

TEST_F(ArchiveViewsQml, GuideRevealsItsPointsOnTimeAndSendsTheClipToItsVideoOutput)
{
    // Points the resource lookup at the source bundle so the guide finds its clip. It is unset
    // right after loading so later tests do not inherit it.
    qputenv("TAVRIN_RESOURCE_DIR", qgetenv("TAVRIN_SOURCE_DIR") + "/Tavrin/Archive/bundle");
    guide = std::make_unique<GuideView>();
    ASSERT_TRUE(harness.load("GuideView.qml", {{"viewModel", QVariant::fromValue<QObject*>(guide.get())}}))
        << harness.errorString().toStdString();
    qunsetenv("TAVRIN_RESOURCE_DIR");
    auto* clip = harness.root()->findChild<AmbienceVid*>("ambienceVid");
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->hasVideo());
    ASSERT_TRUE(harness.waitFor([clip] { return clip->videoSink() != nullptr; })) << "the VideoOutput's sink";
    // First frames can be slow to decode, so this wait allows up to 10000.
    EXPECT_TRUE(harness.waitFor([clip] { return clip->videoSink()->videoFrame().isValid(); }, 10000))
        << "frames reach the output";

    // The first point appears on the first pending run, the second after 1.5 more seconds, and the
    // padlock closes 1.0 second after that.
    scheduler.runPending();
    EXPECT_TRUE(harness.waitFor([this] { return label("속도는 빠르게") && !label("보관은 안전하게"); }));
    scheduler.advance(1.5);
    EXPECT_TRUE(harness.waitFor([this] { return label("보관은 안전하게") != nullptr; }));
    QQuickItem* padlock = harness.findByObjectName("padlock");
    ASSERT_NE(padlock, nullptr);
    EXPECT_EQ(padlock->property("name").toString(), "lock.open.fill");
    scheduler.advance(1.0);
    EXPECT_EQ(padlock->property("name").toString(), "lock.fill");
}

TEST_F(ArchiveViewsQml, ExportShowsItsProgressThenTheShareSheetWhoseClosingRemovesTheCopy)
{
    add("240501_093000_5.wav");
    load();
    view->selectRow(0);
    QQuickItem* exportButton = nullptr;
    ASSERT_TRUE(harness.waitFor([&] { return (exportButton = harness.findAccessible("내보내기", Role::Button)) != nullptr; }));
    harness.accessibleAction(exportButton);
    // The export is scheduled work, and advancing 0.35 seconds into it reaches 40% progress.
    ASSERT_TRUE(scheduler.waitForWork());
    scheduler.advance(0.35);
    EXPECT_TRUE(harness.waitFor([this] { return label("40%") && label("녹음파일 유효성 검사와 추출 중..."); }));
    // While the progress overlay shows, the detail's Export button is gone from the accessibility
    // tree.
    EXPECT_EQ(harness.findAccessible("내보내기", Role::Button), nullptr) << "the overlay stands alone";

    // One more second finishes the export and sets the path of the temporary copy that the share
    // sheet offers.
    scheduler.advance(1.0);
    ASSERT_TRUE(view->detail()->tempFileURL());
    const QString copy = *view->detail()->tempFileURL();
    // The share sheet names the copy with the "Tavrin_" prefix before the original file name.
    EXPECT_TRUE(harness.waitFor([this] { return label("Tavrin_240501_093000_5.wav") != nullptr; }));
    EXPECT_NE(label("이 파일은 Tavrin에 의한 녹음파일입니다."), nullptr);
    harness.accessibleAction(harness.findAccessible("클립보드에 복사", Role::Button));
    scheduler.runPending(); // the clipboard's own copy is made on a worker
    EXPECT_TRUE(harness.waitFor([this] { return label("클립보드에 복사했습니다.") != nullptr; }));

    harness.tap(harness.findByObjectName("closeShareSheet"));
    EXPECT_FALSE(view->detail()->isShareSheetPresented());
    // Closing the share sheet deletes the temporary copy.
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(ArchiveViewsQml, ALongListKeepsItsFirstVisibleRowThroughMemoEditsArrivalsAndDeletions)
{
    const QString sample = home.root() + "/sample.wav";
    ASSERT_TRUE(Testing::writeWav(sample, 0.2));
    // Day 1 + i % 28 is padded to two digits (01–28), the time is 100000 + i and the suffix is i.
    // For example, i = 28 gives 240501_100028_28.wav.
    for (int i = 1; i <= 500; ++i)
        ASSERT_TRUE(QFile::copy(sample, home.containerDir() +
                                            QStringLiteral("/2405%1_%2_%3.wav")
                                                .arg(1 + i % 28, 2, 10, QChar('0'))
                                                .arg(100000 + i)
                                                .arg(i)));
    load();
    auto* list = qobject_cast<QQuickItem*>(harness.findByObjectName("recordingList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(harness.waitFor([&] { return list->property("count").toInt() == 500; }));
    // Puts row 250 at the top edge. grabWindow then renders a frame so that indexAt sees laid-out
    // delegates.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 250), Q_ARG(int, 0 /* ListView.Beginning */));
    harness.window()->grabWindow();

    // The recording shown at the top edge of the list.
    const auto firstVisible = [&] {
        int row = -1;
        // Probes one pixel below the top edge at x = 10. A miss gives −1, and the empty string
        // that follows fails the comparison.
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 10),
                                  Q_ARG(qreal, list->property("contentY").toReal() + 1));
        const auto recording = view->rows()->recordingAt(row);
        return recording ? recording->fileName() : QString();
    };
    const QString top = firstVisible();
    ASSERT_FALSE(top.isEmpty());
    auto& model = view->recorderModel();

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"a memo on the top row", [&] { model.setMemo(idOf(top), "회의 메모"); }},
        {"a memo on another row", [&] { model.setMemo(model.recordings().at(3).id, "다른 메모"); }},
        {"an arrival at the top", [&] {
             // Its 260101 date is later than every 2405xx file, so it arrives at the top of the
             // list.
             ASSERT_TRUE(QFile::copy(sample, home.containerDir() + "/260101_090000_501.wav"));
             view->appear();
         }},
        {"a deletion above", [&] { view->requestDelete(0); view->confirmDelete(); }},
        {"opening and closing the top row", [&] {
             // Rows have shifted after the earlier steps, so the top recording's row is looked up
             // again by its id.
             view->selectRow(view->rows()->rowOf(uuidText(idOf(top))));
             harness.window()->grabWindow();
             view->dismissDetail();
         }},
    };
    for (const Step& step : steps) {
        step.act();
        // Flushes scheduled work so that the list reflects the step before its top row is read.
        scheduler.runPending();
        harness.window()->grabWindow();
        EXPECT_EQ(firstVisible(), top) << step.what;
    }
}
