pragma ComponentBehavior: Bound
import QtQuick
import Tavrin.Kit
import Tavrin.Archive

// The playback track of the detail sheet: the plain progress bar until the recording's peaks are
// known, then its waveform (fading in) as rounded bars, the played part in the accent colour and a
// playhead where the bar's progress ends. A press or drag anywhere on it reports scrubbed(x) in its
// own coordinates, exactly as the plain bar does. For assistive technology the whole track is one
// slider in every state, in seconds: a value set through it asks for seekRequested(seconds).
Item {
    id: track

    property WaveformViewModel waveform
    property real value: 0
    property real total: 1
    property string accessibleName
    property bool interactive: true
    signal scrubbed(real x)
    signal seekRequested(real seconds)

    readonly property bool shown: waveform !== null && waveform.ready
    readonly property real fraction: total > 0 ? Math.max(0, Math.min(1, value / total)) : 0
    readonly property real barWidth: 2
    readonly property real barPitch: 3

    implicitWidth: 330
    implicitHeight: 36

    function requestPeaks() {
        if (waveform !== null && width > 0) {
            waveform.barCount = Math.floor((width + barPitch - barWidth) / barPitch)
            waveform.load(width)
        }
    }
    onWidthChanged: requestPeaks()
    onWaveformChanged: requestPeaks()
    Component.onCompleted: requestPeaks()

    LinearProgress {
        id: plain
        objectName: "plainProgress"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        value: track.value
        total: track.total
        interactive: track.interactive
        accessibleName: track.accessibleName
        Accessible.ignored: true
        opacity: track.shown ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 250 } }
        onScrubbed: x => track.scrubbed(x)
    }

    Item {
        id: drawing
        objectName: "waveform"
        anchors.fill: parent
        opacity: track.shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 250 } }

        Repeater {
            model: track.waveform !== null ? track.waveform.levels : []
            Rectangle {
                required property int index
                required property real modelData
                x: index * track.barPitch
                width: track.barWidth
                height: Math.max(track.barWidth, modelData * drawing.height)
                anchors.verticalCenter: parent.verticalCenter
                radius: width / 2
                color: Theme.systemGray3
            }
        }
        Item {
            objectName: "playedWaveform"
            width: track.fraction * drawing.width
            height: drawing.height
            clip: true
            Repeater {
                model: track.waveform !== null ? track.waveform.levels : []
                Rectangle {
                    required property int index
                    required property real modelData
                    x: index * track.barPitch
                    y: (drawing.height - height) / 2
                    width: track.barWidth
                    height: Math.max(track.barWidth, modelData * drawing.height)
                    radius: width / 2
                    color: Theme.blue
                }
            }
        }
        Rectangle {
            objectName: "playhead"
            x: Math.max(0, Math.min(drawing.width - width, track.fraction * drawing.width - width / 2))
            width: 2
            height: drawing.height + 6
            anchors.verticalCenter: parent.verticalCenter
            radius: 1
            color: Theme.blue
        }
    }

    // What screen readers see and set: value, minimum and maximum in seconds. A value set from
    // outside replaces the binding for a moment; it becomes a seek and the binding comes back.
    Item {
        id: slider
        objectName: "positionSlider"
        anchors.fill: parent
        property real value: track.value
        readonly property real minimumValue: 0
        readonly property real maximumValue: Math.max(0, track.total)
        readonly property real stepSize: 10
        onValueChanged: {
            if (value === track.value)
                return
            const seconds = value
            value = Qt.binding(() => track.value)
            if (track.interactive)
                track.seekRequested(Math.max(minimumValue, Math.min(maximumValue, seconds)))
        }
        Accessible.role: track.interactive ? Accessible.Slider : Accessible.ProgressBar
        Accessible.name: track.accessibleName
        Accessible.onIncreaseAction: if (track.interactive) track.seekRequested(Math.min(maximumValue, track.value + stepSize))
        Accessible.onDecreaseAction: if (track.interactive) track.seekRequested(Math.max(0, track.value - stepSize))
    }

    MouseArea {
        anchors.fill: parent
        enabled: track.shown && track.interactive
        preventStealing: true
        onPressed: mouse => track.scrubbed(mouse.x)
        onPositionChanged: mouse => track.scrubbed(mouse.x)
    }
}
