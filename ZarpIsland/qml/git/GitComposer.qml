// The commit composer: the message (Control+Return commits), the generate
// button, the commit button and the note with the recovery copies link.
import QtQuick

Column {
    id: composer
    objectName: "git-commit-composer"
    readonly property color fg: island.foreground
    spacing: 4
    // The field grows with the message's lines, 32 to 82 points; longer
    // text scrolls inside it.
    readonly property real fieldHeight: Math.min(Math.max(git.message.split("\n").length * 15 + 14, 32), 82)

    Row {
        width: parent.width
        spacing: 6
        Rectangle {
            width: parent.width - commitButton.width - generateButton.width - 12
            height: composer.fieldHeight
            radius: 6
            color: "transparent"
            border.color: Qt.rgba(composer.fg.r, composer.fg.g, composer.fg.b, editor.activeFocus ? 0.45 : 0.22)
            Flickable {
                id: scroller
                anchors { fill: parent; margins: 6 }
                contentHeight: editor.paintedHeight
                clip: true
                TextEdit {
                    id: editor
                    textFormat: TextEdit.PlainText
                    objectName: "git-message-editor"
                    Accessible.role: Accessible.EditableText
                    Accessible.name: git.texts.commitMessage
                    Accessible.multiLine: true
                    width: scroller.width
                    wrapMode: TextEdit.Wrap
                    color: composer.fg
                    selectionColor: "#0a84ff"
                    font.pixelSize: 12
                    text: git.message
                    onTextChanged: if (text !== git.message) git.message = text
                    Keys.onPressed: (event) => {
                        // Control alone (Keypad and Caps Lock aside), and no
                        // input-method composition under way.
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && (event.modifiers & ~Qt.KeypadModifier) === Qt.ControlModifier
                                && editor.preeditText.length === 0) {
                            git.commit()
                            event.accepted = true
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: editor.text.length === 0
                        text: git.texts.placeholder
                        color: composer.fg
                        opacity: 0.4
                        font.pixelSize: 12
                    }
                }
            }
            TapHandler { onTapped: editor.forceActiveFocus() }
            GitOverlayScrollBar { flickable: scroller }
        }
        GitButton {
            id: generateButton
            objectName: "git-generate-message"
            label: git.generating ? "■" : "✦"
            accessibleName: generateTip.text
            anchors.verticalCenter: parent.verticalCenter
            onClicked: git.generate()
            GitTip { id: generateTip; text: git.generating ? git.texts.stopGenerating : git.texts.generate }
        }
        // The split button: commit, and its arrow's menu.
        Row {
            id: commitButton
            anchors.verticalCenter: parent.verticalCenter
            GitButton {
                objectName: "git-commit-button"
                label: git.texts.commit
                prominent: true
                tint: "#0a84ff"
                enabled: git.canCommit
                onClicked: git.commit()
            }
            GitButton {
                objectName: "git-commit-menu"
                label: "▾"
                accessibleName: git.texts.commit
                prominent: true
                tint: "#0a84ff"
                onClicked: controller.showGitCommitButtonMenu()
            }
        }
    }
    Row {
        visible: git.note.length > 0
        spacing: 8
        height: 14
        Text {
            textFormat: Text.PlainText
            objectName: "git-note"
            text: git.note
            color: composer.fg
            opacity: 0.7
            font.pixelSize: 11
            elide: Text.ElideRight
            width: Math.min(implicitWidth, composer.width - (recovery.visible ? recovery.width + 8 : 0))
            // A long note is cut to its line; the tooltip shows it whole.
            GitTip { text: git.note }
        }
        Text {
            id: recovery
            textFormat: Text.PlainText
            objectName: "git-show-recovery"
            visible: git.recoveryShown
            text: git.texts.showRecovery
            color: "#0a84ff"
            font.pixelSize: 11
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: controller.showGitRecoveryCopies()
            TapHandler { onTapped: controller.showGitRecoveryCopies() }
        }
    }
}
