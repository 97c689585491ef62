#!/usr/bin/env python3
"""Another program holding a key: grabs a key combination on the X root window
(with and without Caps Lock and Num Lock), prints "held" once the server has
granted it, and holds it until its standard input closes.

    hold-key.py <keysym name> <modifier>...    (modifiers: ctrl alt shift super)
"""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                         ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

MASKS = {"shift": 1 << 0, "ctrl": 1 << 2, "alt": 1 << 3, "super": 1 << 6}
LOCKS = [0, 1 << 1, 1 << 4, (1 << 1) | (1 << 4)]  # Caps Lock, Num Lock (Mod2)

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("hold-key: cannot open the display")
keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(sys.argv[1].encode()))
modifiers = 0
for name in sys.argv[2:]:
    modifiers |= MASKS[name]
root = x11.XDefaultRootWindow(display)
for lock in LOCKS:
    x11.XGrabKey(display, keycode, modifiers | lock, root, 1, 1, 1)  # GrabModeAsync
x11.XSync(display, 0)
print("held", flush=True)
sys.stdin.read()
