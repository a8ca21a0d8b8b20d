import QtQuick

// A thin linear progress bar showing value out of total. When interactive, a press or drag
// reports scrubbed(x) with x in the bar's coordinates; the accessibility increase and decrease
// actions scrub a tenth of the width forward or back.
Item {
    id: bar

    property real value: 0
    property real total: 1
    property bool interactive: false
    property string accessibleName
    signal scrubbed(real x)

    readonly property real fraction: total > 0 ? Math.max(0, Math.min(1, value / total)) : 0
    readonly property real minimumValue: 0
    readonly property real maximumValue: total

    function step(direction) {
        if (interactive)
            scrubbed(Math.max(0, Math.min(width, fraction * width + direction * width / 10)))
    }

    implicitWidth: 330
    implicitHeight: 4

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.withOpacity(Theme.gray, 0.25)
    }
    Rectangle {
        objectName: "progressFill"
        width: bar.fraction * parent.width
        height: parent.height
        radius: height / 2
        color: Theme.blue
    }

    MouseArea {
        anchors.fill: parent
        anchors.topMargin: -12
        anchors.bottomMargin: -12
        enabled: bar.interactive
        preventStealing: true
        onPressed: mouse => bar.scrubbed(mouse.x)
        onPositionChanged: mouse => bar.scrubbed(mouse.x)
    }

    Accessible.role: interactive ? Accessible.Slider : Accessible.ProgressBar
    Accessible.name: accessibleName
    Accessible.onIncreaseAction: step(1)
    Accessible.onDecreaseAction: step(-1)
}
