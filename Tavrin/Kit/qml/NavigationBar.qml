import QtQuick

// The bar at the top of a screen: a title (large under the bar, or inline in it) with optional
// leading and trailing items, e.g. `trailing: TextButton { text: "다음" }`.
Rectangle {
    id: bar

    property string title
    property bool inlineTitle: false
    property alias leading: leadingRow.children
    property alias trailing: trailingRow.children

    readonly property int barHeight: 44

    implicitWidth: 390
    implicitHeight: inlineTitle ? barHeight : barHeight + largeTitle.implicitHeight + 8
    color: Theme.systemBackground

    Row {
        id: leadingRow
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.top: parent.top
        height: bar.barHeight
        spacing: 4
    }

    Text {
        id: inlineTitleText
        visible: bar.inlineTitle
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, bar.width - 2 * Math.max(leadingRow.width, trailingRow.width) - 32)
        height: bar.barHeight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        text: bar.title
        font: Theme.font("headline")
        color: Theme.label
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.top: parent.top
        height: bar.barHeight
        spacing: 4
        layoutDirection: Qt.RightToLeft
    }

    Text {
        id: largeTitle
        visible: !bar.inlineTitle
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: Theme.horizontalMargin
        anchors.rightMargin: Theme.horizontalMargin
        anchors.top: parent.top
        anchors.topMargin: bar.barHeight
        text: bar.title
        font: Theme.font("largeTitle", Font.Bold)
        color: Theme.label
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
