// The card of a finished (or failed) turn: the session's row, the agent's
// last message (at most four lines) and the two keys: Return jumps to the
// session, Esc dismisses.
import QtQuick

Rectangle {
    id: card
    objectName: "agent-done-card"
    property var done
    width: parent ? parent.width : 300
    height: stack.implicitHeight + 2
    radius: 10
    color: Qt.rgba(island.surface.r, island.surface.g, island.surface.b, 0.55 * island.surface.a)
    border.width: 1
    border.color: Qt.rgba(Qt.color(done.color).r, Qt.color(done.color).g, Qt.color(done.color).b, 0.45)
    Accessible.role: Accessible.Grouping
    Accessible.name: done.title
    Column {
        id: stack
        y: 2
        width: parent.width
        spacing: 4
        AgentRow { row: card.done.row }
        Text {
            objectName: "agent-done-message"
            visible: card.done.message.length > 0
            x: 10
            width: parent.width - 20
            text: card.done.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            color: island.foreground
            opacity: 0.82
            font.pixelSize: 12
        }
        Item {
            width: parent.width
            height: hints.implicitHeight + 6
            Row {
                id: hints
                x: 10
                spacing: 12
                Text { text: card.done.jump; textFormat: Text.PlainText; color: "#8E8E93"; font.pixelSize: 11 }
                Text { text: card.done.dismiss; textFormat: Text.PlainText; color: "#8E8E93"; font.pixelSize: 11 }
            }
            Text {
                objectName: "agent-done-title"
                anchors { right: parent.right; rightMargin: 10 }
                text: card.done.title
                textFormat: Text.PlainText
                color: card.done.color
                font.pixelSize: 11
            }
        }
    }
}
