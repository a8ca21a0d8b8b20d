/*
 * Checks the symbol table against the installed icon font package. Each table entry must name a
 * listed glyph with the same codepoint, and the font file must support it. A fixed set of screen
 * names must be present, and unknown names must give the fallback glyph with a single warning. The
 * QML SymbolImage and FramedSymbol views are loaded through QmlHarness to check the text, font and
 * drawn size they produce.
 */
#include "Tavrin/Kit/Symbols.h"

#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Platform/testing/TestEnvironment.h"

#include <QFile>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Read from the system's font package; when it is absent, the glyph test is skipped rather than
// failed.
const QString codepointList = QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");

// name -> codepoint, as the font package lists them ("lock": e897,)
std::map<QString, char32_t> packageCodepoints()
{
    QFile file(codepointList);
    std::map<QString, char32_t> codepoints;
    if (!file.open(QIODevice::ReadOnly))
        return codepoints;
    // Only names of lowercase letters, digits and underscores match, with the hex codepoint in
    // group 2; a later duplicate name overwrites an earlier one.
    static const QRegularExpression entry(QStringLiteral("\"([a-z0-9_]+)\":\\s*([0-9a-f]+)"));
    for (const auto& match : entry.globalMatch(QString::fromUtf8(file.readAll())))
        codepoints[match.captured(1)] = match.captured(2).toUInt(nullptr, 16);
    return codepoints;
}

TEST(Symbols, EveryScreenSymbolIsAGlyphOfTheIconFontUnderItsListedName)
{
    const auto listed = packageCodepoints();
    if (listed.empty())
        GTEST_SKIP() << "no codepoint list at " << codepointList.toStdString();
    const QRawFont font(Tavrin::Symbols::fontPath(), 24);
    ASSERT_TRUE(font.isValid());
    for (const auto& entry : Tavrin::Symbols::table()) {
        SCOPED_TRACE(entry.symbol);
        // ASSERT ends the test at the first entry whose name the package does not list, since at()
        // below would throw for it.
        ASSERT_TRUE(listed.count(entry.materialName)) << entry.materialName;
        EXPECT_EQ(listed.at(entry.materialName), entry.codepoint);
        EXPECT_TRUE(font.supportsCharacter(entry.codepoint));
    }
    EXPECT_TRUE(font.supportsCharacter(Tavrin::Symbols::fallbackCodepoint));
}

TEST(Symbols, CoversTheScreensNames)
{
    for (const char* name : {"lock.fill", "lock.open.fill", "faceid", "touchid", "delete.left", "checkmark.circle.fill",
                             "tray.full.fill", "gearshape", "waveform.badge.magnifyingglass", "book.pages.fill",
                             "bubble.and.pencil", "trash", "tray.and.arrow.up", "gobackward.10", "goforward.10",
                             "play.circle.fill", "pause.circle.fill", "bolt.fill", "arrow.up.right",
                             "magnifyingglass", "xmark"})
        EXPECT_TRUE(Tavrin::Symbols::contains(name)) << name;
}

TEST(Symbols, AnUnknownNameGivesTheFallbackGlyphAndOneWarning)
{
    const QString fallback = QString::fromUcs4(&Tavrin::Symbols::fallbackCodepoint, 1);
    Testing::StderrCapture capture;
    EXPECT_EQ(Tavrin::Symbols::character("waveform.unknown"), fallback);
    // Asking twice for the same unknown name must still leave one warning line, so warnings are
    // given once per name; the known name adds none.
    EXPECT_EQ(Tavrin::Symbols::character("waveform.unknown"), fallback);
    EXPECT_EQ(Tavrin::Symbols::character("lock.fill"), QString(QChar(0xe897)));
    EXPECT_EQ(capture.lines(), QStringList{"Unknown symbol name: waveform.unknown"});
}

TEST(Symbols, SymbolImageDrawsTheGlyphInTheIconFont)
{
    Testing::QmlHarness harness;
    ASSERT_TRUE(harness.load("SymbolImage.qml", {{"name", "trash"}, {"size", 30}}));
    QObject* image = harness.root();
    EXPECT_EQ(image->property("text").toString(), QString(QChar(0xe92e)));
    EXPECT_EQ(image->property("font").value<QFont>().family(), "Material Icons");
    EXPECT_EQ(image->property("font").value<QFont>().pixelSize(), 30);
    // Capture starts after the load, so only the warning caused by the renamed symbol is counted.
    Testing::StderrCapture capture;
    image->setProperty("name", "no.such.symbol");
    EXPECT_EQ(image->property("text").toString(), QString::fromUcs4(&Tavrin::Symbols::fallbackCodepoint, 1));
    EXPECT_EQ(capture.lines(), QStringList{"Unknown symbol name: no.such.symbol"});
}

// The box around the pixels that differ from the window's white.
QRect drawnBounds(const QImage& image)
{
    // Starts null; if no pixel differs from white it stays null, with zero width and height, and
    // the size checks below fail.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != Qt::white)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(Symbols, FramedSymbolStretchesTheShapeToItsFrame)
{
    // One tall frame and one square one: the 50 by 70 frame shows that width and height are
    // stretched independently, not kept to the glyph's own proportions.
    for (const auto& [name, frame] : {std::pair{"lock.fill", QSize(50, 70)}, std::pair{"checkmark.circle.fill", QSize(100, 100)}}) {
        SCOPED_TRACE(name);
        Testing::QmlHarness harness;
        ASSERT_TRUE(harness.load("FramedSymbol.qml", {{"name", name}}, QSize(160, 160)));
        auto* symbol = qobject_cast<QQuickItem*>(harness.root());
        symbol->setSize(frame);
        // RGB32 drops alpha, so pixelColor is compared against opaque white.
        const QRect drawn = drawnBounds(harness.grab().convertToFormat(QImage::Format_RGB32));
        // The drawn box must start at the frame's origin and match its size within one pixel.
        EXPECT_LE(std::abs(drawn.left()), 1);
        EXPECT_LE(std::abs(drawn.top()), 1);
        EXPECT_LE(std::abs(drawn.width() - frame.width()), 1) << drawn.width();
        EXPECT_LE(std::abs(drawn.height() - frame.height()), 1) << drawn.height();
    }
}

} // namespace
