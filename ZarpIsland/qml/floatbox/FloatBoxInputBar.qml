// The input row: the question field (or the voice strip while dictating),
// "Mark a region", the voice button, and Stop while an answer streams, else
// the more menu. The field shows the typed suggestion as grey text after what
// is typed, with a Tab key cap.
import QtQuick
import QtQuick.Layouts
import ZarpIsland
import "FloatBoxPalette.js" as Palette

RowLayout {
    id: bar
    readonly property var s: floatbox.state
    function t(english, chinese) { return s.english ? english : chinese }
    property bool focused: false
    readonly property alias field: field
    spacing: 8

    // The question field.
    Item {
        id: fieldBox
        visible: !bar.s.voice
        Layout.fillWidth: true
        Layout.preferredHeight: 34
        readonly property bool ghostShown: field.activeFocus && bar.s.suggestion !== ""
        // The focus ring, 1.5 outside the field.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -1.5
            radius: height / 2
            color: "transparent"
            border.color: Palette.alpha(Palette.blue, 0.35)
            border.width: 3
            opacity: field.activeFocus ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutQuad } }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Palette.white(field.activeFocus ? 0.12 : 0.08)
            border.color: Palette.white(field.activeFocus ? 0.22 : 0.14)
            border.width: 0.5
            Behavior on color { ColorAnimation { duration: 250; easing.type: Easing.OutQuad } }
        }
        // The typed text's width in clear, then the suggestion's rest.
        Text {
            id: ghost
            objectName: "floatbox-ghost"
            visible: fieldBox.ghostShown
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
            anchors.leftMargin: 13
            anchors.rightMargin: 46
            textFormat: Text.PlainText
            text: field.text + bar.s.suggestion
            font.pixelSize: 14
            color: "transparent"
            elide: Text.ElideRight
            Accessible.ignored: true
            Text {
                x: field.contentWidth
                width: Math.max(0, parent.width - x)
                textFormat: Text.PlainText
                text: bar.s.suggestion
                font.pixelSize: 14
                color: Palette.alpha(Palette.muted, 0.55)
                elide: Text.ElideRight
            }
        }
        Text {
            objectName: "floatbox-placeholder"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
            anchors.leftMargin: 13
            anchors.rightMargin: 13
            visible: field.text === "" && !fieldBox.ghostShown
            text: bar.s.turnCount > 0 ? bar.t("Ask a follow-up…", "继续追问…")
                                          : bar.t("Ask about your screen…", "问屏幕上的内容…")
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Palette.alpha(Palette.muted, 0.7)
            elide: Text.ElideRight
        }
        TextInput {
            id: field
            objectName: "floatbox-field"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
            anchors.leftMargin: 13
            anchors.rightMargin: fieldBox.ghostShown ? 46 : 13
            color: Palette.ink
            selectionColor: Palette.alpha(Palette.blue, 0.5)
            font.pixelSize: 14
            text: bar.s.draft
            clip: true
            focus: true
            Accessible.name: bar.t("Question", "提问")
            onTextEdited: floatbox.setDraft(text)
            onActiveFocusChanged: bar.focused = activeFocus
            Keys.onReturnPressed: floatbox.submit()
            Keys.onEnterPressed: floatbox.submit()
            Keys.onTabPressed: floatbox.acceptSuggestion()
            Keys.onEscapePressed: floatbox.close()
            Connections {
                target: floatbox
                function onChanged() { if (field.text !== bar.s.draft) field.text = bar.s.draft }
            }
        }
        // The Tab key cap.
        Rectangle {
            objectName: "floatbox-tab-cap"
            visible: fieldBox.ghostShown
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            width: tabLabel.implicitWidth + 10
            height: 16
            radius: 4
            color: "transparent"
            border.color: Palette.white(0.18)
            border.width: 0.5
            Accessible.ignored: true
            Text {
                id: tabLabel
                anchors.centerIn: parent
                text: "Tab"
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Palette.muted
            }
            MouseArea { id: capArea; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
            FloatBoxTip {
                shown: capArea.containsMouse
                text: bar.t("Tab fills in the suggestion", "按 Tab 填入这条建议")
                y: -height - 4
                x: parent.width - width
            }
        }
    }

    // The voice strip: a level meter and the words heard so far.
    Rectangle {
        objectName: "floatbox-voice-strip"
        visible: !!bar.s.voice
        Layout.fillWidth: true
        Layout.preferredHeight: 34
        radius: height / 2
        color: Palette.white(0.12)
        border.color: Palette.white(0.22)
        border.width: 0.5
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 10
            Item {
                id: meter
                objectName: "floatbox-level-meter"
                Layout.preferredWidth: 43
                Layout.preferredHeight: 28
                Accessible.ignored: true
                readonly property real level: bar.s.voice ? bar.s.voice.level : 0
                readonly property var weights: [0.35, 0.6, 0.9, 0.5, 1.0, 0.7, 0.45, 0.8, 0.4]
                Row {
                    anchors.centerIn: parent
                    spacing: 2
                    Repeater {
                        model: 9
                        Rectangle {
                            objectName: "floatbox-level-bar"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 3
                            height: Math.max((meter.level + 0.2) * meter.weights[index] * 22, 3)
                            radius: 1.5
                            color: Palette.blue
                            Behavior on height { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
                        }
                    }
                }
            }
            Text {
                objectName: "floatbox-transcript"
                Layout.fillWidth: true
                readonly property string heard: bar.s.voice ? bar.s.voice.text : ""
                text: heard !== "" ? heard : bar.t("Listening…", "正在听…")
                color: heard !== "" ? "white" : Palette.muted
                textFormat: Text.PlainText
                font.pixelSize: 14
                elide: Text.ElideLeft
                maximumLineCount: 1
            }
        }
    }

    FloatBoxGlass {
        objectName: "floatbox-mark-region"
        size: 34
        symbol: "viewfinder"
        help: bar.t("Mark a region", "框选屏幕")
        enabled: !bar.s.capturing
        onClicked: floatbox.markRegion()
    }
    FloatBoxGlass {
        objectName: "floatbox-voice"
        size: 34
        symbol: bar.s.voice ? "checkmark" : "mic"
        tint: bar.s.voice ? Palette.alpha(Palette.blue, 0.55) : undefined
        help: bar.s.voice ? bar.t("Done", "说完了") : bar.t("Voice", "语音输入")
        onClicked: floatbox.toggleVoice()
    }
    FloatBoxGlass {
        objectName: "floatbox-stop"
        visible: bar.s.answering
        size: 34
        symbol: "stop.fill"
        glyphSize: 10
        help: bar.t("Stop", "停止")
        onClicked: floatbox.stop()
    }
    FloatBoxGlass {
        id: more
        objectName: "floatbox-more"
        visible: !bar.s.answering
        size: 34
        symbol: "plus"
        help: bar.t("More: whole screen, record, grammar, quick questions", "更多：截整屏、录屏、改语法、快捷提问")
        Accessible.name: bar.t("More", "更多")
        enabled: !bar.s.capturing
        onClicked: {
            const g = more.mapToGlobal(0, more.height + 4)
            floatbox.openMoreMenu(g.x, g.y)
        }
    }
}
