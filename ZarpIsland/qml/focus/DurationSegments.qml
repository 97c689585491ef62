// The round lengths: four presets, a Custom segment (showing the length when
// it is not a preset) and, while open, a minutes field. In the running
// round, lengths the round has already lasted are dimmed and disabled.
import QtQuick

Row {
    id: segments
    property int current: 25
    property bool running: false
    property var passed: [false, false, false, false]
    readonly property bool isCustom: focusTab.view.presets.indexOf(current) < 0
    readonly property color selectedFill: island.light ? Qt.rgba(0, 0, 0, 0.16) : Qt.rgba(1, 1, 1, 0.16)
    signal picked(int minutes)
    spacing: 2

    Repeater {
        model: focusTab.view.presets
        Rectangle {
            objectName: "preset-" + modelData
            readonly property bool disabled: segments.running && segments.passed[index]
            width: presetLabel.implicitWidth + 16
            height: 22
            radius: 5
            color: modelData === segments.current ? segments.selectedFill : "transparent"
            opacity: disabled ? 0.35 : 1
            Accessible.role: Accessible.Button
            Accessible.name: modelData
            Text {
                id: presetLabel
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: modelData
                color: island.foreground
                font.pixelSize: 12
                font.family: controller.fixedFontFamily
            }
            TapHandler { enabled: !parent.disabled; onTapped: segments.picked(modelData) }
        }
    }
    Rectangle {
        objectName: "preset-custom"
        width: Math.max(36, customLabel.implicitWidth + 12)
        height: 22
        radius: 5
        color: segments.isCustom ? segments.selectedFill : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: customLabel.text
        Text {
            id: customLabel
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: segments.isCustom ? String(segments.current) : focusTab.view.customText
            color: island.foreground
            font.pixelSize: 12
            font.family: segments.isCustom ? controller.fixedFontFamily : Qt.application.font.family
        }
        TapHandler { onTapped: focusTab.toggleCustom(segments.current) }
    }
    IslandField {
        objectName: "custom-minutes"
        visible: focusTab.view.customOpen
        width: 30
        height: 22
        fixed: true
        placeholder: focusTab.view.minutesPlaceholder
        text: focusTab.customMinutes
        onTextChanged: focusTab.customMinutes = text
        onAccepted: focusTab.submitCustom(segments.current, segments.running)
    }
}
