// The float box's companion cat window. Docked at a side the cat turns to
// peek in from the edge; dragged it tilts and squashes; in the bottom dock it
// becomes a small bar that invites a question. Pressing, dragging and
// releasing go to the controller in global coordinates (drag, throw, dock);
// the right button opens the cat's menu.
import QtQuick
import "FloatBoxPalette.js" as Palette

Item {
    id: root
    readonly property var s: floatbox.state
    readonly property bool bar: s.dock === "bottom" && !s.dragging
    // How far the bottom dock's bar has come in: 0 the single cat, 1 the
    // bar. A change of dock swaps them on the same spring as the cat's turn;
    // a drag out of the bottom dock shows the single cat at once, and so
    // does every change while the desktop asks for reduced motion.
    property real barShown: 0
    Component.onCompleted: barShown = bar ? 1 : 0
    SpringAnimation {
        id: barSpring
        target: root
        property: "barShown"
        spring: 4
        damping: 0.35
        epsilon: 0.005
    }
    onBarChanged: {
        barSpring.stop()
        if (s.dragging || s.reduceMotion) {
            barShown = bar ? 1 : 0
            return
        }
        barSpring.to = bar ? 1 : 0
        barSpring.start()
    }
    width: 56
    height: 56

    FloatBoxPixelCat {
        id: art
        objectName: "floatbox-window-cat"
        opacity: Math.max(0, Math.min(1, 1 - root.barShown))
        visible: opacity > 0
        px: 4
        anchors.centerIn: parent
        rotation: root.s.dragging ? -8 : root.s.dock === "left" ? 90 : root.s.dock === "right" ? -90 : 0
        transform: Scale {
            origin.x: art.width / 2
            origin.y: art.height / 2
            xScale: root.s.dragging ? 1.08 : 1
            yScale: root.s.dragging ? 0.92 : 1
            Behavior on xScale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
            Behavior on yScale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
        Behavior on rotation {
            enabled: !root.s.dragging
            SpringAnimation { spring: 4; damping: 0.35; epsilon: 0.1 }
        }
    }
    // The bottom dock's bar.
    Rectangle {
        objectName: "floatbox-cat-bar"
        opacity: Math.max(0, Math.min(1, root.barShown))
        visible: opacity > 0
        anchors.fill: parent
        radius: height / 2
        color: Palette.islandBlack
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 8
            spacing: 8
            FloatBoxPixelCat { px: 3; anchors.verticalCenter: parent.verticalCenter; visible: parent.parent.visible }
            Text {
                objectName: "floatbox-cat-bar-text"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: root.s.answering ? (root.s.english ? "Answering…" : "正在回答…")
                                       : (root.s.english ? "Ask your screen…" : "问屏幕…")
                color: Palette.white(0.8)
                font.pixelSize: 13
            }
        }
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
