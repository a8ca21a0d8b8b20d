#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/ShareSheet.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class FixedVolumeSession final : public Platform::AudioSession {
public:
    float outputVolume() const override { return volume; }
    float volume = 0.5f;
};

class RecordingDetailViewTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        Platform::AudioSession::setShared(&audio);
        QDir().mkpath(home.containerDir());
        ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/240501_093000_7.wav", 60));
        model = std::make_unique<RecorderModel>(nullptr);
        view = std::make_unique<RecordingDetailView>(*model, model->recordings().at(0));
        view->appear();
    }
    void TearDown() override
    {
        view.reset();
        model.reset();
        Platform::AudioSession::setShared(nullptr);
    }
    QString exportPath() const { return home.cacheHome() + "/tavrin/tmp/Tavrin_240501_093000_7.wav"; }

    FixedVolumeSession audio;
    std::unique_ptr<RecorderModel> model;
    std::unique_ptr<RecordingDetailView> view;
};

} // namespace

TEST_F(RecordingDetailViewTest, ShowsTitleDateAndKnownDurationBeforePlaying)
{
    EXPECT_EQ(view->title(), "녹음 7");
    EXPECT_EQ(view->dateText(), "2024.05.01.");
    EXPECT_EQ(view->timeText(), "09:30");
    EXPECT_EQ(view->durationText(), "01:00");
    EXPECT_EQ(view->currentTimeText(), "00:00");
    EXPECT_EQ(view->playSymbol(), "play.circle.fill");
}

TEST_F(RecordingDetailViewTest, MemoIsSavedOnEveryChangeAndCutAt500Characters)
{
    view->setMemoText("첫 메모");
    EXPECT_EQ(model->memos().value(view->recording().id), "첫 메모");
    EXPECT_EQ(view->memoCounterText(), "4 / 500");

    const QString family = QString::fromUtf8("👨‍👩‍👧");
    view->setMemoText(QString(499, 'a') + family + "b");
    EXPECT_EQ(view->memoText(), QString(499, 'a') + family);
    EXPECT_EQ(model->memos().value(view->recording().id), QString(499, 'a') + family);
    EXPECT_EQ(view->memoCounterText(), "500 / 500");

    view->setMemoText("");
    EXPECT_TRUE(model->memos().contains(view->recording().id));
    EXPECT_EQ(model->memos().value(view->recording().id), "");
}

TEST_F(RecordingDetailViewTest, SkipsAndScrubbingStayWithinTheRecording)
{
    view->scrub(100, 390);
    EXPECT_EQ(model->currentTime(), 0) << "no player yet: nothing happens";

    view->play();
    ASSERT_TRUE(view->isPlaying());
    auto* player = model->audioPlayer();
    player->setCurrentTime(4);
    view->skipBackward();
    EXPECT_NEAR(player->currentTime(), 0, 0.2);
    player->setCurrentTime(57);
    view->skipForward();
    EXPECT_NEAR(player->currentTime(), 60, 0.2);

    view->scrub(195, 390);
    EXPECT_DOUBLE_EQ(model->currentTime(), 30);
    view->scrub(-20, 390);
    EXPECT_DOUBLE_EQ(model->currentTime(), 0);
    view->scrub(500, 390);
    EXPECT_DOUBLE_EQ(model->currentTime(), 60);
}

TEST_F(RecordingDetailViewTest, SilentOutputShowsTheNoticeAndLeavesPlaybackAlone)
{
    view->play();
    ASSERT_TRUE(view->isPlaying());
    audio.volume = 0;
    view->play();
    EXPECT_TRUE(view->isNoSoundAlert());
    EXPECT_TRUE(view->isPlaying());
    view->dismissNoSound();
    EXPECT_FALSE(view->isNoSoundAlert());
    EXPECT_TRUE(view->isPlaying());
}

TEST_F(RecordingDetailViewTest, ExportCopiesWithProgressThenSharesAndCleansUp)
{
    view->exportRecording();
    EXPECT_TRUE(view->isCopying());
    QStringList seen;
    QObject::connect(view.get(), &RecordingDetailView::exportChanged, [&] {
        if (view->isCopying())
            seen.append(view->copyingProgressText());
    });
    scheduler.runPending();
    scheduler.advance(0.95);
    EXPECT_EQ(seen, (QStringList{"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "잠시만 기다려주세요..."}));
    EXPECT_TRUE(view->isCopying());
    scheduler.advance(0.05);
    EXPECT_FALSE(view->isCopying());
    ASSERT_TRUE(view->isShareSheetPresented());
    EXPECT_EQ(view->tempFileURL(), exportPath());
    EXPECT_EQ(view->shareSheet()->text(), "이 파일은 Tavrin에 의한 녹음파일입니다.");
    EXPECT_EQ(QFile(exportPath()).size(), QFile(view->recording().path()).size());

    view->dismissShareSheet();
    EXPECT_FALSE(QFile::exists(exportPath()));
    EXPECT_FALSE(view->tempFileURL());
    EXPECT_EQ(view->copyingProgress(), 0);
}

TEST_F(RecordingDetailViewTest, ExportReplacesAStaleCopyAndAFailureOnlyRemovesTheOverlay)
{
    QDir().mkpath(home.cacheHome() + "/tavrin/tmp");
    QFile stale(exportPath());
    stale.open(QIODevice::WriteOnly);
    stale.write("stale");
    stale.close();
    view->exportRecording();
    scheduler.advance(2);
    EXPECT_GT(QFile(exportPath()).size(), 5);
    view->dismissShareSheet();

    QFile::remove(view->recording().path());
    Testing::StderrCapture err;
    view->exportRecording();
    scheduler.advance(2);
    EXPECT_TRUE(err.text().startsWith("Failed to copy file: ")) << err.text().toStdString();
    EXPECT_FALSE(view->isCopying());
    EXPECT_FALSE(view->isShareSheetPresented());
}

TEST_F(RecordingDetailViewTest, ConfirmedDeletionRemovesTheRecordingAndClosesTheSheet)
{
    int closes = 0;
    QObject::connect(view.get(), &RecordingDetailView::closeRequested, [&] { ++closes; });
    view->requestDelete();
    EXPECT_TRUE(view->showDeleteAlert());
    view->cancelDelete();
    EXPECT_EQ(closes, 0);
    view->requestDelete();
    view->confirmDelete();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(model->recordings().isEmpty());
}
