// The session's composer: thumbnails of the attached pictures (a click
// removes one), the field (1 to 6 lines; Return sends, Shift-Return or
// Alt-Return breaks the line, Control-V attaches copied pictures), and the
// send button, or the stop button while the agent works and nothing is
// typed; the outcome's note under it.
import QtQuick
import ZarpIsland

Column {
    id: composer
    objectName: "agent-composer"
    property var view
    readonly property var c: view ? view.state.composer : ({})
    readonly property color grey: "#8E8E93"
    readonly property color ink: island.light ? "black" : "white"
    spacing: 3

    Rectangle {
        width: composer.width
        height: composer.c.height || 32
        radius: 9
        color: Qt.rgba(composer.ink.r, composer.ink.g, composer.ink.b, composer.c.available ? 0.08 : 0.04)
        Row {
            id: thumbs
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: composer.view ? composer.view.images : []
                Item {
                    objectName: "agent-composer-image"
                    width: 22
                    height: 22
                    Rectangle {
                        anchors.fill: parent
                        radius: 4
                        clip: true
                        color: "transparent"
                        Image {
                            anchors.fill: parent
                            source: "file://" + modelData
                            sourceSize: Qt.size(44, 44)
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                    }
                    TapHandler { onTapped: composer.view.removeImage(modelData) }
                    IslandTip { title: composer.c.removeTip || "" }
                }
            }
        }
        TextEdit {
            id: field
            objectName: "agent-composer-field"
            anchors { left: thumbs.right; leftMargin: thumbs.width > 0 ? 8 : 0; right: action.left; rightMargin: 8
                      verticalCenter: parent.verticalCenter }
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            enabled: !!composer.c.available && !composer.c.sending
            color: island.foreground
            font.pixelSize: 13
            selectByMouse: true
            clip: true
            height: Math.min(contentHeight, parent.height - 8)
            Component.onCompleted: if (composer.view) text = composer.view.draft
            onTextChanged: if (composer.view) composer.view.setDraft(text)
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_V && event.modifiers === Qt.ControlModifier && composer.view
                        && composer.view.pasteImages()) {
                    event.accepted = true
                } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
                    if (event.modifiers & (Qt.ShiftModifier | Qt.AltModifier)) {
                        field.insert(field.cursorPosition, "\n")
                    } else if (composer.view) {
                        composer.view.sendDraft()
                    }
                    event.accepted = true
                }
            }
            Connections {
                target: composer.view
                function onDraftReset() { field.text = composer.view.draft }
                function onFocusComposer() {
                    if (controller.takeKeyboard) controller.takeKeyboard()
                    Qt.callLater(() => field.forceActiveFocus())
                }
            }
            Text {
                anchors.fill: parent
                visible: field.text.length === 0
                text: composer.c.placeholder || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: composer.grey
                font.pixelSize: 13
            }
        }
        Item {
            id: action
            objectName: composer.c.showStop ? "agent-composer-stop" : "agent-composer-send"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            width: 20
            height: 20
            readonly property bool live: composer.c.showStop ? !composer.c.interrupting : !!composer.c.canSubmit
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: parent.live ? island.foreground : Qt.rgba(0.56, 0.56, 0.58, 0.5)
                Text {
                    anchors.centerIn: parent
                    text: composer.c.showStop ? "■" : "↑"
                    textFormat: Text.PlainText
                    font.pixelSize: composer.c.showStop ? 9 : 12
                    font.weight: Font.Bold
                    color: island.light ? "white" : "black"
                }
            }
            TapHandler {
                enabled: action.live
                onTapped: composer.c.showStop ? composer.view.stopAgent() : composer.view.sendDraft()
            }
            IslandTip { title: composer.c.showStop ? (composer.c.stopTip || "") : ""; enabled: !!composer.c.showStop }
        }
    }
    Text {
        objectName: "agent-composer-jump"
        visible: !!composer.c.offerJump
        text: composer.c.jumpText || ""
        textFormat: Text.PlainText
        color: island.foreground
        font.pixelSize: 11
        font.weight: Font.DemiBold
        TapHandler { onTapped: composer.view.goToTerminal() }
    }
    Text {
        objectName: "agent-composer-note"
        visible: text.length > 0
        width: composer.width
        text: composer.view ? composer.view.state.sendNote : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: composer.grey
        font.pixelSize: 11
    }
}
