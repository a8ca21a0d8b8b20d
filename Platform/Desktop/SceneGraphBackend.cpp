/*
 * Chooses between software and accelerated Qt Quick rendering: a --renderer choice wins, then
 * QT_QUICK_BACKEND, then the OpenGL renderer's name. That name comes from RendererProbe, which
 * forks a child to create an EGL context and read the renderer string, so a driver that crashes or
 * hangs stays out of the app. The parent reads the answer from a pipe before a deadline. Answers
 * are cached on disk under a key built from the platform, the display, the driver variables and
 * the identities of the driver files, so a driver change brings a new probe.
 */
#include "Platform/Desktop/SceneGraphBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <EGL/egl.h>

#include <cerrno>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {

namespace SceneGraph {

std::optional<SceneGraphBackend> backendNamed(const QString& name)
{
    // Only the exact names software and opengl are known; anything else gives none.
    if (name == u"software")
        return SceneGraphBackend::Software;
    if (name == u"opengl")
        return SceneGraphBackend::Accelerated;
    return std::nullopt;
}

bool isSoftwareRasterizer(const QString& renderer)
{
    // Hardware drivers may name LLVM too ("AMD Radeon ... LLVM 15.0.6"): only these names count.
    static const char* const rasterizers[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                              "basic render driver"};
    for (const char* name : rasterizers)
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

SceneGraphChoice choose(std::optional<SceneGraphBackend> commandLine, const QByteArray& quickBackendVariable,
                        const std::function<RendererName()>& renderer)
{
    // Only the last step calls renderer(), so the probe is waited for only when neither the
    // command line nor the variable decided.
    if (commandLine)
        return {*commandLine, false, QStringLiteral("--renderer")};
    // Any non-empty value other than software counts as accelerated.
    if (!quickBackendVariable.isEmpty())
        return {quickBackendVariable == "software" ? SceneGraphBackend::Software : SceneGraphBackend::Accelerated, true,
                "QT_QUICK_BACKEND=" + QString::fromLocal8Bit(quickBackendVariable)};
    const RendererName name = renderer();
    // A missing renderer name means no usable OpenGL, so software is chosen.
    if (!name)
        return {SceneGraphBackend::Software, false, QStringLiteral("no OpenGL")};
    return {isSoftwareRasterizer(*name) ? SceneGraphBackend::Software : SceneGraphBackend::Accelerated, false,
            "OpenGL renderer " + *name};
}

} // namespace SceneGraph

namespace {

constexpr const char* cacheVersion = "renderer-cache 1";

// The variables through which the user or the system steers which GL driver loads.
constexpr const char* driverVariables[] = {"LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE",
                                           "LIBGL_DRIVERS_PATH", "__GLX_VENDOR_LIBRARY_NAME",
                                           "__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS",
                                           "EGL_PLATFORM", "DRI_PRIME"};

// Gives one line per file: the path, inode, size and modification time down to nanoseconds. A path
// that cannot be stat'ed gets a dash instead. A replaced or rewritten file gives a different line.
QByteArray identity(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return path + " -\n";
    return path + ' ' + QByteArray::number(qulonglong(info.st_ino)) + ' ' + QByteArray::number(qlonglong(info.st_size)) +
           ' ' + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_mtim.tv_nsec)) + '\n';
}

// The files of the GL drivers: the vendor libraries beside libEGL, their DRI drivers, the vendor
// lists; an upgrade or another driver changes some identity.
QByteArray driverFiles()
{
    QByteArray text;
    Dl_info info {};
    QString libraryDir = QStringLiteral("/usr/lib");
    // Finds the folder of the libEGL holding eglGetDisplay, with links resolved. /usr/lib is used
    // when dladdr cannot tell.
    if (::dladdr(reinterpret_cast<void*>(&eglGetDisplay), &info) != 0 && info.dli_fname)
        libraryDir = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
    const QDir libraries(libraryDir);
    const QStringList vendors = libraries.entryList({QStringLiteral("libEGL_*.so*"), QStringLiteral("libGLX_*.so*")},
                                                    QDir::Files, QDir::Name);
    for (const QString& vendor : vendors)
        text += identity(QFile::encodeName(libraries.filePath(vendor)));
    const QDir dri(libraries.filePath(QStringLiteral("dri")));
    // The dri folder's own identity changes when entries are added or removed there.
    text += identity(QFile::encodeName(dri.path()));
    for (const QString& driver : dri.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name))
        text += identity(QFile::encodeName(dri.filePath(driver)));
    for (const char* vendorList : {"/usr/share/glvnd/egl_vendor.d", "/etc/glvnd/egl_vendor.d"})
        text += identity(vendorList);
    // The kernel's display drivers and a proprietary driver's version.
    const QDir drm(QStringLiteral("/sys/class/drm"));
    // Lists each card and render node with the target of its device/driver link.
    for (const QString& card : drm.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::AllEntries | QDir::System, QDir::Name))
        text += card.toUtf8() + ' ' + QFileInfo(drm.filePath(card) + "/device/driver").symLinkTarget().toUtf8() + '\n';
    QFile nvidia(QStringLiteral("/sys/module/nvidia/version"));
    if (nvidia.open(QIODevice::ReadOnly))
        text += "nvidia " + nvidia.readAll().trimmed() + '\n';
    return text;
}

