// One plugin card: its title, its text, a countdown when it has a deadline
// and a row of its buttons. Both the tray panel and the island draw it; each
// gives its own ink.
import QtQuick
import ZarpIsland

Rectangle {
    id: view
    property var card
    property string surface
    property color ink: "black"
    property color secondaryInk: Qt.rgba(ink.r, ink.g, ink.b, 0.55)
    property string fixedFont: "monospace"

    objectName: "plugin-surface-" + view.card.id + "-" + view.surface
    width: parent ? parent.width : 316
    height: stack.implicitHeight + 20
    radius: 9
    color: Qt.rgba(ink.r, ink.g, ink.b, 0.05)
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: view.card.title

    Column {
        id: stack
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 8
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: view.card.title
            font.pixelSize: 13
            font.weight: Font.DemiBold
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: view.ink
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: view.card.text
            font.pixelSize: 12
            maximumLineCount: 3
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: view.secondaryInk
        }
        Text {
            id: countdown
            textFormat: Text.PlainText
            objectName: "plugin-surface-countdown-" + view.card.id
            visible: view.card.hasDeadline
            text: PluginSurfaces.countdown(view.card.deadline)
            font.pixelSize: 22
            font.weight: Font.Medium
            font.family: view.fixedFont
            color: view.ink
            Timer {
                interval: 1000
                repeat: true
                running: view.card.hasDeadline && view.visible
                onTriggered: countdown.text = PluginSurfaces.countdown(view.card.deadline)
            }
        }
        Row {
            spacing: 8
            Repeater {
                model: view.card.actions
                Rectangle {
                    objectName: "plugin-surface-action-" + view.card.id + "-" + modelData.command
                    width: label.implicitWidth + 16
                    height: 22
                    radius: 6
                    color: press.containsMouse ? Qt.rgba(view.ink.r, view.ink.g, view.ink.b, 0.12)
                                               : Qt.rgba(view.ink.r, view.ink.g, view.ink.b, 0.07)
                    border.width: 0.5
                    border.color: Qt.rgba(view.ink.r, view.ink.g, view.ink.b, 0.2)
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Accessible.onPressAction: PluginSurfaces.press(view.card.key, modelData.command)
                    Text {
                        id: label
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: modelData.label
                        font.pixelSize: 12
                        color: view.ink
                    }
                    MouseArea {
                        id: press
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: PluginSurfaces.press(view.card.key, modelData.command)
                    }
                }
            }
        }
    }
}
