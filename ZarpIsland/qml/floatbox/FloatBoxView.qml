// The float box's card: the header, then the conversation and below it, in
// order, the grammar card, the plan card, the notice, the context chips, the
// picture waiting to go and the input row. A bubble keeps room for its tail
// by the docked corner; the sidebar takes the whole height. Dragging the card
// anywhere outside its controls moves the box. Outside text is plain text
// everywhere.
import QtQuick
import QtQuick.Layouts
import ZarpIsland
import "FloatBoxPalette.js" as Palette

Item {
    id: root
    readonly property var s: floatbox.state
    readonly property bool en: s.english
    function t(english, chinese) { return root.en ? english : chinese }
    readonly property bool sidebar: s.form === "sidebar"
    readonly property var pad: s.padding
    readonly property bool hasTurns: s.turnCount > 0
    readonly property bool hasContext: !!s.context && (s.context.title !== "" || s.context.hasText || s.context.selection !== "")
    property bool popped: true
    implicitWidth: s.width
    implicitHeight: content.implicitHeight + pad.top + pad.bottom

    // The whole card is a drag surface (3 points before it counts).
    MouseArea {
        id: dragSurface
        objectName: "floatbox-drag-surface"
        anchors.fill: parent
        property point pressedAt
        property bool dragging: false
        onPressed: (mouse) => { pressedAt = mapToGlobal(mouse.x, mouse.y); dragging = false }
        onPositionChanged: (mouse) => {
            const g = mapToGlobal(mouse.x, mouse.y)
            const dx = g.x - pressedAt.x, dy = g.y - pressedAt.y
            if (!dragging && Math.hypot(dx, dy) < 3) return
            dragging = true
            floatbox.dragBox(false, dx, dy)
        }
        onReleased: (mouse) => {
            if (!dragging) return
            const g = mapToGlobal(mouse.x, mouse.y)
            floatbox.dragBox(true, g.x - pressedAt.x, g.y - pressedAt.y)
            dragging = false
        }
    }

    Item {
        id: card
        anchors.fill: parent
        transformOrigin: Item.Top

        FloatBoxCardGlass {
            anchors.fill: parent
            shape: root.s.shape
            island: root.s.form === "island"
            composited: root.s.composited
        }

        ColumnLayout {
            id: content
            anchors { left: parent.left; right: parent.right; top: parent.top }
            anchors.leftMargin: root.pad.leading
            anchors.rightMargin: root.pad.trailing
            anchors.topMargin: root.pad.top
            height: root.sidebar ? root.height - root.pad.top - root.pad.bottom : implicitHeight
            spacing: 0

            FloatBoxHeader { Layout.fillWidth: true }

            FloatBoxThread {
                objectName: "floatbox-thread"
                visible: root.hasTurns
                fill: root.sidebar
                Layout.fillWidth: true
                Layout.fillHeight: root.sidebar
                Layout.preferredHeight: root.sidebar ? -1 : implicitHeight
            }

            // The lower cards sit in a faint rounded box.
            Rectangle {
                visible: !!root.s.grammar
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.preferredHeight: grammarCard.implicitHeight + 24
                radius: 12
                color: Palette.white(0.07)
                FloatBoxGrammarCard {
                    id: grammarCard
                    objectName: "floatbox-grammar"
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                }
            }
            Rectangle {
                visible: !!root.s.plan
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.preferredHeight: planCard.implicitHeight + 24
                radius: 12
                color: Palette.white(0.07)
                FloatBoxPlanCard {
                    id: planCard
                    objectName: "floatbox-plan"
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                }
            }

            // The notice: a click runs its action, when it has one.
            Text {
                id: notice
                objectName: "floatbox-notice"
                visible: root.s.notice !== ""
                Layout.fillWidth: true
                Layout.topMargin: 10
                text: root.s.notice
                color: Palette.amber
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Accessible.role: Accessible.Button
                Accessible.name: text
                MouseArea {
                    anchors.fill: parent
                    enabled: root.s.noticeActive
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: floatbox.clickNotice()
                }
            }

            FloatBoxChips {
                objectName: "floatbox-chips"
                visible: root.hasContext
                Layout.fillWidth: true
                Layout.topMargin: 12
            }

            FloatBoxAttachment {
                objectName: "floatbox-pending"
                visible: !!root.s.pending
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.preferredHeight: 28
            }

            FloatBoxInputBar {
                id: inputBar
                Layout.fillWidth: true
                Layout.topMargin: 10
            }

            // The sidebar without turns keeps the lower block at the top.
            Item { visible: root.sidebar && !root.hasTurns; Layout.fillHeight: true }
        }
    }

    // Each showing of the box pops the card in from 96 % at its top edge.
    property int appearance: s.appearance
    onAppearanceChanged: pop.restart()
    SequentialAnimation {
        id: pop
        PropertyAction { target: root; property: "popped"; value: false }
        PropertyAction { target: card; property: "scale"; value: 0.96 }
        PropertyAction { target: root; property: "popped"; value: true }
        SpringAnimation { target: card; property: "scale"; to: 1.0; spring: 3.5; damping: 0.25; epsilon: 0.001 }
    }
    readonly property int focusRequest: s.focusRequest
    onFocusRequestChanged: inputBar.field.forceActiveFocus()
    Component.onCompleted: inputBar.field.forceActiveFocus()

    Keys.onEscapePressed: floatbox.close()
}
