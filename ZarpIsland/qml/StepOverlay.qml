// The entered task's steps over the map: back to the map, the step counter,
// the title and its facts, one row per step. A click chooses a step; a
// double click chooses it and starts a focus round from it.
import QtQuick

Rectangle {
    id: sheet
    readonly property var overlay: island.stepOverlay
    color: overlay.present ? overlay.sheet : "transparent"

    // The sheet covers the map: nothing under it takes the pointer.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

    Column {
        anchors { fill: parent; leftMargin: 18; rightMargin: 18; topMargin: 12 }
        spacing: 12

        Item {
            width: parent.width
            height: back.implicitHeight
            Text {
                id: back
                textFormat: Text.PlainText
                objectName: "step-back"
                text: sheet.overlay.back || ""
                color: "gray"
                font.pixelSize: Math.round(island.mapTextSize)
                TapHandler { onTapped: island.stepBack() }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "step-counter"
                anchors.right: parent.right
                anchors.verticalCenter: back.verticalCenter
                text: sheet.overlay.counter || ""
                color: "gray"
                font.pixelSize: Math.round(10.5)
                font.family: controller.fixedFontFamily
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "step-title"
            width: parent.width
            elide: Text.ElideRight
            text: sheet.overlay.title || ""
            color: island.foreground
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Row {
            spacing: 8
            Repeater {
                model: sheet.overlay.facts || []
                Text { textFormat: Text.PlainText; text: modelData; color: "gray"; font.pixelSize: Math.round(10.5) }
            }
        }
        Repeater {
            model: sheet.overlay.steps || []
            Item {
                id: row
                objectName: "step-row-" + index
                readonly property bool chosen: index === sheet.overlay.chosen
                width: parent.width
                height: Math.max(30, stepText.implicitHeight)
                Rectangle {
                    id: marker
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    color: row.chosen ? sheet.overlay.accent : "transparent"
                    border.width: 2
                    border.color: row.chosen ? sheet.overlay.accent : "gray"
                }
                Text {
                    id: stepText
                    textFormat: Text.PlainText
                    anchors { left: marker.right; leftMargin: 10; right: parent.right; verticalCenter: parent.verticalCenter }
                    wrapMode: Text.Wrap
                    text: modelData
                    color: row.chosen ? island.foreground : "gray"
                    font.pixelSize: Math.round(12.5)
                }
                // One handler for both: a double click runs only its own action.
                TapHandler {
                    onSingleTapped: island.stepClicked(index)
                    onDoubleTapped: island.stepDoubleClicked(index)
                }
            }
        }
    }
}
