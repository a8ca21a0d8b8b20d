// Frame times of the app's real window: while the archive list scrolls at a steady speed, and while
// the detail sheet's waveform plays. Prints, per phase, the frames drawn per second, the time each
// frame took to make (synchronising and rendering: median, 95th percentile, longest) and, while
// scrolling, the frames that came late (more than 1.5 periods of 60 Hz after the one before).
// While playing the window changes ten times a second (the position's tick), so the frame rate
// there is whether every tick was drawn.
// The archive is the one in $XDG_DATA_HOME (bench/frame-times.sh makes one and runs the sizes and
// both renderers on Xvfb).
//   frame_times [--renderer software|opengl] [--size WIDTHxHEIGHT] [--seconds S]
#include "Tavrin/App/ContentView.h"
#include "Tavrin/Kit/QmlSetup.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Settings/SettingsView.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* argumentValue(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

// Frame swap times of a window over a span.
class FrameLog : public QObject {
public:
    explicit FrameLog(QQuickWindow& window)
    {
        clock_.start();
        connect(&window, &QQuickWindow::beforeSynchronizing, this, [this] { making_ = clock_.nsecsElapsed(); },
                Qt::DirectConnection);
        connect(&window, &QQuickWindow::frameSwapped, this, [this] {
            if (!recording_)
                return;
            swaps_.push_back(clock_.nsecsElapsed());
            if (making_ > 0)
                costs_.push_back(double(swaps_.back() - making_) / 1e6);
            making_ = 0;
        }, Qt::DirectConnection);
    }
    void start()
    {
        swaps_.clear();
        costs_.clear();
        making_ = 0;
        recording_ = true;
        begun_ = clock_.nsecsElapsed();
    }
    void report(const char* phase, bool countLate)
    {
        recording_ = false;
        const double span = double(clock_.nsecsElapsed() - begun_) / 1e9;
        std::vector<double> gaps;
        for (std::size_t i = 1; i < swaps_.size(); ++i)
            gaps.push_back(double(swaps_[i] - swaps_[i - 1]) / 1e6);
        std::sort(costs_.begin(), costs_.end());
        const auto at = [&](double share) { return costs_.empty() ? 0.0 : costs_[std::size_t(share * double(costs_.size() - 1))]; };
        const auto late = std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > 1.5 * 1000.0 / 60; });
        std::printf("%s: %.1f frames/s, making a frame median %.1f ms, 95%% %.1f ms, longest %.1f ms",
                    phase, double(swaps_.size()) / span, at(0.5), at(0.95), costs_.empty() ? 0.0 : costs_.back());
        if (countLate)
            std::printf(", late %ld of %zu", long(late), gaps.size());
        std::printf("\n");
        std::fflush(stdout);
    }

private:
    QElapsedTimer clock_;
    std::vector<qint64> swaps_;
    std::vector<double> costs_;
    std::atomic<qint64> making_ = 0;
    qint64 begun_ = 0;
    bool recording_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    const QString renderer = QString::fromLatin1(argumentValue(argc, argv, "--renderer", "software"));
    const QStringList size = QString::fromLatin1(argumentValue(argc, argv, "--size", "390x844")).split(u'x');
    const double seconds = std::atof(argumentValue(argc, argv, "--seconds", "4"));
    QQuickWindow::setGraphicsApi(renderer == u"opengl" ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);

    ContentView root(nullptr, desktopReviewRequest(), &SettingsView::make);
    QQmlApplicationEngine engine;
    Tavrin::QmlSetup::prepare(engine);
    engine.setInitialProperties({{QStringLiteral("root"), QVariant::fromValue(&root)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/App/Main.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    RecordingsListView* archive = root.recordingsList();
    if (!window || !archive) {
        std::fprintf(stderr, "no window or no archive screen\n");
        return 1;
    }
    window->resize(size.value(0).toInt(), size.value(1).toInt());
    root.followDesktop(window);
    FrameLog frames(*window);
    RecorderModel& model = archive->recorderModel();

    const auto play = [&] {
        archive->selectRow(0);
        RecordingDetailView* detail = archive->detail();
        if (!detail) {
            std::printf("playing: no recording to open\n");
            QCoreApplication::quit();
            return;
        }
        detail->appear();
        // The sheet settles first; then the playback, as the user presses play.
        QTimer::singleShot(1500, &app, [&, detail] {
            detail->play();
            frames.start();
            QTimer::singleShot(int(seconds * 1000), &app, [&, detail] {
                frames.report(detail->isPlaying() ? "playing" : "playing (no sound output: the position stood still)", false);
                QCoreApplication::quit();
            });
        });
    };
    const auto scroll = [&] {
        std::printf("%s at %dx%d, %lld recordings\n", renderer == u"opengl" ? "opengl" : "software", window->width(),
                    window->height(), static_cast<long long>(model.recordings().size()));
        auto* list = window->findChild<QQuickItem*>(QStringLiteral("recordingList"));
        if (!list) {
            std::printf("scrolling: no list\n");
            return play();
        }
        // A steady 1,200 pixels a second, as a flick in the middle of its course.
        auto* step = new QTimer(&app);
        step->setTimerType(Qt::PreciseTimer);
        QElapsedTimer moving;
        moving.start();
        QObject::connect(step, &QTimer::timeout, list, [list, moving]() mutable {
            const double range = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
            list->setProperty("contentY", range > 0 ? std::fmod(double(moving.elapsed()) * 1.2, range) : 0.0);
        });
        step->start(8);
        frames.start();
        QTimer::singleShot(int(seconds * 1000), &app, [&, step] {
            step->stop();
            frames.report("scrolling", true);
            play();
        });
    };
    // Measured once the archive and its lengths are shown and the first frames are out.
    QObject::connect(&model, &RecorderModel::reloadFinished, &app, [&] { QTimer::singleShot(1000, &app, scroll); },
                     Qt::SingleShotConnection);
    return app.exec();
}
