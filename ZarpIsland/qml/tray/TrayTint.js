// The desktop's text colour at an opacity: the panel's fills and outlines.
.pragma library

function ink(color, alpha) {
    return Qt.rgba(color.r, color.g, color.b, alpha)
}
