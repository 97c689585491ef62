// The agents tab: the connect card until the hooks are installed; then the
// open session with the rows above it, the sessions that need the user, the
// whole list (drag to reorder, footers for archived and hidden sessions),
// or the waiting card; the installation error last.
import QtQuick
import ".."

Column {
    id: panel
    objectName: "agent-panel"
    readonly property var state: agents.panel
    // Changes only when the layout does, so the rows' views are kept
    // across the panel's other changes.
    readonly property string layout: state.layout || ""
    spacing: 8

    // The launcher's composer, above whatever the tab shows.
    // (Loaded by name, only while open: views shown without a launcher,
    // as the panel's own tests do, never compile it.)
    Loader {
        active: typeof launcher !== "undefined" && launcher !== null && launcher.open
        visible: active
        width: parent.width
        source: active ? "LaunchComposer.qml" : ""
        onLoaded: item.width = Qt.binding(() => panel.width)
    }

    // The pending requests of sessions without a row in the list, oldest
    // first. A listed session's requests show in its open view. Only the
    // cards in sight (and a screen's worth around them) are made, so a
    // crowd of held requests costs what a few do; past the cap they scroll.
    ListView {
        id: requestList
        objectName: "agent-requests"
        visible: panel.state.layout !== "connect" && count > 0
        width: parent.width
        height: visible ? Math.min(contentHeight, panel.state.standaloneMaxHeight || 0) : 0
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        // No current item: the view would keep it made while out of sight
        // (and makes one of its first row whenever rows come). Cleared
        // later, not from inside the view's own change.
        currentIndex: -1
        onCurrentIndexChanged: if (currentIndex !== -1) Qt.callLater(() => { currentIndex = -1 })
        model: agents.standaloneRequests
        // What the person set on a card scrolled out of sight (and so
        // unmade), by request id.
        property var kept: ({})
        delegate: AgentApprovalCard { request: model.row; kept: requestList.kept }
    }

    // Connect card.
    Column {
        visible: panel.state.layout === "connect"
        width: parent.width
        spacing: 6
        Text {
            objectName: "agent-connect-title"
            text: panel.state.connectTitle
            textFormat: Text.PlainText
            color: island.foreground
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: panel.state.connectBody
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#8E8E93"
            font.pixelSize: 12
        }
        Item { width: 1; height: 4 }
        IslandButton {
            objectName: "agent-connect"
            text: panel.state.connectButton
            primary: true
            onClicked: agents.connectAgents()
        }
    }

    // Waiting card.
    Column {
        visible: panel.state.layout === "waiting"
        width: parent.width
        spacing: 4
        Text {
            text: panel.state.waitingTitle
            textFormat: Text.PlainText
            color: island.foreground
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: panel.state.waitingBody
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#8E8E93"
            font.pixelSize: 12
        }
        // A way to start one from here, unless the composer is already up.
        Item {
            readonly property bool hasLauncher: typeof launcher !== "undefined" && launcher !== null
            visible: hasLauncher && !launcher.open
            width: 1
            height: visible ? 4 : 0
        }
        IslandButton {
            objectName: "agent-new-session"
            visible: typeof launcher !== "undefined" && launcher !== null && !launcher.open
            text: panel.state.waitingButton
            primary: true
            onClicked: launcher.begin("")
        }
    }

    // The open session with the rows above it, or the sessions needing the user.
    Column {
        visible: panel.state.layout === "expanded" || panel.state.layout === "attention"
        width: parent.width
        spacing: 2
        Repeater {
            model: panel.layout === "expanded" || panel.layout === "attention" ? agents.rows : null
            AgentRow { row: model.row }
        }
        // The open session's view (loaded by name while one is open: the
        // panel's other views never compile it).
        Loader {
            active: panel.layout === "expanded" && agents.session !== null
            visible: active
            width: parent.width
            source: active ? "AgentSessionExpanded.qml" : ""
            onLoaded: {
                item.width = Qt.binding(() => panel.width)
            }
        }
        Loader {
            active: panel.layout === "attention" && !!panel.state.done
            visible: active
            width: parent.width
            sourceComponent: AgentDoneCard { done: panel.state.done }
        }
        Text {
            visible: panel.state.layout === "expanded"
            text: panel.state.note || ""
            textFormat: Text.PlainText
            color: "#8E8E93"
            font.pixelSize: 11
            height: 26
            verticalAlignment: Text.AlignVCenter
            TapHandler { onTapped: agents.collapseDetail() }
        }
        Text {
            objectName: "agent-show-all"
            visible: panel.state.layout === "attention"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            height: 26
            text: panel.state.showAll || ""
            textFormat: Text.PlainText
            color: "#8E8E93"
            font.pixelSize: 11
            TapHandler { onTapped: agents.showAll() }
        }
    }

    // The session list.
    Column {
        visible: panel.state.layout === "list"
        width: parent.width
        spacing: 0
        // Only the rows in sight (and a screen's worth around them) are
        // made: a long list costs what its visible part does.
        ListView {
            id: list
            objectName: "agent-list"
            width: parent.width
            height: panel.state.listHeight || 0
            spacing: 2
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            // No current item: the view would keep it made while out of sight
            // (and makes one of its first row whenever rows come). Cleared
            // later, not from inside the view's own change.
            currentIndex: -1
            onCurrentIndexChanged: if (currentIndex !== -1) Qt.callLater(() => { currentIndex = -1 })
            HoverHandler { onHoveredChanged: agents.pointerOverList(hovered) }
            property string dragId: ""
            property var dragOrder: []
            property real dragStart: 0
            property real dragTranslation: 0
            model: panel.layout === "list" ? agents.rows : null
            delegate: AgentRow {
                id: listRow
                width: list.width
                row: model.row
                readonly property bool dragged: list.dragId === row.id
                z: dragged ? 1 : 0
                // During a drag every row shows where the drag's order
                // puts it; the dragged one follows the pointer.
                readonly property real dragShift: {
                    if (list.dragId === "") return 0
                    const home = agents.rowTop(row.id, panel.state.ids || [])
                    if (dragged) return list.dragStart + list.dragTranslation - home
                    return agents.rowTop(row.id, list.dragOrder) - home
                }
                transform: Translate { y: listRow.dragShift }
                Rectangle {
                    objectName: "agent-drag-shadow"
                    z: -1
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.bottomMargin: -2
                    radius: 8
                    color: "black"
                    opacity: listRow.dragged ? 0.5 : 0
                }
                DragHandler {
                    target: null
                    yAxis.enabled: true
                    xAxis.enabled: false
                    dragThreshold: 6
                    onActiveChanged: {
                        if (active) {
                            list.dragId = listRow.row.id
                            list.dragOrder = panel.state.ids
                            list.dragStart = agents.rowTop(listRow.row.id, panel.state.ids)
                            list.dragTranslation = 0
                        } else if (list.dragId === listRow.row.id) {
                            agents.dropOrder(list.dragOrder)
                            list.dragId = ""
                            list.dragTranslation = 0
                        }
                    }
                    onTranslationChanged: if (active) {
                        list.dragTranslation = translation.y
                        list.dragOrder = agents.dragOrder(listRow.row.id, list.dragOrder, list.dragStart,
                                                          translation.y)
                    }
                }
            }
        }
        Text {
            objectName: "agent-archived-footer"
            visible: (panel.state.archivedFooter || "").length > 0
            height: 26
            leftPadding: 10
            verticalAlignment: Text.AlignVCenter
            text: panel.state.archivedFooter || ""
            textFormat: Text.PlainText
            color: "#8E8E93"
            font.pixelSize: 11
            TapHandler { onTapped: agents.restoreArchived() }
        }
        Text {
            objectName: "agent-hidden-footer"
            visible: (panel.state.hiddenFooter || "").length > 0
            height: 26
            leftPadding: 10
            verticalAlignment: Text.AlignVCenter
            text: "⊘ " + (panel.state.hiddenFooter || "")
            textFormat: Text.PlainText
            color: "#8E8E93"
            font.pixelSize: 11
            TapHandler { onTapped: controller.showAgentHideRulesMenu() }
        }
    }

    // Codex's trust in the hooks, while it is missing.
    Rectangle {
        objectName: "agent-codex-trust"
        readonly property var card: panel.state.trust || null
        visible: card !== null
        width: parent.width
        height: visible ? trustRow.implicitHeight + 20 : 0
        radius: 9
        color: island.surface
        Rectangle {
            anchors.fill: parent
            radius: 9
            color: "transparent"
            border.width: 1
            border.color: parent.card ? parent.card.color : "transparent"
            opacity: 0.55
        }
        Row {
            id: trustRow
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 10
            Column {
                width: trustRow.width - trustButton.width - trustRow.spacing
                spacing: 2
                Text {
                    width: parent.width
                    text: parent.parent.parent.card ? parent.parent.parent.card.title : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: island.foreground
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: parent.parent.parent.card ? parent.parent.parent.card.body : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "#8E8E93"
                    font.pixelSize: 11
                }
            }
            Item {
                id: trustButton
                width: Math.max(trustAction.implicitWidth, 28)
                height: 28
                readonly property var card: trustRow.parent.card
                IslandButton {
                    id: trustAction
                    objectName: "agent-codex-trust-button"
                    visible: !(trustButton.card && trustButton.card.authorizing)
                    text: trustButton.card ? trustButton.card.button : ""
                    primary: trustButton.card ? trustButton.card.primary : false
                    onClicked: agents.authorizeCodex()
                }
                // In progress: three dots that breathe.
                Text {
                    id: trustDots
                    anchors.centerIn: parent
                    visible: !!(trustButton.card && trustButton.card.authorizing)
                    text: "•••"
                    textFormat: Text.PlainText
                    color: island.foreground
                    font.pixelSize: 12
                    // Only while the dots show: a running animation keeps
                    // the window drawing frames even for a hidden item.
                    SequentialAnimation on opacity {
                        running: trustDots.visible && agents.animated
                        loops: Animation.Infinite
                        NumberAnimation { from: 1; to: 0.3; duration: 500 }
                        NumberAnimation { from: 0.3; to: 1; duration: 500 }
                    }
                }
            }
        }
    }

    // The offer to take Claude Code's status line over from another command.
    Rectangle {
        objectName: "agent-status-line-offer"
        readonly property var offer: panel.state.layout !== "connect" ? (panel.state.statusLine || null) : null
        visible: offer !== null
        width: parent.width
        height: visible ? offerRow.implicitHeight + 20 : 0
        radius: 10
        color: island.surface
        Row {
            id: offerRow
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 10
            Column {
                width: offerRow.width - offerButtons.width - offerRow.spacing
                spacing: 2
                Text {
                    width: parent.width
                    text: offerRow.parent.offer ? offerRow.parent.offer.title : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: island.foreground
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: offerRow.parent.offer ? offerRow.parent.offer.body : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "#8E8E93"
                    font.pixelSize: 11
                }
            }
            Row {
                id: offerButtons
                spacing: 6
                IslandButton {
                    objectName: "agent-status-line-decline"
                    text: offerRow.parent.offer ? offerRow.parent.offer.decline : ""
                    primary: false
                    onClicked: agents.declineStatusLine()
                }
                IslandButton {
                    objectName: "agent-status-line-accept"
                    text: offerRow.parent.offer ? offerRow.parent.offer.accept : ""
                    primary: true
                    onClicked: agents.takeOverStatusLine()
                }
            }
        }
    }

    Text {
        objectName: "agent-hook-error"
        visible: (panel.state.error || "").length > 0
        width: parent.width
        text: panel.state.error || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: panel.state.failedColor || "red"
        font.pixelSize: 11
    }
}
