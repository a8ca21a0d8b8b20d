/*
 * Holds the process-wide light or dark choice and its named colours, and exposes both to QML as
 * one singleton whose dark and colors properties share the changed signal. setScheme swaps the
 * colour map and, when a QGuiApplication exists, the application palette that Qt's own controls
 * draw with. That palette is either one built from the dark palette entries or the palette
 * captured before the first switch. follow applies a portal's current scheme once and then tracks
 * its schemeChanged signal.
 */
#include "Tavrin/Kit/Appearance.h"

#include <QJSEngine>

#include <QGuiApplication>
#include <QPalette>

namespace Tavrin {

namespace {

// Qt's own controls (text fields, menus, scroll bars) draw with the application palette.
QPalette darkControlsPalette()
{
    // c looks up a name's dark colour; a name missing from the palette table gives an invalid
    // QColor.
    const auto c = [](const char* name) { return Palette::color(Palette::Scheme::Dark, QString::fromLatin1(name)); };
    QPalette palette;
    palette.setColor(QPalette::Window, c("systemBackground"));
    palette.setColor(QPalette::WindowText, c("label"));
    palette.setColor(QPalette::Base, c("systemGray6"));
    palette.setColor(QPalette::AlternateBase, c("systemGray5"));
    palette.setColor(QPalette::Text, c("label"));
    palette.setColor(QPalette::PlaceholderText, c("gray"));
    palette.setColor(QPalette::Button, c("systemGray5"));
    palette.setColor(QPalette::ButtonText, c("label"));
    palette.setColor(QPalette::BrightText, c("white"));
    palette.setColor(QPalette::Highlight, c("blue"));
    palette.setColor(QPalette::HighlightedText, c("onAccent"));
    palette.setColor(QPalette::ToolTipBase, c("systemGray5"));
    palette.setColor(QPalette::ToolTipText, c("label"));
    palette.setColor(QPalette::Link, c("blue"));
    palette.setColor(QPalette::Light, c("systemGray4"));
    palette.setColor(QPalette::Midlight, c("systemGray5"));
    palette.setColor(QPalette::Mid, c("systemGray3"));
    palette.setColor(QPalette::Dark, c("systemGray2"));
    palette.setColor(QPalette::Shadow, c("black"));
    // setColor without a group sets every group, so these three calls must come after the ones
    // above to override only the disabled group.
    palette.setColor(QPalette::Disabled, QPalette::Text, c("systemGray2"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, c("systemGray2"));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, c("systemGray2"));
    return palette;
}

Palette::Scheme paletteScheme(Platform::ColorSchemePortal::Scheme scheme)
{
    // Any portal scheme other than Dark maps to Light.
    return scheme == Platform::ColorSchemePortal::Scheme::Dark ? Palette::Scheme::Dark : Palette::Scheme::Light;
}

} // namespace

Appearance* Appearance::create(QQmlEngine*, QJSEngine*)
{
    // CppOwnership keeps a QML engine from deleting the object that instance() hands to every
    // engine.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

Appearance& Appearance::instance()
{
    // Allocated on first use and never deleted.
    static Appearance* appearance = new Appearance; // lives as long as the process and its QML engines
    return *appearance;
}

// Starts light, matching the scheme_ default, so the colours and the flag agree before any
// setScheme.
Appearance::Appearance() : colors_(Palette::colors(Palette::Scheme::Light)) {}

void Appearance::setScheme(Palette::Scheme scheme)
{
    // An unchanged scheme touches neither palette and emits nothing.
    if (scheme == scheme_)
        return;
    // scheme_ starts Light and equal schemes return early, so the first real switch is always to
    // dark. That makes this capture the light application palette, which later switches back to
    // light restore.
    if (qGuiApp && !lightControlsPalette_)
        lightControlsPalette_ = QGuiApplication::palette();
    scheme_ = scheme;
    colors_ = Palette::colors(scheme);
    // Without a QGuiApplication only the colour map changes.
    if (qGuiApp)
        QGuiApplication::setPalette(scheme == Palette::Scheme::Dark ? darkControlsPalette() : *lightControlsPalette_);
    emit changed();
}

void Appearance::follow(Platform::ColorSchemePortal& portal)
{
    // The current scheme is applied first, so QML sees the right colours before any signal
    // arrives.
    setScheme(paletteScheme(portal.scheme()));
    connect(&portal, &Platform::ColorSchemePortal::schemeChanged, this,
            [this](Platform::ColorSchemePortal::Scheme scheme) { setScheme(paletteScheme(scheme)); });
}

} // namespace Tavrin
