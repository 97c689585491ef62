// The map's zoom in, zoom out and locate buttons, one 24-point column.
import QtQuick
import ZarpIsland

Rectangle {
    id: column
    readonly property color edge: island.light ? Qt.rgba(0, 0, 0, 0.08) : Qt.rgba(1, 1, 1, 0.06)
    readonly property color ink: island.light ? "#3a3a3c" : "#d1d1d6"
    width: 24
    height: 22 + 1 + 21 + 1 + 23
    radius: 7
    color: island.light ? Qt.rgba(254 / 255, 254 / 255, 254 / 255, 0.8) : Qt.rgba(0, 0, 0, 0.45)
    border.color: edge
    clip: true

    component ControlButton: Item {
        id: control
        property string tip
        signal clicked()
        width: 24
        Accessible.role: Accessible.Button
        Accessible.name: tip
        Rectangle {
            anchors.fill: parent
            color: hover.hovered ? Qt.rgba(column.ink.r, column.ink.g, column.ink.b, 0.1) : "transparent"
        }
        HoverHandler { id: hover }
        TapHandler { onTapped: control.clicked() }
        IslandTip { title: control.tip }
    }

    Column {
        ControlButton {
            objectName: "map-zoom-in"
            height: 22
            tip: island.english ? "Zoom in (pinch out)" : "放大（双指张开）"
            onClicked: island.zoomMapIn()
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "+"; color: column.ink; font.pixelSize: 14 }
        }
        Rectangle { width: 24; height: 1; color: column.edge }
        ControlButton {
            objectName: "map-zoom-out"
            height: 21
            tip: island.english ? "Zoom out (pinch in)" : "缩小（双指捏合）"
            onClicked: island.zoomMapOut()
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "\u2212"; color: column.ink; font.pixelSize: 14 }
        }
        Rectangle { width: 24; height: 1; color: column.edge }
        ControlButton {
            objectName: "map-locate"
            height: 23
            tip: island.english ? "Locate current task" : "定位当前任务"
            onClicked: island.locateCurrentTask()
            Canvas {
                anchors.centerIn: parent
                width: 13
                height: 13
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.scale(width / 20, height / 20)
                    ctx.strokeStyle = column.ink
                    ctx.fillStyle = column.ink
                    ctx.lineWidth = 1.7
                    ctx.lineCap = "round"
                    ctx.beginPath()
                    ctx.ellipse(4.5, 4.5, 11, 11)
                    ctx.moveTo(10, 2); ctx.lineTo(10, 5)
                    ctx.moveTo(10, 15); ctx.lineTo(10, 18)
                    ctx.moveTo(2, 10); ctx.lineTo(5, 10)
                    ctx.moveTo(15, 10); ctx.lineTo(18, 10)
                    ctx.stroke()
                    ctx.beginPath()
                    ctx.ellipse(8.8, 8.8, 2.4, 2.4)
                    ctx.fill()
                }
            }
        }
    }
}
