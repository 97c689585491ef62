// The compact bar: the phase glyph and the left tabs, the fixed gap in the
// middle with what is in progress, the right tabs.
import QtQuick

Item {
    id: bar
    objectName: "compact-bar"
    readonly property real gap: controller.notchWidth

    Row {
        id: leftWing
        anchors { left: parent.left; leftMargin: 12.5; verticalCenter: parent.verticalCenter }
        spacing: 20

        // The glyph: a dot in the phase colour, the agents' face when idle.
        Rectangle {
            objectName: "compact-glyph"
            width: 22; height: 14; radius: 4
            color: island.compactGlyph === "bot" ? "transparent" : island.phaseColor
            border.color: island.phaseColor
            border.width: 1.5
            Text {
                anchors.centerIn: parent
                text: ({ "bot": "•ᴗ•", "cup": "☕", "pause": "❚❚", "clock": "◷", "check": "✓" })[island.compactGlyph] || "•"
                color: island.compactGlyph === "bot" ? island.phaseColor : "black"
                font.pixelSize: 9
                font.bold: true
            }
        }
        Repeater {
            model: island.compactLeft
            TabIcon {
                objectName: "compact-tab-" + island.tabName(modelData)
                tab: modelData
                tint: island.foreground
                opacity: 0.85
            }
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
            model: island.compactRight
            TabIcon {
                objectName: "compact-tab-" + island.tabName(modelData)
                tab: modelData
                tint: island.foreground
                opacity: 0.85
            }
        }
    }
}
