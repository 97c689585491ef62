// The native views never reach the network. Whatever a view shows may come
// from outside (an invitation's title, a plugin's card, a file name), and a
// QML engine loads remote URLs on its own: an image in styled text, an
// Image's source, a component's URL. Every engine of the module is made
// offline before it loads its first view: requests for anything but the
// module's own resources, local files and inline data fail at once, and
// nothing is sent.
#pragma once

class QQmlEngine;

namespace zarp::native_island {

// Call before the engine loads anything: an engine that already made its
// network access keeps it.
void keep_engine_offline(QQmlEngine& engine);

}  // namespace zarp::native_island
