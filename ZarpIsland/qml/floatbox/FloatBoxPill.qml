// A small capsule action of the cards and answers; `primary` fills it blue.
import QtQuick
import "FloatBoxPalette.js" as Palette

Rectangle {
    id: pill
    property alias text: label.text
    property bool primary: false
    property bool active: true
    signal clicked()
    implicitWidth: Math.min(label.implicitWidth + 20, 220)
    implicitHeight: 24
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: primary ? Palette.deepBlue : Palette.white(pillArea.containsMouse ? 0.14 : 0.08)
    border.color: Palette.white(0.14)
    border.width: primary ? 0 : 0.5
    opacity: active ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Text {
        id: label
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: pill.primary ? "white" : Palette.ink
    }
    MouseArea { id: pillArea; anchors.fill: parent; hoverEnabled: true; onClicked: if (pill.active) pill.clicked() }
}
