// One card of the shelf: a header band with the kind's colour, the title and
// the age, and a body by kind (text, a link, a colour swatch, pictures, file
// names). Copied content is plain text only.
import QtQuick

Rectangle {
    id: card
    property var card
    property bool current: false
    property bool english: true
    property bool renamingHere: false
    signal picked(int modifiers)
    signal activated()
    signal renameAsked()
    signal renamed(string title)

    readonly property color band: ({
        "text": "#5b6270", "link": "#2383e2", "color": "#8e5bd8",
        "file": "#d08a2a", "image": "#2f9e62", "secret": "#c2453d"
    })[card.card.kind] || "#5b6270"

    radius: 10
    color: "#f6f6f7"
    border.width: card.current || card.card.marked ? 3 : 0
    border.color: "#2383e2"
    clip: true

    Rectangle {
        id: bandRect
        width: parent.width
        height: 40
        color: card.band
        radius: 10
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 10; color: parent.color }

        Text {
            id: titleText
            x: 10; y: 4
            width: parent.width - 20
            visible: !card.renamingHere
            text: card.card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 13
            font.bold: true
        }
        // The rename field sits in the band at every card size.
        Rectangle {
            x: 8; y: 3
            width: parent.width - 16; height: 20; radius: 4
            visible: card.renamingHere
            color: "white"
            TextInput {
                id: renameInput
                anchors.fill: parent
                anchors.leftMargin: 4
                verticalAlignment: TextInput.AlignVCenter
                font.pixelSize: 12
                text: card.card.title
                onAccepted: card.renamed(text)
                Keys.onEscapePressed: card.renamed(card.card.title)
            }
        }
        Text {
            x: 10; y: 22
            width: parent.width - 20
            text: (card.card.app.length > 0 ? card.card.app + " · " : "") + card.card.age
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#e6ffffff"
            font.pixelSize: 11
        }
    }

    Item {
        id: body
        anchors.top: bandRect.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10

        Text {
            anchors.fill: parent
            visible: card.card.kind === "text" || card.card.kind === "secret" || card.card.kind === "link"
                     || card.card.kind === "file"
            text: card.card.preview
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: card.card.mono ? 9 : 7
            color: card.card.kind === "link" ? "#1f6fc0" : "#1e1f22"
            font.family: card.card.mono ? "monospace" : Qt.application.font.family
            font.pixelSize: card.card.mono ? 11 : 13
        }

        Rectangle {
            visible: card.card.kind === "color"
            anchors.fill: parent
            radius: 8
            color: card.card.kind === "color" ? card.card.preview.trim() : "transparent"
            Text {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottomMargin: 8
                text: card.card.preview.trim()
                textFormat: Text.PlainText
                color: "white"
                style: Text.Outline
                styleColor: "#66000000"
                font.pixelSize: 13
            }
        }

        Repeater {
            model: card.card.kind === "image" ? card.card.images.slice(0, 3) : []
            delegate: Image {
                required property var modelData
                required property int index
                readonly property int count: Math.min(card.card.images.length, 3)
                x: index * 10
                y: index * 8
                width: body.width - (count - 1) * 10
                height: body.height - (count - 1) * 8
                z: -index
                source: modelData
                sourceSize.width: 400
                sourceSize.height: 400
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: true
            }
        }

        Rectangle {
            visible: card.card.count > 1
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: countText.implicitWidth + 12; height: 20; radius: 10
            color: "#cc1e1f22"
            Text {
                id: countText
                anchors.centerIn: parent
                text: card.card.count
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 11
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: !card.renamingHere
        acceptedButtons: Qt.LeftButton
        onClicked: (mouse) => card.picked(mouse.modifiers)
        onDoubleClicked: card.activated()
        onPressAndHold: card.renameAsked()
    }
}
