// The item in focus: its mark, title, time range and status, its progress,
// and "Start focus" beside "Ask AI about deferring".
import QtQuick
import "TrayTint.js" as Tint

TrayCard {
    id: card
    objectName: "tray-focus-card"
    property var focusItem
    Column {
        width: parent.width
        spacing: 10
        Item {
            width: parent.width
            height: 34
            Item {
                id: mark
                width: 34
                height: 34
                Rectangle {
                    anchors.fill: parent
                    radius: 17
                    color: Qt.rgba(card.focusItem.color.r, card.focusItem.color.g, card.focusItem.color.b, 0.18)
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 11
                    height: 11
                    radius: 5.5
                    color: card.focusItem.color
                }
            }
            Column {
                anchors.left: mark.right
                anchors.leftMargin: 11
                anchors.right: status.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    objectName: "tray-focus-title"
                    width: parent.width
                    text: card.focusItem.title
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: trayColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    text: card.focusItem.range
                    font.pixelSize: 11
                    font.family: trayFixedFont
                    color: trayColors.secondary
                }
            }
            Column {
                id: status
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    text: card.focusItem.status
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: card.focusItem.inProgress ? trayColors.green : trayColors.accent
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    visible: card.focusItem.inProgress
                    text: card.focusItem.timeLeft
                    font.pixelSize: 11
                    font.family: trayFixedFont
                    color: trayColors.secondary
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 4
            radius: 2
            color: Tint.ink(trayColors.text, 0.1)
            Accessible.role: Accessible.ProgressBar
            Accessible.name: tray.texts.progress
            Rectangle {
                width: parent.width * card.focusItem.progress
                height: parent.height
                radius: 2
                color: card.focusItem.color
            }
        }
        Row {
            width: parent.width
            spacing: 8
            TrayButton {
                objectName: "tray-start-focus"
                width: (parent.width - 8) / 2
                prominent: true
                text: tray.texts.startFocus
                onClicked: tray.startFocus()
            }
            TrayButton {
                objectName: "tray-defer"
                width: (parent.width - 8) / 2
                text: tray.texts.defer
                onClicked: tray.deferFocus()
            }
        }
    }
}
