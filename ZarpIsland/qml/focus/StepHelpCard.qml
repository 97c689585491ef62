// Help with a task: smaller steps to pick, today's free slot to schedule,
// and undoing a scheduled block.
import QtQuick
import ZarpIsland
import ".."

Rectangle {
    id: card
    readonly property var v: focusTab.view
    implicitHeight: help.implicitHeight + 20
    radius: 9
    color: island.surface
    Column {
        id: help
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 6
        Text { textFormat: Text.PlainText; text: card.v.helpTitle || ""; color: "#8e8e93"; font.pixelSize: 11 }
        Repeater {
            model: card.v.helpSteps || []
            PlainButton {
                objectName: "help-step"
                text: modelData
                color: island.foreground
                size: 12.5
                onClicked: focusTab.chooseStep(index)
            }
        }
        Item {
            objectName: "help-slot"
            visible: (card.v.slotText || "").length > 0
            width: parent.width
            height: visible ? slotRow.implicitHeight + 16 : 0
            Canvas {
                // The dashed orange outline of a slot not yet confirmed.
                anchors.fill: parent
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = "#ff9f0a"
                    ctx.lineWidth = 1
                    ctx.setLineDash([4, 3])
                    ctx.beginPath()
                    ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 8, 8)
                    ctx.stroke()
                }
            }
            Item {
                id: slotRow
                x: 8
                y: 8
                width: parent.width - 16
                implicitHeight: Math.max(slotTexts.implicitHeight, addButton.height)
                Column {
                    id: slotTexts
                    spacing: 2
                    width: parent.width - buttons.width - 8
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: card.v.slotText || ""
                        color: island.foreground
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: card.v.slotNote || ""
                        color: "#8e8e93"
                        font.pixelSize: 11
                    }
                }
                Row {
                    id: buttons
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    PlainButton {
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.v.noThanks || ""
                        onClicked: focusTab.declineSlot()
                    }
                    IslandButton {
                        id: addButton
                        objectName: "help-schedule"
                        text: card.v.addToCalendar || ""
                        onClicked: focusTab.schedule()
                    }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: (card.v.slotText || "").length === 0
            text: card.v.noSlot || ""
            color: "#8e8e93"
            font.pixelSize: 11
        }
        PlainButton {
            objectName: "help-undo-schedule"
            visible: (card.v.undoScheduling || "").length > 0
            text: card.v.undoScheduling || ""
            onClicked: focusTab.undoSchedule()
        }
    }
}
