// The conversation: questions to the right (later ones after a hairline),
// answers at full width, the newest turn kept in view. Outside the sidebar
// the thread is 24 … 420 high; its top 14 points fade out.
import QtQuick
import Qt5Compat.GraphicalEffects
import "FloatBoxPalette.js" as Palette

Item {
    id: thread
    readonly property var s: floatbox.state
    // What the rows read of the box, as properties of their own: the box's
    // map is renewed on every change, these notify only when they change.
    readonly property bool english: s.english
    readonly property real boxWidth: s.width
    readonly property bool busy: s.busy
    function t(english, chinese) { return thread.english ? english : chinese }
    property bool fill: false  // the sidebar: take the free height
    property string copied: ""  // the answer copied last
    // The turns whose picture is shown enlarged, by turn id: kept here, so a
    // row that changes keeps its picture as it was.
    property var zoomed: ({})
    function toggleZoom(id) {
        const next = Object.assign({}, zoomed)
        if (next[id]) delete next[id]
        else next[id] = true
        zoomed = next
    }
    implicitHeight: fill ? 0 : Math.max(24, Math.min(turnsColumn.implicitHeight, 420))

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: turnsColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        onContentHeightChanged: contentY = Math.max(0, contentHeight - height)
        onHeightChanged: contentY = Math.max(0, contentHeight - height)
        layer.enabled: true
        layer.effect: OpacityMask { maskSource: fadeMask }
        Column {
            id: turnsColumn
            width: flick.width
            topPadding: 2
            Repeater {
                model: floatbox.turns
                Turn { width: turnsColumn.width; turn: model.turn; index: model.index }
            }
        }
    }
    // The fade under the top edge.
    Item {
        id: fadeMask
        anchors.fill: parent
        visible: false
        Rectangle {
            id: fadeTop
            width: parent.width
            height: 14
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: "black" }
            }
        }
        Rectangle { y: 14; width: parent.width; height: Math.max(0, parent.height - 14); color: "black" }
    }
    component Turn: Column {
        id: turnItem
        property var turn
        property int index
        spacing: 0

        // A hairline before every question but the first.
        Item {
            visible: turnItem.turn.user && turnItem.index > 0
            width: parent.width
            height: 36.5
            Rectangle { y: 18; width: parent.width; height: 0.5; color: Palette.white(0.08) }
        }
        Item { visible: turnItem.turn.user && turnItem.index === 0; width: 1; height: 12 }

        // A question: its picture above the bubble, at the right.
        Column {
            visible: turnItem.turn.user
            anchors.right: parent.right
            spacing: 4
            readonly property real maxWidth: (thread.boxWidth - 40) * 0.8
            Image {
                id: shotImage
                objectName: "floatbox-turn-picture"
                visible: !!turnItem.turn.shotThumbnail
                anchors.right: parent.right
                // Enlarged: the whole picture, decoded only then.
                source: zoomed ? floatbox.turnPicture(turnItem.turn.id) : (turnItem.turn.shotThumbnail || "")
                fillMode: Image.PreserveAspectFit
                readonly property bool zoomed: !!thread.zoomed[turnItem.turn.id]
                width: zoomed ? (thread.boxWidth - 40) * 0.86 : 120
                height: zoomed ? 220 : 72
                horizontalAlignment: Image.AlignRight
                Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
                Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
                MouseArea {
                    id: shotArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: thread.toggleZoom(turnItem.turn.id)
                }
                FloatBoxTip {
                    shown: shotArea.containsMouse
                    text: (turnItem.turn.shotCaption || "") + (shotImage.zoomed ? "" : thread.t(" · click to enlarge", " · 点按放大"))
                    y: parent.height + 2
                    x: parent.width - width
                }
            }
            Item {
                anchors.right: parent.right
                width: Math.min(questionText.implicitWidth, parent.maxWidth - 28) + 28
                height: questionText.implicitHeight + 18
                FloatBoxShape {
                    anchors.fill: parent
                    topLeft: 16; topRight: 16; bottomLeft: 16; bottomRight: 5
                    fillColor: Palette.white(0.09)
                    strokeColor: Palette.white(0.12)
                    strokeWidth: 0.5
                }
                Text {
                    id: questionText
                    x: 14
                    y: 9
                    width: Math.min(implicitWidth, parent.parent.maxWidth - 28)
                    text: turnItem.turn.text
                    color: Palette.soft
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }

        // An answer: the body, then the time it took and the quiet actions.
        Column {
            visible: !turnItem.turn.user
            width: parent.width
            spacing: 0
            Item { width: 1; height: 16; visible: turnItem.turn.text !== "" }
            FloatBoxAnswer {
                visible: !turnItem.turn.streaming && turnItem.turn.text !== ""
                width: parent.width
                blockList: turnItem.turn.blocks || []
                failed: turnItem.turn.failed
            }
            Loader {
                active: turnItem.turn.streaming
                visible: active
                width: parent.width
                sourceComponent: FloatBoxStreamingText { width: parent ? parent.width : 0; turn: turnItem.turn }
            }
            Item { width: 1; height: 16 }
            Row {
                spacing: 12
                readonly property bool finished: !turnItem.turn.streaming && turnItem.turn.seconds !== undefined && turnItem.turn.seconds !== null
                readonly property bool offers: finished && !turnItem.turn.failed && turnItem.turn.text !== ""
                // While streaming the time counts up from the answer's start, every 0.1 s.
                Text {
                    id: elapsed
                    objectName: "floatbox-elapsed"
                    property real now: Date.now()
                    textFormat: Text.PlainText
                    visible: turnItem.turn.streaming || parent.finished
                    text: (turnItem.turn.streaming ? Math.max(0, (now - (turnItem.turn.started || now)) / 1000)
                                                   : (turnItem.turn.seconds || 0)).toFixed(1) + " s"
                    color: Palette.muted
                    font.pixelSize: 11
                    anchors.verticalCenter: parent.verticalCenter
                    Timer {
                        interval: 100
                        repeat: true
                        running: turnItem.turn.streaming
                        triggeredOnStart: true
                        onTriggered: elapsed.now = Date.now()
                    }
                }
                FloatBoxPill {
                    objectName: "floatbox-copy"
                    visible: parent.offers
                    text: thread.copied === turnItem.turn.id ? thread.t("Copied", "已复制") : thread.t("Copy", "复制")
                    onClicked: {
                        floatbox.copyText(turnItem.turn.text)
                        thread.copied = turnItem.turn.id
                    }
                }
                FloatBoxPill {
                    objectName: "floatbox-add-to-calendar"
                    visible: parent.offers && floatbox.mentionsDate(turnItem.turn.text)
                    active: !thread.busy
                    text: thread.t("Add to calendar", "加入日历")
                    onClicked: floatbox.findPlanIn(turnItem.turn.text)
                }
            }
        }
    }
}
