// Between rounds with nothing readied: today's progress (or a first line to
// write), free focus with its length, and the selected task's start.
import QtQuick
import ".."

Column {
    id: idle
    readonly property var v: focusTab.view
    spacing: 12

    Column {
        visible: idle.v.noTasks
        width: parent.width
        spacing: 4
        IslandField {
            objectName: "empty-text"
            width: parent.width
            size: 15
            bold: true
            placeholder: idle.v.emptyPlaceholder
            text: focusTab.emptyText
            onTextChanged: focusTab.emptyText = text
            onAccepted: focusTab.submitEmptyText()
        }
        Text { textFormat: Text.PlainText; text: idle.v.emptyHint; color: "#8e8e93"; font.pixelSize: 12 }
    }
    Row {
        visible: !idle.v.noTasks
        spacing: 16
        IslandClock {
            objectName: "idle-clock"
            clock: island.clock
            lead: island.foreground
            accent: idle.v.clockAccent
        }
        Column {
            anchors.bottom: parent.bottom
            bottomPadding: 6
            spacing: 8
            Text { textFormat: Text.PlainText; objectName: "today-summary"; text: idle.v.todaySummary; color: "#8e8e93"; font.pixelSize: 12 }
            Row {
                spacing: 3
                Repeater {
                    model: idle.v.squares
                    Rectangle { width: 8; height: 8; color: island.phaseColor }
                }
            }
        }
    }
    Row {
        spacing: 8
        IslandButton {
            objectName: "idle-free-focus"
            anchors.verticalCenter: parent.verticalCenter
            text: idle.v.freeFocusText
            primary: true
            onClicked: focusTab.freeFocus()
        }
        DurationPicker { anchors.verticalCenter: parent.verticalCenter }
    }
    Item {
        objectName: "idle-target"
        visible: idle.v.target !== undefined
        width: parent.width
        height: visible ? targetColumn.implicitHeight : 0
        Rectangle {
            width: 6
            height: 6
            anchors.verticalCenter: parent.verticalCenter
            color: idle.v.target ? idle.v.target.color : "transparent"
        }
        Column {
            id: targetColumn
            x: 14
            width: parent.width - 14 - hint.implicitWidth - 8
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                elide: Text.ElideRight
                text: idle.v.target ? idle.v.target.title : ""
                color: island.foreground
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                elide: Text.ElideRight
                text: idle.v.target ? idle.v.target.step : ""
                color: "#8e8e93"
                font.pixelSize: 11
            }
        }
        Text {
            id: hint
            textFormat: Text.PlainText
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            text: idle.v.target ? idle.v.target.hint : ""
            color: "#8e8e93"
            font.pixelSize: 11
        }
        TapHandler { onTapped: focusTab.startSelected() }
    }
}
