// A request card's action button: one of four tones, the title and, while
// the island shows its key hints, the shortcut; the buttons of a row share
// its width.
import QtQuick

Rectangle {
    id: button
    property string title
    property string key: ""
    property string tone: "neutral"  // neutral, primary, accent, danger
    property string role: title
    property color blue: "#0A84FF"
    property color red: "#FF453A"
    signal clicked()
    readonly property bool dark: !island.light
    readonly property color base: dark ? "#F5F5F7" : "#000000"
    readonly property bool pressed: tap.pressed
    readonly property color fill: tone === "primary" ? base : tone === "accent" ? blue : tone === "danger" ? red : base
    readonly property real fillOpacity: tone === "primary" ? (pressed ? 0.75 : 0.9)
                                       : tone === "accent" ? (pressed ? 0.7 : 0.85)
                                       : tone === "danger" ? (pressed ? 0.6 : 0.75)
                                       : (pressed ? 0.2 : 0.13)
    readonly property color ink: tone === "neutral" ? base : tone === "primary" ? (dark ? "black" : "white") : "white"
    objectName: "agent-action-" + role
    height: 26
    radius: 6
    color: Qt.rgba(fill.r, fill.g, fill.b, fillOpacity)
    opacity: enabled ? 1 : 0.4
    scale: pressed && !agents.reduceMotion ? 0.97 : 1
    Accessible.role: Accessible.Button
    Accessible.name: title
    Row {
        anchors.centerIn: parent
        spacing: 5
        width: Math.min(implicitWidth, button.width - 8)
        Text {
            text: button.title
            textFormat: Text.PlainText
            color: button.ink
            font.pixelSize: 12
            font.weight: Font.DemiBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            elide: Text.ElideRight
            width: Math.min(implicitWidth, button.width - 8 - (hint.visible ? hint.width + 5 : 0))
        }
        Text {
            id: hint
            visible: button.key.length > 0 && island.showsTabShortcuts
            text: button.key
            textFormat: Text.PlainText
            color: button.ink
            opacity: 0.55
            font.pixelSize: 11
            font.weight: Font.Medium
        }
    }
    TapHandler {
        id: tap
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: if (button.enabled) button.clicked()
    }
}
