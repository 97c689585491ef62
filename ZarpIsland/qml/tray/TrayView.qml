// The tray panel: header with the date, the plugin cards for the tray, the
// plugin timer, the item in focus, the next items, the capture field and the
// footer. Everything is read from `tray` (the model); every control reports
// through it, and the controller hides the panel after each action.
import QtQuick
import ZarpIsland
import ".."
import "TrayTint.js" as Tint

Rectangle {
    id: root
    width: 340
    implicitHeight: stack.implicitHeight
    color: trayColors.window
    readonly property var texts: tray.texts

    // Every raise of the counter (each opening, Control+Super+C) puts the
    // keyboard in the capture field.
    Connections {
        target: tray
        function onFocusCaptureChanged() { capture.forceActiveFocus() }
    }

    Column {
        id: stack
        width: parent.width

        // Header.
        Item {
            width: parent.width
            height: 12 + 28 + 10
            SymbolGlyph {
                id: appIcon
                x: 14
                y: 14
                width: 24
                height: 24
                symbol: "calendar"
                color: trayColors.accent
            }
            Column {
                anchors.left: appIcon.right
                anchors.leftMargin: 9
                anchors.verticalCenter: appIcon.verticalCenter
                spacing: 1
                Text {
                    textFormat: Text.PlainText
                    text: root.texts.title
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: trayColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "tray-date"
                    text: tray.dateLabel
                    font.pixelSize: 11
                    color: trayColors.secondary
                }
            }
        }

        // Now: plugin cards, the timer, the item in focus.
        Column {
            x: 12
            width: parent.width - 24
            spacing: 8
            PluginContributionsView {
                surface: "tray"
                ink: trayColors.text
                fixedFont: trayFixedFont
            }
            Loader {
                width: parent.width
                active: !!tray.timer.clock
                visible: active
                sourceComponent: TrayTimerCard { timer: tray.timer }
            }
            Loader {
                width: parent.width
                active: !!tray.focus.id
                visible: active
                sourceComponent: TrayFocusCard { focusItem: tray.focus }
            }
            TrayCard {
                objectName: "tray-empty-focus"
                visible: !tray.focus.id
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 6
                    bottomPadding: 6
                    spacing: 8
                    SymbolGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 13
                        height: 13
                        symbol: "checkmark.circle"
                        color: trayColors.secondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: root.texts.nothingElse
                        font.pixelSize: 12
                        color: trayColors.secondary
                    }
                }
            }
        }

        // Upcoming.
        Column {
            width: parent.width
            topPadding: 12
            bottomPadding: 6
            spacing: 4
            Text {
                textFormat: Text.PlainText
                x: 16
                text: root.texts.upNext
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: trayColors.secondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tray-upcoming-empty"
                visible: tray.upcoming.length === 0
                x: 16
                topPadding: 6
                bottomPadding: 6
                text: root.texts.nothingComing
                font.pixelSize: 12
                color: trayColors.secondary
            }
            Flickable {
                objectName: "tray-upcoming"
                visible: tray.upcoming.length > 0
                x: 6
                width: parent.width - 12
                height: Math.min(tray.upcoming.length * 32, 224)
                contentHeight: rows.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        model: tray.upcoming
                        TrayRow {
                            objectName: "tray-row-" + modelData.id
                            item: modelData
                        }
                    }
                }
            }
        }

        // Capture.
        Item {
            width: parent.width
            height: captureBox.height + 10
            Rectangle {
                id: captureBox
                x: 12
                width: parent.width - 24
                height: 30
                radius: 8
                color: Tint.ink(trayColors.text, 0.06)
                SymbolGlyph {
                    id: bulb
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 13
                    height: 13
                    symbol: "lightbulb"
                    color: trayColors.secondary
                }
                TextInput {
                    id: capture
                    objectName: "tray-capture"
                    anchors.left: bulb.right
                    anchors.leftMargin: 7
                    anchors.right: keys.left
                    anchors.rightMargin: 7
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    font.pixelSize: 13
                    color: trayColors.text
                    selectByMouse: true
                    text: tray.idea
                    onTextEdited: tray.idea = text
                    onAccepted: tray.submitCapture()
                    Accessible.role: Accessible.EditableText
                    Accessible.name: root.texts.captureLabel
                    Text {
                        textFormat: Text.PlainText
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: capture.text.length === 0
                        text: root.texts.capturePlaceholder
                        font.pixelSize: 13
                        color: trayColors.secondary
                    }
                }
                Row {
                    id: keys
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 7
                    TrayKey { label: root.texts.returnKey }
                    TrayKey { label: root.texts.captureKey }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Tint.ink(trayColors.text, 0.12)
            opacity: 0.6
        }

        // Footer.
        Item {
            width: parent.width
            height: 36
            TrayFooterButton {
                objectName: "tray-open"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                title: root.texts.openApp
                symbol: "arrow.up.forward.app"
                onClicked: tray.footerAction("open")
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                TrayFooterButton {
                    id: settings
                    objectName: "tray-settings"
                    symbol: "gearshape"
                    label: root.texts.settings
                    onClicked: tray.footerAction("settings")
                    // The island's shared hover label: the same delays, the
                    // same window, hidden by a click, key or scroll.
                    IslandTip {
                        objectName: "tray-settings-tip"
                        title: root.texts.settings
                    }
                }
                TrayFooterButton {
                    objectName: "tray-quit"
                    title: root.texts.quit
                    onClicked: tray.footerAction("quit")
                }
            }
        }
    }

    // The outline that matches the window's rounded shape.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Tint.ink(trayColors.text, 0.1)
    }
}
