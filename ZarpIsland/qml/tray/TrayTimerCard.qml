// The running plugin timer: its badge, title, status and countdown (one
// button that opens the timer), then pause or resume, and finish.
import QtQuick
import "TrayTint.js" as Tint

TrayCard {
    id: card
    property var timer
    Item {
        width: parent.width
        height: 30
        Item {
            id: main
            objectName: "tray-timer-open"
            anchors.left: parent.left
            anchors.right: buttons.left
            anchors.rightMargin: 10
            height: parent.height
            Accessible.role: Accessible.Button
            Accessible.name: tray.texts.openPomodoro
            Accessible.onPressAction: tray.pluginAction("open")
            TrayBadge {
                id: badge
                symbol: "timer"
                tint: trayColors.orange
            }
            Column {
                anchors.left: badge.right
                anchors.leftMargin: 10
                anchors.right: countdown.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.timer.title
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: trayColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    text: card.timer.status
                    font.pixelSize: 11
                    color: trayColors.secondary
                }
            }
            Text {
                id: countdown
                textFormat: Text.PlainText
                objectName: "tray-timer-clock"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.timer.clock
                font.pixelSize: 15
                font.weight: Font.DemiBold
                font.family: trayFixedFont
                color: trayColors.orange
            }
            MouseArea {
                anchors.fill: parent
                onClicked: tray.pluginAction("open")
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            TrayButton {
                objectName: "tray-timer-pause"
                small: true
                text: card.timer.pauseLabel
                onClicked: tray.pluginAction("pause-resume")
            }
            TrayButton {
                objectName: "tray-timer-finish"
                small: true
                text: tray.texts.finish
                onClicked: tray.pluginAction("finish")
            }
        }
    }
}
