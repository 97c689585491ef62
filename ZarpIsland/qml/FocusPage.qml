// The focus timer: what the round is about, the clock and its progress, and
// the controls that send the round's actions.
import QtQuick

Item {
    id: page
    readonly property bool running: island.timerRunning
    readonly property bool paused: island.hasTimer && !island.timerRunning
    implicitHeight: content.implicitHeight

    Column {
        id: content
        width: parent.width
        spacing: 6

        Text {
            objectName: "focus-task"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: island.taskTitle
            color: island.foreground
            font.pixelSize: island.fontPt + 3
            font.bold: true
        }
        Text {
            objectName: "focus-step"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: island.stepText
            visible: text.length > 0
            color: island.foreground
            opacity: 0.65
            font.pixelSize: island.fontPt
        }
        IslandClock {
            objectName: "focus-clock"
            anchors.horizontalCenter: parent.horizontalCenter
            clock: island.clock
            lead: island.phaseColor
            accent: island.phaseColor
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.7
            height: 4
            radius: 2
            color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            Rectangle {
                objectName: "focus-progress"
                width: parent.width * Math.max(0, Math.min(1, island.progress))
                height: parent.height
                radius: 2
                color: island.phaseColor
            }
        }
        Item { width: 1; height: 4 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Repeater {
                model: !island.hasTimer ? [["start", island.english ? "Start" : "开始"]]
                     : page.running ? [["pause", island.english ? "Pause" : "暂停"], ["finish", island.english ? "Finish" : "结束"]]
                     : [["resume", island.english ? "Resume" : "继续"], ["finish", island.english ? "Finish" : "结束"]]
                Rectangle {
                    objectName: modelData[0]
                    width: 92
                    height: 28
                    radius: 14
                    color: modelData[0] === "start" || modelData[0] === "resume" ? island.phaseColor : Qt.rgba(0.5, 0.5, 0.5, 0.25)
                    opacity: island.pending ? 0.5 : 1
                    Text {
                        anchors.centerIn: parent
                        text: modelData[1]
                        color: parent.color === island.phaseColor ? "black" : island.foreground
                        font.pixelSize: island.fontPt + 1
                        font.bold: true
                    }
                    TapHandler {
                        onTapped: {
                            if (modelData[0] === "start") island.startFromView()
                            else if (modelData[0] === "pause") island.pauseFromView()
                            else if (modelData[0] === "resume") island.resumeFromView()
                            else island.finishFromView()
                        }
                    }
                }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: island.rounds > 0
            text: (island.english ? "Rounds today: " : "今日轮数：") + island.rounds
            color: island.foreground
            opacity: 0.5
            font.pixelSize: island.fontPt - 1
        }
    }
}
