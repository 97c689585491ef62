// The island's body: the C++ outline (the one the window's X shape follows)
// for its `expansion`, filled with `color`. Animating `expansion` animates
// the ears and the bottom corners.
import QtQuick
import QtQuick.Shapes
import ZarpIsland

Shape {
    id: shape
    property real expansion: 0
    property color color: "black"

    // The geometry renderer draws hard edges; multisampling smooths them.
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        fillColor: shape.color
        strokeColor: "transparent"
        strokeWidth: -1
        PathSvg { path: IslandOutline.svgPath(shape.width, shape.height, shape.expansion) }
    }
}
