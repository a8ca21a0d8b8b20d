// The detail sheet with the recording's waveform and the speed button: playing at 1.25×, paused,
// a long recording, and a file that cannot be read (the plain bar stays).
#include "ScreenshotRegistry.h"

#include "Tavrin/Archive/PlaybackSpeed.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Archive/WaveformView.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/testing/WaveformFixtures.h"

#include <QDir>
#include <QFile>

namespace {

using Screenshots::Registration;
using Screenshots::ScenarioContext;

const QUrl listScreen{QStringLiteral("qrc:/qt/qml/Tavrin/Archive/RecordingsListView.qml")};
// One width in points serves two uses: the waveform's peak load, and turning a fraction into a
// scrub position.
constexpr double sheetWidth = 330;

QString containerDir() { return qEnvironmentVariable("XDG_DATA_HOME") + "/tavrin/group.kestrune.tavrin"; }

class AudibleSession final : public Platform::AudioSession {
public:
    // A non-zero volume (0.8) is reported, so playback counts as audible.
    float outputVolume() const override { return 0.8f; }
};

// The session is static so it outlives every scenario. The shared pointer is cleared when the
// scenario owner is destroyed.
void makeAudible(ScenarioContext& context)
{
    static AudibleSession audible;
    Platform::AudioSession::setShared(&audible);
    QObject::connect(&context.owner(), &QObject::destroyed, [] { Platform::AudioSession::setShared(nullptr); });
}

// An archive of speech-like recordings with the detail of `fileName` open, its peaks loaded.
RecordingDetailView& openWaveform(ScenarioContext& context, const QString& fileName, double seconds)
{
    makeAudible(context);
    QDir().mkpath(containerDir());
    // Two fixed neighbours, of 12 and 34 seconds, fill the archive around the opened recording.
    Testing::writeSpeechLikeAudio(containerDir() + "/260601_114200_14.wav", 12, 14);
    Testing::writeSpeechLikeAudio(containerDir() + "/260531_181500_12.wav", 34, 12);
    // The file is written only if missing. A file the scenario prepared, like the unreadable one,
    // is opened as it stands.
    if (!QFile::exists(containerDir() + "/" + fileName))
        Testing::writeSpeechLikeAudio(containerDir() + "/" + fileName, seconds, 7);
    auto* view = new RecordingsListView(nullptr, &context.owner());
    const auto& recordings = view->recorderModel().recordings();
    // Selects the row whose file name matches; if several rows matched, the last one would stay
    // selected.
    for (int row = 0; row < recordings.size(); ++row)
        if (recordings.at(row).fileName() == fileName)
            view->selectRow(row);
    RecordingDetailView& sheet = *view->detail();
    sheet.appear();
    // Peaks are requested for the sheet width. The scheduler run lets that load finish before the
    // picture.
    sheet.waveform()->load(sheetWidth);
    context.scheduler().runPending();
    return sheet;
}

// The list is the newest direct RecordingsListView child of the owner, which is the one
// openWaveform made. It is null if there is none.
RecordingsListView* listOf(ScenarioContext& context)
{
    const auto children = context.owner().findChildren<RecordingsListView*>(Qt::FindDirectChildrenOnly);
    return children.isEmpty() ? nullptr : children.last();
}

QVariantMap listShowing(ScenarioContext& context) { return {{"viewModel", QVariant::fromValue<QObject*>(listOf(context))}}; }

// Scrubs to a fraction of the track, as a press on it would.
void scrubTo(RecordingDetailView& sheet, double fraction) { sheet.scrub(fraction * sheetWidth, sheetWidth); }

Registration playing{{"detail", "waveform-playing", listScreen, [](ScenarioContext& context) {
                          auto& sheet = openWaveform(context, "260601_093000_13.wav", 95);
                          sheet.playbackSpeed()->next(); // 1.25×
                          sheet.play();
                          // With fraction 0.38 the scrub lands at 125.4 of 330 points.
                          scrubTo(sheet, 0.38);
                          return listShowing(context);
                      }}};

Registration paused{{"detail", "waveform-paused", listScreen, [](ScenarioContext& context) {
                         auto& sheet = openWaveform(context, "260601_093000_13.wav", 95);
                         // play is called twice with a scrub to 0.64 (211.2 of 330 points) between
                         // the calls, giving the paused state the scenario is named for.
                         sheet.play();
                         scrubTo(sheet, 0.64);
                         sheet.play();
                         return listShowing(context);
                     }}};

Registration longRecording{{"detail", "waveform-long", listScreen, [](ScenarioContext& context) {
                                // The recording lasts 25 × 60 = 1500 seconds, and 0.21 scrubs to
                                // 69.3 of 330 points.
                                auto& sheet = openWaveform(context, "260601_070000_15.wav", 25 * 60);
                                sheet.play();
                                scrubTo(sheet, 0.21);
                                sheet.play();
                                return listShowing(context);
                            }}};

Registration unreadable{{"detail", "waveform-unreadable", listScreen, [](ScenarioContext& context) {
                             QDir().mkpath(containerDir());
                             // The text file is written first, so openWaveform finds it present
                             // and does not replace it. The 0 seconds passed there is therefore
                             // not used.
                             QFile broken(containerDir() + "/260601_101500_16.wav");
                             if (broken.open(QIODevice::WriteOnly))
                                 broken.write("this is not audio\n");
                             broken.close();
                             openWaveform(context, "260601_101500_16.wav", 0);
                             return listShowing(context);
                         }}};

} // namespace
