// The map tab's two line glyphs on a 20-unit grid: a check mark and two
// opposed arrows.
import QtQuick

Canvas {
    id: glyph
    property string kind: "check"
    property color color: "white"
    property real lineWidth: 1.5
    onColorChanged: requestPaint()
    onKindChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const u = width / 20
        ctx.strokeStyle = color
        ctx.lineWidth = lineWidth
        ctx.lineCap = kind === "check" ? "square" : "round"
        ctx.lineJoin = kind === "check" ? "miter" : "round"
        ctx.beginPath()
        if (kind === "check") {
            ctx.moveTo(4 * u, 10.5 * u); ctx.lineTo(8 * u, 14.5 * u); ctx.lineTo(16 * u, 5.5 * u)
        } else {
            ctx.moveTo(4 * u, 7 * u); ctx.lineTo(14 * u, 7 * u); ctx.lineTo(11 * u, 4 * u)
            ctx.moveTo(16 * u, 13 * u); ctx.lineTo(6 * u, 13 * u); ctx.lineTo(9 * u, 16 * u)
        }
        ctx.stroke()
    }
}
