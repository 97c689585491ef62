#!/usr/bin/python3
"""Tray items that a hostile or broken program could register, for the tray
reader's suite, each at its own object path with its own menu path:

  /Huge     a dbusmenu of 15,000 entries, some with children, and a chain
            of submenus as deep as the bus lets a message nest
  /Wrong    a layout whose children hold the wrong types: an integer, a
            string, a struct (s), a node whose children are strings, and
            between them two good entries
  /Shape    GetLayout answering "us" instead of (revision, layout)
  /Silent   a menu that never answers AboutToShow nor GetLayout
  /Icon     no pixmap; an icon name found as an SVG in the theme folder
            given on the command line, which points at outside pictures

The items are registered by path with the session's watcher; "ready" is
printed once they are."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"


def node(number, label, children=()):
    props = dbus.Dictionary({"label": dbus.String(label)}, signature="sv")
    return dbus.Struct((dbus.Int32(number), props, dbus.Array(list(children), signature="v")))


def huge_layout():
    entries = [node(n, "Entry %d" % n, [node(100000 + n, "Child %d" % n)] if n % 500 == 0 else [])
               for n in range(1, 15001)]
    # A chain of submenus as deep as a message may nest.
    chain = node(900000, "Deepest")
    for depth in range(9):
        chain = node(900001 + depth, "Level %d" % depth, [chain])
    entries.append(chain)
    return node(0, "", entries)


def wrong_layout():
    bad_children = node(0, "", [])
    strings = dbus.Struct((dbus.Int32(7), dbus.Dictionary({"label": "Strings"}, signature="sv"),
                           dbus.Array(["a", "b"], signature="s")))
    return dbus.Struct((dbus.Int32(0), dbus.Dictionary({}, signature="sv"), dbus.Array([
        dbus.Int32(42, variant_level=1),
        dbus.String("not a node", variant_level=1),
        dbus.Struct(("just a string",), signature="s", variant_level=1),
        node(1, "First good"),
        dbus.Struct((strings[0], strings[1], strings[2]), variant_level=1),
        dbus.Struct((dbus.String("x"), dbus.Dictionary({}, signature="sv"), dbus.Array([], signature="v")),
                    variant_level=1),
        node(2, "Second good", [dbus.Int32(5, variant_level=1), bad_children]),
    ], signature="v")))


class Item(dbus.service.Object):
    def __init__(self, bus, name, theme):
        super().__init__(bus, "/" + name)
        self.name = name
        self.props = {
            "Id": "hostile-" + name.lower(),
            "Title": "Hostile " + name,
            "Status": "Active",
            "IconName": "hostile-glyph" if name == "Icon" else "",
            "IconThemePath": theme if name == "Icon" else "",
            "IconPixmap": dbus.Array([], signature="(iiay)"),
            "ToolTip": dbus.Struct(("", dbus.Array([], signature="(iiay)"), "Hostile " + name, ""),
                                   signature="sa(iiay)ss"),
            "ItemIsMenu": False,
            "Menu": dbus.ObjectPath("/Menu" + name),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.props, signature="sv")

    @dbus.service.method(ITEM, in_signature="ii")
    def ContextMenu(self, x, y):
        pass

    @dbus.service.method(ITEM, in_signature="ii")
    def Activate(self, x, y):
        pass


class Menu(dbus.service.Object):
    def __init__(self, bus, name, layout):
        super().__init__(bus, "/Menu" + name)
        self.layout = layout

    @dbus.service.method(MENU, in_signature="i", out_signature="b")
    def AboutToShow(self, parent):
        return False

    @dbus.service.method(MENU, in_signature="iias", out_signature="u(ia{sv}av)")
    def GetLayout(self, parent, depth, names):
        return dbus.UInt32(1), self.layout


class ShapeMenu(dbus.service.Object):
    @dbus.service.method(MENU, in_signature="i", out_signature="b")
    def AboutToShow(self, parent):
        return False

    @dbus.service.method(MENU, in_signature="iias", out_signature="us")
    def GetLayout(self, parent, depth, names):
        return dbus.UInt32(1), "no layout here"


class SilentMenu(dbus.service.Object):
    """Takes every call and answers none of them."""
    held = []

    @dbus.service.method(MENU, in_signature="i", out_signature="b", async_callbacks=("reply", "error"))
    def AboutToShow(self, parent, reply, error):
        self.held.append(reply)

    @dbus.service.method(MENU, in_signature="iias", out_signature="u(ia{sv}av)",
                         async_callbacks=("reply", "error"))
    def GetLayout(self, parent, depth, names, reply, error):
        self.held.append(reply)


def main():
    theme = sys.argv[1]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    names = ["Huge", "Wrong", "Shape", "Silent", "Icon"]
    objects = [Item(bus, name, theme) for name in names]
    objects += [Menu(bus, "Huge", huge_layout()), Menu(bus, "Wrong", wrong_layout()),
                Menu(bus, "Icon", node(0, "", [node(1, "Icon entry")])),
                ShapeMenu(bus, "/MenuShape"), SilentMenu(bus, "/MenuSilent")]
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    for name in names:
        watcher.RegisterStatusNotifierItem("/" + name, dbus_interface="org.kde.StatusNotifierWatcher")
    print("ready", bus.get_unique_name(), flush=True)
    GLib.MainLoop().run()
    del objects


if __name__ == "__main__":
    main()
