// An answer drawn as blocks: paragraphs, headings, lists, quotes, code,
// tables and rules. Inline marks go through our own renderer, which escapes
// every character and emits only bold, italic and code runs.
import QtQuick
import "FloatBoxPalette.js" as Palette

Column {
    id: answerColumn
    property bool failed
    property var blockList: []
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
            color: answerColumn.failed ? "#ff6961" : b.kind === "quote" ? Palette.muted : Palette.ink
            font.pixelSize: b.kind === "heading" ? 16 : 14
            font.bold: b.kind === "heading"
            font.italic: b.kind === "quote"
            leftPadding: b.kind === "quote" ? 10 : 0
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            lineHeight: 1.15
            Rectangle {
                visible: parent.b.kind === "quote"
                width: 2
                height: parent.height
                color: Palette.white(0.2)
            }
        }
    }
    Component {
        id: codeBlock
        Rectangle {
            readonly property var b: parent.block
            implicitHeight: code.implicitHeight + 12
            radius: 8
            color: Palette.white(0.09)
            Text { id: code; anchors { fill: parent; margins: 6 } text: parent.b.text; color: Palette.ink; font.family: "monospace"; font.pointSize: 9.5; wrapMode: Text.Wrap; textFormat: Text.PlainText }
        }
    }
    Component {
        id: ruleBlock
        Rectangle { implicitHeight: 0.5; color: Palette.white(0.15) }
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
                        Text { text: modelData; color: Palette.ink; font.pixelSize: 13; textFormat: Text.PlainText }
                    }
                }
            }
        }
    }
}
