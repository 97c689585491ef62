// A card's title label: a symbol and a text in one colour, at most two lines.
import QtQuick

Row {
    id: label
    property string icon
    property string text
    property color tint: "orange"
    property bool mono: false
    spacing: 6
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: label.icon
        textFormat: Text.PlainText
        color: label.tint
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, label.parent ? label.parent.width * 0.6 : 220)
        text: label.text
        textFormat: Text.PlainText
        color: label.tint
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.family: label.mono ? "monospace" : Qt.application.font.family
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
}
