#!/usr/bin/python3
"""A GeoClue 2 stand-in on the system bus (python3-dbusmock objects).

The manager hands out one client; its Start answers as the first argument
says: "grant" at once, "deny" with AccessDenied, or "late" after the number
of seconds in the second argument (the agent's question left open).
"""
import sys

import dbus
import dbus.mainloop.glib
import dbusmock
from gi.repository import GLib

MODE = sys.argv[1]
DELAY = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
CLIENT = '/org/freedesktop/GeoClue2/Client/1'

START = {
    'grant': '',
    'deny': 'raise dbus.exceptions.DBusException("refused", name="org.freedesktop.DBus.Error.AccessDenied")',
    'late': f'__import__("time").sleep({DELAY})',
}[MODE]

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
name = dbus.service.BusName('org.freedesktop.GeoClue2', bus, do_not_queue=True)
manager = dbusmock.DBusMockObject(name, '/org/freedesktop/GeoClue2/Manager', 'org.freedesktop.GeoClue2.Manager', {})
manager.AddMethod('', 'GetClient', '', 'o', f'ret = dbus.ObjectPath("{CLIENT}")')
manager.AddObject(CLIENT, 'org.freedesktop.GeoClue2.Client',
                  {'DesktopId': '', 'RequestedAccuracyLevel': dbus.UInt32(0), 'Location': dbus.ObjectPath('/')},
                  [('Start', '', '', START), ('Stop', '', '', '')])
print('ready', flush=True)
GLib.MainLoop().run()
