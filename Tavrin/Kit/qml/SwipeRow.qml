import QtQuick
import QtQuick.Controls.Basic

// A list row whose content slides left to reveal one trailing action ("삭제" with "trash" unless
// set otherwise). A tap on the content emits tapped(); the action button, or a swipe past most of
// the row's width, emits actionTriggered(). accessibleName names the row for screen readers.
Item {
    id: row

    property string accessibleName
    property string actionText: "삭제"
    property string actionSymbol: "trash"
    property color actionColor: Theme.red
    default property alias content: contentArea.data
    signal tapped()
    signal actionTriggered()

    readonly property real actionWidth: 80
    readonly property real revealed: -slider.x

    function close() {
        slider.x = 0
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

    AbstractButton {
        id: actionButton
        objectName: "swipeAction"
        anchors.right: parent.right
        width: Math.max(row.actionWidth, row.revealed)
        height: parent.height
        onClicked: row.triggerAction()
        background: Rectangle { color: row.actionColor }
        contentItem: Column {
            anchors.centerIn: parent
            spacing: 2
            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: row.actionSymbol
                size: 22
                color: Theme.white
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: row.actionText
                font.pixelSize: Theme.subheadline
                color: Theme.white
                Accessible.ignored: true
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: row.actionText
        Accessible.onPressAction: row.triggerAction()
    }

    Rectangle {
        id: slider
        objectName: "swipeContent"
        width: row.width
        height: row.height
        color: Theme.systemBackground
        Behavior on x {
            enabled: !swipe.active
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }

        Item {
            id: contentArea
            anchors.fill: parent
            anchors.leftMargin: Theme.horizontalMargin
            anchors.rightMargin: Theme.horizontalMargin
        }

        TapHandler {
            onTapped: {
                if (slider.x < 0)
                    row.close()
                else
                    row.tapped()
            }
        }
        DragHandler {
            id: swipe
            yAxis.enabled: false
            xAxis.maximum: 0
            xAxis.minimum: -row.width
            onActiveChanged: if (!active) row.settle()
        }

        Accessible.role: Accessible.Button
        Accessible.name: row.accessibleName
        Accessible.onPressAction: row.tapped()
    }

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.leftMargin: Theme.horizontalMargin
        anchors.right: parent.right
        height: 1
        color: Theme.separator
    }
}
