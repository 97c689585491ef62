// Beside the mark: a spinner while the agent works, else a caret in the
// status colour that blinks while the agent waits at its prompt or on the
// user, glows unless the session sleeps.
import QtQuick

Canvas {
    id: cursor
    property var row
    property bool animated: true
    // The tab's shared clock while it spins or blinks (every moving row in
    // the same frame); a steady caret holds still and wakes nothing.
    readonly property bool moving: (row.cursorFrameMs || 60000) < 60000
    property real stillAt: Date.now() / 1000
    readonly property real seconds: moving ? agents.clock : stillAt
    width: 16
    height: 16
    opacity: row.dim ? 0.5 : 1
    Accessible.ignored: true
    // A blinking caret changes only twice in its 1.2 s period (every caret
    // on the same beat); only a change is drawn.
    readonly property bool caretShown: !(animated && row.blink && seconds % 1.2 >= 0.6)
    onCaretShownChanged: requestPaint()
    onSecondsChanged: if (row.busy) requestPaint()
    onRowChanged: {
        stillAt = Date.now() / 1000
        requestPaint()
    }
    onAnimatedChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const c = Qt.color(row.cursorColor)
        if (row.busy) {
            const period = row.status === "compacting" ? 3.52 : 1.76
            const head = animated ? ((seconds / period) * 360 % 360 - 90) : 22.5
            const rad = Math.PI / 180
            ctx.lineWidth = 3
            ctx.strokeStyle = Qt.rgba(c.r, c.g, c.b, 0.18)
            ctx.beginPath(); ctx.arc(8, 8, 5.5, 0, 2 * Math.PI); ctx.stroke()
            for (let i = 0; i < 8; ++i) {
                const from = head - 112.5 + i * 112.5 / 8
                ctx.strokeStyle = Qt.rgba(c.r, c.g, c.b, Math.min(1, (i + 1) / 8 / 0.3125))
                ctx.beginPath(); ctx.arc(8, 8, 5.5, from * rad, (from + 112.5 / 8 + 1) * rad); ctx.stroke()
            }
            return
        }
        if (!caretShown) return
        if (row.glow && !row.dim) { ctx.shadowColor = Qt.rgba(c.r, c.g, c.b, 0.6); ctx.shadowBlur = 3 }
        ctx.fillStyle = c
        ctx.beginPath()
        ctx.roundedRect(5, 2, 6, 12, 2, 2)
        ctx.fill()
    }
}
