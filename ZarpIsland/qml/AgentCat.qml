// The agents' pixel cat: calm while nothing happens, and in the lower part
// the colour of the sessions that are ready. Each frame is drawn once into a
// texture and swapped in. The clock ticks ten times a second while calm,
// twenty while something happens, every 30 s without motion, and not at all
// while the island's window is not on screen or is covered by others; it is a C++ timer, so it does
// not keep the animation driver ticking between its frames.
import QtQuick
import ZarpIsland

Item {
    id: cat
    property real px: 2
    property real seconds: Date.now() / 1000
    readonly property var frame: island.agentCat(seconds)
    readonly property bool onScreen: cat.visible && cat.Window.window !== null && cat.Window.visibility !== Window.Hidden
                                     && !sight.covered
    WindowSight { id: sight; window: cat.Window.window }
    implicitWidth: 11 * px
    implicitHeight: 8 * px
    Accessible.name: frame.label
    Accessible.role: Accessible.Graphic

    function cells(color) {
        const c = Qt.color(color)
        return { "#": c, "+": Qt.rgba(c.r, c.g, c.b, c.a * 0.42) }
    }
    PixelSprite {
        objectName: "agent-cat-sprite"
        x: cat.frame.dx; y: cat.frame.dy
        width: implicitWidth; height: implicitHeight
        px: cat.px; rows: cat.frame.rows; palette: cat.cells(cat.frame.color)
    }
    PixelSprite {
        x: cat.frame.dx; y: cat.frame.dy
        width: implicitWidth; height: implicitHeight
        px: cat.px; rows: cat.frame.readyRows; palette: cat.cells(cat.frame.readyColor)
    }
    FrameClock {
        id: clock
        objectName: "agent-cat-clock"
        interval: !cat.frame.animated ? 30000 : cat.frame.calm ? 100 : 50
        mood: cat.frame.animated ? cat.frame.mood : ""
        running: cat.onScreen
        onSecondsChanged: cat.seconds = seconds
    }
}
