#pragma once

#include "Tavrin/Kit/Palette.h"

#include "Platform/Desktop/ColorSchemePortal.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPalette>
#include <QVariantMap>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace Tavrin {

// The appearance every screen draws in: light or dark, with the palette's colours for it. The app
// follows the desktop's colour scheme; the screenshot tool sets one.
class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY changed)

public:
    static Appearance& instance();
    static Appearance* create(QQmlEngine*, QJSEngine*); // the QML singleton: the one instance

    bool dark() const { return scheme_ == Palette::Scheme::Dark; }
    Palette::Scheme scheme() const { return scheme_; }
    QVariantMap colors() const { return colors_; }
    void setScheme(Palette::Scheme scheme);

    // Follows the portal from now on (its current scheme first).
    void follow(Platform::ColorSchemePortal& portal);

signals:
    void changed();

private:
    Appearance();

    Palette::Scheme scheme_ = Palette::Scheme::Light;
    QVariantMap colors_;
    // The application palette as it was before the first switch, for the way back to light.
    std::optional<QPalette> lightControlsPalette_;
};

} // namespace Tavrin
