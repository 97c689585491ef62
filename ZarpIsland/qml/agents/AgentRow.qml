// One session's row: its mark and cursor, the title line with status text
// and tags, then the prompt, reply, activity and subagent lines, and under
// them the offer to check off the task step the stopped turn worked on. A click
// opens or closes the session, a double click jumps to its terminal, a
// right click shows its menu; hovering shows the archive button.
import QtQuick
import ZarpIsland

Item {
    id: rowItem
    property var row
    readonly property color grey: "#8E8E93"
    objectName: "agent-row-" + row.id
    width: parent ? parent.width : 300
    height: row.height
    Accessible.role: Accessible.Button
    Accessible.name: [row.title, row.statusText, row.prompt, row.reply, row.activityTitle, row.activityDetail]
                     .filter(t => t.length > 0).join(", ")

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered ? island.surface : "transparent"
    }
    HoverHandler { id: hover }
    // Exclusive on press, so the island body under the row does not take
    // the click or the right click as its own.
    TapHandler {
        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: (point, button) => agents.clickRow(rowItem.row.id, tapCount)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: controller.showAgentRowMenu(rowItem.row.id)
    }

    Row {
        id: left
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Item {
            width: 26
            height: 26
            AgentMark { anchors.centerIn: parent; row: rowItem.row }
            Rectangle {
                visible: rowItem.row.unread
                x: parent.width - 3; y: -3
                width: 6; height: 6; radius: 3
                color: island.accent
                Accessible.name: island.english ? "Unread result" : "有未读结果"
            }
            Rectangle {
                visible: !rowItem.row.unread && rowItem.row.last
                x: parent.width - width + 8; y: -5
                width: lastText.implicitWidth + 5; height: 10; radius: 3
                color: Qt.rgba(0.39, 0.82, 1, 0.2)
                Text {
                    id: lastText
                    anchors.centerIn: parent
                    text: "last"
                    textFormat: Text.PlainText
                    color: "#64D2FF"
                    font.pixelSize: 8
                    font.weight: Font.DemiBold
                }
            }
            Rectangle {
                visible: rowItem.row.tmux
                x: parent.width - width + 5; y: parent.height - height + 3
                width: tmuxText.implicitWidth + 6; height: 11; radius: 3
                color: Qt.rgba(0.56, 0.56, 0.58, 0.18)
                Text {
                    id: tmuxText
                    anchors.centerIn: parent
                    text: "tmux"
                    textFormat: Text.PlainText
                    color: rowItem.grey
                    font.pixelSize: 8
                    font.weight: Font.Medium
                }
            }
        }
        AgentCursor {
            anchors.verticalCenter: parent.verticalCenter
            row: rowItem.row
            animated: agents.animated
        }
    }

    Column {
        id: lines
        anchors { left: parent.left; leftMargin: 10 + 48 + 14; right: parent.right; rightMargin: 10
                  verticalCenter: parent.verticalCenter; verticalCenterOffset: rowItem.row.step.shown ? -13 : 0 }
        spacing: 4

        // The title line: title and status at the leading edge, the tags
        // at the trailing one; the title gives way first.
        Item {
            width: parent.width
            height: 15
            Row {
                id: trailing
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 6
                Repeater {
                    model: rowItem.row.tags
                    AgentTag {
                        // Named by its text, so a probe can tell which tags a row shows.
                        objectName: "agent-tag-" + rowItem.row.id + "-" + modelData.text
                        text: modelData.text
                        tint: modelData.color
                    }
                }
                Repeater {
                    model: rowItem.row.itemTags
                    AgentTag { text: modelData.text; tint: modelData.color }
                }
                Item { visible: rowItem.row.archiveShown; width: 16; height: 15 }
                Item { visible: rowItem.row.expanded; width: 18; height: 15 }
            }
            Text {
                id: status
                visible: rowItem.row.statusShown
                anchors { left: title.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
                text: rowItem.row.statusText
                textFormat: Text.PlainText
                color: rowItem.row.statusColor
                opacity: rowItem.row.statusOpacity
                font.pixelSize: 11
            }
            Text {
                id: title
                objectName: "agent-row-title"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - trailing.width - 8
                                - (status.visible ? status.implicitWidth + 6 : 0))
                text: rowItem.row.title
                textFormat: Text.PlainText
                color: island.foreground
                font.pixelSize: 12
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
        Repeater {
            model: [rowItem.row.prompt, rowItem.row.reply]
            Text {
                visible: modelData.length > 0
                width: lines.width
                text: modelData
                textFormat: Text.PlainText
                color: rowItem.grey
                font.pixelSize: 11
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Row {
            visible: rowItem.row.activityTitle.length > 0
            width: lines.width
            spacing: 0
            clip: true
            Text {
                text: rowItem.row.activityTitle
                textFormat: Text.PlainText
                color: rowItem.row.activityColor || rowItem.grey
                font.pixelSize: 11
            }
            Text {
                text: rowItem.row.activityDetail.length > 0 ? "  " + rowItem.row.activityDetail : ""
                textFormat: Text.PlainText
                color: rowItem.grey
                font.pixelSize: 11
                elide: Text.ElideRight
                width: Math.max(0, lines.width - x)
            }
        }
        Text {
            visible: rowItem.row.subagents.length > 0
            width: lines.width
            text: rowItem.row.subagents
            textFormat: Text.PlainText
            color: rowItem.grey
            font.pixelSize: 11
            elide: Text.ElideRight
        }
    }

    // Archive, shown under the pointer.
    Text {
        visible: rowItem.row.archiveShown
        opacity: hover.hovered ? 1 : 0
        anchors { right: parent.right; rightMargin: rowItem.row.expanded ? 34 : 10; top: parent.top; topMargin: 8.5 }
        text: "▤"
        textFormat: Text.PlainText
        color: rowItem.grey
        font.pixelSize: 11
        Accessible.role: Accessible.Button
        objectName: "agent-archive-" + rowItem.row.id
        Accessible.name: island.english ? "Archive this session" : "归档这个会话"
        TapHandler { onTapped: agents.archive(rowItem.row.id) }
        IslandTip { title: island.english ? "Archive" : "归档" }
    }
    // The jump to the terminal of an open local session.
    Rectangle {
        visible: rowItem.row.expanded
        anchors { right: parent.right; rightMargin: 10; top: parent.top; topMargin: 8.5 }
        width: 18; height: 15; radius: 4
        color: Qt.rgba(0.39, 0.82, 1, 0.18)
        Accessible.role: Accessible.Button
        objectName: "agent-jump-" + rowItem.row.id
        Accessible.name: rowItem.row.jumpName
        IslandTip { title: rowItem.row.jumpName }
        Text {
            anchors.centerIn: parent
            text: "↗"
            textFormat: Text.PlainText
            color: "#64D2FF"
            font.pixelSize: 9
            font.bold: true
        }
        TapHandler { onTapped: agents.jump(rowItem.row.id) }
    }

    // The step strip.
    Row {
        objectName: "agent-step-" + rowItem.row.id
        visible: rowItem.row.step.shown
        anchors { left: parent.left; leftMargin: 72; right: parent.right; rightMargin: 10; bottom: parent.bottom }
        height: 26
        spacing: 8
        Text {
            width: Math.max(0, parent.width - notYet.width - checkOff.width - 2 * parent.spacing - 6)
            anchors.verticalCenter: parent.verticalCenter
            text: rowItem.row.step.text || ""
            textFormat: Text.PlainText
            color: rowItem.grey
            font.pixelSize: 11
            elide: Text.ElideRight
        }
        Text {
            id: notYet
            objectName: "agent-step-not-yet-" + rowItem.row.id
            anchors.verticalCenter: parent.verticalCenter
            text: rowItem.row.step.notYet || ""
            textFormat: Text.PlainText
            color: rowItem.grey
            font.pixelSize: 11
            Accessible.role: Accessible.Button
            Accessible.name: text
            // Exclusive on press, or the row's own handler takes the click.
            TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: agents.notYetStep(rowItem.row.id) }
        }
        Text {
            id: checkOff
            objectName: "agent-step-check-off-" + rowItem.row.id
            anchors.verticalCenter: parent.verticalCenter
            text: rowItem.row.step.checkOff || ""
            textFormat: Text.PlainText
            color: rowItem.row.step.green || "green"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Button
            Accessible.name: text
            TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: agents.checkOffStep(rowItem.row.id) }
        }
    }
}
