// The clipboard shelf: pinboard tabs and the search field above a strip of
// cards. Everything copied is shown as plain text; pictures come from the
// history's own files.
import QtQuick

Rectangle {
    id: root
    color: "#1e1f22"
    focus: true
    readonly property color accent: "#2383e2"
    readonly property bool en: shelf.english
    property string renaming: ""

    Keys.onLeftPressed: shelf.move(-1)
    Keys.onRightPressed: shelf.move(1)
    Keys.onReturnPressed: (event) => shelf.paste((event.modifiers & Qt.ShiftModifier) !== 0)
    Keys.onEscapePressed: shelf.hide()
    Keys.onDeletePressed: shelf.remove()
    Keys.onSpacePressed: shelf.open()

    Row {
        id: header
        x: 16; y: 10
        height: 26
        spacing: 8

        Repeater {
            model: [{ id: "", name: root.en ? "History" : "历史", color: root.accent }].concat(shelf.pinboards)
            delegate: Rectangle {
                required property var modelData
                readonly property bool chosen: shelf.board === modelData.id
                height: 26
                width: tabLabel.implicitWidth + 28
                radius: 13
                color: chosen ? "#3a3c42" : "transparent"
                border.color: chosen ? "transparent" : "#3a3c42"
                Rectangle {
                    x: 10; anchors.verticalCenter: parent.verticalCenter
                    width: 8; height: 8; radius: 4
                    color: modelData.color
                }
                Text {
                    id: tabLabel
                    x: 22; anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "#e8e8ea"
                    font.pixelSize: 13
                }
                MouseArea { anchors.fill: parent; onClicked: shelf.selectBoard(modelData.id) }
            }
        }
    }

    Rectangle {
        id: pauseButton
        anchors.right: search.left
        anchors.rightMargin: 8
        y: 10
        height: 26
        width: pauseLabel.implicitWidth + 24
        radius: 13
        color: shelf.paused ? "#3a3c42" : "transparent"
        border.color: "#3a3c42"
        Text {
            id: pauseLabel
            anchors.centerIn: parent
            text: shelf.paused ? (root.en ? "Resume" : "恢复") : (root.en ? "Pause 1 h" : "暂停 1 小时")
            textFormat: Text.PlainText
            color: "#e8e8ea"
            font.pixelSize: 13
        }
        MouseArea {
            anchors.fill: parent
            onClicked: shelf.paused ? shelf.resumeRecording() : shelf.pauseRecording(60)
        }
    }

    Rectangle {
        id: search
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 10
        width: 240; height: 26; radius: 13
        color: "#2b2d31"
        TextInput {
            id: searchInput
            anchors.fill: parent
            anchors.leftMargin: 12; anchors.rightMargin: 12
            verticalAlignment: TextInput.AlignVCenter
            color: "#e8e8ea"
            font.pixelSize: 13
            clip: true
            onTextEdited: shelf.setQuery(text)
        }
        Text {
            anchors.fill: searchInput
            verticalAlignment: Text.AlignVCenter
            visible: searchInput.text.length === 0
            text: root.en ? "Search" : "搜索"
            textFormat: Text.PlainText
            color: "#8b8d93"
            font.pixelSize: 13
        }
    }

    ListView {
        id: strip
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        model: shelf.cards
        currentIndex: shelf.selection
        highlightFollowsCurrentItem: false
        onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
        delegate: ClipCardView {
            required property var modelData
            required property int index
            card: modelData
            height: strip.height
            width: height
            current: index === shelf.selection
            english: root.en
            renamingHere: root.renaming === modelData.id
            onPicked: (modifiers) => { shelf.click(index, modifiers); root.forceActiveFocus() }
            onActivated: shelf.paste(false)
            onRenameAsked: root.renaming = modelData.id
            onRenamed: (title) => { shelf.rename(modelData.id, title); root.renaming = ""; root.forceActiveFocus() }
        }
    }

    Text {
        id: footer
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        height: 16
        text: shelf.notice.length > 0 ? shelf.notice
              : shelf.cards.length === 0 ? (root.en ? "Nothing copied yet" : "还没有复制内容")
              : (root.en ? "Return pastes · Shift+Return pastes as plain text · Esc closes"
                         : "回车粘贴 · Shift+回车粘贴为纯文本 · Esc 关闭")
        textFormat: Text.PlainText
        color: "#8b8d93"
        font.pixelSize: 11
    }

    Text {
        anchors.left: footer.right
        anchors.leftMargin: 10
        anchors.verticalCenter: footer.verticalCenter
        visible: shelf.noticeAction.length > 0
        text: shelf.noticeAction
        textFormat: Text.PlainText
        color: root.accent
        font.pixelSize: 11
        font.bold: true
        MouseArea { anchors.fill: parent; onClicked: shelf.resumeRecording() }
    }
}