QString displayOf(const QString& platform)
{
    // Wayland falls back to wayland-0 when WAYLAND_DISPLAY is unset. Other platforms use DISPLAY,
    // which is empty when unset.
    if (platform.startsWith(u"wayland"))
        return qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    return qEnvironmentVariable("DISPLAY");
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        // Retries when a signal interrupts the write. Any other error, or a write of zero bytes,
        // returns false.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Gives one line without its newline: renderer followed by the name, or none for no OpenGL.
QByteArray encode(const RendererName& renderer) { return renderer ? "renderer " + renderer->toUtf8() : QByteArray("none"); }

std::optional<RendererName> decode(const QByteArray& line)
{
    // There are three outcomes. none gives a present optional holding an empty name, meaning no
    // OpenGL. renderer followed by text gives that name. Anything else, including renderer with
    // nothing after it, gives an absent optional, meaning unreadable.
    if (line == "none")
        return std::optional<RendererName>(std::in_place);
    if (line.startsWith("renderer ") && line.size() > 9)
        return std::optional<RendererName>(std::in_place, QString::fromUtf8(line.mid(9)));
    return std::nullopt;
}

} // namespace

RendererProbe::RendererProbe(QString platform, QString cacheFile, Query query)
    : platform_(std::move(platform)), cacheFile_(std::move(cacheFile)), key_(cacheKey(platform_))
{
    // With a matching cache no child is forked, and result returns the cached answer.
    readCache();
    if (fromCache_)
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    child_ = ::fork();
    if (child_ == 0) {
        // The child: driver messages stay out of the app's console; the answer goes up the pipe.
        ::close(fds[0]);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        // The child writes its answer and leaves through _exit, skipping the exit handlers and
        // stream flushes it copied from the app.
        const RendererName renderer = query(platform_);
        _exit(writeAll(fds[1], encode(renderer)) ? 0 : 1);
    }
    ::close(fds[1]);
    // After a failed fork pipe_ stays -1, so result returns cached_ without waiting.
    if (child_ < 0) {
        ::close(fds[0]);
        return;
    }
    pipe_ = fds[0];
}

RendererProbe::~RendererProbe() { endChild(); }

void RendererProbe::endChild()
{
    if (pipe_ >= 0)
        ::close(pipe_);
    pipe_ = -1;
    // The child is killed first so that a hung one cannot block waitpid. The wait then reaps it,
    // retrying on EINTR.
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    child_ = -1;
}

