// A one-line text field with a placeholder, no frame of its own.
import QtQuick

Item {
    id: field
    property alias text: input.text
    property string placeholder
    property real size: 12
    property bool bold: false
    property bool fixed: false
    property alias input: input
    signal accepted()
    implicitHeight: Math.max(input.implicitHeight, 18)
    implicitWidth: 120

    TextInput {
        id: input
        objectName: field.objectName + "-input"
        anchors.fill: parent
        verticalAlignment: TextInput.AlignVCenter
        color: island.foreground
        selectionColor: island.phaseColor
        font.pixelSize: field.size
        font.weight: field.bold ? Font.DemiBold : Font.Normal
        font.family: field.fixed ? controller.fixedFontFamily : Qt.application.font.family
        clip: true
        onAccepted: field.accepted()
        onActiveFocusChanged: if (activeFocus) controller.takeKeyboard()
        TapHandler { onPressedChanged: if (pressed) { controller.takeKeyboard(); input.forceActiveFocus() } }
        Accessible.name: field.placeholder
    }
    Text {
        textFormat: Text.PlainText
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        visible: input.text.length === 0 && input.preeditText.length === 0
        text: field.placeholder
        color: "#8e8e93"
        elide: Text.ElideRight
        font: input.font
    }
}
