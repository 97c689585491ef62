// One agent's quota in the island header: its mark and a battery per
// window, drawn from the shapes the view computes. A click opens or closes
// the quota's inline detail.
import QtQuick
import ZarpIsland

Rectangle {
    id: meter
    objectName: "quota-meter-" + modelData.source
    property var meterData: modelData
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
        QuotaBatteries {
            anchors.bottom: parent.bottom
            items: meter.meterData.batteries
            glass: meter.glass
        }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: usage.toggle(meter.meterData.source) }
    IslandTip { title: meter.meterData.tip }
}
