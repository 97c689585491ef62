// A quota's batteries, one per window, drawn from the shapes the view
// computes: outline and cap in the glass colour, the level in its own.
import QtQuick

Row {
    id: batteries
    property var items: []
    property color glass: "gray"
    readonly property var levels: ({"red": "#ff453a", "orange": "#ff9f0a", "green": "#30d158"})
    spacing: 2
    Repeater {
        model: batteries.items
        Item {
            width: modelData.width
            height: 16
            Rectangle {  // the outline
                x: modelData.body.x + modelData.stroke / 2; y: modelData.body.y + modelData.stroke / 2
                width: modelData.body.width - modelData.stroke; height: modelData.body.height - modelData.stroke
                radius: modelData.radius - modelData.stroke / 2
                color: "transparent"
                border.color: batteries.glass
                border.width: modelData.stroke
            }
            Rectangle {  // the cap, its top corners rounded
                x: modelData.cap.x; y: modelData.cap.y
                width: modelData.cap.width; height: modelData.cap.height
                radius: modelData.cap.height / 2
                color: batteries.glass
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
                    color: batteries.levels[modelData.color]
                }
            }
        }
    }
}
