// The archive screen over 10,000 recordings: the time to load the view (its appearance rescans the
// library) up to its first frame, and how many row delegates exist after loading and after
// scrolling to the far end. The list only makes delegates for the rows in sight.
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Kit/ViewWindow.h"

#include "Platform/Time/ManualScheduler.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int recordingCount = 10000;

// 10,000 short wav recordings, made once per process.
class LargeArchive {
public:
    static LargeArchive& shared()
    {
        static LargeArchive archive;
        return archive;
    }

private:
    LargeArchive()
    {
        qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir_.path() + "/cache").toUtf8());
        Platform::UserDefaults::standard().reopen(dir_.path() + "/config/tavrin/preferences.plist");
        const QString container = dir_.path() + "/data/tavrin/group.kestrune.tavrin";
        QDir().mkpath(container);
        const QString sample = dir_.path() + "/template.wav";
        Testing::writeWav(sample, 2.0);
        for (int i = 0; i < recordingCount; ++i) {
            const QString stamp = QStringLiteral("2405%1_%2%3")
                                      .arg(1 + i % 28, 2, 10, QChar('0'))
                                      .arg(i / 60 % 24, 2, 10, QChar('0'))
                                      .arg(i % 60, 2, 10, QChar('0'));
            QFile::link(sample, container + QStringLiteral("/%1_%2.wav").arg(stamp).arg(i + 1));
        }
    }
    QTemporaryDir dir_;
};

struct DelegateCount {
    int total = 0;   // every item the list holds, pooled ones included
    int visible = 0; // those showing a row
};

DelegateCount delegates(QQuickItem* list)
{
    DelegateCount count;
    const auto* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* child : content->childItems()) {
        ++count.total;
        count.visible += child->isVisible() ? 1 : 0;
    }
    return count;
}

QQuickItem* findList(Tavrin::ViewWindow& window)
{
    return window.rootObject()->findChild<QQuickItem*>(QStringLiteral("recordingList"));
}

void BM_ArchiveListView10000(benchmark::State& state)
{
    LargeArchive::shared();
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    RecordingsListView view(nullptr);
    DelegateCount afterLoad;
    DelegateCount afterScroll;
    int rows = 0;
    for (auto _ : state) {
        Tavrin::ViewWindow window;
        if (!window.load(QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/Archive/RecordingsListView.qml")),
                         {{"viewModel", QVariant::fromValue<QObject*>(&view)}})) {
            state.SkipWithError(qPrintable(window.errorString()));
            return;
        }
        window.show();
        QQuickItem* list = findList(window);
        afterLoad = delegates(list);
        rows = list->property("count").toInt();

        state.PauseTiming();
        for (const double fraction : {0.25, 0.5, 0.75, 1.0}) {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, int(fraction * (rows - 1))),
                                      Q_ARG(int, 0 /* ListView.Beginning */));
            window.grab();
        }
        afterScroll = delegates(list);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["delegates_after_load"] = afterLoad.total;
    state.counters["visible_after_load"] = afterLoad.visible;
    state.counters["delegates_after_scroll"] = afterScroll.total;
    state.counters["visible_after_scroll"] = afterScroll.visible;
}
BENCHMARK(BM_ArchiveListView10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The part of the load above that is the library's rescan on appearing, without QML.
void BM_RescanOnAppear10000(benchmark::State& state)
{
    LargeArchive::shared();
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    RecordingsListView view(nullptr);
    for (auto _ : state)
        view.appear();
    state.counters["rows"] = view.rows()->rowCount();
}
BENCHMARK(BM_RescanOnAppear10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
