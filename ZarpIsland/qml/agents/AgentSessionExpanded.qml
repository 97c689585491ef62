// One session opened under its row: the summary line, the running
// subagents, the transcript (260 points, following new lines while the user
// rests at its end; a "New messages" pill when they scrolled up), this
// session's pending requests as inline cards, a Codex question, and the
// composer. Its state lives in `view` (AgentSessionView).
import QtQuick
import ZarpIsland

Column {
    id: expanded
    objectName: "agent-session-expanded"
    property var view: agents.session
    readonly property var s: view ? view.state : ({})
    readonly property color grey: "#8E8E93"
    readonly property color ink: island.light ? "black" : "white"
    readonly property color inverseInk: island.light ? "white" : "black"
    readonly property real listWidth: Math.max(40, transcript.width - 14)
    width: parent ? parent.width : 300
    leftPadding: 10
    rightPadding: 10
    bottomPadding: 4
    spacing: 8

    // The summary line.
    Text {
        objectName: "agent-session-summary"
        width: expanded.width - 20
        height: 20
        verticalAlignment: Text.AlignVCenter
        text: expanded.s.summary || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: expanded.grey
        font.pixelSize: 11
    }

    // The running subagents, the last four.
    Column {
        objectName: "agent-session-subagents"
        visible: (expanded.s.subagents || []).length > 0
        width: expanded.width - 20
        spacing: 2
        Repeater {
            model: expanded.s.subagents || []
            Row {
                height: 14
                spacing: 6
                Text { text: "◌"; textFormat: Text.PlainText; font.pixelSize: 10
                       color: agents.statusColor("working"); anchors.verticalCenter: parent.verticalCenter }
                Text { text: modelData.type; textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.Medium
                       color: island.foreground; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    width: Math.max(0, expanded.width - 20 - 80 - durationText.implicitWidth - 40)
                    text: modelData.activity
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: expanded.grey
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text { id: durationText; text: modelData.duration; textFormat: Text.PlainText; font.pixelSize: 11
                       color: expanded.grey; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    // The transcript.
    Item {
        width: expanded.width - 20
        height: 260
        Flickable {
            id: transcript
            objectName: "agent-transcript"
            anchors.fill: parent
            contentWidth: width
            contentHeight: lines.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // After a jump to the end the rows may still grow: the end is
            // kept for a moment, unless the list is moved away meanwhile.
            property bool bottomWanted: false
            property bool snapping: false
            function report() {
                if (expanded.view) expanded.view.scrolled(contentHeight, contentHeight - contentY - height)
            }
            function toBottom() {
                snapping = true
                contentY = Math.max(0, contentHeight - height)
                snapping = false
            }
            onContentYChanged: {
                if (!snapping && contentHeight - contentY - height > 24) bottomWanted = false
                report()
            }
            onContentHeightChanged: {
                if (bottomWanted) toBottom()
                report()
            }
            NumberAnimation { id: glide; target: transcript; property: "contentY"; duration: 200; easing.type: Easing.OutQuad }
            Timer { id: settle; interval: 300; onTriggered: transcript.bottomWanted = false }
            Connections {
                target: expanded.view
                function onScrollToBottom(animated) {
                    Qt.callLater(() => {
                        const end = Math.max(0, transcript.contentHeight - transcript.height)
                        if (animated) { glide.to = end; glide.restart() }
                        else transcript.toBottom()
                        transcript.bottomWanted = !animated
                        settle.restart()
                    })
                }
                function onScrollToRow(index) {
                    Qt.callLater(() => {
                        const row = rowsRepeater.itemAt(index)
                        if (row) transcript.contentY = Math.min(row.y, Math.max(0, transcript.contentHeight - transcript.height))
                    })
                }
            }

            Column {
                id: lines
                width: expanded.listWidth
                spacing: 10
                Repeater {
                    id: rowsRepeater
                    model: expanded.view ? expanded.view.rows : null
                    AgentTranscriptRow { row: model.row; width: expanded.listWidth; view: expanded.view }
                }
                // The thinking line, with its own second-by-second clock.
                Row {
                    objectName: "agent-thinking"
                    readonly property var line: expanded.s.thinking || null
                    property real now: Date.now()
                    visible: line !== null
                    height: 18
                    leftPadding: 1
                    spacing: 6
                    Timer { interval: 1000; repeat: true; running: parent.visible; onTriggered: parent.now = Date.now() }
                    Text {
                        text: "◐"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: expanded.grey
                        anchors.verticalCenter: parent.verticalCenter
                        RotationAnimation on rotation { from: 0; to: 360; duration: 1200; loops: Animation.Infinite
                                                        running: agents.animated && parent.visible }
                    }
                    Text {
                        text: parent.line ? parent.line.text : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: island.foreground
                        opacity: 0.75
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        visible: parent.line !== null && parent.line.since >= 0
                        text: visible && expanded.view ? expanded.view.elapsedText(parent.line.since + 0 * parent.now) : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: expanded.grey
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        visible: parent.line !== null && parent.line.detail.length > 0
                        width: Math.min(implicitWidth, expanded.listWidth - 160)
                        text: parent.line ? parent.line.detail : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        font.family: "monospace"
                        color: expanded.grey
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Item { width: 1; height: 1 }
            }
        }
        // A thin indicator of where the list is.
        Rectangle {
            visible: transcript.contentHeight > transcript.height
            x: parent.width - 4
            width: 3
            radius: 1.5
            y: transcript.visibleArea.yPosition * transcript.height
            height: Math.max(12, transcript.visibleArea.heightRatio * transcript.height)
            color: Qt.rgba(expanded.ink.r, expanded.ink.g, expanded.ink.b, 0.25)
        }
        // The "New messages" pill.
        Rectangle {
            objectName: "agent-new-messages"
            visible: !!expanded.s.unseen
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 6 }
            width: pill.implicitWidth + 20
            height: 22
            radius: 11
            color: Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.9)
            Text {
                id: pill
                anchors.centerIn: parent
                text: "↓ " + (expanded.s.newMessages || "")
                textFormat: Text.PlainText
                color: expanded.inverseInk
                font.pixelSize: 11
                font.weight: Font.Medium
            }
            TapHandler { onTapped: expanded.view.jumpToBottom(true) }
        }
    }

    // This session's pending requests, inline, in the model's order.
    Repeater {
        model: agents.requests
        Loader {
            readonly property var row: model.row
            active: expanded.view !== null && row.sessionId === expanded.view.sessionId
            visible: active
            width: expanded.listWidth
            sourceComponent: AgentApprovalCard { request: row; inlineForm: true }
        }
    }

    // A Codex question: shown here, answered in the app.
    Loader {
        active: !!expanded.s.codexQuestion
        visible: active
        width: expanded.listWidth
        sourceComponent: AgentCodexQuestionCard { question: expanded.s.codexQuestion; view: expanded.view }
    }

    AgentComposer { view: expanded.view; width: expanded.width - 20 }
}
