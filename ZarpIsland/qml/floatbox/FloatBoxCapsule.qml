// The cards' capsule button: the title in white on a capsule, deep blue for
// the primary action, white at 10 % otherwise; 28 high, as wide as its row
// gives it (the buttons of a row share its width). Pressed, it shrinks to
// 0.94 over 0.12 s; a disabled one takes no click.
import QtQuick
import "FloatBoxPalette.js" as Palette

Item {
    id: capsule
    property string text
    property bool primary: false
    signal clicked()
    implicitHeight: 28
    height: 28
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (capsule.enabled) capsule.clicked()
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: capsule.primary ? Palette.deepBlue : Palette.white(0.10)
        scale: area.pressed && capsule.enabled ? 0.94 : 1.0
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Text {
            anchors.centerIn: parent
            width: parent.width - 12
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: capsule.text
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        // The capsule is the hit shape: the rounded ends outside it take no click.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const r = capsule.height / 2
                const x = Math.max(r, Math.min(capsule.width - r, point.x))
                const dx = point.x - x, dy = point.y - r
                return dx * dx + dy * dy <= r * r
            }
        }
        onClicked: if (capsule.enabled) capsule.clicked()
    }
}
