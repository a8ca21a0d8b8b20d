/*
 * Tests how the scene graph back end is chosen and the renderer probe. SceneGraph::choose takes an
 * explicit option first, then the environment variable, and only then asks the renderer through a
 * callback. backendNamed maps option strings to back ends. RendererProbe runs its query in a
 * separate process, waits for it in result(timeout), and stores the answer in a cache file.
 * Another probe with the same platform, DISPLAY and driver variables answers from that cache. The
 * fixture puts the cache in a temporary directory and sets DISPLAY.
 */
#include "Platform/Desktop/SceneGraphBackend.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include <unistd.h>

#include <gtest/gtest.h>

using Platform::RendererName;
using Platform::RendererProbe;
using Platform::SceneGraphBackend;

namespace {

constexpr auto Software = SceneGraphBackend::Software;
constexpr auto Accelerated = SceneGraphBackend::Accelerated;
// Generous limit for the probe's child process, so slow test machines still get an answer.
constexpr std::chrono::milliseconds answerWait{10000};

// Sets a variable for the test's span and puts the old value back.
class ScopedVariable {
public:
    // Records whether the variable existed and what it held before overwriting, so the destructor
    // can restore either state.
    ScopedVariable(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        // A null QByteArray means the variable is unset; any other value is set, even an empty
        // one.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// A query that ignores the platform and names the given renderer, so probes need no real OpenGL.
RendererProbe::Query answering(const QString& renderer)
{
    return [renderer](const QString&) { return RendererName(renderer); };
}

} // namespace

TEST(SceneGraphChoiceTest, RendererDecidesUnlessTheOptionOrTheVariableDoes)
{
    struct Case {
        const char* what;
        std::optional<SceneGraphBackend> option;
        QByteArray variable;
        RendererName renderer;
        SceneGraphBackend expected;
        // Expected true only when the variable, not the option or the renderer, made the choice.
        bool leftToEnvironment;
        // Whether the renderer query should run. Any option or variable skips it.
        bool rendererAsked;
    };
    // Precedence across these cases is option, then variable, then renderer. A missing renderer
    // counts as software.
    const Case cases[] = {
        {"llvmpipe", {}, {}, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), Software, false, true},
        {"softpipe", {}, {}, QStringLiteral("softpipe"), Software, false, true},
        {"old swrast", {}, {}, QStringLiteral("Mesa DRI swrast"), Software, false, true},
        {"no OpenGL at all", {}, {}, std::nullopt, Software, false, true},
        {"Intel GPU", {}, {}, QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), Accelerated, false, true},
        // radeonsi names the LLVM it compiles shaders with: still a GPU.
        {"AMD GPU", {}, {}, QStringLiteral("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)"),
         Accelerated, false, true},
        {"NVIDIA GPU", {}, {}, QStringLiteral("NVIDIA GeForce GTX 1650/PCIe/SSE2"), Accelerated, false, true},
        {"option opengl over llvmpipe", Accelerated, {}, QStringLiteral("llvmpipe"), Accelerated, false, false},
        {"option software over a GPU", Software, {}, QStringLiteral("NVIDIA GeForce"), Software, false, false},
        {"option wins over the variable", Accelerated, "software", QStringLiteral("llvmpipe"), Accelerated, false, false},
        {"variable software over a GPU", {}, "software", QStringLiteral("NVIDIA GeForce"), Software, true, false},
        {"variable rhi over llvmpipe", {}, "rhi", QStringLiteral("llvmpipe"), Accelerated, true, false},
    };
    for (const Case& c : cases) {
        bool asked = false;
        // The renderer comes as a callback, so choose decides whether to query at all; asked
        // records whether it ran.
        const auto choice = Platform::SceneGraph::choose(c.option, c.variable, [&] {
            asked = true;
            return c.renderer;
        });
        EXPECT_EQ(choice.backend, c.expected) << c.what;
        EXPECT_EQ(choice.leftToEnvironment, c.leftToEnvironment) << c.what;
        EXPECT_EQ(asked, c.rendererAsked) << c.what;
        // Every choice has to carry a non-empty reason.
        EXPECT_FALSE(choice.reason.isEmpty()) << c.what;
    }
}

TEST(SceneGraphChoiceTest, OptionNamesAreExact)
{
    EXPECT_EQ(Platform::SceneGraph::backendNamed(QStringLiteral("software")), Software);
    EXPECT_EQ(Platform::SceneGraph::backendNamed(QStringLiteral("opengl")), Accelerated);
    // Matching is exact: empty, capitalised and other names, and a trailing space, all give no
    // back end.
    for (const char* wrong : {"", "Software", "gl", "vulkan", "software "})
        EXPECT_FALSE(Platform::SceneGraph::backendNamed(QString::fromLatin1(wrong))) << wrong;
}

// Without a display there is nothing to ask: the headless app draws with the software back end.
TEST(SceneGraphChoiceTest, NoDisplayMeansNoOpenGL)
{
    const ScopedVariable display("DISPLAY", QByteArray());
    const ScopedVariable wayland("WAYLAND_DISPLAY", QByteArray());
    for (const char* platform : {"offscreen", "xcb", "wayland"})
        EXPECT_EQ(RendererProbe::queryEgl(QString::fromLatin1(platform)), std::nullopt) << platform;
}

class RendererProbeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A nested path under the temporary dir, so the probe has to create the missing folders to
    // write its cache.
    QString cacheFile = dir.filePath(QStringLiteral("cache/tavrin/renderer.cache"));
    // Takes part in the cache key, as the "another display" case below shows. The lambda queries
    // never open it.
    ScopedVariable display{"DISPLAY", ":42"};
};

