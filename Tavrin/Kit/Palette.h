#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <vector>

// The named colours of every screen, in a light and a dark appearance. QML reads them through
// Theme; the text colours are chosen so that text keeps a contrast of 4.5:1 on every background
// it is drawn on (textPairs), in both appearances.
class Palette {
public:
    enum class Scheme { Light, Dark };

    struct Entry {
        QString name;
        QColor light;
        QColor dark;
    };
    static const std::vector<Entry>& entries();
    // Name → colour for one appearance, as Theme binds them.
    static QVariantMap colors(Scheme scheme);
    static QColor color(Scheme scheme, const QString& name);

    // A colour drawn over another: what the eye sees where `top` is translucent.
    static QColor composite(const QColor& top, const QColor& bottom);
    // WCAG 2 contrast ratio of two opaque colours (1 to 21).
    static double contrast(const QColor& a, const QColor& b);

    // Where text of a colour is drawn on a background, by name; a background may be a colour
    // at an opacity over another ("gray@0.2/systemBackground": the keypad's digit keys).
    struct Pair {
        QString text;
        QString background;
    };
    static const std::vector<Pair>& textPairs();
    // Outlines that must stand out from what they surround (3:1).
    static const std::vector<Pair>& outlinePairs();
    // The opaque colour a background name stands for in one appearance.
    static QColor background(Scheme scheme, const QString& name);
};
