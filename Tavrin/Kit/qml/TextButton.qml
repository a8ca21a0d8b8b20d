import QtQuick
import QtQuick.Controls.Basic

// A borderless text button with an optional leading symbol, tinted like a bar button. On a desktop
// it shows a light fill under the pointer and a ring while it has the keyboard focus.
Button {
    id: control

    property string symbol
    property color tint: Theme.blue
    property bool destructive: false
    property bool prominent: false
    property int textSize: Theme.body

    readonly property color foreground: !enabled ? Theme.systemGray2 : destructive ? Theme.red : tint

    flat: true
    // The keyboard reaches it by Tab; a click leaves the focus where it was.
    focusPolicy: Qt.TabFocus
    padding: 8
    spacing: 3
    font.pixelSize: textSize
    font.weight: prominent ? Font.DemiBold : Font.Normal

    contentItem: Row {
        spacing: control.spacing
        opacity: control.down ? 0.4 : 1
        SymbolImage {
            visible: control.symbol.length > 0
            name: control.symbol
            size: control.textSize
            color: control.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            font: control.font
            color: control.foreground
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
    }
    background: Rectangle {
        implicitWidth: Theme.minimumTapSize
        implicitHeight: Theme.minimumTapSize
        radius: 8
        color: control.hovered && control.enabled ? Theme.hoverFill : "transparent"
    }
    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
    FocusRing { target: control; targetRadius: 8; inset: 0 }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    // Return presses it too, for where Space has another use (a player's play and pause).
    Keys.onReturnPressed: event => { if (enabled) clicked(); event.accepted = true }
    Keys.onEnterPressed: event => { if (enabled) clicked(); event.accepted = true }
}
