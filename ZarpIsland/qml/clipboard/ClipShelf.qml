// The clipboard shelf: a pill-shaped header (search or the pinboard tabs,
// the capture buttons, the "More" menu, a notice) above the strip of square
// cards. Keys go to the shelf's own handling first (shelf.handleKey).
// Everything copied is shown as plain text; pictures come from the
// history's cache.
import QtQuick
import ZarpIsland

Rectangle {
    id: root
    color: "#1e1f22"
    focus: true
    readonly property color accent: "#2383e2"
    readonly property color ink: "#e8e8ea"
    readonly property color muted: "#8b8d93"
    readonly property bool en: shelf.english
    readonly property real side: shelf.shelfHeight - 92

    function pick(zh, english) { return root.en ? english : zh }
    // The card's frame in the window, for the preview's placement.
    function cardFrame(index) {
        const item = strip.itemAtIndex(index)
        if (!item) return Qt.rect(0, 0, 0, 0)
        const p = item.mapToItem(root, 0, 0)
        return Qt.rect(p.x, p.y, item.width, item.height)
    }
    function keyPressed(event) {
        const answer = shelf.handleKey(event.key, event.modifiers, event.text)
        event.accepted = answer !== 0
        // The key that opened the search lands in it, and so do keys that
        // come before the field has taken the keyboard.
        if (answer === 2 || (answer === 0 && shelf.searching && !searchInput.activeFocus && event.text.length > 0
                             && event.text.charCodeAt(0) >= 32)) {
            searchInput.forceActiveFocus()
            searchInput.insert(searchInput.cursorPosition, event.text)
            shelf.setQuery(searchInput.text)
            event.accepted = true
        }
    }

    Keys.onPressed: (event) => root.keyPressed(event)
    Connections {
        target: shelf
        function onChanged() {
            if (shelf.focusSearch !== root.lastFocus) {
                root.lastFocus = shelf.focusSearch
                Qt.callLater(root.focusField)
            }
        }
    }
    property int lastFocus: 0
    function focusField() {
        if (shelf.searching) {
            searchInput.forceActiveFocus()
        } else if (nameLoader.item && nameLoader.item.takeFocus) {
            nameLoader.item.takeFocus()
        } else {
            root.forceActiveFocus()
        }
    }

    // (1) The header: a capsule as wide as what it holds.
    Item {
        id: headerSlot
        width: parent.width
        height: 60
        z: 1
        Rectangle {
            id: bar
            anchors.centerIn: parent
            height: 44
            width: headerRow.implicitWidth + 16
            radius: 22
            color: "#2b2d31"
            border.color: "#80ffffff"
            border.width: 0.5
            Row {
                id: headerRow
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                // The search field while searching; else the tabs.
                Rectangle {
                    visible: shelf.searching
                    width: 420; height: 32; radius: 16
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#12ffffff"
                    SymbolGlyph { x: 12; width: 14; height: 14; anchors.verticalCenter: parent.verticalCenter; symbol: "magnifyingglass"; color: root.muted }
                    TextInput {
                        id: searchInput
                        x: 34; width: parent.width - 64
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.ink
                        font.pixelSize: 15
                        clip: true
                        text: shelf.query
                        onTextEdited: shelf.setQuery(text)
                        Keys.priority: Keys.BeforeItem
                        Keys.onPressed: (event) => root.keyPressed(event)
                        Text {
                            anchors.fill: parent
                            visible: parent.text.length === 0
                            text: root.pick("搜索", "Search")
                            textFormat: Text.PlainText
                            color: root.muted
                            font.pixelSize: 15
                        }
                    }
                    Item {
                        x: parent.width - 28; width: 20; height: 20
                        anchors.verticalCenter: parent.verticalCenter
                        SymbolGlyph { anchors.fill: parent; symbol: "xmark.circle.fill"; color: root.muted }
                        MouseArea { anchors.fill: parent; onClicked: { shelf.endSearch(); root.forceActiveFocus() } }
                    }
                }
                HeaderButton {
                    visible: !shelf.searching
                    symbol: "magnifyingglass"; glyph: 17; width: 36
                    tipTitle: root.pick("搜索", "Search"); tipKeys: root.pick("Ctrl+F 或直接打字", "Ctrl+F or just type")
                    onPressed: shelf.startSearch()
                }
                ClipTab {
                    visible: !shelf.searching
                    selected: shelf.board === ""
                    symbol: "clock.arrow.circlepath"
                    label: root.pick("剪贴板", "Clipboard")
                    onPressed: shelf.selectBoard("")
                }
                Repeater {
                    model: shelf.searching ? [] : shelf.pinboards
                    delegate: Item {
                        id: tabSlot
                        required property var modelData
                        readonly property bool naming: shelf.editing === modelData.id
                        width: naming ? nameFieldHere.width : tab.width
                        height: 28
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        ClipTab {
                            id: tab
                            visible: !tabSlot.naming
                            selected: shelf.board === tabSlot.modelData.id
                            dot: tabSlot.modelData.color
                            label: tabSlot.modelData.name
                            onPressed: shelf.selectBoard(tabSlot.modelData.id)
                            onMenu: shelf.openPinboardMenu(tabSlot.modelData.id)
                        }
                        PinboardNameField { id: nameFieldHere; visible: tabSlot.naming; active: tabSlot.naming }
                    }
                }
                Loader {
                    id: nameLoader
                    visible: !shelf.searching
                    anchors.verticalCenter: parent.verticalCenter
                    // The new-pinboard button, or the field naming a new one;
                    // a pinboard being renamed has its field in its tab's place.
                    sourceComponent: shelf.editing === "new" ? newName : (shelf.editing !== "" ? renamingName : plusButton)
                }
                Component { id: newName; PinboardNameField { active: true } }
                Component { id: renamingName; Item { function takeFocus() { root.focusRenamedTab() } } }
                Component {
                    id: plusButton
                    HeaderButton {
                        symbol: "plus"; glyph: 17; width: 32
                        tipTitle: root.pick("新建钉板", "New Pinboard")
                        onPressed: shelf.startNewPinboard()
                    }
                }
                Rectangle { width: 1; height: 18; color: "#1fffffff"; anchors.verticalCenter: parent.verticalCenter }
                HeaderButton {
                    symbol: "viewfinder"; enabled: shelf.captureAvailable
                    tipTitle: root.pick("截取区域", "Capture Area"); tipKeys: "Alt+Shift+Super+4"
                    onPressed: shelf.captureFromShelf(0)
                }
                HeaderButton {
                    symbol: "macwindow"; enabled: shelf.captureAvailable
                    tipTitle: root.pick("截取窗口", "Capture Window")
                    tipKeys: root.pick("Alt+Shift+Super+4 后按空格", "Alt+Shift+Super+4, then Space")
                    onPressed: shelf.captureFromShelf(1)
                }
                HeaderButton {
                    symbol: "display"; enabled: shelf.captureAvailable
                    tipTitle: root.pick("截取全屏", "Capture Fullscreen"); tipKeys: "Alt+Shift+Super+3"
                    onPressed: shelf.captureFromShelf(2)
                }
                HeaderButton {
                    symbol: "record.circle"; enabled: shelf.captureAvailable
                    tipTitle: root.pick("录屏", "Record Screen"); tipKeys: "Alt+Shift+Super+5"
                    onPressed: shelf.captureFromShelf(3)
                }
                Rectangle { width: 1; height: 18; color: "#1fffffff"; anchors.verticalCenter: parent.verticalCenter }
                HeaderButton {
                    symbol: "ellipsis"; width: 32
                    tipTitle: root.pick("更多", "More")
                    onPressed: shelf.openMoreMenu()
                }
                Row {
                    visible: shelf.notice.length > 0
                    spacing: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: Math.min(implicitWidth, 320 - 6 - (noticeButton.visible ? noticeButton.implicitWidth + 8 : 0))
                        text: shelf.notice
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: root.muted
                        font.pixelSize: 12
                    }
                    Text {
                        id: noticeButton
                        visible: shelf.noticeAction.length > 0
                        text: shelf.noticeAction
                        textFormat: Text.PlainText
                        color: root.accent
                        font.pixelSize: 12
                        MouseArea { anchors.fill: parent; onClicked: shelf.runNoticeAction() }
                    }
                    Item { width: 6; height: 1 }
                }
            }
        }
    }
    function focusRenamedTab() {
        // The field that took a renamed pinboard's tab's place.
        for (let i = 0; i < headerRow.children.length; ++i) {
            const c = headerRow.children[i]
            if (c.naming && c.children.length > 1) c.children[1].takeFocus()
        }
    }

    // (2) The card area.
    Rectangle {
        id: area
        anchors.top: headerSlot.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        radius: 26
        color: "#26282c"
        border.color: "#80ffffff"
        border.width: 0.5

        Text {
            anchors.centerIn: parent
            visible: shelf.cards.length === 0
            text: shelf.query.length === 0 ? root.pick("复制点什么，就会出现在这里", "Copy something and it shows up here")
                                           : root.pick("没有匹配的内容", "No matches")
            textFormat: Text.PlainText
            color: root.muted
            font.pixelSize: 13
        }

        ListView {
            id: strip
            anchors.fill: parent
            leftMargin: 26
            rightMargin: 26
            orientation: ListView.Horizontal
            spacing: 24
            clip: true
            model: shelf.cards
            currentIndex: shelf.selection
            highlightFollowsCurrentItem: false
            property real lastScroll: 0
            onCurrentIndexChanged: {
                const now = Date.now()
                const elapsed = now - lastScroll
                lastScroll = now
                // Held keys move at once; single presses glide for at most 0.25 s.
                if (elapsed < 100) { scroll.stop(); contentX = reach(currentIndex) }
                else glide(currentIndex)
            }
            // Where the strip must be for the card (and its ring) to show with
            // the strip's margins beside it: it moves as little as it can.
            function reach(index) {
                const from = contentX
                // A strip not laid out yet (0 px wide) has no place to fit a
                // card into: fitting it there would scroll the card off the
                // left edge by its own width. Its width's arrival places it.
                if (width <= 0) return from
                positionViewAtIndex(index, ListView.Contain)
                const item = itemAtIndex(index)
                let to = contentX
                contentX = from
                if (!item) return to
                const left = item.x - leftMargin, right = item.x + item.width + rightMargin
                if (left < from) to = left
                else if (right > from + width) to = right - width
                else to = from
                return Math.max(-leftMargin, Math.min(to, contentWidth + rightMargin - width))
            }
            function glide(index) {
                scroll.to = reach(index)
                scroll.restart()
            }
            // Each opening starts with the selected card and the strip's
            // left margin in view: a strip made while the window was away
            // (after a restart) would otherwise begin at 0, the first card
            // cut by the margin.
            Component.onCompleted: Qt.callLater(() => { strip.contentX = strip.reach(strip.currentIndex) })
            onWidthChanged: if (width > 0) { scroll.stop(); contentX = reach(currentIndex) }
            Connections {
                target: root.Window.window
                function onVisibleChanged() {
                    if (root.Window.window && root.Window.window.visible) { scroll.stop(); strip.contentX = strip.reach(strip.currentIndex) }
                }
            }
            NumberAnimation { id: scroll; target: strip; property: "contentX"; duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.25, 0.1, 0.25, 1, 1, 1] }
            Connections {
                target: shelf
                property string lastQuery: ""
                function onChanged() {
                    if (shelf.query !== lastQuery) { lastQuery = shelf.query; strip.positionViewAtBeginning() }
                }
            }
            delegate: ClipCardView {
                required property var modelData
                required property int index
                card: modelData
                side: root.side
                y: 8
                renamingHere: shelf.renaming === modelData.id
                english: root.en
            }
            WheelHandler {
                // An ordinary wheel scrolls the strip sideways.
                orientation: Qt.Vertical
                onWheel: (event) => { strip.contentX = Math.max(-strip.leftMargin, Math.min(strip.contentWidth - strip.width + strip.rightMargin, strip.contentX - event.angleDelta.y)) }
            }
        }

        // The resize handle along the top edge: drag up to make the shelf taller.
        MouseArea {
            width: parent.width
            height: 10
            cursorShape: Qt.SizeVerCursor
            property real startHeight: 0
            property real startY: 0
            onPressed: (mouse) => { startHeight = shelf.shelfHeight; startY = mapToGlobal(mouse.x, mouse.y).y }
            onPositionChanged: (mouse) => { if (pressed) shelf.setHeight(startHeight - (mapToGlobal(mouse.x, mouse.y).y - startY)) }
            onReleased: shelf.storeHeight()
            onDoubleClicked: { shelf.setHeight(244); shelf.storeHeight() }
        }
    }

    component HeaderButton: Item {
        id: button
        property string symbol
        property real glyph: 16
        property string tipTitle
        property string tipKeys
        signal pressed()
        width: 32; height: 28
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        opacity: enabled ? 1 : 0.35
        SymbolGlyph { anchors.centerIn: parent; width: button.glyph; height: button.glyph; symbol: button.symbol; color: root.ink }
        HoverHandler { id: hover; enabled: true }
        MouseArea { anchors.fill: parent; enabled: button.enabled; onClicked: button.pressed() }
        ClipTip { title: button.tipTitle; keys: button.tipKeys; hovered: hover.hovered }
    }

    component ClipTab: Rectangle {
        id: tabItem
        property bool selected: false
        property string symbol: ""
        property color dot: "transparent"
        property string label
        signal pressed()
        signal menu()
        height: 28
        width: tabRow.implicitWidth + 28
        radius: 14
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: selected ? "#14ffffff" : "transparent"
        Row {
            id: tabRow
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            SymbolGlyph { visible: tabItem.symbol !== ""; width: 14; height: 14; anchors.verticalCenter: parent.verticalCenter; symbol: tabItem.symbol; color: root.ink }
            Rectangle { visible: tabItem.symbol === ""; width: 12; height: 12; radius: 6; anchors.verticalCenter: parent.verticalCenter; color: tabItem.dot }
            Text { text: tabItem.label; textFormat: Text.PlainText; color: root.ink; font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (mouse) => mouse.button === Qt.RightButton ? tabItem.menu() : tabItem.pressed()
        }
    }

    component PinboardNameField: Rectangle {
        id: field
        property bool active: false
        function takeFocus() { input.forceActiveFocus() }
        height: 28
        width: 140 + 12 + 7 + 28
        radius: 14
        color: "transparent"
        border.color: root.accent
        border.width: 1.5
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        Rectangle { x: 14; width: 12; height: 12; radius: 6; anchors.verticalCenter: parent.verticalCenter; color: "#668b8d93" }
        TextInput {
            id: input
            x: 33; width: 140
            anchors.verticalCenter: parent.verticalCenter
            color: root.ink
            font.pixelSize: 15
            clip: true
            text: field.active ? shelf.editingName : ""
            onTextEdited: shelf.editingName = text
            Keys.priority: Keys.BeforeItem
            Keys.onPressed: (event) => root.keyPressed(event)
            Text {
                anchors.fill: parent
                visible: parent.text.length === 0
                text: root.pick("钉板名称", "Pinboard name")
                textFormat: Text.PlainText
                color: root.muted
                font.pixelSize: 15
            }
        }
        Component.onCompleted: if (active) Qt.callLater(takeFocus)
    }
}
