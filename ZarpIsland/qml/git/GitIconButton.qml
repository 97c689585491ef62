// A plain 22-point button with one glyph, gray, with a tooltip.
import QtQuick

Item {
    id: button
    property string glyph
    property string tip
    signal clicked()
    width: 22
    height: 22
    opacity: enabled ? 1 : 0.35
    Text {
        anchors.centerIn: parent
        text: button.glyph
        color: Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, hover.hovered ? 0.9 : 0.55)
        font.pixelSize: 15
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: button.clicked() }
    GitTip { text: button.tip }
}
