// An answer still arriving: the finished blocks, then its last paragraph
// with the newest characters fading in from 0.2 to full over 0.35 s and a
// block cursor. A last block that is no paragraph (a list, code, a table) is
// drawn as it stands, without cursor or fade.
import QtQuick
import "FloatBoxPalette.js" as Palette

Column {
    id: streamingColumn
    property var turn
    readonly property var all: turn.streaming ? floatbox.blocks(turn.text) : []
    readonly property bool inParagraph: all.length > 0 && all[all.length - 1].kind === "paragraph"
    readonly property real freshAt: turn.freshAt || 0
    property real tick: Date.now()
    spacing: 8
    onFreshAtChanged: { tick = Date.now(); fadeClock.restart() }
    Timer {
        id: fadeClock
        interval: 33
        repeat: true
        running: streamingColumn.inParagraph && Date.now() - streamingColumn.freshAt <= 400
        onTriggered: {
            streamingColumn.tick = Date.now()
            if (streamingColumn.tick - streamingColumn.freshAt > 400) stop()
        }
    }
    FloatBoxAnswer {
        width: parent.width
        visible: blockList.length > 0
        blockList: streamingColumn.inParagraph ? streamingColumn.all.slice(0, -1) : streamingColumn.all
    }
    Text {
        width: parent.width
        visible: streamingColumn.inParagraph
        color: Palette.ink
        font.pixelSize: 14
        wrapMode: Text.Wrap
        lineHeight: 1.15
        // Our own renderer's runs (escaped text with bold, italic and code
        // only), the fresh run in a colour blended from the card toward the ink.
        textFormat: Text.StyledText
        text: {
            if (!streamingColumn.inParagraph) return ""
            const para = streamingColumn.all[streamingColumn.all.length - 1].text
            const fresh = Math.max(0, streamingColumn.turn.text.length - (streamingColumn.turn.settled || 0))
            const split = Math.max(0, para.length - fresh)
            const since = (streamingColumn.tick - streamingColumn.freshAt) / 1000
            const alpha = since >= 0 ? 0.2 + 0.8 * Math.min(since / 0.35, 1) : 0.2
            const ink = Qt.color(Palette.ink), card = Qt.color(Palette.night)
            const mixed = Qt.rgba(card.r + (ink.r - card.r) * alpha, card.g + (ink.g - card.g) * alpha,
                                  card.b + (ink.b - card.b) * alpha, 1)
            const freshRun = para.slice(split)
            return floatbox.styled(para.slice(0, split))
                + (freshRun !== "" ? "<font color=\"" + mixed.toString() + "\">" + floatbox.styled(freshRun) + "</font>" : "")
                + "<font color=\"" + Palette.muted + "\">▍</font>"
        }
    }
}
