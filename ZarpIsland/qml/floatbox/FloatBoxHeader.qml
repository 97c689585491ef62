// The card's header: the cat (back to the cat), the status line, the agent
// menu, a new conversation (only with turns) and close.
import QtQuick
import QtQuick.Layouts
import ZarpIsland
import "FloatBoxPalette.js" as Palette

RowLayout {
    id: header
    readonly property var s: floatbox.state
    function t(english, chinese) { return s.english ? english : chinese }
    spacing: 7
    Layout.preferredHeight: 44

    Item {
        id: catButton
        objectName: "floatbox-cat"
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        Layout.leftMargin: -4
        property bool catHover: catArea.containsMouse
        scale: catHover ? 1.08 : 1.0
        Behavior on scale { SpringAnimation { spring: 5; damping: 0.3; epsilon: 0.002 } }
        Accessible.role: Accessible.Button
        Accessible.name: header.t("Back to the cat", "收起成小猫")
        Accessible.onPressAction: floatbox.close()
        FloatBoxPixelCat {
            anchors.centerIn: parent
            px: 3
            scale: catArea.pressed ? 0.94 : 1.0
            Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
        MouseArea {
            id: catArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: floatbox.close()
        }
        FloatBoxTip { shown: catButton.catHover; text: catButton.Accessible.name; y: catButton.height }
    }

    FloatBoxStatus {
        Layout.fillWidth: true
        Layout.preferredHeight: 20
        text: header.s.status
        live: header.s.status !== ""
    }

    // The agent menu: the current agent's name and the menu's indicator.
    Item {
        id: agentMenu
        objectName: "floatbox-agent-menu"
        Layout.rightMargin: 4
        Layout.preferredWidth: agentRow.implicitWidth
        Layout.preferredHeight: 22
        opacity: 0.78
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: header.t("Choose agent", "切换 Agent")
        Row {
            id: agentRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                objectName: "floatbox-agent-label"
                text: header.s.agentLabel
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Palette.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            SymbolGlyph {
                width: 9
                height: 9
                symbol: "chevron.down"
                color: Palette.ink
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                const g = agentMenu.mapToGlobal(0, agentMenu.height + 2)
                floatbox.openAgentMenu(g.x, g.y)
            }
        }
    }

    FloatBoxGlass {
        objectName: "floatbox-new"
        visible: header.s.turnCount > 0
        size: 22
        symbol: "plus"
        glyphSize: 9
        help: header.t("New conversation", "新对话")
        opacity: 0.7
        onClicked: floatbox.newConversation()
    }
    FloatBoxGlass {
        objectName: "floatbox-close"
        size: 22
        symbol: "xmark"
        glyphSize: 8
        help: header.t("Close (Esc)", "收起（Esc）")
        opacity: 0.7
        onClicked: floatbox.close()
    }
}
