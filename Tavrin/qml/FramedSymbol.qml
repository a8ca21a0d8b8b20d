import QtQuick
import Tavrin.Core

// A symbol stretched so that its drawn shape fills a width x height frame, as a resizable image
// does (the glyph's ink, not its font box, meets the frame's edges).
Item {
    id: frame

    property string name
    property color color: Theme.label

    readonly property string glyph: name.length > 0 ? Symbols.glyph(name) : ""
    readonly property rect ink: metrics.tightBoundingRect(glyph)

    FontMetrics {
        id: metrics
        font.family: Symbols.fontFamily
        font.pixelSize: 100
    }

    Text {
        text: frame.glyph
        font: metrics.font
        color: frame.color
        // Places the baseline origin so that the ink's top left corner is at (0, 0), then scales.
        x: -frame.ink.x
        y: -frame.ink.y - metrics.ascent
        transform: Scale {
            xScale: frame.ink.width > 0 ? frame.width / frame.ink.width : 1
            yScale: frame.ink.height > 0 ? frame.height / frame.ink.height : 1
            origin.x: frame.ink.x
            origin.y: frame.ink.y + metrics.ascent
        }
        Accessible.ignored: true
    }
}
