// The pixel cat in the box's mood, `px` points a cell: a dark outline one
// cell around the art, the cat in its mood's colour on it. Each frame is
// drawn once into a texture and swapped in; the clock ticks every 0.1 s while
// calm and every 0.05 s otherwise, waking only for ticks that change the
// frame, only while the cat is on screen and not covered by other windows,
// and not at all while the desktop asks for reduced motion (the cat then
// sits still).
import QtQuick
import ZarpIsland

Item {
    id: cat
    property real px: 3
    property real seconds: 0
    readonly property bool still: !!floatbox.state.reduceMotion
    readonly property var sprite: floatbox.catSprite(still ? 0 : seconds)
    readonly property string mood: floatbox.state.mood
    readonly property bool onScreen: cat.visible && cat.Window.window !== null && cat.Window.visibility !== Window.Hidden
                                     && !sight.covered
    // Another window over the whole cat stops its clock too.
    WindowSight { id: sight; window: cat.Window.window }
    implicitWidth: 13 * px
    implicitHeight: 10 * px
    Accessible.name: sprite.label
    Accessible.role: Accessible.Graphic

    Item {
        objectName: "floatbox-cat-art"
        x: cat.sprite.dx * cat.px
        y: cat.sprite.dy * cat.px
        width: 13 * cat.px
        height: 10 * cat.px
        PixelSprite {
            objectName: "floatbox-cat-outline"
            anchors.fill: parent
            px: cat.px
            rows: cat.sprite.outline
            palette: ({ "o": Qt.rgba(22 / 255, 22 / 255, 24 / 255, 0.92) })
        }
        PixelSprite {
            objectName: "floatbox-cat-sprite"
            anchors.fill: parent
            px: cat.px
            rows: cat.sprite.rows
            palette: cat.sprite.palette
        }
    }
    // A C++ clock: a QML Timer would keep the animation driver ticking.
    FrameClock {
        objectName: "floatbox-cat-clock"
        interval: cat.mood === "calm" ? 100 : 50
        mood: cat.mood
        running: cat.onScreen && !cat.still
        onSecondsChanged: cat.seconds = seconds
    }
}
