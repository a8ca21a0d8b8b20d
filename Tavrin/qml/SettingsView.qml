import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Core as Core

// The settings tab: a grouped form of four sections under a large title, with the support mail
// and passcode set-up sheets and the two confirmations. Every rule is the view model's; flips
// and taps go to it, and the switches show the stored values it binds.
Rectangle {
    id: screen

    required property Core.SettingsView viewModel
    property bool appeared: false

    implicitWidth: 390
    implicitHeight: 844
    color: Theme.groupedBackground

    function syncAppearance() {
        if (visible && !appeared) {
            appeared = true
            viewModel.appear()
        } else if (!visible && appeared) {
            appeared = false
            viewModel.disappear()
        }
    }
    Component.onCompleted: syncAppearance()
    onVisibleChanged: syncAppearance()
    Component.onDestruction: if (appeared && viewModel) viewModel.disappear()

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
        width: parent.width
        z: 1
        color: Theme.groupedBackground
        title: screen.viewModel.navigationTitle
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
            width: form.width

            SectionHeader { text: screen.viewModel.generalHeader }
            SectionCard {
                FormSwitch {
                    objectName: "notificationSwitch"
                    text: screen.viewModel.notificationToggleTitle
                    checked: screen.viewModel.noti_status.value
                    enabled: screen.viewModel.notificationToggleEnabled
                    onToggled: wanted => screen.viewModel.userToggledNotifications(wanted)
                }
            }
            SectionFooter {
                objectName: "generalFooter"
                visible: !screen.viewModel.generalFooterOpensSettings
                text: screen.viewModel.generalFooter
            }
            AbstractButton {
                id: permissionNotice
                objectName: "permissionFooter"
                visible: screen.viewModel.generalFooterOpensSettings
                width: parent.width
                text: screen.viewModel.generalFooter
                padding: 0
                contentItem: SectionFooter {
                    text: permissionNotice.text
                    opacity: permissionNotice.down ? 0.5 : 1
                    Accessible.ignored: true
                }
                background: Item {}
                onClicked: screen.viewModel.openAppSettings()
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: clicked()
            }

            SectionHeader { text: screen.viewModel.securityHeader }
            SectionCard {
                FormSwitch {
                    objectName: "securitySwitch"
                    text: screen.viewModel.securityToggleTitle
                    checked: screen.viewModel.security_enabled.value
                    onToggled: wanted => screen.viewModel.userToggledSecurity(wanted)
                }
                RowSeparator { visible: biometricSwitch.visible }
                FormSwitch {
                    id: biometricSwitch
                    objectName: "biometricSwitch"
                    visible: screen.viewModel.biometricToggleVisible
                    text: screen.viewModel.biometricToggleTitle
                    checked: screen.viewModel.use_face_id.value
                    onToggled: wanted => screen.viewModel.userToggledFaceID(wanted)
                }
                RowSeparator { visible: screen.viewModel.passcodeRowsVisible }
                FormButton {
                    objectName: "changePasscodeButton"
                    visible: screen.viewModel.passcodeRowsVisible
                    text: screen.viewModel.changePasscodeTitle
                    tint: Theme.blue
                    onClicked: screen.viewModel.changePasscode()
                }
                RowSeparator { visible: screen.viewModel.passcodeRowsVisible }
                FormButton {
                    objectName: "removePasscodeButton"
                    visible: screen.viewModel.passcodeRowsVisible
                    text: screen.viewModel.removePasscodeTitle
                    tint: Theme.color(screen.viewModel.removePasscodeColor)
                    onClicked: screen.viewModel.requestRemovePasscode()
                }
            }
            SectionFooter { text: screen.viewModel.securityFooter }

            SectionHeader { text: screen.viewModel.labHeader }
            SectionCard {
                FormButton {
                    objectName: "shortcutButton"
                    text: screen.viewModel.shortcutTitle
                    onClicked: screen.viewModel.openShortcut()
                }
            }
            SectionFooter { text: screen.viewModel.labFooter }

            SectionHeader { text: screen.viewModel.otherHeader }
            SectionCard {
                FormButton {
                    objectName: "contactButton"
                    text: screen.viewModel.contactTitle
                    onClicked: screen.viewModel.toggleMailView()
                }
                RowSeparator {}
                AbstractButton {
                    id: developerRow
                    objectName: "developerButton"
                    width: parent.width
                    height: 56
                    leftPadding: Theme.horizontalMargin
                    rightPadding: Theme.horizontalMargin
                    text: screen.viewModel.developerTitle
                    contentItem: Item {
                        Column {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Label {
                                text: screen.viewModel.developerTitle
                                font: Theme.font("subheadline")
                                color: Theme.label
                                Accessible.ignored: true
                            }
                            Label {
                                text: screen.viewModel.developerSubtitle
                                font: Theme.font("caption")
                                color: Theme.secondary
                                Accessible.ignored: true
                            }
                        }
                        SymbolImage {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            name: screen.viewModel.developerSymbol
                            size: Theme.caption
                            color: Theme.color(screen.viewModel.developerSymbolColor)
                        }
                    }
                    background: Rectangle { color: developerRow.down ? Theme.systemGray5 : "transparent"; radius: Theme.cornerRadius }
                    onClicked: screen.viewModel.openStorePage()
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.description: screen.viewModel.developerSubtitle
                    Accessible.onPressAction: clicked()
                }
            }
        }
    }

    Sheet {
        objectName: "mailSheet"
        open: screen.viewModel.isShowingMailView
        heightFraction: 0.95
        accessibleName: screen.viewModel.contactTitle
        onDismissed: screen.viewModel.isShowingMailView = false
        Loader {
            id: mailLoader
            property var composer: screen.viewModel.mailView
            anchors.fill: parent
            onComposerChanged: if (composer) setSource(Qt.resolvedUrl("MailView.qml"), { model: composer })
            Component.onCompleted: composerChanged()
        }
    }

    Sheet {
        objectName: "setupSheet"
        open: screen.viewModel.showPasscodeSetup
        heightFraction: 0.95
        accessibleName: screen.viewModel.setupView ? screen.viewModel.setupView.navigationTitle : ""
        onDismissed: screen.viewModel.setupSheetDismissed()
        Loader {
            id: setupLoader
            property var flow: screen.viewModel.setupView
            anchors.fill: parent
            onFlowChanged: if (flow) setSource(Qt.resolvedUrl("PasscodeSetupView.qml"), { model: flow })
            Component.onCompleted: flowChanged()
        }
    }

    AlertDialog {
        objectName: "disableSecurityAlert"
        open: screen.viewModel.showDisableSecurityAlert
        title: screen.viewModel.disableAlertTitle
        message: screen.viewModel.disableAlertMessage
        buttons: screen.viewModel.disableAlertButtons
        onButtonClicked: index => screen.viewModel.chooseDisableAlertButton(index)
    }

    AlertDialog {
        objectName: "removePasscodeAlert"
        open: screen.viewModel.showRemovePasscodeAlert
        title: screen.viewModel.removeAlertTitle
        message: screen.viewModel.removeAlertMessage
        buttons: screen.viewModel.removeAlertButtons
        onButtonClicked: index => screen.viewModel.chooseRemoveAlertButton(index)
    }
}
