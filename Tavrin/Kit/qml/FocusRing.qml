import QtQuick
import Tavrin.Kit

// The keyboard focus ring of `target` (by default the parent): shown while the target has the
// active focus and the user is working with the keyboard, never after a click or tap. `inset`
// draws it inside the target (for one that clips), a negative inset outside it.
Rectangle {
    id: ring

    property Item target: parent
    property real inset: -3
    property real targetRadius: 8

    // A child of the target, or its sibling.
    x: target ? (parent === target ? 0 : target.x) + inset : 0
    y: target ? (parent === target ? 0 : target.y) + inset : 0
    width: target ? target.width - 2 * inset : 0
    height: target ? target.height - 2 * inset : 0
    z: 1000
    radius: Math.max(0, targetRadius - inset)
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: target !== null && target.activeFocus && InputMode.keyboard
    Accessible.ignored: true
}
