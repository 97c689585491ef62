// A small pixel-art glyph by name ("pause", "cup", "clock", "check", the tab
// glyphs; anything else is the cat).
import QtQuick
import ZarpIsland

PixelArt {
    property string kind
    rows: island.glyphRows(kind)
    Accessible.ignored: true
}
