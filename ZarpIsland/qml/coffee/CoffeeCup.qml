// The pixel coffee cup: nine rows of nine cells, its two steam rows moving
// every 0.35 s while animated.
import QtQuick
import ZarpIsland

PixelArt {
    id: cup
    property bool animated: false
    property int frame: 0
    readonly property var steam: [["..#.#.#..", "..#.#.#.."], [".#.#.#...", "..#.#.#.."], ["..#.#.#..", ".#.#.#..."]]
    readonly property var art: island.glyphRows("tab-coffee")
    width: 9 * px
    height: 9 * px
    rows: animated ? steam[frame].concat(art.slice(2)) : art
    Accessible.ignored: true
    // A C++ clock, only while the cup is on screen: a QML Timer would keep
    // the animation driver waking the program sixty times a second.
    FrameClock {
        objectName: "coffee-cup-clock"
        interval: 350
        running: cup.animated && cup.visible && cup.Window.window !== null && cup.Window.visibility !== Window.Hidden
        onSecondsChanged: cup.frame = Math.floor(seconds * 1000 / 350) % 3
    }
}
