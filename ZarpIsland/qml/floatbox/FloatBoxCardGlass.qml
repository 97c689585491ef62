// The card's background in its outline. The island form is solid black;
// otherwise the night tint at 85 % over what lies behind the window (seen
// through only under a compositing manager; without one the tint is drawn
// opaque, as there is nothing to see through to) with a white hairline.
import QtQuick
import "FloatBoxPalette.js" as Palette

Item {
    id: glass
    property var shape: ({})
    property bool island: false
    property bool composited: false

    FloatBoxShape {
        anchors.fill: parent
        topLeft: glass.shape.topLeft || 0
        topRight: glass.shape.topRight || 0
        bottomLeft: glass.shape.bottomLeft || 0
        bottomRight: glass.shape.bottomRight || 0
        tailCorner: glass.shape.tailCorner || ""
        tail: glass.shape.tail || 0
        fillColor: glass.island ? Palette.islandBlack : Palette.alpha(Palette.night, glass.composited ? 0.85 : 1)
        strokeColor: Palette.white(0.10)
        strokeWidth: glass.island ? 0 : 0.5
    }
}
