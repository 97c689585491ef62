// The board's question: title, detail, an optional field and checkbox, and
// the answer buttons; Escape cancels, Return in the field confirms.
import QtQuick

Rectangle {
    id: card
    property var prompt
    readonly property color fg: island.foreground
    objectName: "git-inline-prompt"
    Accessible.role: Accessible.AlertMessage
    Accessible.name: prompt.title || ""
    Accessible.description: prompt.detail || ""
    height: (prompt.fieldLabel ? 162 : 132) + (prompt.toggleLabel ? 24 : 0)
    radius: 8
    color: island.surface
    Keys.onEscapePressed: git.answerPrompt("cancel")

    Column {
        anchors { fill: parent; margins: 12 }
        spacing: 8
        Text { textFormat: Text.PlainText; text: card.prompt.title || ""; color: card.fg; font.pixelSize: 12; font.weight: Font.DemiBold; width: parent.width; elide: Text.ElideRight }
        Text {
            textFormat: Text.PlainText
            text: card.prompt.detail || ""
            color: card.fg; opacity: 0.7
            font.pixelSize: 11
            width: parent.width
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Rectangle {
            visible: !!card.prompt.fieldLabel
            width: parent.width; height: 24; radius: 5
            color: "transparent"; border.color: Qt.rgba(card.fg.r, card.fg.g, card.fg.b, 0.3)
            TextInput {
                id: field
                objectName: "git-prompt-input"
                Accessible.role: Accessible.EditableText
                Accessible.name: card.prompt.fieldLabel || ""
                anchors { fill: parent; leftMargin: 6; rightMargin: 6 }
                verticalAlignment: TextInput.AlignVCenter
                color: card.fg
                font.pixelSize: 12
                text: card.prompt.text || ""
                onTextEdited: git.setPromptText(text)
                onAccepted: git.answerPrompt("yes")
                Text { textFormat: Text.PlainText; visible: field.text.length === 0; text: card.prompt.fieldLabel || ""; color: card.fg; opacity: 0.4; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
            }
        }
        Row {
            objectName: "git-prompt-toggle"
            visible: !!card.prompt.toggleLabel
            spacing: 6
            property bool checked: !!card.prompt.flag
            Accessible.role: Accessible.CheckBox
            Accessible.name: card.prompt.toggleLabel || ""
            Accessible.checkable: true
            Accessible.checked: checked
            Accessible.onToggleAction: git.setPromptFlag(!checked)
            Accessible.onPressAction: git.setPromptFlag(!checked)
            Rectangle { width: 12; height: 12; radius: 3; border.color: card.fg; color: parent.checked ? card.fg : "transparent"; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: card.prompt.toggleLabel || ""; color: card.fg; font.pixelSize: 11 }
            TapHandler { onTapped: git.setPromptFlag(!parent.checked) }
        }
    }
    Row {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        layoutDirection: card.prompt.fallback ? Qt.LeftToRight : Qt.RightToLeft
        spacing: 6
        GitButton {
            visible: !card.prompt.fallback
            objectName: "git-prompt-cancel"
            label: git.texts.cancel
            onClicked: git.answerPrompt("cancel")
        }
        GitButton {
            objectName: "git-prompt-confirm"
            label: card.prompt.confirm || ""
            prominent: true
            tint: card.prompt.fallback ? card.fg : (card.prompt.destructive ? "#ff453a" : "#0a84ff")
            onClicked: git.answerPrompt("yes")
        }
        GitButton { visible: !!card.prompt.fallback; label: git.texts.always; onClicked: git.answerPrompt("always") }
        GitButton { visible: !!card.prompt.fallback; label: git.texts.never; onClicked: git.answerPrompt("never") }
    }
    GitButton {
        visible: !!card.prompt.fallback
        objectName: "git-prompt-cancel-fallback"
        anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
        label: git.texts.cancel
        onClicked: git.answerPrompt("cancel")
    }
}
