// The expanded panel's frame: the header row, the page of the current tab and
// the message line (IslandPage). Tabs without a page show their name.
import QtQuick
import "git"
import "agents"
import "coffee"
import "cat"
import "calendar"
import "menubar"

Item {
    id: outer

    // The content keeps the panel's own width while the body springs open,
    // so nothing reflows (or repaints the map) on every frame.
    Item {
    id: panel
    anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
    width: island.panelWidth

    HeaderRow {
        id: strip
        anchors { top: parent.top; left: parent.left; right: parent.right }
    }

    // The page of the current tab under the 32-point header row.
    IslandPage {
        id: pageFrame
        anchors { top: parent.top; topMargin: 32; left: parent.left; right: parent.right; bottom: parent.bottom }
        // The island tells of every change with one signal, which a new
        // page's first reports send again: the frame takes the tab once the
        // change has settled (a direct binding looped).
        Binding on tab { value: island.tab; delayed: true }
        page: {
            switch (spec.kind) {
            case "map": return mapPage
            case "focus": return focusPage
            case "journal": return journalPage
            case "git": return gitPage
            case "agents": return agentsPage
            case "coffee": return coffeePage
            case "cat": return catPage
            case "calendar": return calendarPage
            case "menuBar": return menuBarPage
            default: return placeholderPage
            }
        }
    }

    Component { id: mapPage; MapPage {} }
    Component { id: focusPage; FocusPage {} }
    Component { id: journalPage; JournalPage {} }
    Component { id: agentsPage; AgentPanel {} }
    Component { id: coffeePage; CoffeePage {} }
    Component { id: catPage; CatPage {} }
    Component { id: calendarPage; CalendarPage {} }
    Component { id: menuBarPage; MenuBarPage {} }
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
                textFormat: Text.PlainText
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
}
