// The focus tab: the plugins' island cards first in every state, then the
// state the focus tab model decides (switching, running, round over, next
// task, idle), the help card and the capture row.
import QtQuick
import "focus"

Item {
    id: page
    objectName: "focus-page"
    readonly property var v: focusTab.view
    implicitHeight: content.implicitHeight

    Column {
        id: content
        width: parent.width
        spacing: 12

        // No room at all while no plugin shows a card here.
        PluginContributionsView {
            surface: "island"
            ink: island.foreground
            fixedFont: controller.fixedFontFamily
        }
        Loader {
            objectName: "focus-state-" + page.v.state
            width: parent.width
            sourceComponent: {
                switch (page.v.state) {
                case "switching": return switching
                case "running": return running
                case "over": return over
                case "next": return next
                default: return idle
                }
            }
        }
        Loader {
            width: parent.width
            active: page.v.state !== "switching" && page.v.help
            visible: active
            sourceComponent: StepHelpCard {}
        }
        CaptureRow {
            width: parent.width
            visible: page.v.state !== "switching"
        }
    }

    Component { id: switching; FinishChoice {} }
    Component { id: running; FocusRunning {} }
    Component { id: over; FocusRoundOver {} }
    Component { id: next; FocusNext {} }
    Component { id: idle; FocusIdle {} }
}
