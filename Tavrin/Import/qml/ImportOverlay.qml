pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Import

// Takes audio files dropped on the window to the import, and shows the import's progress and its
// line per file in a card at the bottom. Draws nothing while there is no import.
Item {
    id: overlay

    property ImportViewModel importer: null

    DropArea {
        id: dropArea
        objectName: "importDropArea"
        anchors.fill: parent
        enabled: overlay.importer !== null
        onEntered: (drag) => { drag.accepted = drag.hasUrls }
        onDropped: (drop) => {
            if (!drop.hasUrls)
                return
            overlay.importer.importUrls(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    Rectangle {
        objectName: "importDropHint"
        anchors.fill: parent
        anchors.margins: 8
        visible: dropArea.containsDrag
        radius: 14
        color: Theme.withOpacity(Theme.blue, 0.12)
        border.color: Theme.blue
        border.width: 2
        Label {
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: overlay.importer ? overlay.importer.dropHint : ""
            font: Theme.font("headline")
            color: Theme.blue
        }
    }

    Rectangle {
        id: card
        objectName: "importStatus"
        visible: overlay.importer !== null && overlay.importer.showsStatus
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        height: column.implicitHeight + 24
        radius: 14
        color: Theme.barBackground
        border.color: Theme.separator
        border.width: 1
        Accessible.role: Accessible.Grouping
        Accessible.name: overlay.importer ? overlay.importer.statusText : ""

        Column {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 8

            Row {
                width: parent.width
                spacing: 8
                Label {
                    objectName: "importStatusText"
                    width: parent.width - (closeButton.visible ? closeButton.width + parent.spacing : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    text: overlay.importer ? overlay.importer.statusText : ""
                    elide: Text.ElideMiddle
                    font: Theme.font("subheadline", Font.DemiBold)
                    color: Theme.label
                }
                TextButton {
                    id: closeButton
                    objectName: "importDismiss"
                    visible: overlay.importer !== null && !overlay.importer.busy
                    text: qsTr("닫기")
                    textSize: Theme.subheadline
                    onClicked: overlay.importer.dismiss()
                    Accessible.name: qsTr("가져오기 결과 닫기")
                    Accessible.onPressAction: clicked()
                }
            }

            LinearProgress {
                objectName: "importProgress"
                width: parent.width
                visible: overlay.importer !== null && overlay.importer.busy
                value: overlay.importer ? overlay.importer.progress : 0
                total: 1
                accessibleName: qsTr("가져오기 진행률")
            }

            Repeater {
                model: overlay.importer ? overlay.importer.messages : []
                Label {
                    required property string modelData
                    width: column.width
                    text: modelData
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Theme.font("footnote")
                    color: Theme.secondary
                }
            }
        }
    }
}
