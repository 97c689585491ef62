// A small picker of the launcher: a symbol, a label shortened in the middle
// and a chevron; a click opens its menu (the controller's).
import QtQuick
import ZarpIsland

Rectangle {
    id: picker
    property string icon
    property string text
    property string tip
    property real maxLabelWidth: 160
    signal clicked()
    width: row.implicitWidth + 16
    height: 24
    radius: 7
    color: Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.06)
    Accessible.role: Accessible.Button
    Accessible.name: text
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolGlyph { width: 11; height: 11; symbol: picker.icon; color: island.foreground; anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, picker.maxLabelWidth)
            text: picker.text
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: island.foreground
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        SymbolGlyph { width: 8; height: 8; symbol: "chevron.down"; color: "gray"; anchors.verticalCenter: parent.verticalCenter }
    }
    TapHandler { onTapped: picker.clicked() }
    IslandTip { title: picker.tip }
}
