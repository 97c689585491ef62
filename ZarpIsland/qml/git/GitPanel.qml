// The git tab: repository chips with the add and refresh buttons and the
// branch line, the question card while the board asks one, then the chosen
// repository's changes, composer and history, or the board's message.
import QtQuick

Item {
    id: panel
    readonly property color fg: island.foreground
    readonly property color gray: Qt.rgba(fg.r, fg.g, fg.b, 0.55)
    property bool changesExpanded: true
    height: git.panelHeight

    // On screen: the board refreshes every 2 s; off screen it stops.
    onVisibleChanged: visible ? git.attachPanel() : git.detachPanel()
    Component.onCompleted: if (visible) git.attachPanel()

    Column {
        anchors.fill: parent
        spacing: 8

        // Header row.
        Row {
            id: header
            width: parent.width
            height: 24
            spacing: 8
            Flickable {
                id: chips
                width: Math.min(chipRow.width, header.width - 40 - branchLine.width - 3 * header.spacing - 44)
                height: 24
                contentWidth: chipRow.width
                clip: true
                interactive: contentWidth > width
                Row {
                    id: chipRow
                    spacing: 4
                    anchors.verticalCenter: parent.verticalCenter
                    Repeater {
                        model: git.repos
                        GitRepoChip { repo: modelData }
                    }
                }
            }
            GitIconButton {
                objectName: "git-add-repository"
                glyph: "+"
                tip: git.texts.addProject
                onClicked: controller.addGitRepositories()
            }
            // What a commit or an AI summary does with nothing staged; it
            // works while a question is on show.
            GitIconButton {
                objectName: "git-settings"
                glyph: "⚙"
                tip: git.texts.settings
                onClicked: controller.showGitSettingsMenu()
            }
            Item { width: Math.max(0, header.width - chips.width - 44 - branchLine.width - 22 - 5 * header.spacing); height: 1 }
            Item {
                id: branchLine
                objectName: "git-branch-line"
                Accessible.role: Accessible.StaticText
                Accessible.name: git.branch.name || ""
                Accessible.description: git.branch.tip || ""
                visible: git.branch.name !== undefined
                width: visible ? branchRow.width : 0
                height: 24
                Row {
                    id: branchRow
                    spacing: 4
                    anchors.verticalCenter: parent.verticalCenter
                    Text { textFormat: Text.PlainText; text: "⎇"; color: panel.gray; font.pixelSize: 12 }
                    Text {
                        textFormat: Text.PlainText
                        text: git.branch.name || ""
                        color: panel.gray
                        font.pixelSize: 12; font.weight: Font.Medium
                        elide: Text.ElideMiddle
                        width: Math.min(implicitWidth, 120)
                    }
                    Text { textFormat: Text.PlainText; visible: (git.branch.ahead || 0) > 0; text: "↑" + git.branch.ahead; color: panel.gray; font.pixelSize: 11 }
                    Text { textFormat: Text.PlainText; visible: (git.branch.behind || 0) > 0; text: "↓" + git.branch.behind; color: panel.gray; font.pixelSize: 11 }
                }
                GitTip { text: git.branch.tip || "" }
            }
            GitIconButton {
                objectName: "git-refresh"
                glyph: "⟳"
                tip: git.texts.refresh
                enabled: git.repos.length > 0
                onClicked: git.refresh()
            }
        }

        GitPromptCard {
            visible: git.prompt.id !== undefined
            width: parent.width
            prompt: git.prompt
        }

        Text {
            textFormat: Text.PlainText
            objectName: "git-body-text"
            visible: git.bodyText.length > 0
            width: parent.width
            topPadding: 6
            text: git.bodyText
            wrapMode: Text.Wrap
            color: panel.gray
            font.pixelSize: 12
        }

        // The chosen repository's sections; a question card disables them.
        Column {
            id: sections
            visible: git.bodyText.length === 0
            enabled: git.prompt.id === undefined
            width: parent.width
            spacing: 7
            readonly property real room: panel.height - header.height - 8
                                         - (git.prompt.id !== undefined ? promptHeight() + 8 : 0)
            function promptHeight() {
                return (git.prompt.fieldLabel ? 162 : 132) + (git.prompt.toggleLabel ? 24 : 0)
            }

            Row {
                width: parent.width
                height: 20
                spacing: 6
                Text {
                    id: changesToggle
                    textFormat: Text.PlainText
                    objectName: "git-changes-toggle"
                    text: (panel.changesExpanded ? "▾  " : "▸  ") + git.texts.changesHeader
                    Accessible.role: Accessible.Button
                    Accessible.name: git.texts.changesHeader
                    Accessible.description: panel.changesExpanded ? git.texts.expanded : git.texts.collapsed
                    Accessible.onPressAction: panel.changesExpanded = !panel.changesExpanded
                    color: panel.fg
                    font.pixelSize: 12; font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                    TapHandler { onTapped: panel.changesExpanded = !panel.changesExpanded }
                }
                Item { width: parent.width - changesToggle.width - 3 * 22 - 4 * parent.spacing; height: 1 }
                // The mode the button switches to: a list from the tree, a tree from the list.
                GitIconButton {
                    objectName: "git-view-mode"
                    glyph: git.treeView ? "☰" : "⋮☰"
                    tip: git.treeView ? git.texts.viewAsList : git.texts.viewAsTree
                    height: 20
                    onClicked: git.treeView = !git.treeView
                }
                GitIconButton {
                    id: stashButton
                    objectName: "git-stash-changes"
                    glyph: "⇣"
                    tip: git.texts.stashChanges
                    height: 20
                    enabled: git.canStash
                    onClicked: git.stashChanges()
                }
                GitIconButton {
                    objectName: "git-commit-header"
                    glyph: "✓"
                    tip: git.texts.commit
                    height: 20
                    enabled: git.canCommit
                    onClicked: git.commit()
                }
            }

            GitComposer {
                id: composer
                visible: panel.changesExpanded
                width: parent.width
            }

            GitFilesList {
                visible: panel.changesExpanded
                width: parent.width
                height: Math.max(40, sections.room - 20 - 7 - (composer.fieldHeight + 8) - 7 - 22 - 7 - (git.note.length > 0 ? 18 : 0)
                                 - (git.showsHistory ? 187 + (git.stashes.length > 0 ? 20 + 20 * Math.min(git.stashes.length, 5) : 0) : 0))
            }

            // The history toggle: GRAPH and the number of commits.
            Row {
                objectName: "git-history-toggle"
                height: 22
                spacing: 6
                Accessible.role: Accessible.Button
                Accessible.name: git.texts.graph
                Accessible.description: git.showsHistory ? git.texts.expanded : git.texts.collapsed
                Accessible.onPressAction: git.showsHistory = !git.showsHistory
                Text {
                    textFormat: Text.PlainText
                    text: git.showsHistory ? "▾" : "▸"
                    color: panel.fg
                    font.pixelSize: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    text: git.texts.graph
                    color: panel.fg
                    font.pixelSize: 11; font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    text: " " + git.commits.length
                    color: panel.gray
                    font.pixelSize: 11
                    anchors.verticalCenter: parent.verticalCenter
                }
                TapHandler { onPressedChanged: if (pressed) git.showsHistory = !git.showsHistory }
            }

            GitHistoryList {
                visible: git.showsHistory
                width: parent.width
                height: 180
            }

            Column {
                visible: git.showsHistory && git.stashes.length > 0
                width: parent.width
                Text { textFormat: Text.PlainText; text: git.texts.stashes + "  " + git.stashes.length; color: panel.gray; font.pixelSize: 10; font.weight: Font.DemiBold; height: 20; verticalAlignment: Text.AlignVCenter }
                Item {
                    width: parent.width
                    height: 20 * Math.min(git.stashes.length, 5)
                    ListView {
                        id: stashList
                        objectName: "git-stashes"
                        anchors.fill: parent
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: git.stashes
                        delegate: Item {
                            id: stashRow
                            // A stash row answers like a history row.
                            objectName: "git-history-" + stashRow.stash.key
                            width: stashList.width
                            height: 20
                            readonly property var stash: modelData
                            Accessible.role: Accessible.ListItem
                            Accessible.name: stashRow.stash.message
                            Accessible.description: stashRow.stash.tip
                            Accessible.selectable: true
                            Accessible.selected: git.selectedHistory === stashRow.stash.key
                            Accessible.onPressAction: git.selectedHistory = stashRow.stash.key
                            Rectangle {
                                anchors.fill: parent
                                radius: 4
                                color: git.selectedHistory === stashRow.stash.key ? Qt.rgba(0.04, 0.52, 1, 0.22) : "transparent"
                            }
                            Row {
                                anchors { left: parent.left; leftMargin: 4; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                                spacing: 6
                                Text { id: trayGlyph; textFormat: Text.PlainText; text: "▤"; color: panel.gray; font.pixelSize: 10; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    textFormat: Text.PlainText
                                    text: stashRow.stash.message
                                    color: panel.fg
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                    width: parent.width - trayGlyph.width - stashBranch.width - stashAge.width - 3 * parent.spacing - 4
                                }
                                Text {
                                    id: stashBranch
                                    textFormat: Text.PlainText
                                    text: stashRow.stash.branch
                                    color: panel.gray
                                    font.pixelSize: 10
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignRight
                                    width: text.length > 0 ? Math.min(implicitWidth, 90) : 0
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text { id: stashAge; textFormat: Text.PlainText; text: stashRow.stash.age; color: panel.gray; font.pixelSize: 10; anchors.verticalCenter: parent.verticalCenter }
                            }
                            TapHandler {
                                onTapped: git.selectedHistory = stashRow.stash.key
                                onDoubleTapped: controller.openGitStash(index)
                            }
                            TapHandler {
                                acceptedButtons: Qt.RightButton
                                onTapped: { git.selectedHistory = stashRow.stash.key; controller.showGitStashMenu(index) }
                            }
                            GitTip { text: stashRow.stash.tip }
                        }
                    }
                    GitOverlayScrollBar { flickable: stashList }
                }
            }
        }
    }
}
