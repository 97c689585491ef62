// The focus tab's task finder: a search line, up to five open tasks whose
// titles hold the typed text (each switches the round to it), and a row
// that adds the typed line as a new task; Return adds it too.
import QtQuick
import ZarpIsland

Column {
    id: finder
    objectName: "task-finder"
    readonly property var texts: island.finderTexts
    readonly property bool typed: texts.query.length > 0
    spacing: 0

    Row {
        height: 30
        leftPadding: 10
        rightPadding: 10
        spacing: 8
        width: parent.width
        SymbolGlyph {
            anchors.verticalCenter: parent.verticalCenter
            width: 11; height: 11
            symbol: "magnifyingglass"
            color: "gray"
        }
        TextInput {
            id: field
            objectName: "task-finder-field"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 20 - 19
            text: island.taskQuery
            color: island.foreground
            font.pixelSize: 12
            clip: true
            onTextEdited: island.taskQuery = text
            onAccepted: island.submitTaskQuery()
            Text {
                visible: field.text.length === 0
                text: finder.texts.placeholder
                color: "gray"
                font: field.font
                elide: Text.ElideRight
                width: field.width
            }
        }
    }

    Repeater {
        model: finder.typed ? island.taskMatches : []
        Item {
            objectName: "task-finder-match-" + modelData.id
            width: finder.width
            height: 26
            Row {
                anchors { left: parent.left; leftMargin: 10; right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                spacing: 8
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; color: modelData.accent }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 6 - switchLabel.width - 24
                    text: modelData.title
                    elide: Text.ElideRight
                    color: island.foreground
                    font.pixelSize: Math.round(12.5)
                }
                Text { id: switchLabel; anchors.verticalCenter: parent.verticalCenter; text: finder.texts.switchTo; color: "gray"; font.pixelSize: 11 }
            }
            TapHandler { onTapped: island.swapToTask(modelData.id) }
        }
    }

    Item {
        objectName: "task-finder-new"
        visible: finder.typed
        width: finder.width
        height: visible ? 26 + 4 : 0
        Row {
            anchors { left: parent.left; leftMargin: 10; right: parent.right; rightMargin: 10; top: parent.top; topMargin: 5 }
            spacing: 8
            Text { width: 6; text: "+"; color: island.phaseColor; font.pixelSize: 12; font.weight: Font.DemiBold }
            Text {
                width: parent.width - 6 - returnLabel.width - 24
                text: finder.texts.newTask
                elide: Text.ElideRight
                color: island.foreground
                font.pixelSize: Math.round(12.5)
            }
            Text { id: returnLabel; text: finder.texts["return"]; color: "gray"; font.pixelSize: 11 }
        }
        TapHandler { onTapped: island.submitTaskQuery() }
    }
}
