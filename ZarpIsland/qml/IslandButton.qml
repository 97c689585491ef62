// The island's button: a plain (tinted) or primary (filled) capsule of the
// shared look, 28 points tall, shrinking a little while pressed.
import QtQuick

Item {
    id: button
    property string text
    property bool primary: false
    signal clicked()

    readonly property var look: controller.buttonLook(primary, tap.pressed, island.light, island.fontPt, controller.reduceMotion)
    implicitWidth: label.implicitWidth + 2 * look.padding
    implicitHeight: look.height
    width: implicitWidth
    height: implicitHeight
    scale: look.scale
    Accessible.role: Accessible.Button
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: button.look.radius
        color: button.look.fill
    }
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.text
        color: button.look.text
        font.pixelSize: button.look.fontPt
        font.weight: button.look.semibold ? Font.DemiBold : Font.Normal
    }
    TapHandler {
        id: tap
        onTapped: button.clicked()
    }
}
