// The plan card: the plan in a scrolling box, approve, approve and let the
// session edit files without asking (Claude Code), or keep planning with
// written feedback. The plan is drawn by the journal's renderer, as the
// agents' replies are (lists, task boxes, web links; any markup the plan
// holds stays text).
import QtQuick
import ZarpIsland

Column {
    id: card
    property var request
    property bool inlineForm: false
    property bool writing: false
    property var kept: null
    Component.onCompleted: if (kept && kept[request.id]) feedback.text = kept[request.id].feedback
    readonly property color ink: island.foreground
    objectName: "agent-plan-card"
    spacing: 10

    AgentRequestHeader { card: card.request; inlineForm: card.inlineForm }
    AgentRequestLabel { icon: "☰"; text: card.request.planLabel || ""; tint: "#FF9F0A" }
    Rectangle {
        width: parent.width
        height: Math.min(planText.implicitHeight + 6, 220) + 12
        radius: 6
        color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.04)
        border.width: 0.5
        border.color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.1)
        Flickable {
            anchors { fill: parent; leftMargin: 8; rightMargin: 8; topMargin: 6; bottomMargin: 6 }
            contentHeight: planText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            TranscriptText {
                id: planText
                objectName: "agent-plan-text"
                width: parent.width
                height: implicitHeight
                text: card.request.plan || ""
                fontSize: island.fontPt + 1
                light: island.light
            }
        }
    }
    Rectangle {
        visible: card.writing
        width: parent.width
        height: visible ? 30 : 0
        radius: 6
        color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.06)
        border.width: 0.5
        border.color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.1)
        TextInput {
            id: feedback
            objectName: "agent-plan-feedback"
            anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
            verticalAlignment: TextInput.AlignVCenter
            color: card.ink
            font.pixelSize: 12
            clip: true
            onAccepted: agents.sendPlanFeedback(card.request.id, text)
            onTextChanged: if (card.kept) card.kept[card.request.id] = { feedback: text }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: feedback.text.length === 0
                text: island.english ? "Say what to change. Press Return to send" : "说说要怎么改，回车发给它"
                textFormat: Text.PlainText
                color: "#8E8E93"
                font.pixelSize: 12
            }
        }
    }
    Row {
        id: buttons
        width: parent.width
        topPadding: 2
        spacing: 6
        readonly property int count: card.request.autoEdit ? 3 : 2
        readonly property real each: (width - spacing * (count - 1)) / count
        AgentActionButton {
            width: buttons.each
            title: card.writing ? (island.english ? "Send feedback" : "发送反馈") : (island.english ? "Give feedback" : "提意见")
            onClicked: {
                if (card.writing) { agents.sendPlanFeedback(card.request.id, feedback.text) }
                else { card.writing = true; agents.cardResized() }
            }
        }
        AgentActionButton { width: buttons.each; title: island.english ? "Approve" : "批准"; key: "⌃Y"; tone: "primary"
                            onClicked: agents.approvePlan(card.request.id) }
        AgentActionButton { visible: !!card.request.autoEdit; width: buttons.each
                            title: island.english ? "Approve, auto-edit" : "批准并自动编辑"; tone: "accent"
                            onClicked: agents.approvePlanAutoEdit(card.request.id) }
    }
}
