import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Archive

// The now-playing bar at the bottom of the archive: the recording the player holds and where it
// stands; a press on it opens that recording, the buttons play or pause and stop it. It takes room
// only while the player holds a recording; while `covered` (a sheet or alert over the archive) it
// keeps its room but shows nothing, so nothing of it takes input or reaches screen readers.
Item {
    id: bar

    property NowPlayingViewModel model: null
    property bool covered: false
    readonly property bool shown: model !== null && model.shown

    implicitHeight: shown ? 56 : 0
    clip: true

    Rectangle {
        objectName: "nowPlayingBar"
        anchors.fill: parent
        visible: bar.shown && !bar.covered
        color: Theme.barBackground

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.separator
        }

        AbstractButton {
            id: opener
            objectName: "nowPlayingOpen"
            anchors.left: parent.left
            anchors.right: controls.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            focusPolicy: Qt.TabFocus
            leftPadding: Theme.horizontalMargin
            rightPadding: 8
            onClicked: if (bar.model) bar.model.open()
            contentItem: Item {
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: 2
                    Label {
                        objectName: "nowPlayingTitle"
                        width: parent.width
                        text: bar.model ? bar.model.title : ""
                        elide: Text.ElideMiddle
                        font: Theme.font("subheadline", Font.DemiBold)
                        color: Theme.label
                        Accessible.ignored: true
                    }
                    Label {
                        objectName: "nowPlayingPosition"
                        text: bar.model ? bar.model.positionText : ""
                        font.pixelSize: Theme.footnote
                        color: Theme.gray
                        Accessible.ignored: true
                    }
                }
            }
            background: Rectangle {
                color: opener.hovered ? Theme.hoverFill : "transparent"
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            FocusRing { target: opener; targetRadius: 0; inset: 2 }
            Accessible.role: Accessible.Button
            //: Opens the recording %1 that the player holds.
            Accessible.name: bar.model ? qsTr("%1 열기").arg(bar.model.title) : ""
            Accessible.description: bar.model ? bar.model.positionText : ""
            Accessible.onPressAction: clicked()
        }

        Row {
            id: controls
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            IconButton {
                objectName: "nowPlayingPlay"
                symbol: bar.model ? bar.model.playSymbol : "play.circle.fill"
                symbolSize: Theme.title
                tint: Theme.label
                description: bar.model ? bar.model.playDescription : qsTr("재생")
                onClicked: bar.model.playPause()
            }
            IconButton {
                objectName: "nowPlayingClose"
                symbol: "xmark"
                symbolSize: Theme.title3
                tint: Theme.gray
                description: qsTr("재생 중지")
                onClicked: bar.model.close()
            }
        }
    }
}
