// An answer drawn as blocks, 14 apart: paragraphs, headings (small upper
// case), bullet and numbered lists, quotes, code (scrolling sideways, never
// wrapped), tables (a muted header row, hairlines between rows) and rules.
// Inline marks go through our own renderer, which escapes every character
// and emits only bold, italic and code runs. A failed answer's body is amber.
// The body text, code and table cells can be selected with the pointer and
// copied (Ctrl+C); headings cannot.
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
    // Read-only text that the pointer selects, Ctrl+C copies.
    component SelectableText: TextEdit {
        objectName: "floatbox-selectable"
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        persistentSelection: false
        activeFocusOnPress: true
        selectionColor: Palette.alpha(Palette.blue, 0.45)
        selectedTextColor: color
        // A click elsewhere in the card takes the selection away.
        onActiveFocusChanged: if (!activeFocus) deselect()
        Keys.onPressed: (event) => {
            if (event.matches(StandardKey.Copy) && selectedText !== "") {
                floatbox.copyText(selectedText)
                event.accepted = true
            }
        }
    }
    // The body text: paragraphs, list items, quotes. `styled` is our own
    // renderer's output, kept in a block of fixed line height (the font's
    // line and 6 more).
    component BodyText: SelectableText {
        property string styled
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.RichText
        color: answerColumn.body
        font.pixelSize: 15
        text: "<div style=\"line-height:24px\">" + styled + "</div>"
    }
    Component {
        id: paragraphBlock
        BodyText { styled: floatbox.styled(parent.block.text) }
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
                        styled: floatbox.styled(modelData)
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
                styled: floatbox.styled(parent.parent.block.text)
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
            // A drag selects, so the area scrolls by the wheel (either
            // direction) and follows the selection's end.
            Flickable {
                id: codeScroll
                objectName: "floatbox-code-scroll"
                anchors { fill: parent; leftMargin: 12; rightMargin: 12; topMargin: 10; bottomMargin: 10 }
                contentWidth: code.implicitWidth
                contentHeight: code.implicitHeight
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                interactive: false
                clip: true
                function scrollTo(x) { contentX = Math.max(0, Math.min(x, contentWidth - width)) }
                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: (event) => {
                        const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
                        codeScroll.scrollTo(codeScroll.contentX - delta / 2)
                    }
                }
                SelectableText {
                    id: code
                    onCursorRectangleChanged: {
                        const r = cursorRectangle
                        if (r.x < codeScroll.contentX) codeScroll.scrollTo(r.x)
                        else if (r.x + r.width > codeScroll.contentX + codeScroll.width)
                            codeScroll.scrollTo(r.x + r.width - codeScroll.width)
                    }
                    // The code escaped, its spaces and lines kept, 19 a line.
                    text: "<div style=\"line-height:19px; white-space:pre\">" + floatbox.escaped(codeBox.b.text) + "</div>"
                    color: answerColumn.body
                    font.family: "monospace"
                    font.pixelSize: 12
                    wrapMode: TextEdit.NoWrap
                    textFormat: TextEdit.RichText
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
                            SelectableText {
                                width: (tableRow.width - 12 * (tableRow.cells.length - 1)) / Math.max(1, tableRow.cells.length)
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.RichText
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
