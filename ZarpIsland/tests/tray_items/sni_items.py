#!/usr/bin/python3
"""N StatusNotifierItems in one process, for the tray suite and its
benchmark: each its own object path with a 22 and a 44 pixel IconPixmap, a
tooltip and a title, every fifth one "Passive" (the first among them),
registered by path with the session's watcher once it runs. Given a folder,
the last item names an icon there instead of sending pixmaps."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ITEM = "org.kde.StatusNotifierItem"
PROPS = "org.freedesktop.DBus.Properties"


def pixmap(size, shade):
    """A diamond on transparency, ARGB32 in network byte order."""
    ink, clear = bytes([255, shade, 128, 255 - shade]), bytes(4)
    c, r = (size - 1) / 2, size * 0.42
    data = b"".join(ink if abs(x - c) + abs(y - c) <= r else clear for y in range(size) for x in range(size))
    return dbus.Struct((dbus.Int32(size), dbus.Int32(size), dbus.ByteArray(data)), signature="iiay")


class Item(dbus.service.Object):
    def __init__(self, bus, n, theme=None):
        super().__init__(bus, "/Item%d" % n)
        shade = (n * 37) % 256
        self.props = {
            "Id": "bench-item-%d" % n,
            "Title": "Bench item %d" % n,
            "Status": "Passive" if n % 5 == 0 else "Active",
            "IconName": "",
            "IconPixmap": dbus.Array([pixmap(22, shade), pixmap(44, shade)], signature="(iiay)"),
            "ToolTip": dbus.Struct(("", dbus.Array([], signature="(iiay)"), "Item %d" % n, ""), signature="sa(iiay)ss"),
            "ItemIsMenu": False,
            "Menu": dbus.ObjectPath("/NO_DBUSMENU"),
        }
        if theme:
            # No pixmap: an icon name found in the item's own theme folder.
            self.props["IconPixmap"] = dbus.Array([], signature="(iiay)")
            self.props["IconName"] = "peer-glyph"
            self.props["IconThemePath"] = theme

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.props, signature="sv")


def main():
    count = int(sys.argv[1])
    theme = sys.argv[2] if len(sys.argv) > 2 else None  # the last item's theme folder
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    items = [Item(bus, n, theme if n == count - 1 else None) for n in range(count)]
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    for n in range(count):
        watcher.RegisterStatusNotifierItem("/Item%d" % n, dbus_interface="org.kde.StatusNotifierWatcher")
    print("ready", flush=True)
    GLib.MainLoop().run()
    del items


if __name__ == "__main__":
    main()
