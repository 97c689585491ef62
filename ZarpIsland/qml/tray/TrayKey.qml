// A key hint of the capture row; it reacts to nothing.
import QtQuick
import "TrayTint.js" as Tint

Rectangle {
    property string label
    width: hint.implicitWidth + 10
    height: 17
    radius: 4
    color: Tint.ink(trayColors.text, 0.07)
    Text {
        id: hint
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: parent.label
        font.pixelSize: 10
        font.weight: Font.Medium
        color: trayColors.secondary
    }
}
