#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>

namespace Platform {

// How Qt Quick windows draw: through OpenGL (or another accelerated graphics API Qt picks), or
// with Qt Quick's software renderer, which beats a software OpenGL rasteriser in time and memory.
enum class SceneGraphBackend { Accelerated, Software };

// The name OpenGL gives its renderer here; none when no OpenGL context can be made.
using RendererName = std::optional<QString>;

struct SceneGraphChoice {
    SceneGraphBackend backend = SceneGraphBackend::Accelerated;
    // QT_QUICK_BACKEND names the back end and Qt reads it itself: nothing is to be set.
    bool leftToEnvironment = false;
    // Why, for the console: the option, the variable or the renderer that decided.
    QString reason;
};

namespace SceneGraph {

// "software" or "opengl" (the names --renderer takes); none for anything else.
std::optional<SceneGraphBackend> backendNamed(const QString& name);

// OpenGL drawn by the processor: Mesa's llvmpipe, softpipe and swrast, the Windows basic renderer.
bool isSoftwareRasterizer(const QString& renderer);

// The back end for this start. The command line wins, then QT_QUICK_BACKEND; otherwise the renderer
// decides (asked only then): a software rasteriser or no OpenGL at all gives the software back end.
SceneGraphChoice choose(std::optional<SceneGraphBackend> commandLine, const QByteArray& quickBackendVariable,
                        const std::function<RendererName()>& renderer);

} // namespace SceneGraph

// Finds the OpenGL renderer of a display without building a window: from a small cache file when
// its key (the display, the GL driver libraries' identities, the variables that steer them) still
// fits, otherwise in a child process that asks EGL, so the driver never loads into this process.
// Start it early; `result` waits for the answer and remembers it for the next start.
class RendererProbe {
public:
    // Asks the driver; runs in the child. `platform` is the Qt platform ("xcb", "wayland", ...).
    using Query = std::function<RendererName(const QString& platform)>;

    RendererProbe(QString platform, QString cacheFile, Query query = &RendererProbe::queryEgl);
    ~RendererProbe(); // a child that did not answer is ended
    RendererProbe(const RendererProbe&) = delete;
    RendererProbe& operator=(const RendererProbe&) = delete;

    // The renderer; waits up to `wait` for the child (a child that does not answer in time or dies
    // counts as no OpenGL). An answer from the child is written to the cache file.
    RendererName result(std::chrono::milliseconds wait);
    bool answeredFromCache() const { return fromCache_; }

    // What the cached answer is valid for.
    static QByteArray cacheKey(const QString& platform);
    // $XDG_CACHE_HOME/tavrin/renderer.cache (~/.cache when unset).
    static QString defaultCacheFile();
    // The renderer EGL reports for `platform`'s display; none without a display or OpenGL.
    static RendererName queryEgl(const QString& platform);

private:
    void readCache();
    void writeCache(const RendererName& renderer) const;
    void endChild();

    QString platform_;
    QString cacheFile_;
    QByteArray key_;
    bool fromCache_ = false;
    bool done_ = false;
    RendererName cached_;
    pid_t child_ = -1;
    int pipe_ = -1;
};

} // namespace Platform
