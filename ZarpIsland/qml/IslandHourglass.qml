// The pixel hourglass: its sand follows the share of the focus round still
// to run; while the round runs a grain blinks in the neck once a second.
import QtQuick
import ZarpIsland

PixelArt {
    id: glass
    property real level: island.hasTimer ? island.focusLevel() : -1
    property bool animated: island.timerRunning
    property bool grain: !animated
    rows: island.hourglassRows(level, level >= 0 && grain)
    Accessible.ignored: true
    Timer {
        interval: 500
        repeat: true
        running: glass.animated && glass.level >= 0
        onTriggered: glass.grain = !glass.grain
    }
    Connections {
        target: island
        function onChanged() { glass.level = island.hasTimer ? island.focusLevel() : -1 }
    }
}
