// The menu-bar tab: the desktop's tray icons in two groups, Hidden (the
// items the tray keeps passive) and In the menu bar; a click opens the
// item's own menu. While no tray service answers, a card says so.
import QtQuick
import ZarpIsland

Column {
    id: page
    objectName: "menubar-page"
    readonly property var v: menuBarTab.view
    readonly property color gray: "#8e8e93"
    spacing: 10
    leftPadding: 4
    rightPadding: 4

    Component.onCompleted: menuBarTab.shown()
    Component.onDestruction: menuBarTab.hidden()

    component Tile: Item {
        id: tile
        property var item
        objectName: "menubar-tile-" + item.id
        width: item.width
        height: 24
        opacity: item.opacity
        Accessible.role: Accessible.Button
        Accessible.name: item.accessible
        Accessible.onPressAction: menuBarTab.click(item.id)
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: tile.item.hovered ? page.v.hoverFill : "transparent"
        }
        Image {
            anchors.fill: parent
            visible: tile.item.image !== ""
            source: tile.item.image
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
        // No picture: an empty dashed frame.
        Rectangle {
            visible: tile.item.image === ""
            anchors.centerIn: parent
            width: 13
            height: 13
            radius: 3
            color: "transparent"
            border.width: 1
            border.color: page.v.glyph
        }
        HoverHandler {
            onHoveredChanged: hovered ? menuBarTab.hoverEnter(tile.item.id) : menuBarTab.hoverLeave(tile.item.id)
        }
        TapHandler { onTapped: menuBarTab.click(tile.item.id) }
        IslandTip { title: tile.item.label }
    }

    component Section: Column {
        id: section
        property string title
        property var body
        property string empty
        width: parent.width
        spacing: 6
        Text {
            textFormat: Text.PlainText
            text: section.title
            color: page.gray
            font.pixelSize: 11
        }
        Rectangle {
            width: parent.width
            height: grid.implicitHeight + 12
            radius: 10
            color: page.v.well
            visible: section.body.count > 0
            Column {
                id: grid
                x: 6
                y: 6
                spacing: 4
                Repeater {
                    model: section.body.rows
                    Row {
                        spacing: 4
                        Repeater {
                            model: modelData
                            Tile { item: modelData }
                        }
                    }
                }
            }
        }
        Text {
            visible: section.body.count === 0
            textFormat: Text.PlainText
            height: 24
            verticalAlignment: Text.AlignVCenter
            text: section.empty
            color: island.foreground
            opacity: 0.5
            font.pixelSize: 12
        }
    }

    // No watcher on the bus: the tray cannot be listed.
    Row {
        objectName: "menubar-watcher-card"
        visible: !page.v.watcher
        width: parent.width - 8
        height: 28
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: "⚠"
            color: page.v.orange
            font.pixelSize: 12
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28
            textFormat: Text.PlainText
            text: page.v.watcherCard
            color: island.foreground
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Section {
        objectName: "menubar-hidden"
        visible: page.v.loaded && page.v.watcher
        title: page.v.hiddenTitle
        body: page.v.hidden
        empty: page.v.hiddenEmpty
    }
    Section {
        objectName: "menubar-shown"
        visible: page.v.loaded && page.v.watcher && page.v.shown.count > 0
        title: page.v.shownTitle
        body: page.v.shown
        empty: ""
    }

    Text {
        objectName: "menubar-status"
        width: parent.width - 8
        height: 16
        textFormat: Text.PlainText
        text: page.v.status
        color: page.gray
        font.pixelSize: 11
        elide: Text.ElideMiddle
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
    }
}
