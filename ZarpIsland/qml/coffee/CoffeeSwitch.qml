// A keep-awake switch: a check box (orange when on) and its label.
import QtQuick
import ZarpIsland

Item {
    id: sw
    property string text
    property bool on: false
    property string tip
    property color tint: "#ff9f0a"
    signal toggled()
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checked: on

    Row {
        id: row
        spacing: 5
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 11
            height: 11
            radius: 2
            color: sw.on ? sw.tint : "transparent"
            border.width: sw.on ? 0 : 1
            border.color: "#8e8e93"
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: sw.on
                text: "\u2713"
                color: "white"
                font.pixelSize: 9
                font.bold: true
            }
        }
        Text {
            textFormat: Text.PlainText
            text: sw.text
            color: island.foreground
            font.pixelSize: 12
        }
    }
    TapHandler { onTapped: sw.toggled() }
    IslandTip { title: sw.tip }
}
