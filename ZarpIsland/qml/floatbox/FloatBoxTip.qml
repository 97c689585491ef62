// A hover tip for a control of the box, shown after half a second.
import QtQuick
import "FloatBoxPalette.js" as Palette

Rectangle {
    id: tip
    property bool shown: false
    property alias text: label.text
    visible: shown && delay.passed && text !== ""
    z: 100
    width: label.implicitWidth + 12
    height: label.implicitHeight + 6
    radius: 4
    color: "#e6202124"
    border.color: Palette.white(0.14)
    border.width: 0.5
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Palette.ink
    }
    Timer {
        id: delay
        property bool passed: false
        interval: 500
        running: tip.shown && !passed
        onTriggered: passed = true
    }
    onShownChanged: if (!shown) delay.passed = false
}
