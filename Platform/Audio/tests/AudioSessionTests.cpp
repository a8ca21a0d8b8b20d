#include "Platform/Audio/AudioSession.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Platform::AudioSession;
using Platform::AudioSessionError;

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

// Puts a stand-in `pactl` first on PATH for the lifetime of the object.
class FakePactl {
public:
    explicit FakePactl(const QByteArray& script)
    {
        saved_ = qgetenv("PATH");
        QFile file(dir_.filePath("pactl"));
        ok_ = file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n" + script) > 0;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", dir_.path().toUtf8());
    }
    ~FakePactl() { qputenv("PATH", saved_); }
    bool ok() const { return ok_; }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
    bool ok_ = false;
};

QByteArray answering(const QByteArray& volume, const QByteArray& mute)
{
    return "case \"$1\" in\n"
           "get-sink-volume) printf '%s\\n' '" + volume + "' '        balance 0.00' ;;\n"
           "get-sink-mute) printf '%s\\n' '" + mute + "' ;;\n"
           "*) exit 1 ;;\n"
           "esac\n";
}

} // namespace

TEST(AudioSession, OutputVolumeIsWhatTheSoundServerReports)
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
        {"no answer in time", "exec /bin/sleep 30\n", 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePactl pactl(c.script);
        ASSERT_TRUE(pactl.ok());
        EXPECT_NEAR(AudioSession().outputVolume(), c.volume, 0.001);
    }
}

TEST(AudioSession, OutputVolumeWithoutPactlIsFull)
{
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("PATH");
    qputenv("PATH", empty.path().toUtf8());
    EXPECT_EQ(AudioSession().outputVolume(), 1.0f);
    qputenv("PATH", saved);
}
