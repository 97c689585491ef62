// The island's root: one body at the top centre of the window that morphs
// between the compact bar and the expanded panel. State comes from `island`
// (the model) and `controller` (the shell); views hold none of their own.
import QtQuick
import "calendar"
import Qt5Compat.GraphicalEffects
import ZarpIsland

Item {
    id: root
    focus: true

    readonly property color ink: island.light ? "#1c1c1e" : "#f5f5f7"
    readonly property color fill: island.light ? "#ffffff" : "#000000"

    Keys.onPressed: (event) => {
        event.accepted = controller.handleKey(event.key, event.modifiers, event.text)
    }
    Keys.onReleased: (event) => controller.keyReleased(event.key, event.modifiers)

    // The body's shadow, drawn behind it and never wider than the panel:
    // the hover style on the compact bar, the expanded style when open.
    Item {
        id: shadowBand
        objectName: "island-shadow"
        readonly property var look: controller.shadowLook(controller.expanded, island.hovering, island.light)
        visible: look.opacity > 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.max(island.panelWidth, body.width)
        height: body.height * body.scale + 32
        clip: true

        IslandShape {
            id: shadowShape
            visible: false
            width: body.width
            height: body.height
            expansion: controller.shownExpansion
            color: root.fill
        }
        DropShadow {
            x: (shadowBand.width - body.width) / 2
            width: body.width
            height: body.height
            source: shadowShape
            transparentBorder: true
            radius: shadowBand.look.kernel
            samples: 2 * radius + 1
            verticalOffset: shadowBand.look.y
            color: Qt.rgba(0, 0, 0, shadowBand.look.opacity)
            // The shadow of the body as drawn, enlarged under the pointer.
            scale: body.scale
            transformOrigin: Item.Top
        }
    }

    Item {
        id: body
        objectName: "island-body"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0
        // The controller moves these on the opening and closing springs.
        width: controller.shownWidth
        height: controller.shownHeight
        clip: true
        // The compact body grows under the pointer from its top centre, with
        // its outline, fill, bar and riding cat; the window's shapes follow,
        // so the larger body is drawn whole and takes the pointer.
        scale: controller.hoverScale
        transformOrigin: Item.Top

        IslandShape {
            objectName: "island-shape"
            anchors.fill: parent
            expansion: controller.shownExpansion
            color: root.fill
        }

        CompactBar {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 30
            opacity: controller.compactShown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { enabled: controller.animate; NumberAnimation { duration: 150 } }
        }

        // Under the closed bar while a reminder is shown; it fades in and out.
        EventPeekRow {
            anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 30 }
            height: 28
            peek: island.eventPeek
            opacity: controller.compactShown && island.eventPeek.title !== undefined ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { enabled: controller.animate; NumberAnimation { duration: 150 } }
        }

        // The content fades in; leaving, it shrinks toward the top and blurs
        // by the preferences (neither with reduced motion). It keeps its own
        // size while the body's hover scale settles back as it opens: its
        // header pieces follow the body by the scale themselves.
        Item {
            anchors.fill: parent
            scale: 1 / body.scale
            transformOrigin: Item.Top

            ExpandedPanel {
                id: content
                objectName: "island-content"
                readonly property var look: controller.revealLook(controller.contentShown, controller.closing,
                                                                  controller.reduceMotion)
                property real blur: look.blur
                anchors.fill: parent
                opacity: look.opacity
                scale: look.scale
                transformOrigin: Item.Top
                visible: controller.expanded || opacity > 0
                Behavior on opacity { enabled: controller.animate; NumberAnimation { duration: 200 } }
                Behavior on scale { enabled: controller.animate; NumberAnimation { duration: 200 } }
                Behavior on blur { enabled: controller.animate; NumberAnimation { duration: 200 } }
                layer.enabled: blur > 0.05
                layer.effect: FastBlur { radius: content.blur }
            }
        }

        // The pixel cat rides between the compact bar's leading end and the
        // header row's agents tab while the body springs open or shut. It
        // takes no clicks. Inside the body it is enlarged with it, its place
        // from the top centre too.
        Item {
            id: rider
            objectName: "riding-cat"
            readonly property var places: controller.ridingCat(island.panelWidth, controller.notchWidth,
                                                               controller.sideWidth, controller.expanded,
                                                               island.headerFit.left.indexOf(4) >= 0,
                                                               island.compactGlyph === "bot")
            readonly property point at: controller.riderOffset(places.compact, places.expanded,
                                                               controller.shownExpansion, 1)
            x: body.width / 2 + at.x
            y: at.y
            width: cat.implicitWidth
            height: cat.implicitHeight
            visible: places.shown
            AgentCat {
                id: cat
                objectName: "riding-cat-sprite"
                px: 2
            }
            // The number of sessions not ended, over the cat on the compact bar.
            Text {
                objectName: "agent-count"
                visible: agents.showsCount
                opacity: controller.expanded ? 0 : 1
                x: 2 * 11 - zero.implicitWidth
                y: -3
                text: agents.activeCount
                textFormat: Text.PlainText
                color: "#30D158"
                font.pixelSize: 8
                font.bold: true
                Accessible.name: agents.activeCount + (island.english ? " AI sessions" : " 个 AI 会话")
                Text { id: zero; visible: false; text: "0"; textFormat: Text.PlainText; font: parent.font }
            }
        }

        HoverHandler {
            onHoveredChanged: hovered ? controller.pointerEntered() : controller.pointerExited()
            onPointChanged: controller.pointerMoved(point.position.x)
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton
            onTapped: controller.bodyClicked()
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: controller.bodyRightClicked()
        }
    }
}
