// A round glass button: a white symbol on FloatBoxRound, 1.1 × under the
// pointer (a spring), 0.94 × while pressed (0.12 s), its help as tip and
// accessible name.
import QtQuick
import ZarpIsland
import "FloatBoxPalette.js" as Palette

Item {
    id: button
    property real size: 34
    property var tint: undefined
    property string help
    property string symbol
    property real glyphSize: 14
    property bool hovering: area.containsMouse
    readonly property bool pressed: area.pressed && enabled
    signal clicked()
    implicitWidth: size
    implicitHeight: size
    opacity: enabled ? 1 : 0.45

    scale: hovering && enabled ? 1.1 : 1.0
    Behavior on scale { SpringAnimation { spring: 5; damping: 0.3; epsilon: 0.002 } }

    Accessible.role: Accessible.Button
    Accessible.name: help
    Accessible.onPressAction: if (button.enabled) button.clicked()

    Item {
        id: face
        anchors.fill: parent
        scale: button.pressed ? 0.94 : 1.0
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        FloatBoxRound { anchors.fill: parent; tint: button.tint }
        SymbolGlyph {
            anchors.centerIn: parent
            width: button.glyphSize
            height: button.glyphSize
            symbol: button.symbol
            color: "white"
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        // A round hit shape.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const dx = point.x - button.width / 2, dy = point.y - button.height / 2
                return dx * dx + dy * dy <= button.width * button.width / 4
            }
        }
        onClicked: if (button.enabled) button.clicked()
    }
    FloatBoxTip { shown: button.hovering; text: button.help; y: button.height + 4; x: (button.width - width) / 2 }
}
