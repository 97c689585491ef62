// The recent history: each row's graph cell (lanes, the commit's dot and
// the segments above and below it), up to two names pointing at it, the
// subject, the author, the short hash and the age. A click selects a row, a
// double click opens its patch, a right click its menu.
import QtQuick

Item {
    id: history
    readonly property color fg: island.foreground
    readonly property color gray: Qt.rgba(fg.r, fg.g, fg.b, 0.5)
    // blue, green, orange, purple, red, cyan
    readonly property var laneColors: ["#0a84ff", "#30d158", "#ff9f0a", "#bf5af2", "#ff453a", "#64d2ff"]
    readonly property var labelColors: ({ head: "#30d158", branch: "#0a84ff", remote: "#bf5af2", tag: "#ff9f0a" })

    ListView {
        id: list
        objectName: "git-history"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: git.commits

        delegate: Item {
            id: row
            width: list.width
            height: 20
            readonly property var commit: modelData
            objectName: "git-history-" + row.commit.hash
            Accessible.role: Accessible.ListItem
            Accessible.name: row.commit.subject
            Accessible.description: row.commit.tip
            Accessible.selectable: true
            Accessible.selected: git.selectedHistory === row.commit.hash
            // Pressing a row through assistive technology selects it.
            Accessible.onPressAction: git.selectedHistory = row.commit.hash
            HoverHandler { id: hover }
            Rectangle {
                anchors.fill: parent
                radius: 4
                color: git.selectedHistory === row.commit.hash ? Qt.rgba(0.04, 0.52, 1, 0.22)
                     : hover.hovered ? Qt.rgba(history.fg.r, history.fg.g, history.fg.b, 0.07) : "transparent"
            }
            TapHandler {
                onTapped: git.selectedHistory = row.commit.hash
                onDoubleTapped: controller.openGitCommit(index)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: { git.selectedHistory = row.commit.hash; controller.showGitCommitMenu(index) }
            }

            Canvas {
                id: graph
                width: Math.max(1, git.lanes) * 10 + 4
                height: row.height
                readonly property var edges: [row.commit.top, row.commit.bottom, row.commit.column, island.light]
                onEdgesChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const x = (lane) => 10 * lane + 5 + 2
                    const H = height, M = H / 2
                    const color = (lane) => history.laneColors[lane % 6]
                    const segment = (from, to, y0, y1, lane) => {
                        ctx.strokeStyle = color(lane)
                        ctx.lineWidth = 1.5
                        ctx.beginPath()
                        ctx.moveTo(x(from), y0)
                        if (from === to) ctx.lineTo(x(to), y1)
                        else ctx.bezierCurveTo(x(from), (y0 + y1) / 2, x(to), (y0 + y1) / 2, x(to), y1)
                        ctx.stroke()
                    }
                    for (const [from, to] of row.commit.top) segment(from, to, 0, M, from)
                    for (const [from, to] of row.commit.bottom) segment(from, to, M, H, to)
                    const c = row.commit.column
                    ctx.fillStyle = color(c)
                    ctx.beginPath(); ctx.arc(x(c), M, row.commit.head ? 4.5 : 3.5, 0, 2 * Math.PI); ctx.fill()
                    if (row.commit.head) {
                        // The HEAD commit's dot is hollow.
                        ctx.fillStyle = island.light ? "white" : "black"
                        ctx.beginPath(); ctx.arc(x(c), M, 2, 0, 2 * Math.PI); ctx.fill()
                    }
                }
            }
            Row {
                id: labels
                anchors { left: graph.right; leftMargin: 5; verticalCenter: parent.verticalCenter }
                spacing: 5
                Repeater {
                    model: row.commit.refs
                    Rectangle {
                        readonly property color tone: history.labelColors[modelData.kind]
                        height: 15; radius: 4
                        width: refName.implicitWidth + 10
                        color: Qt.rgba(tone.r, tone.g, tone.b, 0.18)
                        Text {
                            id: refName
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: (modelData.kind === "tag" ? "⚑ " : "") + modelData.name
                            color: parent.tone
                            font.pixelSize: 10; font.weight: Font.DemiBold
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors {
                    left: labels.right; leftMargin: row.commit.refs.length > 0 ? 5 : 0
                    right: meta.left; rightMargin: 5; verticalCenter: parent.verticalCenter
                }
                text: row.commit.subject
                color: history.fg
                font.pixelSize: 12
                font.weight: row.commit.head ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
            }
            Row {
                id: meta
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 5
                Text { textFormat: Text.PlainText; text: row.commit.author; color: history.gray; font.pixelSize: 10 }
                Text { textFormat: Text.PlainText; text: row.commit.short; color: history.gray; font.pixelSize: 10; font.family: "monospace" }
                Text { textFormat: Text.PlainText; text: row.commit.age; color: history.gray; font.pixelSize: 10 }
            }
            GitTip { text: row.commit.tip }
        }
    }
    GitOverlayScrollBar { flickable: list }
}
