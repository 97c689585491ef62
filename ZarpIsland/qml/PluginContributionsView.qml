// The plugin cards of one surface, in the core's order. It has no container
// of its own: the cards join the enclosing column, and none takes no room.
import QtQuick
import ZarpIsland

Repeater {
    id: cards
    property string surface
    property color ink: "black"
    property string fixedFont: "monospace"
    // Re-read whenever the core pushes a new list.
    model: PluginSurfaces.revision >= 0 ? PluginSurfaces.cardsFor(surface) : []
    PluginCardView {
        card: modelData
        surface: cards.surface
        ink: cards.ink
        fixedFont: cards.fixedFont
    }
}
