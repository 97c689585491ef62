// A tab's glyph in a 14-point box (the agents tab: a 22-point box; the git
// tab: its own pixel glyph). Symbol names come from the shared table.
import QtQuick
import ZarpIsland

Item {
    id: icon
    property int tab: 0
    property color tint: "white"
    // A symbol in place of the tab's own (the focus tab's hourglass).
    property string symbolOverride: ""
    width: tab === 4 ? 22 : 14
    height: 14

    readonly property var glyphs: ["◈", "◷", "✎", "♥", "✦", "☕", "▭", "▦", "⎇"]
    readonly property var symbols: ["map.fill", "hourglass", "", "hand.thumbsup.fill", "sparkles",
                                    "cup.and.saucer.fill", "menubar.rectangle", "calendar", ""]
    readonly property var pixelRows: tab === 8 ? island.glyphRows("tab-git") : []

    SymbolGlyph {
        id: symbol
        anchors.centerIn: parent
        width: 14
        height: 14
        symbol: icon.symbolOverride || icon.symbols[icon.tab] || ""
        color: icon.tint
        visible: icon.pixelRows.length === 0 && known
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: icon.pixelRows.length === 0 && !symbol.known
        text: icon.glyphs[icon.tab] || "•"
        color: icon.tint
        font.pixelSize: 13
        font.weight: Font.Medium
    }
    Canvas {
        anchors.fill: parent
        visible: icon.pixelRows.length > 0
        property color tint: icon.tint
        onTintChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const rows = icon.pixelRows
            const cell = Math.floor(Math.min(width, height) / Math.max(1, rows.length) * 10) / 10
            const x0 = (width - cell * 9) / 2, y0 = (height - cell * rows.length) / 2
            ctx.fillStyle = tint
            for (let r = 0; r < rows.length; ++r)
                for (let c = 0; c < rows[r].length; ++c)
                    if (rows[r][c] === "#") ctx.fillRect(x0 + c * cell, y0 + r * cell, cell, cell)
        }
    }
}
