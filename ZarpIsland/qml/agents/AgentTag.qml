// A row's small coloured label.
import QtQuick

Rectangle {
    id: tag
    property string text
    property color tint: "gray"
    width: label.implicitWidth + 10
    height: 15
    radius: 4
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.18)
    Text {
        id: label
        anchors.centerIn: parent
        text: tag.text
        textFormat: Text.PlainText
        color: tag.tint
        font.pixelSize: 10
        font.weight: Font.Medium
    }
}