TEST_F(RendererProbeTest, AnswerOfTheChildIsRememberedForTheNextStart)
{
    {
        RendererProbe probe(QStringLiteral("xcb"), cacheFile, answering(QStringLiteral("Test GPU 1")));
        // There is no cache yet, so the probe asks.
        EXPECT_FALSE(probe.answeredFromCache());
        EXPECT_EQ(probe.result(answerWait), QStringLiteral("Test GPU 1"));
    }
    ASSERT_TRUE(QFile::exists(cacheFile));
    // The next start does not ask: its child would have answered otherwise.
    RendererProbe again(QStringLiteral("xcb"), cacheFile, answering(QStringLiteral("Test GPU 2")));
    EXPECT_TRUE(again.answeredFromCache());
    EXPECT_EQ(again.result(answerWait), QStringLiteral("Test GPU 1"));
}

TEST_F(RendererProbeTest, CacheOfAnotherDriverOrDisplayIsAskedAgain)
{
    // Seeds the cache with llvmpipe for xcb and display :42.
    RendererProbe(QStringLiteral("xcb"), cacheFile, answering(QStringLiteral("llvmpipe"))).result(answerWait);
    struct Change {
        const char* what;
        std::function<std::unique_ptr<ScopedVariable>()> make;
        QString platform;
    };
    const Change changes[] = {
        {"another display", [] { return std::make_unique<ScopedVariable>("DISPLAY", ":43"); }, QStringLiteral("xcb")},
        {"driver forced", [] { return std::make_unique<ScopedVariable>("GALLIUM_DRIVER", "zink"); }, QStringLiteral("xcb")},
        {"software forced", [] { return std::make_unique<ScopedVariable>("LIBGL_ALWAYS_SOFTWARE", "1"); }, QStringLiteral("xcb")},
        {"another platform", [] { return std::unique_ptr<ScopedVariable>(); }, QStringLiteral("wayland")},
    };
    for (const Change& change : changes) {
        // Each change lasts only for this iteration, so the reseeding probe below runs with the
        // original environment.
        const auto changed = change.make();
        RendererProbe probe(change.platform, cacheFile, answering(QStringLiteral("GPU")));
        EXPECT_FALSE(probe.answeredFromCache()) << change.what;
        EXPECT_EQ(probe.result(answerWait), QStringLiteral("GPU")) << change.what;
        // Put the first answer back for the next change.
        RendererProbe(QStringLiteral("xcb"), cacheFile, answering(QStringLiteral("llvmpipe"))).result(answerWait);
    }
}

TEST_F(RendererProbeTest, DamagedCacheIsAskedAgain)
{
    RendererProbe(QStringLiteral("xcb"), cacheFile, answering(QStringLiteral("llvmpipe"))).result(answerWait);
    QFile file(cacheFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    // Empty, half the file, one byte short, a renamed key and raw NULs: each has to be rejected,
    // not read as a renderer.
    for (const QByteArray& damaged : {QByteArray(), good.left(good.size() / 2), good.left(good.size() - 1),
                                      QByteArray(good).replace("renderer llvmpipe", "rendering llvmpipe"),
                                      QByteArray("\0\0\0", 3)}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        RendererProbe probe(QStringLiteral("xcb"), cacheFile, answering(QStringLiteral("GPU")));
        EXPECT_FALSE(probe.answeredFromCache()) << damaged.toStdString();
        EXPECT_EQ(probe.result(answerWait), QStringLiteral("GPU"));
    }
}

// A driver that crashes the probe counts as no OpenGL, and is not loaded again on the next start.
TEST_F(RendererProbeTest, CrashInTheDriverMeansNoOpenGL)
{
    // The query kills its own process. The test survives, so the query ran in a child, and the
    // probe counts the death as no OpenGL.
    const RendererProbe::Query crashing = [](const QString&) -> RendererName {
        ::kill(::getpid(), SIGKILL);
        return QStringLiteral("unreachable");
    };
    EXPECT_EQ(RendererProbe(QStringLiteral("xcb"), cacheFile, crashing).result(answerWait), std::nullopt);
    RendererProbe again(QStringLiteral("xcb"), cacheFile, answering(QStringLiteral("GPU")));
    EXPECT_TRUE(again.answeredFromCache());
    EXPECT_EQ(again.result(answerWait), std::nullopt);
}

// A driver that does not answer in time: no OpenGL for this start, the child is ended, and the next
// start asks again.
TEST_F(RendererProbeTest, HangingDriverIsEndedAndAskedAgainNextTime)
{
    const RendererProbe::Query hanging = [](const QString&) -> RendererName {
        for (;;)
            ::pause();
    };
    // A zero timeout gives up at once instead of waiting for a child that never answers.
    EXPECT_EQ(RendererProbe(QStringLiteral("xcb"), cacheFile, hanging).result(std::chrono::milliseconds(0)), std::nullopt);
    // A timeout writes no cache, unlike a crash.
    EXPECT_FALSE(QFile::exists(cacheFile));
    RendererProbe again(QStringLiteral("xcb"), cacheFile, answering(QStringLiteral("GPU")));
    EXPECT_FALSE(again.answeredFromCache());
    EXPECT_EQ(again.result(answerWait), QStringLiteral("GPU"));
}

TEST_F(RendererProbeTest, NoOpenGLIsRemembered)
{
    // An empty RendererName means no OpenGL, and that answer is cached as well.
    const RendererProbe::Query none = [](const QString&) { return RendererName(); };
    EXPECT_EQ(RendererProbe(QStringLiteral("xcb"), cacheFile, none).result(answerWait), std::nullopt);
    RendererProbe again(QStringLiteral("xcb"), cacheFile, answering(QStringLiteral("GPU")));
    EXPECT_TRUE(again.answeredFromCache());
    EXPECT_EQ(again.result(answerWait), std::nullopt);
}
