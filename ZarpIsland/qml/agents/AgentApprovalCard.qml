// One pending request on the island: the permission, question or plan card
// by its kind, padded to the row's width. Made once per request id, so the
// card keeps its own state while the request is shown; in a list that makes
// only the cards in sight, `kept` (an object of the list's) holds what the
// person set on a card (its mode, a reason or feedback being typed, an
// edited command) while the card is out of sight.
import QtQuick

Rectangle {
    id: frame
    property var request
    property bool inlineForm: false
    property var kept: null
    objectName: "agent-approval-" + request.id
    width: parent ? parent.width : 300
    height: loader.item ? loader.item.implicitHeight + 17 : 0
    radius: 10
    color: island.surface
    Loader {
        id: loader
        x: 10
        y: 8.5
        sourceComponent: frame.request.kind === "question" ? question
                         : frame.request.kind === "plan" ? plan : permission
    }
    Component { id: permission; AgentPermissionCard { width: frame.width - 20; request: frame.request; inlineForm: frame.inlineForm; kept: frame.kept } }
    Component { id: question; AgentQuestionCard { width: frame.width - 20; request: frame.request; inlineForm: frame.inlineForm; kept: frame.kept } }
    Component { id: plan; AgentPlanCard { width: frame.width - 20; request: frame.request; inlineForm: frame.inlineForm; kept: frame.kept } }
}
