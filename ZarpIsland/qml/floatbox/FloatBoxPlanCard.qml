// The events and to-dos found in an answer or on the screen: while they are
// looked for, Cancel stops the search; then pick, add, undo, view the day in
// the calendar. The buttons act only in the stage that offers them: during a
// write the same layout stays with every control off, so nothing drops a
// plan whose write is in flight.
import QtQuick
import ZarpIsland
import "FloatBoxPalette.js" as Palette

Column {
    id: planCard
    readonly property var s: floatbox.state
    readonly property var plan: s.plan || ({})
    readonly property string stage: plan.stage || ""
    readonly property bool ready: stage === "ready"
    readonly property int picked: plan.picked || 0
    function t(english, chinese) { return s.english ? english : chinese }
    spacing: 10

    // Finding.
    Text {
        visible: planCard.stage === "finding"
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: planCard.t("Looking for events and to-dos…", "正在从内容里找日程和待办…")
        color: Palette.muted
        font.pixelSize: 13
    }
    FloatBoxCapsuleRow {
        visible: planCard.stage === "finding"
        width: parent.width
        FloatBoxCapsule {
            objectName: "floatbox-plan-cancel-search"
            width: parent.share
            text: planCard.t("Cancel", "取消")
            onClicked: floatbox.stop()
        }
    }

    // Ready and adding: the items to pick.
    Text {
        visible: planCard.stage === "ready" || planCard.stage === "adding"
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: {
            const count = (planCard.plan.items || []).length
            return planCard.t("Found " + count + "; pick what goes into Zarp Calendar",
                              "找到 " + count + " 项，选好后加入 Zarp Calendar")
        }
        color: Palette.muted
        font.pixelSize: 12
    }
    Column {
        visible: planCard.stage === "ready" || planCard.stage === "adding"
        width: parent.width
        spacing: 2
        Repeater {
            // Rows changed in place: a change elsewhere in the box does not
            // remake them (and lose a click in progress).
            model: floatbox.planItems
            Item {
                id: itemRow
                readonly property var modelData: model.row
                objectName: "floatbox-plan-item-" + modelData.id
                width: parent.width
                height: rowContent.height + 10
                opacity: modelData.picked ? 1 : 0.55
                enabled: planCard.ready
                Accessible.role: Accessible.CheckBox
                Accessible.name: modelData.title + "，" + modelData.summary
                Accessible.checked: modelData.picked
                Accessible.onToggleAction: if (itemRow.enabled) floatbox.togglePlanItem(modelData.id)
                Row {
                    id: rowContent
                    y: 5
                    width: parent.width
                    spacing: 10
                    SymbolGlyph {
                        width: 18; height: 18
                        symbol: modelData.picked ? "checkmark.circle.fill" : "circle"
                        color: modelData.picked ? Palette.blue : Palette.muted
                    }
                    Column {
                        width: parent.width - 28
                        spacing: 2
                        Row {
                            width: parent.width
                            spacing: 5
                            SymbolGlyph {
                                width: 12; height: 12
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: modelData.kind === "event" ? "calendar" : "checklist"
                                color: Palette.muted
                            }
                            Text {
                                width: parent.width - 17
                                text: modelData.title
                                color: Palette.ink
                                font.pixelSize: 14
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                        }
                        Text {
                            width: parent.width
                            text: modelData.summary
                            color: Palette.muted
                            font.pixelSize: 12
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                    }
                }
                // The whole row is the toggle; a quick second click toggles again.
                MouseArea {
                    anchors.fill: parent
                    enabled: itemRow.enabled
                    onClicked: floatbox.togglePlanItem(modelData.id)
                    onDoubleClicked: floatbox.togglePlanItem(modelData.id)
                }
            }
        }
    }
    FloatBoxCapsuleRow {
        visible: planCard.stage === "ready" || planCard.stage === "adding"
        width: parent.width
        FloatBoxCapsule {
            objectName: "floatbox-plan-cancel"
            width: parent.share
            enabled: planCard.ready
            text: planCard.t("Cancel", "取消")
            onClicked: floatbox.dismissPlan()
        }
        FloatBoxCapsule {
            objectName: "floatbox-plan-add"
            width: parent.share
            primary: true
            enabled: planCard.ready && planCard.picked > 0
            opacity: planCard.picked > 0 ? 1 : 0.5
            text: planCard.t("Add (" + planCard.picked + ")", "加入日历（" + planCard.picked + "）")
            onClicked: floatbox.addPlan()
        }
    }

    // Added and undoing.
    Row {
        visible: planCard.stage === "added" || planCard.stage === "undoing"
        width: parent.width
        spacing: 8
        SymbolGlyph {
            width: 15; height: 15
            anchors.verticalCenter: parent.verticalCenter
            symbol: "checkmark.circle.fill"
            color: "#32d74b"
        }
        Text {
            width: parent.width - 23
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: planCard.t("Added " + planCard.picked + ". Ctrl+Z in Zarp Calendar undoes it too.",
                             "已加入 " + planCard.picked + " 项。在 Zarp Calendar 里也能按 Ctrl+Z 撤销。")
            color: Palette.ink
            font.pixelSize: 13
        }
    }
    FloatBoxCapsuleRow {
        visible: planCard.stage === "added" || planCard.stage === "undoing"
        width: parent.width
        FloatBoxCapsule {
            objectName: "floatbox-plan-undo"
            width: parent.share
            enabled: planCard.stage === "added"
            text: planCard.t("Undo", "撤销")
            onClicked: floatbox.undoPlan()
        }
        FloatBoxCapsule {
            objectName: "floatbox-plan-view"
            width: parent.share
            primary: true
            enabled: planCard.stage === "added"
            text: planCard.t("View", "在日历里看")
            onClicked: floatbox.openPlanDate()
        }
        FloatBoxCapsule {
            objectName: "floatbox-plan-done"
            width: parent.share
            text: planCard.t("Done", "好")
            onClicked: floatbox.dismissPlan()
        }
    }

    // Undone.
    Text {
        visible: planCard.stage === "undone"
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: planCard.t("Undone; nothing was left in the calendar.", "已撤销，日历里没有留下这些项。")
        color: Palette.muted
        font.pixelSize: 13
    }
    FloatBoxCapsuleRow {
        visible: planCard.stage === "undone"
        width: parent.width
        FloatBoxCapsule {
            objectName: "floatbox-plan-done"
            width: parent.share
            text: planCard.t("Done", "好")
            onClicked: floatbox.dismissPlan()
        }
    }
}
