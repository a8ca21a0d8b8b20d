// The player as the archive shows it while a recording plays on: the now-playing bar above the
// tabs, paused at a place of a long recording.
#include "ScreenshotRegistry.h"

#include "Tavrin/App/ContentView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Settings/SettingsView.h"

#include "Platform/testing/AudioFixtures.h"

#include <QDir>

namespace {

using Screenshots::Registration;
using Screenshots::ScenarioContext;

const QUrl mainWindow{QStringLiteral("qrc:/qt/qml/Tavrin/App/Main.qml")};

QVariantMap nowPlaying(ScenarioContext& context)
{
    const QString archive = qEnvironmentVariable("XDG_DATA_HOME") + "/tavrin/group.kestrune.tavrin";
    QDir().mkpath(archive);
    Testing::writeWav(archive + "/260601_093000_13.wav", 152);
    Testing::writeWav(archive + "/260531_181500_12.wav", 34);
    Testing::writeWav(archive + "/260528_074000_11.wav", 7);
    auto* root = new ContentView(nullptr, desktopReviewRequest(), &SettingsView::make, &context.owner());
    context.scheduler().runPending();
    RecorderModel& model = root->recordingsList()->recorderModel();
    const QUrl playing = QUrl::fromLocalFile(archive + "/260601_093000_13.wav");
    model.seek(playing, 71);
    model.play(playing);
    model.pause();
    return {{"root", QVariant::fromValue(root)}};
}

Registration bar{{"player", "now-playing", mainWindow, nowPlaying}};

} // namespace
