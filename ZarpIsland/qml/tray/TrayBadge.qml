// A symbol on a soft disc of its tint.
import QtQuick
import ZarpIsland

Item {
    property string symbol
    property color tint
    width: 30
    height: 30
    Rectangle {
        anchors.fill: parent
        radius: 15
        color: Qt.rgba(parent.tint.r, parent.tint.g, parent.tint.b, 0.18)
    }
    SymbolGlyph {
        anchors.centerIn: parent
        width: 15
        height: 15
        symbol: parent.symbol
        color: parent.tint
    }
}
