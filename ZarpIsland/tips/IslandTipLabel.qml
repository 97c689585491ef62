// The shared hover label: the title, then the shortcut in dimmer white; a
// capsule for one line, a rounded box with a little height for two. Sized
// from the texts themselves (not a positioner, which lays out later), so the
// window can take its size at once.
import QtQuick

Rectangle {
    id: label
    objectName: "island-tip-label"
    property string title
    property string key
    readonly property bool multiline: title.indexOf("\n") >= 0
    readonly property real verticalPadding: multiline ? 5 : 0
    readonly property bool hasKey: key.length > 0

    implicitWidth: titleText.implicitWidth + (hasKey ? 6 + keyText.implicitWidth : 0) + 16
    implicitHeight: Math.max(22, titleText.implicitHeight + 2 * verticalPadding)
    radius: multiline ? 8 : height / 2
    color: Qt.rgba(0, 0, 0, 0.8)

    Text {
        id: titleText
        textFormat: Text.PlainText
        objectName: "island-tip-title"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        text: label.title
        color: "white"
        font.pixelSize: 12
        font.weight: Font.Medium
    }
    Text {
        id: keyText
        textFormat: Text.PlainText
        objectName: "island-tip-key"
        x: titleText.x + titleText.implicitWidth + 6
        anchors.baseline: titleText.baseline
        visible: label.hasKey
        text: label.key
        color: "white"
        opacity: 0.6
        font.pixelSize: 12
        font.weight: Font.Medium
    }
}
