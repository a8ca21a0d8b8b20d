import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Tavrin.Kit
import Tavrin.Import

// The archive's import action: a file chooser for audio files whose choice goes to the import, as
// a drop on the window does.
IconButton {
    id: button

    property ImportViewModel importer: null

    objectName: "importButton"
    visible: importer !== null
    symbol: "square.and.arrow.down"
    symbolSize: Theme.title3 + 4
    tint: Theme.blue
    description: qsTr("파일 가져오기")
    onClicked: chooser.open()

    FileDialog {
        id: chooser
        objectName: "importChooser"
        title: qsTr("파일 가져오기")
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("오디오 파일 (%1)").arg("*.wav *.m4a *.mp3 *.aac *.flac *.ogg *.oga *.opus *.wma *.aif *.aiff *.caf *.webm *.mp4"),
                      qsTr("모든 파일 (%1)").arg("*")]
        onAccepted: if (button.importer) button.importer.importUrls(selectedFiles)
    }
}
