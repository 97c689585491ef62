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
    // The island's clock for its pictures, running only while the cup is on
    // screen (a hidden window still counts its items as visible).
    FrameClock {
        objectName: "coffee-cup-clock"
        interval: 350
        running: cup.animated && cup.visible && cup.Window.window !== null && cup.Window.visibility !== Window.Hidden
        onSecondsChanged: cup.frame = Math.floor(seconds * 1000 / 350) % 3
    }
}
