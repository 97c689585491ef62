// What goes with the question besides the typed text: the front window and
// the selection as rows a click includes or leaves out (their help says what
// the click will do).
import QtQuick
import QtQuick.Layouts
import "FloatBoxPalette.js" as Palette

ColumnLayout {
    id: chips
    readonly property var s: floatbox.state
    readonly property var c: s.context
    function t(english, chinese) { return s.english ? english : chinese }
    spacing: 6

    component ContextChip: Item {
        id: chip
        property string label
        property bool included: true
        property string help
        signal flip()
        Layout.fillWidth: true
        Layout.preferredHeight: 16
        opacity: included ? 1 : 0.35
        Accessible.role: Accessible.Button
        Accessible.name: help
        Accessible.onPressAction: chip.flip()
        Row {
            anchors.fill: parent
            spacing: 8
            Rectangle { width: 2; height: parent.height; color: Palette.alpha(Palette.blue, 0.6) }
            Text {
                width: parent.width - 10
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Palette.muted
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        MouseArea { id: chipArea; anchors.fill: parent; hoverEnabled: true; onClicked: chip.flip() }
        FloatBoxTip { shown: chipArea.containsMouse; text: chip.help; y: chip.height + 2 }
    }

    ContextChip {
        objectName: "floatbox-window-chip"
        visible: !!chips.c && (chips.c.title !== "" || chips.c.hasText)
        label: !chips.c ? "" : chips.t("Reading: ", "正在看：")
                             + [chips.c.app, chips.c.title].filter(function (p) { return p !== "" }).join(" — ")
        included: chips.s.useWindow
        help: chips.s.useWindow ? chips.t("Leave the window out", "不带当前窗口")
                                : chips.t("Include the window", "带上当前窗口")
        onFlip: floatbox.setUseWindow(!chips.s.useWindow)
    }
    ContextChip {
        objectName: "floatbox-selection-chip"
        visible: !!chips.c && chips.c.selection !== ""
        label: !chips.c ? "" : "\u201c" + chips.c.selection.replace(/\n/g, " ") + "\u201d"
        included: chips.s.useSelection
        help: chips.s.useSelection ? chips.t("Leave the selection out", "不带选中的文字")
                                   : chips.t("Include the selection", "带上选中的文字")
        onFlip: floatbox.setUseSelection(!chips.s.useSelection)
    }
}
