// A private Xlib connection for a short look at other programs' windows.
#pragma once

struct _XDisplay;

namespace zarp::native_island {

// Opens a connection to the default display (nullptr without one). Other
// programs' windows can vanish between two requests, and Xlib's default error
// handler ends the whole process on the BadWindow that follows; the first
// call therefore installs a handler that lets such errors pass, since every
// caller checks what its requests return. Qt itself talks to the server over
// xcb and never reaches this handler.
_XDisplay* open_private_display();

}  // namespace zarp::native_island
