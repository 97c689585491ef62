// An outline of the float box: four corner radii, or a bubble whose tail
// points at `tailCorner` (a dock's raw name). The path comes from the same
// C++ geometry the tests check.
import QtQuick
import QtQuick.Shapes

Shape {
    id: shape
    property real topLeft: 0
    property real topRight: 0
    property real bottomLeft: 0
    property real bottomRight: 0
    property string tailCorner: ""
    property real tail: 0
    property color fillColor: "transparent"
    property color strokeColor: "transparent"
    property real strokeWidth: 0

    // The geometry renderer draws hard edges; multisampling smooths them.
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        fillColor: shape.fillColor
        strokeColor: shape.strokeWidth > 0 ? shape.strokeColor : "transparent"
        strokeWidth: shape.strokeWidth > 0 ? shape.strokeWidth : -1
        capStyle: ShapePath.FlatCap
        joinStyle: ShapePath.MiterJoin
        miterLimit: 10
        PathSvg {
            path: shape.width > 0 && shape.height > 0
                  ? floatbox.outline(shape.width, shape.height, shape.topLeft, shape.topRight, shape.bottomLeft,
                                     shape.bottomRight, shape.tailCorner, shape.tail)
                  : ""
        }
    }
}
