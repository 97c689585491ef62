// The picture waiting to go with the next question: its thumbnail, its
// summary and a button that removes it.
import QtQuick
import QtQuick.Layouts
import ZarpIsland
import Qt5Compat.GraphicalEffects
import "FloatBoxPalette.js" as Palette

Rectangle {
    id: box
    readonly property var s: floatbox.state
    function t(english, chinese) { return s.english ? english : chinese }
    implicitHeight: 28
    radius: 9
    color: Palette.white(0.07)
    RowLayout {
        anchors.fill: parent
        anchors.margins: 3
        spacing: 7
        Item {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 22
            Accessible.ignored: true
            Image {
                id: thumb
                anchors.fill: parent
                source: box.s.pending ? box.s.pending.thumbnail : ""
                fillMode: Image.PreserveAspectCrop
                visible: false
            }
            Rectangle { id: thumbMask; anchors.fill: parent; radius: 6; visible: false }
            OpacityMask { anchors.fill: parent; source: thumb; maskSource: thumbMask }
        }
        Text {
            objectName: "floatbox-pending-caption"
            Layout.fillWidth: true
            text: box.s.pending ? box.s.pending.caption : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Palette.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            objectName: "floatbox-pending-remove"
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            Accessible.role: Accessible.Button
            Accessible.name: box.t("Remove attachment", "移除附件")
            Accessible.onPressAction: floatbox.removePending()
            SymbolGlyph { anchors.centerIn: parent; width: 8; height: 8; symbol: "xmark"; color: Palette.muted }
            MouseArea { id: removeArea; anchors.fill: parent; hoverEnabled: true; onClicked: floatbox.removePending() }
            FloatBoxTip { shown: removeArea.containsMouse; text: box.t("Remove", "移除"); y: 24; x: -width + 22 }
        }
    }
}
