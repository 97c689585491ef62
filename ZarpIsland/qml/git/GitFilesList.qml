// The staged and unstaged changes as two groups of rows: the status letter,
// the name and its folder, and on hover the discard, stage or unstage
// buttons of the row or of the whole group.
import QtQuick

ListView {
    id: list
    objectName: "git-files-outline"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    readonly property color fg: island.foreground

    model: {
        const rows = []
        if (git.staged.length > 0) {
            rows.push({ group: true, staged: true, title: git.texts.stagedGroup, count: git.staged.length })
            for (const c of git.staged) rows.push(c)
        }
        rows.push({ group: true, staged: false, title: git.texts.changesGroup, count: git.changes.length })
        for (const c of git.changes) rows.push(c)
        return rows
    }

    function letterColor(code) {
        if (code === "A" || code === "U") return "#30d158"
        if (code === "D" || code === "!") return "#ff453a"
        if (code === "R" || code === "C") return "#0a84ff"
        return "#ff9f0a"
    }

    delegate: Item {
        id: row
        width: list.width
        height: 20
        readonly property var entry: modelData
        objectName: entry.group ? (entry.staged ? "git-group-staged" : "git-group-changes") : "git-row-" + entry.id
        HoverHandler { id: hover }
        Rectangle { anchors.fill: parent; radius: 4; color: hover.hovered ? Qt.rgba(list.fg.r, list.fg.g, list.fg.b, 0.07) : "transparent" }
        // A double click opens the change's diff.
        TapHandler {
            enabled: row.entry.group !== true
            onDoubleTapped: controller.openGitPreview(row.entry.id, false)
        }

        Row {
            visible: row.entry.group === true
            anchors { left: parent.left; leftMargin: 2; verticalCenter: parent.verticalCenter }
            spacing: 6
            Text { text: row.entry.title || ""; color: list.fg; font.pixelSize: 11; font.weight: Font.DemiBold }
            Rectangle {
                width: Math.max(15, groupCount.implicitWidth + 8); height: 14; radius: 7
                color: Qt.rgba(list.fg.r, list.fg.g, list.fg.b, 0.12)
                Text { id: groupCount; anchors.centerIn: parent; text: row.entry.count || 0; color: list.fg; font.pixelSize: 10 }
            }
        }
        Row {
            visible: row.entry.group !== true
            anchors { left: parent.left; leftMargin: 14; right: buttons.left; verticalCenter: parent.verticalCenter }
            spacing: 6
            Text {
                text: row.entry.name || ""
                color: list.fg
                font.pixelSize: 12
                elide: Text.ElideMiddle
                width: Math.min(implicitWidth, parent.width - folder.width - 6)
            }
            Text {
                id: folder
                text: row.entry.folder || ""
                color: list.fg
                opacity: 0.45
                font.pixelSize: 11
                elide: Text.ElideLeft
                width: Math.min(implicitWidth, 160)
                anchors.baseline: parent.children[0].baseline
            }
        }
        Row {
            id: buttons
            anchors { right: letter.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
            visible: hover.hovered
            spacing: 2
            GitIconButton {
                visible: !row.entry.staged && (row.entry.group !== true)
                objectName: "git-discard-" + (row.entry.id || "")
                glyph: "↺"
                tip: git.texts.discard
                height: 18
                onClicked: git.discard(row.entry.id)
            }
            GitIconButton {
                objectName: (row.entry.staged ? "git-unstage-" : "git-stage-") + (row.entry.group === true ? "all" : row.entry.id)
                glyph: row.entry.staged ? "−" : "+"
                tip: row.entry.group === true ? (row.entry.staged ? git.texts.unstageAll : git.texts.stageAll)
                                              : (row.entry.staged ? git.texts.unstage : git.texts.stage)
                height: 18
                onClicked: {
                    const id = row.entry.group === true ? "" : row.entry.id
                    row.entry.staged ? git.unstage(id) : git.stage(id)
                }
            }
        }
        Text {
            id: letter
            visible: row.entry.group !== true
            anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
            width: 12
            horizontalAlignment: Text.AlignHCenter
            text: row.entry.code || ""
            color: list.letterColor(row.entry.code)
            font.pixelSize: 11; font.weight: Font.DemiBold
        }
    }
}
