pragma Singleton
import QtQuick

// Text styles, colours and metrics shared by every screen (light appearance, default text size).
QtObject {
    readonly property string fontFamily: "Noto Sans CJK KR"
    readonly property string emojiFontFamily: "Noto Color Emoji"

    // Named text styles, in pixels.
    readonly property int largeTitle: 34
    readonly property int title: 28
    readonly property int title2: 22
    readonly property int title3: 20
    readonly property int headline: 17
    readonly property int body: 17
    readonly property int callout: 16
    readonly property int subheadline: 15
    readonly property int footnote: 13
    readonly property int caption: 12
    readonly property int caption2: 11

    // A font for a named style; headline is semibold unless a weight is given.
    function font(style, weight) {
        const size = this[style] !== undefined ? this[style] : body
        const defaultWeight = style === "headline" ? Font.DemiBold : Font.Normal
        return Qt.font({ families: [fontFamily, emojiFontFamily], pixelSize: size,
                         weight: weight !== undefined ? weight : defaultWeight })
    }

    // Named colours.
    readonly property color blue: "#007AFF"
    readonly property color red: "#FF3B30"
    readonly property color orange: "#FF9500"
    readonly property color green: "#34C759"
    readonly property color gray: "#8E8E93"
    readonly property color systemGray2: "#AEAEB2"
    readonly property color systemGray3: "#C7C7CC"
    readonly property color systemGray4: "#D1D1D6"
    readonly property color systemGray5: "#E5E5EA"
    readonly property color systemGray6: "#F2F2F7"
    readonly property color white: "#FFFFFF"
    readonly property color black: "#000000"
    readonly property color label: "#000000"
    readonly property color secondary: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.6)
    readonly property color tertiary: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.3)
    readonly property color separator: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.29)
    readonly property color systemBackground: "#FFFFFF"
    readonly property color groupedBackground: "#F2F2F7"
    readonly property color searchFieldFill: Qt.rgba(118 / 255, 118 / 255, 128 / 255, 0.12)
    readonly property color barBackground: "#F9F9F9"
    readonly property color dimming: Qt.rgba(0, 0, 0, 0.35)
    // Pointer and keyboard feedback on a desktop.
    readonly property color rowHover: "#F5F5F7"
    readonly property color hoverFill: Qt.rgba(118 / 255, 118 / 255, 128 / 255, 0.12)
    readonly property color focusRing: Qt.rgba(0, 122 / 255, 1, 0.6)

    // A named colour at an opacity: Theme.withOpacity(Theme.gray, 0.2).
    function withOpacity(base, opacity) {
        return Qt.rgba(base.r, base.g, base.b, base.a * opacity)
    }
    function grayOpacity(opacity) {
        return withOpacity(gray, opacity)
    }
    // A colour by its name as view models give it ("blue", "gray", "systemGray2", ...).
    function color(name) {
        const value = this[name]
        return value !== undefined && typeof value !== "function" ? value : label
    }

    // Metrics.
    readonly property int minimumTapSize: 44
    readonly property int rowHeight: 44
    readonly property int horizontalMargin: 16
    readonly property int cornerRadius: 10
    // On a wide window the content keeps to a centred column of this width at most.
    readonly property int readableWidth: 640
    readonly property int tabMaxWidth: 160
}
