/*
 * Writes each sample as a WAV file of its length into the archive folder under XDG_DATA_HOME; the
 * folder is created only when there are samples. It then opens a list view owned by the scenario
 * and gives each recording a memo. A recording gets one only if its file name equals a sample's
 * and that sample's memo is not empty.
 */
#include "SampleArchive.h"

#include "ScreenshotRegistry.h"

#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/testing/AudioFixtures.h"

#include <QDir>

namespace Screenshots {

RecordingsListView& sampleArchive(ScenarioContext& context, std::span<const Sample> samples)
{
    const QString container = qEnvironmentVariable("XDG_DATA_HOME") + "/tavrin/group.kestrune.tavrin";
    if (!samples.empty()) {
        QDir().mkpath(container);
        for (const Sample& sample : samples)
            Testing::writeWav(container + "/" + sample.fileName, sample.seconds);
    }
    auto* view = new RecordingsListView(nullptr, &context.owner());
    auto& model = view->recorderModel();
    for (const Recording& recording : model.recordings())
        for (const Sample& sample : samples)
            if (recording.fileName() == QLatin1String(sample.fileName) && *sample.memo)
                model.setMemo(recording.id, QString::fromUtf8(sample.memo));
    return *view;
}

} // namespace Screenshots
