// A card of the panel: its content padded 12, on a rounded fill of the text
// colour at 0.05 with a faint outline.
import QtQuick
import "TrayTint.js" as Tint

Rectangle {
    default property alias content: inner.data
    width: parent ? parent.width : 316
    implicitHeight: inner.childrenRect.height + 24
    height: implicitHeight
    radius: 10
    color: Tint.ink(trayColors.text, 0.05)
    border.width: 0.5
    border.color: Tint.ink(trayColors.text, 0.06)

    Item {
        id: inner
        x: 12
        y: 12
        width: parent.width - 24
        height: childrenRect.height
    }
}
