import QtQuick
import QtQuick.Controls.Basic

// A button showing only a symbol; description is its Korean accessible name.
AbstractButton {
    id: control

    property string symbol
    property string description
    property int symbolSize: Theme.title
    property color tint: Theme.blue

    padding: 0
    implicitWidth: Math.max(Theme.minimumTapSize, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight + topPadding + bottomPadding)

    contentItem: SymbolImage {
        name: control.symbol
        size: control.symbolSize
        color: control.enabled ? control.tint : Theme.systemGray2
        opacity: control.down ? 0.4 : 1
    }
    background: Item {}

    Accessible.role: Accessible.Button
    Accessible.name: description
    Accessible.onPressAction: if (enabled) clicked()
}
