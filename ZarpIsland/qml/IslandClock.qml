// The large clock: the part before the first colon in `lead`, the rest in
// `accent`, in the desktop's fixed-width font.
import QtQuick

Text {
    id: clockText
    property string clock
    property color lead: "white"
    property color accent: "white"

    readonly property var parts: controller.clockParts(clock)
    function escaped(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;") }

    textFormat: Text.StyledText
    text: "<font color=\"" + lead + "\">" + escaped(parts[0]) + "</font><font color=\"" + accent + "\">" + escaped(parts[1]) + "</font>"
    font.family: controller.fixedFontFamily
    font.pixelSize: 32
    font.weight: Font.Medium
    font.letterSpacing: -0.5
    Accessible.name: clock
}
