// The float box: a dark glass card with the agent and the front window's
// chips, the conversation (questions with their attachment, answers drawn as
// blocks while they stream), the plan and grammar cards, the notice line and
// the input bar (capture menu, grammar, voice, send or stop). Outside text is
// plain text everywhere.
import QtQuick
import QtQuick.Layouts
import ZarpIsland

Item {
    id: root
    readonly property var s: floatbox.state
    readonly property bool en: s.english
    function t(english, chinese) { return root.en ? english : chinese }
    implicitWidth: 500
    implicitHeight: Math.min(card.implicitHeight, 620)

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 16
        color: "#f01f2023"
        border.color: "#3c4043"
        border.width: 1
        implicitHeight: content.implicitHeight + 24

        ColumnLayout {
            id: content
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 8

            // Header: agent, context chips (wrapping when long), new conversation, close.
            // Dragging the header moves the box (it becomes a free dialog).
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                MouseArea {
                    parent: card
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    height: 12
                    z: -1
                    property point pressedAt
                    cursorShape: Qt.SizeAllCursor
                    onPressed: (mouse) => { pressedAt = mapToGlobal(mouse.x, mouse.y) }
                    onPositionChanged: (mouse) => {
                        const g = mapToGlobal(mouse.x, mouse.y)
                        floatbox.dragBox(false, g.x - pressedAt.x, g.y - pressedAt.y)
                    }
                    onReleased: floatbox.dragBox(true, 0, 0)
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Chip {
                        text: root.s.agentName !== "" ? root.s.agentName : root.t("No agent", "没有 Agent")
                        on: true
                        onClicked: {
                            const list = root.s.agents
                            if (list.length < 2) return
                            let at = 0
                            for (let i = 0; i < list.length; ++i) if (list[i].id === root.s.agentId) at = i
                            floatbox.chooseAgent(list[(at + 1) % list.length].id)
                        }
                    }
                    Chip {
                        objectName: "floatbox-window-chip"
                        visible: !!root.s.context && (root.s.context.title !== "" || root.s.context.hasText)
                        text: root.s.context ? (root.s.context.title !== "" ? root.s.context.title : root.s.context.app) : ""
                        on: root.s.useWindow
                        onClicked: floatbox.setUseWindow(!root.s.useWindow)
                    }
                    Chip {
                        objectName: "floatbox-selection-chip"
                        visible: !!root.s.context && root.s.context.selection !== ""
                        text: root.t("Selection", "选中文字") + (root.s.context ? " · " + root.s.context.selection.length : "")
                        on: root.s.useSelection
                        onClicked: floatbox.setUseSelection(!root.s.useSelection)
                    }
                }
                IconButton { objectName: "floatbox-new"; symbol: "plus"; size: 22; glyphSize: 11; opacity: 0.7; hint: root.t("New conversation", "新对话"); onClicked: floatbox.newConversation() }
                IconButton { symbol: "xmark"; size: 22; glyphSize: 11; opacity: 0.7; hint: root.t("Close", "关闭"); onClicked: floatbox.close() }
            }

            // Quick prompts on an empty conversation.
            Flow {
                Layout.fillWidth: true
                spacing: 6
                visible: root.s.turns.length === 0 && !root.s.plan && !root.s.grammar
                Repeater {
                    model: root.s.quick
                    Chip { text: modelData.title; onClicked: floatbox.runQuick(modelData.id) }
                }
            }

            // The conversation.
            Flickable {
                id: thread
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(turnsColumn.implicitHeight, 380)
                visible: root.s.turns.length > 0
                contentHeight: turnsColumn.implicitHeight
                clip: true
                onContentHeightChanged: contentY = Math.max(0, contentHeight - height)
                Column {
                    id: turnsColumn
                    width: thread.width
                    spacing: 10
                    Repeater {
                        model: root.s.turns
                        Turn { width: turnsColumn.width; turn: modelData }
                    }
                }
            }

            PlanCard { Layout.fillWidth: true; visible: !!root.s.plan; plan: root.s.plan || ({}) }
            GrammarCard { Layout.fillWidth: true; visible: !!root.s.grammar; grammar: root.s.grammar || ({}) }

            // The picture waiting to go with the next question.
            RowLayout {
                Layout.fillWidth: true
                visible: !!root.s.pending
                spacing: 8
                Image {
                    source: root.s.pending ? root.s.pending.thumbnail : ""
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 40
                    fillMode: Image.PreserveAspectFit
                }
                Text { text: root.s.pending ? root.s.pending.caption : ""; color: "#bdc1c6"; font.pixelSize: 12; textFormat: Text.PlainText; Layout.fillWidth: true; elide: Text.ElideRight }
                IconButton { symbol: "xmark"; size: 22; glyphSize: 10; tint: "#9aa0a6"; hint: root.t("Remove", "移除"); onClicked: floatbox.removePending() }
            }

            // Live dictation.
            Text {
                Layout.fillWidth: true
                visible: !!root.s.voice
                text: root.s.voice ? (root.s.voice.text !== "" ? root.s.voice.text : root.t("Listening…", "正在听…")) : ""
                color: "#8ab4f8"
                font.pixelSize: 13
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }

            // The notice line; a click runs its action.
            Text {
                id: notice
                Layout.fillWidth: true
                visible: root.s.notice !== ""
                text: root.s.notice
                color: "#fdd663"
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                MouseArea { anchors.fill: parent; onClicked: floatbox.clickNotice() }
            }

            InputBar { Layout.fillWidth: true }
        }
    }

    Keys.onEscapePressed: floatbox.close()

    // ---- pieces ----

    component Chip: Rectangle {
        id: chip
        property alias text: label.text
        property bool on: false
        signal clicked()
        width: Math.min(label.implicitWidth + 18, 200)
        height: 24
        implicitWidth: width
        implicitHeight: height
        radius: 12
        color: on ? "#2d3a4f" : "#2a2b2e"
        border.color: on ? "#8ab4f8" : "#5f6368"
        Text { id: label; anchors.centerIn: parent; width: parent.width - 14; color: "#e8eaed"; font.pixelSize: 12; elide: Text.ElideRight; horizontalAlignment: Text.AlignHCenter; textFormat: Text.PlainText }
        MouseArea { anchors.fill: parent; onClicked: chip.clicked() }
    }

    // A round button with a symbol from the island's table (or, for the
    // grammar button, a short text label).
    component IconButton: Rectangle {
        id: button
        property string symbol
        property string label
        property string hint
        property int size: 28
        property int glyphSize: 14
        property color tint: "#e8eaed"
        property bool enabledState: true
        signal clicked()
        implicitWidth: size
        implicitHeight: size
        radius: size / 2
        property color fill: "transparent"
        color: area.containsMouse ? "#3c4043" : fill
        opacity: enabledState ? 1 : 0.4
        Accessible.name: hint
        Accessible.role: Accessible.Button
        SymbolGlyph { visible: button.symbol !== ""; anchors.centerIn: parent; width: button.glyphSize; height: button.glyphSize; symbol: button.symbol; color: button.tint }
        Text { visible: button.symbol === ""; anchors.centerIn: parent; text: button.label; textFormat: Text.PlainText; color: button.tint; font.pixelSize: 13 }
        MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: if (button.enabledState) button.clicked() }
    }

    component Turn: Item {
        id: turnItem
        property var turn
        implicitHeight: turn.user ? question.implicitHeight : answer.implicitHeight
        height: implicitHeight

        Rectangle {
            id: question
            visible: turnItem.turn.user
            anchors.right: parent.right
            width: Math.min(parent.width * 0.85, questionColumn.implicitWidth + 20)
            implicitHeight: questionColumn.implicitHeight + 14
            radius: 12
            color: "#2d3a4f"
            Column {
                id: questionColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8; topMargin: 7 }
                spacing: 6
                Row {
                    visible: !!turnItem.turn.shotCaption
                    spacing: 6
                    Image { source: turnItem.turn.shotThumbnail || ""; width: 56; height: 34; fillMode: Image.PreserveAspectFit }
                    Text { text: turnItem.turn.shotCaption || ""; color: "#bdc1c6"; font.pixelSize: 11; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText }
                }
                Text { width: Math.min(implicitWidth, turnItem.width * 0.85 - 20); text: turnItem.turn.text; color: "#e8eaed"; font.pixelSize: 14; wrapMode: Text.Wrap; textFormat: Text.PlainText }
            }
        }

        Column {
            id: answer
            visible: !turnItem.turn.user
            width: parent.width
            spacing: 6
            Text {
                textFormat: Text.PlainText
                visible: turnItem.turn.text === "" && turnItem.turn.streaming
                text: root.t("Thinking…", "思考中…")
                color: "#9aa0a6"
                font.pixelSize: 13
            }
            Answer { visible: !turnItem.turn.streaming; width: parent.width; text: turnItem.turn.streaming ? "" : turnItem.turn.text; failed: turnItem.turn.failed }
            StreamingAnswer { visible: turnItem.turn.streaming; width: parent.width; turn: turnItem.turn }
            Row {
                spacing: 8
                visible: !turnItem.turn.streaming && turnItem.turn.text !== ""
                Text {
                    textFormat: Text.PlainText
                    visible: turnItem.turn.seconds !== undefined && turnItem.turn.seconds !== null
                    text: (turnItem.turn.seconds || 0).toFixed(1) + " s"
                    color: "#9aa0a6"; font.pixelSize: 11
                }
                Chip {
                    objectName: "floatbox-add-to-calendar"
                    visible: !turnItem.turn.failed && floatbox.mentionsDate(turnItem.turn.text)
                    opacity: root.s.busy ? 0.5 : 1
                    text: root.t("Add to calendar", "加入日历")
                    onClicked: if (!root.s.busy) floatbox.findPlanIn(turnItem.turn.text)
                }
                Chip { text: root.t("Copy", "复制"); onClicked: floatbox.copyText(turnItem.turn.text) }
            }
        }
    }

    // An answer still arriving: the finished blocks, then its last paragraph
    // with the newest characters fading in from 0.2 to full over 0.35 s and a
    // block cursor. A last block that is no paragraph (a list, code, a table)
    // is drawn as it stands, without cursor or fade.
    component StreamingAnswer: Column {
        id: streamingColumn
        property var turn
        readonly property var all: turn.streaming ? floatbox.blocks(turn.text) : []
        readonly property bool inParagraph: all.length > 0 && all[all.length - 1].kind === "paragraph"
        readonly property real freshAt: turn.freshAt || 0
        property real tick: Date.now()
        spacing: 8
        onFreshAtChanged: { tick = Date.now(); fadeClock.restart() }
        Timer {
            id: fadeClock
            interval: 33
            repeat: true
            running: streamingColumn.inParagraph && Date.now() - streamingColumn.freshAt <= 400
            onTriggered: {
                streamingColumn.tick = Date.now()
                if (streamingColumn.tick - streamingColumn.freshAt > 400) stop()
            }
        }
        Answer {
            width: parent.width
            visible: blockList.length > 0
            blockList: streamingColumn.inParagraph ? streamingColumn.all.slice(0, -1) : streamingColumn.all
        }
        Text {
            width: parent.width
            visible: streamingColumn.inParagraph
            color: "#e8eaed"
            font.pixelSize: 14
            wrapMode: Text.Wrap
            lineHeight: 1.15
            // Our own renderer's runs (escaped text with bold, italic and code
            // only), the fresh run in a colour blended toward the card.
            textFormat: Text.StyledText
            text: {
                if (!streamingColumn.inParagraph) return ""
                const para = streamingColumn.all[streamingColumn.all.length - 1].text
                const fresh = Math.max(0, streamingColumn.turn.text.length - (streamingColumn.turn.settled || 0))
                const split = Math.max(0, para.length - fresh)
                const since = (streamingColumn.tick - streamingColumn.freshAt) / 1000
                const alpha = since >= 0 ? 0.2 + 0.8 * Math.min(since / 0.35, 1) : 0.2
                const ink = Qt.rgba(0.91, 0.918, 0.929, 1), card = Qt.rgba(0.122, 0.125, 0.137, 1)
                const mixed = Qt.rgba(card.r + (ink.r - card.r) * alpha, card.g + (ink.g - card.g) * alpha,
                                      card.b + (ink.b - card.b) * alpha, 1)
                const freshRun = para.slice(split)
                return floatbox.styled(para.slice(0, split))
                    + (freshRun !== "" ? "<font color=\"" + mixed.toString() + "\">" + floatbox.styled(freshRun) + "</font>" : "")
                    + "<font color=\"#9aa0a6\">▍</font>"
            }
        }
    }

    component Answer: Column {
        id: answerColumn
        property string text
        property bool failed
        property var blockList: floatbox.blocks(answerColumn.text)
        spacing: 8
        Repeater {
            model: answerColumn.blockList
            Loader {
                objectName: "floatbox-block-" + modelData.kind
                width: answerColumn.width
                property var block: modelData
                sourceComponent: block.kind === "rule" ? ruleBlock : block.kind === "table" ? tableBlock
                               : block.kind === "code" ? codeBlock : textBlock
            }
        }
        Component {
            id: textBlock
            Text {
                readonly property var b: parent.block
                text: b.kind === "bullets" ? b.items.map(function (i) { return "•  " + floatbox.styled(i) }).join("<br>")
                    : b.kind === "numbered" ? b.items.map(function (i, n) { return (b.start + n) + ".  " + floatbox.styled(i) }).join("<br>")
                    : floatbox.styled(b.text)
                color: answerColumn.failed ? "#f28b82" : b.kind === "quote" ? "#bdc1c6" : "#e8eaed"
                font.pixelSize: b.kind === "heading" ? 16 : 14
                font.bold: b.kind === "heading"
                font.italic: b.kind === "quote"
                leftPadding: b.kind === "quote" ? 10 : 0
                wrapMode: Text.Wrap
                // The answer's inline marks, drawn by our own renderer: it escapes
                // every character and emits only bold, italic and code runs.
                textFormat: Text.StyledText
                lineHeight: 1.15
            }
        }
        Component {
            id: codeBlock
            Rectangle {
                readonly property var b: parent.block
                implicitHeight: code.implicitHeight + 12
                radius: 8
                color: "#17ffffff"
                Text { id: code; anchors { fill: parent; margins: 6 } text: parent.b.text; color: "#e8eaed"; font.family: "monospace"; font.pointSize: 9.5; wrapMode: Text.Wrap; textFormat: Text.PlainText }
            }
        }
        Component {
            id: ruleBlock
            Rectangle { implicitHeight: 1; color: "#5f6368" }
        }
        Component {
            id: tableBlock
            Column {
                readonly property var b: parent.block
                spacing: 2
                Repeater {
                    model: parent.b.rows
                    Row {
                        spacing: 12
                        Repeater {
                            model: modelData
                            Text { text: modelData; color: "#e8eaed"; font.pixelSize: 13; textFormat: Text.PlainText }
                        }
                    }
                }
            }
        }
    }

    component PlanCard: Rectangle {
        id: planCard
        property var plan
        implicitHeight: planColumn.implicitHeight + 20
        radius: 12
        color: "#262a30"
        border.color: "#3c4043"
        Column {
            id: planColumn
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
            spacing: 6
            Row {
              spacing: 8
              SymbolGlyph {
                visible: planCard.plan.stage === "added"
                width: 15; height: 15
                anchors.verticalCenter: parent.verticalCenter
                symbol: "checkmark.circle.fill"
                color: "#32d74b"
              }
              Text {
                textFormat: Text.PlainText
                text: {
                    const st = planCard.plan.stage
                    if (st === "finding") return root.t("Looking for events and to-dos…", "正在找日程和待办…")
                    if (st === "adding") return root.t("Adding…", "正在加入…")
                    if (st === "added") return root.t("Added to Zarp Calendar", "已加入 Zarp Calendar")
                    if (st === "undoing") return root.t("Undoing…", "正在撤销…")
                    if (st === "undone") return root.t("Undone", "已撤销")
                    return root.t("Add these to your calendar?", "把这些加入日历？")
                }
                color: "#e8eaed"; font.pixelSize: 14; font.bold: true
              }
            }
            Repeater {
                model: planCard.plan.items || []
                Row {
                    spacing: 8
                    SymbolGlyph {
                        width: 18; height: 18
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: modelData.picked ? "checkmark.circle.fill" : "circle"
                        color: modelData.picked ? "#8ab4f8" : "#9aa0a6"
                        MouseArea { objectName: "floatbox-plan-item-" + modelData.id; anchors.fill: parent; onClicked: floatbox.togglePlanItem(modelData.id) }
                    }
                    Column {
                        Row {
                            spacing: 5
                            SymbolGlyph {
                                width: 12; height: 12
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: modelData.kind === "event" ? "calendar" : "checklist"
                                color: "#9aa0a6"
                            }
                            Text { text: modelData.title; color: "#e8eaed"; font.pixelSize: 13; textFormat: Text.PlainText }
                        }
                        Text { text: modelData.summary; color: "#9aa0a6"; font.pixelSize: 11; textFormat: Text.PlainText }
                    }
                }
            }
            Row {
                spacing: 6
                Chip {
                    objectName: "floatbox-plan-add"
                    visible: planCard.plan.stage === "ready"
                    on: planCard.plan.picked > 0
                    text: root.t("Add " + planCard.plan.picked, "加入 " + planCard.plan.picked + " 项")
                    onClicked: floatbox.addPlan()
                }
                Chip { objectName: "floatbox-plan-undo"; visible: planCard.plan.stage === "added"; text: root.t("Undo", "撤销"); onClicked: floatbox.undoPlan() }
                Chip { visible: planCard.plan.stage !== "finding"; text: root.t("Open in calendar", "在日历中查看"); onClicked: floatbox.openPlanDate() }
                Chip { objectName: "floatbox-plan-dismiss"; visible: planCard.plan.stage === "ready" || planCard.plan.stage === "added" || planCard.plan.stage === "undone"; text: root.t("Dismiss", "关闭"); onClicked: floatbox.dismissPlan() }
            }
        }
    }

    component GrammarCard: Rectangle {
        id: grammarCard
        property var grammar
        implicitHeight: grammarColumn.implicitHeight + 20
        radius: 12
        color: "#262a30"
        border.color: "#3c4043"
        Column {
            id: grammarColumn
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
            spacing: 8
            Text { textFormat: Text.PlainText; text: root.t("Grammar", "改语法"); color: "#9aa0a6"; font.pixelSize: 12 }
            Flow {
                width: parent.width
                visible: !!grammarCard.grammar.done && !grammarCard.grammar.failed
                Repeater {
                    model: grammarCard.grammar.done && !grammarCard.grammar.failed
                           ? floatbox.diffRuns(grammarCard.grammar.original, grammarCard.grammar.corrected) : []
                    Text {
                        text: modelData.text
                        color: modelData.color
                        font.pixelSize: 14
                        font.strikeout: modelData.struck
                        font.underline: modelData.underlined
                        textFormat: Text.PlainText
                    }
                }
            }
            Text {
                width: parent.width
                visible: !grammarCard.grammar.done || grammarCard.grammar.failed
                text: (grammarCard.grammar.corrected || "") !== "" ? grammarCard.grammar.corrected : (grammarCard.grammar.original || "")
                color: "#edede8"; font.pixelSize: 14; wrapMode: Text.Wrap; textFormat: Text.PlainText
            }
            Row {
                spacing: 6
                visible: !!grammarCard.grammar.done && !grammarCard.grammar.failed
                Chip { on: true; text: grammarCard.grammar.fromSelection ? root.t("Replace", "替换原文") : root.t("Use", "使用"); onClicked: floatbox.applyGrammar() }
                Chip { text: root.t("Dismiss", "关闭"); onClicked: floatbox.dismissGrammar() }
            }
        }
    }

    component InputBar: Rectangle {
        id: bar
        implicitHeight: 44
        radius: 12
        color: "#2a2b2e"
        border.color: field.activeFocus ? "#8ab4f8" : "#5f6368"

        RowLayout {
            anchors { fill: parent; leftMargin: 8; rightMargin: 6 }
            spacing: 4
            IconButton {
                symbol: "viewfinder"
                size: 34
                hint: root.t("Capture", "截图")
                enabledState: !root.s.capturing
                onClicked: captureMenu.visible = !captureMenu.visible
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextInput {
                    id: field
                    objectName: "floatbox-field"
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                    color: "#e8eaed"
                    font.pixelSize: 14
                    text: root.s.draft
                    clip: true
                    focus: true
                    onTextEdited: floatbox.setDraft(text)
                    Keys.onReturnPressed: floatbox.submit()
                    Keys.onEnterPressed: floatbox.submit()
                    Keys.onTabPressed: floatbox.acceptSuggestion()
                    Keys.onEscapePressed: floatbox.close()
                    Connections {
                        target: floatbox
                        function onChanged() { if (field.text !== root.s.draft) field.text = root.s.draft }
                    }
                }
                // The grey completion after the typed text, or the hint in an empty field.
                Text {
                    x: field.x + (field.text === "" ? 0 : field.contentWidth)
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.s.suggestion
                    color: "#80868b"
                    font.pixelSize: 14
                    textFormat: Text.PlainText
                    visible: text !== ""
                }
            }
            IconButton { label: "Aa"; size: 34; hint: root.t("Correct grammar", "改语法"); enabledState: !root.s.busy; onClicked: floatbox.correctGrammar() }
            IconButton {
                symbol: root.s.voice ? "checkmark" : "mic"
                size: 34
                fill: root.s.voice ? "#8c8ab4f8" : "transparent"
                hint: root.s.voice ? root.t("Done", "说完了") : root.t("Voice input", "语音输入")
                onClicked: floatbox.toggleVoice()
            }
            IconButton {
                symbol: root.s.busy ? "stop.fill" : "arrow.up"
                size: 34
                glyphSize: root.s.busy ? 12 : 14
                hint: root.s.busy ? root.t("Stop", "停止") : root.t("Send", "发送")
                enabledState: root.s.busy || root.s.canSend
                onClicked: root.s.busy ? floatbox.stop() : floatbox.submit()
            }
        }

        // The capture menu above the bar.
        Rectangle {
            id: captureMenu
            visible: false
            z: 10
            y: -height - 6
            width: 230
            height: menuColumn.implicitHeight + 8
            radius: 10
            color: "#303134"
            border.color: "#5f6368"
            Column {
                id: menuColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 4 }
                Repeater {
                    model: [
                        { title: root.t("Capture the whole screen", "截取整个屏幕"), act: function () { floatbox.capture() } },
                        { title: root.t("Mark a region", "框选区域"), act: function () { floatbox.markRegion() } },
                        { title: root.t("Record the screen", "录屏"), act: function () { floatbox.toggleRecording() } }
                    ]
                    Rectangle {
                        width: menuColumn.width
                        height: 28
                        radius: 6
                        color: itemArea.containsMouse ? "#3c4043" : "transparent"
                        Text { textFormat: Text.PlainText; anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter } text: modelData.title; color: "#e8eaed"; font.pixelSize: 13 }
                        MouseArea { id: itemArea; anchors.fill: parent; hoverEnabled: true; onClicked: { captureMenu.visible = false; modelData.act() } }
                    }
                }
            }
        }
    }
}
