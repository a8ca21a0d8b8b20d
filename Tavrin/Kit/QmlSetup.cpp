/*
 * Prepares QML engines for any view. A one-time, per-process step selects the Basic Controls
 * style, loads the icon font, checks for and sets the body font, and starts InputMode. Each engine
 * then gets the app's qrc module root as an import path. viewUrl finds a view file by searching
 * each module directory in the compiled-in resources.
 */
#include "Tavrin/Kit/QmlSetup.h"

#include "Tavrin/Kit/InputMode.h"
#include "Tavrin/Kit/Symbols.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

#include <cstdio>

namespace Tavrin::QmlSetup {

namespace {

constexpr const char* textFamily = "Noto Sans CJK KR";
constexpr const char* emojiFamily = "Noto Color Emoji";
constexpr int bodyPixelSize = 17;

void requireFamily(const QString& family, const char* package)
{
    // A missing family only prints a hint naming the package; Qt then falls back to another font.
    if (!QFontDatabase::families().contains(family))
        std::fprintf(stderr, "Font not found: %s (Debian package %s)\n", qPrintable(family), package);
}

void loadFonts()
{
    // The icon font is loaded from its file only when no installed family already provides it; a
    // negative id means the load failed.
    if (!QFontDatabase::families().contains(Symbols::fontFamily())
        && QFontDatabase::addApplicationFont(Symbols::fontPath()) < 0)
        std::fprintf(stderr, "Could not load the icon font %s\n", qPrintable(Symbols::fontPath()));
    requireFamily(textFamily, "fonts-noto-cjk");
    requireFamily(emojiFamily, "fonts-noto-color-emoji");

    QFont font;
    // Listing both families lets characters missing from the text font, such as emoji, fall back
    // to the emoji font.
    font.setFamilies({textFamily, emojiFamily});
    font.setPixelSize(bodyPixelSize);
    QGuiApplication::setFont(font);
}

void prepareProcess()
{
    static bool done = false;
    // Several engines may be prepared in one process; the style, fonts and filter are set up only
    // by the first.
    if (done)
        return;
    done = true;
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    loadFonts();
    InputMode::instance(); // follows input from now on, before any view asks
}

} // namespace

void prepare(QQmlEngine& engine)
{
    prepareProcess();
    engine.addImportPath(QString::fromLatin1(moduleRoot));
}

QUrl viewUrl(const QString& fileName)
{
    const QDir modules(QStringLiteral(":/qt/qml/Tavrin"));
    for (const QString& module : modules.entryList(QDir::Dirs)) {
        const QString path = modules.filePath(module + QLatin1Char('/') + fileName);
        if (QFile::exists(path))
            return QUrl(QStringLiteral("qrc") + path);
    }
    return {};
}

} // namespace Tavrin::QmlSetup
