// A request card's header: the agent's mark and cursor (a button that shows
// or hides the long content when the card has any), the session's title,
// the host tag, the request's age and the hand-back button; the prompt
// below. Nothing in the inline form.
import QtQuick

Item {
    id: header
    property var card
    property bool inlineForm: false
    property bool canExpand: false
    property string expandTip: ""
    signal toggle()
    readonly property var info: card ? card.header : ({})
    readonly property bool hasSubtitle: (info.subtitle || "").length > 0
    visible: !inlineForm
    width: parent ? parent.width : 300
    height: inlineForm ? 0 : (hasSubtitle ? 40 : 26)

    Row {
        id: logo
        spacing: 6
        height: header.height
        Item {
            width: 26
            height: 26
            anchors.verticalCenter: parent.verticalCenter
            AgentMark { anchors.centerIn: parent; row: header.info.mark }
        }
        AgentCursor {
            anchors.verticalCenter: parent.verticalCenter
            row: header.info.mark
            animated: agents.animated
        }
        Accessible.role: header.canExpand ? Accessible.Button : Accessible.Graphic
        Accessible.name: header.expandTip
        TapHandler {
            enabled: header.canExpand
            onTapped: header.toggle()
        }
    }
    Column {
        anchors { left: logo.right; leftMargin: 14; right: parent.right }
        spacing: 4
        Item {
            width: parent.width
            height: 18
            Row {
                id: trailing
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 6
                AgentTag { visible: (header.info.host || "").length > 0; text: header.info.host || ""; tint: "#64D2FF" }
                AgentTag { text: header.info.age || ""; tint: "#8E8E93" }
                Rectangle {
                    objectName: "agent-hand-back"
                    width: handRow.implicitWidth + 10
                    height: 15
                    radius: 4
                    color: Qt.rgba(0.39, 0.82, 1, 0.18)
                    Accessible.role: Accessible.Button
                    Accessible.name: header.info.handBackTip || ""
                    Row {
                        id: handRow
                        anchors.centerIn: parent
                        spacing: 3
                        Text {
                            text: header.info.handBack || ""
                            textFormat: Text.PlainText
                            color: "#64D2FF"
                            font.pixelSize: 10
                            font.weight: Font.Medium
                        }
                        Text {
                            text: "↗"
                            textFormat: Text.PlainText
                            color: "#64D2FF"
                            font.pixelSize: 8
                            font.weight: Font.Bold
                        }
                    }
                    TapHandler { onTapped: agents.handBack(header.card.id) }
                }
            }
            Text {
                anchors { left: parent.left; right: trailing.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                text: header.info.title || ""
                textFormat: Text.PlainText
                color: island.foreground
                font.pixelSize: 12
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
        Text {
            visible: header.hasSubtitle
            width: parent.width
            height: 18
            verticalAlignment: Text.AlignVCenter
            text: header.info.subtitle || ""
            textFormat: Text.PlainText
            color: "#8E8E93"
            font.pixelSize: 11
            elide: Text.ElideRight
        }
    }
}
