// The grammar correction: the text as it arrives (muted), then the changes
// marked in it; Cancel always (it stops a correction still running), and once
// settled Copy and the apply button ("Use it" for the draft, "Replace" for a
// selection in another program). A failed correction keeps only Cancel.
import QtQuick
import "FloatBoxPalette.js" as Palette

Column {
    id: grammarCard
    readonly property var s: floatbox.state
    readonly property var grammar: s.grammar || ({})
    readonly property bool settled: !!grammar.done && !grammar.failed
    function t(english, chinese) { return s.english ? english : chinese }
    spacing: 10

    // Settled: one flowing text, unchanged runs light grey, removed ones
    // struck through in orange, added ones underlined in blue. The runs are
    // outside text, so each is escaped before it is marked.
    Text {
        objectName: "floatbox-grammar-diff"
        visible: grammarCard.settled
        width: parent.width
        wrapMode: Text.Wrap
        font.pixelSize: 14
        lineHeight: 1.3
        color: Palette.ink
        textFormat: Text.StyledText
        text: {
            if (!grammarCard.settled) return ""
            const runs = floatbox.diffRuns(grammarCard.grammar.original, grammarCard.grammar.corrected)
            let marked = ""
            for (let i = 0; i < runs.length; ++i) {
                const r = runs[i]
                let run = floatbox.escaped(r.text)
                if (r.struck) run = "<s>" + run + "</s>"
                if (r.underlined) run = "<u>" + run + "</u>"
                marked += "<font color=\"" + r.color + "\">" + run + "</font>"
            }
            return marked
        }
    }
    TextEdit {
        objectName: "floatbox-grammar-text"
        visible: !grammarCard.settled
        width: parent.width
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        text: (grammarCard.grammar.corrected || "") !== "" ? grammarCard.grammar.corrected : (grammarCard.grammar.original || "")
        color: Palette.muted
        selectionColor: Palette.alpha(Palette.blue, 0.5)
        font.pixelSize: 14
    }
    FloatBoxCapsuleRow {
        width: parent.width
        FloatBoxCapsule {
            objectName: "floatbox-grammar-cancel"
            width: parent.share
            text: grammarCard.t("Cancel", "取消")
            onClicked: floatbox.dismissGrammar()
        }
        FloatBoxCapsule {
            objectName: "floatbox-grammar-copy"
            visible: grammarCard.settled
            width: parent.share
            text: grammarCard.t("Copy", "复制")
            onClicked: floatbox.copyGrammar()
        }
        FloatBoxCapsule {
            objectName: "floatbox-grammar-apply"
            visible: grammarCard.settled
            width: parent.share
            primary: true
            text: grammarCard.grammar.fromSelection ? grammarCard.t("Replace", "替换原文") : grammarCard.t("Use it", "用改好的")
            onClicked: floatbox.applyGrammar()
        }
    }
}
