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
    // A C++ clock, only while the glass is on screen (see CoffeeCup.qml).
    FrameClock {
        objectName: "hourglass-clock"
        interval: 500
        running: glass.animated && glass.level >= 0 && glass.visible && glass.Window.window !== null
                 && glass.Window.visibility !== Window.Hidden
        onSecondsChanged: glass.grain = Math.floor(seconds * 2) % 2 === 1
    }
    Connections {
        target: island
        function onChanged() { glass.level = island.hasTimer ? island.focusLevel() : -1 }
    }
}
