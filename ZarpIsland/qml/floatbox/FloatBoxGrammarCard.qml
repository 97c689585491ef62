// The grammar correction: the changes marked in the text, then use or
// replace, or dismiss.
import QtQuick
import "FloatBoxPalette.js" as Palette

Column {
    id: grammarCard
    readonly property var s: floatbox.state
    readonly property var grammar: s.grammar || ({})
    function t(english, chinese) { return s.english ? english : chinese }
    spacing: 10

    Text { textFormat: Text.PlainText; text: grammarCard.t("Grammar", "改语法"); color: Palette.muted; font.pixelSize: 12 }
    Flow {
        width: parent.width
        visible: !!grammarCard.grammar.done && !grammarCard.grammar.failed
        Repeater {
            model: grammarCard.grammar.done && !grammarCard.grammar.failed
                   ? floatbox.diffRuns(grammarCard.grammar.original, grammarCard.grammar.corrected) : []
            Text {
                text: modelData.text
                color: modelData.color
                font.pixelSize: 14
                font.strikeout: modelData.struck
                font.underline: modelData.underlined
                textFormat: Text.PlainText
            }
        }
    }
    Text {
        width: parent.width
        visible: !grammarCard.grammar.done || grammarCard.grammar.failed
        text: (grammarCard.grammar.corrected || "") !== "" ? grammarCard.grammar.corrected : (grammarCard.grammar.original || "")
        color: Palette.ink; font.pixelSize: 14; wrapMode: Text.Wrap; textFormat: Text.PlainText
    }
    Row {
        spacing: 6
        visible: !!grammarCard.grammar.done && !grammarCard.grammar.failed
        FloatBoxPill { primary: true; text: grammarCard.grammar.fromSelection ? grammarCard.t("Replace", "替换原文") : grammarCard.t("Use", "使用"); onClicked: floatbox.applyGrammar() }
        FloatBoxPill { text: grammarCard.t("Dismiss", "关闭"); onClicked: floatbox.dismissGrammar() }
    }
}
