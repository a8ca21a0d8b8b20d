pragma ComponentBehavior: Bound
import QtQuick
import Tavrin.Kit
import Tavrin.Lock

// A row of dots, one per digit of the passcode: filled for each digit entered, never the digits.
Row {
    id: dots

    required property PasscodeDotsViewModel model

    spacing: model.spacing

    Repeater {
        model: dots.model.dots
        Rectangle {
            required property bool modelData
            objectName: "passcodeDot"
            width: dots.model.dotSize
            height: dots.model.dotSize
            radius: width / 2
            color: modelData ? Theme.color(dots.model.filledColor)
                             : Theme.withOpacity(Theme.color(dots.model.emptyColor), dots.model.emptyOpacity)
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("%1자리 중 %2자리 입력됨").arg(dots.model.maxLength).arg(dots.model.filledCount)
}
