/*
 * Saves and restores the main window's frame in a small JSON cache file. follow() connects the
 * window's move, resize and state signals to changed(), which stores the normal frame and
 * maximized flag in pending_ and schedules a delayed write; generation_ lets only the latest
 * scheduled write run, on a background task. flush() writes pending_ at once. At start, read()
 * parses the file and restore() fits it to the current screens.
 */
#include "Tavrin/App/WindowGeometry.h"

#include "Platform/Desktop/Paths.h"
#include "Platform/Time/Scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QWindow>

#include <algorithm>

namespace {

// read() rejects any file whose version differs.
constexpr int formatVersion = 1;

} // namespace

WindowGeometry::WindowGeometry(QString file, QObject* parent) : QObject(parent), file_(std::move(file)) {}

WindowGeometry::~WindowGeometry() = default;

QString WindowGeometry::defaultFile()
{
    QString home = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset, empty or relative XDG_CACHE_HOME falls back to ~/.cache.
    if (home.isEmpty() || QDir::isRelativePath(home))
        home = QDir::homePath() + QStringLiteral("/.cache");
    return home + QStringLiteral("/tavrin/window.json");
}

std::optional<WindowGeometry::Saved> WindowGeometry::read(const QString& file)
{
    QFile input(file);
    // A missing, unreadable or over-4096-byte file yields none.
    if (!input.open(QIODevice::ReadOnly) || input.size() > 4096)
        return std::nullopt;
    // Bad JSON gives an empty object, whose version reads as 0 and fails the check.
    const QJsonObject object = QJsonDocument::fromJson(input.readAll()).object();
    if (object.value(QStringLiteral("version")).toInt() != formatVersion)
        return std::nullopt;
    const auto number = [&object](const char* key) -> std::optional<int> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble())
            return std::nullopt;
        const double n = value.toDouble();
        // Out-of-range numbers count as absent, keeping the int cast valid; fractions truncate,
        // e.g. 12.7 becomes 12.
        if (n < -100000 || n > 100000)
            return std::nullopt;
        return static_cast<int>(n);
    };
    const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return Saved{QRect(*x, *y, *width, *height), object.value(QStringLiteral("maximized")).toBool(), true};
}

bool WindowGeometry::write(const QString& file, const Saved& saved)
{
    // Without the directory nothing is written.
    if (!Platform::Paths::ensurePrivateDirectory(QFileInfo(file).absolutePath()))
        return false;
    const QJsonObject object{{QStringLiteral("version"), formatVersion},  {QStringLiteral("x"), saved.frame.x()},
                             {QStringLiteral("y"), saved.frame.y()},       {QStringLiteral("width"), saved.frame.width()},
                             {QStringLiteral("height"), saved.frame.height()}, {QStringLiteral("maximized"), saved.maximized}};
    QSaveFile output(file);
    // A cache: a lost write only costs the window its place.
    output.setDirectWriteFallback(false);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    output.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    output.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // The temporary file replaces the old one only here, so readers never see a half-written file.
    return output.commit();
}

std::optional<WindowGeometry::Saved> WindowGeometry::restore(const std::optional<Saved>& saved, const QList<QRect>& screens,
                                                             QSize minimum)
{
    if (!saved)
        return std::nullopt;
    Saved result = *saved;
    // The bound takes the largest width and height separately and never falls below minimum, so
    // minimum wins with no screens.
    QSize largest = minimum;
    for (const QRect& screen : screens)
        largest = largest.expandedTo(screen.size());
    // Example: saved 200x2000, minimum 320x480, screen 1920x1080 gives 320x1080.
    result.frame.setSize(saved->frame.size().expandedTo(minimum).boundedTo(largest));
    const qint64 area = qint64(result.frame.width()) * result.frame.height();
    const bool placed = std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& screen) {
        const QRect shown = screen.intersected(result.frame);
        // Placed when at least half the area shows on one screen, e.g. 800x600 with 400x600
        // visible: 480000 >= 480000.
        return qint64(shown.width()) * shown.height() * 2 >= area;
    });
    // Off every screen now (a monitor gone): the size stays, the place is the desktop's choice.
    result.placed = placed;
    return result;
}

void WindowGeometry::follow(QWindow* window)
{
    window_ = window;
    if (!window)
        return;
    // A window that is maximized, full-screen or minimized when followed leaves normalFrame_ empty
    // until changed() fills it.
    if (!(window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        normalFrame_ = window->geometry();
    for (const auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &WindowGeometry::changed);
    connect(window, &QWindow::windowStateChanged, this, &WindowGeometry::changed);
}

void WindowGeometry::changed()
{
    // Hidden or minimized states are never saved; the earlier pending value stands.
    if (!window_ || !window_->isVisible())
        return;
    const Qt::WindowStates states = window_->windowStates();
    if (states & Qt::WindowMinimized)
        return;
    const bool maximized = states & (Qt::WindowMaximized | Qt::WindowFullScreen);
    // A maximized window keeps the place and size it had before, to come back to.
    if (!maximized || normalFrame_.isEmpty())
        normalFrame_ = window_->geometry();
    pending_ = Saved{normalFrame_, maximized};
    // A timer carrying an older generation returns, so a drag yields one write one settle delay
    // after its last move.
    const quint64 generation = ++generation_;
    QPointer<WindowGeometry> self(this);
    Platform::Scheduler::current().mainAsyncAfter(settleSeconds, [self, generation] {
        if (!self || self->generation_ != generation || !self->pending_)
            return;
        // Taking pending_ on the main thread stops flush() from writing it twice.
        const Saved saved = *std::exchange(self->pending_, std::nullopt);
        Platform::Scheduler::current().background([file = self->file_, saved] { write(file, saved); });
    });
}

void WindowGeometry::flush()
{
    // Bumping the generation cancels any timer still due; the write runs synchronously before quit
    // proceeds.
    ++generation_;
    if (const auto saved = std::exchange(pending_, std::nullopt))
        write(file_, *saved);
}
