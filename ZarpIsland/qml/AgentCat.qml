// The agents' pixel cat: calm while nothing happens, and in the lower part
// the colour of the sessions that are ready. It redraws ten times a second
// while calm, twenty while something happens, every 30 s without motion.
import QtQuick
import ZarpIsland

Item {
    id: cat
    property real px: 2
    property real seconds: Date.now() / 1000
    readonly property var frame: island.agentCat(seconds)
    implicitWidth: 11 * px
    implicitHeight: 8 * px
    Accessible.name: frame.label
    Accessible.role: Accessible.Graphic

    PixelArt { x: cat.frame.dx; y: cat.frame.dy; px: cat.px; rows: cat.frame.rows; color: cat.frame.color }
    PixelArt { x: cat.frame.dx; y: cat.frame.dy; px: cat.px; rows: cat.frame.readyRows; color: cat.frame.readyColor }
    Timer {
        interval: !cat.frame.animated ? 30000 : cat.frame.calm ? 100 : 50
        repeat: true
        running: cat.visible
        onTriggered: cat.seconds = Date.now() / 1000
    }
}
