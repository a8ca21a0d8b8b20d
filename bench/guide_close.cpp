// How long closing the guide holds up the main loop: the longest gap between main-loop turns from
// the moment its looping video is closed until it has been released (about 0.7 s watched).
// released: the view's own release (pause, then stop and free on later turns).
// stoppedDirectly: the plain way, stop and delete on the closing turn, for comparison.
#include "Tavrin/Archive/PlayerUIView.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QVideoSink>

#include <benchmark/benchmark.h>

namespace {

// The source tree: $TAVRIN_SOURCE_DIR, else two folders above build/bin.
QUrl clip()
{
    QString root = qEnvironmentVariable("TAVRIN_SOURCE_DIR");
    if (root.isEmpty())
        root = QCoreApplication::applicationDirPath() + "/../..";
    return QUrl::fromLocalFile(root + "/Tavrin/Archive/bundle/welcome.mov");
}

// Waits for frames in `sink`, runs `close`, then watches the main loop; the longest gap in ms.
double longestGapAfter(QVideoSink& sink, const std::function<void()>& close)
{
    QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
    for (int i = 0; i < 3; ++i)
        frames.wait(5000);
    QElapsedTimer clock;
    clock.start();
    close();
    qint64 last = clock.elapsed();
    qint64 longest = last;
    while (clock.elapsed() < 700) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    return double(longest);
}

void released(benchmark::State& state)
{
    for (auto _ : state) {
        auto view = std::make_unique<PlayerUIView>(clip());
        QVideoSink sink;
        view->setVideoSink(&sink);
        state.SetIterationTime(longestGapAfter(sink, [&] { view.reset(); }) / 1000);
    }
}

void stoppedDirectly(benchmark::State& state)
{
    for (auto _ : state) {
        auto output = std::make_unique<QAudioOutput>();
        output->setMuted(true);
        auto player = std::make_unique<QMediaPlayer>();
        QVideoSink sink;
        player->setAudioOutput(output.get());
        player->setLoops(QMediaPlayer::Infinite);
        player->setVideoSink(&sink);
        player->setSource(clip());
        player->play();
        state.SetIterationTime(longestGapAfter(sink, [&] {
            player->stop();
            player.reset();
        }) / 1000);
    }
}

} // namespace

BENCHMARK(released)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(stoppedDirectly)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
