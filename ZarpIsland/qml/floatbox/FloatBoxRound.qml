// The circle behind a round control: the tint, or white at 10 %, with a
// hairline just inside its edge.
import QtQuick
import "FloatBoxPalette.js" as Palette

Rectangle {
    property var tint: undefined
    radius: width / 2
    color: tint !== undefined ? tint : Palette.white(0.10)
    Rectangle {
        anchors.fill: parent
        anchors.margins: 0.25
        radius: width / 2
        color: "transparent"
        border.color: Palette.white(0.18)
        border.width: 0.5
    }
}
