// A tab's glyph in a 14-point box (the agents tab: a 22-point pixel face).
import QtQuick

Item {
    property int tab: 0
    property color tint: "white"
    width: tab === 4 ? 22 : 14
    height: 14

    readonly property var glyphs: ["◈", "◷", "✎", "♥", "✦", "☕", "▭", "▦", "⎇"]

    Text {
        anchors.centerIn: parent
        text: parent.glyphs[parent.tab] || "•"
        color: parent.tint
        font.pixelSize: 13
        font.weight: Font.Medium
    }
}
