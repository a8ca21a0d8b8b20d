#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/SoundServerVolume.h"
#include "Platform/testing/TestEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using Platform::AudioSession;
using Platform::AudioSessionError;
using Platform::SoundServerVolume;

TEST(AudioSession, RecordsKnownCategoriesAndRefusesUnknownOnes)
{
    AudioSession session;
    AudioSessionError error;
    for (const QString& category : {Platform::AVAudioSessionCategoryAmbient, Platform::AVAudioSessionCategoryPlayAndRecord,
                                    Platform::AVAudioSessionCategoryPlayback}) {
        EXPECT_TRUE(session.setCategory(category, &error));
        EXPECT_EQ(session.category(), category);
    }

    EXPECT_FALSE(session.setCategory("AVAudioSessionCategoryLoud", &error));
    EXPECT_EQ(error.description, "Unknown audio session category \"AVAudioSessionCategoryLoud\"");
    EXPECT_EQ(error.userInfo.value("category").toString(), "AVAudioSessionCategoryLoud");
    EXPECT_EQ(session.category(), Platform::AVAudioSessionCategoryPlayback);

    EXPECT_TRUE(session.setActive(true, &error));
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(session.setActive(false, nullptr));
    EXPECT_FALSE(session.isActive());
}

TEST(AudioSession, SharedCanBeReplacedAndRestored)
{
    AudioSession& real = AudioSession::shared();
    AudioSession standIn;
    AudioSession::setShared(&standIn);
    EXPECT_EQ(&AudioSession::shared(), &standIn);
    AudioSession::setShared(nullptr);
    EXPECT_EQ(&AudioSession::shared(), &real);
}

namespace {

constexpr int processTimeoutMs = 10000;

// Puts a stand-in `pactl` first on PATH for the lifetime of the object. The script finds its own
// folder in $0, where tests keep files for it (`volume`, `mute`, `events`).
class FakePactl {
public:
    explicit FakePactl(const QByteArray& script)
    {
        saved_ = qgetenv("PATH");
        QFile file(dir_.filePath("pactl"));
        ok_ = file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\nDIR=$(dirname \"$0\")\n" + script) > 0;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", dir_.path().toUtf8() + ":/usr/bin:/bin");
    }
    ~FakePactl() { qputenv("PATH", saved_); }
    bool ok() const { return ok_; }
    bool write(const QString& name, const QByteArray& text, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile file(dir_.filePath(name));
        return file.open(mode) && file.write(text) == text.size();
    }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
    bool ok_ = false;
};

// A sound server that stays connected and answers with fixed texts.
QByteArray answering(const QByteArray& volume, const QByteArray& mute)
{
    return "case \"$1\" in\n"
           "subscribe) exec sleep 600 ;;\n"
           "get-sink-volume) printf '%s\\n' '" + volume + "' '        balance 0.00' ;;\n"
           "get-sink-mute) printf '%s\\n' '" + mute + "' ;;\n"
           "*) exit 1 ;;\n"
           "esac\n";
}

// A sound server whose answers and events come from files the test writes.
const QByteArray fromFiles = "case \"$1\" in\n"
                             "subscribe) touch \"$DIR/events\"; exec tail -n +1 -f \"$DIR/events\" ;;\n"
                             "get-sink-volume) cat \"$DIR/volume\" ;;\n"
                             "get-sink-mute) cat \"$DIR/mute\" ;;\n"
                             "esac\n";

const QByteArray halfVolume = "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: 32768 /  50% / -18.06 dB\n";
const QByteArray fullVolume = "Volume: front-left: 65536 / 100% / 0.00 dB,   front-right: 65536 / 100% / 0.00 dB\n";

class SoundServerVolumeTest : public Testing::AppTest {
protected:
    bool settled(const SoundServerVolume& monitor)
    {
        return QTest::qWaitFor([&] { return monitor.pendingQueries() == 0; }, processTimeoutMs);
    }
};

} // namespace

