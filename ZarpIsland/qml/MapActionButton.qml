// The map tab's rounded button: primary (ink filled), plain (faint fill) or
// an icon square; 30 points tall, shrinking a little while pressed.
import QtQuick
import ZarpIsland

Item {
    id: button
    property string text
    property bool primary: false
    property bool icon: false
    property string tip
    default property alias glyph: glyphHolder.data
    signal clicked()

    readonly property color ink: island.light ? "#1c1c1e" : "#f5f5f7"
    readonly property color base: island.light ? "black" : "white"
    implicitWidth: icon ? 30 : label.implicitWidth + 2 * (primary ? 14 : 12)
    implicitHeight: 30
    width: implicitWidth
    height: implicitHeight
    scale: tap.pressed && !controller.reduceMotion ? (icon ? 0.95 : 0.97) : 1
    Accessible.role: Accessible.Button
    Accessible.name: icon ? tip : text

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: button.primary ? button.ink : Qt.rgba(button.base.r, button.base.g, button.base.b, tap.pressed ? 0.17 : 0.1)
    }
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !button.icon
        text: button.text
        color: button.primary ? (island.light ? "white" : "black") : button.ink
        font.pixelSize: Math.round(island.fontPt + 1.5)
        font.weight: button.primary ? Font.DemiBold : Font.Normal
    }
    Item {
        id: glyphHolder
        anchors.centerIn: parent
        width: 14
        height: 14
        visible: button.icon
    }
    TapHandler {
        id: tap
        onTapped: button.clicked()
    }
    IslandTip { title: button.tip }
}
