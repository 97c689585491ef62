// A plain 22-point button with one glyph, gray, with a tooltip. Assistive
// technology hears the tooltip as its name and, where the glyph means more
// than the tooltip says, a description of the glyph.
import QtQuick

Item {
    id: button
    property string glyph
    property string tip
    property string description: tip
    signal clicked()
    width: 22
    height: 22
    opacity: enabled ? 1 : 0.35
    Accessible.role: Accessible.Button
    Accessible.name: button.tip
    Accessible.description: button.description
    Accessible.onPressAction: if (button.enabled) button.clicked()
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.glyph
        color: Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, hover.hovered ? 0.9 : 0.55)
        font.pixelSize: 15
        Accessible.ignored: true
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: button.clicked() }
    GitTip { text: button.tip }
}