TEST_F(SoundServerVolumeTest, OutputVolumeIsWhatTheSoundServerReportedWithoutWaitingForIt)
{
    const struct {
        const char* what;
        QByteArray script;
        float volume;
    } cases[] = {
        {"half", answering("Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: 32768 /  50% / -18.06 dB", "Mute: no"), 0.5f},
        {"loudest channel", answering("Volume: front-left: 19661 /  30% / -31.37 dB,   front-right: 39322 /  60% / -13.31 dB", "Mute: no"), 0.6f},
        {"mono", answering("Volume: mono: 65536 / 100% / 0.00 dB", "Mute: no"), 1.0f},
        {"above 100 %", answering("Volume: front-left: 98304 / 150% / 10.57 dB,   front-right: 98304 / 150% / 10.57 dB", "Mute: no"), 1.0f},
        {"muted", answering("Volume: front-left: 65536 / 100% / 0.00 dB,   front-right: 65536 / 100% / 0.00 dB", "Mute: yes"), 0.0f},
        {"no sound server", "echo 'Connection failure: Connection refused' >&2\nexit 1\n", 1.0f},
        {"unreadable answer", "echo 'something else'\n", 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePactl pactl(c.script);
        ASSERT_TRUE(pactl.ok());
        AudioSession session;
        ASSERT_TRUE(session.setActive(true, nullptr));
        EXPECT_EQ(session.outputVolume(), 1.0f) << "nothing known yet, and nothing waited for";
        ASSERT_NE(session.volumeMonitor(), nullptr);
        ASSERT_TRUE(settled(*session.volumeMonitor()));
        EXPECT_NEAR(session.outputVolume(), c.volume, 0.001);
    }
}

TEST_F(SoundServerVolumeTest, AQueryThatHangsIsEndedAndTheVolumeStaysUnknown)
{
    FakePactl pactl("case \"$1\" in\nsubscribe) exec sleep 600 ;;\n*) exec sleep 30 ;;\nesac\n");
    ASSERT_TRUE(pactl.ok());
    AudioSession session;
    EXPECT_EQ(session.outputVolume(), 1.0f);
    SoundServerVolume* monitor = session.volumeMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->pendingQueries(), 1);
    scheduler.advance(SoundServerVolume::queryTimeout - 0.1);
    EXPECT_EQ(monitor->pendingQueries(), 1);
    scheduler.advance(0.1);
    EXPECT_EQ(monitor->pendingQueries(), 0) << "killed at the time-out";
    EXPECT_EQ(session.outputVolume(), 1.0f);
}

TEST_F(SoundServerVolumeTest, AVolumeOrMuteChangeOfTheDefaultOutputIsReadAgain)
{
    FakePactl pactl(fromFiles);
    ASSERT_TRUE(pactl.ok());
    ASSERT_TRUE(pactl.write("volume", halfVolume) && pactl.write("mute", "Mute: no\n"));
    SoundServerVolume monitor;
    QSignalSpy changed(&monitor, &SoundServerVolume::volumeChanged);
    monitor.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.volume() == 0.5f; }, processTimeoutMs));

    ASSERT_TRUE(pactl.write("mute", "Mute: yes\n"));
    ASSERT_TRUE(pactl.write("events", "Event 'change' on source #3\nEvent 'change' on sink #52\n", QIODevice::Append));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.volume() == 0.0f; }, processTimeoutMs)) << "muted";

    ASSERT_TRUE(pactl.write("volume", fullVolume) && pactl.write("mute", "Mute: no\n"));
    ASSERT_TRUE(pactl.write("events", "Event 'change' on server #-1\n", QIODevice::Append));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.volume() == 1.0f; }, processTimeoutMs)) << "a new default output";
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(SoundServerVolumeTest, WithoutASoundServerItListensAgainLaterAndFindsOneThatStarted)
{
    FakePactl pactl("if [ ! -e \"$DIR/volume\" ]; then exit 1; fi\n" + fromFiles);
    ASSERT_TRUE(pactl.ok());
    SoundServerVolume monitor;
    monitor.start();
    ASSERT_TRUE(settled(monitor));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.isListening(); }, processTimeoutMs))
        << "the subscription ends";
    EXPECT_EQ(monitor.volume(), std::nullopt);

    ASSERT_TRUE(pactl.write("volume", halfVolume) && pactl.write("mute", "Mute: no\n"));
    scheduler.advance(SoundServerVolume::firstRetryDelay);
    EXPECT_TRUE(monitor.isListening()) << "listening again";
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.volume() == 0.5f; }, processTimeoutMs));
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
}

TEST_F(SoundServerVolumeTest, WithoutPactlTheVolumeIsFull)
{
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("PATH");
    qputenv("PATH", empty.path().toUtf8());
    AudioSession session;
    session.setActive(true, nullptr);
    ASSERT_TRUE(settled(*session.volumeMonitor()));
    EXPECT_EQ(session.outputVolume(), 1.0f);
    qputenv("PATH", saved);
}

TEST(SoundServerVolume, VolumeEventsAreChangesOfSinksAndOfTheServer)
{
    const struct {
        const char* line;
        bool counts;
    } cases[] = {
        {"Event 'change' on sink #52", true},
        {"Event 'new' on sink #60\n", true},
        {"Event 'remove' on sink #60", true},
        {"Event 'change' on server #-1", true},
        {"Event 'change' on source #3", false},
        {"Event 'new' on sink-input #200", false},
        {"Event 'change' on client #7", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoundServerVolume::isVolumeEvent(c.line), c.counts) << c.line;
}
