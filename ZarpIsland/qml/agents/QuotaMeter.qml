// One agent's quota in the island header: its mark and a battery per
// window, drawn from the shapes the view computes. A click opens or closes
// the quota's inline detail.
import QtQuick
import ZarpIsland

Rectangle {
    id: meter
    objectName: "quota-meter-" + modelData.source
    property var meterData: modelData
    readonly property var levels: ({"red": "#ff453a", "orange": "#ff9f0a", "green": "#30d158"})
    readonly property color glass: Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.55)
    width: content.implicitWidth + 8
    height: 22
    radius: 6
    color: meterData.open ? Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.12)
                          : (hover.hovered ? Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.06)
                                           : "transparent")
    Accessible.name: meterData.summary
    Accessible.role: Accessible.Button

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 3
        AgentMark {
            anchors.verticalCenter: parent.verticalCenter
            row: agents.markFor(meter.meterData.source)
            width: row.glyphSide; height: row.glyphSide
        }
        Row {
            spacing: 2
            anchors.bottom: parent.bottom
            Repeater {
                model: meter.meterData.batteries
                Item {
                    width: modelData.width
                    height: 16
                    Rectangle {  // the outline
                        x: modelData.body.x + modelData.stroke / 2; y: modelData.body.y + modelData.stroke / 2
                        width: modelData.body.width - modelData.stroke; height: modelData.body.height - modelData.stroke
                        radius: modelData.radius - modelData.stroke / 2
                        color: "transparent"
                        border.color: meter.glass
                        border.width: modelData.stroke
                    }
                    Rectangle {  // the cap, its top corners rounded
                        x: modelData.cap.x; y: modelData.cap.y
                        width: modelData.cap.width; height: modelData.cap.height
                        radius: modelData.cap.height / 2
                        color: meter.glass
                    }
                    Item {  // the level, cut straight at its top
                        visible: modelData.fill !== undefined
                        x: modelData.inner.x
                        y: modelData.fill ? modelData.fill.y : 0
                        width: modelData.inner.width
                        height: modelData.fill ? modelData.fill.height : 0
                        clip: true
                        Rectangle {
                            y: modelData.inner.y - parent.y
                            width: modelData.inner.width; height: modelData.inner.height
                            radius: modelData.innerRadius
                            color: meter.levels[modelData.color]
                        }
                    }
                }
            }
        }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: usage.toggle(meter.meterData.source) }
    IslandTip { title: meter.meterData.tip }
}
