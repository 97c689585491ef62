// One square card of the shelf: a header (title, age, the program's icon),
// the body by kind (text, a link's host, a colour, a file, a picture or
// video, a grid of grouped pictures, a masked secret), the number badge of
// the first nine cards and, on a picture or video, Preview and Annotate or
// Trim while the pointer rests on it. Copied content is plain text only.
import QtQuick
import QtQuick.Shapes
import ZarpIsland

Item {
    id: card
    property var card
    property real side: 152
    property bool renamingHere: false
    property bool english: true
    readonly property bool hovering: hover.hovered
    // Among the picked cards or, with none picked, the current one.
    readonly property bool marked: shelf.picked.length > 0 ? shelf.picked.indexOf(card.card.id) >= 0
                                                           : card.card.index === shelf.selection
    readonly property bool media: card.card.mediaCard
    readonly property bool band: side >= 200
    readonly property real headerHeight: side < 200 ? 36 : side < 240 ? 48 : side < 280 ? 52 : 56
    readonly property real topInset: side < 200 ? 40 : side < 240 ? 52 : side < 280 ? 56 : 60
    readonly property real gridInset: side < 200 ? 38 : side < 240 ? 50 : side < 280 ? 54 : 58
    readonly property real gradientHeight: side < 200 ? 48 : side < 240 ? 60 : side < 280 ? 64 : 68
    readonly property real bigIcon: side < 240 ? 76 : side < 280 ? 80 : 84
    readonly property string kind: card.card.kind
    readonly property color accent: "#2383e2"
    readonly property color paper: "#ffffff"
    readonly property color primary: "#1d1d1f"
    // What lies behind the card: the strip's own colour.
    property color behind: "#26282c"
    function pick(zh, en) { return card.english ? en : zh }

    width: side
    height: side

    // The selection ring, 4 px outside the card.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: 20
        color: card.accent
        opacity: card.marked ? 1 : 0
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 16
        color: card.paper

        // Layer 1: the background.
        Canvas {
            anchors.fill: parent
            visible: card.kind === "image"
            onPaint: {
                const ctx = getContext("2d")
                ctx.fillStyle = Qt.rgba(0.97, 0.97, 0.97, 1)
                ctx.fillRect(0, 0, width, height)
                ctx.fillStyle = Qt.rgba(0.91, 0.91, 0.91, 1)
                for (let i = 0; i * 8 < height; ++i)
                    for (let j = 0; j * 8 < width; ++j)
                        if ((i + j) % 2 === 0) ctx.fillRect(8 * j, 8 * i, 8, 8)
            }
        }
        Rectangle {
            id: wash
            anchors.fill: parent
            visible: card.kind !== "image"
            readonly property color tintColor: card.kind === "secret" ? "orange" : card.card.tint
            gradient: Gradient {
                GradientStop { position: 0.35; color: "transparent" }
                GradientStop { position: 1.0; color: Qt.rgba(wash.tintColor.r, wash.tintColor.g, wash.tintColor.b, 0.16) }
            }
        }

        // Layer 2: the body.
        Text {
            visible: card.kind === "text"
            x: 12; y: card.topInset
            width: parent.width - 24; height: parent.height - card.topInset - 30
            text: card.card.preview
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            clip: true
            color: card.primary
            font.family: card.card.mono ? "monospace" : Qt.application.font.family
            font.pixelSize: card.card.mono ? 12 : 14
        }
        Column {
            visible: card.kind === "link"
            x: 12; width: parent.width - 24
            anchors.bottom: parent.bottom; anchors.bottomMargin: 32
            spacing: 4
            Text { width: parent.width; text: card.card.host; textFormat: Text.PlainText; color: card.primary; font.pixelSize: 14; font.weight: Font.DemiBold; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
            Text { width: parent.width; text: card.card.preview.trim(); textFormat: Text.PlainText; color: "#86868b"; font.pixelSize: 12; wrapMode: Text.WrapAnywhere; maximumLineCount: 2; elide: Text.ElideRight }
        }
        Rectangle {
            visible: card.kind === "color"
            anchors.fill: parent
            color: card.card.color
            Text {
                anchors.left: parent.left; anchors.bottom: parent.bottom
                anchors.leftMargin: 12; anchors.bottomMargin: 38
                text: card.card.preview.trim().toUpperCase()
                textFormat: Text.PlainText
                color: "white"
                style: Text.Raised; styleColor: "#4d000000"
                font.family: "monospace"; font.pixelSize: 14; font.weight: Font.DemiBold
            }
        }
        Column {
            visible: card.kind === "file" && card.card.media === ""
            x: 12; y: card.topInset; width: parent.width - 24
            spacing: 6
            // The icon theme's picture for the file's type.
            Image { width: 56; height: 56; source: card.card.fileIcon; visible: card.card.fileIcon !== ""; smooth: true }
            SymbolGlyph { width: 56; height: 56; symbol: "doc"; color: "#86868b"; visible: card.card.fileIcon === "" }
            Text { width: parent.width; text: card.card.preview; textFormat: Text.PlainText; color: card.primary; font.pixelSize: 13; font.weight: Font.Medium; wrapMode: Text.WrapAnywhere; maximumLineCount: 2; elide: Text.ElideRight }
        }
        // One picture or video: filling for a file, fitted and at the top for a pasted picture.
        Image {
            visible: card.kind === "image" && card.card.count === 1 || card.card.media !== ""
            anchors.fill: parent
            source: card.card.thumbs[0]
            fillMode: card.kind === "image" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            verticalAlignment: Image.AlignTop
            smooth: true
            cache: false
        }
        // Grouped pictures: a grid of the first four.
        Grid {
            visible: card.kind === "image" && card.card.count > 1
            x: 10; y: card.gridInset
            width: parent.width - 20
            columns: 2; columnSpacing: 6; rowSpacing: 6
            Repeater {
                model: card.kind === "image" && card.card.count > 1 ? card.card.thumbs : []
                delegate: Rectangle {
                    required property var modelData
                    width: (card.width - 26) / 2; height: 46; radius: 5; clip: true
                    color: "#0d000000"
                    Image { anchors.fill: parent; source: parent.modelData; fillMode: Image.PreserveAspectCrop; cache: false }
                }
            }
        }
        // A video's play mark and length, while the pointer is elsewhere.
        Rectangle {
            visible: card.card.media === "video" && !card.hovering
            anchors.centerIn: parent
            width: 40; height: 40; radius: 20
            color: "#73000000"
            SymbolGlyph { anchors.centerIn: parent; width: 18; height: 18; symbol: "play.fill"; color: "white" }
        }
        Rectangle {
            visible: card.card.media === "video" && !card.hovering
            opacity: card.card.duration.length > 0 ? 1 : 0
            x: 8; anchors.bottom: parent.bottom; anchors.bottomMargin: 8
            height: 18; width: lengthText.implicitWidth + 12; radius: 5
            color: "#8c000000"
            Text { id: lengthText; anchors.centerIn: parent; text: card.card.duration.length > 0 ? card.card.duration : "0:00"; textFormat: Text.PlainText; color: "white"; font.pixelSize: 11; font.weight: Font.DemiBold; font.family: "monospace" }
        }
        Column {
            visible: card.kind === "secret"
            x: 12; y: card.topInset; width: parent.width - 24
            spacing: 8
            Text { width: parent.width; text: card.card.preview; textFormat: Text.PlainText; color: card.primary; font.family: "monospace"; font.pixelSize: 13; wrapMode: Text.WrapAnywhere; maximumLineCount: 3; elide: Text.ElideRight }
            Text { width: parent.width; text: card.pick("已打码 · 只在内存 · 5 分钟后清除", "Masked · memory only · cleared in 5 min"); textFormat: Text.PlainText; color: "#e67e00"; font.pixelSize: 11; wrapMode: Text.Wrap }
        }

        // Layer 3: Preview and Annotate or Trim over a picture or video.
        Rectangle {
            anchors.fill: parent
            visible: opacity > 0
            opacity: card.hovering && card.media && !card.renamingHere ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            color: "#2e000000"
            Row {
                anchors.centerIn: parent
                spacing: 12
                HoverButton { symbol: "eye.fill"; tipTitle: card.pick("预览", "Preview"); tipKeys: "Space"; onPressed: shelf.showPreview(card.card.index) }
                HoverButton {
                    visible: card.card.editable === "image"
                    symbol: "pencil"; tipTitle: card.pick("标注", "Annotate"); tipKeys: "Ctrl+E"
                    onPressed: shelf.editMedia(card.card.index)
                }
                HoverButton {
                    visible: card.card.editable === "video"
                    symbol: "scissors"; tipTitle: card.pick("剪辑", "Trim"); tipKeys: "Ctrl+E"
                    onPressed: shelf.editMedia(card.card.index)
                }
            }
        }

        // Layer 4: the header, a row on small cards, a band from 200 px.
        Rectangle {
            visible: card.media
            width: parent.width; height: card.gradientHeight
            // Dark enough behind the white label on a white picture too.
            gradient: Gradient {
                GradientStop { position: 0; color: "#a6000000" }
                GradientStop { position: 0.6; color: "#66000000" }
                GradientStop { position: 1; color: "#00000000" }
            }
        }
        Item {
            id: header
            width: parent.width
            height: card.headerHeight
            clip: true
            Rectangle { anchors.fill: parent; visible: card.band && !card.media; color: card.card.tint }
            Image {
                visible: card.band && card.card.icon !== ""
                width: card.bigIcon; height: card.bigIcon
                anchors.right: parent.right; anchors.rightMargin: -14
                anchors.verticalCenter: parent.verticalCenter
                source: card.card.icon
                smooth: true
            }
            Row {
                x: card.band ? 14 : 12
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - (card.band ? 14 : 8)
                spacing: 5
                Column {
                    visible: !card.renamingHere
                    width: parent.width - (smallIcon.visible ? 25 : 0)
                    spacing: 1
                    anchors.verticalCenter: parent.verticalCenter
                    Row {
                        visible: !card.band
                        spacing: 5
                        width: parent.width
                        Text { id: rowTitle; width: Math.min(implicitWidth, parent.width - rowAge.implicitWidth - 5); text: card.card.title; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 13; font.weight: Font.DemiBold; color: card.media ? "white" : Qt.rgba(0.11, 0.11, 0.12, 0.85); style: card.media ? Text.Outline : Text.Normal; styleColor: "#59000000" }
                        Text { id: rowAge; text: card.card.age; textFormat: Text.PlainText; font.pixelSize: 13; color: card.media ? "#ccffffff" : Qt.rgba(0.11, 0.11, 0.12, 0.5) }
                    }
                    Text { visible: card.band; width: parent.width; text: card.card.title; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 15; font.weight: Font.Medium; color: "white"; style: Text.Raised; styleColor: "#33000000" }
                    Text { visible: card.band; text: card.card.age; textFormat: Text.PlainText; font.pixelSize: 12; color: "#ccffffff" }
                }
                // The rename field, on small and large cards alike.
                Rectangle {
                    visible: card.renamingHere
                    width: parent.width; height: 22; radius: 4
                    anchors.verticalCenter: parent.verticalCenter
                    color: card.paper
                    border.color: card.accent; border.width: 1
                    TextInput {
                        id: renameInput
                        anchors.fill: parent; anchors.leftMargin: 4; anchors.rightMargin: 4
                        verticalAlignment: TextInput.AlignVCenter
                        font.pixelSize: 13; font.weight: Font.DemiBold
                        color: card.primary
                        clip: true
                        text: card.renamingHere ? shelf.editingName : ""
                        onTextEdited: shelf.editingName = text
                        Keys.priority: Keys.BeforeItem
                        Keys.onPressed: (event) => {
                            const answer = shelf.handleKey(event.key, event.modifiers, event.text)
                            event.accepted = answer !== 0
                        }
                        Text { anchors.fill: parent; verticalAlignment: Text.AlignVCenter; visible: parent.text.length === 0; text: card.pick("名称", "Name"); textFormat: Text.PlainText; color: "#86868b"; font.pixelSize: 13 }
                    }
                    onVisibleChanged: if (visible) Qt.callLater(() => renameInput.forceActiveFocus())
                }
                Image {
                    id: smallIcon
                    visible: !card.band && card.card.icon !== ""
                    width: 20; height: 20; opacity: 0.9
                    anchors.verticalCenter: parent.verticalCenter
                    source: card.card.icon
                    smooth: true
                }
            }
        }

        // Layer 5: the number that Ctrl+1 … Ctrl+9 picks.
        Rectangle {
            visible: card.card.index <= 8
            anchors.right: parent.right; anchors.bottom: parent.bottom
            anchors.margins: 8
            height: 18; width: badgeRow.implicitWidth + 12; radius: 5
            color: Qt.rgba(1, 1, 1, 0.85)
            Rectangle { anchors.fill: parent; radius: 5; color: Qt.rgba(0, 0, 0, 0.05) }
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 3
                SymbolGlyph { width: 9; height: 9; anchors.verticalCenter: parent.verticalCenter; symbol: "line.3.horizontal"; color: "#86868b" }
                Text { text: card.card.index + 1; textFormat: Text.PlainText; color: "#86868b"; font.pixelSize: 11; font.weight: Font.Medium; font.family: "monospace" }
            }
        }

        // The corners outside the rounded card, in what lies behind it (the
        // ring or the strip), so pictures keep to the card's shape; drawn,
        // not masked, so it needs no graphics layer.
        Shape {
            anchors.fill: parent
            ShapePath {
                fillColor: card.marked ? card.accent : card.behind
                strokeWidth: -1
                fillRule: ShapePath.OddEvenFill
                PathSvg {
                    path: {
                        const w = face.width, h = face.height, r = 16
                        return `M 0 0 H ${w} V ${h} H 0 Z M ${r} 0 H ${w - r} Q ${w} 0 ${w} ${r} V ${h - r} Q ${w} ${h} ${w - r} ${h}`
                             + ` H ${r} Q 0 ${h} 0 ${h - r} V ${r} Q 0 0 ${r} 0 Z`
                    }
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            z: -1
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            // A left press that travels the platform's drag distance drags
            // the card out instead of clicking it; the strip does not take
            // such a press over for scrolling (the wheel scrolls it).
            preventStealing: true
            property point pressAt
            property bool dragged: false
            onPressed: (mouse) => { pressAt = Qt.point(mouse.x, mouse.y); dragged = false }
            onPositionChanged: (mouse) => {
                if (dragged || !(mouse.buttons & Qt.LeftButton)) return
                if (Math.abs(mouse.x - pressAt.x) + Math.abs(mouse.y - pressAt.y) < Qt.styleHints.startDragDistance) return
                dragged = true
                const at = card.mapToItem(null, 0, 0), grip = mapToItem(card, pressAt.x, pressAt.y)
                shelf.dragCard(card.card.index, Qt.rect(at.x, at.y, card.width, card.height), grip)
            }
            onClicked: (mouse) => {
                if (dragged) return
                if (mouse.button === Qt.RightButton || (mouse.modifiers & Qt.MetaModifier)) shelf.openCardMenu(card.card.index)
                else shelf.click(card.card.index, mouse.modifiers)
            }
            onDoubleClicked: (mouse) => { if (mouse.button === Qt.LeftButton && !dragged) shelf.doubleClick(card.card.index) }
        }
    }
    HoverHandler { id: hover }

    component HoverButton: Item {
        id: hb
        property string symbol
        property string tipTitle
        property string tipKeys
        signal pressed()
        width: 32; height: 32
        Rectangle { anchors.fill: parent; radius: 16; color: Qt.rgba(1, 1, 1, 0.92) }
        SymbolGlyph { anchors.centerIn: parent; width: 13; height: 13; symbol: hb.symbol; color: Qt.rgba(0, 0, 0, 0.8) }
        HoverHandler { id: hbHover }
        MouseArea { anchors.fill: parent; onClicked: hb.pressed() }
        ClipTip { title: hb.tipTitle; keys: hb.tipKeys; offset: 28; hovered: hbHover.hovered }
    }
}
