// The running round: clock and titles, the 30-segment bar, the controls and,
// in a focus round, the task finder.
import QtQuick
import ZarpIsland
import ".."

Column {
    id: running
    readonly property var v: focusTab.view
    readonly property color gray: "#8e8e93"
    spacing: 12

    Row {
        objectName: "focus-round-header"
        width: parent.width
        spacing: 16
        Column {
            spacing: 4
            IslandClock {
                objectName: "focus-clock"
                clock: island.clock
                lead: running.v.paused ? running.gray : island.foreground
                accent: running.v.paused ? running.gray : running.v.clockAccent
            }
            Text { textFormat: Text.PlainText; text: running.v.clockLabel; color: running.gray; font.pixelSize: 11 }
        }
        Column {
            topPadding: 4
            spacing: 5
            width: parent.width - x
            Text {
                textFormat: Text.PlainText
                objectName: "focus-title"
                width: parent.width
                elide: Text.ElideRight
                text: running.v.title
                color: island.foreground
                font.pixelSize: island.fontPt + 4
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "focus-step"
                width: parent.width
                elide: Text.ElideRight
                text: running.v.secondLine
                color: island.foreground
                font.pixelSize: island.fontPt + 2
            }
            Row {
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: running.v.lengthLine
                    color: running.gray
                    font.pixelSize: island.fontPt + 0.5
                }
                Rectangle {
                    objectName: "round-length"
                    visible: running.v.focus
                    width: lengthSegments.implicitWidth + 4
                    height: lengthSegments.implicitHeight + 4
                    radius: 7
                    color: island.light ? Qt.rgba(0, 0, 0, 0.07) : Qt.rgba(1, 1, 1, 0.07)
                    DurationSegments {
                        id: lengthSegments
                        x: 2
                        y: 2
                        running: true
                        current: running.v.roundMinutes
                        passed: running.v.presetPassed || []
                        onPicked: minutes => focusTab.pickRoundLength(minutes)
                    }
                    IslandTip { title: running.v.lengthTip || "" }
                }
            }
        }
    }

    Row {
        objectName: "focus-progress"
        width: parent.width
        spacing: 2
        Repeater {
            model: running.v.segments
            Rectangle {
                objectName: index < running.v.filledSegments ? "segment-filled" : "segment"
                width: (running.width - 2 * (running.v.segments - 1)) / running.v.segments
                height: 5
                color: index < running.v.filledSegments ? island.phaseColor
                     : island.light ? Qt.rgba(0, 0, 0, 0.1) : Qt.rgba(1, 1, 1, 0.1)
            }
        }
    }

    Item {
        width: parent.width
        height: controls.implicitHeight + 2
        Row {
            id: controls
            y: 2
            spacing: 8
            Repeater {
                model: running.v.buttons
                IslandButton {
                    objectName: "focus-" + modelData.id
                    text: modelData.text
                    primary: modelData.primary
                    onClicked: {
                        switch (modelData.id) {
                        case "pause": case "stuck": focusTab.pause(); break
                        case "resume": focusTab.resume(); break
                        case "just-five": focusTab.justFive(); break
                        case "switch": focusTab.openSwap(); break
                        default: focusTab.finish()
                        }
                    }
                }
            }
        }
        IslandButton {
            objectName: "focus-end-early"
            anchors.right: parent.right
            y: 2
            text: running.v.endEarly
            onClicked: focusTab.finish()
        }
    }

    Rectangle {
        objectName: "task-finder"
        visible: running.v.finder
        width: parent.width
        height: finder.implicitHeight
        radius: 8
        color: island.surface
        Column {
            id: finder
            width: parent.width
            Row {
                x: 10
                height: 30
                spacing: 8
                SymbolGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    symbol: "magnifyingglass"
                    color: running.gray
                }
                IslandField {
                    objectName: "task-query"
                    anchors.verticalCenter: parent.verticalCenter
                    width: finder.width - 40
                    placeholder: running.v.findPlaceholder || ""
                    text: focusTab.taskQuery
                    onTextChanged: focusTab.taskQuery = text
                    onAccepted: focusTab.submitTaskQuery()
                }
            }
            Repeater {
                model: running.v.matches || []
                Item {
                    objectName: "finder-match"
                    width: finder.width
                    height: 26
                    Rectangle { x: 10; width: 6; height: 6; anchors.verticalCenter: parent.verticalCenter; color: modelData.color }
                    Text {
                        textFormat: Text.PlainText
                        x: 24
                        width: parent.width - 34 - switchLabel.implicitWidth - 8
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: modelData.title
                        color: island.foreground
                        font.pixelSize: 13
                    }
                    Text {
                        id: switchLabel
                        textFormat: Text.PlainText
                        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                        text: running.v.switchToIt
                        color: running.gray
                        font.pixelSize: 11
                    }
                    TapHandler { onTapped: focusTab.swapTo(modelData.id) }
                }
            }
            Item {
                objectName: "finder-new-task"
                visible: (running.v.newTaskRow || "").length > 0
                width: finder.width
                height: visible ? 30 : 0
                Text {
                    textFormat: Text.PlainText
                    x: 10
                    width: 6
                    y: 6
                    text: "+"
                    color: island.phaseColor
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    x: 24
                    y: 6
                    width: parent.width - 34 - returnLabel.implicitWidth - 8
                    elide: Text.ElideRight
                    text: running.v.newTaskRow || ""
                    color: island.foreground
                    font.pixelSize: 13
                }
                Text {
                    id: returnLabel
                    textFormat: Text.PlainText
                    anchors { right: parent.right; rightMargin: 10 }
                    y: 6
                    text: running.v.returnKey || ""
                    color: running.gray
                    font.pixelSize: 11
                }
                TapHandler { onTapped: focusTab.submitTaskQuery() }
            }
        }
    }
}
