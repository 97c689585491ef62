// A small bordered button; prominent ones are filled with their tint.
import QtQuick

Rectangle {
    id: button
    property string label
    property bool prominent: false
    property color tint: island.foreground
    // What assistive technology hears; a glyph label names itself here.
    property string accessibleName: label
    signal clicked()
    width: text.implicitWidth + 18
    height: 22
    radius: 6
    opacity: enabled ? 1 : 0.4
    color: prominent ? tint : (hover.hovered ? Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.12) : "transparent")
    Accessible.role: Accessible.Button
    Accessible.name: button.accessibleName
    Accessible.onPressAction: if (button.enabled) button.clicked()
    border.color: prominent ? "transparent" : Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.28)
    Text {
        id: text
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.label
        color: button.prominent ? (Qt.colorEqual(button.tint, island.foreground) ? island.surface : "white") : island.foreground
        font.pixelSize: 11
        font.weight: button.prominent ? Font.DemiBold : Font.Normal
        Accessible.ignored: true
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: if (button.enabled) button.clicked() }
}
