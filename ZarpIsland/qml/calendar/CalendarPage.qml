// The calendar tab: today on the left, the following days on the right;
// every row opens its event in the main window.
import QtQuick
import ZarpIsland

Row {
    id: page
    objectName: "calendar-page"
    readonly property var v: calendarTab.view
    readonly property color gray: "#8e8e93"
    readonly property real column: (width - 18) / 2
    spacing: 18

    component AgendaRow: Rectangle {
        id: row
        property var item
        width: parent ? parent.width : 0
        height: 24
        radius: 7
        opacity: item.past ? 0.45 : 1
        color: Qt.rgba(item.color.r, item.color.g, item.color.b, item.current ? 0.3 : hover.hovered ? 0.24 : 0.15)
        objectName: "calendar-row-" + item.id
        Accessible.role: Accessible.Button
        Accessible.name: item.title + " " + item.time
        Accessible.onPressAction: calendarTab.openEvent(item.id)
        Rectangle {
            id: bar
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            width: 3
            height: 12
            radius: 1.5
            color: row.item.color
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: bar.right; leftMargin: 7; right: time.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
            text: row.item.title
            color: row.item.tint
            font.pixelSize: 12
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            id: time
            textFormat: Text.PlainText
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: row.item.time
            color: page.gray
            font.pixelSize: 11
            font.family: "monospace"
        }
        HoverHandler { id: hover }
        TapHandler { onTapped: calendarTab.openEvent(row.item.id) }
        IslandTip { title: row.item.title }
    }

    Column {
        width: page.column
        spacing: 6
        Row {
            spacing: 8
            bottomPadding: 2
            Text {
                textFormat: Text.PlainText
                objectName: "calendar-day"
                text: page.v.dayOfMonth
                color: island.foreground
                font.pixelSize: 34
                font.weight: Font.DemiBold
            }
            Column {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                spacing: 1
                Text {
                    textFormat: Text.PlainText
                    text: page.v.weekday
                    color: page.v.red
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    text: page.v.todayKey
                    color: page.gray
                    font.pixelSize: 11
                    font.family: "monospace"
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "calendar-today-empty"
            visible: page.v.today.length === 0
            height: 24
            verticalAlignment: Text.AlignVCenter
            text: page.v.todayEmpty
            color: page.gray
            font.pixelSize: 12
        }
        Repeater {
            model: page.v.today
            AgendaRow { item: modelData }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "calendar-today-more"
            visible: page.v.todayMore.length > 0
            text: page.v.todayMore
            color: page.gray
            font.pixelSize: 11
        }
    }

    Column {
        width: page.column
        spacing: 6
        Text {
            textFormat: Text.PlainText
            objectName: "calendar-days-empty"
            visible: page.v.days.length === 0
            topPadding: 12
            text: page.v.daysEmpty
            color: page.gray
            font.pixelSize: 12
        }
        Repeater {
            model: page.v.days
            Column {
                width: parent.width
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    height: 18
                    verticalAlignment: Text.AlignBottom
                    text: modelData.header
                    color: page.gray
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                Repeater {
                    model: modelData.rows
                    AgendaRow { item: modelData }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "calendar-days-more"
            visible: page.v.daysMore.length > 0
            text: page.v.daysMore
            color: page.gray
            font.pixelSize: 11
        }
    }
}
