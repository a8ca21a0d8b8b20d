pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import Tavrin.Kit
import Tavrin.Archive

// The guide: the product name, two points that slide in one after the other (the padlock closes
// at the end), and the looping clip.
Item {
    id: screen

    required property GuideViewModel viewModel

    implicitWidth: 390
    implicitHeight: 633
    clip: true

    Component.onCompleted: viewModel.appear()

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        spacing: 12

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tavrin"
            font: Theme.font("largeTitle", Font.Bold)
            color: Theme.label
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6

            // Moves in from the leading edge of the screen while it fades in.
            Item {
                width: boltRow.implicitWidth
                height: boltRow.implicitHeight
                Row {
                    id: boltRow
                    objectName: "speedPoint"
                    spacing: 8
                    x: screen.viewModel.showFirstTextAndIcon ? 0 : -screen.width
                    opacity: screen.viewModel.showFirstTextAndIcon ? 1 : 0
                    visible: opacity > 0
                    Behavior on x { NumberAnimation { duration: 1000; easing.type: Easing.InOutQuad } }
                    Behavior on opacity { NumberAnimation { duration: 1000; easing.type: Easing.InOutQuad } }
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "bolt.fill"
                        size: Theme.title2
                        color: Theme.orange
                    }
                    Label {
                        text: qsTr("속도는 빠르게")
                        font: Theme.font("title2", Font.DemiBold)
                        color: Theme.label
                    }
                }
            }

            // Moves in from the trailing edge while it fades in; the padlock closes afterwards.
            Item {
                width: lockRow.implicitWidth
                height: lockRow.implicitHeight
                Row {
                    id: lockRow
                    objectName: "safetyPoint"
                    spacing: 8
                    x: screen.viewModel.showSecondTextAndIcon ? 0 : screen.width
                    opacity: screen.viewModel.showSecondTextAndIcon ? 1 : 0
                    visible: opacity > 0
                    Behavior on x { NumberAnimation { duration: 1000; easing.type: Easing.InOutQuad } }
                    Behavior on opacity { NumberAnimation { duration: 1000; easing.type: Easing.InOutQuad } }
                    SymbolImage {
                        objectName: "padlock"
                        anchors.verticalCenter: parent.verticalCenter
                        name: screen.viewModel.padlockSymbol
                        size: Theme.title2
                        color: Theme.color(screen.viewModel.padlockColor)
                        Behavior on color { ColorAnimation { duration: 500; easing.type: Easing.InOutQuad } }
                    }
                    Label {
                        text: qsTr("보관은 안전하게")
                        font: Theme.font("title2", Font.DemiBold)
                        color: Theme.label
                    }
                }
            }
        }

        // 250 x 300 with 3 of padding, clipped to a rounded rectangle of radius 20.
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 250 + 2 * 3
            height: 300 + 2 * 3

            Item {
                id: videoFrame
                objectName: "guideVideo"
                anchors.centerIn: parent
                width: 250
                height: 300
                clip: true
                readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software

                // Made before the output, so that the player goes before the sink it draws into.
                // The sink is handed over once the window has drawn: a player linked earlier stalls
                // when the sink changes its renderer on entering the window.
                AmbienceVid {
                    id: clip
                    property bool windowDrawn: false
                    objectName: "ambienceVid"
                    videoSink: !windowDrawn ? null : videoFrame.software ? paintedVideo.videoSink : videoOutput.videoSink
                }
                Connections {
                    target: screen.Window.window
                    enabled: !clip.windowDrawn
                    function onFrameSwapped() { clip.windowDrawn = true }
                }
                VideoOutput {
                    id: videoOutput
                    anchors.fill: parent
                    visible: !videoFrame.software
                    fillMode: VideoOutput.PreserveAspectCrop
                }
                // The software renderer draws no VideoOutput: the frames are painted instead.
                VideoFramePainter {
                    id: paintedVideo
                    objectName: "paintedVideo"
                    anchors.fill: parent
                    visible: videoFrame.software
                }
            }
            // Covers what lies outside the rounded corners in the sheet's colour.
            Rectangle {
                anchors.fill: videoFrame
                anchors.margins: -corner.width
                radius: 20 + corner.width
                color: "transparent"
                border.width: corner.width
                border.color: Theme.systemBackground
                Item { id: corner; width: 12 }
            }
        }
    }
}