RendererName RendererProbe::result(std::chrono::milliseconds wait)
{
    // Only the first call waits. Later calls, a cached answer or a probe that never started all
    // return cached_ at once.
    if (done_ || fromCache_ || pipe_ < 0) {
        done_ = true;
        return cached_;
    }
    done_ = true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    QByteArray answer;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable {pipe_, POLLIN, 0};
        // The time left is recomputed on each turn and never drops below zero. For example, with
        // 2000 ms asked and 1800 ms spent, poll waits 200 ms.
        const int ready = ::poll(&readable, 1, int(std::max<qint64>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break; // no answer in time
        char buffer[512];
        const ssize_t got = ::read(pipe_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or a read error means the child has finished writing.
        if (got <= 0)
            ended = true;
        else
            answer.append(buffer, got);
    }
    if (!ended) {
        endChild(); // a driver that hangs: no OpenGL for this start, asked again next time
        return cached_ = std::nullopt;
    }
    ::close(pipe_);
    pipe_ = -1;
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    // The answer counts only when the child exited normally with status 0. A child killed by a
    // signal, or one that exits 1 after a failed write, gives no renderer.
    const bool answered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto renderer = answered ? decode(answer) : std::nullopt;
    // A child that crashed in the driver means no usable OpenGL; that is remembered too.
    cached_ = renderer.value_or(std::nullopt);
    // Written even when there is no renderer, so a driver that crashes is not probed again until
    // the key changes.
    writeCache(cached_);
    return cached_;
}

QByteArray RendererProbe::cacheKey(const QString& platform)
{
    // For example, platform xcb on :0 gives the lines platform xcb and display :0. Then comes one
    // NAME=value line for each driver variable that is set, then the driver files.
    QByteArray key = "platform " + platform.toUtf8() + "\ndisplay " + displayOf(platform).toUtf8() + '\n';
    for (const char* variable : driverVariables)
        if (qEnvironmentVariableIsSet(variable))
            key += QByteArray(variable) + '=' + qgetenv(variable) + '\n';
    return key + driverFiles();
}

QString RendererProbe::defaultCacheFile()
{
    QString home = qEnvironmentVariable("XDG_CACHE_HOME");
    // An empty or relative XDG_CACHE_HOME falls back to ~/.cache.
    if (home.isEmpty() || QDir::isRelativePath(home))
        home = QDir::homePath() + QStringLiteral("/.cache");
    return home + QStringLiteral("/tavrin/renderer.cache");
}

// File: the version line, the key's length and bytes, then the answer line.
void RendererProbe::readCache()
{
    QFile file(cacheFile_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // At most 64 KiB is read, so a cache whose header and key go past that never matches and the
    // probe runs.
    const QByteArray text = file.read(64 * 1024);
    const QByteArray header = QByteArray(cacheVersion) + '\n' + QByteArray::number(key_.size()) + '\n';
    if (!text.startsWith(header) || text.mid(header.size(), key_.size()) != key_)
        return;
    QByteArray answer = text.mid(header.size() + key_.size());
    // A missing final newline marks a cut-off file.
    if (!answer.endsWith('\n'))
        return;
    answer.chop(1);
    // An unreadable answer line leaves fromCache_ false, so the constructor forks a probe.
    if (const auto renderer = decode(answer)) {
        cached_ = *renderer;
        fromCache_ = true;
    }
}

void RendererProbe::writeCache(const RendererName& renderer) const
{
    if (cacheFile_.isEmpty())
        return;
    const QFileInfo target(cacheFile_);
    if (!QDir().mkpath(target.absolutePath()))
        return;
    // The cache is written to a .new file and renamed over the old one, so a reader never sees
    // half a file. On failure the temporary file is removed.
    QFile temporary(cacheFile_ + ".new");
    if (!temporary.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray text = QByteArray(cacheVersion) + '\n' + QByteArray::number(key_.size()) + '\n' + key_ +
                            encode(renderer) + '\n';
    const bool written = temporary.write(text) == text.size();
    temporary.close();
    if (!written || ::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(cacheFile_).constData()) != 0)
        temporary.remove();
}

RendererName RendererProbe::queryEgl(const QString& platform)
{
    EGLenum eglPlatform = 0;
    // Wayland and X11 displays are asked for by platform; any other platform name uses the default
    // display.
    if (platform.startsWith(u"wayland")) {
        if (!qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
            return std::nullopt;
        eglPlatform = 0x31D8; // EGL_PLATFORM_WAYLAND_KHR
    } else if (platform.startsWith(u"xcb") || platform.startsWith(u"offscreen")) {
        // The offscreen platform draws with GLX on $DISPLAY when there is one, without OpenGL otherwise.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return std::nullopt;
        eglPlatform = 0x31D5; // EGL_PLATFORM_X11_KHR
    }
    EGLDisplay display = eglPlatform ? eglGetPlatformDisplay(eglPlatform, EGL_DEFAULT_DISPLAY, nullptr)
                                     : eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return std::nullopt;
    RendererName name;
    // Desktop OpenGL is tried first and OpenGL ES 2 is the fallback. The config and context
    // attributes follow whichever API was bound.
    const bool desktopGl = eglBindAPI(EGL_OPENGL_API);
    if (desktopGl || eglBindAPI(EGL_OPENGL_ES_API)) {
        const EGLint configWanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       desktopGl ? EGL_OPENGL_BIT : EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        if (eglChooseConfig(display, configWanted, &config, 1, &configs) && configs > 0) {
            const EGLint esVersion[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
            const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, desktopGl ? nullptr : esVersion);
            const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            // A 1x1 pbuffer gives the context a surface to be current on, without a window.
            const EGLSurface surface = eglCreatePbufferSurface(display, config, size);
            using GetString = const unsigned char* (*)(unsigned int);
            // glGetString is looked up through EGL, so this file calls no GL function directly.
            const auto getString = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
            if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE && getString &&
                eglMakeCurrent(display, surface, surface, context)) {
                constexpr unsigned int glRenderer = 0x1F01;
                if (const unsigned char* text = getString(glRenderer))
                    name = QString::fromUtf8(reinterpret_cast<const char*>(text));
                // The context is released before it and the surface are destroyed.
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            if (surface != EGL_NO_SURFACE)
                eglDestroySurface(display, surface);
            if (context != EGL_NO_CONTEXT)
                eglDestroyContext(display, context);
        }
    }
    // Runs on every path after a successful initialize. name stays empty when any step failed.
    eglTerminate(display);
    return name;
}

} // namespace Platform
