// The expanded panel's frame: the tab strip, the page of the current tab and
// the message line (IslandPage). Tabs without a page show their name.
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

    // The page of the current tab under the 32-point header row.
    IslandPage {
        id: pageFrame
        anchors { top: parent.top; topMargin: 32; left: parent.left; right: parent.right; bottom: parent.bottom }
        tab: island.tab
        page: {
            switch (spec.kind) {
            case "focus": return focusPage
            case "journal": return journalPage
            case "git": return gitPage
            default: return placeholderPage
            }
        }
    }

    Component { id: focusPage; FocusPage {} }
    Component { id: journalPage; JournalPage {} }
    Component {
        id: gitPage
        GitPanel { objectName: "git-panel"; visible: island.open }
    }
    // Tabs whose pages are not built yet show their name.
    Component {
        id: placeholderPage
        Item {
            implicitHeight: 120
            Text {
                objectName: "page-placeholder"
                anchors.centerIn: parent
                text: island.tabLabel(island.tab)
                color: island.foreground
                opacity: 0.35
                font.pixelSize: island.fontPt + 8
            }
        }
    }
}
