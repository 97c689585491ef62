// The island's root: one body at the top centre of the window that morphs
// between the compact bar and the expanded panel. State comes from `island`
// (the model) and `controller` (the shell); views hold none of their own.
import QtQuick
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

    Item {
        id: body
        objectName: "island-body"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0
        // The controller moves these on the opening and closing springs.
        width: controller.shownWidth
        height: controller.shownHeight
        clip: true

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

        ExpandedPanel {
            anchors.fill: parent
            opacity: controller.contentShown ? 1 : 0
            visible: controller.expanded || opacity > 0
            Behavior on opacity { enabled: controller.animate; NumberAnimation { duration: 200 } }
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
