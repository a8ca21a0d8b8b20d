pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Lock
import Tavrin.Settings

// The settings tab: a grouped form of four sections under a large title, with the support mail
// and passcode set-up sheets and the two confirmations. Every rule is the view model's; flips
// and taps go to it, and the switches show the stored values it binds.
Rectangle {
    id: screen

    required property SettingsViewModel model
    property bool appeared: false

    implicitWidth: 390
    implicitHeight: 844
    color: Theme.groupedBackground

    function syncAppearance() {
        if (visible && !appeared) {
            appeared = true
            model.appear()
        } else if (!visible && appeared) {
            appeared = false
            model.disappear()
        }
    }
    Component.onCompleted: syncAppearance()
    onVisibleChanged: syncAppearance()
    Component.onDestruction: if (appeared && model) model.disappear()

    // Section title above a card.
    component SectionHeader: Label {
        width: parent.width
        leftPadding: 2 * Theme.horizontalMargin
        rightPadding: 2 * Theme.horizontalMargin
        topPadding: 24
        bottomPadding: 7
        font: Theme.font("footnote")
        color: Theme.gray
    }

    // Explanation below a card.
    component SectionFooter: Label {
        width: parent.width
        leftPadding: 2 * Theme.horizontalMargin
        rightPadding: 2 * Theme.horizontalMargin
        topPadding: 7
        wrapMode: Text.Wrap
        font: Theme.font("footnote")
        color: Theme.gray
    }

    // The white rounded card holding a section's rows.
    component SectionCard: Rectangle {
        default property alias rows: rowColumn.data
        x: Theme.horizontalMargin
        width: parent.width - 2 * Theme.horizontalMargin
        height: rowColumn.height
        radius: Theme.cornerRadius
        color: Theme.systemBackground
        Column {
            id: rowColumn
            width: parent.width
        }
    }

    // One row's separator line, inset like the rows' text.
    component RowSeparator: Rectangle {
        x: Theme.horizontalMargin
        width: parent ? parent.width - Theme.horizontalMargin : 0
        height: 1
        color: Theme.separator
    }

    // A whole-row tappable text, tinted.
    component FormButton: AbstractButton {
        id: formButton
        property color tint: Theme.label
        width: parent.width
        height: Theme.rowHeight
        leftPadding: Theme.horizontalMargin
        rightPadding: Theme.horizontalMargin
        contentItem: Label {
            text: formButton.text
            font: Theme.font("body")
            color: formButton.tint
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        background: Rectangle { color: formButton.down ? Theme.systemGray5 : "transparent"; radius: Theme.cornerRadius }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
    }

    // A switch row with the card's margins.
    component FormSwitch: SwitchRow {
        x: Theme.horizontalMargin
        width: parent.width - 2 * Theme.horizontalMargin
    }

    NavigationBar {
        id: navigationBar
        objectName: "navigationBar"
        // A readable column on a wide window, as the archive's list keeps.
        width: Math.min(parent.width, Theme.readableWidth)
        x: Math.round((parent.width - width) / 2)
        z: 1
        color: Theme.groupedBackground
        title: screen.model.navigationTitle
    }

    Flickable {
        id: form
        objectName: "form"
        anchors.top: navigationBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: sections.height + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: sections
            width: Math.min(form.width, Theme.readableWidth)
            x: Math.round((form.width - width) / 2)

            SectionHeader { text: screen.model.generalHeader }
            SectionCard {
                FormSwitch {
                    objectName: "notificationSwitch"
                    text: screen.model.notificationToggleTitle
                    checked: screen.model.noti_status.value
                    enabled: screen.model.notificationToggleEnabled
                    onToggled: wanted => screen.model.userToggledNotifications(wanted)
                }
            }
            SectionFooter {
                objectName: "generalFooter"
                visible: !screen.model.generalFooterOpensSettings
                text: screen.model.generalFooter
            }
            AbstractButton {
                id: permissionNotice
                objectName: "permissionFooter"
                visible: screen.model.generalFooterOpensSettings
                width: parent.width
                text: screen.model.generalFooter
                padding: 0
                contentItem: SectionFooter {
                    text: permissionNotice.text
                    opacity: permissionNotice.down ? 0.5 : 1
                    Accessible.ignored: true
                }
                background: Item {}
                onClicked: screen.model.openAppSettings()
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: clicked()
            }

            SectionHeader { text: screen.model.securityHeader }
            SectionCard {
                FormSwitch {
                    objectName: "securitySwitch"
                    text: screen.model.securityToggleTitle
                    checked: screen.model.security_enabled.value
                    onToggled: wanted => screen.model.userToggledSecurity(wanted)
                }
                RowSeparator { visible: biometricSwitch.visible }
                FormSwitch {
                    id: biometricSwitch
                    objectName: "biometricSwitch"
                    visible: screen.model.biometricToggleVisible
                    text: screen.model.biometricToggleTitle
                    checked: screen.model.use_face_id.value
                    onToggled: wanted => screen.model.userToggledFaceID(wanted)
                }
                RowSeparator { visible: screen.model.passcodeRowsVisible }
                // How long the app may be out of focus before the lock comes back.
                Column {
                    objectName: "relockDelayRow"
                    visible: screen.model.passcodeRowsVisible
                    x: Theme.horizontalMargin
                    width: parent.width - 2 * Theme.horizontalMargin
                    topPadding: 10
                    bottomPadding: 10
                    spacing: 8
                    Label {
                        width: parent.width
                        text: screen.model.relockDelayTitle
                        font: Theme.font("body")
                        color: Theme.label
                        elide: Text.ElideRight
                    }
                    Row {
                        spacing: 6
                        Repeater {
                            model: screen.model.relockDelayOptions
                            delegate: RadioButton {
                                id: choice
                                required property var modelData
                                required property int index
                                readonly property bool chosen: screen.model.relockDelayIndex === index
                                // Checked only through the view model: a press asks for the choice.
                                checkable: false
                                checked: chosen
                                autoExclusive: false
                                indicator: null
                                text: modelData.label
                                leftPadding: 10
                                rightPadding: 10
                                topPadding: 6
                                bottomPadding: 6
                                contentItem: Label {
                                    text: choice.text
                                    font: Theme.font("subheadline")
                                    color: choice.chosen ? Theme.onAccent : Theme.label
                                    Accessible.ignored: true
                                }
                                background: Rectangle {
                                    radius: 8
                                    color: choice.chosen ? Theme.blue : (choice.down ? Theme.systemGray4 : Theme.systemGray5)
                                }
                                onClicked: screen.model.chooseRelockDelay(index)
                                Accessible.name: text
                                Accessible.onPressAction: clicked()
                            }
                        }
                    }
                }
                RowSeparator { visible: screen.model.passcodeRowsVisible }
                FormButton {
                    objectName: "changePasscodeButton"
                    visible: screen.model.passcodeRowsVisible
                    text: screen.model.changePasscodeTitle
                    tint: Theme.blue
                    onClicked: screen.model.changePasscode()
                }
                RowSeparator { visible: screen.model.passcodeRowsVisible }
                FormButton {
                    objectName: "removePasscodeButton"
                    visible: screen.model.passcodeRowsVisible
                    text: screen.model.removePasscodeTitle
                    tint: Theme.color(screen.model.removePasscodeColor)
                    onClicked: screen.model.requestRemovePasscode()
                }
            }
            SectionFooter { text: screen.model.securityFooter }

            SectionHeader { text: screen.model.labHeader; visible: screen.model.shortcutVisible }
            SectionCard {
                visible: screen.model.shortcutVisible
                FormButton {
                    objectName: "shortcutButton"
                    text: screen.model.shortcutTitle
                    onClicked: screen.model.openShortcut()
                }
            }
            SectionFooter { text: screen.model.labFooter; visible: screen.model.shortcutVisible }

            SectionHeader { text: screen.model.otherHeader }
            SectionCard {
                FormButton {
                    objectName: "syncButton"
                    text: syncSetup.title
                    onClicked: syncSetup.open()
                }
                RowSeparator {}
                FormButton {
                    objectName: "contactButton"
                    text: screen.model.contactTitle
                    onClicked: screen.model.toggleMailView()
                }
                RowSeparator { visible: screen.model.developerRowVisible }
                AbstractButton {
                    id: developerRow
                    objectName: "developerButton"
                    visible: screen.model.developerRowVisible
                    width: parent.width
                    height: 56
                    leftPadding: Theme.horizontalMargin
                    rightPadding: Theme.horizontalMargin
                    text: screen.model.developerTitle
                    contentItem: Item {
                        Column {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Label {
                                text: screen.model.developerTitle
                                font: Theme.font("subheadline")
                                color: Theme.label
                                Accessible.ignored: true
                            }
                            Label {
                                text: screen.model.developerSubtitle
                                font: Theme.font("caption")
                                color: Theme.secondary
                                Accessible.ignored: true
                            }
                        }
                        SymbolImage {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            name: screen.model.developerSymbol
                            size: Theme.caption
                            color: Theme.color(screen.model.developerSymbolColor)
                        }
                    }
                    background: Rectangle { color: developerRow.down ? Theme.systemGray5 : "transparent"; radius: Theme.cornerRadius }
                    onClicked: screen.model.openStorePage()
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.description: screen.model.developerSubtitle
                    Accessible.onPressAction: clicked()
                }
            }
        }
    }

    SyncSetupViewModel { id: syncSetup }

    Sheet {
        objectName: "syncSheet"
        open: syncSetup.isShowing
        heightFraction: 0.75
        accessibleName: syncSetup.title
        onDismissed: syncSetup.isShowing = false
        SyncSetupView {
            anchors.fill: parent
            model: syncSetup
        }
    }

    Sheet {
        objectName: "mailSheet"
        open: screen.model.isShowingMailView
        heightFraction: 0.95
        accessibleName: screen.model.contactTitle
        onDismissed: screen.model.isShowingMailView = false
        Loader {
            id: mailLoader
            property var composer: screen.model.mailView
            anchors.fill: parent
            onComposerChanged: if (composer) setSource(Qt.resolvedUrl("MailView.qml"), { model: composer })
            Component.onCompleted: composerChanged()
        }
    }

    Sheet {
        objectName: "setupSheet"
        open: screen.model.showPasscodeSetup
        heightFraction: 0.95
        accessibleName: screen.model.setupView ? screen.model.setupView.navigationTitle : ""
        onDismissed: screen.model.setupSheetDismissed()
        Loader {
            id: setupLoader
            property var flow: screen.model.setupView
            anchors.fill: parent
            // The keypad inside takes the keyboard while the sheet is open.
            focus: true
            // A finished flow is dropped by the view model: its screen goes with it.
            onFlowChanged: if (flow) setSource(Qt.resolvedUrl("../Lock/PasscodeSetupView.qml"), { model: flow }); else source = ""
            Component.onCompleted: flowChanged()
        }
    }

    Sheet {
        objectName: "currentPasscodeSheet"
        open: screen.model.showCurrentPasscodePrompt
        heightFraction: 0.95
        accessibleName: screen.model.currentPasscodePromptTitle
        onDismissed: screen.model.currentPasscodePromptDismissed()
        Loader {
            property var prompt: screen.model.currentPasscodePrompt
            anchors.fill: parent
            focus: true
            onPromptChanged: if (prompt) setSource(Qt.resolvedUrl("../Lock/AuthenticationView.qml"), { model: prompt }); else source = ""
            Component.onCompleted: promptChanged()
            onLoaded: (item as Item).forceActiveFocus()
        }
    }

    AlertDialog {
        objectName: "disableSecurityAlert"
        open: screen.model.showDisableSecurityAlert
        title: screen.model.disableAlertTitle
        message: screen.model.disableAlertMessage
        buttons: screen.model.disableAlertButtons
        onButtonClicked: index => screen.model.chooseDisableAlertButton(index)
    }

    AlertDialog {
        objectName: "removePasscodeAlert"
        open: screen.model.showRemovePasscodeAlert
        title: screen.model.removeAlertTitle
        message: screen.model.removeAlertMessage
        buttons: screen.model.removeAlertButtons
        onButtonClicked: index => screen.model.chooseRemoveAlertButton(index)
    }
}
