// One repository tab: a state dot, the folder's name and the count of
// changed files; a click chooses it, a right click offers to close it.
import QtQuick

Rectangle {
    id: chip
    property var repo
    readonly property color fg: island.foreground
    objectName: "git-chip-" + repo.name
    Accessible.role: Accessible.PageTab
    Accessible.name: repo.name
    Accessible.description: repo.tip
    Accessible.selected: !!repo.selected
    Accessible.onPressAction: git.select(chip.repo.path)
    width: content.implicitWidth + 16
    height: 22
    radius: 7
    color: repo.selected ? island.surface
                         : hover.hovered ? Qt.rgba(island.surface.r, island.surface.g, island.surface.b, 0.5) : "transparent"
    border.color: repo.selected && island.light ? "#d8d8dc" : "transparent"

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            visible: chip.repo.state !== "none"
            width: 6; height: 6; radius: 3
            anchors.verticalCenter: parent.verticalCenter
            color: chip.repo.state === "needsYou" ? "#ff9f0a" : chip.repo.state === "working" ? chip.fg : "#0a84ff"
        }
        Text {
            textFormat: Text.PlainText
            text: chip.repo.name
            color: chip.repo.selected ? chip.fg : Qt.rgba(chip.fg.r, chip.fg.g, chip.fg.b, 0.55)
            font.pixelSize: 12
            font.weight: chip.repo.selected ? Font.DemiBold : Font.Normal
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            visible: chip.repo.count >= 1
            width: Math.max(15, count.implicitWidth + 8)
            height: 14
            radius: 7
            anchors.verticalCenter: parent.verticalCenter
            color: chip.repo.state === "finished" ? Qt.rgba(1, 0.62, 0.04, 0.28) : Qt.rgba(chip.fg.r, chip.fg.g, chip.fg.b, 0.12)
            Text {
                id: count
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: chip.repo.count
                color: chip.fg
                font.pixelSize: 10; font.weight: Font.DemiBold
            }
        }
    }
    HoverHandler { id: hover }
    TapHandler { acceptedButtons: Qt.LeftButton; onTapped: git.select(chip.repo.path) }
    TapHandler { acceptedButtons: Qt.RightButton; onTapped: controller.showGitChipMenu(chip.repo.path) }
    GitTip { text: chip.repo.tip }
}
