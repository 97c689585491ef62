// The pixel cat in the box's mood, `px` points a pixel, animated while shown.
import QtQuick

Item {
    id: cat
    property real px: 3
    property real seconds: Date.now() / 1000
    readonly property var sprite: floatbox.catSprite(seconds)
    readonly property string mood: floatbox.state.mood
    implicitWidth: 11 * px
    implicitHeight: 8 * px

    Repeater {
        model: cat.sprite.rows.length * 11
        Rectangle {
            readonly property int row: Math.floor(index / 11)
            readonly property int column: index % 11
            readonly property string cell: cat.sprite.rows[row].charAt(column)
            visible: cell !== "." && cell !== " " && cell !== ""
            x: (column + cat.sprite.dx) * cat.px
            y: (row + cat.sprite.dy) * cat.px
            width: cat.px
            height: cat.px
            color: cell === "#" ? "#f1f3f4" : cell === "+" ? "#202124" : "#fdd663"
        }
    }
    Timer {
        interval: cat.mood === "calm" ? 120 : 60
        repeat: true
        running: cat.visible
        onTriggered: cat.seconds = Date.now() / 1000
    }
}
