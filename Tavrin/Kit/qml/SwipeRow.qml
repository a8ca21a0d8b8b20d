import QtQuick
import QtQuick.Controls.Basic

// A list row whose content slides left to reveal one trailing action ("삭제" with "trash" unless
// set otherwise). A tap on the content emits tapped(); the action button, or a swipe past most of
// the row's width, emits actionTriggered(). accessibleName names the row for screen readers.
// On a desktop: Enter or Space opens the row, Delete asks for the action, and a right click, the
// Menu key or Shift+F10 emit contextMenuRequested(x, y) (row coordinates). The action takes the
// keyboard only while it is revealed. As a list's delegate the row is closed whenever it is reused.
Item {
    id: row

    property string accessibleName
    property string actionText: qsTr("삭제")
    property string actionSymbol: "trash"
    property color actionColor: Theme.red
    // Drawn as selected (a tinted background).
    property bool selected: false
    default property alias content: contentArea.data
    signal tapped()
    // A click with Ctrl or Shift held (selecting rather than opening).
    signal modifiedTap(int modifiers)
    signal actionTriggered()
    signal contextMenuRequested(real x, real y)

    readonly property real actionWidth: 80
    readonly property real revealed: -slider.x
    readonly property bool isOpen: revealed > 0
    readonly property bool hovered: hover.hovered

    function close() {
        releaseAction()
        slider.x = 0
    }
    // Closed at once, without sliding: for a row that shows another recording from now on.
    function reset() {
        releaseAction()
        slider.animates = false
        slider.x = 0
        slider.animates = true
    }
    // The keyboard leaves the action before it hides.
    function releaseAction() {
        if (actionButton.activeFocus)
            row.forceActiveFocus()
    }
    function triggerAction() {
        close()
        actionTriggered()
    }
    function settle() {
        if (-slider.x > row.width * 0.6)
            triggerAction()
        else
            slider.x = -slider.x > actionWidth / 2 ? -actionWidth : 0
    }

    implicitWidth: 390
    implicitHeight: Theme.rowHeight + 16
    clip: true

    ListView.onPooled: reset()
    ListView.onReused: reset()

    Accessible.role: Accessible.Button
    Accessible.name: row.accessibleName
    Accessible.focusable: true
    Accessible.selectable: true
    Accessible.selected: row.selected
    Accessible.onPressAction: if (row.enabled) row.tapped()

    Keys.onPressed: event => {
        if (!row.enabled)
            return
        const menuKey = event.key === Qt.Key_Menu
                      || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                || (event.key === Qt.Key_Space && !event.isAutoRepeat)) {
            row.tapped()
        } else if (event.key === Qt.Key_Delete) {
            row.triggerAction()
        } else if (menuKey) {
            row.contextMenuRequested(Theme.horizontalMargin, row.height / 2)
        } else if (event.key === Qt.Key_Escape && row.isOpen) {
            row.close()
        } else {
            return
        }
        event.accepted = true
    }

    AbstractButton {
        id: actionButton
        objectName: "swipeAction"
        anchors.right: parent.right
        width: Math.max(row.actionWidth, row.revealed)
        height: parent.height
        // Hidden under the content, it takes neither the keyboard nor the pointer.
        focusPolicy: row.isOpen ? Qt.StrongFocus : Qt.NoFocus
        onClicked: if (row.isOpen) row.triggerAction()
        background: Rectangle {
            color: row.actionColor
            opacity: actionButton.hovered ? 0.85 : 1
        }
        contentItem: Column {
            anchors.centerIn: parent
            spacing: 2
            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: row.actionSymbol
                size: 22
                color: Theme.onAccent
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: row.actionText
                font.pixelSize: Theme.subheadline
                color: Theme.onAccent
                Accessible.ignored: true
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor; enabled: row.isOpen }
        FocusRing { inset: 3; targetRadius: 0; target: actionButton }
        Accessible.role: Accessible.Button
        Accessible.name: row.actionText
        Accessible.onPressAction: if (row.enabled) row.triggerAction()
    }

    Rectangle {
        id: slider
        objectName: "swipeContent"
        property bool animates: true
        width: row.width
        height: row.height
        // Opaque: the action must not show through.
        color: row.selected ? Qt.tint(Theme.systemBackground, Theme.withOpacity(Theme.blue, hover.hovered ? 0.2 : 0.14))
                            : hover.hovered && !row.isOpen ? Theme.rowHover : Theme.systemBackground
        Behavior on x {
            enabled: slider.animates && !swipe.active
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }

        Item {
            id: contentArea
            anchors.fill: parent
            anchors.leftMargin: Theme.horizontalMargin
            anchors.rightMargin: Theme.horizontalMargin
        }

        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            id: leftTap
            acceptedButtons: Qt.LeftButton
            onTapped: {
                if (slider.x < 0)
                    row.close()
                else if (leftTap.point.modifiers & (Qt.ControlModifier | Qt.ShiftModifier))
                    row.modifiedTap(leftTap.point.modifiers)
                else
                    row.tapped()
            }
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (eventPoint) => {
                row.close()
                const at = slider.mapToItem(row, eventPoint.position)
                row.contextMenuRequested(at.x, at.y)
            }
        }
        DragHandler {
            id: swipe
            yAxis.enabled: false
            xAxis.maximum: 0
            xAxis.minimum: -row.width
            onActiveChanged: if (!active) row.settle()
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.leftMargin: Theme.horizontalMargin
        anchors.right: parent.right
        height: 1
        color: Theme.separator
    }

    FocusRing {
        target: row
        inset: 2
        targetRadius: 6
    }
}
