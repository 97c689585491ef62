// Switching task after a round: up to three open tasks, free focus, or a
// new line.
import QtQuick

Column {
    id: choice
    readonly property var v: focusTab.view
    spacing: 8
    Item {
        width: parent.width
        height: header.implicitHeight
        Text {
            id: header
            textFormat: Text.PlainText
            text: choice.v.header
            color: island.foreground
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        PlainButton {
            objectName: "swap-back"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            text: choice.v.back
            onClicked: focusTab.closeSwap()
        }
    }
    Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; text: choice.v.hint; color: "#8e8e93"; font.pixelSize: 12 }
    Repeater {
        model: choice.v.candidates
        PlainButton {
            objectName: "swap-task"
            text: modelData.title
            color: island.foreground
            size: 12.5
            onClicked: focusTab.swapTo(modelData.id)
        }
    }
    PlainButton {
        objectName: "swap-free"
        text: choice.v.freeFocusText
        color: island.foreground
        size: 12.5
        onClicked: focusTab.swapToFreeFocus()
    }
    Rectangle {
        width: parent.width
        height: newTask.implicitHeight + 16
        radius: 8
        color: island.surface
        IslandField {
            id: newTask
            objectName: "swap-new-task"
            x: 8
            y: 8
            width: parent.width - 16
            placeholder: choice.v.newTaskPlaceholder
            text: focusTab.emptyText
            onTextChanged: focusTab.emptyText = text
            onAccepted: focusTab.submitNewTask()
        }
    }
}
