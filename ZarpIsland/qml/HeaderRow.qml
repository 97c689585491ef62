// The expanded island's top row, level with the notch: the left tabs, the
// gap as wide as the notch, the right tabs with the tab hint, and the
// keep-awake cup (while the keep-awake tab is hidden), the sound, settings
// and (on the cat tab) chat buttons; the agents' quota
// meters sit between the leading tabs and the notch. The spacing comes from
// the model's fit, which shrinks it toward 12 points until the row fits.
import QtQuick
import "agents"

Item {
    id: row
    objectName: "header-row"
    height: 32
    readonly property var fit: island.headerFit
    readonly property real buttonWidth: fit.spacing + 14
    readonly property bool en: island.english
    readonly property var slots: { island.headerFit; return island.rightTabSlots() }

    // Where the row's tabs and the notch gap are, for a Control-drag's drop
    // (window coordinates, as the drop is read).
    function reportFrames() {
        const root = row.Window.contentItem
        island.reportIconFrame("e-notch", notchGap.mapToItem(root, 0, 0, notchGap.width, notchGap.height))
        for (const repeater of [leftTabs, rightTabs])
            for (let i = 0; i < repeater.count; ++i) {
                const tab = repeater.itemAt(i)
                island.reportIconFrame("e-" + tab.tab, tab.mapToItem(root, 0, 0, tab.width, tab.height))
            }
    }

    // The leading group slides toward the riding cat's compact place as
    // the body closes.
    readonly property var cat: controller.ridingCat(island.panelWidth, controller.notchWidth, controller.sideWidth,
                                                    true, true, true)
    // A Translate each: an item's `transform` list tells of no change, so
    // the quotas cannot bind to the leading group's.
    readonly property real slide: controller.headerSlideOffset(row.cat.compact.x, row.cat.expanded.x,
                                                               controller.shownExpansion, controller.hoverScale)
    Row {
        id: leftGroup
        x: (row.fit.narrow ? 8 : 12) + 12
        transform: Translate { x: row.slide }
        anchors.verticalCenter: parent.verticalCenter
        spacing: row.fit.narrow ? 8 : 4
        Repeater {
            id: leftTabs
            model: row.fit.left
            HeaderTab {
                tab: modelData; fixedInsets: true; narrow: row.fit.narrow; tabSpacing: 0
                onDragStarted: row.reportFrames()
            }
        }
    }

    // Between the leading tabs and the notch: on the agents tab the
    // new-session button, then the agents' quotas, a meter each, or the
    // one in detail as a row fitted to that space.
    Row {
        id: quotas
        objectName: "header-quotas"
        x: leftGroup.x + leftGroup.width + 10
        transform: Translate { x: row.slide }
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        HeaderButton {
            id: newSession
            objectName: "header-new-session"
            visible: island.tab === 4
            width: 22
            anchors.verticalCenter: parent.verticalCenter
            symbol: "plus"
            tint: launcher && launcher.open ? island.foreground : "gray"
            label: row.en ? "New AI session" : "新建 AI 会话"
            tip: row.en ? "New session" : "新建会话"
            onClicked: if (launcher) launcher.toggle()
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: controller.showLauncherMenu()
            }
        }
        HeaderButton {
            id: cleanUp
            objectName: "header-clean-up"
            visible: island.tab === 4
            width: 22
            anchors.verticalCenter: parent.verticalCenter
            symbol: "sparkles"
            tint: "gray"
            label: row.en ? "Clean up AI sessions" : "清扫 AI 会话"
            tip: row.en ? "Clean up sessions" : "清扫会话"
            onClicked: controller.cleanUpAgentSessions()
        }
        QuotaInline {
            anchors.verticalCenter: parent.verticalCenter
            available: Math.max(0, notchGap.x - quotas.x - 8 - (newSession.visible ? newSession.width + 4 : 0)
                                - (cleanUp.visible ? cleanUp.width + 4 : 0))
        }
        Repeater {
            model: usage.detailSource.length > 0 ? [] : usage.meters
            QuotaMeter { anchors.verticalCenter: parent.verticalCenter }
        }
    }

    Item {
        id: notchGap
        objectName: "header-notch"
        x: row.fit.side
        width: row.fit.notch
        height: parent.height
    }

    Row {
        id: rightGroup
        x: row.fit.side + row.fit.notch + row.fit.rightLead
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            id: rightTabs
            model: row.fit.right
            HeaderTab {
                tab: modelData; narrow: row.fit.narrow; tabSpacing: row.fit.spacing
                slot: row.slots[String(modelData)]
                onDragStarted: row.reportFrames()
            }
        }
    }

    Text {
        id: hint
        textFormat: Text.PlainText
        objectName: "tab-hint"
        x: rightGroup.x + rightGroup.width + (row.fit.right.length > 0 ? 6 : 0)
        width: Math.max(0, buttons.x - x - 4)
        anchors.verticalCenter: parent.verticalCenter
        visible: text.length > 0
        opacity: visible ? 1 : 0
        Behavior on opacity { enabled: !controller.reduceMotion; NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
        text: island.tabHint
        elide: Text.ElideRight
        color: "gray"
        font.pixelSize: 11
    }

    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: row.fit.base - row.fit.spacing / 2 + 12; verticalCenter: parent.verticalCenter }
        HeaderButton {
            objectName: "header-keep-awake"
            visible: keepAwakeButton && keepAwakeButton.shown
            width: row.buttonWidth
            symbol: keepAwakeButton ? keepAwakeButton.symbol : "cup.and.saucer"
            tint: keepAwakeButton ? keepAwakeButton.tint : "gray"
            label: keepAwakeButton ? keepAwakeButton.label : ""
            tip: keepAwakeButton ? keepAwakeButton.statusLine : ""
            onClicked: controller.showKeepAwakeMenu()
        }
        HeaderButton {
            objectName: "header-sound"
            width: row.buttonWidth
            symbol: island.soundOn ? "speaker.wave.2.fill" : "speaker.slash.fill"
            label: row.en ? "Sound" : "声音"
            tip: island.soundOn ? (row.en ? "Mute sounds" : "关掉声音") : (row.en ? "Turn sounds on" : "打开声音")
            Accessible.description: island.soundOn ? (row.en ? "On" : "开") : (row.en ? "Off" : "关")
            onClicked: island.toggleSound()
        }
        HeaderButton {
            objectName: "header-settings"
            width: row.buttonWidth
            symbol: "gearshape.fill"
            label: row.en ? "Settings" : "设置"
            tip: (row.en ? "Settings" : "设置") + "  ⌃,"
            onClicked: controller.openSettings()
        }
        HeaderButton {
            objectName: "header-talk"
            visible: island.tab === 3
            width: row.buttonWidth
            symbol: "bubble.left.and.bubble.right"
            tint: island.catChatOpen ? island.foreground : "gray"
            label: row.en ? "Talk to the cat" : "和小猫对话"
            tip: island.catChatOpen ? (row.en ? "Hide the chat" : "收起对话") : (row.en ? "Talk to the cat" : "和小猫对话")
            onClicked: island.toggleCatChat()
        }
    }
}
