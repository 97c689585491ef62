// The quota in detail as one row in the header: per window its title, the
// share left in colour and the time to its reset, as much of it as fits.
// A click closes the detail.
import QtQuick
import ZarpIsland

Item {
    id: inline
    objectName: "quota-inline"
    property real available: 200
    readonly property var row: { usage.meters; return usage.inlineRow(available) }
    readonly property var levels: ({"red": "#ff453a", "orange": "#ff9f0a", "green": "#30d158"})
    width: Math.min(available, content.implicitWidth)
    height: 26
    visible: row.source !== undefined
    Accessible.name: row.tip || ""
    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Text {
            visible: inline.row.windows !== undefined && inline.row.windows.length === 0
            text: inline.row.empty || ""
            textFormat: Text.PlainText
            color: "gray"
            font.pixelSize: 12
        }
        Repeater {
            model: inline.row.windows || []
            Row {
                spacing: 4
                Text { text: modelData.title; textFormat: Text.PlainText; color: "gray"; font.pixelSize: 12 }
                Text {
                    text: modelData.share; textFormat: Text.PlainText
                    color: inline.levels[modelData.color]
                    font.pixelSize: 12; font.weight: Font.DemiBold
                }
                Text {
                    visible: modelData.countdown.length > 0
                    text: modelData.countdown; textFormat: Text.PlainText
                    color: "gray"; font.pixelSize: 12
                }
            }
        }
    }
    TapHandler { onTapped: usage.toggle(inline.row.source) }
    IslandTip { title: inline.row.tip || "" }
}
