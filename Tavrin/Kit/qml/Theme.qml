pragma Singleton
import QtQuick
import Tavrin.Kit

// Text styles, colours and metrics shared by every screen (default text size).
QtObject {
    readonly property string fontFamily: "Noto Sans CJK KR"
    readonly property string emojiFontFamily: "Noto Color Emoji"

    // Named text styles, in pixels.
    // A tooltip shows after the pointer rests this long, as in the desktop's own toolkits.
    readonly property int toolTipDelay: 700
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

    // Named colours of the current appearance (light or dark, as the desktop chooses).
    readonly property bool dark: Appearance.dark
    readonly property var palette: Appearance.colors
    readonly property color blue: palette.blue
    readonly property color red: palette.red
    readonly property color orange: palette.orange
    readonly property color green: palette.green
    readonly property color gray: palette.gray
    readonly property color systemGray2: palette.systemGray2
    readonly property color systemGray3: palette.systemGray3
    readonly property color systemGray4: palette.systemGray4
    readonly property color systemGray5: palette.systemGray5
    readonly property color systemGray6: palette.systemGray6
    readonly property color white: palette.white
    readonly property color black: palette.black
    readonly property color label: palette.label
    readonly property color secondary: palette.secondary
    readonly property color tertiary: palette.tertiary
    readonly property color separator: palette.separator
    readonly property color systemBackground: palette.systemBackground
    readonly property color groupedBackground: palette.groupedBackground
    readonly property color searchFieldFill: palette.searchFieldFill
    readonly property color barBackground: palette.barBackground
    readonly property color alertBackground: palette.alertBackground
    readonly property color dimming: palette.dimming
    readonly property color onAccent: palette.onAccent
    // Pointer and keyboard feedback on a desktop.
    readonly property color rowHover: palette.rowHover
    readonly property color hoverFill: palette.hoverFill
    readonly property color focusRing: palette.focusRing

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
