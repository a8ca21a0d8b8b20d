import QtQuick
import QtQuick.Controls.Basic

// A button showing only a symbol; description is its Korean accessible name and tooltip. Hover
// fill and focus ring as TextButton.
AbstractButton {
    id: control

    property string symbol
    property string description
    property int symbolSize: Theme.title
    property color tint: Theme.blue

    padding: 0
    // The keyboard reaches it by Tab; a click leaves the focus where it was.
    focusPolicy: Qt.TabFocus
    implicitWidth: Math.max(Theme.minimumTapSize, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight + topPadding + bottomPadding)

    contentItem: SymbolImage {
        name: control.symbol
        size: control.symbolSize
        color: control.enabled ? control.tint : Theme.systemGray2
        opacity: control.down ? 0.4 : 1
    }
    background: Rectangle {
        radius: Math.min(width, height) / 2
        color: control.hovered && control.enabled ? Theme.hoverFill : "transparent"
    }
    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
    FocusRing { target: control; targetRadius: Math.min(control.width, control.height) / 2; inset: 0 }

    // The description shows on hover after the platform's delay, and is read as the description too.
    ToolTip.text: description
    ToolTip.visible: hovered && description.length > 0
    ToolTip.delay: Theme.toolTipDelay

    Accessible.role: Accessible.Button
    Accessible.name: description
    Accessible.description: description
    Accessible.onPressAction: if (enabled) clicked()
    // Return presses it too, for where Space has another use (a player's play and pause).
    Keys.onReturnPressed: event => { if (enabled) clicked(); event.accepted = true }
    Keys.onEnterPressed: event => { if (enabled) clicked(); event.accepted = true }
}
