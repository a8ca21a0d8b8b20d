pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Archive

// The selected recording beside the list on a wide window: the same detail as the sheet, as a pane
// with a separator on its leading edge; a line of help while nothing is selected.
Rectangle {
    id: pane

    required property RecordingsListViewModel viewModel
    // The detail shown; a new one builds the pane's content afresh.
    readonly property RecordingDetailViewModel shown: viewModel.detail

    function rebuild() {
        detailLoader.source = ""
        if (shown && visible)
            detailLoader.setSource("RecordingDetailView.qml", { viewModel: shown })
    }
    onShownChanged: rebuild()
    onVisibleChanged: rebuild()

    color: Theme.systemBackground
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("녹음")

    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.separator
    }

    Label {
        objectName: "detailPanePlaceholder"
        anchors.centerIn: parent
        visible: pane.viewModel.detail === null
        text: qsTr("녹음을 선택하면 여기에 표시됩니다")
        font.pixelSize: Theme.body
        color: Theme.gray
    }

    Loader {
        id: detailLoader
        objectName: "detailPaneLoader"
        anchors.fill: parent
        anchors.topMargin: 16
        // A readable column, centred in a very wide pane.
        anchors.leftMargin: Math.max(1, Math.round((pane.width - Theme.readableWidth) / 2))
        anchors.rightMargin: Math.max(0, Math.round((pane.width - Theme.readableWidth) / 2))
        focus: true
    }
}
