// The question card: one question at a time with numbered options (single
// or multiple choice), a free answer, and Skip, Back, Next and Submit. The
// answer flow is kept by the agents' view for this request.
import QtQuick

Column {
    id: card
    property var request
    property bool inlineForm: false
    property var kept: null  // its answers are the agents' view's own
    // Read again with every change of the agents' view (the flow is kept there).
    property var look: agents.questionCard(request.id)
    Connections {
        target: agents
        function onChanged() { card.look = agents.questionCard(card.request.id) }
    }
    readonly property color tint: look.tint || "#FF9F0A"
    readonly property color ink: island.foreground
    objectName: "agent-question-card"
    spacing: 10

    Connections {
        target: agents
        function onQuestionKey(id, option) {
            if (id !== card.request.id) return
            if (option < 0) agents.nextQuestion(id)
            else if (card.look.options && option < card.look.options.length)
                agents.pickOption(id, card.look.options[option].label)
        }
    }

    AgentRequestHeader { card: card.request; inlineForm: card.inlineForm }

    Item {
        width: parent.width
        height: 18
        AgentRequestLabel {
            anchors.verticalCenter: parent.verticalCenter
            icon: "✉"
            text: card.look.label || ""
            tint: card.tint
        }
        Text {
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: (card.look.counter || "").length > 0
            text: card.look.counter || ""
            textFormat: Text.PlainText
            color: "#8E8E93"
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }

    Column {
        visible: card.look.index !== undefined
        width: parent.width
        spacing: 6
        Text {
            width: parent.width
            text: (card.look.header ? "[" + card.look.header + "] " : "") + (card.look.question || "")
            textFormat: Text.PlainText
            color: card.ink
            font.pixelSize: 13
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
        Repeater {
            model: card.look.options || []
            Rectangle {
                objectName: "agent-option-" + index
                width: parent.width
                height: optionRow.implicitHeight + 14
                radius: 6
                color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, modelData.chosen ? 0.28 : 0.14)
                border.width: modelData.chosen ? 1 : 0
                border.color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.7)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.checked: modelData.chosen
                Row {
                    id: optionRow
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 20
                    spacing: 10
                    Rectangle {
                        width: 18
                        height: 18
                        radius: 4
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, modelData.chosen ? 1 : 0.7)
                        border.width: modelData.chosen ? 1.5 : 0
                        border.color: Qt.rgba(1, 1, 1, 0.9)
                        Text {
                            anchors.centerIn: parent
                            text: modelData.chosen ? "✓" : (card.look.multi ? "" : String(index + 1))
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: modelData.chosen ? 10 : 11
                            font.weight: modelData.chosen ? Font.Black : Font.DemiBold
                        }
                    }
                    Column {
                        width: parent.width - 28 - (card.look.single ? 20 : 0)
                        spacing: 2
                        Text { width: parent.width; text: modelData.label; textFormat: Text.PlainText; color: card.ink
                               font.pixelSize: 12; font.weight: Font.Medium; wrapMode: Text.Wrap }
                        Text { visible: modelData.detail.length > 0; width: parent.width; text: modelData.detail
                               textFormat: Text.PlainText; color: "#8E8E93"; font.pixelSize: 11; wrapMode: Text.Wrap
                               maximumLineCount: 2; elide: Text.ElideRight }
                    }
                    Text { visible: !!card.look.single; anchors.verticalCenter: parent.verticalCenter; text: "›"
                           textFormat: Text.PlainText; color: "#8E8E93"; font.pixelSize: 12; font.weight: Font.DemiBold }
                }
                TapHandler { onTapped: agents.pickOption(card.request.id, modelData.label) }
            }
        }
        Rectangle {
            width: parent.width
            height: 30
            radius: 6
            color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.06)
            border.width: 0.5
            border.color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.1)
            TextInput {
                id: other
                objectName: "agent-question-other"
                anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                verticalAlignment: TextInput.AlignVCenter
                color: card.ink
                font.pixelSize: 12
                clip: true
                text: card.look.other || ""
                onTextEdited: agents.setOtherAnswer(card.request.id, text)
                onAccepted: agents.nextQuestion(card.request.id)
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: other.text.length === 0
                    text: card.look.placeholder || ""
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
        readonly property int count: card.look.back ? 3 : 2
        readonly property real each: (width - spacing * (count - 1)) / count
        AgentActionButton { width: buttons.each; title: card.look.skipTitle || ""; key: "⌃N"; onClicked: agents.skipQuestion(card.request.id) }
        AgentActionButton { visible: !!card.look.back; width: buttons.each; title: card.look.backTitle || ""
                            onClicked: agents.goToQuestion(card.request.id, card.look.index - 1) }
        AgentActionButton {
            width: buttons.each
            title: card.look.last ? (card.look.submitTitle || "") : (card.look.nextTitle || "")
            key: "⌃↩"
            tone: "primary"
            enabled: card.look.last ? !!card.look.submitEnabled : !!card.look.nextEnabled
            onClicked: card.look.last ? agents.submitAnswers(card.request.id)
                                      : agents.goToQuestion(card.request.id, card.look.index + 1)
        }
    }
}
