// The preview beside the selected card, inside a speech bubble whose tail
// points at the card: a header (close, title, recognise text, open, copy or
// cancel and save), the body at the size the previewer computed, and a
// footer (the detail or a status on the left, the program and age on the
// right). Outside text is plain text throughout.
import QtQuick
import QtQuick.Shapes
import ZarpIsland

Item {
    id: root
    readonly property var entry: preview.entry
    readonly property bool en: shelf.english
    readonly property string kind: entry.kind || "text"
    readonly property color window: "#2b2d31"
    readonly property color ink: "#e8e8ea"
    readonly property color muted: "#8b8d93"
    readonly property color accent: "#2383e2"
    readonly property color paper: "#1e1f22"
    function pick(zh, english) { return root.en ? english : zh }
    property string draft: ""

    // The bubble, its tail's tip at the window's bottom edge.
    Shape {
        anchors.fill: parent
        ShapePath {
            fillColor: root.window
            strokeColor: "#1fffffff"
            strokeWidth: 0.5
            PathSvg { path: bubblePath(root.width, root.height, preview.tail) }
        }
    }
    function bubblePath(w, h, tail) {
        const b = h - 10, r = 12
        const x = Math.min(Math.max(tail, 24), w - 24)
        return `M ${r} 0 H ${w - r} Q ${w} 0 ${w} ${r} V ${b - r} Q ${w} ${b} ${w - r} ${b} H ${x + 11}`
             + ` Q ${x + 3} ${b + 2} ${x} ${h} Q ${x - 3} ${b + 2} ${x - 11} ${b} H ${r} Q 0 ${b} 0 ${b - r} V ${r} Q 0 0 ${r} 0 Z`
    }

    Column {
        x: 8
        width: parent.width - 16
        // Header.
        Item {
            width: parent.width
            height: 37
            Row {
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Item {
                    width: 16; height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    SymbolGlyph { anchors.fill: parent; symbol: "xmark.circle.fill"; color: root.muted }
                    MouseArea { anchors.fill: parent; onClicked: preview.close() }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.entry.title || ""
                    textFormat: Text.PlainText
                    color: root.ink
                    font.pixelSize: 14; font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, root.width - 260)
                }
            }
            Row {
                anchors.right: parent.right; anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                IconButton {
                    visible: root.kind === "image"
                    symbol: "text.viewfinder"; tipTitle: root.pick("识别文字并复制", "Copy recognized text")
                    onPressed: preview.recognize()
                }
                IconButton {
                    visible: root.entry.canOpen === true
                    symbol: "arrow.up.forward.app"; tipTitle: root.pick("打开", "Open"); tipKeys: "Ctrl+O"
                    onPressed: preview.openTarget()
                }
                TextButton { visible: preview.editing; label: root.pick("取消", "Cancel"); onPressed: preview.close() }
                TextButton { visible: preview.editing; label: root.pick("保存", "Save"); strong: true; onPressed: preview.save(root.draft) }
                TextButton { visible: !preview.editing; label: root.pick("复制", "Copy"); onPressed: preview.copy() }
            }
        }
        // Body.
        Rectangle {
            width: root.entry.contentWidth || 0
            height: root.entry.contentHeight || 0
            anchors.horizontalCenter: parent.horizontalCenter
            radius: 6
            clip: true
            color: root.paper

            Canvas {
                anchors.fill: parent
                visible: root.kind === "image"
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
            // Decoded off the main thread at the size it is drawn (a
            // 6000 × 4000 picture is never decoded whole).
            Image {
                visible: root.kind === "image"
                anchors.fill: parent
                source: root.kind === "image" ? root.entry.fileUrl : ""
                sourceSize.width: Math.max(1, Math.ceil(width * Screen.devicePixelRatio))
                sourceSize.height: Math.max(1, Math.ceil(height * Screen.devicePixelRatio))
                autoTransform: false
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                smooth: true
                cache: false
            }
            Loader {
                id: player
                objectName: "player"
                anchors.fill: parent
                // Qt Multimedia draws through the GPU; the software scene graph shows the frame.
                active: root.kind === "video" && root.GraphicsInfo.api !== GraphicsInfo.Software
                source: active ? "ClipVideo.qml" : ""
                onLoaded: item.source = root.entry.fileUrl
            }
            // Without Qt Multimedia: the video's frame, as the card shows it.
            Image {
                objectName: "videoFrame"
                anchors.fill: parent
                visible: root.kind === "video" && player.status !== Loader.Ready
                source: visible ? root.entry.thumb : ""
                fillMode: Image.PreserveAspectFit
                cache: false
                SymbolGlyph { anchors.centerIn: parent; width: 28; height: 28; symbol: "play.fill"; color: "white" }
            }
            Row {
                visible: root.kind === "file"
                anchors.fill: parent; anchors.margins: 14
                spacing: 14
                Image { width: 72; height: 72; anchors.verticalCenter: parent.verticalCenter; source: root.entry.fileIcon || ""; visible: (root.entry.fileIcon || "") !== ""; smooth: true }
                SymbolGlyph { width: 72; height: 72; anchors.verticalCenter: parent.verticalCenter; symbol: "doc"; color: root.muted; visible: (root.entry.fileIcon || "") === "" }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 100
                    spacing: 4
                    Text { width: parent.width; text: root.entry.fileName || ""; textFormat: Text.PlainText; color: root.ink; font.pixelSize: 15; font.weight: Font.DemiBold; wrapMode: Text.WrapAnywhere; maximumLineCount: 2; elide: Text.ElideRight }
                    TextEdit { width: parent.width; text: root.entry.folder || ""; textFormat: TextEdit.PlainText; readOnly: true; selectByMouse: true; color: root.muted; font.pixelSize: 12; wrapMode: TextEdit.WrapAnywhere }
                }
            }
            Flickable {
                visible: root.kind === "text" && !preview.editing
                anchors.fill: parent
                contentHeight: fullText.height + 24
                clip: true
                TextEdit {
                    id: fullText
                    x: 12; y: 12; width: parent.width - 24
                    text: root.entry.fullText || ""
                    textFormat: TextEdit.PlainText
                    readOnly: true; selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: root.ink
                    font.family: root.entry.mono ? "monospace" : Qt.application.font.family
                    font.pixelSize: root.entry.mono ? 13 : 14
                }
            }
            TextEdit {
                id: editor
                visible: preview.editing
                anchors.fill: parent; anchors.margins: 6
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                color: root.ink
                font.family: root.entry.mono ? "monospace" : Qt.application.font.family
                font.pixelSize: root.entry.mono ? 13 : 14
                onTextChanged: root.draft = text
                Keys.onPressed: (event) => {
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                        preview.save(root.draft); event.accepted = true
                    } else if (event.key === Qt.Key_Escape && editor.preeditText.length === 0) {
                        // Esc while an input method composes goes to it.
                        preview.close(); event.accepted = true
                    }
                }
                Component.onCompleted: if (preview.editing) { text = root.entry.fullText || ""; Qt.callLater(() => editor.forceActiveFocus()) }
            }
            Column {
                visible: root.kind === "link" && !preview.editing
                anchors.fill: parent; anchors.margins: 14
                spacing: 6
                Text { text: root.entry.host || ""; textFormat: Text.PlainText; color: root.ink; font.pixelSize: 17; font.weight: Font.DemiBold }
                TextEdit { width: parent.width; text: (root.entry.preview || "").trim(); textFormat: TextEdit.PlainText; readOnly: true; selectByMouse: true; color: root.muted; font.pixelSize: 13; wrapMode: TextEdit.WrapAnywhere }
            }
            Rectangle { visible: root.kind === "color"; anchors.fill: parent; color: root.entry.color || "gray" }
            Rectangle {
                visible: root.kind === "secret"
                anchors.fill: parent
                color: Qt.rgba(1, 0.6, 0, 0.1)
                Text { anchors.centerIn: parent; width: parent.width - 24; horizontalAlignment: Text.AlignHCenter; text: root.entry.preview || ""; textFormat: Text.PlainText; color: root.ink; font.family: "monospace"; font.pixelSize: 15; wrapMode: Text.WrapAnywhere }
            }
        }
        // Footer.
        Item {
            width: parent.width
            height: 37
            Text {
                x: 6; anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24 - rightText.width
                text: preview.editing ? root.pick("Ctrl+↩ 保存 · Esc 取消；保存后按纯文本保存", "Ctrl+↩ saves · Esc cancels; saved as plain text")
                                      : (preview.status.length > 0 ? preview.status : (root.entry.detail || ""))
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.muted
                font.pixelSize: 12
            }
            Text {
                id: rightText
                anchors.right: parent.right; anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width / 2 - 12)
                horizontalAlignment: Text.AlignRight
                text: (root.entry.app || "") + " · " + (root.entry.age || "")
                textFormat: Text.PlainText
                elide: Text.ElideLeft
                color: root.muted
                font.pixelSize: 12
            }
        }
    }

    component IconButton: Item {
        id: ib
        property string symbol
        property string tipTitle
        property string tipKeys
        signal pressed()
        width: 18; height: 18
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        SymbolGlyph { anchors.fill: parent; symbol: ib.symbol; color: root.ink }
        HoverHandler { id: ibHover }
        MouseArea { anchors.fill: parent; onClicked: ib.pressed() }
        ClipTip { title: ib.tipTitle; keys: ib.tipKeys; hovered: ibHover.hovered }
    }
    component TextButton: Rectangle {
        id: tb
        property string label
        property bool strong: false
        signal pressed()
        height: 24; width: tbText.implicitWidth + 20; radius: 6
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: strong ? root.accent : "#12ffffff"
        Text { id: tbText; anchors.centerIn: parent; text: tb.label; textFormat: Text.PlainText; color: tb.strong ? "white" : root.ink; font.pixelSize: 13; font.weight: tb.strong ? Font.DemiBold : Font.Medium }
        MouseArea { anchors.fill: parent; onClicked: tb.pressed() }
    }
}
