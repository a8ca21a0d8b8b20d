#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QRectF>
#include <QString>

#include <span>

namespace Tavrin {

// Maps the symbol names the screens use onto glyphs of the Material Icons font.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    struct Entry {
        const char* symbol;       // name used by the screens, e.g. "lock.fill"
        const char* materialName; // icon name in the font's codepoint list, e.g. "lock"
        char32_t codepoint;
    };

    static constexpr char32_t fallbackCodepoint = 0xe8fd; // "help_outline": a visible question mark

    using QObject::QObject;

    static std::span<const Entry> table();
    static bool contains(const QString& symbol);
    // The glyph for a symbol; an unknown name gives the fallback glyph and one console line per name.
    static QString character(const QString& symbol);
    static QString fontFamily() { return QStringLiteral("Material Icons"); }
    static QString fontPath();
    // Where a symbol's drawn shape lies at a pixel size, from its baseline origin (y up is negative).
    // The font's own metrics give the glyph's box, which is larger than the shape.
    static QRectF inkBounds(const QString& symbol, qreal pixelSize);

    Q_INVOKABLE QString glyph(const QString& symbol) const { return character(symbol); }
    Q_INVOKABLE bool known(const QString& symbol) const { return contains(symbol); }
    Q_INVOKABLE QRectF ink(const QString& symbol, qreal pixelSize) const { return inkBounds(symbol, pixelSize); }
};

} // namespace Tavrin
