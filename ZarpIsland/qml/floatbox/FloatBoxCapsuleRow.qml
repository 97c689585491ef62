// A row of capsule buttons sharing the row's width equally, 8 apart (each
// button's width is the row's `share`); the hidden ones take no share.
import QtQuick

Row {
    id: row
    spacing: 8
    readonly property int shown: {
        let n = 0
        for (let i = 0; i < children.length; ++i) if (children[i].visible) ++n
        return n
    }
    readonly property real share: shown > 0 ? (width - spacing * (shown - 1)) / shown : 0
}
