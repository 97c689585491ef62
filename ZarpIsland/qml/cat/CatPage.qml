// The cat tab: the portrait beside the bubble with the current line, the
// quick replies or the chat row, and the persona picker.
import QtQuick
import ZarpIsland
import "../focus"

Column {
    id: page
    objectName: "cat-page"
    readonly property var v: catTab.view
    readonly property color gray: "#8e8e93"
    spacing: 8
    Component.onCompleted: catTab.shown()

    Row {
        width: page.width
        spacing: 14
        Item {
            width: 74
            height: 70
            PixelArt {
                id: portrait
                objectName: "cat-portrait"
                x: 16
                y: 17
                px: 1
                property var pose: catTab.portrait(Date.now() / 1000)
                rows: pose.rows
                palette: pose.palette
                Accessible.role: Accessible.Graphic
                Accessible.name: pose.label
                // A C++ clock, only while the page is on screen (see CoffeeCup.qml).
                FrameClock {
                    objectName: "cat-portrait-clock"
                    interval: page.v.animated ? 150 : 60000
                    running: page.visible && page.Window.window !== null && page.Window.visibility !== Window.Hidden
                    onSecondsChanged: portrait.pose = catTab.portrait(seconds)
                }
            }
        }
        Rectangle {
            id: bubble
            objectName: "cat-bubble"
            width: page.width - 74 - 14
            height: Math.max(69, line.implicitHeight + 17)
            radius: 4
            color: page.v.bubbleColor
            border.color: page.v.bubbleBorder
            border.width: 2
            Accessible.role: Accessible.StaticText
            Accessible.name: page.v.quote
            Text {
                id: line
                objectName: "cat-line"
                textFormat: Text.PlainText
                // 60 to the right, or more where this font's "Say another" is wider.
                anchors { left: parent.left; leftMargin: 12; right: parent.right; rightMargin: Math.max(60, another.implicitWidth + 20); top: parent.top; topMargin: 9 }
                text: page.v.bubble
                color: page.v.lineColor
                font.pixelSize: 13
                lineHeight: 1.2
                wrapMode: Text.Wrap
            }
            TapHandler { onTapped: catTab.finishTyping() }
            PlainButton {
                id: another
                objectName: "cat-say-another"
                anchors { top: parent.top; topMargin: 9; right: parent.right; rightMargin: 12 }
                text: page.v.sayAnother
                size: 10.5
                onClicked: catTab.sayAnother()
            }
        }
    }

    // The quick replies, or the chat row, then the persona picker.
    Item {
        width: page.width
        height: 29
        Row {
            anchors { left: parent.left; leftMargin: 88; verticalCenter: parent.verticalCenter }
            spacing: 12
            visible: !page.v.chatOpen
            Repeater {
                model: page.v.replies
                PlainButton {
                    objectName: "cat-reply-" + index
                    text: modelData
                    size: 11
                    onClicked: {
                        catTab.quickReply(index)
                        if (index < 3) { controller.takeKeyboard(); field.forceActiveFocus() }
                    }
                }
            }
        }
        Rectangle {
            objectName: "cat-chat-row"
            visible: page.v.chatOpen
            anchors { left: parent.left; leftMargin: 88; right: picker.left; rightMargin: 7; verticalCenter: parent.verticalCenter }
            height: 29
            radius: 6
            color: page.v.fieldColor
            border.color: page.v.fieldBorder
            border.width: 1.5
            Text {
                id: prompt
                textFormat: Text.PlainText
                anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                text: "\u203A"
                color: page.v.green
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
            TextInput {
                id: field
                objectName: "cat-chat-field"
                // The spinner takes its room only while it shows (its own width
                // bound to its visibility was a binding loop).
                anchors {
                    left: prompt.right; leftMargin: 8; verticalCenter: parent.verticalCenter
                    right: spinner.visible ? spinner.left : parent.right; rightMargin: spinner.visible ? 8 : 18
                }
                text: catTab.draft
                onTextEdited: catTab.draft = text
                color: island.foreground
                font.pixelSize: 13
                clip: true
                onActiveFocusChanged: if (activeFocus) controller.takeKeyboard()
                Keys.onReturnPressed: catTab.send()
                Keys.onEnterPressed: catTab.send()
                Keys.onEscapePressed: catTab.closeChat()
                Text {
                    textFormat: Text.PlainText
                    anchors.fill: parent
                    visible: field.text.length === 0
                    text: page.v.placeholder
                    color: page.gray
                    font.pixelSize: 13
                }
            }
            Text {
                id: spinner
                objectName: "cat-thinking"
                textFormat: Text.PlainText
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                visible: page.v.thinking
                text: "\u2026"
                color: page.gray
                font.pixelSize: 13
            }
        }
        // The persona picker's button.
        Rectangle {
            id: picker
            objectName: "cat-persona-picker"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: pickerRow.implicitWidth + 16
            height: 20
            radius: 6
            color: island.surface
            Accessible.role: Accessible.Button
            Accessible.name: page.v.persona
            Row {
                id: pickerRow
                anchors.centerIn: parent
                spacing: 6
                Rectangle { width: 5; height: 5; color: page.v.personaColor; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    objectName: "cat-persona-name"
                    text: page.v.persona
                    color: island.foreground
                    font.pixelSize: 11
                }
                Text {
                    textFormat: Text.PlainText
                    text: "\u2304"
                    color: page.gray
                    font.pixelSize: 8
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            TapHandler { onTapped: catTab.togglePicker() }
        }
    }

    // The picker's list, under its button while open.
    Rectangle {
        objectName: "cat-persona-list"
        visible: page.v.pickerOpen
        anchors.right: parent.right
        width: 165
        height: visible ? list.implicitHeight + 8 : 0
        radius: 6
        color: island.surface
        Column {
            id: list
            x: 4
            y: 4
            width: parent.width - 8
            spacing: 1
            Repeater {
                model: page.v.personas
                Rectangle {
                    objectName: "cat-persona-" + modelData.key
                    width: list.width
                    height: 38
                    radius: 6
                    color: modelData.selected ? Qt.rgba(island.foreground.r, island.foreground.g, island.foreground.b, 0.1) : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                    Row {
                        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                        spacing: 8
                        Rectangle { width: 5; height: 5; color: modelData.color; anchors.verticalCenter: parent.verticalCenter }
                        Column {
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.name
                                color: island.foreground
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: 120
                                text: modelData.tagline
                                color: page.gray
                                font.pixelSize: 10
                                elide: Text.ElideRight
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: modelData.selected
                        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        text: "\u2713"
                        color: island.foreground
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                    TapHandler { onTapped: catTab.choosePersona(modelData.key) }
                }
            }
        }
    }
}
