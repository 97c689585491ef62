// The shortcut recorder: what is held (or the shortcut in force), and the
// hint or the complaint about the last key. Every key goes to the recorder.
import QtQuick

Rectangle {
    id: root
    readonly property var s: floatbox.shortcut
    readonly property bool en: floatbox.state.english
    width: 280
    height: column.implicitHeight + 32
    radius: 18
    color: Qt.rgba(18 / 255, 18 / 255, 20 / 255, 0.85)
    border.color: Qt.rgba(1, 1, 1, 0.1)
    border.width: 0.5
    focus: true
    Keys.onPressed: (event) => { floatbox.shortcutKey(event.key, event.modifiers); event.accepted = true }
    Keys.onReleased: (event) => { floatbox.shortcutModifiers(event.modifiers); event.accepted = true }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 8
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.en ? "Press the new shortcut" : "按下新的快捷键"
            color: "#f5f5f7"; font.pixelSize: 13; font.weight: Font.DemiBold
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(120, keys.implicitWidth + 24)
            height: 34
            radius: 17
            color: Qt.rgba(1, 1, 1, 0.08)
            border.color: Qt.rgba(1, 1, 1, 0.14)
            border.width: 0.5
            Text {
                id: keys
                anchors.centerIn: parent
                text: root.s.held !== "" ? root.s.held : root.s.current
                color: "#f5f5f7"; font.pixelSize: 22; font.weight: Font.Medium
                textFormat: Text.PlainText
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.s.problem !== "" ? root.s.problem
                : (root.en ? "Include Super, Ctrl or Alt · Esc to cancel" : "至少带 Super、Ctrl 或 Alt 之一 · Esc 取消")
            color: root.s.problem !== "" ? "#ffb340" : "#c7c7cc"
            font.pointSize: 8.5
        }
    }
}
