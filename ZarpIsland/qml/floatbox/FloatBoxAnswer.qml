// An answer drawn as blocks, 14 apart: paragraphs, headings (small upper
// case), bullet and numbered lists, quotes, code (scrolling sideways, never
// wrapped), tables (a muted header row, hairlines between rows) and rules.
// Inline marks go through our own renderer, which escapes every character
// and emits only bold, italic and code runs. A failed answer's body is amber.
import QtQuick
import "FloatBoxPalette.js" as Palette

Column {
    id: answerColumn
    property bool failed
    property var blockList: []
    readonly property color body: failed ? Palette.amber : Palette.ink
    spacing: 14
    Repeater {
        model: answerColumn.blockList
        Loader {
            objectName: "floatbox-block-" + modelData.kind
            width: answerColumn.width
            property var block: modelData
            property bool first: index === 0
            sourceComponent: block.kind === "rule" ? ruleBlock : block.kind === "table" ? tableBlock
                           : block.kind === "code" ? codeBlock : block.kind === "heading" ? headingBlock
                           : block.kind === "bullets" || block.kind === "numbered" ? listBlock
                           : block.kind === "quote" ? quoteBlock : paragraphBlock
        }
    }
    // The body text: paragraphs, list items, quotes.
    component BodyText: Text {
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        color: answerColumn.body
        font.pixelSize: 15
        lineHeightMode: Text.FixedHeight
        lineHeight: 24  // the font's line and 6 more
    }
    Component {
        id: paragraphBlock
        BodyText { text: floatbox.styled(parent.block.text) }
    }
    Component {
        id: headingBlock
        Item {
            implicitHeight: heading.implicitHeight + (parent.first ? 0 : 10)
            Text {
                id: heading
                y: parent.parent.first ? 0 : 10
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: parent.parent.block.text.toUpperCase()
                color: "white"
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 0.72
            }
        }
    }
    Component {
        id: listBlock
        Column {
            readonly property var b: parent.block
            spacing: 6
            leftPadding: 6
            Repeater {
                model: parent.b.items
                Row {
                    spacing: 8
                    width: parent.width - 6
                    Text {
                        width: Math.max(14, implicitWidth)
                        horizontalAlignment: Text.AlignRight
                        textFormat: Text.PlainText
                        text: parent.parent.b.kind === "numbered" ? (parent.parent.b.start + index) + "." : "•"
                        color: Palette.muted
                        font.pixelSize: 15
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 24
                    }
                    BodyText {
                        width: parent.width - 22 - 8
                        text: floatbox.styled(modelData)
                    }
                }
            }
        }
    }
    Component {
        id: quoteBlock
        Row {
            spacing: 10
            Rectangle { width: 2; height: quoteText.height; color: Palette.white(0.2) }
            BodyText {
                id: quoteText
                width: parent.width - 12
                opacity: 0.8
                text: floatbox.styled(parent.parent.block.text)
            }
        }
    }
    Component {
        id: codeBlock
        Rectangle {
            id: codeBox
            objectName: "floatbox-code"
            readonly property var b: parent.block
            implicitHeight: code.implicitHeight + 20
            radius: 10
            color: Palette.white(0.07)
            // Sideways scrolling, without scroll bars; the code keeps its lines.
            Flickable {
                objectName: "floatbox-code-scroll"
                anchors { fill: parent; leftMargin: 12; rightMargin: 12; topMargin: 10; bottomMargin: 10 }
                contentWidth: code.implicitWidth
                contentHeight: code.implicitHeight
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Text {
                    id: code
                    text: codeBox.b.text
                    color: answerColumn.body
                    font.family: "monospace"
                    font.pixelSize: 12
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 19
                    wrapMode: Text.NoWrap
                    textFormat: Text.PlainText
                }
            }
        }
    }
    Component {
        id: ruleBlock
        Rectangle { implicitHeight: 0.5; color: Palette.white(0.14) }
    }
    Component {
        id: tableBlock
        Column {
            id: table
            readonly property var b: parent.block
            spacing: 0
            Repeater {
                model: parent.b.rows
                Column {
                    id: tableRow
                    readonly property int row: index
                    readonly property var cells: modelData
                    width: parent.width
                    Row {
                        objectName: tableRow.row === 0 ? "floatbox-table-header" : "floatbox-table-row"
                        topPadding: 6
                        bottomPadding: 6
                        spacing: 12
                        width: parent.width
                        Repeater {
                            model: tableRow.cells
                            Text {
                                width: (tableRow.width - 12 * (tableRow.cells.length - 1)) / Math.max(1, tableRow.cells.length)
                                wrapMode: Text.Wrap
                                textFormat: Text.StyledText
                                text: floatbox.styled(modelData)
                                color: tableRow.row === 0 ? Palette.muted : answerColumn.body
                                font.pixelSize: tableRow.row === 0 ? 12 : 13
                                font.weight: tableRow.row === 0 ? Font.DemiBold : Font.Normal
                            }
                        }
                    }
                    Rectangle {
                        visible: tableRow.row < table.b.rows.length - 1
                        width: parent.width
                        height: 0.5
                        color: Palette.white(0.1)
                    }
                }
            }
        }
    }
}
