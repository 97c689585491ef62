// One row of a session's transcript by its kind: the user's bubble at the
// trailing edge (the message just sent at 60 %), the agent's reply drawn by
// the journal's renderer, a tool line, a folded run of tool calls, the
// next-step card with its suggested actions, the task list, or a grey note.
import QtQuick
import ZarpIsland

Item {
    id: rowItem
    property var row
    property var view
    readonly property color grey: "#8E8E93"
    readonly property color ink: island.light ? "black" : "white"
    readonly property color inverseInk: island.light ? "white" : "black"
    objectName: "agent-transcript-" + row.id
    height: loader.item ? loader.item.height : 0

    Loader {
        id: loader
        width: rowItem.width
        sourceComponent: {
            switch (rowItem.row.kind) {
            case "user": return user
            case "assistant": return assistant
            case "tool": return tool
            case "group": return group
            case "nextStep": return nextStep
            case "plan": return plan
            default: return note
            }
        }
    }

    Component {
        id: note
        Text {
            width: rowItem.width
            text: rowItem.row.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: rowItem.grey
            font.pixelSize: 12
        }
    }

    Component {
        id: user
        Item {
            width: rowItem.width
            height: bubble.height
            opacity: rowItem.row.pending ? 0.6 : 1
            Rectangle {
                id: bubble
                anchors.right: parent.right
                width: Math.min(bubbleText.implicitWidth, rowItem.width * 0.8 - 20) + 20
                height: bubbleText.height + 12
                radius: 10
                color: Qt.rgba(rowItem.ink.r, rowItem.ink.g, rowItem.ink.b, 0.1)
                Text {
                    id: bubbleText
                    objectName: "agent-user-text"
                    x: 10
                    y: 6
                    width: Math.min(implicitWidth, rowItem.width * 0.8 - 20)
                    text: rowItem.row.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: island.foreground
                    font.pixelSize: 12
                }
            }
        }
    }

    Component {
        id: assistant
        TranscriptText {
            objectName: "agent-reply-text"
            width: rowItem.width
            height: implicitHeight
            text: rowItem.row.text
            fontSize: island.fontPt + 0.5
            light: island.light
        }
    }

    Component {
        id: tool
        Text {
            width: rowItem.width
            leftPadding: 12
            text: "› " + rowItem.row.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            font.family: "monospace"
            color: rowItem.grey
        }
    }

    Component {
        id: group
        Column {
            width: rowItem.width
            spacing: 4
            Item {
                objectName: "agent-tool-group"
                width: header.implicitWidth + 11
                height: header.implicitHeight
                Accessible.role: Accessible.Button
                Accessible.name: rowItem.row.text
                TapHandler { onTapped: rowItem.view.toggleGroup(rowItem.row.group) }
                IslandTip { title: rowItem.row.tip }
            Row {
                id: header
                x: 11
                spacing: 4
                Text {
                    text: rowItem.row.text
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: rowItem.grey
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: rowItem.row.open ? "⌄" : "›"
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: rowItem.grey
                }
            }
            }
            Repeater {
                model: rowItem.row.lines
                Text {
                    width: rowItem.width
                    leftPadding: 20
                    text: modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 11
                    font.family: "monospace"
                    color: rowItem.grey
                }
            }
        }
    }

    Component {
        id: nextStep
        Rectangle {
            id: box
            objectName: "agent-next-step"
            property string pressing: ""
            property string note: ""
            width: rowItem.width
            height: stepColumn.implicitHeight + 20
            radius: 9
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(rowItem.ink.r, rowItem.ink.g, rowItem.ink.b, 0.14)
            Connections {
                target: rowItem.view
                function onActionChosen(label, note) {
                    if (label !== box.pressing) return
                    box.pressing = ""
                    box.note = note
                }
            }
            Column {
                id: stepColumn
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 8
                Text {
                    visible: text.length > 0
                    width: parent.width
                    text: rowItem.row.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: island.foreground
                    opacity: 0.85
                }
                Text {
                    visible: text.length > 0
                    width: parent.width
                    text: rowItem.row.ask || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: island.foreground
                }
                Flow {
                    visible: (rowItem.row.actions || []).length > 0
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: rowItem.row.actions || []
                        Rectangle {
                            objectName: "agent-next-action-" + index
                            readonly property bool first: index === 0
                            width: actionText.implicitWidth + 18
                            height: 22
                            radius: 6
                            opacity: box.pressing.length === 0 || box.pressing === modelData ? 1 : 0.4
                            color: first ? island.foreground
                                         : Qt.rgba(rowItem.ink.r, rowItem.ink.g, rowItem.ink.b, 0.08)
                            Text {
                                id: actionText
                                anchors.centerIn: parent
                                text: modelData
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: parent.first ? Font.DemiBold : Font.Normal
                                color: parent.first ? rowItem.inverseInk : island.foreground
                            }
                            TapHandler {
                                enabled: box.pressing.length === 0
                                onTapped: {
                                    // Only a choice made in the desktop app is in
                                    // progress; a jump to the terminal leaves the
                                    // card as it was.
                                    const label = modelData
                                    if (!rowItem.view.chooseAction(label)) return
                                    box.pressing = label
                                    box.note = ""
                                }
                            }
                            IslandTip { title: rowItem.row.tip }
                        }
                    }
                    Text { visible: box.pressing.length > 0; text: "…"; textFormat: Text.PlainText; color: rowItem.grey }
                }
                Text {
                    visible: box.note.length > 0
                    width: parent.width
                    text: box.note
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: rowItem.grey
                }
            }
        }
    }

    Component {
        id: plan
        Rectangle {
            objectName: "agent-task-list"
            width: rowItem.width
            height: planColumn.implicitHeight + 20
            radius: 9
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(rowItem.ink.r, rowItem.ink.g, rowItem.ink.b, 0.14)
            Column {
                id: planColumn
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 6
                Text {
                    visible: text.length > 0
                    text: rowItem.row.staleText || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: rowItem.grey
                }
                Repeater {
                    model: rowItem.row.steps || []
                    Row {
                        spacing: 7
                        Text {
                            width: 12
                            text: modelData.status === "completed" ? "✓" : modelData.status === "inProgress" ? "○" : "◌"
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: modelData.done ? island.foreground : rowItem.grey
                            opacity: modelData.done ? 0.55 : 1
                        }
                        Text {
                            width: planColumn.width - 19
                            text: modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: modelData.done ? rowItem.grey : island.foreground
                            opacity: modelData.done ? 1 : 0.9
                        }
                    }
                }
            }
        }
    }
}
