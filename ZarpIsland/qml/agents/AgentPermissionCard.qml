// The permission card: who asks and what would happen (the diff of a file
// change, the command with its dangerous part marked, or the input's
// summary), and deny, deny with a note, allow, allow an edited command and
// allow with the agent's own rule. The card's mode, texts and expansion are
// its own; what they mean comes from the agents' view.
import QtQuick
import ZarpIsland

Column {
    id: card
    property var request
    property bool inlineForm: false
    property string mode: "view"
    property string reason: ""
    property string draft: ""
    property bool expanded: false
    property var kept: null
    readonly property var look: agents.permissionCard(request.id, mode, reason, draft, expanded, inlineForm)
    readonly property color ink: island.foreground
    objectName: "agent-permission-card"
    spacing: 10

    function resized() { agents.cardResized() }
    function keep() {
        if (kept) kept[request.id] = { mode: mode, reason: reason, draft: draft, expanded: expanded }
    }
    onModeChanged: keep()
    onReasonChanged: keep()
    onDraftChanged: keep()
    onExpandedChanged: keep()
    Component.onCompleted: {
        const was = kept ? kept[request.id] : undefined
        if (!was) return
        mode = was.mode; draft = was.draft; expanded = was.expanded
        reasonField.text = was.reason
        resized()
    }
    function toggleExpanded() { expanded = !expanded; resized() }
    function toggleEdit() {
        if (mode === "edit") { mode = "view" } else { draft = look.draft; mode = "edit" }
        resized()
    }
    function enterReason() { mode = "reason"; resized(); Qt.callLater(function() { reasonField.forceActiveFocus() }) }
    function denyRequest() { agents.deny(request.id, mode, reason) }
    function allowRequest() { agents.allow(request.id, mode, draft) }

    Connections {
        target: agents
        function onPermissionKey(id, allow) {
            if (id !== card.request.id) return
            if (allow) card.allowRequest(); else card.denyRequest()
        }
    }

    AgentRequestHeader {
        card: card.request
        inlineForm: card.inlineForm
        canExpand: !!card.look.canExpand
        expandTip: card.look.expandTip || ""
        onToggle: card.toggleExpanded()
    }

    Column {
        width: parent.width
        spacing: 8
        Item {
            width: parent.width
            height: Math.max(titleLabel.implicitHeight, 16)
            AgentRequestLabel {
                id: titleLabel
                anchors.verticalCenter: parent.verticalCenter
                icon: card.look.danger ? "⊘" : "⚠"
                text: card.look.label || ""
                tint: card.look.danger ? card.look.red : card.look.tint
                mono: !card.look.danger
            }
            Row {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 12
                AgentCardLink {
                    visible: !!card.look.canEdit
                    role: "edit"
                    icon: card.mode === "edit" ? "↩" : "✎"
                    title: card.look.editTitle || ""
                    onClicked: card.toggleEdit()
                }
                AgentCardLink {
                    visible: card.mode !== "reason"
                    role: "reason"
                    icon: "✉"
                    title: card.look.reasonTitle || ""
                    onClicked: card.enterReason()
                }
            }
        }

        // The diff of a file change.
        Rectangle {
            objectName: "agent-diff"
            visible: card.look.content === "diff"
            width: parent.width
            height: visible ? diffColumn.implicitHeight : 0
            radius: 6
            clip: true
            color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.04)
            border.width: 0.5
            border.color: card.look.danger ? Qt.rgba(card.look.tint.r, card.look.tint.g, card.look.tint.b, 0.5)
                                           : Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.1)
            Column {
                id: diffColumn
                width: parent.width
                bottomPadding: (card.look.lines || []).length > 0 ? 4 : 0
                Row {
                    height: 22
                    leftPadding: 8
                    spacing: 6
                    Text { anchors.verticalCenter: parent.verticalCenter; text: card.look.file || ""; textFormat: Text.PlainText
                           color: card.ink; opacity: 0.75; font.pixelSize: 11; font.weight: Font.Medium; font.family: "monospace"
                           elide: Text.ElideMiddle; width: Math.min(implicitWidth, diffColumn.width - 120) }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: card.look.added || ""; textFormat: Text.PlainText
                           color: card.look.green || "green"; font.pixelSize: 11; font.weight: Font.Medium; font.family: "monospace" }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: card.look.removed || ""; textFormat: Text.PlainText
                           color: card.look.red || "red"; font.pixelSize: 11; font.weight: Font.Medium; font.family: "monospace" }
                }
                Flickable {
                    width: parent.width
                    height: Math.min(lineColumn.implicitHeight, card.expanded ? 300 : 100000)
                    contentHeight: lineColumn.implicitHeight
                    interactive: contentHeight > height
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Column {
                        id: lineColumn
                        width: parent.width
                        Repeater {
                            model: card.look.content === "diff" ? card.look.lines : []
                            Rectangle {
                                width: lineColumn.width
                                height: 16
                                readonly property color lineColor: modelData.added ? card.look.green : card.look.red
                                color: Qt.rgba(lineColor.r, lineColor.g, lineColor.b, 0.13)
                                Text {
                                    x: 8
                                    width: parent.width - 16
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    color: parent.lineColor
                                    font.pixelSize: 11
                                    font.family: "monospace"
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "agent-more-lines"
                    visible: (card.look.hidden || 0) > 0
                    leftPadding: 8
                    topPadding: 4
                    text: card.look.more || ""
                    textFormat: Text.PlainText
                    color: "#8E8E93"
                    font.pixelSize: 11
                    TapHandler { onTapped: card.toggleExpanded() }
                }
            }
        }

        // The command, or the input's summary.
        Rectangle {
            objectName: "agent-command"
            visible: card.look.content === "command"
            readonly property color tint: card.look.blockTint || "orange"
            width: parent.width
            height: visible ? commandColumn.implicitHeight + 14 : 0
            radius: 6
            clip: true
            color: Qt.rgba(tint.r, tint.g, tint.b, 0.05)
            border.width: 0.5
            border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.16)
            Column {
                id: commandColumn
                x: 7
                y: 7
                width: parent.width - 14
                spacing: 4
                Flickable {
                    width: parent.width
                    height: Math.min(commandText.implicitHeight, 300)
                    contentHeight: commandText.implicitHeight
                    interactive: contentHeight > height
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    // Styled only with our own tags: the command itself is
                    // escaped on the way in.
                    Text {
                        id: commandText
                        objectName: "agent-command-text"
                        width: parent.width
                        textFormat: Text.StyledText
                        text: card.look.commandStyled || ""
                        color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.9)
                        font.pixelSize: 12
                        font.family: "monospace"
                        wrapMode: Text.Wrap
                    }
                }
                Text {
                    objectName: "agent-more-lines"
                    visible: (card.look.hidden || 0) > 0
                    text: card.look.more || ""
                    textFormat: Text.PlainText
                    color: "#8E8E93"
                    font.pixelSize: 11
                    TapHandler { onTapped: card.toggleExpanded() }
                }
                Text {
                    visible: (card.look.note || "").length > 0
                    width: parent.width
                    text: card.look.note || ""
                    textFormat: Text.PlainText
                    color: "#8E8E93"
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }

        // The command editor.
        Rectangle {
            visible: card.look.content === "editor"
            readonly property color tint: card.look.tint || "orange"
            width: parent.width
            height: visible ? Math.min(160, 15 * (card.draft.split("\n").length + 1)) + 14 : 0
            radius: 6
            color: Qt.rgba(tint.r, tint.g, tint.b, 0.05)
            border.width: 1
            border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.6)
            Flickable {
                anchors { fill: parent; margins: 7 }
                contentHeight: editor.implicitHeight
                clip: true
                TextEdit {
                    id: editor
                    objectName: "agent-command-editor"
                    width: parent.width
                    textFormat: TextEdit.PlainText
                    text: card.draft
                    color: island.light ? "black" : Qt.rgba(229 / 255, 229 / 255, 234 / 255, 1)
                    font.pixelSize: 12
                    font.family: "monospace"
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    Accessible.name: island.english ? "Command to run" : "要执行的命令"
                    onTextChanged: if (text !== card.draft) card.draft = text
                    Component.onCompleted: if (card.mode === "edit") Qt.callLater(forceActiveFocus)
                }
            }
        }

        // The reason of a denial.
        Rectangle {
            visible: card.mode === "reason"
            width: parent.width
            height: visible ? 30 : 0
            radius: 6
            color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.06)
            border.width: 0.5
            border.color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.1)
            TextInput {
                id: reasonField
                objectName: "agent-reason"
                anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                verticalAlignment: TextInput.AlignVCenter
                color: card.ink
                font.pixelSize: 12
                clip: true
                onTextChanged: card.reason = text
                onAccepted: card.denyRequest()
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: reasonField.text.length === 0
                    text: card.look.reasonPlaceholder || ""
                    textFormat: Text.PlainText
                    color: "#8E8E93"
                    font.pixelSize: 12
                }
            }
        }
    }

    Row {
        id: buttons
        width: parent.width
        topPadding: 2
        spacing: 6
        readonly property int count: card.look.remember ? 3 : 2
        readonly property real each: (width - spacing * (count - 1)) / count
        AgentActionButton {
            width: buttons.each
            role: "deny"
            title: card.look.denyTitle || ""
            key: "⌃N"
            tone: "neutral"
            onClicked: card.denyRequest()
        }
        AgentActionButton {
            width: buttons.each
            role: "allow"
            title: card.look.allowTitle || ""
            key: "⌃Y"
            tone: card.look.danger ? "danger" : "primary"
            red: card.look.red || "#FF453A"
            enabled: card.look.allowEnabled !== false
            onClicked: card.allowRequest()
        }
        AgentActionButton {
            visible: !!card.look.remember
            width: buttons.each
            role: "remember"
            title: card.look.rememberTitle || ""
            tone: "accent"
            blue: card.look.blue || "#0A84FF"
            onClicked: agents.allowAndRemember(card.request.id)
            Accessible.description: card.look.rememberTip || ""
            // What the rule allows from now on, and where.
            IslandTip { title: card.look.rememberTip || "" }
        }
    }
}
