// The closed island's one-line event reminder: a dot in the event's colour,
// the title, "Starting now" or the countdown, and the start time (tinted
// once the event has begun). 28 points high; it takes no clicks.
import QtQuick

Item {
    id: row
    objectName: "event-peek"
    property var peek: ({})
    implicitHeight: 28
    Accessible.role: Accessible.StaticText
    Accessible.name: (peek.title || "") + " " + (peek.when || "") + " " + (peek.clock || "")

    Rectangle {
        id: dot
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 6
        height: 6
        radius: 3
        color: row.peek.color || "#4a8dff"
    }
    Text {
        id: title
        objectName: "event-peek-title"
        anchors { left: dot.right; leftMargin: 7; verticalCenter: parent.verticalCenter }
        // The countdown and the start time are never cut; the title is.
        width: Math.min(implicitWidth, clock.x - 6 - 7 - when.implicitWidth - x)
        textFormat: Text.PlainText
        text: row.peek.title || ""
        color: island.foreground
        font.pixelSize: 12
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: when
        objectName: "event-peek-when"
        anchors { left: title.right; leftMargin: 7; verticalCenter: parent.verticalCenter }
        textFormat: Text.PlainText
        text: row.peek.when || ""
        color: "gray"
        font.pixelSize: 11
    }
    Text {
        id: clock
        objectName: "event-peek-clock"
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        textFormat: Text.PlainText
        text: row.peek.clock || ""
        color: row.peek.clockColor || "gray"
        font.pixelSize: 11
        font.weight: Font.Medium
        font.family: "monospace"
    }
}
