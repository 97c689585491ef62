// The one-line capture at the bottom of the focus tab: an idea, or a note on
// the task in focus; Undo for the last capture.
import QtQuick

Rectangle {
    id: row
    readonly property var v: focusTab.view
    implicitHeight: 30
    radius: 8
    color: island.surface
    Row {
        x: 10
        width: parent.width - 20
        height: parent.height
        spacing: 8
        PlainButton {
            objectName: "capture-target"
            anchors.verticalCenter: parent.verticalCenter
            text: (row.v.captureMarker || "").length > 0 ? row.v.captureMarker : "+"
            size: 11
            color: row.v.captureToTask ? island.phaseColor : "#8e8e93"
            onClicked: if ((row.v.captureMarker || "").length > 0) focusTab.toggleCaptureTarget()
        }
        IslandField {
            objectName: "capture"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - (undo.visible ? undo.width + 8 : 0)
            placeholder: row.v.capturePlaceholder || ""
            text: focusTab.capture
            onTextChanged: focusTab.capture = text
            onAccepted: focusTab.submitCapture()
        }
        PlainButton {
            id: undo
            objectName: "capture-undo"
            anchors.verticalCenter: parent.verticalCenter
            visible: (row.v.undo || "").length > 0
            text: row.v.undo || ""
            size: 11
            onClicked: focusTab.undoCapture()
        }
    }
}
