// One tab button of the expanded header row: the tab's glyph (the focus
// tab's hourglass follows the running round) on a plate that marks the
// current tab, with its number badge while Control is held.
import QtQuick

Item {
    id: button
    property int tab: 0
    property bool fixedInsets: false
    property bool narrow: false
    property real tabSpacing: 20
    readonly property bool selected: island.tab === tab
    readonly property real inset: fixedInsets ? (narrow ? 6 : 8) : tabSpacing / 2
    // [compact x, y, expanded x, y] when the tab travels from the compact
    // bar's right wing to its place here as the island opens.
    property var slot
    readonly property point slide: slot ? controller.tabSlideOffset(Qt.point(slot[0], slot[1]), Qt.point(slot[2], slot[3]),
                                                                     false, controller.shownExpansion, controller.hoverScale)
                                        : Qt.point(0, 0)
    readonly property int badge: island.showsTabShortcuts ? island.shortcutBadge(tab) : 0
    objectName: "tab-" + island.tabName(tab)
    // Beside the agents tab's cat place: the colour of what needs the user.
    readonly property bool ball: tab === 4 && typeof agents !== "undefined" && agents.attentionColor.length > 0
    width: glyph.width + (ball ? 10 : 0) + 2 * inset
    height: 22
    Accessible.role: Accessible.Button
    Accessible.name: island.tabLabel(tab)

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: button.selected ? island.surface : "transparent"
    }
    // The agents tab shows only the place where the riding cat stands.
    TabIcon {
        id: glyph
        anchors.verticalCenter: parent.verticalCenter
        x: button.inset
        opacity: button.tab === 4 ? 0 : 1
        tab: button.tab
        tint: button.selected ? island.foreground : "gray"
        symbolOverride: button.tab === 1 ? island.focusTabSymbol : ""
    }
    Rectangle {
        objectName: "attention-ball"
        visible: button.ball
        anchors { left: glyph.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
        width: 6
        height: 6
        radius: 3
        color: button.ball ? agents.attentionColor : "transparent"
    }
    Rectangle {
        objectName: "badge-" + button.tab
        visible: button.badge > 0
        x: parent.width - width / 2 + 2
        y: parent.height - height / 2 + 2
        width: Math.max(11, number.implicitWidth + 4)
        height: 11
        radius: 5.5
        color: island.surface
        Text {
            id: number
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: button.badge
            color: island.foreground
            font.pixelSize: 9
            font.weight: Font.DemiBold
        }
    }
    TapHandler { onTapped: island.clickTab(button.tab) }
    // Control-drag moves the tab between the row's two sides.
    signal dragStarted()
    transform: Translate { x: button.slide.x + (drag.active ? drag.activeTranslation.x : 0); y: button.slide.y }
    DragHandler {
        id: drag
        target: null
        yAxis.enabled: false
        acceptedModifiers: Qt.ControlModifier
        onActiveChanged: {
            if (active) {
                button.dragStarted()
            } else {
                const body = button.Window.contentItem
                const p = body.mapFromItem(null, centroid.scenePosition.x, centroid.scenePosition.y)
                island.dropTab(button.tab, false, p.x, p.y)
            }
        }
    }
}
