// What a control holds to have a hover label: it fills the control, takes no
// clicks, and hands the shared label window its title and shortcut while the
// pointer rests on it. Leaving, hiding or destroying the control takes its
// own label down (never another control's).
import QtQuick
import ZarpIsland

Item {
    id: tip
    property string title
    property string key
    anchors.fill: parent

    HoverHandler {
        id: hover
        onHoveredChanged: tip.refresh()
    }
    function refresh() {
        if (hover.hovered && tip.visible && tip.title.length > 0) IslandTips.show(tip.title, tip.key, tip)
        else IslandTips.release(tip)
    }
    onVisibleChanged: if (!visible) IslandTips.release(tip)
    onTitleChanged: if (hover.hovered) refresh()
    Component.onDestruction: IslandTips.release(tip)
}
