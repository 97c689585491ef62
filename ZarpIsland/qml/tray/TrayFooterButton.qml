// A footer button without chrome: a symbol, a title or both; a soft fill
// while the pointer is on it.
import QtQuick
import ZarpIsland
import "TrayTint.js" as Tint

Rectangle {
    id: button
    property string title
    property string symbol
    property string label: title
    signal clicked()
    readonly property bool hovered: hover.containsMouse
    readonly property color ink: hovered ? trayColors.text : trayColors.secondary

    width: content.implicitWidth + 16
    height: 24
    radius: 6
    color: hovered ? Tint.ink(trayColors.text, 0.08) : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        SymbolGlyph {
            visible: button.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            symbol: button.symbol
            color: button.ink
        }
        Text {
            textFormat: Text.PlainText
            visible: button.title !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            font.pixelSize: 12
            color: button.ink
        }
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
