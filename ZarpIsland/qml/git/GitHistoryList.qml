// The recent history: each row's graph cell (lanes, the commit's dot and
// the segments above and below it), the names pointing at it, the subject,
// the author and the age.
import QtQuick

Item {
    id: history
    ListView {
        id: list
        objectName: "git-history"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: git.commits
        readonly property color fg: island.foreground
        readonly property var laneColors: ["#0a84ff", "#30d158", "#bf5af2", "#ff9f0a", "#ff453a", "#64d2ff"]
        readonly property int laneWidth: 12

        delegate: Item {
            id: row
            width: list.width
            height: 22
            readonly property var commit: modelData
            HoverHandler { id: hover }
            Rectangle { anchors.fill: parent; radius: 4; color: hover.hovered ? Qt.rgba(list.fg.r, list.fg.g, list.fg.b, 0.07) : "transparent" }
            objectName: "git-history-" + row.commit.hash
            // A double click opens the commit's patch; a right click its menu.
            TapHandler { onDoubleTapped: controller.openGitCommit(index) }
            TapHandler { acceptedButtons: Qt.RightButton; onTapped: controller.showGitCommitMenu(index) }

            Canvas {
                id: graph
                width: Math.max(1, git.lanes) * list.laneWidth + 4
                height: row.height
                readonly property var edges: [row.commit.top, row.commit.bottom, row.commit.column]
                onEdgesChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const x = (lane) => 2 + lane * list.laneWidth + list.laneWidth / 2
                    const mid = height / 2
                    const visible = (lane) => lane < 6
                    ctx.lineWidth = 1.5
                    for (const [from, to] of row.commit.top) {
                        if (!visible(from) || !visible(to)) continue
                        ctx.strokeStyle = list.laneColors[to % 6]
                        ctx.beginPath(); ctx.moveTo(x(from), 0); ctx.lineTo(x(to), mid); ctx.stroke()
                    }
                    for (const [from, to] of row.commit.bottom) {
                        if (!visible(from) || !visible(to)) continue
                        ctx.strokeStyle = list.laneColors[to % 6]
                        ctx.beginPath(); ctx.moveTo(x(from), mid); ctx.lineTo(x(to), height); ctx.stroke()
                    }
                    const c = row.commit.column
                    if (visible(c)) {
                        ctx.fillStyle = list.laneColors[c % 6]
                        ctx.beginPath(); ctx.arc(x(c), mid, row.commit.head ? 4 : 3, 0, 2 * Math.PI); ctx.fill()
                    }
                }
            }
            Row {
                anchors { left: graph.right; leftMargin: 4; right: meta.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                spacing: 4
                clip: true
                Repeater {
                    model: row.commit.refs
                    Rectangle {
                        height: 14; radius: 4
                        width: refName.implicitWidth + 8
                        anchors.verticalCenter: parent.verticalCenter
                        color: modelData.kind === "head" ? Qt.rgba(0.04, 0.52, 1, 0.25)
                             : modelData.kind === "tag" ? Qt.rgba(1, 0.62, 0.04, 0.25)
                             : modelData.kind === "remote" ? Qt.rgba(0.75, 0.35, 0.95, 0.22) : Qt.rgba(0.19, 0.82, 0.35, 0.22)
                        Text { id: refName; anchors.centerIn: parent; text: modelData.name; color: list.fg; font.pixelSize: 10 }
                    }
                }
                Text {
                    text: row.commit.subject
                    color: list.fg
                    font.pixelSize: 12
                    font.weight: row.commit.head ? Font.DemiBold : Font.Normal
                    elide: Text.ElideRight
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                id: meta
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                text: row.commit.author + "  " + row.commit.age
                color: list.fg
                opacity: 0.45
                font.pixelSize: 10
            }
        }
    }
    GitOverlayScrollBar { flickable: list }
}
