// A card's small secondary action: a symbol and a title in gray.
import QtQuick

Row {
    id: link
    property string icon
    property string title
    property string role: title
    signal clicked()
    objectName: "agent-card-link-" + role
    spacing: 4
    Accessible.role: Accessible.Button
    Accessible.name: title
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: link.icon
        textFormat: Text.PlainText
        color: "#8E8E93"
        font.pixelSize: 10
        font.weight: Font.Medium
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: link.title
        textFormat: Text.PlainText
        color: "#8E8E93"
        font.pixelSize: 11
    }
    TapHandler { onTapped: link.clicked() }
}
