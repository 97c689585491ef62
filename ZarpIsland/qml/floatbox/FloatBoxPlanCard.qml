// The events and to-dos found in an answer or on the screen: pick, add,
// undo, open the day in the calendar.
import QtQuick
import ZarpIsland
import "FloatBoxPalette.js" as Palette

Column {
    id: planCard
    readonly property var s: floatbox.state
    readonly property var plan: s.plan || ({})
    function t(english, chinese) { return s.english ? english : chinese }
    spacing: 10

    Row {
        spacing: 8
        SymbolGlyph {
            visible: planCard.plan.stage === "added"
            width: 15; height: 15
            anchors.verticalCenter: parent.verticalCenter
            symbol: "checkmark.circle.fill"
            color: "#32d74b"
        }
        Text {
            textFormat: Text.PlainText
            text: {
                const st = planCard.plan.stage
                if (st === "finding") return planCard.t("Looking for events and to-dos…", "正在找日程和待办…")
                if (st === "adding") return planCard.t("Adding…", "正在加入…")
                if (st === "added") return planCard.t("Added to Zarp Calendar", "已加入 Zarp Calendar")
                if (st === "undoing") return planCard.t("Undoing…", "正在撤销…")
                if (st === "undone") return planCard.t("Undone", "已撤销")
                return planCard.t("Add these to your calendar?", "把这些加入日历？")
            }
            color: Palette.ink; font.pixelSize: 14; font.bold: true
        }
    }
    Repeater {
        model: planCard.plan.items || []
        Row {
            spacing: 8
            SymbolGlyph {
                width: 18; height: 18
                anchors.verticalCenter: parent.verticalCenter
                symbol: modelData.picked ? "checkmark.circle.fill" : "circle"
                color: modelData.picked ? Palette.blue : Palette.muted
                MouseArea { objectName: "floatbox-plan-item-" + modelData.id; anchors.fill: parent; onClicked: floatbox.togglePlanItem(modelData.id) }
            }
            Column {
                Row {
                    spacing: 5
                    SymbolGlyph {
                        width: 12; height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: modelData.kind === "event" ? "calendar" : "checklist"
                        color: Palette.muted
                    }
                    Text { text: modelData.title; color: Palette.ink; font.pixelSize: 13; textFormat: Text.PlainText }
                }
                Text { text: modelData.summary; color: Palette.muted; font.pixelSize: 11; textFormat: Text.PlainText }
            }
        }
    }
    Row {
        spacing: 6
        FloatBoxPill {
            objectName: "floatbox-plan-add"
            visible: planCard.plan.stage === "ready"
            primary: planCard.plan.picked > 0
            active: planCard.plan.picked > 0
            text: planCard.t("Add " + planCard.plan.picked, "加入 " + planCard.plan.picked + " 项")
            onClicked: floatbox.addPlan()
        }
        FloatBoxPill { objectName: "floatbox-plan-undo"; visible: planCard.plan.stage === "added"; text: planCard.t("Undo", "撤销"); onClicked: floatbox.undoPlan() }
        FloatBoxPill { visible: planCard.plan.stage !== "finding"; text: planCard.t("Open in calendar", "在日历中查看"); onClicked: floatbox.openPlanDate() }
        FloatBoxPill { objectName: "floatbox-plan-dismiss"; visible: planCard.plan.stage === "ready" || planCard.plan.stage === "added" || planCard.plan.stage === "undone"; text: planCard.t("Dismiss", "关闭"); onClicked: floatbox.dismissPlan() }
    }
}
