// The keep-awake tab: the cup and the state, a session for a while or until
// a time, until the event, focus round or AI sessions end, and the
// automatic reasons.
import QtQuick
import ZarpIsland
import ".."

Column {
    id: page
    objectName: "coffee-page"
    readonly property var v: coffeeTab.view
    readonly property color gray: "#8e8e93"
    spacing: 12
    leftPadding: 4
    rightPadding: 4

    // Header: cup, title and detail, the stop button.
    Item {
        width: page.width - 8
        height: 44
        CoffeeCup {
            id: cup
            objectName: "coffee-cup"
            anchors.verticalCenter: parent.verticalCenter
            px: 3
            color: page.v.active ? page.v.orange : Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.35)
            animated: page.v.active && page.v.animateCup
        }
        Column {
            anchors { left: cup.right; leftMargin: 12; right: stop.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 3
            Text {
                textFormat: Text.PlainText
                objectName: "coffee-title"
                text: page.v.title
                color: island.foreground
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "coffee-detail"
                width: parent.width
                text: page.v.detail
                color: page.gray
                font.pixelSize: 12  // 11.5 points; a pixel size is whole
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        IslandButton {
            id: stop
            objectName: "coffee-stop"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: page.v.showStop
            width: visible ? implicitWidth : 0
            text: page.v.stop
            onClicked: coffeeTab.stop()
        }
    }

    // What the system refused (polkit, a missing screen saver).
    Text {
        textFormat: Text.PlainText
        objectName: "coffee-problem"
        visible: page.v.problem.length > 0
        width: page.width - 8
        text: page.v.problem
        color: page.v.failure
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }

    // For how long.
    Column {
        width: page.width - 8
        height: 50
        spacing: 6
        Item {
            width: parent.width
            height: 16
            Text {
                textFormat: Text.PlainText
                text: page.v.forHowLong
                color: page.gray
                font.pixelSize: 11
            }
            Row {
                anchors.right: parent.right
                spacing: 14
                CoffeeSwitch {
                    objectName: "coffee-switch-awakeLid"
                    text: page.v.manualSwitches[0].label
                    on: page.v.manualSwitches[0].on
                    tip: page.v.lidTip
                    tint: page.v.orange
                    onToggled: coffeeTab.toggle("awakeLid")
                }
                CoffeeSwitch {
                    objectName: "coffee-switch-awakeDisplay"
                    text: page.v.manualSwitches[1].label
                    on: page.v.manualSwitches[1].on
                    tip: page.v.displayTip
                    tint: page.v.orange
                    onToggled: coffeeTab.toggle("awakeDisplay")
                }
            }
        }
        Row {
            spacing: 6
            Repeater {
                model: page.v.presets
                IslandButton {
                    objectName: "coffee-preset-" + modelData.minutes
                    text: modelData.label
                    onClicked: coffeeTab.startMinutes(modelData.minutes)
                }
            }
            IslandButton {
                objectName: "coffee-always"
                text: page.v.always
                primary: page.v.alwaysPrimary
                onClicked: coffeeTab.startAlways()
            }
            IslandButton {
                objectName: "coffee-until"
                text: page.v.until
                opacity: page.v.marks.length > 0 ? 1 : 0.4
                onClicked: controller.showCoffeeUntilMenu()
            }
        }
    }

    // Until this ends.
    Column {
        width: page.width - 8
        height: 50
        spacing: 6
        Text {
            textFormat: Text.PlainText
            text: page.v.untilThisEnds
            color: page.gray
            font.pixelSize: 11
        }
        Row {
            spacing: 6
            Repeater {
                model: [{ "key": "event", "b": page.v.eventButton }, { "key": "focus", "b": page.v.focusButton },
                        { "key": "ai", "b": page.v.aiButton }]
                IslandButton {
                    objectName: "coffee-until-" + modelData.key
                    text: modelData.b.label
                    opacity: modelData.b.enabled ? 1 : 0.4
                    enabled: modelData.b.enabled
                    onClicked: {
                        if (modelData.key === "event") coffeeTab.untilEvent()
                        else if (modelData.key === "focus") coffeeTab.untilFocusEnds()
                        else coffeeTab.untilAgentsDone()
                    }
                    IslandTip { title: modelData.b.tip }
                }
            }
        }
    }

    // Automatically.
    Column {
        width: page.width - 8
        height: 50
        spacing: 4
        Text {
            textFormat: Text.PlainText
            text: page.v.automatically
            color: page.gray
            font.pixelSize: 11
        }
        Row {
            spacing: 14
            Repeater {
                model: page.v.autoSwitches
                CoffeeSwitch {
                    objectName: "coffee-switch-" + modelData.key
                    text: modelData.label
                    on: modelData.on
                    tint: page.v.orange
                    onToggled: coffeeTab.toggle(modelData.key)
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "coffee-summary"
            width: parent.width
            text: page.v.summary
            color: page.gray
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
