// The permission guide's panel: a back button, the arrow and the instruction
// line over the program's tile (dragged as its desktop file into the
// settings page), and a done button for kinds whose state cannot be read.
import QtQuick
import ZarpIsland

Rectangle {
    id: root
    width: 537
    height: 112
    color: guideColors.window
    radius: 10
    border.width: 0.5
    border.color: Qt.rgba(0, 0, 0, 0.15)
    readonly property color ink: guideColors.text

    // Back.
    Rectangle {
        objectName: "guide-back"
        x: 19
        y: 112 - 27.5 - 28
        width: 28
        height: 28
        radius: 14
        color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.06)
        Accessible.role: Accessible.Button
        Accessible.name: guideTexts.close
        Accessible.onPressAction: guide.dismiss()
        SymbolGlyph {
            anchors.centerIn: parent
            width: 13
            height: 13
            symbol: "chevron.left"
            color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.6)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: guide.dismiss()
        }
    }

    // The arrow up at the settings page's list.
    Canvas {
        objectName: "guide-arrow"
        visible: !guide.granted
        x: 70
        y: 112 - 73 - 30
        width: 28
        height: 30
        onPaint: {
            const c = getContext("2d")
            const w = width, h = height
            c.reset()
            c.beginPath()
            c.moveTo(w / 2, 3)
            c.lineTo(w - 3, 15)
            c.lineTo(w / 2 + 4.5, 15)
            c.lineTo(w / 2 + 4.5, h - 3)
            c.lineTo(w / 2 - 4.5, h - 3)
            c.lineTo(w / 2 - 4.5, 15)
            c.lineTo(3, 15)
            c.closePath()
            c.lineJoin = "round"
            c.lineWidth = 5
            c.strokeStyle = "white"
            c.stroke()
            c.lineWidth = 1.5
            c.strokeStyle = guideColors.accent
            c.stroke()
            c.fillStyle = guideColors.accent
            c.fill()
        }
    }

    Text {
        objectName: "guide-title"
        x: 105
        y: 112 - 74 - 18
        width: root.width - 105 - 11
        height: 18
        textFormat: Text.StyledText
        text: guide.titleHtml
        elide: Text.ElideRight
        font.pixelSize: 13
        color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.65)
        linkColor: root.ink
        HoverHandler { id: titleHover }
        ToolTipText { shown: titleHover.hovered; text: guideTexts.hint }
    }

    // The program's tile, dragged as its desktop file.
    Rectangle {
        id: tile
        objectName: "guide-tile"
        x: 64
        y: 112 - 21 - 41
        width: root.width - 64 - 11 - (done.visible ? done.width + 8 : 0)
        height: 41
        radius: 6
        color: Qt.rgba(1, 1, 1, 0.7)
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.06)
        Drag.active: dragArea.drag.active
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.CopyAction
        Drag.mimeData: { "text/uri-list": guideTexts.desktopFile }
        SymbolGlyph {
            x: 6
            y: 6.5
            width: 28
            height: 28
            symbol: "calendar"
            color: guideColors.accent
        }
        Text {
            textFormat: Text.PlainText
            x: 41
            y: 11.5
            width: tile.width - 49
            height: 18
            text: guideTexts.appName
            elide: Text.ElideRight
            font.pixelSize: 13
            color: root.ink
        }
        MouseArea {
            id: dragArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.OpenHandCursor
            drag.target: tile
            drag.axis: Drag.None
        }
        ToolTipText { shown: dragArea.containsMouse; text: guideTexts.hint }
    }

    Rectangle {
        id: done
        objectName: "guide-done"
        visible: guideTexts.hasDone
        width: doneLabel.implicitWidth + 24
        height: 24
        x: root.width - width - 11
        y: 112 - 21 - 41 + (41 - height) / 2
        radius: 6
        color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.08)
        Accessible.role: Accessible.Button
        Accessible.name: guideTexts.done
        Accessible.onPressAction: guide.dismiss()
        Text {
            id: doneLabel
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: guideTexts.done
            font.pixelSize: 13
            color: root.ink
        }
        MouseArea {
            anchors.fill: parent
            onClicked: guide.dismiss()
        }
    }
}
