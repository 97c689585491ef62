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
    Timer {
        interval: 350
        repeat: true
        running: cup.animated && cup.visible
        onTriggered: cup.frame = Math.floor(Date.now() / 350) % 3
    }
}
