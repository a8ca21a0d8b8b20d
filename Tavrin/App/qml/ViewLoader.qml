import QtQuick

// Builds a view from its QML file with its view model, or nothing while there is none.
Loader {
    required property string file
    property string propertyName: "model"
    property QtObject viewModel: null
    function reload() {
        if (viewModel) {
            let properties = {}
            properties[propertyName] = viewModel
            setSource(Qt.resolvedUrl(file), properties)
        }
        else
            source = ""
    }
    onViewModelChanged: reload()
    Component.onCompleted: reload()
}
