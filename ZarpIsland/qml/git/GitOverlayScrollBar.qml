// A thin scroll bar over the right edge of a list or text: it shows while
// the content moves or the pointer is over it, then fades, whatever the
// desktop draws elsewhere. It can be dragged.
import QtQuick

Item {
    id: bar
    required property Flickable flickable
    readonly property bool needed: flickable.contentHeight > flickable.height + 0.5
    readonly property bool active: flickable.moving || drag.active || hover.hovered
    anchors { top: flickable.top; bottom: flickable.bottom; right: flickable.right }
    width: 10
    visible: needed
    opacity: shown ? 1 : 0
    property bool shown: false
    Behavior on opacity { NumberAnimation { duration: 200 } }
    onActiveChanged: if (active) { shown = true; hide.stop() } else hide.restart()
    Timer { id: hide; interval: 900; onTriggered: bar.shown = false }
    Connections {
        target: bar.flickable
        function onContentYChanged() { bar.shown = true; if (!bar.active) hide.restart() }
    }
    HoverHandler { id: hover }

    Rectangle {
        id: thumb
        x: bar.width - width - 2
        width: hover.hovered || drag.active ? 7 : 5
        radius: width / 2
        height: Math.max(18, bar.height * bar.flickable.visibleArea.heightRatio)
        y: Math.min(bar.height - height, bar.height * bar.flickable.visibleArea.yPosition)
        color: Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.45)
        DragHandler {
            id: drag
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            property real startY: 0
            onActiveChanged: if (active) startY = bar.flickable.contentY
            onTranslationChanged: {
                const room = bar.flickable.contentHeight - bar.flickable.height
                const track = bar.height - thumb.height
                if (track > 0)
                    bar.flickable.contentY = Math.max(0, Math.min(room, startY + translation.y * room / track))
            }
        }
    }
}
