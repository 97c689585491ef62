// An agent's mark: its family's glyph from our own path data, tinted in the
// family's colour, breathing or turning while the agent works (the generic
// prompt blinks its underscore instead), half-transparent while it sleeps.
// While it moves it follows the tab's shared clock (25 frames a second,
// every moving row in the same frame); at rest it holds still and wakes
// nothing, so a list of resting sessions costs next to nothing.
import QtQuick
import QtQuick.Shapes

Item {
    id: mark
    property var row
    readonly property bool moving: (row.markFrameMs || 60000) < 60000
    property real stillAt: Date.now() / 1000
    onRowChanged: stillAt = Date.now() / 1000
    readonly property real seconds: moving ? agents.clock : stillAt
    readonly property var motion: agents.motion(row.brand, row.status, seconds)
    readonly property real side: row.glyphSide
    width: 27
    height: 27
    opacity: row.dim ? 0.5 : 1
    Accessible.ignored: true

    // WorkBuddy's own mark: a green disc with two eyes.
    Rectangle {
        visible: mark.row.brand === "workbuddy"
        anchors.centerIn: parent
        width: mark.side
        height: mark.side
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: "#0EC8A9" }
            GradientStop { position: 1; color: "#01C886" }
        }
        // A soft yellow glow low on the right, then the highlight.
        Shape {
            id: glow
            readonly property real u: mark.side / 40
            readonly property real r: 12.87 * u
            x: 18.47 * u
            y: 30.75 * u - r
            width: 2 * r
            height: 2 * r
            ShapePath {
                strokeColor: "transparent"
                fillGradient: RadialGradient {
                    centerX: glow.r; centerY: glow.r; focalX: glow.r; focalY: glow.r
                    centerRadius: glow.r
                    GradientStop { position: 0; color: Qt.rgba(1, 0.89, 0.33, 0.49) }
                    GradientStop { position: 1; color: Qt.rgba(1, 0.89, 0.33, 0) }
                }
                PathAngleArc { centerX: glow.r; centerY: glow.r; radiusX: glow.r; radiusY: glow.r; sweepAngle: 360 }
            }
        }
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: "transparent"
                fillGradient: LinearGradient {
                    x1: 0.367 * mark.side; y1: 0.277 * mark.side
                    x2: 0.834 * mark.side; y2: 1.087 * mark.side
                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.8) }
                    GradientStop { position: 0.44; color: "white" }
                }
                PathSvg { path: mark.row.highlight || "" }
            }
        }
        Repeater {
            model: [[0.41, 0.32], [0.62, 0.25]]
            Rectangle {
                x: modelData[0] * mark.side
                y: modelData[1] * mark.side
                width: mark.side * 0.1
                height: mark.side * 0.21
                radius: width / 2
                rotation: -30
                color: "white"
            }
        }
    }
    Shape {
        visible: mark.row.brand !== "workbuddy"
        anchors.centerIn: parent
        width: mark.side
        height: mark.side
        scale: mark.motion.scale
        rotation: mark.motion.rotation
        ShapePath {
            fillColor: mark.row.stroked ? "transparent" : mark.row.glyphColor
            fillRule: ShapePath.OddEvenFill
            strokeColor: mark.row.stroked ? mark.row.glyphColor : "transparent"
            strokeWidth: mark.row.stroked ? mark.row.strokeWidth : 0
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: mark.row.stroked && !mark.motion.underscore ? mark.row.chevron : mark.row.glyph }
        }
    }
    // Gemini's colour layers, each filling the glyph over the blue.
    Repeater {
        model: mark.row.brand === "gemini" ? (mark.row.layers || []) : []
        Shape {
            id: layer
            anchors.centerIn: parent
            width: mark.side
            height: mark.side
            scale: mark.motion.scale
            rotation: mark.motion.rotation
            readonly property color tint: modelData.color
            ShapePath {
                strokeColor: "transparent"
                fillRule: ShapePath.OddEvenFill
                fillGradient: LinearGradient {
                    x1: modelData.x1; y1: modelData.y1; x2: modelData.x2; y2: modelData.y2
                    GradientStop { position: 0; color: layer.tint }
                    GradientStop {
                        position: modelData.fadeAt
                        color: Qt.rgba(layer.tint.r, layer.tint.g, layer.tint.b, 0)
                    }
                }
                PathSvg { path: mark.row.glyph }
            }
        }
    }
}
