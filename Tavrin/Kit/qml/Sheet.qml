import QtQuick
import QtQuick.Controls.Basic

// A sheet rising from the bottom to heightFraction of the window, shown exactly while `open`.
// Dragging it down, tapping outside it, Escape, or pressing the drag indicator emit dismissed();
// the owner then clears `open` (or keeps it, and the sheet springs back).
Item {
    id: sheet

    property bool open: false
    property real heightFraction: 0.4
    // The height its content needs, when it tells: the sheet then rises at least that far (within
    // the window, leaving a strip of what lies behind), and no less than heightFraction.
    property real contentHeight: 0
    property bool showsDragIndicator: true
    property string accessibleName
    default property alias content: body.data
    signal dismissed()

    // Where the overlay is drawn: the nearest enclosing item that presents overlays (the app's
    // content layer, which the lock screen covers), else the window's content.
    function overlayHost() {
        for (let item = sheet.parent; item; item = item.parent) {
            if (item.presentsOverlays === true)
                return item
        }
        return sheet.Window.contentItem
    }

    function finishDrag() {
        const dismissing = panel.dragOffset > panel.height * 0.25
        if (dismissing)
            sheet.dismissed()
        panel.dragOffset = 0
    }

    // What had the keyboard when the sheet opened gets it back when it closes.
    property Item opener: null
    function holds(item) {
        for (let inside = item; inside; inside = inside.parent) {
            if (inside === layer)
                return true
        }
        return false
    }
    function returnFocus() {
        if (opener && opener.visible && opener.enabled && !sheet.open)
            opener.forceActiveFocus()
        opener = null
    }

    onOpenChanged: {
        panel.moves = true
        if (open) {
            const focused = sheet.Window.activeFocusItem
            opener = focused && !holds(focused) ? focused : null
            layer.forceActiveFocus()
        } else if (opener) {
            Qt.callLater(returnFocus)
        }
    }

    FocusScope {
        id: layer
        parent: sheet.overlayHost()
        anchors.fill: parent
        z: 100
        enabled: sheet.open
        visible: sheet.open || panel.y < height
        Keys.onEscapePressed: sheet.dismissed()

        Rectangle {
            anchors.fill: parent
            color: Theme.dimming
            opacity: sheet.open ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            MouseArea {
                objectName: "sheetBackdrop"
                anchors.fill: parent
                enabled: sheet.open
                onClicked: sheet.dismissed()
            }
        }

        Rectangle {
            id: panel
            objectName: "sheetPanel"
            property real dragOffset: 0
            // Slides only once it has been opened or closed: taking its place in the window does not.
            property bool moves: false

            // On a wide window it keeps a readable width, centred, its rounded corners in view.
            width: Math.min(parent.width, Theme.readableWidth)
            x: Math.round((parent.width - width) / 2)
            height: Math.round(sheet.contentHeight > 0
                               ? Math.min(parent.height - 40, Math.max(parent.height * sheet.heightFraction,
                                                                       sheet.contentHeight + grabArea.height))
                               : parent.height * sheet.heightFraction)
            y: (sheet.open ? parent.height - height : parent.height) + dragOffset
            radius: 12
            color: Theme.systemBackground
            Behavior on y {
                enabled: panel.moves && !dragHandler.active
                NumberAnimation { duration: 250; easing.type: Easing.OutCubic }
            }
            Accessible.role: Accessible.Dialog
            Accessible.name: sheet.accessibleName

            // Keeps presses on the panel from reaching the backdrop.
            MouseArea { anchors.fill: parent }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }

            Item {
                id: grabArea
                width: parent.width
                height: 24
                DragHandler {
                    id: dragHandler
                    target: null
                    xAxis.enabled: false
                    onTranslationChanged: panel.dragOffset = Math.max(0, translation.y)
                    onActiveChanged: if (!active) sheet.finishDrag()
                }
                AbstractButton {
                    objectName: "sheetDragIndicator"
                    visible: sheet.showsDragIndicator
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 5
                    width: 36
                    height: 5
                    background: Rectangle { radius: 2.5; color: Theme.systemGray3 }
                    onClicked: sheet.dismissed()
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("닫기")
                    Accessible.onPressAction: sheet.dismissed()
                }
            }

            Item {
                id: body
                anchors.top: grabArea.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }
        }
    }
}
