// One row of the file outline: a group header (name and count), a folder or
// a file (icon, name, folder in list mode, status letter), the folder guide
// lines, and on hover or selection the open and stage buttons. A pinned copy
// of a group header uses the same row over the list.
import QtQuick

Item {
    id: row
    property var entry: ({})
    property int rowIndex: -1
    property bool pinned: false
    readonly property color fg: island.foreground
    readonly property bool selected: git.outlineSelection.indexOf(entry.key) >= 0
    readonly property bool showButtons: hover.hovered || selected
    height: 22
    objectName: entry.group ? (entry.staged ? "git-group-staged" : "git-group-changes") + (pinned ? "-pinned" : "")
                            : "git-row-" + entry.key
    Accessible.role: Accessible.ListItem
    Accessible.name: entry.title || ""
    Accessible.description: entry.tip || ""
    Accessible.selectable: !entry.group
    Accessible.selected: selected

    function letterColor(code) {
        if (code === "A" || code === "U") return "#30d158"
        if (code === "R" || code === "C") return "#0a84ff"
        if (code === "!") return "#bf5af2"
        if (code === "D") return "#ff453a"
        if (code === "") return Qt.rgba(fg.r, fg.g, fg.b, 0.45)
        return "#ff9f0a"
    }
    function icon(entry) {
        if (!entry.isFile) return "▤"
        if (entry.extension === "json" || entry.extension === "jsonl") return "{}"
        if (entry.extension === "md") return "↓"
        if (entry.extension === "swift") return "◆"
        return "▯"
    }

    Rectangle {
        anchors.fill: parent
        color: row.entry.group ? (island.light ? "white" : "black")
             : row.selected ? Qt.rgba(0.04, 0.52, 1, 0.24)
             : hover.hovered ? Qt.rgba(row.fg.r, row.fg.g, row.fg.b, 0.06) : "transparent"
    }
    // The pinned copy's hairline along its bottom edge.
    Rectangle {
        visible: row.pinned
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 0.5
        color: Qt.rgba(row.fg.r, row.fg.g, row.fg.b, 0.12)
    }
    // Folder guide lines, one per level.
    Repeater {
        model: row.entry.group ? 0 : row.entry.depth
        Rectangle {
            x: index * 14 + 11
            width: 1
            height: row.height
            color: Qt.rgba(row.fg.r, row.fg.g, row.fg.b, 0.14)
        }
    }
    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: (point) => {
            // The row's own buttons take their clicks.
            if (buttons.visible && buttons.contains(buttons.mapFromItem(row, point.position))) return
            // A pinned header folds its group like the header itself.
            git.outlineClick(row.rowIndex, row.pinned ? 0 : point.modifiers, row.pinned ? 1 : tapCount)
            if (tapCount === 2 && row.entry.isFile) controller.openGitFile(row.rowIndex)
            row.ListView.view && row.ListView.view.forceActiveFocus()
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: controller.showGitOutlineMenu(row.rowIndex)
    }

    readonly property real indent: row.entry.group ? 2 : 6 + row.entry.depth * 14
    Text {
        id: chevron
        textFormat: Text.PlainText
        visible: !row.entry.isFile
        x: row.indent
        width: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.entry.expanded ? "▾" : "▸"
        color: Qt.rgba(row.fg.r, row.fg.g, row.fg.b, 0.7)
        font.pixelSize: 11
    }
    Text {
        id: glyph
        textFormat: Text.PlainText
        visible: !row.entry.group
        x: row.indent + 14
        width: 15
        anchors.verticalCenter: parent.verticalCenter
        text: row.icon(row.entry)
        color: row.entry.extension === "md" ? "#64d2ff"
             : row.entry.extension === "swift" ? "#ff9f0a" : Qt.rgba(row.fg.r, row.fg.g, row.fg.b, 0.5)
        font.pixelSize: 10
    }
    Row {
        anchors {
            left: parent.left; leftMargin: row.entry.group ? row.indent + 16 : row.indent + 32
            right: buttons.visible ? buttons.left : letter.left; rightMargin: 4
            verticalCenter: parent.verticalCenter
        }
        spacing: 5
        clip: true
        Text {
            id: name
            textFormat: Text.PlainText
            text: row.entry.title
            color: row.fg
            font.pixelSize: row.entry.group ? 12 : 11
            font.weight: row.entry.group ? Font.Medium : Font.Normal
            elide: Text.ElideMiddle
            width: Math.min(implicitWidth + 4, folder.text.length > 0 ? parent.width * 0.72 : parent.width)
        }
        Text {
            id: folder
            textFormat: Text.PlainText
            text: row.entry.folder
            color: row.fg
            opacity: 0.45
            font.pixelSize: 11
            elide: Text.ElideMiddle
            width: Math.max(0, parent.width - name.width - 5)
            anchors.baseline: name.baseline
        }
    }
    Row {
        id: buttons
        anchors { right: letter.left; rightMargin: 2; verticalCenter: parent.verticalCenter }
        visible: row.showButtons
        spacing: 2
        GitIconButton {
            visible: row.entry.isFile
            objectName: "git-open-" + row.entry.key
            glyph: "↗"
            tip: git.texts.openFile
            description: git.texts.openFile
            height: 20
            onClicked: controller.openGitFile(row.rowIndex)
        }
        GitIconButton {
            visible: row.entry.isFile && !row.entry.staged
            objectName: "git-discard-" + row.entry.key
            glyph: "↺"
            tip: git.texts.discard
            height: 20
            enabled: !git.busy
            onClicked: git.discard(row.entry.key)
        }
        GitIconButton {
            objectName: "git-stage-" + row.entry.key + (row.pinned ? "-pinned" : "")
            glyph: row.entry.staged ? "−" : "+"
            tip: row.entry.group ? (row.entry.staged ? git.texts.unstageAll : git.texts.stageAll)
                                 : (row.entry.staged ? git.texts.unstage : git.texts.stage)
            // The glyph's own meaning, the same for a group and a file.
            description: row.entry.staged ? git.texts.unstage : git.texts.stage
            height: 20
            enabled: !git.busy && row.entry.count > 0
            onClicked: git.outlineStage(row.rowIndex)
        }
    }
    // A file's letter, a folder's dot, a group's count badge.
    Item {
        id: letter
        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
        width: row.entry.group ? Math.max(22, count.implicitWidth + 8) : 24
        height: 18
        Rectangle {
            visible: row.entry.group
            anchors.fill: parent
            radius: 9
            color: Qt.rgba(row.fg.r, row.fg.g, row.fg.b, 0.2)
            Text {
                id: count
                textFormat: Text.PlainText
                objectName: row.pinned ? "" : (row.entry.staged ? "git-count-staged" : "git-count-changes")
                anchors.centerIn: parent
                text: row.entry.count
                color: Qt.rgba(row.fg.r, row.fg.g, row.fg.b, 0.9)
                font.pixelSize: 11; font.weight: Font.Medium
                // Named by its group; the tooltip, which tells the number,
                // is its description (a plain text has no value to report).
                Accessible.role: Accessible.StaticText
                Accessible.name: row.entry.title || ""
                Accessible.description: badgeTip.text
            }
            GitTip { id: badgeTip; text: row.entry.count + git.texts.filesSuffix }
        }
        Text {
            textFormat: Text.PlainText
            visible: !row.entry.group
            anchors.centerIn: parent
            text: row.entry.code
            color: row.letterColor(row.entry.colorCode)
            font.pixelSize: 11; font.weight: Font.DemiBold; font.family: "monospace"
        }
    }
    GitTip { text: row.entry.tip; visible: !row.entry.group }
}
