// The float box's colours, shared by all its views.
.pragma library

var blue = "#0a84ff"       // accent: picked marks, the focus ring, the level meter
var deepBlue = "#006bd6"   // primary capsule buttons
var ink = "#f5f5f7"        // the card's text
var muted = "#c7c7cc"      // secondary text, the status line
var soft = "#e5e5ea"       // the user's own questions
var amber = "#ffb340"      // the notice line
var night = "#121214"      // the card's dark tint
var islandBlack = "#0b0b0c"

// A colour at an opacity.
function alpha(color, opacity) {
    var c = Qt.color(color)
    return Qt.rgba(c.r, c.g, c.b, opacity)
}
function white(opacity) { return Qt.rgba(1, 1, 1, opacity) }
