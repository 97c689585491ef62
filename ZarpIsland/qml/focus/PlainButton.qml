// A text button without a frame: gray unless told otherwise.
import QtQuick

Text {
    id: plain
    textFormat: Text.PlainText
    signal clicked()
    property real size: 12
    color: "#8e8e93"
    font.pixelSize: size
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: plain.clicked()
    TapHandler { onTapped: plain.clicked() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
