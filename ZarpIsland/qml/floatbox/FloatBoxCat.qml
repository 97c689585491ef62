// The float box's companion cat: the pixel cat in the mood of the box (busy,
// done, failed), on a dark round plate. Pressing, dragging and releasing go
// to the controller in global coordinates (drag, throw, dock); the right
// button opens the cat's menu.
import QtQuick

Item {
    id: root
    readonly property var s: floatbox.state
    readonly property real px: 3.5
    width: 56
    height: 56

    Rectangle {
        anchors.fill: parent
        radius: Math.min(width, height) / 2
        color: "#e6202124"
        border.color: root.s.mood === "failed" ? "#f28b82" : root.s.mood === "done" ? "#81c995" : "#3c4043"
        border.width: 1.5
    }
    FloatBoxPixelCat {
        id: art
        px: root.px
        anchors.centerIn: parent
    }
    Accessible.name: art.sprite.label
    Accessible.role: Accessible.Graphic

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        function global(mouse) { return root.mapToGlobal(mouse.x, mouse.y) }
        onPressed: (mouse) => {
            const g = global(mouse)
            if (mouse.button === Qt.RightButton) floatbox.catMenu(g.x, g.y)
            else floatbox.catPress(g.x, g.y)
        }
        onPositionChanged: (mouse) => { const g = global(mouse); floatbox.catMove(g.x, g.y) }
        onReleased: (mouse) => {
            if (mouse.button !== Qt.LeftButton) return
            const g = global(mouse)
            floatbox.catRelease(g.x, g.y)
        }
    }
}
