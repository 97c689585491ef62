// After a round or a break: what ended, the way to note it, and what next.
import QtQuick
import ".."

Column {
    id: over
    readonly property var v: focusTab.view
    spacing: 12
    Text {
        textFormat: Text.PlainText
        objectName: "over-heading"
        text: over.v.heading
        color: island.foreground
        font.pixelSize: island.fontPt + 4
        font.weight: Font.DemiBold
    }
    Text {
        textFormat: Text.PlainText
        objectName: "over-title"
        width: parent.width
        elide: Text.ElideRight
        text: over.v.title
        color: island.foreground
        font.pixelSize: island.fontPt + 2
    }
    Text { textFormat: Text.PlainText; text: over.v.minutesLine; color: "#8e8e93"; font.pixelSize: island.fontPt + 0.5 }
    PlainButton {
        objectName: "over-journal"
        visible: over.v.journalLink.length > 0
        text: over.v.journalLink
        onClicked: focusTab.openJournal()
    }
    Row {
        spacing: 8
        Repeater {
            model: over.v.buttons
            IslandButton {
                objectName: "focus-" + modelData.id
                text: modelData.text
                primary: modelData.primary
                onClicked: {
                    if (modelData.id === "complete") focusTab.complete()
                    else if (modelData.id === "another") focusTab.anotherRound()
                    else focusTab.takeBreak()
                }
            }
        }
    }
    PlainButton {
        objectName: "focus-end-focus"
        text: over.v.endFocus
        size: island.fontPt + 1
        onClicked: focusTab.endFocus()
    }
}
