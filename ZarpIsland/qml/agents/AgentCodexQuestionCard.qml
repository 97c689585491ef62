// A Codex session's questions with their numbered options, shown in the
// open session; they are answered in the session's app.
import QtQuick

Column {
    id: card
    objectName: "agent-codex-question"
    property var question
    property var view
    readonly property color orange: "#FF9F0A"
    spacing: 10

    AgentRequestLabel { icon: "?"; text: card.question.title; tint: card.orange }
    Repeater {
        model: card.question.items
        Column {
            width: card.width
            spacing: 6
            Text {
                width: parent.width
                text: modelData.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: island.foreground
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Repeater {
                model: modelData.options
                Rectangle {
                    width: card.width
                    height: optionRow.implicitHeight + 14
                    radius: 6
                    color: Qt.rgba(1, 0.62, 0.04, 0.14)
                    Row {
                        id: optionRow
                        x: 10
                        y: 7
                        spacing: 10
                        Rectangle {
                            width: 18
                            height: 18
                            radius: 4
                            color: Qt.rgba(1, 0.62, 0.04, 0.7)
                            Text { anchors.centerIn: parent; text: index + 1; textFormat: Text.PlainText
                                   color: "white"; font.pixelSize: 11; font.weight: Font.DemiBold }
                        }
                        Column {
                            width: card.width - 48
                            spacing: 2
                            Text { width: parent.width; text: modelData.label; textFormat: Text.PlainText
                                   wrapMode: Text.Wrap; color: island.foreground; font.pixelSize: 12; font.weight: Font.Medium }
                            Text { visible: modelData.detail.length > 0; width: parent.width; text: modelData.detail
                                   textFormat: Text.PlainText; wrapMode: Text.Wrap; color: "#8E8E93"; font.pixelSize: 11 }
                        }
                    }
                }
            }
            Rectangle {
                visible: index < card.question.items.length - 1
                width: card.width
                height: 0.5
                color: "#8E8E93"
                opacity: 0.3
            }
        }
    }
    AgentActionButton {
        objectName: "agent-codex-answer"
        width: card.width
        title: card.question.answer
        tone: "primary"
        onClicked: card.view.answerCodexQuestion()
    }
}
