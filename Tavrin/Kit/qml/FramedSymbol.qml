import QtQuick
import Tavrin.Kit

// A symbol stretched so that its drawn shape fills a width x height frame, as a resizable image
// does (the glyph's shape, not its font box, meets the frame's edges).
Item {
    id: frame

    property string name
    property color color: Theme.label

    readonly property int glyphSize: 100
    readonly property rect ink: name.length > 0 ? Symbols.ink(name, glyphSize) : Qt.rect(0, 0, 0, 0)

    Text {
        id: glyph
        text: frame.name.length > 0 ? Symbols.glyph(frame.name) : ""
        font.family: Symbols.fontFamily
        font.pixelSize: frame.glyphSize
        color: frame.color
        // The baseline origin is put where the shape's top left corner lands on (0, 0), then the
        // shape is scaled about that corner.
        x: -frame.ink.x
        y: -frame.ink.y - glyph.baselineOffset
        transform: Scale {
            xScale: frame.ink.width > 0 ? frame.width / frame.ink.width : 1
            yScale: frame.ink.height > 0 ? frame.height / frame.ink.height : 1
            origin.x: frame.ink.x
            origin.y: frame.ink.y + glyph.baselineOffset
        }
        Accessible.ignored: true
    }
}
