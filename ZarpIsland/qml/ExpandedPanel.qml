// The expanded panel's frame: the tab strip, the page of the current tab and
// the message line. Pages other than the focus timer come with the views.
import QtQuick
import "git"

Item {
    id: panel

    Row {
        id: strip
        objectName: "tab-strip"
        anchors { top: parent.top; topMargin: 8; horizontalCenter: parent.horizontalCenter }
        spacing: 6
        Repeater {
            model: island.tabStrip
            Rectangle {
                objectName: "tab-" + island.tabName(modelData)
                readonly property bool current: island.tab === modelData
                width: label.implicitWidth + 34
                height: 24
                radius: 12
                color: current ? Qt.rgba(1, 1, 1, island.light ? 0 : 0.14) : "transparent"
                border.color: current && island.light ? "#d0d0d4" : "transparent"
                Row {
                    anchors.centerIn: parent
                    spacing: 5
                    TabIcon { tab: modelData; tint: island.foreground; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        id: label
                        text: island.tabLabel(modelData)
                        color: island.foreground
                        opacity: current ? 1 : 0.6
                        font.pixelSize: island.fontPt + 1
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                TapHandler { onTapped: island.clickTab(modelData) }
            }
        }
    }

    Item {
        id: page
        anchors { top: strip.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom
                  bottomMargin: messageLine.visible ? messageLine.height + 16 : 10
                  leftMargin: 24; rightMargin: 24 }
        FocusPage { anchors.fill: parent; visible: island.tab === 1 }
        GitPanel {
            objectName: "git-panel"
            anchors { left: parent.left; right: parent.right; top: parent.top }
            visible: island.tab === 8 && island.open
        }
        Text {
            objectName: "page-placeholder"
            anchors.centerIn: parent
            visible: island.tab !== 1 && island.tab !== 8
            text: island.tabLabel(island.tab)
            color: island.foreground
            opacity: 0.35
            font.pixelSize: island.fontPt + 8
        }
    }

    Text {
        id: messageLine
        objectName: "message"
        anchors { bottom: parent.bottom; bottomMargin: 10; horizontalCenter: parent.horizontalCenter }
        visible: text.length > 0
        text: island.message
        color: island.foreground
        opacity: 0.75
        font.pixelSize: island.fontPt
    }
}
