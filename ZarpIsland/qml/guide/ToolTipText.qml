// A plain hover tip inside the panel, after half a second on its owner.
import QtQuick

Rectangle {
    property bool shown: false
    property alias text: label.text
    visible: shown && delay.passed
    z: 10
    x: 0
    y: -height - 2
    width: label.implicitWidth + 12
    height: label.implicitHeight + 6
    radius: 4
    color: guideColors.text
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        font.pixelSize: 11
        color: guideColors.window
    }
    Timer {
        id: delay
        property bool passed: false
        interval: 500
        running: parent.shown && !passed
        onTriggered: passed = true
    }
    onShownChanged: if (!shown) delay.passed = false
}
