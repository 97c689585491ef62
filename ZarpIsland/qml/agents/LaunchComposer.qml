// The launcher's composer above the agents list: the folder picker, the
// agent choice (when Codex is there), the target picker and the close
// button; the first prompt with its start button; the failure note.
import QtQuick
import ZarpIsland

Column {
    id: composer
    objectName: "launch-composer"
    readonly property bool en: island.english
    spacing: 8
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6

    Row {
        width: composer.width - 20
        spacing: 6
        LaunchPicker {
            id: folderPicker
            objectName: "launch-folder"
            anchors.verticalCenter: parent.verticalCenter
            icon: "folder"
            text: launcher.folderName
            tip: launcher.cwd
            onClicked: controller.showLaunchFolderMenu()
        }
        Rectangle {
            visible: launcher.codexAvailable
            anchors.verticalCenter: parent.verticalCenter
            width: sources.implicitWidth + 4
            height: 26
            radius: 8
            color: Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.05)
            Row {
                id: sources
                anchors.centerIn: parent
                Repeater {
                    model: [["claude", "Claude Code"], ["codex", "Codex"]]
                    Rectangle {
                        readonly property bool current: launcher.source === modelData[0]
                        width: label.implicitWidth + 16
                        height: 22
                        radius: 6
                        color: current ? Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.1) : "transparent"
                        Text {
                            id: label
                            anchors.centerIn: parent
                            text: modelData[1]
                            textFormat: Text.PlainText
                            color: parent.current ? island.foreground : "gray"
                            font.pixelSize: 11
                            font.weight: parent.current ? Font.DemiBold : Font.Normal
                        }
                        TapHandler { onTapped: launcher.selectSource(modelData[0]) }
                    }
                }
            }
        }
        Item {
            width: Math.max(6, composer.width - 20 - folderPicker.width - targetPicker.width - close.width - 18
                               - (launcher.codexAvailable ? sources.implicitWidth + 10 : 0))
            height: 1
        }
        LaunchPicker {
            id: targetPicker
            objectName: "launch-target"
            anchors.verticalCenter: parent.verticalCenter
            icon: "terminal"
            text: launcher.targetTitle
            onClicked: controller.showLaunchTargetMenu()
        }
        Item {
            id: close
            width: 20
            height: 22
            anchors.verticalCenter: parent.verticalCenter
            SymbolGlyph { anchors.centerIn: parent; width: 10; height: 10; symbol: "xmark"; color: "gray" }
            TapHandler { onTapped: launcher.close() }
            IslandTip { title: composer.en ? "Close" : "收起" }
        }
    }

    Rectangle {
        width: composer.width - 20
        height: 32
        radius: 9
        color: Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.08)
        TextInput {
            id: field
            objectName: "launch-prompt"
            anchors { left: parent.left; right: start.left; leftMargin: 10; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: launcher.prompt
            color: island.foreground
            font.pixelSize: 13
            clip: true
            onTextEdited: launcher.setPrompt(text)
            Keys.onReturnPressed: launcher.launch()
            Keys.onEnterPressed: launcher.launch()
            Keys.onEscapePressed: launcher.close()
            // The island takes the keyboard when the composer shows (the
            // window in front keeps it otherwise, and typing goes there),
            // and again on a click into the field.
            function takeKeyboard() { if (controller.takeKeyboard) controller.takeKeyboard() }
            Component.onCompleted: {
                takeKeyboard()
                Qt.callLater(() => field.forceActiveFocus())
            }
            onActiveFocusChanged: if (activeFocus) takeKeyboard()
            TapHandler { onPressedChanged: if (pressed) { field.takeKeyboard(); field.forceActiveFocus() } }
            Text {
                anchors.fill: parent
                visible: field.text.length === 0
                text: launcher.placeholder
                textFormat: Text.PlainText
                color: "gray"
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
        Text {
            id: start
            objectName: "launch-start"
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            text: launcher.launching ? "…" : (composer.en ? "Start" : "开始")
            textFormat: Text.PlainText
            color: island.foreground
            font.pixelSize: 12
            font.weight: Font.DemiBold
            TapHandler { onTapped: launcher.launch() }
        }
    }

    Text {
        objectName: "launch-note"
        visible: launcher.note.length > 0
        width: composer.width - 20
        text: launcher.note
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: agents.statusColor("failed")
        font.pixelSize: 11
    }
}
