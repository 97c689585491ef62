// The frame of one tab's page: the paddings of its tab, a scroll view
// unless the page scrolls by itself (git), the message line under the page,
// and the report of the page's natural height, by which the controller
// sizes the body. A page is an Item that the frame gives its width; it
// states its height as implicitHeight.
import QtQuick

Item {
    id: frame
    objectName: "page-frame"

    property int tab: -1
    property Component page
    readonly property var spec: island.pageFrame(tab)
    readonly property Item pageItem: pageLoader.item
    // Paddings and the message line included: what the body must hold.
    readonly property real naturalHeight: stack.implicitHeight + spec.top + spec.bottom

    function report() {
        if (visible && naturalHeight > 0) island.reportContentHeight(naturalHeight)
    }
    onNaturalHeightChanged: report()
    onTabChanged: report()
    onVisibleChanged: report()
    Component.onCompleted: report()
    // The island forgot the measured height (its content changed): measure
    // again once this turn's layout is done.
    Connections {
        target: island
        ignoreUnknownSignals: true
        function onContentHeightForgotten() { Qt.callLater(frame.report) }
    }

    Flickable {
        id: scroller
        objectName: "page-scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: frame.naturalHeight
        interactive: frame.spec.scrolls && contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: stack
            x: frame.spec.inset
            y: frame.spec.top
            width: Math.max(0, frame.width - 2 * frame.spec.inset)
            spacing: 12

            Loader {
                id: pageLoader
                objectName: "page-" + frame.spec.kind
                width: parent.width
                sourceComponent: frame.page
                // Nothing on the focus page works while an action waits.
                enabled: frame.spec.kind !== "focus" || !island.pending
            }

            Text {
                id: messageLine
                textFormat: Text.PlainText
                objectName: "message"
                width: parent.width
                visible: text.length > 0
                text: island.message
                wrapMode: Text.Wrap
                color: island.messageColor
                font.pixelSize: 11
                font.underline: island.messageHasAction
                HoverHandler {
                    enabled: island.messageHasAction
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    enabled: island.messageHasAction
                    onTapped: island.runMessageAction()
                }
            }
        }
    }
}
