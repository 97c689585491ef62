// The compact bar: the phase glyph and the left tabs, the fixed gap in the
// middle with what is in progress, the right tabs.
import QtQuick
import "agents"
import "coffee"

Item {
    id: bar
    objectName: "compact-bar"
    readonly property real gap: controller.notchWidth
    readonly property var slots: { island.headerFit; return island.rightTabSlots() }

    // Where the icons and the notch are, for a Control-drag's drop.
    function reportFrames() {
        const body = bar.parent
        island.reportIconFrame("c-notch", notch.mapToItem(body, 0, 0, notch.width, notch.height))
        for (const repeater of [leftIcons, rightIcons])
            for (let i = 0; i < repeater.count; ++i) {
                const icon = repeater.itemAt(i)
                island.reportIconFrame("c-" + icon.tab, icon.mapToItem(body, 0, 0, icon.width, icon.height))
            }
    }

    component CompactIcon: TabIcon {
        id: compactIcon
        // The right wing's icons travel toward their places in the header row.
        property var slot
        readonly property point slide: slot ? controller.tabSlideOffset(Qt.point(slot[0], slot[1]), Qt.point(slot[2], slot[3]),
                                                                         true, controller.shownExpansion, controller.hoverScale)
                                            : Qt.point(0, 0)
        objectName: "compact-tab-" + island.tabName(tab)
        tint: tab === 1 && island.hasTimer && !island.timerRunning ? "gray" : island.foreground
        symbolOverride: tab === 1 && island.hasTimer ? island.focusTabSymbol : ""
        opacity: 0.85
        transform: Translate {
            x: compactIcon.slide.x + (drag.active ? drag.activeTranslation.x : 0)
            y: compactIcon.slide.y + (drag.active ? drag.activeTranslation.y : 0)
        }
        // The meeting dot of the focus tab.
        Rectangle {
            visible: compactIcon.tab === 1 && island.meetingSoon
            x: parent.width - 1; y: -2
            width: 4; height: 4; radius: 2
            color: island.phaseColor
        }
        // Control-drag moves the icon to another place of the bar.
        DragHandler {
            id: drag
            target: null
            acceptedModifiers: Qt.ControlModifier
            onActiveChanged: {
                if (active) {
                    bar.reportFrames()
                } else {
                    const p = bar.parent.mapFromItem(null, centroid.scenePosition.x, centroid.scenePosition.y)
                    island.dropTab(compactIcon.tab, true, p.x, p.y)
                }
            }
        }
    }

    Item {
        id: notch
        objectName: "compact-notch"
        anchors.centerIn: parent
        width: bar.gap
        height: parent.height
    }

    Row {
        id: leftWing
        anchors { left: parent.left; leftMargin: 12.5; verticalCenter: parent.verticalCenter }
        spacing: 20

        // The status glyph: the agents' pixel cat while nothing else has
        // a say (it rides over this place, drawn by the body), else the
        // phase's pixel glyph. Beside tab icons every glyph takes the cat's
        // width, so the icons keep their places.
        Item {
            objectName: "compact-glyph"
            readonly property bool cat: island.compactGlyph === "bot"
            width: cat || island.compactLeft.length + island.compactRight.length > 0 ? 22 : 18
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            PixelGlyph {
                objectName: "compact-glyph-" + island.compactGlyph
                visible: !parent.cat
                kind: island.compactGlyph
                px: 2
                color: island.phaseColor
            }
        }
        // The quota running low, its batteries beside the cat.
        QuotaBatteries {
            objectName: "compact-usage"
            visible: island.compactUsageShown && (usage.lowQuota.batteries || []).length > 0
            anchors.verticalCenter: parent.verticalCenter
            items: usage.lowQuota.batteries || []
            glass: Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.55)
            Accessible.role: Accessible.Graphic
            Accessible.name: usage.lowQuota.summary || ""
        }
        // Keep-awake holds for an application, a session or focus.
        Item {
            objectName: "compact-keep-awake"
            visible: island.keepAwakeBadge
            width: 19.5
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            CoffeeCup {
                anchors { left: parent.left; verticalCenter: parent.verticalCenter; verticalCenterOffset: 1 }
                px: 1.5
                color: coffeeTab.view.orange
            }
        }
        Repeater {
            id: leftIcons
            model: island.compactLeft
            CompactIcon { tab: modelData }
        }
    }

    // The middle: what is in progress, and the running round's clock, which
    // is never cut.
    Item {
        anchors.centerIn: parent
        width: Math.max(0, bar.width - 2 * Math.max(leftWing.width + 12.5, rightWing.width + 12.5) - 16)
        height: parent.height

        Text {
            id: clock
            textFormat: Text.PlainText
            objectName: "compact-clock"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: island.hasTimer
            text: island.clock
            color: island.phaseColor
            font.pixelSize: island.fontPt
            font.family: "monospace"
            font.bold: true
        }
        Text {
            id: title
            textFormat: Text.PlainText
            objectName: "compact-title"
            anchors { left: parent.left; right: clock.visible ? clock.left : parent.right
                      rightMargin: clock.visible ? 6 : 0; verticalCenter: parent.verticalCenter }
            horizontalAlignment: clock.visible ? Text.AlignRight : Text.AlignHCenter
            elide: Text.ElideRight
            color: island.foreground
            font.pixelSize: island.fontPt
            text: island.compactTitle
        }
    }

    Row {
        id: rightWing
        anchors { right: parent.right; rightMargin: 12.5; verticalCenter: parent.verticalCenter }
        spacing: 20
        Repeater {
            id: rightIcons
            model: island.compactRight
            CompactIcon { tab: modelData; slot: bar.slots[String(modelData)] }
        }
        // Without right tabs: the whole minutes left, or the meeting dot.
        Text {
            textFormat: Text.PlainText
            objectName: "compact-minutes"
            visible: island.compactRight.length === 0 && island.compactTrailing.length > 0
                     && island.compactTrailing !== "meeting"
            text: island.compactTrailing
            color: island.phaseColor
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.family: controller.fixedFontFamily
        }
        Rectangle {
            objectName: "compact-meeting"
            visible: island.compactRight.length === 0 && island.compactTrailing === "meeting"
            anchors.verticalCenter: parent.verticalCenter
            width: 6; height: 6; radius: 3
            color: island.phaseColor
        }
    }
}
