// The island's tooltip for a git control: a title only, after the pointer
// rests on the parent.
import QtQuick

Item {
    id: tip
    property string text
    anchors.fill: parent
    HoverHandler { id: hover }
    Rectangle {
        visible: hover.hovered && tip.text.length > 0 && delay.done
        z: 100
        y: tip.height + 4
        width: label.implicitWidth + 12
        height: label.implicitHeight + 8
        radius: 5
        color: island.light ? "#f2f2f4" : "#2c2c2e"
        Text {
            id: label
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: tip.text
            color: island.foreground
            font.pixelSize: 11
        }
    }
    Timer {
        id: delay
        property bool done: false
        interval: 600
        running: hover.hovered
        onRunningChanged: if (!running) done = false
        onTriggered: done = true
    }
}
