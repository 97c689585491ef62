// The hover tip: a dark capsule with a title and, dimmer, the control's
// keys, shown once the pointer has rested on the control for 0.35 s and
// gone at once when it leaves. Put it inside the control it explains.
import QtQuick

Item {
    id: tip
    property string title: ""
    property string keys: ""
    property real offset: 30
    // Whether the pointer rests on the control (the control's HoverHandler).
    property bool hovered: false
    property bool shown: false
    anchors.fill: parent
    z: 100

    onHoveredChanged: {
        if (hovered) {
            wait.restart()
        } else {
            wait.stop()
            shown = false
        }
    }
    Timer { id: wait; interval: 350; onTriggered: tip.shown = true }

    Rectangle {
        visible: opacity > 0
        opacity: tip.shown ? 1 : 0
        Behavior on opacity { enabled: tip.shown; NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        anchors.horizontalCenter: parent.horizontalCenter
        // Its bottom edge `offset` below the control's bottom edge.
        y: parent.height + tip.offset - height
        height: 22
        width: row.implicitWidth + 16
        radius: 11
        color: "#cc000000"
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Text { text: tip.title; textFormat: Text.PlainText; color: "white"; font.pixelSize: 12; font.weight: Font.Medium }
            Text {
                visible: tip.keys.length > 0
                text: tip.keys
                textFormat: Text.PlainText
                color: "#99ffffff"
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
}
