// The journal tab: the filter header, the day's entries kept at the newest,
// the "[[" picker while a reference is typed, and the composer with the
// screen capture.
import QtQuick
import ZarpIsland
import "focus"

Column {
    id: page
    objectName: "journal-page"
    readonly property var v: journalTab.view
    readonly property real listHeight: 236
    readonly property color gray: "#8e8e93"
    spacing: 10

    Item {
        objectName: "journal-filter"
        visible: page.v.header.length > 0
        width: parent.width
        height: visible ? filterText.implicitHeight : 0
        Text {
            id: filterText
            textFormat: Text.PlainText
            width: parent.width - showAll.implicitWidth - 8
            elide: Text.ElideRight
            text: page.v.header
            color: page.gray
            font.pixelSize: 11
        }
        PlainButton {
            id: showAll
            objectName: "journal-show-all"
            anchors.right: parent.right
            text: page.v.showAll
            size: 11
            onClicked: journalTab.showAll()
        }
    }

    Flickable {
        id: list
        objectName: "journal-list"
        width: parent.width
        height: page.listHeight
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, entries.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds

        function toNewest(animated) {
            const end = Math.max(0, contentHeight - height)
            if (animated && !page.v.reduceMotion && !controller.reduceMotion) {
                scroll.to = end
                scroll.restart()
            } else {
                contentY = end
            }
        }
        NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 200; easing.type: Easing.OutQuad }

        Column {
            id: entries
            width: list.width
            y: list.contentHeight - implicitHeight
            Text {
                textFormat: Text.PlainText
                objectName: "journal-empty"
                visible: page.v.entries.length === 0
                width: parent.width
                topPadding: 10
                bottomPadding: 10
                wrapMode: Text.Wrap
                text: page.v.empty
                color: page.gray
                font.pixelSize: 12
            }
            Repeater {
                model: page.v.entries
                Item {
                    objectName: "journal-entry"
                    width: entries.width
                    height: entryText.implicitHeight + 16
                    Rectangle {
                        width: parent.width
                        height: 0.5
                        color: island.light ? Qt.rgba(0, 0, 0, 0.06) : Qt.rgba(1, 1, 1, 0.06)
                    }
                    JournalText {
                        id: entryText
                        y: 8
                        width: parent.width
                        height: implicitHeight
                        journal: journalTab
                        entryId: modelData
                    }
                }
            }
        }
        property string newest: page.v.lastEntry
        onNewestChanged: if (newest.length > 0) Qt.callLater(toNewest, true)
        onContentHeightChanged: if (!moving && !scroll.running) Qt.callLater(toNewest, false)
        Component.onCompleted: Qt.callLater(toNewest, false)
    }

    Column {
        objectName: "journal-picker"
        visible: page.v.picker
        width: parent.width
        spacing: 2
        Text { textFormat: Text.PlainText; text: page.v.pickerHint; color: page.gray; font.pixelSize: 11 }
        Repeater {
            model: page.v.suggestions
            Rectangle {
                objectName: "journal-suggestion-" + index
                width: parent.width
                height: suggestionText.implicitHeight + 8
                radius: 6
                color: index === page.v.referenceIndex
                       ? (island.light ? Qt.rgba(0, 0, 0, 0.1) : Qt.rgba(1, 1, 1, 0.1)) : "transparent"
                Text {
                    id: suggestionText
                    textFormat: Text.PlainText
                    x: 4
                    y: 4
                    width: parent.width - 8
                    elide: Text.ElideRight
                    text: modelData.title
                    color: island.foreground
                    font.pixelSize: 13
                }
                TapHandler { onTapped: journalTab.insertSuggestion(index) }
            }
        }
    }

    Rectangle {
        objectName: "journal-composer"
        width: parent.width
        height: 44 + 20
        radius: 10
        color: island.surface
        Row {
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 10
            Item {
                objectName: "journal-capture"
                width: 20
                height: 20
                Accessible.role: Accessible.Button
                Accessible.name: page.v.captureLabel
                SymbolGlyph {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    symbol: "scissors"
                    color: page.gray
                }
                TapHandler { onTapped: controller.takeScreenshot() }
                IslandTip { title: page.v.captureTip }
            }
            Flickable {
                id: editorScroll
                width: parent.width - 30
                height: 44
                clip: true
                contentWidth: width
                contentHeight: editor.implicitHeight
                TextEdit {
                    id: editor
                    objectName: "journal-editor"
                    width: editorScroll.width
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: island.light ? "#1c1c1e" : "#e5e5ea"
                    selectionColor: island.phaseColor
                    font.pixelSize: island.fontPt + 2
                    persistentSelection: false
                    Accessible.name: page.v.editorLabel
                    // The document holds the entry, its images as inline
                    // thumbnails; an edit goes back to the entry.
                    JournalEditorDocument {
                        id: entryDocument
                        document: editor.textDocument
                        journal: journalTab
                    }
                    onTextChanged: if (!inputMethodComposing) entryDocument.edited()
                    onCursorPositionChanged: journalTab.caret = cursorPosition
                    onActiveFocusChanged: if (activeFocus) controller.takeKeyboard()
                    // A click asks for the keyboard even when the field
                    // already had the focus inside the window.
                    TapHandler { onPressedChanged: if (pressed) { controller.takeKeyboard(); editor.forceActiveFocus() } }
                    Keys.onPressed: (event) => {
                        if ((event.modifiers & Qt.ControlModifier) && event.key === Qt.Key_V) {
                            event.accepted = journalTab.pasteImage()
                            return
                        }
                        event.accepted = journalTab.editorKey(event.key, event.modifiers, editor.inputMethodComposing)
                    }
                    onCursorRectangleChanged: {
                        if (cursorRectangle.y < editorScroll.contentY) editorScroll.contentY = cursorRectangle.y
                        else if (cursorRectangle.y + cursorRectangle.height > editorScroll.contentY + editorScroll.height)
                            editorScroll.contentY = cursorRectangle.y + cursorRectangle.height - editorScroll.height
                    }
                    Connections {
                        target: journalTab
                        function onChanged() {
                            if (editor.inputMethodComposing) return
                            const start = editor.cursorPosition
                            const wanted = journalTab.takeCaretAfterInsert()
                            const rebuilt = entryDocument.update()
                            if (wanted >= 0 || rebuilt) editor.cursorPosition = Math.min(wanted >= 0 ? wanted : start, editor.length)
                        }
                    }
                }
            }
        }
    }
}
