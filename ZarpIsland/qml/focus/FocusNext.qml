// The task readied for the next round: its step, where it comes from, and
// the ways to start.
import QtQuick
import ZarpIsland
import ".."

Column {
    id: next
    readonly property var v: focusTab.view
    spacing: 12
    Text {
        textFormat: Text.PlainText
        objectName: "next-title"
        width: parent.width
        elide: Text.ElideRight
        text: next.v.title
        color: island.foreground
        font.pixelSize: island.fontPt + 4
        font.weight: Font.DemiBold
    }
    Item {
        width: parent.width
        height: stepText.implicitHeight
        Text {
            id: stepText
            textFormat: Text.PlainText
            objectName: "next-step"
            width: parent.width - helpButton.implicitWidth - 8
            elide: Text.ElideRight
            text: next.v.stepLine
            color: island.foreground
            font.pixelSize: island.fontPt + 2
        }
        PlainButton {
            id: helpButton
            objectName: "next-help"
            anchors.right: parent.right
            text: next.v.helpPick
            size: 11.5
            onClicked: focusTab.toggleHelp()
        }
    }
    Text { textFormat: Text.PlainText; text: next.v.subtitle; color: "#8e8e93"; font.pixelSize: island.fontPt + 0.5 }
    Item {
        width: parent.width
        height: Math.max(startButton.height, picker.height)
        Row {
            spacing: 8
            IslandButton {
                id: startButton
                objectName: "next-start"
                anchors.verticalCenter: parent.verticalCenter
                text: next.v.startText
                primary: true
                onClicked: focusTab.startReady()
            }
            DurationPicker { id: picker; anchors.verticalCenter: parent.verticalCenter }
        }
        Row {
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            spacing: 10
            PlainButton {
                objectName: "next-no-task"
                text: next.v.noTask
                onClicked: focusTab.startWithoutTask()
                IslandTip { title: next.v.noTaskTip }
            }
            PlainButton {
                objectName: "next-switch"
                visible: next.v.switchText.length > 0
                text: next.v.switchText
                onClicked: focusTab.showMap()
            }
        }
    }
}
