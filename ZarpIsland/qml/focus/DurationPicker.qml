// The next round's length: the segments on a faint rounded ground.
import QtQuick

Rectangle {
    implicitWidth: segs.implicitWidth + 4
    implicitHeight: segs.implicitHeight + 4
    radius: 7
    color: island.light ? Qt.rgba(0, 0, 0, 0.07) : Qt.rgba(1, 1, 1, 0.07)
    DurationSegments {
        id: segs
        x: 2
        y: 2
        current: focusTab.view.duration
        onPicked: minutes => focusTab.pickDuration(minutes)
    }
}
