// A plain symbol button at the end of the header row (sound, settings, the
// cat chat), 26 points high.
import QtQuick
import ZarpIsland

Item {
    id: button
    property string symbol
    property color tint: "gray"
    property string label
    property string tip
    signal clicked()
    height: 26
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: tip

    SymbolGlyph {
        anchors.centerIn: parent
        width: 14
        height: 14
        symbol: button.symbol
        color: button.tint
    }
    TapHandler { onTapped: button.clicked() }
}
