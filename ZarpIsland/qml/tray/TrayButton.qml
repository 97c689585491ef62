// A standard button of the panel: prominent (filled with the accent) or
// bordered; `stretch` makes it as wide as the room its row gives it.
import QtQuick
import "TrayTint.js" as Tint

Rectangle {
    id: button
    property string text
    property bool prominent: false
    property bool small: false
    signal clicked()

    implicitWidth: label.implicitWidth + (small ? 16 : 24)
    implicitHeight: small ? 22 : 28
    height: implicitHeight
    radius: 6
    color: prominent ? (tap.pressed ? Qt.darker(trayColors.accent, 1.15) : trayColors.accent)
                     : (tap.containsMouse ? Tint.ink(trayColors.text, 0.10) : Tint.ink(trayColors.text, 0.05))
    border.width: prominent ? 0 : 0.5
    border.color: Tint.ink(trayColors.text, 0.2)
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: Math.min(implicitWidth, button.width - 8)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        text: button.text
        font.pixelSize: button.small ? 12 : 13
        color: button.prominent ? trayColors.accentText : trayColors.text
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
