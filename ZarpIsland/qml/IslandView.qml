// The island's root: one body at the top centre of the window that morphs
// between the compact bar and the expanded panel. State comes from `island`
// (the model) and `controller` (the shell); views hold none of their own.
import QtQuick

Item {
    id: root
    focus: true

    readonly property color ink: island.light ? "#1c1c1e" : "#f5f5f7"
    readonly property color fill: island.light ? "#ffffff" : "#000000"

    Keys.onPressed: (event) => {
        event.accepted = controller.handleKey(event.key, event.modifiers, event.text)
    }

    Rectangle {
        id: body
        objectName: "island-body"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0
        width: controller.bodyWidth
        height: controller.bodyHeight
        color: root.fill
        radius: controller.expanded ? 24 : 15
        clip: true

        Behavior on width { enabled: controller.animate; NumberAnimation { duration: 420; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }
        Behavior on height { enabled: controller.animate; NumberAnimation { duration: 420; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }
        Behavior on radius { enabled: controller.animate; NumberAnimation { duration: 300 } }

        // The top edge is flat: it meets the screen's edge.
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: parent.radius
            color: parent.color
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
