// The map tab: the banner of the task completed last, the task map (236
// points) with the entered task's steps over it, and the bar that proposes
// one task.
import QtQuick
import ZarpIsland

Item {
    id: page
    implicitHeight: column.implicitHeight
    readonly property var bar: island.mapBar
    readonly property color green: "#34d158"

    Column {
        id: column
        width: parent.width
        spacing: 12

        Item {
            objectName: "map-banner"
            visible: island.mapBanner.length > 0
            width: parent.width
            height: 26 + 10
            Rectangle {
                width: parent.width
                height: 26
                radius: 7
                color: Qt.rgba(0x34 / 255, 0xd1 / 255, 0x58 / 255, 0.1)
                Row {
                    anchors { left: parent.left; leftMargin: 10; right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    MapGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 11; height: 11
                        kind: "check"; color: page.green; lineWidth: 1.65
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 11 - undo.width - 16
                        elide: Text.ElideRight
                        text: island.mapBanner
                        color: page.green
                        font.pixelSize: Math.round(11.5)
                    }
                    Rectangle {
                        id: undo
                        objectName: "map-undo"
                        anchors.verticalCenter: parent.verticalCenter
                        width: undoLabel.implicitWidth + 16
                        height: 20
                        radius: 5
                        color: undoHover.hovered ? (island.light ? Qt.rgba(0, 0, 0, 0.08) : Qt.rgba(1, 1, 1, 0.08)) : "transparent"
                        Text {
                            id: undoLabel
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: island.english ? "Undo" : "撤销"
                            font.pixelSize: Math.round(11.5)
                            color: undoHover.hovered ? (island.light ? "black" : "white") : (island.light ? "#3a3a3c" : "#d1d1d6")
                        }
                        HoverHandler { id: undoHover }
                        TapHandler { onTapped: island.mapUndoComplete() }
                    }
                }
            }
        }

        Item {
            id: stage
            objectName: "map-stage"
            width: parent.width
            height: 236
            clip: true

            IslandMap {
                id: map
                objectName: "island-map"
                anchors.fill: parent
                model: island
            }
            // Where each place takes clicks (the state probe reads these),
            // with its task's title as hover label. Kept by index, so a
            // gliding camera moves the squares instead of making new ones
            // (and the label under the pointer stays).
            Repeater {
                model: map.places.length
                Item {
                    readonly property var place: map.places[index] || ({})
                    objectName: "map-place-" + place.id
                    x: place.x
                    y: place.y
                    width: place.size
                    height: place.size
                    // No label through the step overlay.
                    IslandTip {
                        title: parent.place.title || ""
                        visible: !island.stepOverlay.present
                    }
                }
            }
            MapControls {
                anchors { top: parent.top; right: parent.right; margins: 8 }
                visible: !island.stepOverlay.present
            }
            StepOverlay {
                objectName: "step-overlay"
                anchors.fill: parent
                visible: island.stepOverlay.present
            }
        }

        Item {
            objectName: "map-bar"
            width: parent.width
            height: Math.max(40, barRow.implicitHeight)

            Row {
                id: barRow
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 12
                readonly property real buttonsWidth: (swap.visible ? swap.width + spacing : 0) + (main.visible ? main.width + spacing : 0)
                                                   + (pickAgain.visible ? pickAgain.width + spacing : 0) + (free.visible ? free.width + spacing : 0)

                Column {
                    width: Math.max(0, barRow.width - barRow.buttonsWidth)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        objectName: "map-suggestion-title"
                        width: parent.width
                        height: island.mapTitleSize * 1.35
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: page.bar.title
                        color: page.bar.present ? page.bar.titleColor : island.foreground
                        font.pixelSize: Math.round(island.mapTitleSize)
                        font.weight: Font.DemiBold
                    }
                    Row {
                        visible: page.bar.present === true
                        spacing: 6
                        height: 16
                        Canvas {
                            visible: page.bar.done === true
                            width: 8; height: 10
                            anchors.verticalCenter: parent.verticalCenter
                            onPaint: {
                                const ctx = getContext("2d")
                                ctx.reset()
                                ctx.fillStyle = page.bar.accent
                                const rows = ["###.", "####", "###.", "#...", "#..."]
                                for (let i = 0; i < rows.length; ++i)
                                    for (let j = 0; j < rows[i].length; ++j)
                                        if (rows[i][j] === "#") ctx.fillRect(j * 2, i * 2, 2, 2)
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "map-suggestion-subtitle"
                            anchors.verticalCenter: parent.verticalCenter
                            width: barRow.width - barRow.buttonsWidth - 14
                            elide: Text.ElideRight
                            text: page.bar.subtitle || ""
                            color: island.mapMuted
                            font.pixelSize: Math.round(island.mapTextSize)
                        }
                    }
                }
                MapActionButton {
                    id: pickAgain
                    objectName: "map-pick-again"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.bar.present === false
                    text: page.bar.pickAgain || ""
                    onClicked: island.mapPickAgain()
                }
                MapActionButton {
                    id: free
                    objectName: "map-free-focus"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.bar.present === false
                    primary: true
                    text: page.bar.freeFocus || ""
                    onClicked: island.mapFreeFocus()
                }
                MapActionButton {
                    id: swap
                    objectName: "map-show-another"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.bar.showSwap === true
                    icon: true
                    tip: page.bar.swapTip || ""
                    onClicked: island.mapShowAnother()
                    MapGlyph {
                        anchors.fill: parent
                        kind: "swap"
                        lineWidth: 1.26
                        color: island.light ? "#3a3a3c" : "#d1d1d6"
                    }
                }
                MapActionButton {
                    id: main
                    objectName: "map-main"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.bar.present === true && (page.bar.mainLabel || "").length > 0
                    primary: page.bar.primary === true
                    text: page.bar.mainLabel || ""
                    onClicked: island.mapMainAction()
                }
            }
        }
    }
}
