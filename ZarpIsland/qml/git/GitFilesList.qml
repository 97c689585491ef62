// The staged and unstaged changes as the outline's rows, a flat list or a
// folder tree. Group headers scrolled past stay pinned over the top edge,
// stacked; the scroll bar shows only while the list moves.
import QtQuick

Item {
    id: files
    objectName: "git-files-outline"
    Accessible.role: Accessible.List
    Accessible.name: git.texts.sourceControlFiles
    readonly property real rowHeight: 22

    ListView {
        id: list
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        focus: true
        model: git.outlineRows
        // A rebuilt tree (a change staged, a folder folded) keeps the place.
        Connections {
            target: git
            function onOutlineChanged() {
                const y = list.contentY
                list.model = git.outlineRows
                list.forceLayout()
                list.contentY = Math.max(0, Math.min(y, list.contentHeight - list.height))
            }
        }
        delegate: GitOutlineRow {
            width: list.width
            entry: modelData
            rowIndex: index
        }
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_A && event.modifiers === Qt.ControlModifier) {
                git.outlineSelectAll()
                event.accepted = true
            } else if ((event.key === Qt.Key_Up || event.key === Qt.Key_Down)
                       && (event.modifiers & ~Qt.ShiftModifier & ~Qt.KeypadModifier) === 0) {
                const row = git.outlineMove(event.key === Qt.Key_Down ? 1 : -1, event.modifiers & Qt.ShiftModifier)
                // A row revealed by the keys sits below the pinned headers.
                if (row >= 0) list.contentY = git.outlineRevealY(row, list.contentY, list.height, files.rowHeight)
                event.accepted = true
            }
        }
    }

    // The pinned group headers.
    Column {
        id: pinnedHost
        anchors { left: parent.left; right: parent.right; top: parent.top }
        // (Reading the rows themselves here would copy them all on every scroll step.)
        property int generation: 0
        Connections { target: git; function onOutlineChanged() { pinnedHost.generation++ } }
        readonly property var pinned: { pinnedHost.generation; return git.pinnedGroups(list.contentY, files.rowHeight) }
        visible: pinned.length > 0
        Repeater {
            model: pinnedHost.pinned
            GitOutlineRow {
                width: pinnedHost.width - 10  // the scroll bar's strip stays clickable
                pinned: true
                rowIndex: modelData
                entry: { pinnedHost.generation; return git.outlineRow(modelData) }
            }
        }
    }

    GitOverlayScrollBar { flickable: list }
}
