// The header's status line. While live a bright band sweeps across the text
// from left to right once every 1.5 s (at most 30 redraws a second, and
// none while idle).
import QtQuick
import Qt5Compat.GraphicalEffects
import "FloatBoxPalette.js" as Palette

Item {
    id: status
    property string text
    property bool live: false
    property real phase: 0  // 0 … 1 across the 1.5 s period
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Text {
        id: label
        objectName: "floatbox-status"
        anchors.fill: parent
        text: status.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Palette.muted
        elide: Text.ElideRight
        maximumLineCount: 1
        visible: !status.live
        verticalAlignment: Text.AlignVCenter
    }
    LinearGradient {
        anchors.fill: parent
        visible: status.live
        source: label
        start: Qt.point((2 * status.phase - 1) * width, 0)
        end: Qt.point(2 * status.phase * width, 0)
        gradient: Gradient {
            GradientStop { position: 0; color: Palette.muted }
            GradientStop { position: 0.5; color: "white" }
            GradientStop { position: 1; color: Palette.muted }
        }
    }
    Timer {
        interval: 34
        repeat: true
        running: status.live && status.visible
        triggeredOnStart: true
        onTriggered: status.phase = ((Date.now() / 1000) % 1.5) / 1.5
    }
}
