import QtQuick
import Tavrin.Kit

// One symbol drawn from the icon font: set name, size (pixels) and color.
Text {
    id: image

    property string name
    property real size: Theme.body

    text: name.length > 0 ? Symbols.glyph(name) : ""
    font.family: Symbols.fontFamily
    font.pixelSize: size
    color: Theme.label
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
