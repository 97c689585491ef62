// A row of the upcoming list: the item's colour, its title and start time;
// a click opens the item.
import QtQuick
import "TrayTint.js" as Tint

Rectangle {
    id: row
    property var item
    width: parent ? parent.width : 328
    height: 32
    radius: 6
    color: hover.containsMouse ? Tint.ink(trayColors.text, 0.08) : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: item.title + " " + item.start
    Accessible.onPressAction: tray.openEvent(row.item.id)

    Rectangle {
        id: dot
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 7
        height: 7
        radius: 3.5
        color: row.item.color
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        x: dot.x + dot.width + 9
        width: start.x - x - 6
        text: row.item.title
        elide: Text.ElideRight
        font.pixelSize: 13
        color: trayColors.text
    }
    Text {
        id: start
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 10
        text: row.item.start
        font.pixelSize: 12
        font.family: trayFixedFont
        color: trayColors.secondary
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onClicked: tray.openEvent(row.item.id)
    }
}
