// The closed island's one-line event reminder: a dot in the event's colour,
// the title, "Starting now" or the countdown, and the start time (tinted
// once the event has begun). 28 points high; it takes no clicks.
import QtQuick
import QtQuick.Layouts

Item {
    id: row
    objectName: "event-peek"
    property var peek: ({})
    implicitHeight: 28
    Accessible.role: Accessible.StaticText
    Accessible.name: (peek.title || "") + " " + (peek.when || "") + " " + (peek.clock || "")

    RowLayout {
        anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
        spacing: 7
        Rectangle {
            Layout.preferredWidth: 6
            Layout.preferredHeight: 6
            radius: 3
            color: row.peek.color || "#4a8dff"
        }
        Text {
            objectName: "event-peek-title"
            textFormat: Text.PlainText
            text: row.peek.title || ""
            color: island.foreground
            font.pixelSize: 12
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
        }
        Text {
            objectName: "event-peek-when"
            textFormat: Text.PlainText
            text: row.peek.when || ""
            color: "gray"
            font.pixelSize: 11.5
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
        Text {
            objectName: "event-peek-clock"
            textFormat: Text.PlainText
            text: row.peek.clock || ""
            color: row.peek.clockColor || "gray"
            font.pixelSize: 11
            font.weight: Font.Medium
            font.family: "monospace"
        }
    }
}
